#include "platform/open_folder.h"

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
#include <QProcess>
#else
#include <QDesktopServices>
#include <QTimer>
#include <QUrl>
#endif

namespace platform {

#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)

namespace {

// xdg-open's last words on its standard error ("xdg-open: no method
// available for opening '…'"), or else its exit status.
QString exitReason(QProcess &process, int code)
{
    const QStringList lines = QString::fromLocal8Bit(process.readAllStandardError()).trimmed().split(QLatin1Char('\n'));
    const QString status = QStringLiteral("xdg-open exited with status %1").arg(code);
    return lines.last().isEmpty() ? status : status + QStringLiteral(": ") + lines.last().trimmed();
}

} // namespace

void openFolder(const QString &folder, QObject *context, std::function<void(const QString &failure)> failed)
{
    // Belongs to no widget: a file manager that xdg-open runs in the
    // foreground outlives the window that asked for it.
    auto *process = new QProcess;
    process->setStandardOutputFile(QProcess::nullDevice());
    QObject::connect(process, &QProcess::errorOccurred, context, [process, failed](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            failed(QStringLiteral("cannot start xdg-open: ") + process->errorString());
    });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), context,
                     [process, failed](int code, QProcess::ExitStatus status) {
                         if (status == QProcess::CrashExit)
                             failed(QStringLiteral("xdg-open crashed: ") + process->errorString());
                         else if (code != 0)
                             failed(exitReason(*process, code));
                     });
    // A failed start ends with errorOccurred alone, any other with finished.
    QObject::connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    QObject::connect(process, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), process,
                     &QObject::deleteLater);
    process->start(QStringLiteral("xdg-open"), {folder});
}

#else

void openFolder(const QString &folder, QObject *context, std::function<void(const QString &failure)> failed)
{
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        QTimer::singleShot(0, context, [failed] { failed(QStringLiteral("the desktop has no handler for it")); });
}

#endif

} // namespace platform
