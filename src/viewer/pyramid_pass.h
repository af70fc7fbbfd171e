#pragma once

#include "tile_pyramid.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

namespace viewer {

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
    void opened();                       // the picture's size is known
    void progressed(int rows);           // picture rows in the pyramid
    void finished(const QString &error); // empty once the whole picture is in

private:
    const QString m_path;
    const PyramidOptions m_options;
    std::atomic_bool m_cancelled{false};
    QThread *m_thread = nullptr;
    std::shared_ptr<TilePyramid> m_pyramid;
};

} // namespace viewer
