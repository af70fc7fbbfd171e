#include "platform/cloud_renderer.h"

#include "platform/png_stream.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QSaveFile>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

namespace {

constexpr double kRelativeScaling = 0.5;
constexpr double kPreferHorizontal = 0.9;
constexpr int kMinFontSize = 4;
constexpr int kMargin = 2;
constexpr int kNearWhite = 250;     // JPEG noise keeps "white" mask pixels a little below 255
// A pixel is taken by a word when at least a quarter of it is inked: counting
// every faint anti-aliased fringe makes each stroke a pixel fatter and packs
// far fewer small words. Strokes at kMinFontSize are still wider than that, so
// none goes unmarked.
constexpr int kTakenCoverage = 64;
constexpr qreal kOutlineSize = 2048; // glyph outlines are taken once at this size and scaled
constexpr int kBandRows = 64;       // fixed, so the PNG bytes do not depend on the thread count
constexpr int kDeflateLevel = 3;
constexpr int kMaxThreads = 8;
constexpr qint64 kParallelCells = 1 << 17;

// Deep, saturated colours that read well on white.
const QRgb kPalette[] = {0x1f4e79, 0xb03a2e, 0x117a65, 0x6c3483, 0xca6f1e,
                         0x2e4053, 0x1e8449, 0xa93265, 0x2874a6, 0x9a7d0a};

CloudError cloudError(const QString &text) { return CloudError(text.toStdString()); }

// std::mt19937's raw output is fixed by the standard; the standard library's
// distributions are not, so the mapping to ranges is our own.
class Random {
public:
    explicit Random(quint32 seed) : m_gen(seed) {}

    double uniform() // [0, 1), 53 bits
    {
        const quint64 high = m_gen() >> 5, low = m_gen() >> 6;
        return double(high * 67108864 + low) / 9007199254740992.0;
    }

    quint32 below(quint64 n) // [0, n), unbiased; n <= 2^32
    {
        const quint64 bucket = (quint64(1) << 32) / n;
        for (;;) {
            const quint64 value = m_gen() / bucket;
            if (value < n)
                return quint32(value);
        }
    }

private:
    std::mt19937 m_gen;
};

// A fork-join crew for the layout's row loops. (QThreadPool::waitForDone()
// ends the pool's threads, which costs more than the loops themselves.)
class Crew {
public:
    explicit Crew(int helpers)
    {
        for (int part = 1; part <= helpers; ++part)
            m_threads.emplace_back([this, part] { serve(part); });
    }

    ~Crew()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_quit = true;
            ++m_generation;
        }
        m_wake.notify_all();
        for (std::thread &thread : m_threads)
            thread.join();
    }

    // Runs `body(begin, end)` over slices of [0, n) and returns when all are
    // done; loops over fewer than kParallelCells cells stay on this thread.
    void forSlices(int n, qint64 cells, const std::function<void(int, int)> &body)
    {
        const int parts = cells < kParallelCells ? 1 : qMin(n, int(m_threads.size()) + 1);
        if (parts <= 1) {
            body(0, n);
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_body = &body;
            m_n = n;
            m_parts = parts;
            m_pending = parts - 1;
            ++m_generation;
        }
        m_wake.notify_all();
        body(0, n / parts);
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void serve(int part)
    {
        quint64 seen = 0;
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [&] { return m_generation != seen; });
            seen = m_generation;
            if (m_quit)
                return;
            if (part >= m_parts)
                continue;
            const std::function<void(int, int)> *body = m_body;
            const qint64 n = m_n, parts = m_parts;
            lock.unlock();
            (*body)(int(n * part / parts), int(n * (part + 1) / parts));
            lock.lock();
            if (--m_pending == 0)
                m_done.notify_one();
        }
    }

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int, int)> *m_body = nullptr;
    int m_n = 0, m_parts = 0, m_pending = 0;
    quint64 m_generation = 0;
    bool m_quit = false;
};

// Summed-area table of the occupied canvas pixels: sat(r, c) counts the
// occupied pixels above row r and left of column c.
class Occupancy {
public:
    Occupancy(QSize size, const std::vector<bool> &closed)
        : m_w(size.width()), m_h(size.height()), m_stride(m_w + 1),
          m_sat(size_t(m_stride) * (m_h + 1), 0)
    {
        for (int r = 0; r < m_h; ++r) {
            quint32 run = 0;
            const quint32 *above = row(r);
            quint32 *out = row(r + 1);
            for (int c = 0; c < m_w; ++c) {
                run += closed[size_t(r) * m_w + c];
                out[c + 1] = above[c + 1] + run;
            }
        }
    }

