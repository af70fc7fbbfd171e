#pragma once

#include <QSize>
#include <QString>

#include <functional>

class QImage;

namespace cloud {

// Draws rows [top, top + rows) of the picture into the first `rows` rows of
// `band`, an RGB32 image of the picture's width.
using DrawBand = std::function<void(int top, int rows, QImage &band)>;

// Writes a `size` picture, drawn band by band on `threads` threads, as a PNG
// at `path`: into a temporary file beside it that is renamed over `path` once
// whole, so a failed write leaves an earlier file as it was. The bands have a
// fixed height, so the bytes do not depend on the thread count. Throws
// CloudError with the system's description of what failed.
void writeBandedPng(const QString &path, QSize size, int threads, const DrawBand &draw);

} // namespace cloud
