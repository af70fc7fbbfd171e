#pragma once

#include <QSize>
#include <QString>

#include <functional>

namespace cloud {

// Draws row `y` of the picture into `line`, RGB32 pixels of the picture's
// width. `line` holds row `previous` as drawn, or is fresh when that is -1.
using DrawRow = std::function<void(int y, int previous, quint32 *line)>;

// Writes a `size` picture, drawn row by row in bands on `threads` threads, as a PNG
// at `path`: into a temporary file beside it that is renamed over `path` once
// whole, so a failed write leaves an earlier file as it was. The bands have a
// fixed height, so the bytes do not depend on the thread count. Throws
// CloudError with the system's description of what failed.
void writeBandedPng(const QString &path, QSize size, int threads, const DrawRow &draw);

} // namespace cloud
