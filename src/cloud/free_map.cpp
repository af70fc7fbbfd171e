#include "cloud/free_map.h"

#include "cloud/row_crew.h"
#include "cloud/seeded_random.h"

#include <QtAlgorithms>

#include <algorithm>

namespace cloud {

namespace {

// Box sizes whose corner counts the free map keeps, four bytes a canvas row
// each (4 MB at 1080 rows): the usual 400 words are placed in fewer than 200.
constexpr int kMaxCountedSizes = 1024;

} // namespace

// Calls `run(start, length)` for each run of clear bits of `bits`, left
// to right, until it returns false. Every run ends inside the canvas.
template <typename Run>
void FreeMap::clearRuns(const quint64 *bits, Run run) const
{
    int i = 0;
    quint64 clear = ~bits[0];
    for (;;) {
        while (clear == 0) {
            if (++i == m_words)
                return;
            clear = ~bits[i];
        }
        const int start = 64 * i + qCountTrailingZeroBits(clear);
        // The run goes on to the next taken bit at or after `start`.
        quint64 taken = bits[i] & (~quint64(0) << (start % 64));
        while (taken == 0 && ++i < m_words)
            taken = bits[i];
        const int end = i < m_words ? 64 * i + qCountTrailingZeroBits(taken) : m_w;
        if (!run(start, end - start) || i == m_words)
            return;
        clear = ~bits[i] & (~quint64(0) << (end % 64));
    }
}

FreeMap::FreeMap(QSize size, const PixelBits &closed, RowCrew &crew)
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

std::optional<QPoint> FreeMap::sample(QSize box, Random &random, std::function<void()> aside,
                                      const std::function<void()> &meanwhile)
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

void FreeMap::add(const QImage &coverage, QPoint at)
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

// Taken bits are only ever added, so a box that found no room once never
// will: a box at least as wide and as high is refused without a search.
bool FreeMap::knownFull(QSize box) const
{
    return std::any_of(m_full.begin(), m_full.end(),
                       [&](QSize full) { return box.width() >= full.width() && box.height() >= full.height(); });
}

// m_down rows [first, last) and their corner counts for a w x h box in
// hits[0 .. last - first). Row r is the OR of taken rows r .. r+h-1,
// taken in blocks of h rows from `first` (van Herk / Gil-Werman): the
// window from r is the OR of what is left of r's block from r on and of
// the next block up to r+h-1, so each row costs a few ORs whatever h is.
void FreeMap::countCorners(int w, int h, int first, int last, quint32 *hits)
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

int FreeMap::longestRun(const quint64 *bits) const
{
    int longest = 0;
    clearRuns(bits, [&](int, int length) {
        longest = qMax(longest, length);
        return true;
    });
    return longest;
}

quint32 FreeMap::cornersIn(const quint64 *bits, int w) const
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
int FreeMap::nthCorner(const quint64 *bits, int w, quint32 n) const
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

} // namespace cloud
