#pragma once

#include "keywords/image_format.h"

#include <QString>

#include <cstddef>

// Points `tables` into the image of `size` bytes at `base` (8-byte aligned)
// after checking that every index stays inside it; returns what is wrong, or
// nothing. An image is also wrong when it is older than the text files
// stamped `sources` at `paths`; both null skip that comparison.
QString checkImage(const char *base, size_t size, const Stamp *sources, const QString *paths, SegmenterTables &tables);

// What checkImage() says of an image that is only out of date rather than
// wrong.
inline const QLatin1String imageStale("older than its text files");
inline const QLatin1String imageOfOtherVersion("of another version of the program");
