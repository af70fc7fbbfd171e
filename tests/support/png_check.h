#pragma once

#include <QByteArray>
#include <QString>

#include <vector>

// Checks of written PNG files that the image readers skip: every chunk's CRC
// and the image data's Adler-32 (zlib's own inflate checks it). Each returns
// an empty string when sound, else the first fault found.
struct PngChunk {
    QByteArray type, data;
};

QString readPngChunks(const QByteArray &file, std::vector<PngChunk> &chunks);
// Inflates `data` into `raw`, which must come out exactly `expected` bytes.
QString inflatePngData(const QByteArray &data, QByteArray &raw, qint64 expected);
// The whole file: chunks, an 8-bit IHDR, and image data of the declared size.
QString pngDataFault(const QByteArray &file);
