// Song spider runs through real Chromium and ChromeDriver against the fake
// music service. The test runs in a private network namespace, so the fake can
// own the compiled-in service port while other tests run.
#include "test_main.h"
#include "testdir.h"
#include "console_capture.h"
#include "fake_service.h"
#include "processes.h"
#include "ranking_rows.h"

#include "console.h"
#include "music_by_songsall.h"
#include "platform/webdriver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// Arguments are UTF-8, like the table that uses them.
QJsonObject entry(const char *id, const char *title, const char *artist, const char *omit = nullptr)
{
    QJsonObject e{{QStringLiteral("id"), QString::fromUtf8(id)},
                  {QStringLiteral("title"), QString::fromUtf8(title)},
                  {QStringLiteral("artist"), QString::fromUtf8(artist)}};
    if (omit)
        e.insert(QStringLiteral("omit"), QString::fromUtf8(omit));
    return e;
}

QJsonObject user(const QJsonArray &entries, bool structure = true)
{
    return {{QStringLiteral("structure"), structure}, {QStringLiteral("entries"), entries}};
}

// Living browser and driver processes started by this test. The test is the
// subreaper of everything it starts, so an orphaned browser still counts.
int browserProcesses()
{
    return ownBrowserPids().size();
}

// Ends whatever browser this test's processes left behind, so that one
// failing test does not fail the next ones too.
class LeftoverBrowsers {
public:
    ~LeftoverBrowsers()
    {
        for (qint64 pid : ownBrowserPids())
            ::kill(pid_t(pid), SIGKILL);
    }
};

const char kSongsRun[] = "--songs-run";

// One song spider run in a process of its own, in the working directory it
// is started in: `--songs-run USER_ID`. For the test that kills it.
int songsRunRole(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], kSongsRun) != 0)
        return -1;
    QCoreApplication app(argc, argv);
    try {
        musicSpider(QString::fromUtf8(argv[2]));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "songs run: %s\n", e.what());
        return 1;
    }
    return 0;
}

const QString kStart = QStringLiteral("开始爬 歌曲 信息...");
const QString kEnd = QStringLiteral("结束爬 歌曲 信息...");
const QString kTook = QStringLiteral("爬歌曲耗时： <s> 秒");
QString counted(int n)
{
    return QStringLiteral("歌曲数量: %1").arg(n);
}

} // namespace

