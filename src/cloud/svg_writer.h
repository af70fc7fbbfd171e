#pragma once

#include "cloud/cloud_word.h"

#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QPainterPath>
#include <QSize>
#include <QString>
#include <QVector>

// A laid-out cloud: what it takes to draw it again, at any size and without
// the font.
struct CloudDrawing {
    QSize canvas;  // canvas pixels
    int scale = 1; // pixels of the written picture a canvas pixel
    QColor background;
    QVector<CloudWord> words;       // in placing order, the order they blend in
    QVector<QPainterPath> outlines; // each word's glyph outlines, canvas pixels, at its place
};

namespace cloud {

// `drawing` as an SVG picture of the written PNG's pixel size: the
// background, then each word's glyph outlines as one path in its colour,
// in placing order.
QByteArray svgText(const CloudDrawing &drawing);

// Writes svgText(drawing) to a temporary file beside `path` and renames it
// over `path`, so a failed write leaves an earlier file as it was. A path
// util::replaceTarget refuses against `root` (a link out of it, anything
// but a regular file) is left alone. Throws CloudError (kind Output) with
// the refusal or the system's description of what failed.
void writeSvg(const CloudDrawing &drawing, const QString &path, const QString &root = QDir::currentPath());

} // namespace cloud
