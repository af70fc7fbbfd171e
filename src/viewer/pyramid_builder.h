#pragma once

#include "tile_pyramid.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QThread;

namespace viewer {

// Reads the rest of `reader` in one pass and fills `pyramid` (made with the
// reader's size and alpha): each band of rows is cut into level-0 tiles and
// halved into the next level, which is cut and halved in turn when its own
// band fills, down to the overview. Only a band per level is held. Bands are
// worked on by the global thread pool while the next one is read.
// `progress` gets the picture rows handled so far after each band.
// Returns false when `cancelled` was set (it is checked between bands).
// Throws ViewerError when the file or the cache fails.
bool buildPyramid(PngRowReader &reader, TilePyramid &pyramid, const std::atomic_bool &cancelled,
                  const std::function<void(int rows)> &progress = {});

// buildPyramid on a thread of its own, for a window: its signals arrive on
// the thread the pass object lives in.
class PyramidPass : public QObject {
    Q_OBJECT
public:
    explicit PyramidPass(const QString &path, const PyramidOptions &options = {}, QObject *parent = nullptr);
    // Stops the pass first.
    ~PyramidPass() override;

    void start();
    // Cancels the pass and waits until it has let go of the file and the
    // pyramid; nothing more is signalled after it.
    void stop();

    // Set once opened() was signalled.
    std::shared_ptr<TilePyramid> pyramid() const { return m_pyramid; }

signals:
    void opened();                     // the picture's size is known
    void progressed(int rows);         // picture rows in the pyramid
    void finished(const QString &error); // empty once the whole picture is in

private:
    const QString m_path;
    const PyramidOptions m_options;
    std::atomic_bool m_cancelled{false};
    QThread *m_thread = nullptr;
    std::shared_ptr<TilePyramid> m_pyramid;
};

} // namespace viewer
