// Song spider runs through real Chromium and ChromeDriver against the fake
// music service. The test runs in a private network namespace, so the fake can
// own the compiled-in service port while other tests run.
#include "test_main.h"
#include "testdir.h"
#include "console_capture.h"
#include "ranking_rows.h"

#include "console.h"
#include "music_by_songsall.h"
#include "platform/webdriver.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

// The messages written, with the run's seconds made comparable.
QStringList lines(const ConsoleCapture &console)
{
    QStringList result = console.text().split(u'\n', Qt::SkipEmptyParts);
    static const QRegularExpression seconds(QStringLiteral("^(爬歌曲耗时： )\\d+( 秒)$"));
    for (QString &line : result)
        line.replace(seconds, QStringLiteral("\\1N\\2"));
    return result;
}

QJsonObject entry(const QString &id, const QString &title, const QString &artist, const QString &omit = QString())
{
    QJsonObject e{{"id", id}, {"title", title}, {"artist", artist}};
    if (!omit.isEmpty())
        e.insert("omit", omit);
    return e;
}

QJsonObject user(const QJsonArray &entries, bool structure = true)
{
    return {{"structure", structure}, {"entries", entries}};
}

// Living browser and driver processes started by this test. The test is the
// subreaper of everything it starts, so an orphaned browser still counts.
QList<int> browserPids()
{
    QMap<int, int> parent;
    QMap<int, bool> isBrowser;
    for (const QString &pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString line = QString::fromUtf8(stat.readAll());
        const int open = line.indexOf(u'('), close = line.lastIndexOf(u')');
        if (open < 0 || close < 0)
            continue;
        const QStringList rest = line.mid(close + 2).split(u' ');
        parent[pid.toInt()] = rest.value(1).toInt();
        isBrowser[pid.toInt()] = line.mid(open + 1, close - open - 1).startsWith(QStringLiteral("chrom"))
                                 && rest.value(0) != QStringLiteral("Z");
    }
    QList<int> pids;
    for (auto it = isBrowser.cbegin(); it != isBrowser.cend(); ++it) {
        if (!it.value())
            continue;
        for (int p = parent.value(it.key()); p > 1; p = parent.value(p)) {
            if (p == getpid()) {
                pids.append(it.key());
                break;
            }
        }
    }
    return pids;
}

int browserProcesses()
{
    return browserPids().size();
}

