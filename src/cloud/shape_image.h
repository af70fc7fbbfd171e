#pragma once

#include "cloud/cloud_error.h"

#include <QImage>
#include <QSize>
#include <QString>

namespace cloud {

// Refuses a path that holds something other than a regular file, a folder
// or nothing: opening a FIFO or a device would block or read without end.
// Folders and missing files are left to the reader, which fails on them at
// once. The CloudError says "cannot read the <what> <path>: not a regular file".
void refuseSpecialFile(const QString &path, const char *what, CloudError::Kind kind);

// The shape image at `path`, decoded straight at its size fitted into
// `canvas` when it is larger. What any shape costs stays near a few times
// the canvas, whatever its bytes declare: PNGs larger than the canvas are
// read row by row, and so are PNGs whose ancillary chunks (text, profiles)
// would unpack to more than a few megabytes, without those chunks; JPEGs
// are decoded at a fraction of their size; formats that cannot be read
// scaled, and progressive JPEGs, which are decoded whole, are refused when
// their decoding would take more than four canvases. Throws a CloudError of
// kind Shape when the file is not a regular file, not an image, declares
// more than `maxSide` pixels a side or more than that bound, or its data
// ends early (a truncated JPEG, which the decoder would fill with grey).
QImage readShape(const QString &path, QSize canvas, int maxSide);

} // namespace cloud
