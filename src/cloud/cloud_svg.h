#pragma once

#include "cloud/layout.h"

#include <QColor>
#include <QDir>
#include <QSize>
#include <QString>

#include <vector>

// A laid-out cloud as its written picture shows it: what a vector copy of
// the picture is drawn from. Immutable once made, so threads may share it.
struct CloudDrawing {
    QSize canvas;  // the layout's pixels
    int scale = 1; // the written picture is this many times the canvas
    QColor background;
    std::vector<cloud::PlacedWord> words; // in placing order, the order they are drawn in
};

namespace cloud {

// Writes `drawing` as an SVG picture of the written picture's size: the
// background, then each word as one path of its glyph outlines in its
// colour, so it shows the same without the font. The file is written beside
// `path` and renamed over it; a path util::replaceTarget refuses (against
// `root`) is left alone. Throws CloudError (Kind::Output) naming the path.
void writeCloudSvg(const CloudDrawing &drawing, const QString &path, const QString &root = QDir::currentPath());

} // namespace cloud
