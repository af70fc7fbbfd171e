#include "startup.h"

#include "console.h"
#include "instance_lock.h"
#include "job.h"
#include "lyric_by_music.h"
#include "mymainform.h"
#include "output_streams.h"
#include "platform/driver_guard.h"
#include "searchLyric.h"
#include "settings.h"
#include "songloom_config.h"
#include "sql_sqlite.h"
#include "viewer/tile_cache.h"
#include "working_folder.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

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

// The settings are read before anything talks to the service. The lyric
// fetchers' shared headers were made as the program loaded, with the
// built-in host: they are made again with the host just read.
QStringList loadSettings()
{
    QStringList problems;
    settings::load(&problems);
    LyricComment::headers = lyricHeaders();
    Lyric::headers = lyricHeaders();
    return problems;
}

// Qt's own dialogs and texts speak the window's language (Debian's
// qttranslations5-l10n); without the catalogue they stay in English.
void loadQtTranslations(QApplication &app)
{
    auto *qt = new QTranslator(&app);
    if (qt->load(QStringLiteral("qt_zh_CN"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        app.installTranslator(qt);
}

// An installed program runs in the user's own folder, made from what it
// ships; one run from its build tree stays where it was started. False when
// the folder cannot be used: the user has been told why.
bool enterWorkingFolder()
{
    const workingfolder::Sources sources = workingfolder::installed(QCoreApplication::applicationDirPath());
    if (sources.shipped.isEmpty())
        return true;
    const QString folder = workingfolder::userFolder();
    try {
        workingfolder::enter(folder, sources);
        return true;
    } catch (const workingfolder::Error &e) {
        startupFailure("cannot use the working folder", QString::fromUtf8(e.what()));
        QMessageBox::critical(nullptr, QStringLiteral("Songloom"),
                              QStringLiteral("无法使用工作文件夹 %1\n\n%2：%3").arg(folder, e.path, e.reason));
        return false;
    }
}

// Malformed settings show in the console pane, each as one message, written
// by a job of its own so that the window does not wait for them.
void reportSettingsProblems(const QStringList &problems)
{
    if (!problems.isEmpty())
        startJob(QStringLiteral("settings"), [problems] {
            for (const QString &problem : problems)
                console::printError({problem});
        });
}

} // namespace

int songloomMain(int argc, char **argv)
{
    // Every process reads the settings: the lyric workers ask the service too.
    const QStringList settingsProblems = loadSettings();
    const bool windowProcess = !isLyricWorkerProcess(argc, argv) && !driverguard::isGuardProcess(argc, argv);

    // The application, the window, its sinks and the tee are never destroyed:
    // job threads abandoned at exit may still write to them.
    static int qtArgc = argc;
    QApplication *app = nullptr;
    if (windowProcess) {
        // The window paints with the raster engine alone; Qt's GL integration
        // would only load the system's GL stack (time to the first window and
        // about half the idle memory). Qt's own variable, for this process
        // only, and only when nobody has chosen otherwise.
        if (!qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION"))
            qputenv("QT_XCB_GL_INTEGRATION", "none");
        app = new QApplication(qtArgc, argv);
        QGuiApplication::setDesktopFileName(QStringLiteral(SONGLOOM_APP_ID));
        loadQtTranslations(*app);
        if (!enterWorkingFolder())
            return EXIT_FAILURE;
        // Songloom already runs in this folder: the user has been told.
        if (!claimWorkingFolder())
            return EXIT_SUCCESS;
    }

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

    viewer::removeLeftoverTileCaches();
    MyMainForm *window = nullptr;
    try {
        window = new MyMainForm;
    } catch (const std::exception &e) {
        return startupFailure("cannot build the window", QString::fromUtf8(e.what()));
    }
    window->rememberChoices(settings::filePath());
    window->show();

    // Held by a static like the other immortals' owners, so that it stays
    // reachable when a failed start returns from main.
    static Logger *const tee = new Logger(window->outSink(), QStringLiteral("./log.txt"));
    if (!tee->isOpen())
        return startupFailure("cannot open ./log.txt for appending", tee->errorString());
    console::setOut(tee);
    reportSettingsProblems(settingsProblems);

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
