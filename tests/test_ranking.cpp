#include "test_main.h"
#include "testdir.h"
#include "console_capture.h"
#include "ranking_rows.h"

#include "console.h"
#include "music_by_songsall.h"
#include "platform/html.h"
#include "songloom_config.h"

#include <QFile>

namespace {

// Arguments are UTF-8, like the tables that use them.
QString item(const char *id, const char *title, const char *artist)
{
    return QStringLiteral("<li><div class=\"song\"><span class=\"txt\"><a href=\"/song?id=%1\"><b>%2</b></a>"
                          "<span class=\"ar\"><span class=\"s-fc8\">%3</span></span></span></div></li>")
        .arg(QString::fromUtf8(id), QString::fromUtf8(title), QString::fromUtf8(artist));
}

QString page(const QString &items)
{
    return QStringLiteral("<html><body><div class=\"g-wrap\">top</div>"
                          "<div class=\"g-wrap p-prf\"><div class=\"m-record\"><div class=\"j-flag\"><ul>%1"
                          "</ul></div></div></div></body></html>")
        .arg(items);
}

} // namespace

class TestRanking : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        console::setOut(&m_out);
        m_out.clear();
    }
    void cleanup() { console::setOut(nullptr); }

    void firstByClass_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("found"); // text of the element found, or "<none>"
        QTest::newRow("one of several names") << "<p class='a txt b'>x</p>"
                                              << "txt"
                                              << "x";
        QTest::newRow("part of a name is no match") << "<p class='txt2'>x</p>"
                                                    << "txt"
                                                    << "<none>";
        QTest::newRow("case matters") << "<p class='TXT'>x</p>"
                                      << "txt"
                                      << "<none>";
        QTest::newRow("joined names exactly") << "<p class='g-wrap p-prf x'>1</p><p class=' g-wrap \t p-prf '>2</p>"
                                              << "g-wrap p-prf"
                                              << "2";
        QTest::newRow("joined names in another order") << "<p class='p-prf g-wrap'>1</p>"
                                                       << "g-wrap p-prf"
                                                       << "<none>";
        QTest::newRow("document order, outer first")
            << "<div class='k'>out<span class='k'>in</span></div><p class='k'>later</p>"
            << "k"
            << "outin";
        QTest::newRow("no class attribute") << "<p>x</p>"
                                            << "txt"
                                            << "<none>";
    }
    void firstByClass()
    {
        QFETCH(QString, html);
        QFETCH(QString, name);
        QFETCH(QString, found);
        const html::Document doc(html);
        const html::Element e = doc.root().firstByClass(name);
        QCOMPARE(e.isNull() ? QStringLiteral("<none>") : e.text(), found);
    }

    void treeLookups()
    {
        // Badly formed markup still gives a tree.
        const html::Document doc(QStringLiteral(
            "<ul><li>a &amp; b<ul><li>&lt;c&gt;&nbsp;&#x4E2D;</ul><li><a>  no href </a><li><a href='/x?y=1&amp;z'>q"));
        const QList<html::Element> items = doc.root().allByTag(QStringLiteral("li"));
        QStringList texts;
        for (const html::Element &li : items)
            texts << li.text();
        QCOMPARE(texts,
                 (QStringList{QStringLiteral("a & b<c>\u00a0中"), QStringLiteral("<c>\u00a0中"),
                              QStringLiteral("  no href "), QStringLiteral("q")}));
        const html::Element bare = items.at(2).firstByTag(QStringLiteral("A"));
        QVERIFY(!bare.isNull());
        QVERIFY_EXCEPTION_THROWN(bare.attribute(QStringLiteral("href")), html::HtmlError);
        QCOMPARE(items.at(3).firstByTag(QStringLiteral("a")).attribute(QStringLiteral("href")),
                 QStringLiteral("/x?y=1&z"));
        QVERIFY(items.at(1).firstByTag(QStringLiteral("li")).isNull());
        QVERIFY(html::Element().firstByClass(QStringLiteral("x")).isNull());
    }

    void address_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("id");
        QTest::newRow("digits") << "12345"
                                << "12345";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("line break, carriage return, tab") << "200\n0\r2\t"
                                                          << "200%0A0%0D2%09";
        QTest::newRow("blanks and signs") << " 1 2#&?x "
                                          << "%201%202%23%26?x%20";
        QTest::newRow("percent, plus, equals") << "5%41+="
                                               << "5%2541%2B%3D";
        QTest::newRow("non-ASCII") << "用户"
                                   << "%E7%94%A8%E6%88%B7";
    }
    void address()
    {
        QFETCH(QString, user);
        QFETCH(QString, id);
        QCOMPARE(rankingAddress(user), QStringLiteral("https://" SONGLOOM_SERVICE_HOST "/#/user/songs/rank?id=") + id);
    }

    void storeRanking_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");
        const QString a = item("1", "One", "- A"), b = item("2", "Two", "- B"), c = item("3", "Three", "- C");
        QTest::newRow("in list order") << page(a + b + c)
                                       << QStringList{QStringLiteral("1|One| A"), QStringLiteral("2|Two| B"),
                                                      QStringLiteral("3|Three| C")}
                                       << QStringList{};
        QTest::newRow("empty list") << page(QString()) << QStringList{} << QStringList{};
        QTest::newRow("li at any depth")
            << QStringLiteral("<div class='g-wrap p-prf'><div class='m-record'><div class='j-flag'><div><ol>") + a
                + QStringLiteral("</ol></div><table><tr><td><ul>") + b
                + QStringLiteral("</ul></td></tr></table></div></div></div>")
            << QStringList{QStringLiteral("1|One| A"), QStringLiteral("2|Two| B")} << QStringList{};
        QTest::newRow("hyphens and character references")
            << page(item("7", "Rock &amp; Roll &lt;Live&gt; &#39;99", "- Jean-Luc&nbsp;&amp; Co-op -"))
            << QStringList{QStringLiteral("7|Rock & Roll <Live> '99| JeanLuc\u00a0& Coop ")} << QStringList{};
        QTest::newRow("every id marker removed")
            << page(item("1/song?id=2", "T", "x")) << QStringList{QStringLiteral("12|T|x")} << QStringList{};
        QTest::newRow("ids beyond 64 bits refused, the next stored")
            << page(item("9223372036854775807", "Max", "x") + item("9223372036854775808", "Over", "x")
                    + item("100000000000000000000", "Far", "x") + item("-9223372036854775809", "Under", "x") + c)
            << QStringList{QStringLiteral("9223372036854775807|Max|x"), QStringLiteral("3|Three| C")}
            << QStringList{
                   QStringLiteral(" inset db error:  song id 9223372036854775808 is outside the 64-bit integer range"),
                   QStringLiteral(
                       " inset db error:  song id 100000000000000000000 is outside the 64-bit integer range"),
                   QStringLiteral(
                       " inset db error:  song id -9223372036854775809 is outside the 64-bit integer range")};
        QTest::newRow("no link: later entries not stored")
            << page(a + b + QStringLiteral("<li><span class='txt'>bare</span><span class='s-fc8'>- X</span></li>") + c)
            << QStringList{QStringLiteral("1|One| A"), QStringLiteral("2|Two| B")}
            << QStringList{QStringLiteral("unknown error:  no a element")};
        QTest::newRow("no artist") << page(
            a + QStringLiteral("<li><span class='txt'><a href='/song?id=9'>N</a></span></li>") + b)
                                   << QStringList{QStringLiteral("1|One| A")}
                                   << QStringList{QStringLiteral("unknown error:  no \"s-fc8\" element")};
        QTest::newRow("no txt") << page(QStringLiteral("<li><a href='/song?id=9'>N</a><i class='s-fc8'>x</i></li>") + a)
                                << QStringList{} << QStringList{QStringLiteral("unknown error:  no \"txt\" element")};
        QTest::newRow("no href") << page(
            a + QStringLiteral("<li><span class='txt'><a>N</a></span><i class='s-fc8'>x</i></li>"))
                                 << QStringList{QStringLiteral("1|One| A")}
                                 << QStringList{QStringLiteral("unknown error:  element has no attribute \"href\"")};
    }
    void storeRanking()
    {
        QFETCH(QString, html);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        TestDir dir;
        ::storeRanking(QStringLiteral("42"), html);
        QCOMPARE(storedRows(QStringLiteral("42")), rows);
        QCOMPARE(m_out.text(), messages.isEmpty() ? QString() : messages.join(u'\n') + u'\n');
    }

    void failedInsertIsReportedAndSkipped()
    {
        TestDir dir;
        QFile trigger(dir.filePath(QStringLiteral("refuse.sql")));
        QVERIFY(trigger.open(QIODevice::WriteOnly));
        trigger.write("CREATE TRIGGER refuse BEFORE INSERT ON musics WHEN NEW.music_id = 2 "
                      "BEGIN SELECT RAISE(ABORT, 'refused for test'); END;");
        trigger.close();
        runSqlScript(dir.filePath(QStringLiteral("data/data.db")), trigger.fileName());
        ::storeRanking(QStringLiteral("42"),
                       page(item("1", "One", "A") + item("2", "Two", "B") + item("3", "Three", "C")));
        QCOMPARE(storedRows(QStringLiteral("42")),
                 (QStringList{QStringLiteral("1|One|A"), QStringLiteral("3|Three|C")}));
        QVERIFY2(m_out.text().startsWith(QStringLiteral(" inset db error:  ")), qPrintable(m_out.text()));
        QVERIFY2(m_out.text().contains(QStringLiteral("refused for test")), qPrintable(m_out.text()));
        QCOMPARE(m_out.text().count(u'\n'), 1);
    }

    // Markup nested deeper than any real page fails at once with a clear
    // description, however it nests; a deep but ordinary page still works.
    void deepMarkup_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("failure");
        const int deep = 100000;
        const QString tooDeep = QStringLiteral("more than 1024 deep");
        const auto times = [](const char *markup, int n) { return QString::fromUtf8(markup).repeated(n); };
        QTest::newRow("closed divs") << times("<div>", deep) + times("</div>", deep) << tooDeep;
        QTest::newRow("never closed") << times("<span class='a'>", deep) << tooDeep;
        // End tags that the tree builder ignores or works around keep their
        // elements open.
        QTest::newRow("end tag behind a block") << times("<span><div></span>", deep) << tooDeep;
        QTest::newRow("formatting around a block") << times("<b><div></b>", deep) << tooDeep;
        QTest::newRow("behind a script") << QStringLiteral("<SCRIPT>x = '<div>';</script >") + times("<b>", deep)
                                         << tooDeep;
        QTest::newRow("behind a stray quote") << QStringLiteral("<x '>") + times("<div>", deep) << tooDeep;
        QTest::newRow("behind a comment ended by --!>")
            << QStringLiteral("<!-- a --!>") + times("<i>", deep) << tooDeep;
        QTest::newRow("500 deep around the list")
            << times("<div>", 500) + page(item("1", "One", "- A")) + times("</div>", 500) << QString();
        QTest::newRow("many open items and paragraphs")
            << page(item("1", "One", "- A") + times("<li><p>x", deep)) << QString();
        QTest::newRow("svg shapes closed by />") << page(item("1", "One", "- A") + QStringLiteral("<svg>")
                                                         + times("<path d='M0 0'/>", deep) + QStringLiteral("</svg>"))
                                                 << QString();
    }
    void deepMarkup()
    {
        QFETCH(QString, html);
        QFETCH(QString, failure);
        TestDir dir;
        try {
            ::storeRanking(QStringLiteral("42"), html);
            QVERIFY2(failure.isEmpty(), "the page was taken");
            QCOMPARE(storedRows(QStringLiteral("42")).value(0), QStringLiteral("1|One| A"));
        } catch (const html::HtmlError &e) {
            QVERIFY2(!failure.isEmpty() && QString::fromUtf8(e.what()).contains(failure), e.what());
        }
    }

    // The bound is exact: 1024 nested elements parse, 1025 are refused.
    void depthBound_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("parses");
        QTest::newRow("1024 deep") << 1024 << true;
        QTest::newRow("1025 deep") << 1025 << false;
    }
    void depthBound()
    {
        QFETCH(int, depth);
        QFETCH(bool, parses);
        const QString markup = QStringLiteral("<div>").repeated(depth) + QStringLiteral("</div>").repeated(depth);
        bool parsed = false;
        try {
            const html::Document page(markup);
            parsed = !page.root().firstByTag(QStringLiteral("div")).isNull();
        } catch (const html::HtmlError &) {
        }
        QCOMPARE(parsed, parses);
    }

    void pageWithoutList_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("missing");
        const QString li = item("1", "One", "A");
        QTest::newRow("no structure") << "<p>private ranking</p>"
                                      << "\"g-wrap p-prf\"";
        QTest::newRow("names in another order")
            << QStringLiteral("<div class='p-prf g-wrap'><div class='m-record'><div class='j-flag'>") + li
                + QStringLiteral("</div></div></div>")
            << "\"g-wrap p-prf\"";
        QTest::newRow("record outside the wrap") << QStringLiteral("<div class='m-record'><div class='j-flag'>") + li
                + QStringLiteral("</div></div><div class='g-wrap p-prf'></div>")
                                                 << "\"m-record\"";
        QTest::newRow("no flag") << QStringLiteral("<div class='g-wrap p-prf'><div class='m-record'>") + li
                + QStringLiteral("</div></div>")
                                 << "\"j-flag\"";
    }
    void pageWithoutList()
    {
        QFETCH(QString, html);
        QFETCH(QString, missing);
        TestDir dir;
        try {
            ::storeRanking(QStringLiteral("42"), html);
            QFAIL("a page without the list was accepted");
        } catch (const std::exception &e) {
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("no %1 element").arg(missing));
        }
        QCOMPARE(storedRows(QStringLiteral("42")), QStringList{});
        QCOMPARE(m_out.text(), QString());
    }

private:
    ConsoleCapture m_out;
};

SONGLOOM_TEST_MAIN(TestRanking)
#include "test_ranking.moc"
