#include "test_main.h"
#include "test_window_support.h"
#include "testdir.h"

#include "fake_service.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextBrowser>

namespace {

QJsonObject lyric(const QString &timed)
{
    return {{QStringLiteral("json"), QJsonObject{{QStringLiteral("lrc"),
                                                 QJsonObject{{QStringLiteral("lyric"), timed}}}}}};
}

} // namespace

// The Search tab against the fake service on the host the build names
// (127.0.0.1:47831), inside a private network namespace.
class TestWindowSearch : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    // Each id is typed and searched in turn, with the pane's text selected
    // from its start before every press.
    void lookups_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("console");
        QTest::newRow("one lyric, each line a paragraph")
            << QStringList{QStringLiteral("1")} << QStringLiteral("雨下\nla") << QString();
        QTest::newRow("second lookup follows the first directly")
            << QStringList{QStringLiteral("1"), QStringLiteral("2")} << QStringLiteral("雨下\nlaend\n") << QString();
        QTest::newRow("a text ending in a line break keeps it")
            << QStringList{QStringLiteral("2"), QStringLiteral("1")} << QStringLiteral("end\n雨下\nla") << QString();
        QTest::newRow("no lyric: the message is shown too")
            << QStringList{QStringLiteral("9")} << QStringLiteral("9 has no lyric {\"code\":200,\"nolyric\":true}")
            << QStringLiteral("9 has no lyric {\"code\":200,\"nolyric\":true}\n");
        QTest::newRow("blanks are an id") << QStringList{QStringLiteral(" ")} << QStringLiteral("blank") << QString();
    }

    void lookups()
    {
        QFETCH(QStringList, ids);
        QFETCH(QString, shown);
        QFETCH(QString, console);
        FakeService fake({{QStringLiteral("1"), lyric(QStringLiteral("[00:01.00]雨下\n[00:02.00]la"))},
                          {QStringLiteral("2"), lyric(QStringLiteral("end\nby: x"))},
                          {QStringLiteral(" "), lyric(QStringLiteral("blank"))}},
                         kServicePort);
        TestDir dir;
        ShownWindow w;
        for (const QString &id : ids) {
            QTextCursor selection(w->lyric_Browser->document());
            selection.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            w->lyric_Browser->setTextCursor(selection);
            w->music_idEdit->setText(id);
            w->search_lyric->click();
            QCOMPARE(w->music_idEdit->text(), id);
        }
        QCOMPARE(w->lyric_Browser->toPlainText(), shown);
        QCOMPARE(w->lyric_Browser->textCursor().position(), shown.size());
        QVERIFY(!w->lyric_Browser->textCursor().hasSelection());
        QCOMPARE(w.pane(), console);
    }
};

SONGLOOM_TEST_MAIN(TestWindowSearch)
#include "test_window_search.moc"
