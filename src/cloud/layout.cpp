#include "cloud/layout.h"

#include "cloud/row_crew.h"
#include "util/available_cores.h"

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <functional>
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
// A search on a smaller canvas is over before threads pay for their
// hand-over: at 600x600 four threads save nothing, at 1920x1080 a third.
constexpr qint64 kThreadedArea = 1000 * 1000;
// Past four threads the hand-overs cost more than the split saves.
constexpr int kMaxThreads = 4;
// Box sizes whose corner counts the free map keeps, four bytes a canvas row
// each (4 MB at 1080 rows): the usual 400 words are placed in fewer than 200.
constexpr int kMaxCountedSizes = 1024;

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

// The taken canvas pixels as one bit each, 64 columns a word, row by row.
// A box of w x h fits with its top-left corner at (c, r) when no bit of
// columns c .. c+w-1 in rows r .. r+h-1 is set. ORing every h rows together
// leaves one row per candidate corner row, whose runs of clear bits at least
// w long hold the fitting corners: a run of length L holds L - w + 1. Half
// the searches are for a box size searched before, and most of the canvas
// has not changed since: only the corner rows that a word added since
// reaches are counted again.
class FreeMap {
public:
    // The rows of each search are split over `crew`.
    FreeMap(QSize size, const PixelBits &closed, RowCrew &crew)
        : m_w(size.width()), m_h(size.height()), m_words((m_w + 63) / 64), m_taken(size_t(m_words) * m_h, 0),
          m_longest(size_t(m_h)), m_crew(crew)
    {
        // The bits past the last column are taken: a run of clear bits then
        // ends inside the canvas, and a corner it holds keeps its box there.
        const quint64 outside = m_w % 64 ? ~quint64(0) << (m_w % 64) : 0;
        m_crew.forRows(m_h, [&](int first, int last) {
            for (int r = first; r < last; ++r) {
                quint64 *bits = row(m_taken, r);
                std::copy_n(closed.begin() + qint64(r) * m_words, m_words, bits);
                bits[m_words - 1] |= outside;
                m_longest[size_t(r)] = longestRun(bits);
            }
        });
    }

    // A uniformly chosen top-left corner of a free box of `box` pixels; the
    // free corners are numbered row by row, left to right. While the crew
    // searches, one of its threads runs `aside` and this thread `meanwhile`
    // (either may be empty); neither may touch the map. Neither runs when
    // the box is known not to fit.
    std::optional<QPoint> sample(QSize box, Random &random, std::function<void()> aside = {},
                                 const std::function<void()> &meanwhile = {})
    {
        const int w = box.width(), h = box.height();
        const int rows = m_h - h + 1;
        if (rows <= 0 || w > m_w || knownFull(box))
            return std::nullopt;
        // The counts of this box size from an earlier search stand where no
        // word was added since in a row's window of h taken rows.
        if (m_counts.size() >= kMaxCountedSizes)
            m_counts.clear();
        Counts &counts = m_counts[qMakePair(w, h)];
        if (counts.hits.empty()) {
            counts.hits.assign(size_t(rows), 0);
            m_search.assign(size_t(rows), 1);
        } else {
            m_search.assign(size_t(rows), 0);
            for (size_t k = counts.seen; k < m_added.size(); ++k) {
                const auto [top, bottom] = m_added[k];
                std::fill(m_search.begin() + qMax(0, top - h + 1), m_search.begin() + qMin(rows, bottom), 1);
            }
        }
        counts.seen = m_added.size();
        // Only a row whose window of h taken rows has a run of w clear bits
        // in each can hold a corner; the others hold none. A run length not
        // yet brought up to date is too long, never too short.
        m_candidates.clear();
        for (int r = 0, lastShort = -1; r < m_h; ++r) {
            if (m_longest[size_t(r)] < w)
                lastShort = r;
            const int corner = r - h + 1;
            if (corner < 0 || !m_search[size_t(corner)])
                continue;
            if (lastShort < corner)
                m_candidates.push_back(corner);
            else
                counts.hits[size_t(corner)] = 0;
        }
        m_down.resize(size_t(rows) * m_words);
        m_crew.start(
            int(m_candidates.size()),
            [this, w, h, &counts](int first, int last) {
                // Consecutive candidate rows share the blocks of their OR.
                while (first < last) {
                    int end = first + 1;
                    while (end < last && m_candidates[size_t(end)] == m_candidates[size_t(end - 1)] + 1)
                        ++end;
                    const int top = m_candidates[size_t(first)];
                    countCorners(w, h, top, m_candidates[size_t(end - 1)] + 1, counts.hits.data() + top);
                    first = end;
                }
            },
            std::move(aside));
        // The crew reads the map until finish(), also when this thread fails.
        try {
            // The rows the last words inked, while the crew only reads them.
            for (; m_measured < m_added.size(); ++m_measured)
                for (int r = m_added[m_measured].first; r < m_added[m_measured].second; ++r)
                    m_longest[size_t(r)] = longestRun(row(m_taken, r));
            if (meanwhile)
                meanwhile();
        } catch (...) {
            m_crew.finish();
            throw;
        }
        m_crew.finish();

        quint64 total = 0;
        for (quint32 hits : counts.hits)
            total += hits;
        if (total == 0) {
            m_counts.remove(qMakePair(w, h)); // knownFull() refuses it from now on
            m_full.push_back(box);
            return std::nullopt;
        }
        quint64 goal = random.below(total);
        int r = 0;
        while (goal >= counts.hits[size_t(r)])
            goal -= counts.hits[size_t(r++)];
        // The chosen row's OR, which this search may have taken from before.
        countCorners(w, h, r, r + 1, &counts.hits[size_t(r)]);
        return QPoint(nthCorner(row(m_down, r), w, quint32(goal)), r);
    }

