#pragma once

#include <QRect>
#include <QRgb>

#include <vector>

class QImage;

namespace cloud {

struct PlacedWord;

// One placed word's coverage at the output scale, drawn once and kept as the
// runs of covered pixels of each row, so that every band it crosses only
// blends it in instead of flattening its outline again.
class WordRaster {
public:
    WordRaster(const PlacedWord &word, int scale);

    // Blends the word in its colour into `band`, which holds `rows` rows of
    // the picture from row `top` on, exactly as a QPainter fill of the
    // word's outline blends its anti-aliased coverage.
    void blendInto(QImage &band, int top, int rows) const;
    int top() const { return m_rect.top(); }
    int bottom() const { return m_rect.bottom() + 1; } // first row below the word

private:
    // Four bytes, since a picture's words hold millions: longer runs and
    // gaps are split, a gap beyond 65535 pixels by empty runs.
    struct Run {
        quint16 skip; // pixels between the previous run (or the row's start) and this one
        quint8 length;
        quint8 coverage;
    };

    QRect m_rect; // output pixels
    QRgb m_color;
    std::vector<Run> m_runs;
    std::vector<quint32> m_rowStarts; // into m_runs, one a row and one past the end
};

// The words' rasters in placing order, drawn on up to `threads` threads.
std::vector<WordRaster> rasterWords(const std::vector<PlacedWord> &words, int scale, int threads);

} // namespace cloud
