#pragma once

#include <QString>
#include <QStringList>

// ChromeDriver is started through a small guard process of this program's own
// executable, so that the driver and every browser it starts end with the
// program however it ends: a killed program would otherwise leave them all
// running with no owner.
//
// On Linux the guard is two processes, one below the other, each a child
// subreaper (every process below it that is orphaned is re-parented to it)
// with a parent-death signal; the inner one starts the driver. When the
// driver, the program or the other guard process ends, a guard process ends
// every process below it and waits for them before it ends itself, so killing
// either guard process, and then the program, leaves nothing running. The
// driver and its browsers get a temporary folder of their own (TMPDIR), which
// the guard removes after them. The parent-death signal follows the thread
// that started the guard: a driver must be started and ended on one thread,
// as WebDriver is.
//
// On Windows the same tie would be a job object made with
// JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE, the driver assigned to it right after
// its start (it was created suspended): the system ends every process of the
// job, browsers included, when the program's last handle to it closes.
namespace driverguard {

struct Command {
    QString program;
    QStringList arguments;
};

// What starts `driver` with `arguments` under a guard (where there is none,
// the driver itself). The guard's standard streams are the driver's; it
// mirrors the driver's exit code, and ends the driver's whole tree when it
// gets SIGTERM. Needs the application object.
Command guarded(const QString &driver, const QStringList &arguments);

// Has the guard started as process `pid` end the driver's whole tree now;
// callable from any thread. False where drivers run without a guard.
bool endGuarded(qint64 pid);

// The start-up's check: a process started by guarded() serves as the guard
// and never builds a window.
bool isGuardProcess(int argc, char **argv);
int runGuard(int argc, char **argv);

} // namespace driverguard
