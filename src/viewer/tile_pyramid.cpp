#include "tile_pyramid.h"

#include "tile_coding.h"

#include <QPainter>

#include <cstring>

namespace viewer {

namespace {

bool isUniform(const uchar *bits, qsizetype stride, int width, int height, QRgb *color)
{
    const QRgb first = *reinterpret_cast<const QRgb *>(bits);
    for (int y = 0; y < height; ++y) {
        const QRgb *row = reinterpret_cast<const QRgb *>(bits + y * stride);
        for (int x = 0; x < width; ++x)
            if (row[x] != first)
                return false;
    }
    *color = first;
    return true;
}

} // namespace

TilePyramid::TilePyramid(QSize size, bool alpha, const PyramidOptions &options)
    : m_tileSide(options.tileSide), m_alpha(alpha), m_cache(options.cacheFolder)
{
    Q_ASSERT(m_tileSide >= 2 && (m_tileSide & (m_tileSide - 1)) == 0);
    m_levels.append(size);
    while (qMax(m_levels.last().width(), m_levels.last().height()) > options.overviewSide) {
        const QSize last = m_levels.last();
        m_levels.append(QSize((last.width() + 1) / 2, (last.height() + 1) / 2));
    }
    for (int level = 0; level < overviewLevel(); ++level) {
        const QSize grid = tileGrid(level);
        m_entries.append(QVector<Entry>(grid.width() * grid.height()));
    }
    m_overview = QImage(m_levels.last(), QImage::Format_ARGB32_Premultiplied);
    if (m_overview.isNull())
        throw ViewerError(QStringLiteral("cannot hold a %1x%2 overview (out of memory)")
                              .arg(m_levels.last().width())
                              .arg(m_levels.last().height()));
    m_overview.fill(Qt::transparent);
}

QSize TilePyramid::tileGrid(int level) const
{
    const QSize size = m_levels[level];
    return QSize((size.width() + m_tileSide - 1) / m_tileSide, (size.height() + m_tileSide - 1) / m_tileSide);
}

QRect TilePyramid::tileRect(int level, int column, int row) const
{
    return QRect(column * m_tileSide, row * m_tileSide, m_tileSide, m_tileSide)
        .intersected(QRect(QPoint(0, 0), m_levels[level]));
}

TilePyramid::Entry TilePyramid::entry(int level, int column, int row) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries[level][row * tileGrid(level).width() + column];
}

TilePyramid::TileInfo TilePyramid::info(int level, int column, int row) const
{
    const Entry e = entry(level, column, row);
    return {e.state, e.color};
}

QImage TilePyramid::tile(int level, int column, int row) const
{
    const Entry e = entry(level, column, row);
    const QRect rect = tileRect(level, column, row);
    QImage image;
    switch (e.state) {
    case State::Pending: break;
    case State::Uniform:
        image = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(e.color);
        break;
    case State::Stored: {
        QByteArray packed(int(e.bytes), Qt::Uninitialized);
        m_cache.read(e.offset, packed.data(), e.bytes);
        image = QImage(rect.size(), QImage::Format_ARGB32_Premultiplied);
        if (!decodeTile(packed, pixelBytes(), &image))
            throw ViewerError(QStringLiteral("cannot read the tile cache in %1 (tile %2/%3/%4 is damaged)")
                                  .arg(m_cache.folder())
                                  .arg(level)
                                  .arg(column)
                                  .arg(row));
        break;
    }
    }
    return image;
}

QImage TilePyramid::region(int level, const QRect &rect) const
{
    if (level == overviewLevel()) {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (rect.bottom() >= m_overviewRows)
            throw ViewerError(QStringLiteral("the picture is not read that far yet"));
        return m_overview.copy(rect);
    }
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    const int side = m_tileSide;
    for (int row = rect.top() / side; row <= rect.bottom() / side; ++row) {
        for (int column = rect.left() / side; column <= rect.right() / side; ++column) {
            const QImage pixels = tile(level, column, row);
            if (pixels.isNull())
                throw ViewerError(QStringLiteral("the picture is not read that far yet"));
            painter.drawImage(tileRect(level, column, row).topLeft() - rect.topLeft(), pixels);
        }
    }
    return out;
}

int TilePyramid::copyOverview(QImage *into, int fromRow) const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    Q_ASSERT(into->size() == m_overview.size() && into->format() == m_overview.format());
    const qsizetype bytes = qsizetype(m_overview.width()) * 4;
    for (int y = fromRow; y < m_overviewRows; ++y)
        std::memcpy(into->scanLine(y), m_overview.constScanLine(y), size_t(bytes));
    return m_overviewRows;
}

int TilePyramid::overviewRows() const
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_overviewRows;
}

void TilePyramid::storeTile(int level, int column, int row, const uchar *bits, qsizetype stride)
{
    const QRect rect = tileRect(level, column, row);
    QRgb color;
    if (isUniform(bits, stride, rect.width(), rect.height(), &color))
        storeUniformTile(level, column, row, color);
    else
        writeTile(level, column, row, bits, stride, TileSource::Argb);
}

void TilePyramid::storeRgbTile(int level, int column, int row, const uchar *rgb, qsizetype stride)
{
    Q_ASSERT(!m_alpha);
    writeTile(level, column, row, rgb, stride, TileSource::Rgb);
}

void TilePyramid::writeTile(int level, int column, int row, const uchar *bits, qsizetype stride, TileSource source)
{
    // One buffer per thread: allocating one per tile on many pool threads
    // leaves each thread's malloc arena holding tens of megabytes.
    thread_local QByteArray packed;
    encodeTile(bits, stride, tileRect(level, column, row).size(), source, pixelBytes(), &packed);
    Entry e;
    e.state = State::Stored;
    e.bytes = quint32(packed.size());
    e.offset = m_cache.append(packed.constData(), packed.size());
    setEntry(level, column, row, e);
}

void TilePyramid::storeUniformTile(int level, int column, int row, QRgb color)
{
    Entry e;
    e.state = State::Uniform;
    e.color = color;
    setEntry(level, column, row, e);
}

void TilePyramid::setEntry(int level, int column, int row, const Entry &e)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_entries[level][row * tileGrid(level).width() + column] = e;
}

void TilePyramid::putOverviewRows(int firstRow, const QImage &rows)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const qsizetype bytes = qsizetype(rows.width()) * 4;
    for (int y = 0; y < rows.height(); ++y)
        std::memcpy(m_overview.scanLine(firstRow + y), rows.constScanLine(y), size_t(bytes));
    m_overviewRows = qMax(m_overviewRows, firstRow + rows.height());
}

} // namespace viewer