// Ends whatever browser this test's processes left behind, so that one
// failing test does not fail the next ones too.
class LeftoverBrowsers {
public:
    ~LeftoverBrowsers()
    {
        for (int pid : browserPids())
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
const QString kTook = QStringLiteral("爬歌曲耗时： N 秒");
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
        QVERIFY(m_tmp.isValid());
        const QString certs = m_tmp.filePath(QStringLiteral("certs"));
        QCOMPARE(QProcess::execute(QStringLiteral("bash"),
                                   {sourcePath(QStringLiteral("tools/fake_service/make_certs.sh")), certs}),
                 0);
        m_home = certs + QStringLiteral("/home");
        QDir().mkpath(m_tmp.filePath(QStringLiteral("tmp")));
        qputenv("TMPDIR", QFile::encodeName(m_tmp.filePath(QStringLiteral("tmp"))));
        qputenv("HOME", QFile::encodeName(m_home));

        const QJsonArray five{entry("501", "First", "- A"), entry("502", "Second", "- B"),
                              entry("503", "Third", "- C", "link"), entry("504", "Fourth", "- D"),
                              entry("505", "Fifth", "- E")};
        const QJsonObject users{
            {"101", user({entry("1001", "晴天", "- 周某"), entry("1002", "Song Two", "- Band"),
                          entry("1003", "Three", "- Trio")})},
            {"102", user(five)},
            {"103", user({entry("77", "Rock & Roll <Live> \"1999\" &amp;", "- Jean-Luc & <The> Co-op")})},
            {"104", user({})},
            {"105", user({entry("1", "x", "- y")}, false)},
            {"", user({entry("9", "Empty id", "- Nobody")})},
            // Unencoded, Chromium would strip the line break and load 20002.
            {"20002", user({entry("2002", "Wrong user", "- Other")})},
            {"200\n02", user({entry("2003", "Typed user", "- Self")})},
            {"5%41 #&x", user({entry("5041", "Signs", "- Self")})},
            {"106", QJsonObject{{"structure", true}, {"entries", QJsonArray{}}, {"delay", 25}}},
        };
        QFile data(m_tmp.filePath(QStringLiteral("data.json")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write(QJsonDocument(QJsonObject{{"users", users}, {"lyrics", QJsonObject{}}}).toJson());
        data.close();

        m_fake.setProgram(QStringLiteral("/usr/bin/python3"));
        m_fake.setArguments({sourcePath(QStringLiteral("tools/fake_service/fake_service.py")),
                             QStringLiteral("--port"), QStringLiteral("47831"), QStringLiteral("--certs"), certs,
                             QStringLiteral("--data"), data.fileName(), QStringLiteral("--request-log"),
                             m_tmp.filePath(QStringLiteral("requests.log"))});
        m_fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_fake.start();
        // The line may arrive in pieces: wait for all of it.
        while (!m_fake.canReadLine())
            QVERIFY(m_fake.waitForReadyRead(10000));
        QCOMPARE(m_fake.readLine().trimmed(), QByteArray("READY 47831"));
    }

    void cleanupTestCase()
    {
        m_fake.terminate();
        m_fake.waitForFinished(5000);
    }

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
            << "101" << QStringList{"1001|晴天| 周某", "1002|Song Two| Band", "1003|Three| Trio"}
            << QStringList{kStart, counted(3), kEnd, kTook};
        QTest::newRow("entry without link")
            << "102" << QStringList{"501|First| A", "502|Second| B"}
            << QStringList{kStart, "unknown error:  no a element", counted(2), kEnd, kTook};
        QTest::newRow("hyphens and markup in names")
            << "103" << QStringList{"77|Rock & Roll <Live> \"1999\" &amp;| JeanLuc & <The> Coop"}
            << QStringList{kStart, counted(1), kEnd, kTook};
        QTest::newRow("empty list") << "104" << QStringList{} << QStringList{kStart, counted(0), kEnd, kTook};
        QTest::newRow("empty user id") << "" << QStringList{"9|Empty id| Nobody"}
                                       << QStringList{kStart, counted(1), kEnd, kTook};
        QTest::newRow("line break in the id") << "200\n02" << QStringList{"2003|Typed user| Self"}
                                              << QStringList{kStart, counted(1), kEnd, kTook};
        QTest::newRow("percent, blank, signs in the id") << "5%41 #&x" << QStringList{"5041|Signs| Self"}
                                                         << QStringList{kStart, counted(1), kEnd, kTook};
    }
    void run()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, rows);
        QFETCH(QStringList, messages);
        TestDir dir;
        linkDriver();
        musicSpider(user);
        QCOMPARE(storedRows(user), rows);
        QCOMPARE(lines(m_out), messages);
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
        QCOMPARE(lines(m_out), QStringList{kStart});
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
        QCOMPARE(lines(m_out).count(kStart), 2);
        QCOMPARE(lines(m_out).count(kTook), 2);
    }

    // A program killed in the middle of a run takes its driver and browsers
    // with it. The run is held at the ranking page, which the fake holds back.
    void killedRunLeavesNoBrowser()
    {
        TestDir dir;
        linkDriver();
        const LeftoverBrowsers leftovers;
        QProcess run;
        run.setProgram(QCoreApplication::applicationFilePath());
        run.setArguments({QString::fromLatin1(kSongsRun), QStringLiteral("106")});
        run.setWorkingDirectory(dir.path());
        run.setStandardOutputFile(QProcess::nullDevice());
        run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        run.start();
        QVERIFY(run.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(rankingRequested(QStringLiteral("106")), 30000);
        QVERIFY(browserProcesses() >= 2);
        QCOMPARE(::kill(pid_t(run.processId()), SIGKILL), 0);
        QVERIFY(run.waitForFinished(5000));
        QTRY_COMPARE_WITH_TIMEOUT(browserProcesses(), 0, 10000);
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
    bool rankingRequested(const QString &user) const
    {
        QFile log(m_tmp.filePath(QStringLiteral("requests.log")));
        return log.open(QIODevice::ReadOnly)
               && log.readAll().contains("\"/ranking?id=" + QUrl::toPercentEncoding(user) + '"');
    }

    static void linkDriver()
    {
        QVERIFY(QFile::link(QStringLiteral("/usr/bin/chromedriver"), QStringLiteral("data/chromedriver")));
    }

    QTemporaryDir m_tmp;
    QString m_home;
    QProcess m_fake;
    ConsoleCapture m_out;
};

SONGLOOM_TEST_MAIN_WITH(TestRankingBrowser, songsRunRole)
#include "test_ranking_browser.moc"
