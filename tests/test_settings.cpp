#include "lyric_request.h"
#include "music_by_songsall.h"
#include "settings.h"
#include "songloom_config.h"
#include "test_main.h"
#include "testdir.h"

#include <QFile>
#include <QTemporaryDir>

class TestSettings : public QObject {
    Q_OBJECT
private slots:
    // What the settings file says, what the program then uses, and what it
    // tells the user.
    void read_data()
    {
        QTest::addColumn<QByteArray>("file"); // empty: no file at all
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("homeUrl");
        QTest::addColumn<QStringList>("refused"); // keys named in the problems, in order
        const QString host = QStringLiteral(SONGLOOM_SERVICE_HOST);
        const QString home = QStringLiteral(SONGLOOM_HOME_URL);
        const QStringList none;
        const QStringList hostKey{QStringLiteral("service/host")};
        const QStringList urlKey{QStringLiteral("service/homeUrl")};

        QTest::newRow("no file") << QByteArray() << host << home << none;
        QTest::newRow("other groups only") << QByteArray("[window]\nuserId=7\n") << host << home << none;
        QTest::newRow("host and port") << QByteArray("[service]\nhost=music.example:8080\n") << "music.example:8080"
                                       << home << none;
        QTest::newRow("address and port")
            << QByteArray("[service]\nhost=127.0.0.1:47831\n") << "127.0.0.1:47831" << home << none;
        QTest::newRow("IPv6 and port") << QByteArray("[service]\nhost=[::1]:8080\n") << "[::1]:8080" << home << none;
        QTest::newRow("both") << QByteArray("[service]\nhost=other.example\nhomeUrl=https://me.example/page\n")
                              << "other.example"
                              << "https://me.example/page" << none;
        QTest::newRow("address with a comma") << QByteArray("[service]\nhomeUrl=http://me.example/a?b=1,2\n") << host
                                              << "http://me.example/a?b=1,2" << none;
        for (const char *bad : {"", "a b", "http://x.example", "x.example:0", "x.example:65536",
                                "x.example:", "user@x.example", "x.example/path", "1.2.3", "[::1"})
            QTest::newRow(qPrintable(QStringLiteral("host \"%1\"").arg(QLatin1String(bad))))
                << QByteArray("[service]\nhost=") + bad + "\n"
                << host << home << hostKey;
        for (const char *bad : {"", "ftp://me.example/", "me.example", "https://", "http://a b/"})
            QTest::newRow(qPrintable(QStringLiteral("address \"%1\"").arg(QLatin1String(bad))))
                << QByteArray("[service]\nhomeUrl=") + bad + "\n"
                << host << home << urlKey;
        QTest::newRow("one good, one bad")
            << QByteArray("[service]\nhost=good.example\nhomeUrl=nope\n") << "good.example" << home << urlKey;
        QTest::newRow("both bad") << QByteArray("[service]\nhost=a b\nhomeUrl=nope\n") << host << home
                                  << (hostKey + urlKey);
    }
    void read()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, host);
        QFETCH(QString, homeUrl);
        QFETCH(QStringList, refused);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("songloom.conf"));
        if (!file.isEmpty())
            writeTestFile(path, file);

        QStringList problems;
        const settings::Service service = settings::read(path, &problems);
        QCOMPARE(service.host, host);
        QCOMPARE(service.homeUrl, homeUrl);
        QCOMPARE(problems.size(), refused.size());
        for (int i = 0; i < refused.size(); ++i) {
            // The line names the file, the key and the value used instead.
            QVERIFY2(problems[i].contains(path), qPrintable(problems[i]));
            QVERIFY2(problems[i].contains(refused[i]), qPrintable(problems[i]));
            const QString used = refused[i].endsWith(QLatin1String("host")) ? host : homeUrl;
            QVERIFY2(problems[i].endsWith(used), qPrintable(problems[i]));
        }
    }

    // load() reads the user's file, and the ranking page and the lyric
    // request then go to the host it names.
    void loadReachesTheRequests()
    {
        QTemporaryDir config;
        QVERIFY(QDir(config.path()).mkpath(QStringLiteral("songloom")));
        writeTestFile(config.filePath(QStringLiteral("songloom/songloom.conf")),
                      "[service]\nhost=127.0.0.1:5\nhomeUrl=https://me.example/\n");
        const QByteArray before = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        QStringList problems;
        settings::load(&problems);
        QVERIFY(problems.isEmpty());
        QCOMPARE(settings::serviceHost(), QStringLiteral("127.0.0.1:5"));
        QCOMPARE(settings::homeUrl(), QStringLiteral("https://me.example/"));
        QVERIFY(rankingAddress(QStringLiteral("42")).startsWith(QLatin1String("https://127.0.0.1:5/")));
        bool hostHeader = false;
        for (const auto &header : lyricHeaders())
            if (header.first == QLatin1String("Host"))
                hostHeader = header.second == QLatin1String("127.0.0.1:5");
        QVERIFY(hostHeader);

        // Without a file the built-in values hold again.
        QVERIFY(QFile::remove(config.filePath(QStringLiteral("songloom/songloom.conf"))));
        settings::load(&problems);
        qputenv("XDG_CONFIG_HOME", before);
        QCOMPARE(settings::serviceHost(), QStringLiteral(SONGLOOM_SERVICE_HOST));
        QCOMPARE(settings::homeUrl(), QStringLiteral(SONGLOOM_HOME_URL));
    }
};

SONGLOOM_TEST_MAIN(TestSettings)
#include "test_settings.moc"