class TestRankingBrowser : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(prctl(PR_SET_CHILD_SUBREAPER, 1) == 0);
        const QJsonArray five{entry("501", "First", "- A"), entry("502", "Second", "- B"),
                              entry("503", "Third", "- C", "link"), entry("504", "Fourth", "- D"),
                              entry("505", "Fifth", "- E")};
        const QJsonObject users{
            {QStringLiteral("101"),
             user({entry("1001", "晴天", "- 周某"), entry("1002", "Song Two", "- Band"),
                   entry("1003", "Three", "- Trio")})},
            {QStringLiteral("102"), user(five)},
            {QStringLiteral("103"),
             user({entry("77", "Rock & Roll <Live> \"1999\" &amp;", "- Jean-Luc & <The> Co-op")})},
            {QStringLiteral("104"), user({})},
            {QStringLiteral("105"), user({entry("1", "x", "- y")}, false)},
            {QString(), user({entry("9", "Empty id", "- Nobody")})},
            // Unencoded, Chromium would strip the line break and load 20002.
            {QStringLiteral("20002"), user({entry("2002", "Wrong user", "- Other")})},
            {QStringLiteral("200\n02"), user({entry("2003", "Typed user", "- Self")})},
            {QStringLiteral("5%41 #&x"), user({entry("5041", "Signs", "- Self")})},
            // Held back long enough to kill the run while it waits for it.
            {QStringLiteral("106"),
             QJsonObject{{QStringLiteral("structure"), true},
                         {QStringLiteral("entries"), QJsonArray()},
                         {QStringLiteral("delay"), 25}}},
        };
        m_fake = std::make_unique<FakeService>(users, QJsonObject(), kServicePort);

        m_home = FakeService::trustingHome();
        qputenv("HOME", QFile::encodeName(m_home));
        QVERIFY(m_tmp.isValid());
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
    }

    void cleanupTestCase() { m_fake.reset(); }

    void init()
    {
        QCOMPARE(browserProcesses(), 0);
        m_out.clear();
        console::setOut(&m_out);
    }

    void cleanup()
    {
        console::setOut(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(browserProcesses(), 0, 5000);
    }

    void run_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("ranking stored in order")
            << "101"
            << QStringList{QStringLiteral("1001|晴天| 周某"), QStringLiteral("1002|Song Two| Band"),
                           QStringLiteral("1003|Three| Trio")}
            << QStringList{kStart, counted(3), kEnd, kTook};
        QTest::newRow("entry without link")
            << "102" << QStringList{QStringLiteral("501|First| A"), QStringLiteral("502|Second| B")}
            << QStringList{kStart, QStringLiteral("unknown error:  no a element"), counted(2), kEnd, kTook};
        QTest::newRow("hyphens and markup in names")
            << "103" << QStringList{QStringLiteral("77|Rock & Roll <Live> \"1999\" &amp;| JeanLuc & <The> Coop")}
            << QStringList{kStart, counted(1), kEnd, kTook};
        QTest::newRow("empty list") << "104" << QStringList{} << QStringList{kStart, counted(0), kEnd, kTook};
        QTest::newRow("empty user id") << "" << QStringList{QStringLiteral("9|Empty id| Nobody")}
                                       << QStringList{kStart, counted(1), kEnd, kTook};
        QTest::newRow("line break in the id") << "200\n02" << QStringList{QStringLiteral("2003|Typed user| Self")}
                                              << QStringList{kStart, counted(1), kEnd, kTook};
        QTest::newRow("percent, blank, signs in the id")
            << "5%41 #&x" << QStringList{QStringLiteral("5041|Signs| Self")}
            << QStringList{kStart, counted(1), kEnd, kTook};
    }
    void run()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        TestDir dir;
        linkDriver();
        const QStringList tempBefore = tempEntries();
        musicSpider(user);
        QCOMPARE(storedRows(user), rows);
        QCOMPARE(m_out.lines(), messages);
        // The browser's temporary files went with it.
        QCOMPARE(tempEntries(), tempBefore);
    }

    void failure_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<bool>("driver");
        QTest::addColumn<bool>("trusted");
        QTest::addColumn<QString>("error");
        QTest::newRow("page without the list") << "105" << true << true << "no \"g-wrap p-prf\" element";
        QTest::newRow("untrusted certificate") << "101" << true << false << "no such frame: g_iframe";
        QTest::newRow("no driver") << "101" << false << true << "cannot start";
    }
    void failure()
    {
        QFETCH(QString, user);
        QFETCH(bool, driver);
        QFETCH(bool, trusted);
        QFETCH(QString, error);
        TestDir dir;
        if (driver)
            linkDriver();
        // A home without the test CA: the browser must refuse the fake's certificate.
        QTemporaryDir bareHome;
        if (!trusted)
            qputenv("HOME", QFile::encodeName(bareHome.path()));
        QString failure;
        try {
            musicSpider(user);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        qputenv("HOME", QFile::encodeName(m_home));
        QVERIFY2(failure.contains(error), qPrintable(failure));
        QCOMPARE(storedRows(user), QStringList{});
        QCOMPARE(m_out.lines(), QStringList{kStart});
    }

    void overlappingRuns()
    {
        TestDir dir;
        linkDriver();
        QThread *other = QThread::create([] { musicSpider(QStringLiteral("102")); });
        other->start();
        musicSpider(QStringLiteral("101"));
        QVERIFY(other->wait(60000));
        delete other;
        QCOMPARE(storedRows(QStringLiteral("101")).size(), 3);
        QCOMPARE(storedRows(QStringLiteral("102")).size(), 2);
        QCOMPARE(m_out.lines().count(kStart), 2);
        QCOMPARE(m_out.lines().count(kTook), 2);
    }

    // A program killed in the middle of a run takes its driver and browsers
    // with it, also when its driver guard was killed first. The run is held
    // at the ranking page, which the fake holds back.
    void killedRunLeavesNoBrowser_data()
    {
        QTest::addColumn<bool>("guardFirst");
        QTest::newRow("program killed") << false;
        QTest::newRow("guard killed, then the program") << true;
    }
    void killedRunLeavesNoBrowser()
    {
        QFETCH(bool, guardFirst);
        TestDir dir;
        linkDriver();
        const LeftoverBrowsers leftovers;
        QProcess run;
        run.setProgram(QCoreApplication::applicationFilePath());
        run.setArguments({QString::fromLatin1(kSongsRun), QStringLiteral("106")});
        run.setWorkingDirectory(dir.path());
        run.setStandardOutputFile(QProcess::nullDevice());
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const int requestsBefore = rankingRequests(QStringLiteral("106"));
        run.start();
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(rankingRequests(QStringLiteral("106")) > requestsBefore, 30000);
        QVERIFY(browserProcesses() >= 2);
        if (guardFirst) {
            qint64 guard = 0;
            for (const ProcessEntry &process : processes())
                if (process.parent == run.processId() && process.arguments.contains("--songloom-driver-guard"))
                    guard = process.pid;
            QVERIFY(guard > 0);
            QCOMPARE(::kill(pid_t(guard), SIGKILL), 0);
        }
        QCOMPARE(::kill(pid_t(run.processId()), SIGKILL), 0);
        QVERIFY(run.waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(browserProcesses(), 0, 10000);
    }

    // A stop ends the run's browser at once and the run with
    // MusicSpiderStopped; a run started afterwards is not affected.
    void stopEndsRun()
    {
        TestDir dir;
        linkDriver();
        const LeftoverBrowsers leftovers;
        // How the run ended, written on its thread.
        std::mutex outcomeMutex;
        QString outcome = QStringLiteral("not ended");
        const int requestsBefore = rankingRequests(QStringLiteral("106"));
        std::unique_ptr<QThread> held(QThread::create([&] {
            QString ended = QStringLiteral("ended without a failure");
            try {
                musicSpider(QStringLiteral("106"));
            } catch (const MusicSpiderStopped &) {
                ended = QStringLiteral("stopped");
            } catch (const std::exception &e) {
                ended = QString::fromUtf8(e.what());
            }
            std::lock_guard<std::mutex> lock(outcomeMutex);
            outcome = ended;
        }));
        // However the test ends, the run is over before its variables go.
        const auto joined = qScopeGuard([&held] {
            stopMusicSpiders();
            held->wait();
        });
        held->start();
        QTRY_VERIFY_WITH_TIMEOUT(rankingRequests(QStringLiteral("106")) > requestsBefore, 30000);
        QVERIFY(browserProcesses() >= 2);
        QElapsedTimer clock;
        clock.start();
        stopMusicSpiders();
        const bool ended = held->wait(10000);
        qInfo("stop to the run's end: %lld ms", clock.elapsed());
        QVERIFY(ended);
        {
            std::lock_guard<std::mutex> lock(outcomeMutex);
            QCOMPARE(outcome, QStringLiteral("stopped"));
        }
        QCOMPARE(browserProcesses(), 0);
        QCOMPARE(m_out.lines(), QStringList{kStart});

        musicSpider(QStringLiteral("101"));
        QCOMPARE(storedRows(QStringLiteral("101")).size(), 3);
    }

    // A driver that dies by itself takes its browsers with it too: the guard
    // ends what it leaves behind.
    void killedDriverLeavesNoBrowser()
    {
        TestDir dir;
        linkDriver();
        const LeftoverBrowsers leftovers;
        BrowserOptions options;
        options.headless = true;
        WebDriver browser(QDir::current().absoluteFilePath(QStringLiteral("data/chromedriver")), options);
        qint64 driver = 0;
        for (const ProcessEntry &process : processes())
            if (process.name == "chromedriver" && ownBrowserPids().contains(process.pid))
                driver = process.pid;
        QVERIFY(driver > 0);
        QVERIFY(browserProcesses() >= 2);
        QCOMPARE(::kill(pid_t(driver), SIGKILL), 0);
        QTRY_COMPARE_WITH_TIMEOUT(browserProcesses(), 0, 10000);
        QVERIFY_EXCEPTION_THROWN(browser.navigate(QStringLiteral("about:blank")), WebDriverError);
    }

    // Closing the window abandons a running job: its browser must end with
    // the event loop, and the job's next browser step fails instead of hanging.
    void quitEndsAbandonedBrowser()
    {
        TestDir dir;
        linkDriver();
        BrowserOptions options;
        options.headless = true;
        WebDriver browser(QDir::current().absoluteFilePath(QStringLiteral("data/chromedriver")), options);
        QVERIFY(browserProcesses() > 0);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        QTRY_COMPARE_WITH_TIMEOUT(browserProcesses(), 0, 10000);
        QVERIFY_EXCEPTION_THROWN(browser.navigate(QStringLiteral("about:blank")), WebDriverError);
    }

private:
    int rankingRequests(const QString &user) const
    {
        const QString target = QStringLiteral("/ranking?id=") + user;
        int count = 0;
        for (const QJsonObject &request : m_fake->requests())
            count += request.value(QStringLiteral("target")).toString() == target;
        return count;
    }

    QStringList tempEntries() const
    {
        return QDir(m_tmp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden | QDir::System);
    }

    static void linkDriver()
    {
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/chromedriver"), QStringLiteral("data/chromedriver")));
    }

    QTemporaryDir m_tmp;
    QString m_home;
    std::unique_ptr<FakeService> m_fake;
    ConsoleCapture m_out;
};

SONGLOOM_TEST_MAIN_WITH(TestRankingBrowser, songsRunRole)
#include "test_ranking_browser.moc"