    // Marks the pixels that `coverage` (Alpha8) inks at `at`.
    void add(const QImage &coverage, QPoint at)
    {
        const int width = coverage.width(), height = coverage.height();
        for (int y = 0; y < height; ++y) {
            const uchar *line = coverage.constScanLine(y);
            quint64 *taken = row(m_taken, at.y() + y);
            for (int x = 0; x < width; ++x)
                if (line[x] >= kTakenCoverage) {
                    const int c = at.x() + x;
                    taken[c / 64] |= quint64(1) << (c % 64);
                }
        }
        m_added.push_back({at.y(), at.y() + height});
    }

private:
    // Taken bits are only ever added, so a box that found no room once never
    // will: a box at least as wide and as high is refused without a search.
    bool knownFull(QSize box) const
    {
        return std::any_of(m_full.begin(), m_full.end(), [&](QSize full) {
            return box.width() >= full.width() && box.height() >= full.height();
        });
    }

    // m_down rows [first, last) and their corner counts for a w x h box in
    // hits[0 .. last - first). Row r is the OR of taken rows r .. r+h-1,
    // taken in blocks of h rows from `first` (van Herk / Gil-Werman): the
    // window from r is the OR of what is left of r's block from r on and of
    // the next block up to r+h-1, so each row costs a few ORs whatever h is.
    void countCorners(int w, int h, int first, int last, quint32 *hits)
    {
        std::vector<quint64> ahead(m_words, 0);
        for (int block = first; block < last; block += h) {
            // What is left of the block from each row on, down to its first row.
            std::fill(ahead.begin(), ahead.end(), 0);
            for (int r = block + h - 1; r >= block; --r) {
                const quint64 *taken = row(m_taken, r);
                for (int i = 0; i < m_words; ++i)
                    ahead[size_t(i)] |= taken[i];
                if (r < last)
                    std::copy(ahead.begin(), ahead.end(), row(m_down, r));
            }
            // The next block's rows up to r+h-1, growing with r.
            std::fill(ahead.begin(), ahead.end(), 0);
            for (int r = block + 1; r < qMin(block + h, last); ++r) {
                const quint64 *taken = row(m_taken, r + h - 1);
                quint64 *down = row(m_down, r);
                for (int i = 0; i < m_words; ++i) {
                    ahead[size_t(i)] |= taken[i];
                    down[i] |= ahead[size_t(i)];
                }
            }
        }
        for (int r = first; r < last; ++r)
            hits[r - first] = cornersIn(row(m_down, r), w);
    }

    quint64 *row(std::vector<quint64> &map, int r) { return map.data() + size_t(r) * m_words; }

