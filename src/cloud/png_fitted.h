#pragma once

#include <QImage>
#include <QSize>
#include <QString>

// Decodes the PNG file at `path` straight into `size` (its own size fitted
// into the canvas), averaging the pixels that fall into each target pixel.
// Reads a row (or, interlaced, a pass's row) at a time, so a picture of any
// declared size costs the target's size, not its own: Qt's scaled PNG read
// holds the whole picture. Ancillary chunks but the transparency are skipped
// unread. The result is premultiplied ARGB. Returns a null
// image and sets `error` when the file cannot be opened or libpng fails on it
// (truncated or damaged data).
QImage decodePngFitted(const QString &path, QSize size, QString *error);
