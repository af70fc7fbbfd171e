#include "platform/driver_guard.h"

#include <QCoreApplication>

#include <cstring>

#ifdef Q_OS_LINUX
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#endif

namespace driverguard {
namespace {

const char kGuardArgument[] = "--songloom-driver-guard";

#ifdef Q_OS_LINUX

// Every process below this one, from /proc. As a subreaper the guard inherits
// every orphan of its tree, so nothing of the tree escapes the count.
std::vector<pid_t> descendants()
{
    QHash<pid_t, pid_t> parentOf;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        const pid_t pid = pid_t(entry.toInt(&numeric));
        if (!numeric)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue; // ended meanwhile
        // "pid (comm) state ppid ...": comm may hold blanks and parentheses.
        const QByteArray fields = stat.readAll();
        const QList<QByteArray> rest = fields.mid(fields.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1)
            parentOf.insert(pid, pid_t(rest.at(1).toInt()));
    }
    const pid_t self = getpid();
    std::vector<pid_t> below;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        // Bounded: pids reused while /proc was read could make a loop.
        pid_t p = it.value();
        for (int hops = 0; p > 1 && hops < 4096; ++hops, p = parentOf.value(p, 0)) {
            if (p == self) {
                below.push_back(it.key());
                break;
            }
        }
    }
    return below;
}

// Collects ended children; true once `child` is among them, its wait status
// then in `childStatus`.
bool reap(pid_t child, int &childStatus)
{
    bool childEnded = false;
    int status = 0;
    pid_t pid;
    while ((pid = waitpid(-1, &status, WNOHANG)) > 0) {
        if (pid == child) {
            childStatus = status;
            childEnded = true;
        }
    }
    return childEnded;
}

void pause(long milliseconds)
{
    const timespec delay{0, milliseconds * 1000000L};
    nanosleep(&delay, nullptr);
}

// Asks the whole tree to end, gives it two seconds, then kills what is left
// and waits until nothing is left below the guard. The moment is measured by
// the clock: on a loaded machine a look through /proc alone can take tens of
// milliseconds.
void endTree(pid_t child, int &childStatus)
{
    for (pid_t pid : descendants())
        kill(pid, SIGTERM);
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 2000 && !descendants().empty()) {
        reap(child, childStatus);
        pause(20);
    }
    for (;;) {
        reap(child, childStatus);
        const std::vector<pid_t> left = descendants();
        if (left.empty())
            break;
        for (pid_t pid : left)
            kill(pid, SIGKILL);
        pause(10);
    }
}

int exitCodeOf(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : EXIT_FAILURE;
}

// One level of the guard, below `parent`. The outer level starts the inner
// one by a fork, the inner level starts the driver; each is a subreaper with
// a parent-death signal. So when either level is killed, the other still ends
// the driver's tree: the inner one by its parent-death signal, the outer one
// because the tree's orphans are re-parented to it and the inner level's end
// wakes it. `tempFolder` is the tree's temporary folder, removed by whichever
// level ends last.
int guardLevel(pid_t parent, char **driverArgv, bool outer, const QString &tempFolder)
{
    // Signals are taken one at a time below, never by a handler.
    sigset_t awaited;
    sigemptyset(&awaited);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP})
        sigaddset(&awaited, s);
    sigprocmask(SIG_BLOCK, &awaited, nullptr);
    // An ignored SIGCHLD would reap children behind the guard's back.
    std::signal(SIGCHLD, SIG_DFL);

    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0 || prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) {
        std::fprintf(stderr, "songloom: cannot tie the browser to the program: %s\n", std::strerror(errno));
        return EXIT_FAILURE;
    }
    // The parent may have died before the parent-death signal was set.
    if (getppid() != parent)
        return EXIT_FAILURE;

    const pid_t self = getpid();
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "cannot start %s: %s\n", driverArgv[0], std::strerror(errno));
        return EXIT_FAILURE;
    }
    if (child == 0) {
        if (outer)
            _exit(guardLevel(self, driverArgv, false, tempFolder));
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        execv(driverArgv[0], driverArgv);
        std::fprintf(stderr, "cannot start %s: %s\n", driverArgv[0], std::strerror(errno));
        std::fflush(stderr);
        _exit(127);
    }

    int childStatus = 0;
    int exitCode = EXIT_FAILURE;
    for (;;) {
        siginfo_t info;
        if (sigwaitinfo(&awaited, &info) < 0)
            continue; // EINTR
        if (info.si_signo == SIGCHLD) {
            if (!reap(child, childStatus))
                continue;
            // The driver ended (after /shutdown, or it failed), or the inner
            // level did: whatever is left running goes too.
            endTree(child, childStatus);
            exitCode = exitCodeOf(childStatus);
            break;
        }
        // The parent ended (the program, or the outer level), or asks to
        // end the driver now.
        endTree(child, childStatus);
        break;
    }
    QDir(tempFolder).removeRecursively();
    return exitCode;
}

// The driver and its browsers keep their temporary files in a folder of
// their own, which the guard removes with them: a browser that does not get
// to quit cleanly leaves its files behind.
QString makeTempFolder()
{
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/songloom-browser-XXXXXX"));
    if (!folder.isValid()) {
        std::fprintf(stderr, "songloom: cannot make a folder for the browser in the temporary folder %s: %s\n",
                     qPrintable(QDir::toNativeSeparators(QDir::tempPath())), qPrintable(folder.errorString()));
        return QString();
    }
    folder.setAutoRemove(false);
    return folder.path();
}

#endif

} // namespace

Command guarded(const QString &driver, const QStringList &arguments)
{
#ifdef Q_OS_LINUX
    return {
        QCoreApplication::applicationFilePath(),
        QStringList{QString::fromLatin1(kGuardArgument), QString::number(QCoreApplication::applicationPid()), driver}
            + arguments};
#else
    return {driver, arguments};
#endif
}

bool endGuarded(qint64 pid)
{
#ifdef Q_OS_LINUX
    return pid > 0 && kill(pid_t(pid), SIGTERM) == 0;
#else
    Q_UNUSED(pid);
    return false;
#endif
}

bool isGuardProcess(int argc, char **argv)
{
    return argc >= 4 && std::strcmp(argv[1], kGuardArgument) == 0;
}

int runGuard(int argc, char **argv)
{
#ifdef Q_OS_LINUX
    const long parent = std::strtol(argv[2], nullptr, 10);
    std::vector<char *> driverArgv(argv + 3, argv + argc);
    driverArgv.push_back(nullptr);
    const QString tempFolder = makeTempFolder();
    if (tempFolder.isEmpty())
        return EXIT_FAILURE;
    qputenv("TMPDIR", QFile::encodeName(tempFolder));
    return guardLevel(pid_t(parent), driverArgv.data(), true, tempFolder);
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
    return EXIT_FAILURE;
#endif
}

} // namespace driverguard
