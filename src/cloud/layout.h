#pragma once

#include "cloud/word_weights.h"

#include <QColor>
#include <QPainterPath>
#include <QRect>
#include <QSize>
#include <QString>

#include <vector>

class QRawFont;

// Lays the words of a cloud out on the canvas: sizes, orientations and
// positions drawn from a seeded random source, each word on pixels that no
// closed mask pixel and no earlier word takes.
namespace cloud {

struct LayoutRules {
    int maxWords;
    int maxFontSize;
    quint32 seed;
};

struct PlacedWord {
    QString text;
    int fontSize = 0;
    bool vertical = false; // turned to read upwards
    QRect box;             // canvas pixels holding the word's ink
    QColor color;
    // Canvas pixels, origin at the box's top-left corner. It shares the data
    // of the path painted for the word's coverage while placing it, so
    // QPainterPath's unguarded conversion cache is filled before threads
    // paint it at once.
    QPainterPath path;
};

// `closed` holds the canvas row by row, true where no word may go. The
// heaviest `maxWords` of `words` are placed, heaviest first, each with the
// glyph outlines of `font`, whose pixel size is the size the outlines are
// scaled from.
std::vector<PlacedWord> layOut(const WordWeights &words, const QRawFont &font, QSize canvas,
                               const std::vector<bool> &closed, const LayoutRules &rules);

} // namespace cloud
