#include "test_main.h"
#include "test_window_support.h"
#include "testdir.h"

#include "fake_service.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QElapsedTimer>
#include <QTextBrowser>
#include <QTimer>

namespace {

QJsonObject lyric(const QString &timed)
{
    return {
        {QStringLiteral("json"), QJsonObject{{QStringLiteral("lrc"), QJsonObject{{QStringLiteral("lyric"), timed}}}}}};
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
            QSignalSpy finished(w.window.get(), &MyMainForm::searchFinished);
            w->search_lyric->click();
            QVERIFY(finished.wait(30000));
            QCOMPARE(w->music_idEdit->text(), id);
        }
        QCOMPARE(w->lyric_Browser->toPlainText(), shown);
        QCOMPARE(w->lyric_Browser->textCursor().position(), shown.size());
        QVERIFY(!w->lyric_Browser->textCursor().hasSelection());
        QCOMPARE(w.pane(), console);
    }

    // The status line under the result area: hidden after a lookup that
    // shows its text, the failure's description after one that fails.
    void statusLine_data()
    {
        QTest::addColumn<bool>("serviceRuns");
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("failed");
        QTest::newRow("a lyric") << true << QStringLiteral("1") << false;
        QTest::newRow("an answer that is not JSON") << true << QStringLiteral("5") << true;
        QTest::newRow("nothing answers") << false << QStringLiteral("1") << true;
    }

    void statusLine()
    {
        QFETCH(bool, serviceRuns);
        QFETCH(QString, id);
        QFETCH(bool, failed);
        std::unique_ptr<FakeService> fake;
        if (serviceRuns)
            fake = std::make_unique<FakeService>(
                QJsonObject{{QStringLiteral("1"), lyric(QStringLiteral("雨"))},
                            {QStringLiteral("5"), QJsonObject{{QStringLiteral("raw"), QStringLiteral("<html>")}}}},
                kServicePort);
        TestDir dir;
        ShownWindow w;
        auto *status = w->findChild<QLabel *>(QStringLiteral("searchStatus"));
        QVERIFY(status && status->isHidden());
        QSignalSpy finished(w.window.get(), &MyMainForm::searchFinished);
        w->music_idEdit->setText(id);
        w->search_lyric->click();
        QVERIFY(finished.wait(30000));
        QCOMPARE(!status->isHidden(), failed);
        QCOMPARE(w->lyric_Browser->toPlainText().isEmpty(), failed);
        if (failed) {
            // The console keeps its report; the line says the same.
            const QString report = w.pane().section(QLatin1Char('\n'), -2, -2);
            QVERIFY(!report.isEmpty());
            const QString shown = status->toolTip().isEmpty() ? status->text() : status->toolTip();
            QCOMPARE(shown, report);
        }
        w->clear_Button_3->click();
        QVERIFY(status->isHidden());
    }

    // A click while a lookup runs queues the next: the texts land in the
    // order of the clicks, as two lookups in a row on the GUI thread did.
    void clickWhileALookupRuns()
    {
        QJsonObject slow = lyric(QStringLiteral("first"));
        slow.insert(QStringLiteral("delay"), 1);
        FakeService fake({{QStringLiteral("1"), slow}, {QStringLiteral("2"), lyric(QStringLiteral("second"))}},
                         kServicePort);
        TestDir dir;
        ShownWindow w;
        QSignalSpy finished(w.window.get(), &MyMainForm::searchFinished);
        w->music_idEdit->setText(QStringLiteral("1"));
        w->search_lyric->click();
        w->music_idEdit->setText(QStringLiteral("2"));
        w->search_lyric->click();
        QVERIFY(finished.isEmpty()); // the window did not wait for the first
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QCOMPARE(w->lyric_Browser->toPlainText(), QStringLiteral("firstsecond"));
        QCOMPARE(fake.requests().size(), 2);
    }

    // Clear while a long text is being shown: the rest of it is dropped, the
    // lookup ends and the next queued one shows its text alone.
    void clearWhileALongTextIsShown()
    {
        QString timed;
        for (int i = 0; timed.size() < 3000 * 1000; ++i)
            timed += QStringLiteral("城市灯火哦雨天故事啊 la la la %1\n").arg(i);
        FakeService fake({{QStringLiteral("1"), lyric(timed)}, {QStringLiteral("2"), lyric(QStringLiteral("second"))}},
                         kServicePort);
        TestDir dir;
        ShownWindow w;
        w->tabWidget->setCurrentWidget(w->tab_5);
        QSignalSpy finished(w.window.get(), &MyMainForm::searchFinished);
        w->music_idEdit->setText(QStringLiteral("1"));
        w->search_lyric->click();
        w->music_idEdit->setText(QStringLiteral("2"));
        w->search_lyric->click();
        QSignalSpy changed(w->lyric_Browser->document(), &QTextDocument::contentsChanged);
        QVERIFY(changed.wait(30000));
        QVERIFY(finished.isEmpty());
        w->clear_Button_3->click();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, 30000);
        QCOMPARE(w->lyric_Browser->toPlainText(), QStringLiteral("second"));
    }

    // A 15 MB lyric is shown while the event loop keeps turning: a timer
    // ticks between the first text reaching the pane and the end of the
    // lookup. The longest pause between ticks is printed for the record.
    void hugeLyricKeepsTheLoopTurning()
    {
        QString timed;
        const QString line = QStringLiteral("[00:01.00]城市灯火哦雨天故事啊 la la la %1\n");
        for (int i = 0; timed.size() < 9800 * 1000; ++i)
            timed += line.arg(i);
        const int bytes = timed.toUtf8().size();
        QVERIFY2(bytes > 14 * 1000 * 1000 && bytes < 16 * 1000 * 1000, qPrintable(QString::number(bytes)));
        FakeService fake({{QStringLiteral("1"), lyric(timed)}}, kServicePort);
        TestDir dir;
        ShownWindow w;
        w->tabWidget->setCurrentWidget(w->tab_5);
        int ticks = 0;
        int ticksAtFirstText = -1;
        qint64 longestPause = 0;
        QElapsedTimer sinceTick;
        QElapsedTimer showing;
        QTimer timer;
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, [&] {
            longestPause = qMax(longestPause, sinceTick.restart());
            ++ticks;
        });
        connect(w->lyric_Browser->document(), &QTextDocument::contentsChanged, [&] {
            if (ticksAtFirstText < 0) {
                ticksAtFirstText = ticks;
                showing.start();
            }
        });
        QSignalSpy finished(w.window.get(), &MyMainForm::searchFinished);
        w->music_idEdit->setText(QStringLiteral("1"));
        sinceTick.start();
        timer.start();
        w->search_lyric->click();
        QVERIFY(finished.wait(120000));
        const qint64 showingMs = showing.isValid() ? showing.elapsed() : -1;
        const int ticksAtEnd = ticks;
        QTest::qWait(50); // the first tick after the end closes the last pause
        timer.stop();
        qInfo("%d bytes shown in %lld ms; longest pause of the event loop %lld ms", bytes, showingMs, longestPause);
        QVERIFY(ticksAtFirstText >= 0);
        QVERIFY2(ticksAtEnd > ticksAtFirstText, "the event loop did not run while the text was shown");
        const QString shown = w->lyric_Browser->toPlainText();
        QVERIFY(shown.startsWith(QStringLiteral("城市灯火哦雨天故事啊 la la la 0\n")));
        QVERIFY(shown.endsWith(QStringLiteral(" la la la %1").arg(timed.count(QLatin1Char('\n')) - 1)));
        QCOMPARE(shown.count(QLatin1Char('\n')), timed.count(QLatin1Char('\n')) - 1);
        QCOMPARE(w->lyric_Browser->textCursor().position(), w->lyric_Browser->document()->characterCount() - 1);
    }
};

SONGLOOM_TEST_MAIN(TestWindowSearch)
#include "test_window_search.moc"
