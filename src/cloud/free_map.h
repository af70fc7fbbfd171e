#pragma once

#include <QHash>
#include <QImage>
#include <QPair>
#include <QPoint>
#include <QSize>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace cloud {

class Random;
class RowCrew;

// Canvas pixels as bits, row by row, each row in whole 64-bit words: bit
// c % 64 of word c / 64 of a row is column c. Bits past the last column are clear.
using PixelBits = std::vector<quint64>;

// A pixel is taken by a word when at least a quarter of it is inked: counting
// every faint anti-aliased fringe makes each stroke a pixel fatter and packs
// far fewer small words. Strokes at the smallest font size are still wider
// than that, so none goes unmarked.
constexpr int kTakenCoverage = 64;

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
    // `closed` holds the pixels taken from the start. The rows of each
    // search are split over `crew`.
    FreeMap(QSize size, const PixelBits &closed, RowCrew &crew);

    // A uniformly chosen top-left corner of a free box of `box` pixels; the
    // free corners are numbered row by row, left to right, and the one taken
    // is random.below(their count). While the crew searches, one of its
    // threads runs `aside` and this thread `meanwhile` (either may be
    // empty); neither may touch the map. Neither runs when the box is known
    // not to fit.
    std::optional<QPoint> sample(QSize box, Random &random, std::function<void()> aside = {},
                                 const std::function<void()> &meanwhile = {});

    // Marks the pixels that `coverage` (Alpha8) inks at `at`, at least
    // kTakenCoverage of them.
    void add(const QImage &coverage, QPoint at);

private:
    bool knownFull(QSize box) const;
    void countCorners(int w, int h, int first, int last, quint32 *hits);
    quint64 *row(std::vector<quint64> &map, int r) { return map.data() + size_t(r) * m_words; }
    template <typename Run>
    void clearRuns(const quint64 *bits, Run run) const;
    int longestRun(const quint64 *bits) const;
    quint32 cornersIn(const quint64 *bits, int w) const;
    int nthCorner(const quint64 *bits, int w, quint32 n) const;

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

} // namespace cloud