    // A uniformly chosen top-left corner of a free box of `box` pixels.
    std::optional<QPoint> sample(QSize box, Random &random, Crew &crew) const
    {
        const int rows = m_h - box.height() + 1, cols = m_w - box.width() + 1;
        if (rows <= 0 || cols <= 0)
            return std::nullopt;
        std::vector<quint32> hits(size_t(rows), 0);
        crew.forSlices(rows, qint64(rows) * cols, [&](int begin, int end) {
            for (int r = begin; r < end; ++r)
                hits[size_t(r)] = freeInRow(r, box, cols);
        });
        quint64 total = 0;
        for (quint32 h : hits)
            total += h;
        if (total == 0)
            return std::nullopt;
        quint64 goal = random.below(total);
        int r = 0;
        while (goal >= hits[size_t(r)])
            goal -= hits[size_t(r++)];
        const quint32 *top = row(r), *bottom = row(r + box.height());
        const int w = box.width();
        for (int c = 0;; ++c) {
            if (top[c] + bottom[c + w] == bottom[c] + top[c + w] && goal-- == 0)
                return QPoint(c, r);
        }
    }

    // Marks the pixels `coverage` inks, none of them occupied yet, at `at`.
    void add(const std::vector<bool> &coverage, QSize size, QPoint at, Crew &crew)
    {
        const int w = size.width(), h = size.height(), stride = w + 1;
        // cumulative(a, b): inked pixels of the word above row a and left of column b.
        std::vector<quint32> cumulative(size_t(stride) * (h + 1), 0);
        for (int a = 0; a < h; ++a) {
            quint32 run = 0;
            for (int b = 0; b < w; ++b) {
                run += coverage[size_t(a) * w + b];
                cumulative[size_t(a + 1) * stride + b + 1] = cumulative[size_t(a) * stride + b + 1] + run;
            }
        }
        const int x0 = at.x(), y0 = at.y();
        const int rows = m_h - y0, right = qMin(w, m_w - x0);
        crew.forSlices(rows, qint64(rows) * (m_w - x0), [&](int begin, int end) {
            for (int i = begin; i < end; ++i) {
                const quint32 *word = cumulative.data() + size_t(qMin(i + 1, h)) * stride;
                quint32 *out = row(y0 + i + 1) + x0;
                for (int b = 1; b <= right; ++b)
                    out[b] += word[b];
                const quint32 whole = word[w];
                for (int b = right + 1; b <= m_w - x0; ++b)
                    out[b] += whole;
            }
        });
    }

private:
    quint32 freeInRow(int r, QSize box, int cols) const
    {
        const quint32 *top = row(r), *bottom = row(r + box.height());
        const int w = box.width();
        quint32 count = 0;
        // Unsigned wrap-around keeps the difference exact: the true area is below 2^32.
        for (int c = 0; c < cols; ++c)
            count += (top[c] + bottom[c + w] - bottom[c] - top[c + w]) == 0;
        return count;
    }

    const quint32 *row(int r) const { return m_sat.data() + size_t(r) * m_stride; }
    quint32 *row(int r) { return m_sat.data() + size_t(r) * m_stride; }

    int m_w, m_h, m_stride;
    std::vector<quint32> m_sat;
};

// A word at one font size and orientation, its outline moved so that the
// top-left corner of its pixel box is the origin. A box larger than `room`
// can never be placed, so its coverage is left empty: a font whose glyphs
// are huge would otherwise paint a picture of many megapixels at every size
// the layout tries on its way down.
struct WordShape {
    QPainterPath path;
    QSize size;
    std::vector<bool> coverage; // the pixels the glyphs take (kTakenCoverage), row by row

    WordShape(const QPainterPath &outline, int fontSize, bool vertical, QSize room)
    {
        QTransform transform = QTransform::fromScale(fontSize / kOutlineSize, fontSize / kOutlineSize);
        if (vertical)
            transform *= QTransform(0, -1, 1, 0, 0, 0); // reads upwards
        path = transform.map(outline);
        const QRectF bounds = path.boundingRect();
        // The ink's corner goes on a pixel corner: the box is the smallest that holds it.
        size = QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
        path.translate(-bounds.topLeft());
        if (size.width() > room.width() || size.height() > room.height())
            return;

        QImage image(size, QImage::Format_Alpha8);
        image.fill(0);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Qt::black);
        painter.end();
        coverage.resize(size_t(size.width()) * size.height());
        for (int y = 0; y < size.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < size.width(); ++x)
                coverage[size_t(y) * size.width() + x] = line[x] >= kTakenCoverage;
        }
    }
};

