#include "cloud/layout.h"

#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <random>

namespace cloud {

namespace {

constexpr double kRelativeScaling = 0.5;
constexpr double kPreferHorizontal = 0.9;
constexpr int kMinFontSize = 4;
constexpr int kMargin = 2;
// A pixel is taken by a word when at least a quarter of it is inked: counting
// every faint anti-aliased fringe makes each stroke a pixel fatter and packs
// far fewer small words. Strokes at kMinFontSize are still wider than that, so
// none goes unmarked.
constexpr int kTakenCoverage = 64;

// Deep, saturated colours that read well on white.
const QRgb kPalette[] = {0x1f4e79, 0xb03a2e, 0x117a65, 0x6c3483, 0xca6f1e,
                         0x2e4053, 0x1e8449, 0xa93265, 0x2874a6, 0x9a7d0a};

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

// row |= row shifted by k columns towards column 0, in place: bit c takes bit
// c + k. Ascending order reads each word before it is overwritten.
void orShifted(quint64 *row, int words, int k)
{
    const int q = k / 64, b = k % 64;
    for (int i = 0; i + q < words; ++i) {
        const quint64 low = row[i + q], high = i + q + 1 < words ? row[i + q + 1] : 0;
        row[i] |= b ? (low >> b) | (high << (64 - b)) : low;
    }
}

// Bit c becomes the OR of bits c .. c + width - 1, by doubling spans.
void spreadAcross(quint64 *row, int words, int width)
{
    int span = 1;
    for (; 2 * span <= width; span *= 2)
        orShifted(row, words, span);
    if (span < width)
        orShifted(row, words, width - span);
}

// Clear bits of row[0 .. used), the last word under `lastMask`.
inline __attribute__((always_inline)) quint32 countClear(const quint64 *row, int used, quint64 lastMask)
{
    quint32 count = 0;
    for (int i = 0; i + 1 < used; ++i)
        count += quint32(__builtin_popcountll(~row[i]));
    return count + quint32(__builtin_popcountll(~row[used - 1] & lastMask));
}

#if defined(__GNUC__) && defined(__x86_64__)
// The baseline x86-64 target has no popcount instruction, and the library
// fallback costs more than the rest of the search: the count is built for the
// instruction too and chosen at run time. (Not with an ifunc: its resolver
// runs before a sanitizer's run-time is up.)
__attribute__((target("popcnt"))) quint32 countClearPopcnt(const quint64 *row, int used, quint64 lastMask)
{
    return countClear(row, used, lastMask);
}

quint32 clearBits(const quint64 *row, int used, quint64 lastMask)
{
    static const bool popcnt = __builtin_cpu_supports("popcnt");
    return popcnt ? countClearPopcnt(row, used, lastMask) : countClear(row, used, lastMask);
}
#else
quint32 clearBits(const quint64 *row, int used, quint64 lastMask) { return countClear(row, used, lastMask); }
#endif

// Position of the n-th set bit of `bits` (n < popcount).
int nthSetBit(quint64 bits, int n)
{
    for (; n > 0; --n)
        bits &= bits - 1;
    return __builtin_ctzll(bits);
}

// The taken canvas pixels as one bit each, 64 columns a word, row by row.
// A box fits at (c, r) when no bit of columns c .. c+w-1 in rows r .. r+h-1
// is set: spreading every row across w columns and then every column down h
// rows leaves the fitting corners as the clear bits, which one popcount per
// word counts.
class FreeMap {
public:
    FreeMap(QSize size, const std::vector<bool> &closed)
        : m_w(size.width()), m_h(size.height()), m_words((m_w + 63) / 64),
          m_taken(size_t(m_words) * m_h, 0), m_across(m_taken.size())
    {
        for (int r = 0; r < m_h; ++r)
            for (int c = 0; c < m_w; ++c)
                if (closed[size_t(r) * m_w + c])
                    take(c, r);
    }

