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
        QTest::newRow("no shape folder")
            << "data/wordcloud/shape" << QString() << false << "./data/wordcloud/shape";
        QTest::newRow("no font folder") << "data/wordcloud/font" << QString() << false << "./data/wordcloud/font";
        QTest::newRow("shape folder is a file")
            << "data/wordcloud/shape" << "data/wordcloud/shape" << false << "./data/wordcloud/shape";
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
};

SONGLOOM_TEST_MAIN(TestWindowStartup)
#include "test_window_startup.moc"
