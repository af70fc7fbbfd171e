#pragma once

#include "cloud/cloud_word.h"
#include "cloud/free_map.h"
#include "util/word_weights.h"

#include <QPainterPath>
#include <QSize>

#include <functional>
#include <vector>

class QImage;
class QRawFont;

// Lays the words of a cloud out on the canvas: sizes, orientations and
// positions drawn from a seeded random source, each word on pixels that no
// closed mask pixel and no earlier word takes.
namespace cloud {

struct LayoutRules {
    int maxWords;
    int maxFontSize;
    quint32 seed;
    int threads = 0; // for the free-position search; 0: by the canvas size and the cores
};

// A placed word with the outline the word rasters draw.
struct PlacedWord : CloudWord {
    // Canvas pixels, origin at the box's top-left corner. It shares the data
    // of the path painted for the word's coverage while placing it, so
    // QPainterPath's unguarded conversion cache is filled before threads
    // paint it at once.
    QPainterPath path;
};

// Threads the free-position search takes on `canvas` when the rules leave
// it to the layout: at most half the cores, as the word rasters are drawn
// beside it.
int searchThreads(QSize canvas);

// The pixels of `mask` (RGB32) no word may go on: near-white ones, whatever
// JPEG noise left of white.
PixelBits closedPixels(const QImage &mask);

// `closed` holds the canvas's pixels where no word may go. The
// heaviest `maxWords` of `words` are placed, heaviest first, each with the
// glyph outlines of `font`, whose pixel size is the size the outlines are
// scaled from. `onPlaced`, if given, has each word as soon as it is placed.
std::vector<PlacedWord> layOut(const WordWeights &words, const QRawFont &font, QSize canvas, const PixelBits &closed,
                               const LayoutRules &rules, const std::function<void(const PlacedWord &)> &onPlaced = {});

} // namespace cloud
