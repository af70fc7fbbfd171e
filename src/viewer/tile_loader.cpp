#include "tile_loader.h"

namespace viewer {

namespace {

// Decoding a tile takes about a millisecond; a few threads keep up with a
// pan and leave the cores to the pass that may still run.
constexpr int kThreads = 3;
// std::mutex and plain threads rather than Qt's pool and QMutex: their
// hand-overs are visible to ThreadSanitizer.

} // namespace

TileLoader::TileLoader(std::shared_ptr<const TilePyramid> pyramid, QObject *parent)
    : QObject(parent), m_pyramid(std::move(pyramid))
{
}

TileLoader::~TileLoader()
{
    stop();
}

void TileLoader::request(const QVector<TileKey> &keys)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopped)
        return;
    m_queue.clear();
    for (const TileKey &key : keys)
        if (!m_decoding.contains(key))
            m_queue.append(key);
    if (m_queue.isEmpty())
        return;
    while (m_workers.size() < size_t(kThreads))
        m_workers.emplace_back([this] { serve(); });
    m_wake.notify_all();
}

void TileLoader::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopped = true;
        m_queue.clear();
    }
    m_wake.notify_all();
    // Only the loader's own thread requests and stops: no worker is added
    // while these are joined.
    for (std::thread &worker : m_workers)
        worker.join();
    m_workers.clear();
}

void TileLoader::serve()
{
    for (;;) {
        TileKey key;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopped || !m_queue.isEmpty(); });
            if (m_stopped)
                return;
            key = m_queue.takeFirst();
            m_decoding.insert(key);
        }
        QImage image;
        QString error;
        try {
            image = m_pyramid->tile(key.level, key.column, key.row);
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_decoding.remove(key);
        }
        QMetaObject::invokeMethod(
            this,
            [this, key, image, error] {
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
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
