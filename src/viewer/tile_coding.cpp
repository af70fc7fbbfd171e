#include "tile_coding.h"

#include "pixels.h"

#include <algorithm>
#include <cstring>

namespace viewer {

namespace {

constexpr int kPacket = 128; // pixels a packet holds at most

inline uchar *putPixel(uchar *out, QRgb pixel, int pixelBytes)
{
    if (pixelBytes == 3) {
        out[0] = uchar(qRed(pixel));
        out[1] = uchar(qGreen(pixel));
        out[2] = uchar(qBlue(pixel));
    } else {
        std::memcpy(out, &pixel, 4);
    }
    return out + pixelBytes;
}

inline QRgb getPixel(const uchar *in, int pixelBytes)
{
    if (pixelBytes == 3)
        return qRgb(in[0], in[1], in[2]);
    QRgb pixel;
    std::memcpy(&pixel, in, 4);
    return pixel;
}

template <typename Load>
void encode(const uchar *bits, qsizetype stride, QSize size, int pixelBytes, Load load, QByteArray *out)
{
    const int width = size.width();
    // All literals: a header per packet besides the pixels.
    const int bound = size.height() * (width * pixelBytes + (width + kPacket - 1) / kPacket);
    if (out->size() < bound)
        out->resize(bound);
    uchar *const begin = reinterpret_cast<uchar *>(out->data());
    uchar *o = begin;
    for (int y = 0; y < size.height(); ++y) {
        const uchar *row = bits + y * stride;
        int x = 0;
        while (x < width) {
            const QRgb first = load(row, x);
            int end = x + 1;
            while (end < width && end - x < kPacket && load(row, end) == first)
                ++end;
            if (end - x >= 2) {
                *o++ = uchar(127 + (end - x));
                o = putPixel(o, first, pixelBytes);
                x = end;
                continue;
            }
            // Literals up to the next pair of equal pixels.
            end = x + 1;
            while (end < width && end - x < kPacket && !(end + 1 < width && load(row, end) == load(row, end + 1)))
                ++end;
            *o++ = uchar(end - x - 1);
            for (; x < end; ++x)
                o = putPixel(o, load(row, x), pixelBytes);
        }
    }
    out->resize(int(o - begin));
}

} // namespace

void encodeTile(const uchar *bits, qsizetype stride, QSize size, TileSource source, int pixelBytes, QByteArray *out)
{
    if (source == TileSource::Rgb)
        encode(bits, stride, size, pixelBytes, LoadRgb(), out);
    else
        encode(bits, stride, size, pixelBytes, LoadArgb(), out);
}

bool decodeTile(const QByteArray &coded, int pixelBytes, QImage *image)
{
    const uchar *in = reinterpret_cast<const uchar *>(coded.constData());
    const uchar *const end = in + coded.size();
    const int width = image->width();
    for (int y = 0; y < image->height(); ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(image->scanLine(y));
        int x = 0;
        while (x < width) {
            if (in == end)
                return false;
            const int header = *in++;
            const bool run = header >= 128;
            const int count = run ? header - 127 : header + 1;
            if (count > width - x || end - in < (run ? 1 : count) * pixelBytes)
                return false;
            if (run) {
                std::fill_n(row + x, count, getPixel(in, pixelBytes));
                in += pixelBytes;
            } else {
                for (int i = 0; i < count; ++i, in += pixelBytes)
                    row[x + i] = getPixel(in, pixelBytes);
            }
            x += count;
        }
    }
    return in == end;
}

} // namespace viewer
