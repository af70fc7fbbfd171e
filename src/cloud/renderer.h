#pragma once

#include "cloud/cloud_error.h"
#include "cloud/cloud_word.h"
#include "cloud/svg_writer.h"
#include "util/word_weights.h"

#include <QColor>
#include <QImage>
#include <QSize>
#include <QString>
#include <QVector>

#include <memory>

struct CloudSettings {
    int scale = 16; // the written picture is this many times the canvas
    QString fontPath;
    QColor background = Qt::white;
    int maxWords = 400; // the heaviest words drawn at most
    int maxFontSize = 100;
    int width = 1920; // canvas without a mask; a mask is fitted into it
    int height = 1080;
    QImage mask; // near-white pixels are closed to words
    quint32 seed = 42;
};

// Lays a word cloud out at canvas size and writes it at `scale` times that
// size as a PNG, drawn in bands so the whole picture is never held in memory.
class CloudRenderer {
public:
    // Throws CloudError when the font file cannot be opened as a font (kind
    // Font), when the settings are invalid or leave the canvas empty, and
    // without a QGuiApplication.
    explicit CloudRenderer(const CloudSettings &settings);
    ~CloudRenderer();
    CloudRenderer(const CloudRenderer &) = delete;
    CloudRenderer &operator=(const CloudRenderer &) = delete;

    // Lays the words out and draws each at the output scale as it is placed,
    // for toFile(). Words with a character the font cannot draw are
    // skipped. Throws CloudError when `frequencies` is empty, when the font
    // can draw none of the words, when no word finds room, or when memory
    // for a word's drawing runs out.
    void generate(const WordWeights &frequencies);
    // Writes the PNG to a temporary file beside `path` and renames it over
    // `path`, so a failed run never leaves a broken image. Throws CloudError.
    void toFile(const QString &path) const;
    // The laid-out words drawn as in the written picture, stretched to `size`.
    QImage preview(QSize size) const;

    QSize canvasSize() const;
    QSize outputSize() const; // of the written picture
    int placedWords() const;
    int skippedWords() const; // by the last generate(), for want of glyphs
    QVector<CloudWord> placements() const;
    // The laid-out words with their outlines, for cloud::writeSvg().
    CloudDrawing drawing() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
