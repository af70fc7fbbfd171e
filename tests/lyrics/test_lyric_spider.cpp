#include "test_main.h"
#include "testdir.h"

#include "fake_service.h"
#include "job.h"
#include "lyric_by_music.h"
#include "sql_sqlite.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <thread>

namespace {

// Fake service answers.
QJsonObject answer(const QJsonObject &json, const QString &encoding = QStringLiteral("identity"))
{
    return {{QStringLiteral("json"), json}, {QStringLiteral("encoding"), encoding}};
}

QJsonObject lrc(const QString &lyric, const QString &encoding = QStringLiteral("identity"))
{
    return answer({{QStringLiteral("lrc"), QJsonObject{{QStringLiteral("lyric"), lyric}}}}, encoding);
}

const QJsonObject kNoLyric = answer({{QStringLiteral("code"), 200}});
const QJsonObject kNotJson = {{QStringLiteral("raw"), QStringLiteral("<html>")}};

// Songs 1001, 1002, ... of one user, in ranking order; those in `withLyric`
// already have a stored lyric.
void storeSongs(const QString &user, int count, const QSet<int> &withLyric = {})
{
    for (int i = 0; i < count; ++i) {
        const int id = 1001 + i;
        insert_music(user, QString::number(id), QStringLiteral("song"), QStringLiteral("artist"));
        if (withLyric.contains(id))
            insert_lyric(QString::number(id), QStringLiteral("stored"));
    }
}

QStringList requestedIds(const FakeService &fake)
{
    QStringList ids;
    for (const QJsonObject &request : fake.requests())
        ids.append(QUrlQuery(QUrl(request.value(QStringLiteral("target")).toString()).query())
                       .queryItemValue(QStringLiteral("id")));
    ids.sort();
    return ids;
}

QString storedLyric(int id)
{
    for (const RowRecord &row : get_lyrics())
        if (row.value(QStringLiteral("music_id")).toInt() == id)
            return row.value(QStringLiteral("lyric")).toString();
    return QString();
}

// Workers write item by item to one terminal, so messages of different
// workers mix: compare what was written, not in which order.
QString sortedCharacters(QString text)
{
    std::sort(text.begin(), text.end());
    return text;
}

// The job's own messages around whatever `middle` matches.
QRegularExpression jobMessages(const QString &middle)
{
    const QString stamp = QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\n");
    return QRegularExpression(QStringLiteral("\\A开始爬 歌词 信息\\.\\.\\.\\n") + stamp + middle
                              + QStringLiteral("结束爬 歌词 信息\\.\\.\\.\\n") + stamp
                              + QStringLiteral("爬歌词耗时： \\d+ 秒\\n\\z"));
}

// Watches this process's lyric workers while a job runs: the most seen at
// once, and optionally kills one as soon as `killWhen` holds.
class WorkerWatch {
public:
    explicit WorkerWatch(std::function<bool()> killWhen = {})
        : m_thread([this, killWhen] {
              while (!m_stop) {
                  const QList<qint64> workers = lyricWorkers();
                  m_most = std::max(m_most.load(), int(workers.size()));
                  if (killWhen && !m_killed && workers.size() == 3 && killWhen()) {
                      ::kill(pid_t(workers.first()), SIGKILL);
                      m_killed = true;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(10));
              }
          })
    {
    }
    ~WorkerWatch() { stop(); }
    void stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    int most() const { return m_most; }
    bool killed() const { return m_killed; }

private:
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_most{0};
    std::atomic<bool> m_killed{false};
    std::thread m_thread;
};

} // namespace

