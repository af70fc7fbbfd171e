#include "test_main.h"
#include "testdir.h"
#include "window_run_support.h"

#include "processes.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>

#include <csignal>

namespace {

// Where a widget of a strip stands, in window coordinates.
QRect inWindow(MyMainForm *window, QWidget *widget)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

// Answers at once with a lyric for every id of the range.
QJsonObject lyricsFor(int first, int count, double delay = 0)
{
    QJsonObject lyrics;
    for (int id = first; id < first + count; ++id) {
        QJsonObject entry = lrc(QStringLiteral("[00:01]歌 %1").arg(id));
        if (delay > 0)
            entry.insert(QStringLiteral("delay"), delay);
        lyrics.insert(QString::number(id), entry);
    }
    return lyrics;
}

QSet<int> range(int first, int count)
{
    QSet<int> ids;
    for (int id = first; id < first + count; ++id)
        ids.insert(id);
    return ids;
}

// The ids the fake service was asked lyrics for, from request `from` on.
QStringList requestedLyrics(const FakeService &fake, int from = 0)
{
    QStringList ids;
    const QList<QJsonObject> requests = fake.requests();
    const QRegularExpression id(QStringLiteral("[?&]id=(\\d+)"));
    for (int i = from; i < requests.size(); ++i) {
        const QString target = requests.at(i).value(QStringLiteral("target")).toString();
        if (target.startsWith(QStringLiteral("/api/song/lyric")))
            ids << id.match(target).captured(1);
    }
    return ids;
}

// A ranking page held back long enough to stop the run while its browser
// waits for it; ChromeDriver from Debian and a home whose browser trusts the
// fake service.
struct SlowRanking {
    SlowRanking()
        : fake(QJsonObject{{QStringLiteral("101"),
                            QJsonObject{{QStringLiteral("delay"), 20},
                                        {QStringLiteral("entries"),
                                         QJsonArray{QJsonObject{{QStringLiteral("id"), QStringLiteral("1")},
                                                                {QStringLiteral("title"), QStringLiteral("晴天")},
                                                                {QStringLiteral("artist"), QStringLiteral("- A")}}}}}}},
               QJsonObject(), kServicePort),
          home(qgetenv("HOME"))
    {
        qputenv("HOME", QFile::encodeName(FakeService::trustingHome()));
    }
    ~SlowRanking()
    {
        qputenv("HOME", home);
        for (qint64 pid : ownBrowserPids())
            ::kill(pid_t(pid), SIGKILL);
    }
    bool requested() const
    {
        for (const QJsonObject &request : fake.requests())
            if (request.value(QStringLiteral("target")).toString().startsWith(QStringLiteral("/ranking")))
                return true;
        return false;
    }
    FakeService fake;
    QByteArray home;
};

} // namespace

