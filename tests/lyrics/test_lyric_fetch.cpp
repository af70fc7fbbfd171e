#include "test_main.h"
#include "testdir.h"

#include "fake_service.h"
#include "lyric_by_music.h"
#include "searchLyric.h"
#include "sql_sqlite.h"
#include "util/user_agents.h"

#include <QJsonDocument>

#include <sqlite3.h>

// Both fetchers against the fake service on the host the build names
// (127.0.0.1:47831), inside a private network namespace.
class TestLyricFetch : public QObject {
    Q_OBJECT
private slots:
    // A null `result` means the lookup must fail; `printed` is what it writes.
    void searchLyr_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("printed");
        const QString timed = QStringLiteral("[00:00.00]作词：甲\n[00:01.00]Mix: B\n[00:02.00]雨下\n[00:03.00]la");
        const QString none;
        QJsonObject gbk = lrc(timed);
        gbk.insert(QStringLiteral("charset"), QStringLiteral("gbk"));
        QTest::newRow("gzip") << lrc(timed, QStringLiteral("gzip")) << "雨下\nla"
                              << "";
        QTest::newRow("deflate") << lrc(timed, QStringLiteral("deflate")) << "雨下\nla"
                                 << "";
        QTest::newRow("plain, gbk") << gbk << "雨下\nla"
                                    << "";
        QTest::newRow("empty lyric") << lrc(QString()) << ""
                                     << "";
        QTest::newRow("no lrc") << answer({{QStringLiteral("nolyric"), true}, {QStringLiteral("code"), 200}},
                                          QStringLiteral("gzip"))
                                << "7 has no lyric {\"code\":200,\"nolyric\":true}"
                                << "7 has no lyric {\"code\":200,\"nolyric\":true}\n";
        QTest::newRow("HTTP 500 with JSON") << answer({{QStringLiteral("code"), 500}}, QStringLiteral("identity"), 500)
                                            << "7 has no lyric {\"code\":500}"
                                            << "7 has no lyric {\"code\":500}\n";
        QTest::newRow("not JSON") << raw(QStringLiteral("<html>busy</html>"), 502) << none << "";
        QTest::newRow("JSON, not an object") << raw(QStringLiteral("[1,2]"), 200) << none << "";
        QTest::newRow("lrc not an object") << answer({{QStringLiteral("lrc"), QStringLiteral("x")}}) << none << "";
        QTest::newRow("lrc without lyric") << answer({{QStringLiteral("lrc"), QJsonObject()}}) << none << "";
        QTest::newRow("lyric not a text")
            << answer({{QStringLiteral("lrc"), QJsonObject{{QStringLiteral("lyric"), 1}}}}) << none << "";
        QTest::newRow("cleaning fails") << lrc(QStringLiteral("la\nthanks:")) << none << "";
    }

    void searchLyr()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(QString, result);
        QFETCH(QString, printed);
        FakeService fake({{QStringLiteral("7"), entry}}, kServicePort);
        ConsoleCapture console;
        if (result.isNull()) {
            QVERIFY_EXCEPTION_THROWN(::searchLyr(QStringLiteral("7")), std::exception);
        } else {
            QCOMPARE(::searchLyr(QStringLiteral("7")), result);
        }
        QCOMPARE(console.text(), printed);
    }

    void serviceDownFails() { QVERIFY_EXCEPTION_THROWN(::searchLyr(QStringLiteral("7")), std::exception); }

    // The id reaches the service intact and cannot change the request.
    void requestTarget_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("target");
        const QString tail = QStringLiteral("&lv=1&kv=1&tv=1");
        QTest::newRow("digits") << "186016" << QStringLiteral("/api/song/lyric?id=186016") + tail;
        QTest::newRow("number sign, ampersand")
            << "1#2&lv=0" << QStringLiteral("/api/song/lyric?id=1%232%26lv%3D0") + tail;
        QTest::newRow("blanks kept") << " 12 " << QStringLiteral("/api/song/lyric?id=%2012%20") + tail;
        QTest::newRow("line break") << "1\r\nX: y" << QStringLiteral("/api/song/lyric?id=1%0D%0AX:%20y") + tail;
        QTest::newRow("plus, percent") << "1+2%41" << QStringLiteral("/api/song/lyric?id=1%2B2%2541") + tail;
        QTest::newRow("non-ASCII") << "歌" << QStringLiteral("/api/song/lyric?id=%E6%AD%8C") + tail;
    }

    void requestTarget()
    {
        QFETCH(QString, id);
        QFETCH(QString, target);
        FakeService fake({{id, lrc(QStringLiteral("[00:01]found"))}}, kServicePort);
        QCOMPARE(::searchLyr(id), QStringLiteral("found"));
        const QList<QJsonObject> requests = fake.requests();
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests.first().value(QStringLiteral("target")).toString(), target);
    }

    // Exactly the eleven headers, each request with a User-Agent of the list
    // picked anew and left in the class-wide header set.
    void headers()
    {
        FakeService fake({}, kServicePort);
        ConsoleCapture console;
        QSet<QString> agentsSeen;
        QSet<QString> known;
        for (const char *agent : agents)
            known.insert(QString::fromLatin1(agent));
        for (int i = 0; i < 20; ++i) {
            ::searchLyr(QStringLiteral("1"));
            const QJsonObject sent = fake.requests().last().value(QStringLiteral("headers")).toObject();
            const QString agent = sent.value(QStringLiteral("User-Agent")).toString();
            QVERIFY2(known.contains(agent), qPrintable(agent));
            QCOMPARE(Lyric::headers.last().second, agent);
            agentsSeen.insert(agent);
            QJsonObject rest = sent;
            rest.remove(QStringLiteral("User-Agent"));
            const QJsonObject expected{
                {QStringLiteral("Accept"),
                 QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8")},
                {QStringLiteral("Accept-Encoding"), QStringLiteral("gzip, deflate, sdch")},
                {QStringLiteral("Accept-Language"), QStringLiteral("zh-CN,zh;q=0.8,en;q=0.6")},
                {QStringLiteral("Cache-Control"), QStringLiteral("no-cache")},
                {QStringLiteral("Connection"), QStringLiteral("keep-alive")},
                {QStringLiteral("DNT"), QStringLiteral("1")},
                {QStringLiteral("Host"), QStringLiteral("127.0.0.1:47831")},
                {QStringLiteral("Pragma"), QStringLiteral("no-cache")},
                {QStringLiteral("Referer"), QStringLiteral("http://127.0.0.1:47831/")},
                {QStringLiteral("Upgrade-Insecure-Requests"), QStringLiteral("1")}};
            QVERIFY2(rest == expected, QJsonDocument(rest).toJson().constData());
        }
        QVERIFY(agentsSeen.size() > 1);
    }

    // The storing variant: what it stores and writes for a stored song id.
    void storing_data()
    {
        QTest::addColumn<QJsonObject>("entry");
        QTest::addColumn<bool>("lyricsTable");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("printed");
        QTest::newRow("stores the cleaned lyric")
            << lrc(QStringLiteral("[00:01]Mix: A\n[00:02]雨"), QStringLiteral("gzip")) << true << "雨"
            << "";
        QTest::newRow("no lrc: message, nothing stored")
            << answer({{QStringLiteral("code"), 404}}) << true << QString() << "5 没有歌词 {\"code\":404}\n";
        QTest::newRow("failed insert: message")
            << lrc(QStringLiteral("雨")) << false << QString() << "5 insert error no such table: lyrics\n";
    }

    void storing()
    {
        QFETCH(QJsonObject, entry);
        QFETCH(bool, lyricsTable);
        QFETCH(QString, stored);
        QFETCH(QString, printed);
        TestDir dir;
        if (!lyricsTable)
            runSqlScript(dir.filePath(QStringLiteral("data/data.db")),
                         sourcePath(QStringLiteral("tests/fixtures/drop_lyrics.sql")));
        FakeService fake({{QStringLiteral("5"), entry}}, kServicePort);
        ConsoleCapture console;
        LyricComment().saveLyric(QVariant(qlonglong(5)));
        QCOMPARE(console.text(), printed);
        if (lyricsTable) {
            const QList<RowRecord> rows = get_lyrics();
            QCOMPARE(rows.size(), stored.isNull() ? 0 : 1);
            if (!stored.isNull())
                QCOMPARE(rows.first().value(QStringLiteral("lyric")).toString(), stored);
        }
    }

    void storingFailureReachesCaller()
    {
        TestDir dir;
        FakeService fake({{QStringLiteral("5"), raw(QStringLiteral("oops"), 500)}}, kServicePort);
        QVERIFY_EXCEPTION_THROWN(LyricComment().saveLyric(QVariant(qlonglong(5))), std::exception);
        QVERIFY(get_lyrics().isEmpty());
    }
};

SONGLOOM_TEST_MAIN(TestLyricFetch)
#include "test_lyric_fetch.moc"
