#include "tile_cache.h"

#include "viewer_error.h"

#include <QDir>
#include <QFile>
#include <QStorageInfo>

namespace viewer {

namespace {

const QString kCachePattern = QStringLiteral("songloom-tiles-*.cache");

QString folderOrTemp(const QString &folder)
{
    return folder.isEmpty() ? QDir::tempPath() : folder;
}

// QTemporaryFile opens buffered; the cache reads and writes whole tiles at
// positions of their own, where a buffer would only copy them once more.
class UnbufferedTemporaryFile : public QTemporaryFile {
public:
    explicit UnbufferedTemporaryFile(const QString &fileTemplate) : QTemporaryFile(fileTemplate) {}
    bool open() { return QTemporaryFile::open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
};

} // namespace

TileCache::TileCache(const QString &folder) : m_folder(folderOrTemp(folder))
{
    auto file = std::make_unique<UnbufferedTemporaryFile>(
        QDir(m_folder).filePath(QString(kCachePattern).replace(QLatin1Char('*'), QStringLiteral("XXXXXX"))));
    if (!file->open())
        throw ViewerError(QStringLiteral("cannot make a tile cache in %1 (%2)").arg(m_folder, file->errorString()));
    m_file = std::move(file);
}

TileCache::~TileCache() = default;

qint64 TileCache::size() const
{
    QMutexLocker lock(&m_mutex);
    return m_end;
}

qint64 TileCache::append(const char *data, qint64 bytes)
{
    QMutexLocker lock(&m_mutex);
    const qint64 offset = m_end;
    qint64 done = 0;
    if (m_file->seek(offset)) {
        // A write cut short by a full disk says why only when tried again.
        for (qint64 wrote = 0; done < bytes && (wrote = m_file->write(data + done, bytes - done)) > 0;)
            done += wrote;
    }
    if (done == bytes) {
        m_end += bytes;
        return offset;
    }
    const QString reason = m_file->errorString();
    if (m_file->error() == QFileDevice::ResourceError || QStorageInfo(m_folder).bytesAvailable() < bytes - done)
        throw ViewerError(
            QStringLiteral("cannot write the tile cache: the temporary folder %1 is full (%2)").arg(m_folder, reason));
    throw ViewerError(QStringLiteral("cannot write the tile cache in %1 (%2)").arg(m_folder, reason));
}

void TileCache::read(qint64 offset, char *data, qint64 bytes) const
{
    QMutexLocker lock(&m_mutex);
    if (!m_file->seek(offset))
        throw ViewerError(QStringLiteral("cannot read the tile cache in %1 (%2)").arg(m_folder, m_file->errorString()));
    const qint64 got = m_file->read(data, bytes);
    if (got != bytes)
        throw ViewerError(QStringLiteral("cannot read the tile cache in %1 (%2)")
                              .arg(m_folder, got < 0 ? m_file->errorString() : QStringLiteral("short read")));
}

void removeLeftoverTileCaches(const QString &folder)
{
    QDir dir(folderOrTemp(folder));
    for (const QString &name : dir.entryList({kCachePattern}, QDir::Files | QDir::Hidden))
        dir.remove(name);
}

} // namespace viewer
