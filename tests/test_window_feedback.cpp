#include "test_main.h"
#include "test_window_support.h"
#include "testdir.h"

#include "fake_service.h"
#include "main/run_feedback.h"
#include "sql_sqlite.h"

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

#include <csignal>

namespace {

QJsonObject lrc(const QString &lyric)
{
    return {{QStringLiteral("json"), QJsonObject{{QStringLiteral("lrc"), QJsonObject{{QStringLiteral("lyric"), lyric}}}}}};
}

const QJsonObject kNoLyric = {{QStringLiteral("json"), QJsonObject{{QStringLiteral("code"), 200}}}};
const QJsonObject kNotJson = {{QStringLiteral("raw"), QStringLiteral("<html>")}};

// Songs first, first + 1, ... of one user; those not in `fetched` already
// have a stored lyric and are skipped without a request or a pause.
void storeSongs(const QString &user, int first, int count, const QSet<int> &fetched)
{
    for (int id = first; id < first + count; ++id) {
        insert_music(user, QString::number(id), QStringLiteral("song"), QStringLiteral("artist"));
        if (!fetched.contains(id))
            insert_lyric(QString::number(id), QStringLiteral("stored"));
    }
}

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

// The whole text of a feedback label, which may show it cut.
QString fullText(const QLabel *label)
{
    return label->toolTip().isEmpty() ? label->text() : label->toolTip();
}

// The strip shows an outcome: its bar has gone and its text stays.
bool showsOutcome(StatusStrip *strip)
{
    return strip->isVisible() && !strip->bar()->isVisible() && !strip->label()->text().isEmpty();
}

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
        StdoutCapture workerOutput;
        ShownWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        QVERIFY(strip && !strip->isVisible());
        strip->setHoldMs(1000);
        BarTrace trace(strip);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w->lyricSpider_Button->click();
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        QVERIFY2(QRegularExpression(QStringLiteral("\\A2 首歌词, 36 首已有, 1 首没有歌词, 1 首失败, \\d+ 秒\\z"))
                     .match(strip->label()->text()).hasMatch(),
                 qPrintable(strip->label()->text()));
        QVERIFY(trace.nonDecreasing());
        QVERIFY(trace.steps.size() > 2);
        QCOMPARE(trace.steps.last(), qMakePair(40, 40));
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
        StdoutCapture workerOutput;
        ShownWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        w->user_idEdit->setText(QStringLiteral("u2"));
        w->lyricSpider_Button->click();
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
        FakeService fake({{QStringLiteral("3001"), lrc(QStringLiteral("一"))},
                          {QStringLiteral("4003"), lrc(QStringLiteral("二"))}},
                         kServicePort);
        StdoutCapture workerOutput;
        ShownWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("lyricProgress"));
        BarTrace trace(strip);
        w->user_idEdit->setText(QStringLiteral("a"));
        w->lyricSpider_Button->click();
        w->user_idEdit->setText(QStringLiteral("b"));
        w->lyricSpider_Button->click();
        QTRY_VERIFY_WITH_TIMEOUT(showsOutcome(strip), 30000);
        QVERIFY2(QRegularExpression(QStringLiteral("\\A2 首歌词, 6 首已有, \\d+ 秒\\z"))
                     .match(strip->label()->text()).hasMatch(),
                 qPrintable(strip->label()->text()));
        QCOMPARE(trace.steps.last(), qMakePair(8, 8));
        waitForLyricJobs();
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
        ShownWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("songsProgress"));
        QVERIFY(strip && !strip->isVisible());
        QList<QPointer<QThread>> runs;
        for (int i = 0; i < clicks; ++i) {
            w->musicSpider_Button->click();
            runs << w->th;
        }
        QVERIFY(strip->isVisible());
        QVERIFY(strip->bar()->isVisible());
        QCOMPARE(strip->bar()->maximum(), 0); // busy, no count
        for (const QPointer<QThread> &run : runs)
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
            {QStringLiteral("101"), QJsonObject{{QStringLiteral("entries"), QJsonArray{entry("1", "晴天"), entry("2", "雨")}}}},
            {QStringLiteral("105"), QJsonObject{{QStringLiteral("structure"), false}}}};
        FakeService fake(users, QJsonObject(), kServicePort);
        const QByteArray home = qgetenv("HOME");
        qputenv("HOME", QFile::encodeName(FakeService::trustingHome()));
        const auto restoreHome = qScopeGuard([home] { qputenv("HOME", home); });
        TestDir dir;
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/chromedriver"), QStringLiteral("data/chromedriver")));
        ShownWindow w;
        auto *strip = w->findChild<StatusStrip *>(QStringLiteral("songsProgress"));
        w->user_idEdit->setText(user);
        w->musicSpider_Button->click();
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
        ShownWindow w;
        w->tabWidget->setCurrentWidget(w->tab_2);
        auto *overlay = w->findChild<QLabel *>(QStringLiteral("cloudBusy"));
        auto *caption = w->findChild<QLabel *>(QStringLiteral("cloudCaption"));
        QVERIFY(overlay && caption && !overlay->isVisible() && !caption->isVisible());
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w->cloudLyric_Button->click();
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
        QTest::addColumn<QString>("field");    // typed once the build has started
        QTest::addColumn<bool>("hasPicture");  // of the field's user, from an earlier run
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
            QVERIFY(picture.save(dir.filePath(QStringLiteral("data/wordcloud/") + field + QStringLiteral("_lyricCloud.png"))));
        }
        ShownWindow w;
        w->tabWidget->setCurrentWidget(w->tab_2);
        w->shapeBox->setCurrentText(QStringLiteral("small.png"));
        QSignalSpy shown(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(QStringLiteral("u1"));
        w->cloudLyric_Button->click();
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
                    difference += qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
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
            QVERIFY2(fullText(caption).startsWith(QStringLiteral("无法读取词云图片 ") + path), qPrintable(fullText(caption)));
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
        ShownWindow w;
        QImage picture(60, 40, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(dir.filePath(QStringLiteral("data/wordcloud/") + shownUser + QStringLiteral("_lyricCloud.png"))));
        QSignalSpy decoded(w.window.get(), &MyMainForm::cloudDecoded);
        w->user_idEdit->setText(shownUser);
        w->showCloud(QStringLiteral("_lyricCloud.png"));
        QVERIFY(decoded.wait(20000));
        QVERIFY(!w->cloud_label->pixmap(Qt::ReturnByValue).isNull());

        // The failing user has no rows: the builder fails at once.
        w->user_idEdit->setText(failingUser);
        w->cloudLyric_Button->click();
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
