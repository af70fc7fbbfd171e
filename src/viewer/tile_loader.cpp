#include "tile_loader.h"

namespace viewer {

namespace {

// Decoding a tile takes about a millisecond; a few threads keep up with a
// pan and leave the cores to the pass that may still run.
constexpr int kThreads = 3;

} // namespace

TileLoader::TileLoader(std::shared_ptr<const TilePyramid> pyramid, QObject *parent)
    : QObject(parent), m_pyramid(std::move(pyramid))
{
    m_pool.setMaxThreadCount(kThreads);
}

TileLoader::~TileLoader()
{
    stop();
}

void TileLoader::request(const QVector<TileKey> &keys)
{
    QMutexLocker lock(&m_mutex);
    if (m_stopped)
        return;
    m_queue.clear();
    for (const TileKey &key : keys)
        if (!m_decoding.contains(key))
            m_queue.append(key);
    while (m_workers < qMin(kThreads, m_queue.size())) {
        ++m_workers;
        m_pool.start([this] { serve(); });
    }
}

void TileLoader::stop()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_queue.clear();
    }
    m_pool.waitForDone();
}

void TileLoader::serve()
{
    for (;;) {
        TileKey key;
        {
            QMutexLocker lock(&m_mutex);
            if (m_queue.isEmpty() || m_stopped) {
                --m_workers;
                return;
            }
            key = m_queue.takeFirst();
            m_decoding.insert(key);
        }
        QImage image;
        QString error;
        try {
            image = m_pyramid->tile(key.level, key.column, key.row);
        } catch (...) {
            error = currentFailureText();
        }
        {
            QMutexLocker lock(&m_mutex);
            m_decoding.remove(key);
        }
        QMetaObject::invokeMethod(
            this,
            [this, key, image, error] {
                {
                    QMutexLocker lock(&m_mutex);
                    if (m_stopped)
                        return;
                }
                if (!error.isEmpty())
                    emit failed(error);
                else if (!image.isNull())
                    emit loaded(key, image);
            },
            Qt::QueuedConnection);
    }
}

} // namespace viewer
