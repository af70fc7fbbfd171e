#pragma once

#include "viewer_error.h"

#include <QSize>
#include <QString>

#include <memory>

namespace viewer {

// Reads a PNG file top to bottom, a few rows at a time, so that a picture of
// any height passes through a buffer of a few rows. Every colour type and bit
// depth comes out as 8-bit RGB, or RGBA when the file carries transparency.
// Interlaced files are refused: their rows come in seven passes over the
// whole picture.
class PngRowReader {
public:
    // Throws ViewerError when the file cannot be opened, is not a regular
    // file or is no PNG.
    explicit PngRowReader(const QString &path);
    ~PngRowReader();
    PngRowReader(const PngRowReader &) = delete;
    PngRowReader &operator=(const PngRowReader &) = delete;

    QSize size() const;
    bool hasAlpha() const;     // rows are RGBA rather than RGB
    int bytesPerPixel() const; // 3 or 4
    // Reads the next `count` rows into `rows`, one every `stride` bytes.
    // Throws ViewerError on a damaged or truncated file.
    void readRows(unsigned char *rows, int count, qsizetype stride);

    struct Impl; // public so that libpng's C callbacks can reach it

private:
    std::unique_ptr<Impl> d;
};

} // namespace viewer