struct PlacedWord {
    // Canvas pixels, origin at the box's top-left corner. It shares the data of
    // the WordShape path painted for the coverage, so QPainterPath's unguarded
    // conversion cache is already filled when the band threads paint it at once.
    QPainterPath path;
    QRect box;
    QColor color;
};

QPainterPath wordOutline(const QRawFont &font, const QString &word)
{
    const QVector<quint32> glyphs = font.glyphIndexesForString(word);
    const QVector<QPointF> advances =
        font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
    QPainterPath outline;
    // Glyph contours may overlap; only the winding rule fills them whole.
    outline.setFillRule(Qt::WindingFill);
    QPointF pen;
    for (int i = 0; i < glyphs.size(); ++i) {
        outline.addPath(font.pathForGlyph(glyphs[i]).translated(pen));
        pen += advances.value(i);
    }
    return outline;
}

} // namespace

struct CloudRenderer::Impl {
    CloudSettings settings;
    QRawFont font;
    QSize canvas;
    std::vector<bool> closed;
    std::vector<PlacedWord> words;
    bool generated = false;

    void renderBand(int band, QImage &image, png::PieceDeflater &deflater, png::Piece &piece) const;
};

CloudRenderer::CloudRenderer(const CloudSettings &settings) : d(new Impl)
{
    std::unique_ptr<Impl> guard(d);
    d->settings = settings;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        throw CloudError("the word-cloud renderer needs a QGuiApplication");
    if (settings.scale < 1 || settings.maxWords < 1)
        throw cloudError(QStringLiteral("invalid word-cloud settings: scale %1, at most %2 words")
                             .arg(settings.scale)
                             .arg(settings.maxWords));
    const QString &path = settings.fontPath;
    if (!QFileInfo(path).isFile())
        throw cloudError(QStringLiteral("cannot open font file \"%1\": no such file").arg(path));
    d->font = QRawFont(path, kOutlineSize, QFont::PreferNoHinting);
    if (!d->font.isValid())
        throw cloudError(QStringLiteral("cannot open font file \"%1\": not a font").arg(path));

    if (settings.mask.isNull()) {
        d->canvas = QSize(settings.width, settings.height);
        d->closed.assign(size_t(qMax(0, settings.width)) * qMax(0, settings.height), false);
    } else {
        QImage mask = settings.mask;
        if (mask.width() > settings.width || mask.height() > settings.height)
            mask = mask.scaled(settings.width, settings.height, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        mask = mask.convertToFormat(QImage::Format_RGB32);
        d->canvas = mask.size();
        d->closed.resize(size_t(mask.width()) * mask.height());
        for (int y = 0; y < mask.height(); ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
            for (int x = 0; x < mask.width(); ++x)
                d->closed[size_t(y) * mask.width() + x] =
                    qRed(line[x]) >= kNearWhite && qGreen(line[x]) >= kNearWhite && qBlue(line[x]) >= kNearWhite;
        }
    }
    if (d->canvas.isEmpty())
        throw cloudError(QStringLiteral("empty word-cloud canvas %1x%2").arg(d->canvas.width()).arg(d->canvas.height()));
    guard.release();
}

CloudRenderer::~CloudRenderer() { delete d; }

void CloudRenderer::generate(const WordFrequencies &frequencies)
{
    if (frequencies.isEmpty())
        throw CloudError("no words to draw in the word cloud");
    WordFrequencies words = frequencies;
    std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    words = words.mid(0, d->settings.maxWords);
    const double heaviest = words.first().second;

    Crew crew(qMin(QThread::idealThreadCount(), kMaxThreads) - 1);
    Occupancy occupancy(d->canvas, d->closed);
    Random random(d->settings.seed);
    d->words.clear();
    int fontSize = d->settings.maxFontSize;
    double lastFrequency = 1;
    // The largest box Occupancy::sample can place, margin included.
    const QSize room = d->canvas - QSize(kMargin, kMargin);
    for (const auto &[word, weight] : qAsConst(words)) {
        const double frequency = weight / heaviest;
        const QPainterPath outline = wordOutline(d->font, word);
        if (!(frequency > 0) || outline.boundingRect().isEmpty())
            continue; // nothing to draw
        fontSize = int(std::nearbyint(
            (kRelativeScaling * (frequency / lastFrequency) + (1 - kRelativeScaling)) * fontSize));
        bool vertical = random.uniform() >= kPreferHorizontal;
        bool triedOtherOrientation = false;
        std::optional<WordShape> shape;
        std::optional<QPoint> at;
        while (fontSize >= kMinFontSize) {
            shape.emplace(outline, fontSize, vertical, room);
            at = occupancy.sample(shape->size + QSize(kMargin, kMargin), random, crew);
            if (at)
                break;
            if (!triedOtherOrientation) {
                vertical = !vertical;
                triedOtherOrientation = true;
            } else {
                --fontSize;
                vertical = false;
            }
        }
        if (!at)
            break; // no room left even at the smallest size
        const QPoint topLeft = *at + QPoint(kMargin / 2, kMargin / 2);
        occupancy.add(shape->coverage, shape->size, topLeft, crew);
        const QColor color = QColor::fromRgb(kPalette[random.below(std::size(kPalette))]);
        d->words.push_back({shape->path, QRect(topLeft, shape->size), color});
        lastFrequency = frequency;
    }
    d->generated = true;
}

void CloudRenderer::Impl::renderBand(int band, QImage &image, png::PieceDeflater &deflater,
                                     png::Piece &piece) const
{
    const int scale = settings.scale;
    const int top = band * kBandRows;
    const int rows = qMin(kBandRows, canvas.height() * scale - top);
    image.fill(settings.background);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const PlacedWord &word : words) {
        const int wordTop = word.box.top() * scale, wordBottom = (word.box.bottom() + 1) * scale;
        if (wordBottom <= top || wordTop >= top + rows)
            continue;
        painter.setTransform(QTransform::fromTranslate(0, -top)
                                 .scale(scale, scale)
                                 .translate(word.box.left(), word.box.top()));
        painter.fillPath(word.path, word.color);
    }
    painter.end();
    for (int y = 0; y < rows; ++y)
        deflater.addRow(image.constScanLine(y), image.width());
    piece = deflater.finish(top + rows == canvas.height() * scale);
}

