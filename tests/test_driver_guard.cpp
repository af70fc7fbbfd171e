// The driver guard alone, with a shell script in the driver's place: the exit
// status it passes on, a tree that ignores SIGTERM, either guard process
// killed, and the temporary folder it gives the tree.
#include "test_main.h"
#include "processes.h"

#include "platform/driver_guard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QByteArray kGuardArgument = "--songloom-driver-guard";

// The living processes below this test, which is the subreaper of all it
// starts, so that an orphan still counts.
QList<ProcessEntry> below()
{
    return livingBelow(getpid());
}

int sleepsBelow()
{
    int count = 0;
    for (const ProcessEntry &process : below())
        count += process.name == "sleep";
    return count;
}

void startGuarded(QProcess &guard, const QString &script)
{
    const driverguard::Command command =
        driverguard::guarded(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
    guard.setProgram(command.program);
    guard.setArguments(command.arguments);
    guard.setProcessChannelMode(QProcess::ForwardedChannels);
    guard.start();
}

} // namespace

class TestDriverGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    // Whatever a test leaves running is ended, so that the next test starts clean.
    void cleanup()
    {
        for (const ProcessEntry &process : below())
            ::kill(pid_t(process.pid), SIGKILL);
        QTRY_VERIFY(below().isEmpty());
    }

    // The guard ends with the driver's exit code, 128 + the signal that
    // ended it.
    void exitStatus_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("code");
        QTest::newRow("success") << "exit 0" << 0;
        QTest::newRow("failure") << "exit 7" << 7;
        QTest::newRow("killed") << "kill -KILL $$" << 128 + SIGKILL;
    }
    void exitStatus()
    {
        QFETCH(QString, script);
        QFETCH(int, code);
        QProcess guard;
        startGuarded(guard, script);
        QVERIFY(guard.waitForFinished(10000));
        QCOMPARE(guard.exitStatus(), QProcess::NormalExit);
        QCOMPARE(guard.exitCode(), code);
    }

    // Asked to end, the guard ends a driver and a child of it that ignore
    // SIGTERM all the same, well within 8 s, and waits for them.
    void endsTreeThatIgnoresTerm()
    {
        QProcess guard;
        startGuarded(guard, QStringLiteral("trap '' TERM; sleep 300 & sleep 300"));
        QTRY_COMPARE_WITH_TIMEOUT(sleepsBelow(), 2, 10000);
        QElapsedTimer clock;
        clock.start();
        guard.terminate();
        QVERIFY(guard.waitForFinished(8000));
        QVERIFY2(clock.elapsed() < 8000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(sleepsBelow(), 0);
    }

    // Either guard process killed outright: the other one ends the driver's
    // tree and removes its temporary folder.
    void killedGuardLeavesNothing_data()
    {
        QTest::addColumn<bool>("outer");
        QTest::newRow("outer guard killed") << true;
        QTest::newRow("inner guard killed") << false;
    }
    void killedGuardLeavesNothing()
    {
        QFETCH(bool, outer);
        QProcess guard;
        startGuarded(guard, QStringLiteral("touch \"$TMPDIR/browser-file\"; sleep 300 & sleep 300"));
        QTRY_COMPARE_WITH_TIMEOUT(sleepsBelow(), 2, 10000);
        QCOMPARE(QDir(m_tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size(), 1);
        qint64 inner = 0;
        for (const ProcessEntry &process : below())
            if (process.parent == guard.processId() && process.arguments.contains(kGuardArgument))
                inner = process.pid;
        QVERIFY(inner > 0);
        QCOMPARE(::kill(pid_t(outer ? guard.processId() : inner), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(sleepsBelow(), 0, 8000);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList(),
                                  5000);
        QTRY_COMPARE_WITH_TIMEOUT(guard.state(), QProcess::NotRunning, 5000);
    }

private:
    QTemporaryDir m_tmp;
};

SONGLOOM_TEST_MAIN(TestDriverGuard)
#include "test_driver_guard.moc"