    // Calls `run(start, length)` for each run of clear bits of `bits`, left
    // to right, until it returns false. Every run ends inside the canvas.
    template <typename Run>
    void clearRuns(const quint64 *bits, Run run) const
    {
        int i = 0;
        quint64 clear = ~bits[0];
        for (;;) {
            while (clear == 0) {
                if (++i == m_words)
                    return;
                clear = ~bits[i];
            }
            const int start = 64 * i + __builtin_ctzll(clear);
            // The run goes on to the next taken bit at or after `start`.
            quint64 taken = bits[i] & (~quint64(0) << (start % 64));
            while (taken == 0 && ++i < m_words)
                taken = bits[i];
            const int end = i < m_words ? 64 * i + __builtin_ctzll(taken) : m_w;
            if (!run(start, end - start) || i == m_words)
                return;
            clear = ~bits[i] & (~quint64(0) << (end % 64));
        }
    }

    int longestRun(const quint64 *bits) const
    {
        int longest = 0;
        clearRuns(bits, [&](int, int length) {
            longest = qMax(longest, length);
            return true;
        });
        return longest;
    }

    quint32 cornersIn(const quint64 *bits, int w) const
    {
        quint32 count = 0;
        clearRuns(bits, [&](int, int length) {
            if (length >= w)
                count += quint32(length - w + 1);
            return true;
        });
        return count;
    }

    // Column of the n-th corner of a w-wide box in `bits` (n < cornersIn).
    int nthCorner(const quint64 *bits, int w, quint32 n) const
    {
        int column = -1;
        clearRuns(bits, [&](int start, int length) {
            const quint32 count = length >= w ? quint32(length - w + 1) : 0;
            if (n < count) {
                column = start + int(n);
                return false;
            }
            n -= count;
            return true;
        });
        return column;
    }

    int m_w, m_h, m_words;
    std::vector<quint64> m_taken, m_down;
    std::vector<std::pair<int, int>> m_added; // the taken rows [top, bottom) of each word added
    std::vector<int> m_longest;               // longest run of clear bits of each taken row
    size_t m_measured = 0;                    // words of m_added whose rows m_longest has measured
    std::vector<int> m_candidates;            // corner rows searched
    std::vector<char> m_search;               // whether each corner row is searched
    // The corners in each corner row for one box size, as of the first
    // `seen` of m_added.
    struct Counts {
        std::vector<quint32> hits;
        size_t seen = 0;
    };
    QHash<QPair<int, int>, Counts> m_counts;
    std::vector<QSize> m_full; // boxes that found no room
    RowCrew &m_crew;
};

// A word at one font size and orientation, its outline moved so that the
// top-left corner of its pixel box is the origin.
struct WordShape {
    QPainterPath path;
    QSize size;

    WordShape(const QPainterPath &outline, qreal outlineSize, int fontSize, bool vertical)
    {
        QTransform transform = QTransform::fromScale(fontSize / outlineSize, fontSize / outlineSize);
        if (vertical)
            transform *= QTransform(0, -1, 1, 0, 0, 0); // reads upwards
        path = transform.map(outline);
        const QRectF bounds = path.boundingRect();
        // The ink's corner goes on a pixel corner: the box is the smallest that holds it.
        size = QSize(int(std::ceil(bounds.width())), int(std::ceil(bounds.height())));
        path.translate(-bounds.topLeft());
    }

    // The glyphs' ink at 1x, once painted. Painted only for a shape that
    // is placed or being searched for on threads to spare: the sizes tried
    // on the way down need the box alone, and a box too large for the
    // canvas (a font with huge glyphs) is never painted at all.
    QImage ink;

    void paint()
    {
        if (!ink.isNull())
            return;
        ink = QImage(size, QImage::Format_Alpha8);
        ink.fill(0);
        QPainter painter(&ink);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(path, Qt::black);
    }
};

// Words' outlines from the glyphs of `font`. The glyphs are loaded once
// each: the words of a cloud share many characters, and loading a glyph
// runs the font's programs.
class Outlines {
public:
    explicit Outlines(const QRawFont &font) : m_font(font) {}

    // Draws the outline of `word` ahead of its word().
    void prepare(const QString &word)
    {
        if (!m_prepared.contains(word))
            m_prepared.insert(word, draw(word));
    }

    QPainterPath word(const QString &word)
    {
        const auto prepared = m_prepared.find(word);
        if (prepared == m_prepared.end())
            return draw(word);
        const QPainterPath outline = *prepared;
        m_prepared.erase(prepared);
        return outline;
    }

private:
    QPainterPath draw(const QString &word)
    {
        const QVector<quint32> glyphs = m_font.glyphIndexesForString(word);
        const QVector<QPointF> advances =
            m_font.advancesForGlyphIndexes(glyphs, QRawFont::KernedAdvances | QRawFont::UseDesignMetrics);
        QPainterPath outline;
        // Glyph contours may overlap; only the winding rule fills them whole.
        outline.setFillRule(Qt::WindingFill);
        QPointF pen;
        for (int i = 0; i < glyphs.size(); ++i) {
            auto glyph = m_glyphs.find(glyphs[i]);
            if (glyph == m_glyphs.end())
                glyph = m_glyphs.insert(glyphs[i], m_font.pathForGlyph(glyphs[i]));
            outline.addPath(glyph->translated(pen));
            pen += advances.value(i);
        }
        return outline;
    }

