#pragma once

#include <QRgb>
#include <QtGlobal>

// Pixel access shared by the pyramid's builder and its tile coding. Loaders
// are types so that the loops they are handed to inline them.
namespace viewer {

// Premultiplied ARGB32 rows.
struct LoadArgb {
    QRgb operator()(const uchar *row, int x) const { return reinterpret_cast<const QRgb *>(row)[x]; }
};

// 8-bit R, G, B rows (opaque).
struct LoadRgb {
    QRgb operator()(const uchar *row, int x) const { return qRgb(row[3 * x], row[3 * x + 1], row[3 * x + 2]); }
};

} // namespace viewer