// Stopping a run from the window: the 停止 button beside a running bar,
// against real workers, a real browser and the fake service on the
// compiled-in port.
class TestWindowStop : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    // Shown only while the run goes, right of the running text, which ends
    // before it; in the free space right of the console, centred on its bar.
    void stopButtonPlace_data()
    {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QPoint>("centre");
        QTest::newRow("lyric run") << QStringLiteral("lyricProgress") << QPoint(1075, 245);
        QTest::newRow("Songs run") << QStringLiteral("songsProgress") << QPoint(1075, 291);
    }

    void stopButtonPlace()
    {
        QFETCH(QString, strip);
        QFETCH(QPoint, centre);
        TestDir dir;
        storeSongs(QStringLiteral("101"), 1001, 6, range(1001, 6));
        FakeService lyrics(lyricsFor(1001, 6, 1), kServicePort);
        WorkerOutput workerOutput;
        RunWindow w;
        auto *shown = w->findChild<StatusStrip *>(strip);
        QPushButton *stop = shown->stopButton();
        QVERIFY(!stop->isVisible());
        w->user_idEdit->setText(QStringLiteral("101"));
        // No driver: the Songs run fails soon after it showed its bar.
        w.click(strip == QStringLiteral("lyricProgress") ? w->lyricSpider_Button : w->musicSpider_Button);
        QTRY_VERIFY(shown->bar()->isVisible());
        QVERIFY(stop->isVisible());
        QVERIFY(stop->isEnabled());
        QCOMPARE(stop->text(), QStringLiteral("停止"));
        const QRect place = inWindow(w.window.get(), stop);
        QCOMPARE(place.size(), QSize(60, 24));
        QVERIFY2((place.center() - centre).manhattanLength() <= 8,
                 qPrintable(QStringLiteral("%1, %2").arg(place.center().x()).arg(place.center().y())));
        QVERIFY(place.right() < 1120);
        QVERIFY(inWindow(w.window.get(), shown->label()).right() < place.left());
        // The running text is not cut, nor for an hour-long run of a long ranking.
        QVERIFY(shown->label()->toolTip().isEmpty());
        QVERIFY(shown->label()->fontMetrics().horizontalAdvance(QStringLiteral("歌词 9999 / 9999 首, 3599 秒"))
                <= shown->label()->width());
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(shown), 30000);
        QVERIFY(!stop->isVisible());
    }

    // A stop in the middle of a lyric run: no further song is requested, the
    // bar ends with the stopped outcome, the workers end, no lyric is lost or
    // stored twice, and the next run fetches exactly the songs still missing.
    void stopLyricRun()
    {
        TestDir dir;
        const int songs = 60;
        storeSongs(QStringLiteral("u1"), 1001, songs, range(1001, songs));
        FakeService fake(lyricsFor(1001, songs), kServicePort);
        WorkerOutput workerOutput;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        w->user_idEdit->setText(QStringLiteral("u1"));
        w.click(w->lyricSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(requestedLyrics(fake).size() >= 4, 20000);
        QVERIFY(strip->stopButton()->isVisible());
        strip->stopButton()->click();
        QVERIFY(!strip->stopButton()->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(lyricWorkers().isEmpty(), 10000);
        const QRegularExpressionMatch outcome =
            QRegularExpression(QStringLiteral("\\A已停止: (\\d+) 首歌词, (\\d+) 首未处理, \\d+ 秒\\z"))
                .match(fullText(strip->label()));
        QVERIFY2(outcome.hasMatch(), qPrintable(fullText(strip->label())));
        QVERIFY(!strip->showsFailure());
        QVERIFY(!strip->stopButton()->isVisible());
        const int stored = outcome.captured(1).toInt();
        QCOMPARE(stored + outcome.captured(2).toInt(), songs);
        QVERIFY(stored < songs);

        // Every song asked for has its lyric, once.
        const QStringList first = requestedLyrics(fake);
        QCOMPARE(first.size(), stored);
        QStringList withLyric;
        for (const RowRecord &row : get_lyrics())
            withLyric << row.value(QStringLiteral("music_id")).toString();
        withLyric.sort();
        QStringList asked = first;
        asked.sort();
        QCOMPARE(withLyric, asked);

        // The next run asks for exactly the songs still missing.
        const int before = fake.requests().size();
        w.click(w->lyricSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(strip->bar()->isVisible(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 60000);
        QStringList second = requestedLyrics(fake, before);
        QStringList missing;
        for (int id = 1001; id < 1001 + songs; ++id)
            if (!first.contains(QString::number(id)))
                missing << QString::number(id);
        second.sort();
        missing.sort();
        QCOMPARE(second, missing);
        QCOMPARE(get_lyrics().size(), songs);
    }

    // A stop while the browser waits for the ranking page ends the browser at
    // once; the bar ends plainly, and no browser process is left.
    void stopSongsRun()
    {
        TestDir dir;
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/chromedriver"), QStringLiteral("data/chromedriver")));
        SlowRanking ranking;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("songsProgress"));
        w->user_idEdit->setText(QStringLiteral("101"));
        w.click(w->musicSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(ranking.requested(), 30000);
        QVERIFY(!ownBrowserPids().isEmpty());
        strip->stopButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 10000);
        QCOMPARE(fullText(strip->label()), QStringLiteral("已停止: 已存储 0 首歌曲"));
        QVERIFY(!strip->showsFailure());
        QTRY_VERIFY_WITH_TIMEOUT(ownBrowserPids().isEmpty(), 5000);
        QTRY_VERIFY(w.pane().contains(QStringLiteral("job musicSpider failed:")));
    }
};

SONGLOOM_TEST_MAIN(TestWindowStop)
#include "test_window_stop.moc"
