#pragma once

#include "tile_cache.h"
#include "tile_coding.h"
#include "viewer_error.h"

#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

#include <mutex>

namespace viewer {

struct PyramidOptions {
    int tileSide = 128;      // a power of two
    int overviewSide = 2048; // the first level whose longer side fits this is held whole
    QString cacheFolder;     // empty: the system's temporary folder
};

// A picture at a few scales: level k is the picture halved k times (an odd
// side rounds up). The levels below the overview level are cut into square
// tiles kept in a cache file, run-length coded (a tile of one colour is only
// that colour); the overview level is held whole in memory. Pixels are
// QImage::Format_ARGB32_Premultiplied. The builder stores tiles from any
// thread while readers decode the ones already stored; the cache file goes
// with the pyramid.
class TilePyramid {
public:
    // Throws ViewerError when the cache file cannot be made.
    TilePyramid(QSize size, bool alpha, const PyramidOptions &options = {});
    TilePyramid(const TilePyramid &) = delete;
    TilePyramid &operator=(const TilePyramid &) = delete;

    QSize size() const { return m_levels.first(); }
    bool hasAlpha() const { return m_alpha; }
    int tileSide() const { return m_tileSide; }
    int overviewLevel() const { return m_levels.size() - 1; }
    QSize levelSize(int level) const { return m_levels[level]; }
    // Columns and rows of tiles of a tiled level.
    QSize tileGrid(int level) const;
    // The tile's pixels within its level; edge tiles are cut short.
    QRect tileRect(int level, int column, int row) const;
    // Where the cache file is, and the bytes it holds.
    QString cacheFolder() const { return m_cache.folder(); }
    qint64 cacheBytes() const { return m_cache.size(); }

    enum class State { Pending, Uniform, Stored };
    struct TileInfo {
        State state = State::Pending;
        QRgb color = 0; // the one colour of a uniform tile
    };
    TileInfo info(int level, int column, int row) const;
    // A stored or uniform tile decoded; a pending one is a null image.
    // Throws ViewerError when the cache file cannot be read back.
    QImage tile(int level, int column, int row) const;
    // `rect` of a level, from its tiles or the overview. Throws ViewerError
    // when part of it is not built yet or cannot be read back.
    QImage region(int level, const QRect &rect) const;

    // Copies the overview rows built since `fromRow` into `into` (of the
    // overview's size and format) and returns the rows built so far. A copy
    // of its own keeps the reader from sharing the image the builder writes.
    int copyOverview(QImage *into, int fromRow) const;
    int overviewRows() const;

    // Builder side. `bits` holds the tile's pixels, a row every `stride`
    // bytes; `rgb` holds 8-bit R, G, B of a picture without alpha. Throws
    // ViewerError when the cache file cannot be written.
    void storeTile(int level, int column, int row, const uchar *bits, qsizetype stride);
    void storeRgbTile(int level, int column, int row, const uchar *rgb, qsizetype stride);
    void storeUniformTile(int level, int column, int row, QRgb color);
    void putOverviewRows(int firstRow, const QImage &rows);

private:
    struct Entry {
        State state = State::Pending;
        QRgb color = 0;
        quint32 bytes = 0;
        qint64 offset = 0;
    };
    Entry entry(int level, int column, int row) const;
    void setEntry(int level, int column, int row, const Entry &e);
    void writeTile(int level, int column, int row, const uchar *bits, qsizetype stride, TileSource source);
    int pixelBytes() const { return m_alpha ? 4 : 3; } // as tiles are kept

    QVector<QSize> m_levels;
    int m_tileSide;
    bool m_alpha;
    TileCache m_cache;

    mutable std::mutex m_mutex; // guards the entries and the overview (a std::mutex: ThreadSanitizer sees it)
    QVector<QVector<Entry>> m_entries;
    QImage m_overview;
    int m_overviewRows = 0;
};

} // namespace viewer
