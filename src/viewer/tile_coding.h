#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

// Run-length coding of tiles, pixel by pixel: a word cloud is mostly
// background and solid glyphs, which runs of one colour take in a few bytes,
// and coding runs is several times faster than deflate (about 4 GB/s against
// 0.7 GB/s on cloud tiles, for 1.7 times the bytes).
//
// Each row is a sequence of packets: a header byte h, then either h + 1
// literal pixels (h < 128) or one pixel repeated h - 127 times. A pixel is
// R, G, B for an opaque picture, or its premultiplied ARGB32 value in native
// byte order (4 bytes) for one with alpha.
namespace viewer {

enum class TileSource {
    Argb, // premultiplied ARGB32 rows
    Rgb,  // 8-bit R, G, B rows
};

// Codes `size` pixels, a row every `stride` bytes, into `out`, kept
// `pixelBytes` (3 or 4) bytes a pixel.
void encodeTile(const uchar *bits, qsizetype stride, QSize size, TileSource source, int pixelBytes, QByteArray *out);

// Decodes into `image` (premultiplied ARGB32 of the tile's size); false when
// `coded` does not make exactly that many pixels.
bool decodeTile(const QByteArray &coded, int pixelBytes, QImage *image);

} // namespace viewer
