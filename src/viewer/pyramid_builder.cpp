#include "pyramid_builder.h"

#include "pixels.h"
#include "util/available_cores.h"
#include "util/parallel_for.h"

#include <QMutex>
#include <QtConcurrent>

#include <algorithm>
#include <cstring>
#include <exception>

namespace viewer {

namespace {

// A band of the widest level is tileSide rows of the full width, twice over
// (one read while the other is worked on); wider pictures would need more
// memory than the viewer may take.
constexpr int kMaxWidth = 65536;

// fn(0) .. fn(count - 1) over the columns of a band, on the global pool and
// the calling thread. The caller takes items too, so it finishes even when the
// pool is busy; the first failure of any type is rethrown once every item is
// done. util::parallelFor would start its threads anew for every loop (half a
// millisecond for 14 on a busy machine), and a 30720x17280 picture takes some
// 800 loops of a millisecond or less.
template <typename F>
void acrossCores(int count, const F &fn)
{
    std::atomic<int> next{0};
    QMutex mutex;
    std::exception_ptr failure;
    auto work = [&] {
        for (int i; (i = next++) < count;) {
            try {
                fn(i);
            } catch (...) {
                QMutexLocker lock(&mutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    QVector<QFuture<void>> helpers;
    for (int i = 1; i < qMin(count, availableCores()); ++i)
        helpers.append(QtConcurrent::run(work));
    work();
    for (QFuture<void> &helper : helpers)
        helper.waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
}

// The rounded mean of four premultiplied pixels, two channels at a time.
inline QRgb mean4(QRgb a, QRgb b, QRgb c, QRgb d)
{
    const quint32 m = 0x00ff00ffu;
    const quint32 lo = (a & m) + (b & m) + (c & m) + (d & m) + 0x00020002u;
    const quint32 hi = ((a >> 8) & m) + ((b >> 8) & m) + ((c >> 8) & m) + ((d >> 8) & m) + 0x00020002u;
    return ((lo >> 2) & m) | (((hi >> 2) & m) << 8);
}

// Halves `width` x `rows` pixels into (width + 1) / 2 x (rows + 1) / 2; a
// lone last column or row is averaged with itself. `load(row, x)` gives a
// source pixel as premultiplied ARGB32.
template <typename Load>
void halve(const uchar *src, qsizetype srcStride, int width, int rows, uchar *dst, qsizetype dstStride, Load load)
{
    const int outWidth = (width + 1) / 2;
    const int pairs = width / 2;
    for (int y = 0; y < (rows + 1) / 2; ++y) {
        const uchar *a = src + 2 * y * srcStride;
        const uchar *b = 2 * y + 1 < rows ? a + srcStride : a;
        QRgb *out = reinterpret_cast<QRgb *>(dst + y * dstStride);
        for (int x = 0; x < pairs; ++x)
            out[x] = mean4(load(a, 2 * x), load(a, 2 * x + 1), load(b, 2 * x), load(b, 2 * x + 1));
        if (outWidth > pairs) {
            const QRgb p = load(a, width - 1), q = load(b, width - 1);
            out[pairs] = mean4(p, p, q, q);
        }
    }
}

// Rows of libpng's RGB or RGBA bytes to premultiplied ARGB32.
void toArgb(const uchar *src, qsizetype srcStride, int bytesPerPixel, int width, int rows, uchar *dst,
            qsizetype dstStride)
{
    for (int y = 0; y < rows; ++y) {
        const uchar *s = src + y * srcStride;
        QRgb *out = reinterpret_cast<QRgb *>(dst + y * dstStride);
        for (int x = 0; x < width; ++x)
            out[x] = bytesPerPixel == 3 ? LoadRgb()(s, x)
                                        : qPremultiply(qRgba(s[4 * x], s[4 * x + 1], s[4 * x + 2], s[4 * x + 3]));
    }
}

// Whether `width` x `rows` pixels of libpng's bytes are all one colour, and
// which, as premultiplied ARGB32.
bool isUniformRaw(const uchar *src, qsizetype stride, int bytesPerPixel, int width, int rows, QRgb *color)
{
    thread_local QByteArray pattern;
    const int rowBytes = width * bytesPerPixel;
    if (pattern.size() < rowBytes)
        pattern.resize(rowBytes);
    char *fill = pattern.data();
    for (int i = 0; i < rowBytes; i += bytesPerPixel)
        std::memcpy(fill + i, src, size_t(bytesPerPixel));
    for (int y = 0; y < rows; ++y)
        if (std::memcmp(src + y * stride, pattern.constData(), size_t(rowBytes)) != 0)
            return false;
    toArgb(src, stride, bytesPerPixel, 1, 1, reinterpret_cast<uchar *>(color), 4);
    return true;
}

void fillRows(uchar *dst, qsizetype stride, int width, int rows, QRgb color)
{
    for (int y = 0; y < rows; ++y)
        std::fill_n(reinterpret_cast<QRgb *>(dst + y * stride), width, color);
}

class Builder {
public:
    Builder(PngRowReader &reader, TilePyramid &pyramid) : m_reader(reader), m_pyramid(pyramid)
    {
        const int side = pyramid.tileSide();
        m_bands.resize(pyramid.overviewLevel());
        for (int level = 1; level < pyramid.overviewLevel(); ++level) {
            m_bands[level].image = QImage(pyramid.levelSize(level).width(), side, QImage::Format_ARGB32_Premultiplied);
            if (m_bands[level].image.isNull())
                throw ViewerError(QStringLiteral("cannot hold a band of the picture (out of memory)"));
        }
    }

    // Level-0 rows [top, top + count) in the reader's format, a row every
    // `stride` bytes.
    void addPictureRows(const uchar *raw, qsizetype stride, int top, int count)
    {
        const int bpp = m_reader.bytesPerPixel();
        const int width = m_pyramid.size().width();
        if (m_pyramid.overviewLevel() == 0) {
            QImage rows(width, count, QImage::Format_ARGB32_Premultiplied);
            toArgb(raw, stride, bpp, width, count, rows.bits(), rows.bytesPerLine());
            m_pyramid.putOverviewRows(top, rows);
            return;
        }
        const int side = m_pyramid.tileSide();
        Target target = targetFor(1, top / 2, (count + 1) / 2);
        acrossCores(m_pyramid.tileGrid(0).width(), [&](int column) {
            const QRect rect = m_pyramid.tileRect(0, column, top / side);
            const uchar *src = raw + qsizetype(rect.left()) * bpp;
            uchar *halved = target.bits + rect.left() / 2 * 4;
            QRgb color;
            // Most of a cloud is background: a tile of one colour is neither
            // converted nor halved.
            if (isUniformRaw(src, stride, bpp, rect.width(), count, &color)) {
                m_pyramid.storeUniformTile(0, column, top / side, color);
                fillRows(halved, target.stride, (rect.width() + 1) / 2, (count + 1) / 2, color);
                return;
            }
            if (bpp == 3) {
                m_pyramid.storeRgbTile(0, column, top / side, src, stride);
                halve(src, stride, rect.width(), count, halved, target.stride, LoadRgb());
                return;
            }
            thread_local QImage tile;
            if (tile.width() != side)
                tile = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
            toArgb(src, stride, bpp, rect.width(), count, tile.bits(), tile.bytesPerLine());
            m_pyramid.storeTile(0, column, top / side, tile.constBits(), tile.bytesPerLine());
            halve(tile.constBits(), tile.bytesPerLine(), rect.width(), count, halved, target.stride, LoadArgb());
        });
        landRows(1, target, (count + 1) / 2);
    }

private:
    struct Band {
        QImage image;
        int top = 0;    // level row of the band's first row
        int filled = 0; // rows written
        int halved = 0; // rows already halved into the next level
    };
    // Where halved rows go: the next level's band, or a strip for the overview.
    struct Target {
        uchar *bits;
        qsizetype stride;
        QImage strip;
        int top;
    };

    Target targetFor(int level, int top, int rows)
    {
        if (level == m_pyramid.overviewLevel()) {
            Target t{nullptr, 0, QImage(m_pyramid.levelSize(level).width(), rows, QImage::Format_ARGB32_Premultiplied),
                     top};
            t.bits = t.strip.bits();
            t.stride = t.strip.bytesPerLine();
            return t;
        }
        Band &band = m_bands[level];
        Q_ASSERT(band.top + band.filled == top && band.filled + rows <= m_pyramid.tileSide());
        return {band.image.scanLine(band.filled), band.image.bytesPerLine(), QImage(), top};
    }

    void landRows(int level, const Target &target, int rows)
    {
        if (level == m_pyramid.overviewLevel())
            m_pyramid.putOverviewRows(target.top, target.strip);
        else
            addRows(level, rows);
    }

    // `count` rows were just written at the end of the level's band: halve the
    // complete pairs into the next level, and cut the band into tiles once it
    // is full or holds the level's last row.
    void addRows(int level, int count)
    {
        Band &band = m_bands[level];
        const int side = m_pyramid.tileSide();
        const QSize size = m_pyramid.levelSize(level);
        band.filled += count;
        const bool last = band.top + band.filled == size.height();
        const int end = last ? band.filled : band.filled & ~1;
        if (end > band.halved) {
            const int rows = end - band.halved;
            Target target = targetFor(level + 1, (band.top + band.halved) / 2, (rows + 1) / 2);
            const uchar *src = band.image.constScanLine(band.halved);
            const qsizetype stride = band.image.bytesPerLine();
            acrossCores((size.width() + side - 1) / side, [&](int chunk) {
                const int x = chunk * side;
                halve(src + qsizetype(x) * 4, stride, qMin(side, size.width() - x), rows, target.bits + x / 2 * 4,
                      target.stride, LoadArgb());
            });
            band.halved = end;
            landRows(level + 1, target, (rows + 1) / 2);
        }
        if (band.filled == side || last) {
            const int row = band.top / side;
            const uchar *bits = band.image.constBits();
            const qsizetype stride = band.image.bytesPerLine();
            acrossCores(m_pyramid.tileGrid(level).width(), [&](int column) {
                m_pyramid.storeTile(level, column, row, bits + qsizetype(column) * side * 4, stride);
            });
            band.top += band.filled;
            band.filled = band.halved = 0;
        }
    }

    PngRowReader &m_reader;
    TilePyramid &m_pyramid;
    QVector<Band> m_bands; // per tiled level; level 0 goes straight to tiles
};

} // namespace

void checkBuildable(QSize size)
{
    if (size.width() > kMaxWidth)
        throw ViewerError(QStringLiteral("the picture is %1 pixels wide; the viewer takes at most %2")
                              .arg(size.width())
                              .arg(kMaxWidth));
}

bool buildPyramid(PngRowReader &reader, TilePyramid &pyramid, const std::atomic_bool &cancelled,
                  const std::function<void(int rows)> &progress)
{
    checkBuildable(reader.size());
    const QSize size = reader.size();
    Builder builder(reader, pyramid);
    const int side = pyramid.tileSide();
    const qsizetype stride = qsizetype(size.width()) * reader.bytesPerPixel();
    QByteArray raw[2];
    for (QByteArray &buffer : raw)
        buffer.resize(int(stride * side));
    auto rowsOf = [&](int band) { return reinterpret_cast<uchar *>(raw[band % 2].data()); };

    // While band i is worked on, band i + 1 is read.
    const int bands = (size.height() + side - 1) / side;
    reader.readRows(rowsOf(0), qMin(side, size.height()), stride);
    for (int band = 0; band < bands; ++band) {
        if (cancelled)
            return false;
        const int top = band * side;
        const int next = top + side;
        util::parallelFor(band + 1 < bands ? 2 : 1, 2, [&](int job) {
            if (job == 0)
                builder.addPictureRows(rowsOf(band), stride, top, qMin(side, size.height() - top));
            else
                reader.readRows(rowsOf(band + 1), qMin(side, size.height() - next), stride);
        });
        if (progress && next < size.height())
            progress(next);
    }
    if (progress)
        progress(size.height());
    return true;
}

} // namespace viewer
