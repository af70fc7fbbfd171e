#include "test_main.h"
#include "testdir.h"

#include "lyric_progress.h"
#include "main/instance_lock.h"

#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

void say(const char *line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// `--hold-lock FOLDER [finishing]`: this binary as the first program of
// FOLDER, with a window to bring forward. "finishing": a lyric job of 10
// songs has handled 3 when the window closes; then, at each line on the
// standard input, one more song is handled and the job ends. The event loop
// no longer runs, as in the program while its last batches are done.
int holdLock(int argc, char **argv)
{
    if (argc < 3 || std::strcmp(argv[1], "--hold-lock") != 0)
        return -1;
    QApplication app(argc, argv);
    InstanceLock lock(QString::fromLocal8Bit(argv[2]));
    InstanceLock::Holder holder;
    if (!lock.claim(&holder))
        return 3;
    QMainWindow window;
    window.show();
    if (argc < 4) {
        say("locked");
        return app.exec();
    }
    LyricProgress &progress = LyricProgress::instance();
    progress.jobStarted();
    progress.songsCounted(10);
    for (int i = 0; i < 3; ++i)
        progress.songHandled(SongOutcome::Stored);
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    say("closed");
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    progress.songHandled(SongOutcome::Stored);
    say("handled");
    if (!std::fgets(line, sizeof line, stdin))
        return 4;
    progress.jobEnded();
    say("ended");
    std::fgets(line, sizeof line, stdin);
    return 0;
}

// The first program of `folder`, once it has the lock and says `ready`.
void startFirst(QProcess &first, const QString &folder, const QStringList &more, const QByteArray &ready)
{
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(QCoreApplication::applicationFilePath(), QStringList{QStringLiteral("--hold-lock"), folder} + more);
    QVERIFY(first.waitForStarted());
    QVERIFY2(first.waitForReadyRead(20000), "the first program did not start");
    QCOMPARE(first.readLine().trimmed(), ready);
}

} // namespace

class TestInstanceLock : public QObject {
    Q_OBJECT
private slots:
    // A second program finds the first and has it answer; once the first is
    // killed, its lock is taken over.
    void secondProgramAndKilledFirst()
    {
        TestDir dir;
        QProcess first;
        startFirst(first, dir.path(), {}, "locked");
        // However old, the lock of a running program holds.
        QFile lockFile(dir.filePath(QStringLiteral("songloom.lock")));
        QVERIFY(lockFile.open(QIODevice::ReadOnly));
        QVERIFY(lockFile.setFileTime(QDateTime::currentDateTime().addDays(-1), QFileDevice::FileModificationTime));
        lockFile.close();
        InstanceLock second(dir.path());
        InstanceLock::Holder holder;
        QVERIFY(!second.claim(&holder));
        QVERIFY(!holder.finishing);
        QVERIFY(holder.raised);

        first.kill();
        QVERIFY(first.waitForFinished());
        QVERIFY(QFile::exists(dir.filePath(QStringLiteral("songloom.lock"))));
        QVERIFY(second.claim(&holder));
        second.release();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("songloom.lock"))));
    }

    // A first program whose window has closed while its lyric batches still
    // run says how many songs are left; the lock goes when the run ends.
    void closedProgramFinishingItsBatches()
    {
        TestDir dir;
        QProcess first;
        startFirst(first, dir.path(), {QStringLiteral("finishing")}, "closed");
        const auto step = [&first](const QByteArray &said) {
            first.write("next\n");
            QVERIFY(first.waitForReadyRead(20000));
            QCOMPARE(first.readLine().trimmed(), said);
        };
        InstanceLock second(dir.path());
        InstanceLock::Holder holder;
        QVERIFY(!second.claim(&holder));
        QVERIFY(holder.finishing);
        QCOMPARE(holder.songsLeft, 7);
        QVERIFY(!holder.raised);

        step("handled");
        QVERIFY(!second.claim(&holder));
        QCOMPARE(holder.songsLeft, 6);

        step("ended");
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("songloom.lock.state"))));
        QVERIFY(second.claim(&holder));
        first.kill();
        first.waitForFinished();
    }

    // One folder reached by two paths has one socket name; two folders two.
    void serverNames()
    {
        TestDir dir;
        QVERIFY(QFile::link(dir.path(), dir.filePath(QStringLiteral("data/again"))));
        QCOMPARE(InstanceLock::serverName(dir.filePath(QStringLiteral("data/again"))),
                 InstanceLock::serverName(dir.path()));
        QCOMPARE(InstanceLock::serverName(dir.path() + QStringLiteral("/.")), InstanceLock::serverName(dir.path()));
        QVERIFY(InstanceLock::serverName(dir.filePath(QStringLiteral("data"))) != InstanceLock::serverName(dir.path()));
    }
};

SONGLOOM_TEST_MAIN_WITH(TestInstanceLock, holdLock)
#include "test_instance_lock.moc"
