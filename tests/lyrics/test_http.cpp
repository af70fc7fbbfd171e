#include "test_main.h"

#include "fake_service.h"
#include "platform/http.h"

#include <QJsonArray>

namespace {

QJsonObject lyricEntry(const QString &encoding, const QString &charset, const QString &text, int status = 200)
{
    return {{QStringLiteral("encoding"), encoding},
            {QStringLiteral("charset"), charset},
            {QStringLiteral("raw"), text},
            {QStringLiteral("status"), status}};
}

QByteArray target(const char *id)
{
    return QByteArray("/api/song/lyric?id=") + id;
}

} // namespace

class TestHttp : public QObject {
    Q_OBJECT
private slots:
    void decodesBody_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("charset");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        const QString text = QStringLiteral("{\"lyric\":\"[00:01]雨 — café\"}");
        QTest::newRow("gzip utf-8") << "gzip"
                                    << "utf-8" << 200 << text;
        QTest::newRow("deflate utf-8") << "deflate"
                                       << "utf-8" << 200 << text;
        QTest::newRow("identity utf-8") << "identity"
                                        << "utf-8" << 200 << text;
        QTest::newRow("gzip gb18030") << "gzip"
                                      << "gb18030" << 200 << text;
        QTest::newRow("identity big5, error status") << "identity"
                                                     << "big5" << 500 << "{\"lyric\":\"雨天\"}";
        QTest::newRow("deflate, no charset: utf-8") << "deflate"
                                                    << "" << 404 << text;
    }

    // The body comes back decoded from its content coding and its charset,
    // whatever the status.
    void decodesBody()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, charset);
        QFETCH(int, status);
        QFETCH(QString, text);
        FakeService fake({{QStringLiteral("1"), lyricEntry(encoding, charset, text, status)}});
        http::Request request;
        request.url = fake.url(target("1"));
        const http::Response response = http::send(request);
        QCOMPARE(response.status, long(status));
        QCOMPARE(http::bodyText(response), text);
    }

    // Only the caller's headers go out (and Host), with the caller's
    // Accept-Encoding even though libcurl decodes a narrower list.
    void sendsCallerHeaders()
    {
        FakeService fake(
            {{QStringLiteral("1"), lyricEntry(QStringLiteral("gzip"), QStringLiteral("utf-8"), QStringLiteral("ok"))}});
        http::Request request;
        request.url = fake.url(target("1"));
        request.headers = {{"Accept-Encoding", "gzip, deflate, sdch"}, {"X-One", "1"}, {"User-Agent", "UA (x )"}};
        QCOMPARE(http::bodyText(http::send(request)), QStringLiteral("ok"));
        const QList<QJsonObject> requests = fake.requests();
        QCOMPARE(requests.size(), 1);
        const QJsonObject expected{{QStringLiteral("Accept-Encoding"), QStringLiteral("gzip, deflate, sdch")},
                                   {QStringLiteral("X-One"), QStringLiteral("1")},
                                   {QStringLiteral("User-Agent"), QStringLiteral("UA (x )")},
                                   {QStringLiteral("Host"), QStringLiteral("127.0.0.1:%1").arg(fake.port())}};
        const QJsonObject sent = requests.first().value(QStringLiteral("headers")).toObject();
        QVERIFY2(sent == expected, QJsonDocument(sent).toJson().constData());
    }

    // A proxy named in the environment is not used: the request reaches the
    // host of its address.
    void ignoresProxyEnvironment()
    {
        FakeService fake({{QStringLiteral("1"),
                           lyricEntry(QStringLiteral("identity"), QStringLiteral("utf-8"), QStringLiteral("direct"))}});
        const QByteArray unreachable = "http://127.0.0.1:9";
        for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY"})
            qputenv(name, unreachable);
        http::Request request;
        request.url = fake.url(target("1"));
        QString body;
        try {
            body = http::bodyText(http::send(request));
        } catch (const http::Error &e) {
            body = QString::fromUtf8(e.what());
        }
        for (const char *name : {"http_proxy", "all_proxy", "ALL_PROXY"})
            qunsetenv(name);
        QCOMPARE(body, QStringLiteral("direct"));
        QCOMPARE(fake.requests().size(), 1);
    }

    void fails_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("serviceUp");
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("kind");
        // 4 MiB of text compress to a few KiB: the cap must count decoded bytes.
        const QString big(4 * 1024 * 1024, QLatin1Char('a'));
        QTest::newRow("decoded body over the cap") << lyricEntry(QStringLiteral("gzip"), QStringLiteral("utf-8"), big)
                                                   << true << "larger than" << int(http::Error::Kind::BodyTooLarge);
        QTest::newRow("service hangs") << QJsonObject{{QStringLiteral("delay"), 3},
                                                      {QStringLiteral("raw"), QStringLiteral("late")}}
                                       << true << "timed out" << int(http::Error::Kind::TimedOut);
        QTest::newRow("nobody listens") << QJsonObject() << false << "connect" << int(http::Error::Kind::CannotConnect);
    }

    // Each failure says which way the request failed.
    void fails()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(bool, serviceUp);
        QFETCH(QString, description);
        QFETCH(int, kind);
        http::Request request;
        request.maxBodyBytes = 1024 * 1024;
        request.totalTimeoutMs = 500;
        std::unique_ptr<FakeService> fake(new FakeService({{QStringLiteral("1"), entry}}));
        request.url = fake->url(target("1"));
        if (!serviceUp)
            fake.reset();
        try {
            http::send(request);
            QFAIL("the request succeeded");
        } catch (const http::Error &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(description), e.what());
            QCOMPARE(int(e.kind()), kind);
        }
    }

    // The cap is the largest body taken: exactly the cap arrives whole, one
    // byte more fails, decoded bytes counted.
    void bodyCap_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("taken");
        const int cap = 64 * 1024;
        QTest::newRow("exactly the cap") << "identity" << cap << true;
        QTest::newRow("exactly the cap, gzip") << "gzip" << cap << true;
        QTest::newRow("one byte over") << "identity" << cap + 1 << false;
        QTest::newRow("one byte over, deflate") << "deflate" << cap + 1 << false;
    }
    void bodyCap()
    {
        QFETCH(QString, encoding);
        QFETCH(int, size);
        QFETCH(bool, taken);
        const QString text(size, QLatin1Char('a'));
        FakeService fake({{QStringLiteral("1"), lyricEntry(encoding, QStringLiteral("utf-8"), text)}});
        http::Request request;
        request.url = fake.url(target("1"));
        request.maxBodyBytes = 64 * 1024;
        try {
            QCOMPARE(http::send(request).body.size(), size);
            QVERIFY(taken);
        } catch (const http::Error &e) {
            QVERIFY2(!taken, e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("larger than 65536 bytes")), e.what());
        }
    }

    void charset_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("none") << QByteArray("application/json") << QByteArray();
        QTest::newRow("plain") << QByteArray("application/json;charset=gbk") << QByteArray("gbk");
        QTest::newRow("blanks, case, quotes") << QByteArray("text/html; Charset = \"Big5\"") << QByteArray("Big5");
        QTest::newRow("other parameters first")
            << QByteArray("text/plain; q=1; charset=latin1") << QByteArray("latin1");
    }

    void charset()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, charset);
        QCOMPARE(http::charsetOf(contentType), charset);
    }

    void unknownCharsetFails()
    {
        http::Response response;
        response.contentType = "application/json; charset=no-such-charset";
        response.body = "{}";
        QVERIFY_EXCEPTION_THROWN(http::bodyText(response), http::Error);
    }
};

SONGLOOM_TEST_MAIN(TestHttp)
#include "test_http.moc"
