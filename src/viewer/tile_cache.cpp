#include "tile_cache.h"

#include "viewer_error.h"
#include "util/positional_io.h"

#include <QDir>

namespace viewer {

namespace {

const QString kCachePattern = QStringLiteral("songloom-tiles-*.cache");

QString folderOrTemp(const QString &folder)
{
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

} // namespace

TileCache::TileCache(const QString &folder) : m_folder(folderOrTemp(folder))
{
    m_file.setFileTemplate(
        QDir(m_folder).filePath(QString(kCachePattern).replace(QLatin1Char('*'), QStringLiteral("XXXXXX"))));
    if (!m_file.open())
        throw ViewerError(QStringLiteral("cannot make a tile cache in %1 (%2)").arg(m_folder, m_file.errorString()));
}

qint64 TileCache::append(const char *data, qint64 bytes)
{
    const qint64 offset = m_end.fetch_add(bytes);
    const util::PositionalIo io = util::writeAt(m_file, data, bytes, offset);
    if (io.done == bytes)
        return offset;
    const QString reason = io.error.isEmpty() ? QStringLiteral("nothing written") : io.error;
    if (io.diskFull)
        throw ViewerError(
            QStringLiteral("cannot write the tile cache: the temporary folder %1 is full (%2)").arg(m_folder, reason));
    throw ViewerError(QStringLiteral("cannot write the tile cache in %1 (%2)").arg(m_folder, reason));
}

void TileCache::read(qint64 offset, char *data, qint64 bytes) const
{
    const util::PositionalIo io = util::readAt(m_file, data, bytes, offset);
    if (io.done != bytes)
        throw ViewerError(QStringLiteral("cannot read the tile cache in %1 (%2)")
                              .arg(m_folder, io.error.isEmpty() ? QStringLiteral("short read") : io.error));
}

void removeLeftoverTileCaches(const QString &folder)
{
    QDir dir(folderOrTemp(folder));
    for (const QString &name : dir.entryList({kCachePattern}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace viewer
