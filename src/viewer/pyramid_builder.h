#pragma once

#include "png_rows.h"
#include "tile_pyramid.h"

#include <atomic>
#include <functional>

namespace viewer {

// Throws ViewerError when a picture of `size` is more than buildPyramid()
// takes; before a pyramid is made for it, which costs a few bytes a tile.
void checkBuildable(QSize size);

// Reads the rest of `reader` in one pass and fills `pyramid` (made with the
// reader's size and alpha): each band of rows is cut into level-0 tiles and
// halved into the next level, which is cut and halved in turn when its own
// band fills, down to the overview. Only a band per level is held. A band is
// worked on by all cores while the next one is read.
// `progress` gets the picture rows handled so far after each band.
// Returns false when `cancelled` was set (it is checked between bands).
// Throws ViewerError when the file or the cache fails, or as checkBuildable().
bool buildPyramid(PngRowReader &reader, TilePyramid &pyramid, const std::atomic_bool &cancelled,
                  const std::function<void(int rows)> &progress = {});

} // namespace viewer