    // A uniformly chosen top-left corner of a free box of `box` pixels; the
    // free corners are numbered row by row, left to right.
    std::optional<QPoint> sample(QSize box, Random &random)
    {
        const int w = box.width(), h = box.height();
        const int rows = m_h - h + 1, cols = m_w - w + 1;
        if (rows <= 0 || cols <= 0)
            return std::nullopt;
        const int used = (cols + 63) / 64; // words holding candidate corners
        const quint64 lastMask = cols % 64 ? (quint64(1) << (cols % 64)) - 1 : ~quint64(0);

        for (int r = 0; r < m_h; ++r) {
            quint64 *row = m_across.data() + size_t(r) * m_words;
            const quint64 *taken = m_taken.data() + size_t(r) * m_words;
            // A corner in a wholly taken word is taken whatever the box: the
            // spreading starts at the first word with a free bit.
            int first = 0;
            while (first < m_words && taken[first] == ~quint64(0))
                ++first;
            std::fill(row, row + first, ~quint64(0));
            std::copy(taken + first, taken + m_words, row + first);
            spreadAcross(row + first, m_words - first, w);
        }
        // Down, on a copy: the corner search below reads the rows spread
        // across only.
        m_down = m_across;
        int n = m_h;
        auto orRows = [&](int shift) {
            for (int r = 0; r + shift < n; ++r) {
                quint64 *row = m_down.data() + size_t(r) * m_words;
                const quint64 *below = row + size_t(shift) * m_words;
                for (int i = 0; i < used; ++i)
                    row[i] |= below[i];
            }
        };
        int span = 1;
        for (; 2 * span <= h; span *= 2) {
            orRows(span);
            n -= span;
        }
        if (span < h)
            orRows(h - span);
        m_hits.resize(size_t(rows));
        for (int r = 0; r < rows; ++r)
            m_hits[size_t(r)] = clearBits(m_down.data() + size_t(r) * m_words, used, lastMask);

        quint64 total = 0;
        for (quint32 hits : m_hits)
            total += hits;
        if (total == 0)
            return std::nullopt;
        quint64 goal = random.below(total);
        int r = 0;
        while (goal >= m_hits[size_t(r)])
            goal -= m_hits[size_t(r++)];
        for (int i = 0;; ++i) {
            quint64 taken = 0;
            for (int j = 0; j < h; ++j)
                taken |= m_across[size_t(r + j) * m_words + i];
            const quint64 free = ~taken & (i + 1 == used ? lastMask : ~quint64(0));
            const int count = __builtin_popcountll(free);
            if (goal < quint64(count))
                return QPoint(64 * i + nthSetBit(free, int(goal)), r);
            goal -= quint64(count);
        }
    }

    // Marks the pixels `coverage` inks at `at`.
    void add(const std::vector<bool> &coverage, QSize size, QPoint at)
    {
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (coverage[size_t(y) * size.width() + x])
                    take(at.x() + x, at.y() + y);
    }

private:
    void take(int c, int r) { m_taken[size_t(r) * m_words + c / 64] |= quint64(1) << (c % 64); }

    int m_w, m_h, m_words;
    std::vector<quint64> m_taken, m_across, m_down;
    std::vector<quint32> m_hits;
};

// A word at one font size and orientation, its outline moved so that the
// top-left corner of its pixel box is the origin.
// A box larger than `room` can never be placed, so its coverage is left
// empty: a font whose glyphs are huge would otherwise paint a picture of many
// megapixels at every size the layout tries on its way down.
struct WordShape {
    QPainterPath path;
    QSize size;
    std::vector<bool> coverage; // the pixels the glyphs take (kTakenCoverage), row by row

    WordShape(const QPainterPath &outline, qreal outlineSize, int fontSize, bool vertical, QSize room)
    {
        QTransform transform = QTransform::fromScale(fontSize / outlineSize, fontSize / outlineSize);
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

std::vector<PlacedWord> layOut(const WordWeights &input, const QRawFont &font, QSize canvas,
                               const std::vector<bool> &closed, const LayoutRules &rules,
                               const std::function<void(const PlacedWord &)> &onPlaced)
{
    WordWeights words = input;
    std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    words = words.mid(0, rules.maxWords);
    std::vector<PlacedWord> placed;
    if (words.isEmpty())
        return placed;
    const double heaviest = words.first().second;

    FreeMap freeMap(canvas, closed);
    // The largest box FreeMap::sample can place, margin included.
    const QSize room = canvas - QSize(kMargin, kMargin);
    Random random(rules.seed);
    int fontSize = rules.maxFontSize;
    double lastFrequency = 1;
    for (const auto &[word, weight] : qAsConst(words)) {
        const double frequency = weight / heaviest;
        const QPainterPath outline = wordOutline(font, word);
        if (!(frequency > 0) || outline.boundingRect().isEmpty())
            continue; // nothing to draw
        fontSize = int(std::nearbyint(
            (kRelativeScaling * (frequency / lastFrequency) + (1 - kRelativeScaling)) * fontSize));
        bool vertical = random.uniform() >= kPreferHorizontal;
        bool triedOtherOrientation = false;
        std::optional<WordShape> shape;
        std::optional<QPoint> at;
        while (fontSize >= kMinFontSize) {
            shape.emplace(outline, font.pixelSize(), fontSize, vertical, room);
            at = freeMap.sample(shape->size + QSize(kMargin, kMargin), random);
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
        freeMap.add(shape->coverage, shape->size, topLeft);
        const QColor color = QColor::fromRgb(kPalette[random.below(std::size(kPalette))]);
        placed.push_back({{word, fontSize, vertical, QRect(topLeft, shape->size), color}, shape->path});
        if (onPlaced)
            onPlaced(placed.back());
        lastFrequency = frequency;
    }
    return placed;
}

} // namespace cloud
