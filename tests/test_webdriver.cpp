// The WebDriver client against a stand-in driver (tools/fake_service/fake_driver.py):
// what goes on the wire for each command, and how failed replies are told.
#include "test_main.h"
#include "testdir.h"

#include "failure_words.h"
#include "platform/webdriver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

QString fakeDriver()
{
    return sourcePath(QStringLiteral("tools/fake_service/fake_driver.py"));
}

// The requests the driver received, as "METHOD path body".
QStringList requestsIn(const QString &log)
{
    QFile file(log);
    QStringList requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QJsonObject r = QJsonDocument::fromJson(line).object();
        if (r.isEmpty())
            continue;
        // Every request says that any body is JSON.
        if (r.value(QStringLiteral("content_type")).toString() != QLatin1String("application/json; charset=utf-8"))
            return {QStringLiteral("wrong content type: ") + QString::fromUtf8(line)};
        requests << (r.value(QStringLiteral("method")).toString() + u' ' + r.value(QStringLiteral("path")).toString()
                     + u' ' + r.value(QStringLiteral("body")).toString())
                        .trimmed();
    }
    return requests;
}

} // namespace

class TestWebDriver : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        m_log = m_dir.filePath(QStringLiteral("requests.log"));
        QFile::remove(m_log);
        qputenv("FAKE_DRIVER_LOG", QFile::encodeName(m_log));
    }
    void cleanup()
    {
        qunsetenv("FAKE_DRIVER_SOURCE");
        qunsetenv("FAKE_DRIVER_SESSION");
    }

    // Each command is one request with its method, path and JSON body; the
    // session is deleted and the driver shut down at the end.
    void commandsOnTheWire()
    {
        {
            WebDriver driver(fakeDriver(), BrowserOptions());
            driver.navigate(QStringLiteral("https://127.0.0.1:1/#/a?b=c"));
            driver.setImplicitWait(2500);
            QCOMPARE(driver.pageSource(), QStringLiteral("<html><body>page</body></html>"));
            driver.close();
        }
        QStringList requests = requestsIn(m_log);
        QVERIFY2(!requests.isEmpty() && requests.first().startsWith(QStringLiteral("POST /session {\"capabilities\":")),
                 qPrintable(requests.join(u'\n')));
        requests.removeFirst();
        QCOMPARE(requests,
                 (QStringList{QStringLiteral("POST /session/s1/url {\"url\":\"https://127.0.0.1:1/#/a?b=c\"}"),
                              QStringLiteral("POST /session/s1/timeouts {\"implicit\":2500}"),
                              QStringLiteral("GET /session/s1/source"), QStringLiteral("DELETE /session/s1/window"),
                              QStringLiteral("DELETE /session/s1"), QStringLiteral("GET /shutdown")}));
    }

    void failedReply_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("error");
        // Far more than any page: the reply is cut off, not held in memory.
        QTest::newRow("reply over the cap")
            << QByteArray("huge") << "GET /session/s1/source: response body larger than 67108864 bytes";
        QTest::newRow("reply not JSON") << QByteArray("garbage")
                                        << "GET /session/s1/source: HTTP 200, unreadable answer: illegal value";
        QTest::newRow("driver's error, first line of its message")
            << QByteArray("error") << "no such window: window gone";
    }
    // A failed command throws with what went wrong; the driver still ends.
    void failedReply()
    {
        QFETCH(QByteArray, source);
        QFETCH(QString, error);
        qputenv("FAKE_DRIVER_SOURCE", source);
        QString failure;
        {
            WebDriver driver(fakeDriver(), BrowserOptions());
            try {
                driver.pageSource();
            } catch (const WebDriverError &e) {
                failure = QString::fromUtf8(e.what());
            }
        }
        QCOMPARE(failure, error);
        QCOMPARE(requestsIn(m_log).mid(1),
                 (QStringList{QStringLiteral("GET /session/s1/source"), QStringLiteral("DELETE /session/s1"),
                              QStringLiteral("GET /shutdown")}));
    }

    // What a user reads of each way the browser fails: the words for a
    // browser that cannot be reached, with the failure's own text. A driver
    // stuck at its start fails well within half a minute.
    void failureWords_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QByteArray>("session");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QString>("detail");
        QTest::newRow("no driver") << QStringLiteral("/nonexistent/chromedriver") << QByteArray() << QByteArray()
                                   << "/nonexistent/chromedriver ended at start: cannot start";
        QTest::newRow("driver stuck at the session's start")
            << fakeDriver() << QByteArray("hang") << QByteArray() << "POST /session: Operation timed out after";
        QTest::newRow("driver's error") << fakeDriver() << QByteArray() << QByteArray("error")
                                        << "no such window: window gone";
    }
    void failureWords()
    {
        QFETCH(QString, driver);
        QFETCH(QByteArray, session);
        QFETCH(QByteArray, source);
        QFETCH(QString, detail);
        qputenv("FAKE_DRIVER_SESSION", session);
        qputenv("FAKE_DRIVER_SOURCE", source);
        FailureWords words;
        QElapsedTimer clock;
        clock.start();
        try {
            WebDriver browser(driver, BrowserOptions());
            browser.pageSource();
            QFAIL("the browser did not fail");
        } catch (const WebDriverError &e) {
            words = ::failureWords(e);
        }
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(words.words,
                 QStringLiteral("浏览器没能打开听歌排行页：请检查网络连接，并确认 Chromium 和 ChromeDriver 已安装"));
        QVERIFY2(words.detail.startsWith(detail), qPrintable(words.detail));
    }

private:
    QTemporaryDir m_dir;
    QString m_log;
};

SONGLOOM_TEST_MAIN(TestWebDriver)
#include "test_webdriver.moc"