// The lyric spider with real worker processes (this test binary started as
// workers) against the fake service, inside a private network namespace.
class TestLyricSpider : public QObject {
    Q_OBJECT
private slots:
    // 70 songs make batches of 34, 34 and 2; only songs without a lyric are
    // fetched; the user id travels to the workers intact. (The workers'
    // messages: batchMessages and failingBatchesEndSilently.)
    void fetchesMissingLyrics()
    {
        TestDir dir;
        const QString user = QStringLiteral("7 x\n€#");
        QSet<int> withLyric;
        for (int id = 1001; id <= 1070; ++id)
            withLyric.insert(id);
        for (int id : {1001, 1002, 1035, 1069, 1070})
            withLyric.remove(id);
        storeSongs(user, 70, withLyric);
        const QJsonObject credited = lrc(QStringLiteral("[00:01]作曲：乙\n[00:02]雨"), QStringLiteral("gzip"));
        FakeService fake({{QStringLiteral("1001"), credited},
                          {QStringLiteral("1002"), kNoLyric},
                          {QStringLiteral("1035"), lrc(QStringLiteral("[00:01]风"), QStringLiteral("deflate"))},
                          {QStringLiteral("1069"), kNotJson},
                          {QStringLiteral("1070"), lrc(QStringLiteral("la\nthanks:"))}},
                         kServicePort);
        const QList<qint64> before = lyricWorkers();
        ConsoleCapture console;
        {
            StdoutCapture workerOutput;
            WorkerWatch watch;
            // As the window does it: a job thread, then the wait at the end.
            startJob(QStringLiteral("ls"), [user] { lyricSpider(user); });
            QTRY_VERIFY(console.text().contains(QStringLiteral("开始")));
            waitForLyricJobs();
            watch.stop();
            QCOMPARE(watch.most(), 3);
        }
        QVERIFY(before.isEmpty());
        QVERIFY(lyricWorkers().isEmpty());
        QVERIFY2(jobMessages(QStringLiteral("歌曲总数 : 70 开始\\n")).match(console.text()).hasMatch(),
                 qPrintable(console.text()));
        QCOMPARE(requestedIds(fake),
                 (QStringList{QStringLiteral("1001"), QStringLiteral("1002"), QStringLiteral("1035"),
                              QStringLiteral("1069"), QStringLiteral("1070")}));
        QCOMPARE(storedLyric(1001), QStringLiteral("雨"));
        QCOMPARE(storedLyric(1035), QStringLiteral("风"));
        QCOMPARE(get_lyrics().size(), 65 + 2);
    }

    // One batch run in this process, so its messages arrive unmixed: start,
    // the storing fetcher's own message, the song failures, end.
    void batchMessages()
    {
        TestDir dir;
        storeSongs(QStringLiteral("42"), 39, {1035, 1037});
        FakeService fake({{QStringLiteral("1036"), kNoLyric},
                          {QStringLiteral("1038"), kNotJson},
                          {QStringLiteral("1039"), lrc(QStringLiteral("[00:01]雨"))}},
                         kServicePort);
        ConsoleCapture console;
        saveLyricBatch(QStringLiteral("42"), 1);
        QVERIFY2(QRegularExpression(QStringLiteral(
                     "\\A线程: 1 页数: 34 歌曲处理数 : 5 start\\n"
                     "1036 没有歌词 \\{\"code\":200\\}\\n"
                     "1038  internal  error : the lyric answer is not JSON[^\\n]+\\n"
                     "线程: 1 完成\\n\\z")).match(console.text()).hasMatch(),
                 qPrintable(console.text()));
        QCOMPARE(requestedIds(fake),
                 (QStringList{QStringLiteral("1036"), QStringLiteral("1038"), QStringLiteral("1039")}));
        QCOMPARE(storedLyric(1039), QStringLiteral("雨"));
    }

    // Every fetched song costs its worker a second, whatever became of it:
    // stored, no lyric, a failed request. Songs with a lyric cost nothing.
    void pausesOneSecondPerFetchedSong()
    {
        TestDir dir;
        storeSongs(QStringLiteral("42"), 5, {1002});
        FakeService fake({{QStringLiteral("1001"), lrc(QStringLiteral("[00:01]雨"))},
                          {QStringLiteral("1003"), kNoLyric},
                          {QStringLiteral("1004"), kNotJson},
                          {QStringLiteral("1005"), lrc(QStringLiteral("[00:01]风"))}},
                         kServicePort);
        ConsoleCapture console;
        QElapsedTimer clock;
        clock.start();
        saveLyricBatch(QStringLiteral("42"), 0);
        const qint64 took = clock.elapsed();
        const QList<QJsonObject> requests = fake.requests();
        QCOMPARE(requests.size(), 4);
        for (int i = 1; i < requests.size(); ++i) {
            const double gap = requests.at(i).value(QStringLiteral("time")).toDouble()
                               - requests.at(i - 1).value(QStringLiteral("time")).toDouble();
            QVERIFY2(gap >= 0.95, qPrintable(QStringLiteral("request %1 came %2 s after the one before").arg(i).arg(gap)));
        }
        // The last song's pause too.
        QVERIFY2(took >= 3950, qPrintable(QString::number(took)));
    }