    const QRawFont &m_font;
    QHash<quint32, QPainterPath> m_glyphs;
    QHash<QString, QPainterPath> m_prepared;
};

// Threads for the free-position search on `canvas`. It takes at most half
// the cores: the renderer draws the placed words at the output scale on the
// cores the layout leaves idle, and on two cores a second search thread
// slows that drawing down more than it speeds the search up.
int autoThreads(QSize canvas)
{
    if (qint64(canvas.width()) * canvas.height() < kThreadedArea)
        return 1;
    return qBound(1, availableCores() / 2, kMaxThreads);
}

} // namespace

PixelBits closedPixels(const QImage &mask)
{
    constexpr int kNearWhite = 250; // JPEG noise keeps "white" mask pixels a little below 255
    const int words = (mask.width() + 63) / 64;
    PixelBits closed(size_t(words) * mask.height(), 0);
    for (int y = 0; y < mask.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(mask.constScanLine(y));
        quint64 *bits = closed.data() + size_t(y) * words;
        for (int x = 0; x < mask.width(); ++x) {
            const bool white = qRed(line[x]) >= kNearWhite && qGreen(line[x]) >= kNearWhite && qBlue(line[x]) >= kNearWhite;
            bits[x / 64] |= quint64(white) << (x % 64);
        }
    }
    return closed;
}

std::vector<PlacedWord> layOut(const WordWeights &input, const QRawFont &font, QSize canvas,
                               const PixelBits &closed, const LayoutRules &rules,
                               const std::function<void(const PlacedWord &)> &onPlaced)
{
    WordWeights words = input;
    std::stable_sort(words.begin(), words.end(), [](const auto &a, const auto &b) { return a.second > b.second; });
    words = words.mid(0, rules.maxWords);
    std::vector<PlacedWord> placed;
    if (words.isEmpty())
        return placed;
    const double heaviest = words.first().second;

    RowCrew crew(rules.threads > 0 ? rules.threads : autoThreads(canvas));
    FreeMap freeMap(canvas, closed, crew);
    Outlines outlines(font);
    // With threads to spare, a crew thread paints the ink of the shape
    // searched for and this one draws the next word's outline while the
    // rows are searched. On one thread the ink is painted once placed.
    const bool overlap = crew.threads() > 1;
    Random random(rules.seed);
    int fontSize = rules.maxFontSize;
    double lastFrequency = 1;
    for (int i = 0; i < words.size(); ++i) {
        const QString &word = words[i].first;
        const double frequency = words[i].second / heaviest;
        const QPainterPath outline = outlines.word(word);
        if (!(frequency > 0) || outline.boundingRect().isEmpty())
            continue; // nothing to draw
        fontSize = int(std::nearbyint(
            (kRelativeScaling * (frequency / lastFrequency) + (1 - kRelativeScaling)) * fontSize));
        bool vertical = random.uniform() >= kPreferHorizontal;
        bool triedOtherOrientation = false;
        std::optional<WordShape> shape;
        std::optional<QPoint> at;
        std::function<void()> paint, prepareNext;
        if (overlap) {
            paint = [&] { shape->paint(); };
            if (i + 1 < words.size())
                prepareNext = [&] { outlines.prepare(words[i + 1].first); };
        }
        while (fontSize >= kMinFontSize) {
            shape.emplace(outline, font.pixelSize(), fontSize, vertical);
            at = freeMap.sample(shape->size + QSize(kMargin, kMargin), random, paint, prepareNext);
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
        shape->paint();
        freeMap.add(shape->ink, topLeft);
        const QColor color = QColor::fromRgb(kPalette[random.below(std::size(kPalette))]);
        placed.push_back({{word, fontSize, vertical, QRect(topLeft, shape->size), color}, shape->path});
        if (onPlaced)
            onPlaced(placed.back());
        lastFrequency = frequency;
    }
    return placed;
}

} // namespace cloud
