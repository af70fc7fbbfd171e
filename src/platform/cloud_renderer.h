#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QPair>
#include <QSize>
#include <QString>

#include <stdexcept>

// Kind says which of the cloud's inputs failed, where it is one of them.
class CloudError : public std::runtime_error {
public:
    enum class Kind { Other, NoLyricRows, NoArtistRows, Shape, Font, Output };
    explicit CloudError(const std::string &what, Kind kind = Kind::Other) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

struct CloudSettings {
    int scale = 16;            // the written picture is this many times the canvas
    QString fontPath;
    QColor background = Qt::white;
    int maxWords = 400;        // the heaviest words drawn at most
    int maxFontSize = 100;
    int width = 1920;          // canvas without a mask; a mask is fitted into it
    int height = 1080;
    QImage mask;               // near-white pixels are closed to words
    quint32 seed = 42;
};

// Word -> weight, heaviest first.
using WordFrequencies = QList<QPair<QString, double>>;

// Lays a word cloud out at canvas size and writes it at `scale` times that
// size as a PNG, drawn in bands so the whole picture is never held in memory.
class CloudRenderer {
public:
    // Throws CloudError when the font file cannot be opened as a font.
    explicit CloudRenderer(const CloudSettings &settings);
    ~CloudRenderer();
    CloudRenderer(const CloudRenderer &) = delete;
    CloudRenderer &operator=(const CloudRenderer &) = delete;

    // Throws CloudError when `frequencies` is empty.
    void generate(const WordFrequencies &frequencies);
    // Writes the PNG to a temporary file beside `path` and renames it over
    // `path`, so a failed run never leaves a broken image. Throws CloudError.
    void toFile(const QString &path) const;

    QSize canvasSize() const;
    int placedWords() const;

private:
    struct Impl;
    Impl *d;
};