    void noSongs()
    {
        TestDir dir;
        ConsoleCapture console;
        WorkerWatch watch;
        lyricSpider(QStringLiteral("nobody"));
        watch.stop();
        QCOMPARE(watch.most(), 0);
        QVERIFY2(jobMessages(QStringLiteral("没有找到该用户信息\\n")).match(console.text()).hasMatch(),
                 qPrintable(console.text()));
    }

    void oneSongStartsThreeWorkers()
    {
        TestDir dir;
        storeSongs(QStringLiteral("42"), 1);
        FakeService fake({{QStringLiteral("1001"), lrc(QStringLiteral("[00:01]一"))}}, kServicePort);
        ConsoleCapture console;
        WorkerWatch watch;
        {
            StdoutCapture workerOutput;
            lyricSpider(QStringLiteral("42"));
        }
        watch.stop();
        QCOMPARE(watch.most(), 3);
        QCOMPARE(storedLyric(1001), QStringLiteral("一"));
        QVERIFY(lyricWorkers().isEmpty());
    }

    // The lyric test fails in every batch: each ends silently after its start
    // message, the worker serves its next batch, and the job still ends.
    // 120 songs make 4 batches: one worker runs two.
    void failingBatchesEndSilently()
    {
        TestDir dir;
        storeSongs(QStringLiteral("42"), 120);
        runSqlScript(dir.filePath(QStringLiteral("data/data.db")),
                     sourcePath(QStringLiteral("tests/fixtures/drop_lyrics.sql")));
        FakeService fake({}, kServicePort);
        ConsoleCapture console;
        QString workerOutput;
        {
            StdoutCapture stdoutCapture;
            lyricSpider(QStringLiteral("42"));
            workerOutput = stdoutCapture.text();
        }
        QCOMPARE(sortedCharacters(workerOutput),
                 sortedCharacters(QStringLiteral("线程: 0 页数: 0 歌曲处理数 : 34 start\n"
                                                 "线程: 1 页数: 34 歌曲处理数 : 34 start\n"
                                                 "线程: 2 页数: 68 歌曲处理数 : 34 start\n"
                                                 "线程: 3 页数: 102 歌曲处理数 : 18 start\n")));
        QVERIFY(fake.requests().isEmpty());
        QVERIFY(jobMessages(QStringLiteral("歌曲总数 : 120 开始\\n")).match(console.text()).hasMatch());
        QVERIFY(lyricWorkers().isEmpty());
    }

    // A killed worker stops the others at once; the job writes its end.
    void killedWorkerBreaksPool()
    {
        TestDir dir;
        storeSongs(QStringLiteral("42"), 102);
        FakeService fake({}, kServicePort);
        ConsoleCapture console;
        WorkerWatch watch([&fake] { return !fake.requests().isEmpty(); });
        {
            StdoutCapture workerOutput;
            lyricSpider(QStringLiteral("42"));
        }
        watch.stop();
        QVERIFY(watch.killed());
        QVERIFY(lyricWorkers().isEmpty());
        // Left running, each of the other two would have fetched its 34 songs.
        QVERIFY(fake.requests().size() < 34);
        QVERIFY(jobMessages(QStringLiteral("歌曲总数 : 102 开始\\n")).match(console.text()).hasMatch());
    }
};

SONGLOOM_TEST_MAIN(TestLyricSpider)
#include "test_lyric_spider.moc"
