#include "cloud/word_raster.h"

#include "cloud/cloud_error.h"
#include "cloud/layout.h"
#include "util/parallel_for.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

namespace cloud {

namespace {

// x * a / 255 in each 8-bit channel, rounded as Qt's raster engine rounds
// (its BYTE_MUL), so blended pixels equal those of a QPainter fill.
inline quint32 byteMul(quint32 x, quint32 a)
{
    quint64 t = ((quint64(x) | (quint64(x) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return quint32(t) | quint32(t >> 24);
}

// The outline's contours in groups whose ink lies `scale` times enlarged
// in columns (rows, when `axis` is vertical) of pixels apart from every other
// group's. Qt's rasteriser works through the whole outline again for every
// few rows its small cell pool holds, so a fill of each group costs far less
// than one of the whole word. The pixels stay those of the whole fill: each
// pixel takes coverage from one group only, and a closed contour adds
// nothing to the coverage of pixels beside it.
std::vector<QPainterPath> apartAlong(const QPainterPath &outline, Qt::Orientation axis, int scale)
{
    struct Contour {
        QPainterPath path;
        qreal from, to; // along the axis, output pixels
    };
    std::vector<Contour> contours;
    for (int i = 0; i < outline.elementCount(); ++i) {
        const QPainterPath::Element e = outline.elementAt(i);
        if (e.isMoveTo()) {
            contours.push_back({});
            contours.back().path.moveTo(e);
        } else if (e.isLineTo()) {
            contours.back().path.lineTo(e);
        } else {
            contours.back().path.cubicTo(e, outline.elementAt(i + 1), outline.elementAt(i + 2));
            i += 2;
        }
    }
    for (Contour &contour : contours) {
        // The control points bound the curves, whose points the rasteriser
        // rounds to 1/64 pixel; a pixel more either side covers both.
        const QRectF bounds = contour.path.controlPointRect();
        const bool across = axis == Qt::Horizontal;
        contour.from = std::floor((across ? bounds.left() : bounds.top()) * scale) - 1;
        contour.to = std::ceil((across ? bounds.right() : bounds.bottom()) * scale) + 1;
    }
    std::stable_sort(contours.begin(), contours.end(),
                     [](const Contour &a, const Contour &b) { return a.from < b.from; });
    std::vector<QPainterPath> groups;
    qreal reach = 0;
    for (const Contour &contour : contours) {
        if (groups.empty() || contour.from > reach) {
            groups.emplace_back();
            groups.back().setFillRule(Qt::WindingFill);
            reach = contour.to;
        }
        groups.back().addPath(contour.path);
        reach = qMax(reach, contour.to);
    }
    return groups;
}

} // namespace

WordRaster::WordRaster(const PlacedWord &word, int scale, Scratch &scratch)
    : m_rect(word.box.topLeft() * scale, word.box.size() * scale), m_color(word.color.rgba())
{
    // Drawn with the transform of a fill straight into the picture but for
    // a whole-pixel offset. Qt's rasteriser rounds device coordinates after
    // adding the offset, so a few edge pixels can come out a level or two
    // apart from such a fill; all rows of the picture share this one drawing.
    const int stride = (m_rect.width() + 3) & ~3; // QImage wants rows 32-bit aligned
    const size_t bytes = size_t(stride) * m_rect.height();
    try {
        if (scratch.coverage.size() < bytes)
            scratch.coverage.resize(bytes);
    } catch (const std::bad_alloc &) {
        throw CloudError(QStringLiteral("out of memory for the %1x%2 raster of \"%3\"")
                             .arg(m_rect.width())
                             .arg(m_rect.height())
                             .arg(word.text)
                             .toStdString());
    }
    std::fill_n(scratch.coverage.begin(), bytes, uchar(0));
    QImage coverage(scratch.coverage.data(), m_rect.width(), m_rect.height(), stride, QImage::Format_Alpha8);
    QPainter painter(&coverage);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(QTransform::fromScale(scale, scale));
    for (const QPainterPath &piece : apartAlong(word.path, word.vertical ? Qt::Vertical : Qt::Horizontal, scale))
        painter.fillPath(piece, Qt::black);
    painter.end();

    std::vector<Run> &runs = scratch.runs;
    runs.clear();
    m_rowStarts.reserve(size_t(m_rect.height()) + 1);
    for (int y = 0; y < m_rect.height(); ++y) {
        m_rowStarts.push_back(quint32(runs.size()));
        const uchar *line = coverage.constScanLine(y);
        const int width = m_rect.width();
        int done = 0; // where the row's last run ended
        for (int x = 0; x < width;) {
            const uchar value = line[x];
            int end = x + 1;
            // Most of a word at the output scale is blank or solid: step
            // over such runs eight pixels at a time.
            const quint64 eight = value * 0x0101010101010101ULL;
            for (quint64 next; end + 8 <= width; end += 8) {
                std::memcpy(&next, line + end, 8);
                if (next != eight)
                    break;
            }
            while (end < width && line[end] == value)
                ++end;
            if (value) {
                for (; x - done > 0xffff; done += 0xffff)
                    runs.push_back({0xffff, 0, 0});
                while (x < end) {
                    const int length = qMin(end - x, 0xff);
                    runs.push_back({quint16(x - done), quint8(length), value});
                    x += length;
                    done = x;
                }
            }
            x = end;
        }
    }
    m_rowStarts.push_back(quint32(runs.size()));
    m_runs.assign(runs.begin(), runs.end());
}

void WordRaster::blendRow(quint32 *line, int y) const
{
    line += m_rect.left();
    const int row = y - m_rect.top();
    for (quint32 i = m_rowStarts[size_t(row)]; i < m_rowStarts[size_t(row) + 1]; ++i) {
        const Run &run = m_runs[i];
        line += run.skip;
        if (run.coverage == 255) {
            std::fill_n(line, run.length, m_color);
        } else {
            const quint32 color = byteMul(m_color, run.coverage), rest = 255 - run.coverage;
            for (int x = 0; x < run.length; ++x)
                line[x] = color + byteMul(line[x], rest);
        }
        line += run.length;
    }
}

RasterCrew::RasterCrew(int scale, int threads, int background, Draw draw)
    : m_scale(scale), m_threads(qMax(1, threads)), m_draw(std::move(draw))
{
    for (int i = 0; i < qBound(1, background, m_threads); ++i)
        m_crew.emplace_back([this] { work(true); });
}

RasterCrew::~RasterCrew()
{
    stop();
}

void RasterCrew::add(const PlacedWord &word)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_words.push_back(word);
    m_drawn.emplace_back();
    m_changed.notify_one();
}

void RasterCrew::work(bool background)
{
    try {
        WordRaster::Scratch scratch;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_changed.wait(lock, [&] { return m_stopped || m_closed || m_next < m_words.size(); });
            // Once the words are all in, the background threads end with the
            // word they are on and the finishing crew draws the rest.
            if (m_stopped || (background && m_closed) || m_next == m_words.size())
                return;
            const size_t i = m_next++;
            const PlacedWord &word = m_words[i]; // a deque's elements stay where they are
            lock.unlock();
            WordRaster raster = m_draw ? m_draw(word, m_scale, scratch) : WordRaster(word, m_scale, scratch);
            lock.lock();
            m_drawn[i].emplace(std::move(raster));
            m_changed.notify_all();
        }
    } catch (...) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_failure)
            m_failure = std::current_exception();
        m_stopped = true;
        m_changed.notify_all();
    }
}

std::vector<WordRaster> RasterCrew::finish()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_closed = true;
        m_changed.notify_all();
    }
    util::parallelFor(m_threads, m_threads, [this](int) { work(false); });
    stop();
    if (m_failure)
        std::rethrow_exception(m_failure);
    std::vector<WordRaster> rasters;
    rasters.reserve(m_drawn.size());
    for (std::optional<WordRaster> &raster : m_drawn)
        rasters.push_back(std::move(*raster));
    return rasters;
}

void RasterCrew::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    for (std::thread &thread : m_crew)
        if (thread.joinable())
            thread.join();
}

} // namespace cloud