void CloudRenderer::toFile(const QString &path) const
{
    if (!d->generated)
        throw CloudError("no word cloud to write: nothing was generated");
    const QSize size = d->canvas * d->settings.scale;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw cloudError(QStringLiteral("cannot write word cloud \"%1\": %2").arg(path, file.errorString()));
    png::StreamWriter writer(file, size);

    // Bands are drawn and deflated in parallel and written in order; at most
    // `window` finished bands wait for the writer, which bounds the memory.
    const int bands = (size.height() + kBandRows - 1) / kBandRows;
    const int threads = qBound(1, qMin(QThread::idealThreadCount(), kMaxThreads), bands);
    const int window = 2 * threads;
    std::mutex mutex;
    std::condition_variable changed;
    std::map<int, png::Piece> finished;
    int next = 0, written = 0;
    bool stop = false;
    std::exception_ptr failure;

    auto worker = [&] {
        try {
            QImage image(size.width(), kBandRows, QImage::Format_RGB32);
            if (image.isNull())
                throw cloudError(QStringLiteral("out of memory for a %1x%2 band").arg(size.width()).arg(kBandRows));
            png::PieceDeflater deflater(kDeflateLevel);
            for (;;) {
                int band;
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    changed.wait(lock, [&] { return stop || next >= bands || next < written + window; });
                    if (stop || next >= bands)
                        return;
                    band = next++;
                }
                png::Piece piece;
                d->renderBand(band, image, deflater, piece);
                std::lock_guard<std::mutex> lock(mutex);
                finished.emplace(band, std::move(piece));
                changed.notify_all();
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failure)
                failure = std::current_exception();
            stop = true;
            changed.notify_all();
        }
    };

    // Plain threads, as the layout's crew: their start and join order memory
    // in ways ThreadSanitizer sees, where a QThreadPool hands work over
    // through Qt's futex-based QMutex. Every way out stops and joins them.
    std::vector<std::thread> pool;
    const auto stopAndJoin = [&] {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stop = true;
            changed.notify_all();
        }
        for (std::thread &thread : pool)
            thread.join();
        pool.clear();
    };
    const auto joinOnExit = qScopeGuard(stopAndJoin);
    for (int i = 0; i < threads; ++i)
        pool.emplace_back(worker);
    bool ok = true;
    for (int band = 0; band < bands && ok; ++band) {
        png::Piece piece;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return stop || finished.count(band); });
            if (stop)
                break;
            piece = std::move(finished[band]);
            finished.erase(band);
        }
        ok = writer.add(piece);
        std::lock_guard<std::mutex> lock(mutex);
        ++written;
        stop = stop || !ok;
        changed.notify_all();
    }
    stopAndJoin();
    if (failure)
        std::rethrow_exception(failure); // the unfinished temporary file goes with `file`
    if (!ok || !writer.finish() || !file.commit())
        throw cloudError(QStringLiteral("cannot write word cloud \"%1\": %2").arg(path, file.errorString()));
}

QSize CloudRenderer::canvasSize() const { return d->canvas; }

int CloudRenderer::placedWords() const { return int(d->words.size()); }
