#pragma once

#include <QRect>
#include <QRgb>

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace cloud {

struct PlacedWord;

// One placed word's coverage at the output scale, drawn once and kept as the
// runs of covered pixels of each row, so that every row it crosses only
// blends it in instead of drawing its outline again.
class WordRaster {
    // Four bytes, since a picture's words hold millions: longer runs and
    // gaps are split, a gap beyond 65535 pixels by empty runs.
    struct Run {
        quint16 skip; // pixels between the previous run (or the row's start) and this one
        quint8 length;
        quint8 coverage;
    };

public:
    // Buffers one thread reuses from word to word: fresh pages for every
    // large word cost more than drawing it.
    struct Scratch {
        std::vector<uchar> coverage;
        std::vector<Run> runs;
    };

    WordRaster(const PlacedWord &word, int scale, Scratch &scratch);

    // Blends the word's part of picture row `y` (top() <= y < bottom()) in its
    // colour into `line`, the whole row, as a QPainter fill blends its
    // anti-aliased coverage.
    void blendRow(quint32 *line, int y) const;
    int top() const { return m_rect.top(); }
    int bottom() const { return m_rect.bottom() + 1; } // first row below the word
    int left() const { return m_rect.left(); }
    int right() const { return m_rect.right() + 1; } // first column right of the word

private:
    QRect m_rect; // output pixels
    QRgb m_color;
    std::vector<Run> m_runs;
    std::vector<quint32> m_rowStarts; // into m_runs, one a row and one past the end
};

// Draws words as the layout places them, on `background` threads, and the
// rest on `threads` once the words are all in. The threads run at normal
// priority: on a busy machine a thread of lower priority would hold up the
// end of the build for the word it holds.
class RasterCrew {
public:
    // How a word is drawn: WordRaster's constructor, unless a test puts in
    // a drawing that fails.
    using Draw = std::function<WordRaster(const PlacedWord &word, int scale, WordRaster::Scratch &scratch)>;

    RasterCrew(int scale, int threads, int background, Draw draw = {});
    ~RasterCrew();
    RasterCrew(const RasterCrew &) = delete;
    RasterCrew &operator=(const RasterCrew &) = delete;

    void add(const PlacedWord &word);
    // The rasters of all words added, in their order; rethrows the first
    // failure to draw one.
    std::vector<WordRaster> finish();

private:
    void work(bool background);
    void stop();

    const int m_scale, m_threads;
    const Draw m_draw;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<PlacedWord> m_words;
    std::deque<std::optional<WordRaster>> m_drawn; // one for each word, as its drawing ends
    size_t m_next = 0;                             // the first word no thread has taken
    bool m_closed = false;                         // no more words come
    bool m_stopped = false;
    std::exception_ptr m_failure;
    std::vector<std::thread> m_crew;
};

} // namespace cloud
