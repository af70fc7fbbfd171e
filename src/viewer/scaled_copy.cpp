#include "scaled_copy.h"

#include <QSaveFile>
#include <QVector>

#include "util/png_errors.h"

#include <png.h>

#include <csetjmp>
#include <cmath>

namespace viewer {

namespace {

// The source pixels one copy pixel covers along one axis, with their shares.
struct Span {
    int first = 0;
    QVector<float> weights;
};

QVector<Span> spans(int source, int copy)
{
    const double step = double(source) / copy;
    QVector<Span> out(copy);
    for (int i = 0; i < copy; ++i) {
        const double from = i * step;
        const double to = qMin(double(source), (i + 1) * step);
        Span &span = out[i];
        span.first = int(std::floor(from));
        for (int s = span.first; s < source && s < to; ++s)
            span.weights.append(float((qMin(to, s + 1.0) - qMax(from, double(s))) / (to - from)));
    }
    return out;
}

// Rows of one level in increasing order, a band of tiles at a time.
class RowSource {
public:
    RowSource(const TilePyramid &pyramid, int level) : m_pyramid(pyramid), m_level(level) {}

    const QRgb *row(int y)
    {
        const int side = m_pyramid.tileSide();
        const QSize size = m_pyramid.levelSize(m_level);
        if (m_band.isNull() || y < m_top || y >= m_top + m_band.height()) {
            m_top = y / side * side;
            m_band = m_pyramid.region(m_level, QRect(0, m_top, size.width(), qMin(side, size.height() - m_top)));
        }
        return reinterpret_cast<const QRgb *>(m_band.constScanLine(y - m_top));
    }

private:
    const TilePyramid &m_pyramid;
    const int m_level;
    QImage m_band;
    int m_top = 0;
};

struct PngWrite {
    QSaveFile *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    util::PngErrorText errors;
};

void onWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto *w = static_cast<PngWrite *>(png_get_io_ptr(png));
    if (w->file->write(reinterpret_cast<const char *>(data), qint64(length)) != qint64(length))
        png_error(png, w->file->errorString().toLocal8Bit().constData());
}

void onFlush(png_structp) {}

// Every libpng call that can fail goes through these, which hold no C++
// object that needs a destructor.
bool writeHeader(PngWrite *w, QSize size, bool alpha)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_set_write_fn(w->png, w, onWrite, onFlush);
    png_set_compression_level(w->png, 6);
    png_set_IHDR(w->png, w->info, png_uint_32(size.width()), png_uint_32(size.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(w->png, w->info);
    return true;
}

bool writeRow(PngWrite *w, const unsigned char *row)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_write_row(w->png, row);
    return true;
}

bool writeEnd(PngWrite *w)
{
    if (setjmp(png_jmpbuf(w->png)))
        return false;
    png_write_end(w->png, w->info);
    return true;
}

} // namespace

QSize fittedSize(QSize size, int longestSide)
{
    const int longest = qMax(size.width(), size.height());
    if (longestSide >= longest)
        return size;
    const double scale = double(longestSide) / longest;
    return QSize(qMax(1, int(std::lround(size.width() * scale))), qMax(1, int(std::lround(size.height() * scale))));
}

void saveScaledCopy(const TilePyramid &pyramid, const QString &path, int longestSide)
{
    const QSize copy = fittedSize(pyramid.size(), longestSide);
    int level = pyramid.overviewLevel();
    while (level > 0
           && (pyramid.levelSize(level).width() < copy.width() || pyramid.levelSize(level).height() < copy.height()))
        --level;
    const QSize source = pyramid.levelSize(level);
    const QVector<Span> across = spans(source.width(), copy.width());
    const QVector<Span> down = spans(source.height(), copy.height());
    const bool alpha = pyramid.hasAlpha();
    const int channels = alpha ? 4 : 3;

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw ViewerError(QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
    PngWrite w;
    w.file = &file;
    w.png = util::createPngWriter(&w.errors);
    if (w.png)
        w.info = png_create_info_struct(w.png);
    struct Release {
        PngWrite &w;
        ~Release() { png_destroy_write_struct(&w.png, w.info ? &w.info : nullptr); }
    } release{w};
    auto fail = [&] {
        return ViewerError(QStringLiteral("cannot write %1 (%2)").arg(path, QString::fromUtf8(w.errors.message)));
    };
    if (!w.info || !writeHeader(&w, copy, alpha))
        throw fail();

    RowSource rows(pyramid, level);
    QVector<float> sum(copy.width() * 4);
    QByteArray out(copy.width() * channels, Qt::Uninitialized);
    for (int y = 0; y < copy.height(); ++y) {
        sum.fill(0.0f);
        const Span &vertical = down[y];
        for (int i = 0; i < vertical.weights.size(); ++i) {
            const QRgb *line = rows.row(vertical.first + i);
            const float wy = vertical.weights[i];
            for (int x = 0; x < copy.width(); ++x) {
                const Span &horizontal = across[x];
                float *acc = sum.data() + 4 * x;
                for (int j = 0; j < horizontal.weights.size(); ++j) {
                    const QRgb p = line[horizontal.first + j];
                    const float weight = wy * horizontal.weights[j];
                    acc[0] += weight * qRed(p);
                    acc[1] += weight * qGreen(p);
                    acc[2] += weight * qBlue(p);
                    acc[3] += weight * qAlpha(p);
                }
            }
        }
        uchar *dst = reinterpret_cast<uchar *>(out.data());
        for (int x = 0; x < copy.width(); ++x, dst += channels) {
            const float *acc = sum.constData() + 4 * x;
            // Rounding can leave a channel a step above its alpha, which a
            // premultiplied pixel never has.
            const int a = qBound(0, qRound(acc[3]), 255);
            auto channel = [a](float value) { return qBound(0, qRound(value), a); };
            const QRgb p = qUnpremultiply(qRgba(channel(acc[0]), channel(acc[1]), channel(acc[2]), a));
            dst[0] = uchar(qRed(p));
            dst[1] = uchar(qGreen(p));
            dst[2] = uchar(qBlue(p));
            if (alpha)
                dst[3] = uchar(qAlpha(p));
        }
        if (!writeRow(&w, reinterpret_cast<const uchar *>(out.constData())))
            throw fail();
    }
    if (!writeEnd(&w))
        throw fail();
    if (!file.commit())
        throw ViewerError(QStringLiteral("cannot write %1 (%2)").arg(path, file.errorString()));
}

} // namespace viewer
