#include "pyramid_pass.h"

#include "pyramid_builder.h"

#include <QThread>

#include <functional>

namespace viewer {

PyramidPass::PyramidPass(const QString &path, const PyramidOptions &options, QObject *parent)
    : QObject(parent), m_path(path), m_options(options)
{
}

PyramidPass::~PyramidPass()
{
    stop();
}

void PyramidPass::start()
{
    Q_ASSERT(!m_thread);
    m_thread = QThread::create([this] {
        // Results go back as queued calls with the pass as context; stop()
        // turns the ones still queued into no-ops.
        auto post = [this](std::function<void()> call) {
            QMetaObject::invokeMethod(
                this,
                [this, call] {
                    if (!m_cancelled)
                        call();
                },
                Qt::QueuedConnection);
        };
        try {
            PngRowReader reader(m_path);
            checkBuildable(reader.size());
            auto pyramid = std::make_shared<TilePyramid>(reader.size(), reader.hasAlpha(), m_options);
            post([this, pyramid] {
                m_pyramid = pyramid;
                emit opened();
            });
            const bool whole = buildPyramid(reader, *pyramid, m_cancelled,
                                            [&](int rows) { post([this, rows] { emit progressed(rows); }); });
            if (whole)
                post([this] { emit finished(QString()); });
        } catch (...) {
            // A failed pass keeps nothing: its cache goes with the last
            // holder of the pyramid.
            const QString error = currentFailureText();
            post([this, error] {
                m_pyramid.reset();
                emit finished(error);
            });
        }
    });
    m_thread->setObjectName(QStringLiteral("pyramidPass"));
    m_thread->start();
}

void PyramidPass::stop()
{
    m_cancelled = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_pyramid.reset();
}

} // namespace viewer
