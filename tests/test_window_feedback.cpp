#include "test_main.h"
#include "testdir.h"
#include "window_run_support.h"

#include "main/failed_songs_dialog.h"

#include <QComboBox>
#include <QImageReader>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>

#include <csignal>
#include <optional>

namespace {

// Every value and range the strip's bar went through, in order.
struct BarTrace {
    explicit BarTrace(StatusStrip *strip)
    {
        QObject::connect(strip->bar(), &QProgressBar::valueChanged, strip,
                         [this, strip](int value) { steps << QPair<int, int>(value, strip->bar()->maximum()); });
    }
    bool nonDecreasing() const
    {
        for (int i = 1; i < steps.size(); ++i)
            if (steps.at(i).first < steps.at(i - 1).first)
                return false;
        return true;
    }
    QList<QPair<int, int>> steps; // (value, maximum)
};

void killOneLyricWorker()
{
    QTRY_COMPARE_WITH_TIMEOUT(lyricWorkers().size(), 3, 10000);
    QCOMPARE(::kill(pid_t(lyricWorkers().first()), SIGKILL), 0);
}

} // namespace

// What the window says while its jobs run: the lyric progress (real worker
// processes against the fake service on the compiled-in port, inside a
// private network namespace), the Songs busy state and the cloud tab.
class TestWindowFeedback : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { Q_INIT_RESOURCE(icon); }

    // 40 songs, 36 with a lyric already: the bar counts every handled song,
    // skipped, stored, without lyric or failed, and then shows the outcome.
    void lyricProgressToSuccess()
    {
        TestDir dir;
        storeSongs(QStringLiteral("u1"), 1001, 40, {1001, 1002, 1003, 1040});
        FakeService fake({{QStringLiteral("1001"), lrc(QStringLiteral("[00:01]雨"))},
                          {QStringLiteral("1002"), kNoLyric},
                          {QStringLiteral("1003"), kNotJson},
                          {QStringLiteral("1040"), lrc(QStringLiteral("[00:01]风"))}},
                         kServicePort);
        WorkerOutput workerOutput;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        QVERIFY(strip && !strip->isVisible());
        strip->setHoldMs(1000);
        BarTrace trace(strip);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w.click(w->lyricSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        QVERIFY2(QRegularExpression(QStringLiteral("\\A2 首歌词, 36 首已有, 1 首没有歌词, "
                                                   "1 首失败：音乐服务的回答无法识别：请稍后再试 \\(.+\\), \\d+ 秒\\z"))
                     .match(fullText(strip->label()))
                     .hasMatch(),
                 qPrintable(fullText(strip->label())));
        QVERIFY(trace.nonDecreasing());
        QVERIFY(trace.steps.size() > 2);
        QCOMPARE(trace.steps.last(), qMakePair(40, 40));
        // It waits for its failed song to be looked at.
        emit strip->detailsLink()->linkActivated(QStringLiteral("details"));
        QTRY_VERIFY_WITH_TIMEOUT(!strip->isVisible(), 5000);
        waitForLyricJobs();
        // The workers' own output carries their messages, never the notes.
        // Workers write each item on its own, so two batches' messages may
        // interleave item by item: look for items, not whole lines.
        QVERIFY(workerOutput.text().contains(QStringLiteral("页数:")));
        QVERIFY(!workerOutput.text().contains(QStringLiteral("progress")));
    }

    // A killed worker breaks the pool: the bar ends with that outcome, the
    // songs never handled counted as such, instead of standing still.
    void lyricProgressOnBrokenPool()
    {
        TestDir dir;
        QSet<int> all;
        for (int id = 2001; id <= 2102; ++id)
            all.insert(id);
        storeSongs(QStringLiteral("u2"), 2001, 102, all);
        FakeService fake({}, kServicePort);
        WorkerOutput workerOutput;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        w->user_idEdit->setText(QStringLiteral("u2"));
        w.click(w->lyricSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(!fake.requests().isEmpty(), 20000);
        killOneLyricWorker();
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        const QString outcome = fullText(strip->label());
        QVERIFY2(outcome.contains(QStringLiteral("首未处理")), qPrintable(outcome));
        QVERIFY2(outcome.contains(QStringLiteral("歌词进程意外退出")), qPrintable(outcome));
        waitForLyricJobs();
    }

    // Two jobs at once make one count: the bar's range holds both users'
    // songs, and the outcome comes once, when the second has ended.
    void lyricProgressOfOverlappingJobs()
    {
        TestDir dir;
        storeSongs(QStringLiteral("a"), 3001, 5, {3001});
        storeSongs(QStringLiteral("b"), 4001, 3, {4003});
        FakeService fake(
            {{QStringLiteral("3001"), lrc(QStringLiteral("一"))}, {QStringLiteral("4003"), lrc(QStringLiteral("二"))}},
            kServicePort);
        WorkerOutput workerOutput;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        BarTrace trace(strip);
        w->user_idEdit->setText(QStringLiteral("a"));
        w.click(w->lyricSpider_Button);
        w->user_idEdit->setText(QStringLiteral("b"));
        w.click(w->lyricSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        QVERIFY2(QRegularExpression(QStringLiteral("\\A2 首歌词, 6 首已有, \\d+ 秒\\z"))
                     .match(strip->label()->text())
                     .hasMatch(),
                 qPrintable(strip->label()->text()));
        QCOMPARE(trace.steps.last(), qMakePair(8, 8));
        waitForLyricJobs();
    }

    // The outcome line of a finished run as the strip shows it, and whether
    // it shows as a failure; a run with failed songs offers their list.
    void lyricOutcome_data()
    {
        QTest::addColumn<LyricRunState>("state");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<bool>("failure");
        const auto run = [](qlonglong counted, qlonglong stored, qlonglong skipped, qlonglong noLyric,
                            QList<SongFailure> failures = {}) {
            LyricRunState state;
            state.counted = counted;
            state.stored = stored;
            state.skipped = skipped;
            state.noLyric = noLyric;
            state.failed = failures.size();
            state.songFailures = failures;
            state.startedMs = 1000;
            state.endedMs = 7900;
            return state;
        };
        const QString refused = QStringLiteral("连不上音乐服务：请检查网络连接，稍后再试");
        const SongFailure refused1{QStringLiteral("11"), QStringLiteral("雨"), refused,
                                   QStringLiteral("Couldn't connect to server (127.0.0.1)")};
        const SongFailure refused2{QStringLiteral("12"), QStringLiteral("风"), refused,
                                   QStringLiteral("Couldn't connect to server (again)")};
        const SongFailure status{QStringLiteral("13"), QStringLiteral("晴天"),
                                 QStringLiteral("音乐服务返回了错误状态 503：请稍后再试"), QStringLiteral("HTTP 503")};
        const SongFailure unknown{QStringLiteral("14"), QString(), QString(), QStringLiteral("credit line loops")};

        QTest::newRow("all fetched") << run(3, 2, 1, 0) << QStringLiteral("2 首歌词, 1 首已有, 6 秒") << false;
        QTest::newRow("without lyric") << run(3, 0, 0, 3) << QStringLiteral("0 首歌词, 3 首没有歌词, 6 秒") << false;
        QTest::newRow("songs left unhandled, no job failure")
            << run(10, 4, 2, 0) << QStringLiteral("4 首歌词, 2 首已有, 4 首未处理, 6 秒") << true;
        QTest::newRow("one cause")
            << run(32, 0, 30, 0, {refused1, refused2})
            << QStringLiteral("0 首歌词, 30 首已有, 2 首失败：%1 (Couldn't connect to server (127.0.0.1)), 6 秒")
                   .arg(refused)
            << true;
        QTest::newRow("the most common of two causes")
            << run(3, 0, 0, 0, {status, refused1, refused2})
            << QStringLiteral("0 首歌词, 3 首失败，其中 2 首：%1 (Couldn't connect to server (127.0.0.1)), 6 秒")
                   .arg(refused)
            << true;
        QTest::newRow("equally common: the earliest")
            << run(2, 0, 0, 0, {status, refused1})
            << QStringLiteral("0 首歌词, 2 首失败，其中 1 首：音乐服务返回了错误状态 503：请稍后再试 (HTTP 503), 6 秒")
            << true;
        QTest::newRow("nothing known but the description")
            << run(1, 0, 0, 0, {unknown}) << QStringLiteral("0 首歌词, 1 首失败：credit line loops, 6 秒") << true;

        LyricRunState stopped = run(100, 5, 10, 0);
        stopped.stopped = true;
        QTest::newRow("stopped") << stopped << QStringLiteral("已停止: 5 首歌词, 10 首已有, 85 首未处理, 6 秒")
                                 << false;
        LyricRunState stoppedWithFailure = run(100, 5, 10, 0, {status});
        stoppedWithFailure.stopped = true;
        QTest::newRow("stopped, a song failed")
            << stoppedWithFailure
            << QStringLiteral(
                   "已停止: 5 首歌词, 10 首已有, 1 首失败：音乐服务返回了错误状态 503：请稍后再试 (HTTP 503), "
                   "84 首未处理, 6 秒")
            << true;
        LyricRunState broken = run(102, 3, 0, 0);
        broken.jobFailures << QStringLiteral("一个歌词进程意外退出");
        QTest::newRow("job failure") << broken << QStringLiteral("3 首歌词, 99 首未处理, 6 秒; 一个歌词进程意外退出")
                                     << true;
    }

    void lyricOutcome()
    {
        QFETCH(LyricRunState, state);
        QFETCH(QString, outcome);
        QFETCH(bool, failure);
        TestDir dir;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        emit LyricProgress::instance().finished(state);
        QTRY_VERIFY(showsOutcome(strip));
        QCOMPARE(fullText(strip->label()), outcome);
        QCOMPARE(strip->showsFailure(), failure);
        QCOMPARE(strip->detailsLink()->isVisible(), !state.songFailures.isEmpty());
    }

    // Real workers report each failed song's cause: the outcome names the
    // most common, and the list has every failed song, in plain words with
    // the failure's own description. A song without lyric is no failure.
    void failureReasonsFromWorkers_data()
    {
        QTest::addColumn<bool>("service"); // none: the connection is refused
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QStringList>("failedIds");
        QTest::addColumn<QString>("words");
        QTest::newRow("HTTP 503")
            << true
            << QStringLiteral(
                   "\\A1 首歌词, 1 首没有歌词, 2 首失败：音乐服务返回了错误状态 503：请稍后再试 \\(.+\\), \\d+ 秒\\z")
            << QStringList{QStringLiteral("5001"), QStringLiteral("5003")}
            << QStringLiteral("音乐服务返回了错误状态 503：请稍后再试");
        QTest::newRow("refused connection")
            << false
            << QStringLiteral("\\A0 首歌词, 4 首失败：连不上音乐服务：请检查网络连接，稍后再试 \\(.+\\), \\d+ 秒\\z")
            << QStringList{QStringLiteral("5001"), QStringLiteral("5002"), QStringLiteral("5003"),
                           QStringLiteral("5004")}
            << QStringLiteral("连不上音乐服务：请检查网络连接，稍后再试");
    }

    void failureReasonsFromWorkers()
    {
        QFETCH(bool, service);
        QFETCH(QString, outcome);
        QFETCH(QStringList, failedIds);
        QFETCH(QString, words);
        TestDir dir;
        storeSongs(QStringLiteral("u5"), 5001, 4, {5001, 5002, 5003, 5004});
        const QJsonObject unavailable{{QStringLiteral("status"), 503}, {QStringLiteral("raw"), QStringLiteral("busy")}};
        std::optional<FakeService> fake;
        if (service)
            fake.emplace(QJsonObject{{QStringLiteral("5001"), unavailable},
                                     {QStringLiteral("5002"), kNoLyric},
                                     {QStringLiteral("5003"), unavailable},
                                     {QStringLiteral("5004"), lrc(QStringLiteral("[00:01]雪"))}},
                         kServicePort);
        WorkerOutput workerOutput;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        w->user_idEdit->setText(QStringLiteral("u5"));
        w.click(w->lyricSpider_Button);
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        QVERIFY2(QRegularExpression(outcome).match(fullText(strip->label())).hasMatch(),
                 qPrintable(fullText(strip->label())));
        QVERIFY(strip->showsFailure());
        emit strip->detailsLink()->linkActivated(QStringLiteral("details"));
        auto *dialog = w->findChild<FailedSongsDialog *>();
        QVERIFY(dialog);
        QTableWidget *table = dialog->table();
        QCOMPARE(table->rowCount(), failedIds.size());
        for (int row = 0; row < failedIds.size(); ++row) {
            QCOMPARE(table->item(row, 0)->text(), failedIds.at(row));
            QCOMPARE(table->item(row, 1)->text(), QStringLiteral("song %1").arg(failedIds.at(row)));
            QCOMPARE(table->item(row, 2)->text(), words);
            QVERIFY(!table->item(row, 3)->text().isEmpty());
        }
        dialog->close();
    }

    // The failed songs' list opens from the outcome line and from 详情; the
    // outcome waits for it, then goes after the hold.
    void failedSongsList_data()
    {
        QTest::addColumn<bool>("byLink");
        QTest::newRow("a click on the outcome line") << false;
        QTest::newRow("the 详情 link") << true;
    }

    void failedSongsList()
    {
        QFETCH(bool, byLink);
        TestDir dir;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        strip->setHoldMs(200);
        LyricRunState state;
        state.counted = 2;
        state.failed = 2;
        state.songFailures = {{QStringLiteral("11"), QStringLiteral("雨"), QStringLiteral("连不上音乐服务"),
                               QStringLiteral("Couldn't connect")},
                              {QStringLiteral("12"), QStringLiteral("风"), QString(), QStringLiteral("loops")}};
        emit LyricProgress::instance().finished(state);
        QTRY_VERIFY(showsOutcome(strip));
        QTest::qWait(400); // past the hold: it waits for the list
        QVERIFY(strip->isVisible());
        QVERIFY(!w->findChild<FailedSongsDialog *>());
        if (byLink)
            emit strip->detailsLink()->linkActivated(QStringLiteral("details"));
        else
            QTest::mouseClick(strip->label(), Qt::LeftButton);
        auto *dialog = w->findChild<FailedSongsDialog *>();
        QVERIFY(dialog && dialog->isVisible());
        QCOMPARE(dialog->table()->rowCount(), 2);
        QCOMPARE(dialog->table()->columnCount(), 4);
        const auto row = [dialog](int row) {
            QStringList cells;
            for (int column = 0; column < 4; ++column)
                cells << dialog->table()->item(row, column)->text();
            return cells;
        };
        QCOMPARE(row(0),
                 (QStringList{QStringLiteral("11"), QStringLiteral("雨"), QStringLiteral("连不上音乐服务"),
                              QStringLiteral("Couldn't connect")}));
        QCOMPARE(row(1), (QStringList{QStringLiteral("12"), QStringLiteral("风"), QString(), QStringLiteral("loops")}));
        QTRY_VERIFY(!strip->isVisible());
        QVERIFY(dialog->isVisible());
        dialog->close();
    }

    // No driver in ./data: each run fails at once. The strip is busy from
    // the click until the last run has ended, then shows the failure.
    void songsBusyState_data()
    {
        QTest::addColumn<int>("clicks");
        QTest::newRow("one run") << 1;
        QTest::newRow("two overlapping runs") << 2;
    }

    void songsBusyState()
    {
        QFETCH(int, clicks);
        TestDir dir;
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("songsProgress"));
        QVERIFY(strip && !strip->isVisible());
        for (int i = 0; i < clicks; ++i)
            w.click(w->musicSpider_Button);
        QVERIFY(strip->isVisible());
        QVERIFY(strip->bar()->isVisible());
        QCOMPARE(strip->bar()->maximum(), 0); // busy, no count
        for (const QPointer<QThread> &run : qAsConst(w.jobs))
            QTRY_VERIFY_WITH_TIMEOUT(run.isNull() || run->isFinished(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 5000);
        // Two reports written at once mix item by item.
        QTRY_COMPARE(w.pane().count(QStringLiteral("job musicSpider failed:")), clicks);
    }

    // Through the browser against the fake's ranking pages: the strip ends
    // with the stored count, or with the failure in plain words.
    void songsOutcome_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a public ranking") << QStringLiteral("101") << QStringLiteral("已存储 2 首歌曲");
        QTest::newRow("a ranking that is not public")
            << QStringLiteral("105")
            << QStringLiteral("找不到该用户的听歌排行：请检查用户 uid，并在隐私设置中把听歌排行设为所有人可见"
                              " (no \"g-wrap p-prf\" element)");
    }

    void songsOutcome()
    {
        QFETCH(QString, user);
        QFETCH(QString, outcome);
        const auto entry = [](const char *id, const char *title) {
            return QJsonObject{{QStringLiteral("id"), QString::fromUtf8(id)},
                               {QStringLiteral("title"), QString::fromUtf8(title)},
                               {QStringLiteral("artist"), QStringLiteral("- A")}};
        };
        const QJsonObject users{
            {QStringLiteral("101"),
             QJsonObject{{QStringLiteral("entries"), QJsonArray{entry("1", "晴天"), entry("2", "雨")}}}},
            {QStringLiteral("105"), QJsonObject{{QStringLiteral("structure"), false}}}};
        FakeService fake(users, QJsonObject(), kServicePort);
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(FakeService::trustingHome()));
        const auto restoreHome = qScopeGuard([home] { qputenv("HOME", home); });
        TestDir dir;
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/chromedriver"), QStringLiteral("data/chromedriver")));
        RunWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("songsProgress"));
        w->user_idEdit->setText(user);
        w.click(w->musicSpider_Button);
        QVERIFY(strip->bar()->isVisible());
        waitForLatestJob(w.window.get());
        QTRY_VERIFY(showsOutcome(strip));
        QCOMPARE(fullText(strip->label()), outcome);
    }

    // A real build: the overlay covers the preview while it runs; then the
    // caption names the file and its pixel size as the file's header gives it.
    void cloudOverlayAndCaption()
    {
        TestDir dir;
        QVERIFY(QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba"))));
        insert_music(QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("song"), QStringLiteral("歌手"));
        insert_lyric(QStringLiteral("1"), QStringLiteral("故事的小黄花\n从出生那年就飘着\n刮风这天 我试过握着你手"));
        RunWindow w;
        w->tabWidget->setCurrentWidget(w->tab_2);
        auto *overlay = w->findChild<QLabel *>(QStringLiteral("cloudBusy"));
        auto *caption = w->findChild<QLabel *>(QStringLiteral("cloudCaption"));
        QVERIFY(overlay && caption && !overlay->isVisible() && !caption->isVisible());
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w.click(w->cloudLyric_Button);
        QVERIFY(overlay->isVisible());
        QCOMPARE(overlay->geometry(), w->cloud_label->geometry());
        QVERIFY(overlay->text().startsWith(QStringLiteral("正在生成词云")));
        QVERIFY2(decoded.wait(60000), qPrintable(w.pane()));
        QVERIFY(!overlay->isVisible());
        const QString path = QStringLiteral("./data/wordcloud/u1_lyricCloud.png");
        const QSize size = QImageReader(path).size();
        QVERIFY(size.isValid());
        QVERIFY(!caption->isHidden());
        QCOMPARE(caption->text(), QStringLiteral("%1, %2 × %3 像素").arg(path).arg(size.width()).arg(size.height()));
        QVERIFY(!w->cloud_label->pixmap(Qt::ReturnByValue).isNull());
        // The picture is shown before the closing messages: the window must
        // outlive the job that writes them.
        waitForLatestJob(w.window.get());
    }

    // After a build the label shows the build's own preview, drawn at the
    // label's size, when the user-id field still names the built user: it is
    // the written file shrunk to the label, near enough. A field changed
    // while the build ran shows the new user's file, or nothing.
    void cloudShownAfterBuild_data()
    {
        QTest::addColumn<QString>("field");   // typed once the build has started
        QTest::addColumn<bool>("hasPicture"); // of the field's user, from an earlier run
        QTest::newRow("field unchanged") << QStringLiteral("u1") << false;
        QTest::newRow("changed to a user with a picture") << QStringLiteral("u2") << true;
        QTest::newRow("changed to a user without one") << QStringLiteral("u3") << false;
    }

    void cloudShownAfterBuild()
    {
        QFETCH(QString, field);
        QFETCH(bool, hasPicture);
        TestDir dir;
        QVERIFY(QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba"))));
        insert_music(QStringLiteral("u1"), QStringLiteral("1"), QStringLiteral("song"), QStringLiteral("歌手"));
        insert_lyric(QStringLiteral("1"), QStringLiteral("故事的小黄花\n从出生那年就飘着\n刮风这天 我试过握着你手"));
        // A small shape keeps the written picture small: 16 x 240x160.
        QImage shape(240, 160, QImage::Format_RGB32);
        shape.fill(Qt::white);
        QPainter(&shape).fillRect(QRect(20, 20, 200, 120), Qt::black);
        QVERIFY(shape.save(dir.filePath(QStringLiteral("data/wordcloud/shape/small.png"))));
        if (hasPicture) {
            QImage picture(60, 40, QImage::Format_RGB32);
            picture.fill(Qt::red);
            QVERIFY(picture.save(
                dir.filePath(QStringLiteral("data/wordcloud/") + field + QStringLiteral("_lyricCloud.png"))));
        }
        RunWindow w;
        w->tabWidget->setCurrentWidget(w->tab_2);
        w->shapeBox->setCurrentText(QStringLiteral("small.png"));
        QSignalSpy shown(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w.click(w->cloudLyric_Button);
        // Before the event loop runs again: the build cannot have ended yet.
        w->user_idEdit->setText(field);
        QVERIFY2(shown.wait(60000), qPrintable(w.pane()));
        auto *caption = w->findChild<QLabel *>(QStringLiteral("cloudCaption"));
        const QString built = QStringLiteral("./data/wordcloud/u1_lyricCloud.png");
        const QString path = QStringLiteral("./data/wordcloud/") + field + QStringLiteral("_lyricCloud.png");
        const QImage image = w->cloud_label->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(QImageReader(built).size(), QSize(3840, 2560));
        if (field == QStringLiteral("u1")) {
            QCOMPARE(caption->text(), QStringLiteral("%1, 3840 × 2560 像素").arg(built));
            QCOMPARE(image.size(), w->cloud_label->size());
            QImageReader reader(built);
            reader.setScaledSize(image.size());
            const QImage file = reader.read().convertToFormat(QImage::Format_RGB32);
            qint64 difference = 0;
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QRgb a = image.pixel(x, y), b = file.pixel(x, y);
                    difference +=
                        qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
                    ink += (a & 0xffffff) != 0xffffff;
                }
            const qint64 pixels = qint64(image.width()) * image.height();
            QVERIFY2(ink > pixels / 100, qPrintable(QString::number(ink)));
            QVERIFY2(difference < 2 * pixels, qPrintable(QString::number(double(difference) / pixels)));
        } else if (hasPicture) {
            QCOMPARE(caption->text(), QStringLiteral("%1, 60 × 40 像素").arg(path));
            QCOMPARE(image.pixelColor(5, 5), QColor(Qt::red));
        } else {
            QVERIFY(image.isNull());
            QVERIFY2(fullText(caption).startsWith(QStringLiteral("无法读取词云图片 ") + path),
                     qPrintable(fullText(caption)));
        }
        waitForLatestJob(w.window.get());
        QVERIFY2(w.pane().contains(QStringLiteral("耗时：")), qPrintable(w.pane()));
    }

    // A failed build clears the preview only when the picture on show is
    // another user's; the caption shows the failure either way.
    void cloudFailureClearsAnotherUsersPicture_data()
    {
        QTest::addColumn<QString>("shownUser");
        QTest::addColumn<QString>("failingUser");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("another user's picture") << QStringLiteral("u1") << QStringLiteral("u2") << true;
        QTest::newRow("the same user's picture") << QStringLiteral("u1") << QStringLiteral("u1") << false;
    }

    void cloudFailureClearsAnotherUsersPicture()
    {
        QFETCH(QString, shownUser);
        QFETCH(QString, failingUser);
        QFETCH(bool, cleared);
        TestDir dir;
        QVERIFY(QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba"))));
        RunWindow w;
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(
            dir.filePath(QStringLiteral("data/wordcloud/") + shownUser + QStringLiteral("_lyricCloud.png"))));
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(shownUser);
        w->showCloud(QStringLiteral("_lyricCloud.png"));
        QVERIFY(decoded.wait(20000));
        QVERIFY(!w->cloud_label->pixmap(Qt::ReturnByValue).isNull());

        // The failing user has no rows: the builder fails at once.
        w->user_idEdit->setText(failingUser);
        w.click(w->cloudLyric_Button);
        waitForLatestJob(w.window.get());
        auto *overlay = w->findChild<QLabel *>(QStringLiteral("cloudBusy"));
        auto *caption = w->findChild<QLabel *>(QStringLiteral("cloudCaption"));
        QTRY_VERIFY(overlay->isHidden());
        QVERIFY(!caption->isHidden());
        const QString report = w.pane().section(QStringLiteral("job cloudLyric failed: "), 1).trimmed();
        QVERIFY2(report.startsWith(QStringLiteral("该用户还没有已存储的歌词")), qPrintable(report));
        QCOMPARE(fullText(caption), report);
        QCOMPARE(w->cloud_label->pixmap(Qt::ReturnByValue).isNull(), cleared);
        QCOMPARE(decoded.size(), 1);
    }
};

SONGLOOM_TEST_MAIN(TestWindowFeedback)
#include "test_window_feedback.moc"
