#include "startup.h"

#include "lyric_by_music.h"
#include "mymainform.h"
#include "output_streams.h"
#include "platform/driver_guard.h"
#include "sql_sqlite.h"
#include "viewer/tile_cache.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// Start-up failures come before the console exists: they go to the real
// standard error.
int startupFailure(const char *what, const QString &description)
{
    std::fprintf(stderr, "songloom: %s: %s\n", what, description.toUtf8().constData());
    std::fflush(stderr);
    return EXIT_FAILURE;
}

} // namespace

int songloomMain(int argc, char **argv)
{
    try {
        open_store();
    } catch (const std::exception &e) {
        return startupFailure("cannot open the store", QString::fromUtf8(e.what()));
    }
    Q_INIT_RESOURCE(icon);

    if (isLyricWorkerProcess(argc, argv))
        return runLyricWorker(argc, argv);
    if (driverguard::isGuardProcess(argc, argv))
        return driverguard::runGuard(argc, argv);

    // The window paints with the raster engine alone; Qt's GL integration
    // would only load the system's GL stack (time to the first window and
    // about half the idle memory). Qt's own variable, for this process only,
    // and only when nobody has chosen otherwise.
    if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
        qputenv("QT_XCB_GL_INTEGRATION", "none");

    viewer::removeLeftoverTileCaches();
    // The application, the window, its sinks and the tee are never destroyed:
    // job threads abandoned at exit may still write to them.
    static int qtArgc = argc;
    auto *app = new QApplication(qtArgc, argv);

    MyMainForm *window = nullptr;
    try {
        window = new MyMainForm;
    } catch (const std::exception &e) {
        return startupFailure("cannot build the window", QString::fromUtf8(e.what()));
    }
    window->show();

    // Held by a static like the other immortals' owners, so that it stays
    // reachable when a failed start returns from main.
    static Logger *const tee = new Logger(window->outSink(), QStringLiteral("./log.txt"));
    if (!tee->isOpen())
        return startupFailure("cannot open ./log.txt for appending", tee->errorString());
    console::setOut(tee);

    const int rc = app->exec();
    // The window is gone; lyric batches already handed to a pool still finish.
    waitForLyricJobs();
    tee->flush();
    std::fflush(stdout);
    std::fflush(stderr);
    // No destructor may run while an abandoned job thread still uses the
    // store, the console or Qt.
    std::_Exit(rc);
}
