#pragma once

#include "tile_pyramid.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QThreadPool>
#include <QVector>

#include <memory>

namespace viewer {

struct TileKey {
    int level = 0;
    int column = 0;
    int row = 0;
};
inline bool operator==(const TileKey &a, const TileKey &b)
{
    return a.level == b.level && a.column == b.column && a.row == b.row;
}
inline uint qHash(const TileKey &key, uint seed = 0)
{
    return ::qHash(quint64(key.level) << 48 ^ quint64(key.column) << 24 ^ quint64(key.row), seed);
}

// Decodes tiles of a pyramid on a few threads of its own. Each request
// replaces the queue, so a view that moved on does not wait for tiles it no
// longer shows. Results arrive on the loader's thread.
class TileLoader : public QObject {
    Q_OBJECT
public:
    explicit TileLoader(std::shared_ptr<const TilePyramid> pyramid, QObject *parent = nullptr);
    // Stops first.
    ~TileLoader() override;

    // Tiles to decode, most wanted first; those being decoded already are left out.
    void request(const QVector<TileKey> &keys);
    // Drops the queue and waits for the tiles being decoded; nothing more is
    // signalled after it.
    void stop();

signals:
    void loaded(const viewer::TileKey &key, const QImage &image);
    void failed(const QString &error);

private:
    void serve();

    std::shared_ptr<const TilePyramid> m_pyramid;
    QThreadPool m_pool;
    QMutex m_mutex; // guards the fields below
    QVector<TileKey> m_queue;
    QSet<TileKey> m_decoding;
    int m_workers = 0;
    bool m_stopped = false;
};

} // namespace viewer
