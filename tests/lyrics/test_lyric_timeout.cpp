#include "test_main.h"

#include "fake_service.h"
#include "searchLyric.h"

#include <QElapsedTimer>

// A lyric request gives up after 20 seconds in all: a service that answers
// later must not hold the Search tab or a worker's batch any longer. Its own
// program, since it waits that long.
class TestLyricTimeout : public QObject {
    Q_OBJECT
private slots:
    void slowServiceFailsAtTwentySeconds()
    {
        FakeService fake({{QStringLiteral("7"),
                           QJsonObject{{QStringLiteral("delay"), 25},
                                       {QStringLiteral("json"), QJsonObject{{QStringLiteral("code"), 200}}}}}},
                         kServicePort);
        ConsoleCapture console;
        QElapsedTimer clock;
        clock.start();
        QString failure;
        try {
            ::searchLyr(QStringLiteral("7"));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        const qint64 elapsed = clock.elapsed();
        QVERIFY2(failure.contains(QStringLiteral("timed out")), qPrintable(failure));
        QVERIFY2(elapsed >= 19500 && elapsed < 24000, qPrintable(QString::number(elapsed)));
        QCOMPARE(console.text(), QString());
    }
};

SONGLOOM_TEST_MAIN(TestLyricTimeout)
#include "test_lyric_timeout.moc"
