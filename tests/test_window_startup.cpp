#include "test_main.h"
#include "testdir.h"

#include <QDir>
#include <QFile>
#include <QProcess>

// Start-up failures of the real program: the window never shows, the
// description goes to the process's own standard error, log.txt stays as it
// was, and the exit status is a failure.
class TestWindowStartup : public QObject {
    Q_OBJECT
private slots:
    void failures_data()
    {
        QTest::addColumn<QString>("remove");   // folder removed from the working directory
        QTest::addColumn<QString>("makeFile"); // a file put where a folder belongs
        QTest::addColumn<bool>("logIsFolder");
        QTest::addColumn<QString>("described");
        QTest::newRow("no data folder") << "data" << QString() << false << "cannot open the store";
        QTest::newRow("no shape folder") << "data/wordcloud/shape" << QString() << false << "./data/wordcloud/shape";
        QTest::newRow("no font folder") << "data/wordcloud/font" << QString() << false << "./data/wordcloud/font";
        QTest::newRow("shape folder is a file") << "data/wordcloud/shape"
                                                << "data/wordcloud/shape" << false << "./data/wordcloud/shape";
        QTest::newRow("log not openable for appending") << QString() << QString() << true << "./log.txt";
    }

    void failures()
    {
        QFETCH(QString, remove);
        QFETCH(QString, makeFile);
        QFETCH(bool, logIsFolder);
        QFETCH(QString, described);
        TestDir dir;
        if (!remove.isEmpty())
            QVERIFY(QDir(dir.filePath(remove)).removeRecursively());
        if (!makeFile.isEmpty()) {
            QFile file(dir.filePath(makeFile));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        if (logIsFolder)
            QVERIFY(QDir().mkdir(dir.filePath(QStringLiteral("log.txt"))));

        QProcess program;
        program.setWorkingDirectory(dir.path());
        program.start(QStringLiteral(SONGLOOM_BINARY), QStringList());
        QVERIFY(program.waitForFinished(60000));
        const QString errors = QString::fromUtf8(program.readAllStandardError());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QVERIFY(program.exitCode() != 0);
        QVERIFY2(errors.contains(described), qPrintable(errors));
        QCOMPARE(program.readAllStandardOutput(), QByteArray());
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("log.txt"))).isDir(), logIsFolder);
        QVERIFY(logIsFolder || !QFileInfo::exists(dir.filePath(QStringLiteral("log.txt"))));
    }
    // A second program started on the same working folder says that
    // Songloom runs there (and then waits on its dialog); a failed start
    // leaves no lock behind.
    void secondProgramInTheSameFolder()
    {
        TestDir dir;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
        const auto start = [&](QProcess &program) {
            program.setProcessEnvironment(environment);
            program.setWorkingDirectory(dir.path());
            program.start(QStringLiteral(SONGLOOM_BINARY), QStringList());
            QVERIFY(program.waitForStarted());
        };
        QProcess first;
        start(first);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir.filePath(QStringLiteral("songloom.lock"))), 30000);
        QProcess second;
        start(second);
        QByteArray said;
        const QByteArray expected = "songloom: already running in " + QFile::encodeName(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT((said += second.readAllStandardError()).contains(expected), 30000);
        QCOMPARE(second.state(), QProcess::Running);
        second.kill();
        first.kill();
        QVERIFY(second.waitForFinished());
        QVERIFY(first.waitForFinished());

        QVERIFY(QDir(dir.filePath(QStringLiteral("data/wordcloud/shape"))).removeRecursively());
        QProcess failing;
        start(failing);
        QVERIFY(failing.waitForFinished(60000));
        QVERIFY(failing.exitCode() != 0);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("songloom.lock"))));
    }
};

SONGLOOM_TEST_MAIN(TestWindowStartup)
#include "test_window_startup.moc"
