#pragma once

#include "tile_pyramid.h"

#include <QSize>
#include <QString>

namespace viewer {

// The size of a copy of a `size` picture whose longer side is `longestSide`,
// the other side rounded; a picture that already fits keeps its size.
QSize fittedSize(QSize size, int longestSide);

// Writes the whole picture of a finished pyramid at fittedSize() as a PNG at
// `path` (RGB, or RGBA when the picture has transparency), averaging the
// pixels each copy pixel covers in the smallest level that is at least as
// large. The copy is made row by row; `path` is replaced only once it is
// complete. Throws ViewerError.
void saveScaledCopy(const TilePyramid &pyramid, const QString &path, int longestSide);

} // namespace viewer
