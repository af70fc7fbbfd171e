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
#include <mutex>
#include <thread>

namespace {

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

QStringList idsOf(const QList<QJsonObject> &requests)
{
    QStringList ids;
    for (const QJsonObject &request : requests)
        ids.append(QUrlQuery(QUrl(request.value(QStringLiteral("target")).toString()).query())
                       .queryItemValue(QStringLiteral("id")));
    ids.sort();
    return ids;
}

QStringList requestedIds(const FakeService &fake)
{
    return idsOf(fake.requests());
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

// The state the lyric jobs of this process end with, once the last ends.
class RunEnd {
public:
    RunEnd()
    {
        QObject::connect(
            &LyricProgress::instance(), &LyricProgress::finished, &m_context,
            [this](const LyricRunState &state) {
                std::lock_guard<std::mutex> lock(m_mutex);
                m_state = state;
                m_ended = true;
            },
            Qt::DirectConnection);
    }
    bool ended() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_ended;
    }
    LyricRunState state() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_state;
    }

private:
    mutable std::mutex m_mutex;
    LyricRunState m_state;
    bool m_ended = false;
    QObject m_context;
};

QStringList storedIds()
{
    QStringList ids;
    for (const RowRecord &row : get_lyrics())
        ids.append(row.value(QStringLiteral("music_id")).toString());
    ids.sort();
    return ids;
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

    // The batches as counted at the start: 34 rows each in the store's own
    // order, the user's rows only, and pages that rows stored later leave
    // alone.
    void batchesOfTheRowsAtTheStart_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("sizes");
        QTest::newRow("no song") << 0 << QList<int>{};
        QTest::newRow("one song") << 1 << QList<int>{1};
        QTest::newRow("34 songs") << 34 << QList<int>{34};
        QTest::newRow("35 songs") << 35 << QList<int>{34, 1};
        QTest::newRow("120 songs") << 120 << QList<int>{34, 34, 34, 18};
    }
    void batchesOfTheRowsAtTheStart()
    {
        QFETCH(int, rows);
        QFETCH(QList<int>, sizes);
        TestDir dir;
        // Ids falling, another user's rows between: pages follow the rows'
        // order, not the ids'.
        QStringList ids;
        for (int i = 0; i < rows; ++i) {
            ids << QString::number(9000 - i);
            insert_music(QStringLiteral("u"), ids.last(), QStringLiteral("曲 %1").arg(i), QStringLiteral("a"));
            if (i % 10 == 0)
                insert_music(QStringLiteral("v"), QString::number(100 + i), QStringLiteral("t"), QStringLiteral("a"));
        }
        const QList<LyricBatch> batches = lyricBatches(QStringLiteral("u"));
        for (int id = 1; id <= 40; ++id)
            insert_music(QStringLiteral("u"), QString::number(id), QStringLiteral("later"), QStringLiteral("a"));
        QList<int> batchSizes;
        QStringList paged;
        for (int i = 0; i < batches.size(); ++i) {
            QCOMPARE(batches.at(i).index, i);
            batchSizes << batches.at(i).songs;
            for (const RowRecord &row :
                 get_music_batch(QStringLiteral("u"), batches.at(i).firstRow, batches.at(i).lastRow)) {
                paged << row.value(QStringLiteral("music_id")).toString();
                QCOMPARE(row.value(QStringLiteral("music_name")).toString(),
                         QStringLiteral("曲 %1").arg(paged.size() - 1));
            }
        }
        QCOMPARE(batchSizes, sizes);
        QCOMPARE(paged, ids);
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
        saveLyricBatch(QStringLiteral("42"), lyricBatches(QStringLiteral("42")).at(1));
        QVERIFY2(QRegularExpression(QStringLiteral("\\A线程: 1 页数: 34 歌曲处理数 : 5 start\\n"
                                                   "1036 没有歌词 \\{\"code\":200\\}\\n"
                                                   "1038  internal  error : the lyric answer is not JSON[^\\n]+\\n"
                                                   "线程: 1 完成\\n\\z"))
                     .match(console.text())
                     .hasMatch(),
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
        saveLyricBatch(QStringLiteral("42"), lyricBatches(QStringLiteral("42")).at(0));
        const qint64 took = clock.elapsed();
        const QList<QJsonObject> requests = fake.requests();
        QCOMPARE(requests.size(), 4);
        for (int i = 1; i < requests.size(); ++i) {
            const double gap = requests.at(i).value(QStringLiteral("time")).toDouble()
                - requests.at(i - 1).value(QStringLiteral("time")).toDouble();
            QVERIFY2(gap >= 0.95,
                     qPrintable(QStringLiteral("request %1 came %2 s after the one before").arg(i).arg(gap)));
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

    // A stop in the middle of a run: the songs in flight are stored, no other
    // song is asked for, the workers end, and the run says it was stopped.
    // The next run fetches exactly the songs still missing. 4 batches of 34
    // on 3 workers, 4 songs of each without a lyric, answered after 0.5 s.
    // (Checks stay outside the stdout captures, which would swallow a FAIL.)
    void stopKeepsSongsInFlight()
    {
        TestDir dir;
        QSet<int> withLyric;
        QStringList missing;
        QJsonObject lyrics;
        for (int i = 0; i < 136; ++i) {
            const QString id = QString::number(1001 + i);
            if (i % 34 < 4) {
                missing << id;
                QJsonObject answer = lrc(QStringLiteral("[00:01]歌 ") + id);
                answer.insert(QStringLiteral("delay"), 0.5);
                lyrics.insert(id, answer);
            } else {
                withLyric.insert(1001 + i);
            }
        }
        missing.sort();
        storeSongs(QStringLiteral("42"), 136, withLyric);
        FakeService fake(lyrics, kServicePort);
        ConsoleCapture console;
        RunEnd stopped;
        qint64 stopMs = -1;
        QString workerMessages;
        {
            StdoutCapture workerOutput;
            startJob(QStringLiteral("ls"), [] { lyricSpider(QStringLiteral("42")); });
            if (QTest::qWaitFor([&] { return fake.requests().size() >= 3; }, 20000)) {
                QElapsedTimer sinceStop;
                sinceStop.start();
                stopLyricSpiders();
                waitForLyricJobs();
                stopMs = sinceStop.elapsed();
            }
            waitForLyricJobs();
            workerMessages = workerOutput.text();
        }
        QVERIFY2(stopMs >= 0, "no three songs were asked for");
        // The batch still waiting for a worker is never handed out.
        QVERIFY2(!workerMessages.contains(QStringLiteral("线程: 3 ")), qPrintable(workerMessages));
        qInfo("from the stop to the job's end: %lld ms", stopMs);
        QVERIFY(stopped.ended());
        QVERIFY(stopped.state().stopped);
        QCOMPARE(stopped.state().counted, 136);
        QVERIFY(lyricWorkers().isEmpty());
        const QList<QJsonObject> firstRun = fake.requests();
        const QStringList fetched = idsOf(firstRun);
        // At most the song each worker had in flight, and one it may have
        // asked for as the stop came.
        QVERIFY2(fetched.size() <= 6, qPrintable(fetched.join(QLatin1Char(' '))));
        QCOMPARE(QSet<QString>(fetched.begin(), fetched.end()).size(), fetched.size());
        QStringList stored = storedIds();
        for (const QString &id : missing)
            QCOMPARE(stored.contains(id), fetched.contains(id));

        RunEnd next;
        {
            StdoutCapture workerOutput;
            lyricSpider(QStringLiteral("42"));
        }
        QVERIFY(!next.state().stopped);
        QStringList expected;
        for (const QString &id : missing)
            if (!fetched.contains(id))
                expected << id;
        QCOMPARE(idsOf(fake.requests().mid(firstRun.size())), expected);
        stored = storedIds();
        QCOMPARE(QSet<QString>(stored.begin(), stored.end()).size(), stored.size());
        QCOMPARE(stored.size(), 136);
        QVERIFY(lyricWorkers().isEmpty());
    }

    // Each failed song reaches the window process with its name, the plain
    // words of its failure and the failure's own description; a song the
    // service has no lyric for is no failure.
    void failedSongsInPlainWords()
    {
        ConsoleCapture console;
        const QString oddName = QStringLiteral("雨 夜\n(live) ");
        RunEnd unreachable;
        {
            TestDir dir;
            insert_music(QStringLiteral("42"), QStringLiteral("1001"), oddName, QStringLiteral("a"));
            insert_music(QStringLiteral("42"), QStringLiteral("1002"), QStringLiteral("风"), QStringLiteral("a"));
            // Nobody listens on the service's port.
            StdoutCapture workerOutput;
            lyricSpider(QStringLiteral("42"));
        }
        QList<SongFailure> failures = unreachable.state().songFailures;
        QCOMPARE(unreachable.state().failed, 2);
        QCOMPARE(failures.size(), 2);
        QCOMPARE(failures.at(0).musicId, QStringLiteral("1001"));
        QCOMPARE(failures.at(0).name, oddName);
        QCOMPARE(failures.at(1).musicId, QStringLiteral("1002"));
        QCOMPARE(failures.at(1).name, QStringLiteral("风"));
        for (const SongFailure &failure : failures) {
            QCOMPARE(failure.words, QStringLiteral("连不上音乐服务：请检查网络连接，稍后再试"));
            QVERIFY2(failure.detail.contains(QStringLiteral("47831")), qPrintable(failure.detail));
        }

        TestDir dir;
        for (const char *id : {"1003", "1004", "1005"})
            insert_music(QStringLiteral("42"), QString::fromLatin1(id), QStringLiteral("曲"), QStringLiteral("a"));
        const QJsonObject busy{{QStringLiteral("status"), 503}, {QStringLiteral("raw"), QStringLiteral("busy")}};
        FakeService fake({{QStringLiteral("1003"), busy},
                          {QStringLiteral("1004"), answer({{QStringLiteral("lrc"), QJsonObject()}})},
                          {QStringLiteral("1005"), kNoLyric}},
                         kServicePort);
        RunEnd answered;
        {
            StdoutCapture workerOutput;
            lyricSpider(QStringLiteral("42"));
        }
        QCOMPARE(answered.state().noLyric, 1);
        failures = answered.state().songFailures;
        QCOMPARE(failures.size(), 2);
        QCOMPARE(failures.at(0).musicId, QStringLiteral("1003"));
        QCOMPARE(failures.at(0).name, QStringLiteral("曲"));
        QCOMPARE(failures.at(0).words, QStringLiteral("音乐服务返回了错误状态 503：请稍后再试"));
        QVERIFY2(failures.at(0).detail.startsWith(QStringLiteral("the lyric answer is not JSON (HTTP status 503)")),
                 qPrintable(failures.at(0).detail));
        QCOMPARE(failures.at(1).musicId, QStringLiteral("1004"));
        QCOMPARE(failures.at(1).words, QStringLiteral("音乐服务的回答无法识别：请稍后再试"));
        QCOMPARE(failures.at(1).detail, QStringLiteral("the lyric answer's \"lrc\" holds no \"lyric\" text"));
    }

    // Songs stored for the user while the run pages through its songs are
    // left for the next run: every song counted at the start is handled once
    // and no other. Batches 0-2 each wait for one slow answer, so batch 3
    // reads its page after the new rows are in.
    void rowsAddedDuringRunWaitForTheNext()
    {
        TestDir dir;
        QSet<int> withLyric;
        for (int id = 1001; id <= 1103; ++id)
            withLyric.insert(id);
        QJsonObject lyrics;
        for (int id : {1001, 1035, 1069, 1103}) {
            withLyric.remove(id);
            QJsonObject answer = lrc(QStringLiteral("[00:01]歌"));
            answer.insert(QStringLiteral("delay"), 1.5);
            lyrics.insert(QString::number(id), answer);
        }
        storeSongs(QStringLiteral("42"), 103, withLyric);
        FakeService fake(lyrics, kServicePort);
        ConsoleCapture console;
        RunEnd end;
        bool added = false;
        {
            StdoutCapture workerOutput;
            startJob(QStringLiteral("ls"), [] { lyricSpider(QStringLiteral("42")); });
            if (QTest::qWaitFor([&] { return fake.requests().size() >= 3; }, 20000)) {
                for (int id = 2001; id <= 2060; ++id)
                    insert_music(QStringLiteral("42"), QString::number(id), QStringLiteral("新"), QStringLiteral("a"));
                added = true;
            }
            waitForLyricJobs();
        }
        QVERIFY2(added, "the first three batches asked for nothing");
        QCOMPARE(end.state().counted, 103);
        QCOMPARE(end.state().handled(), 103);
        QCOMPARE(requestedIds(fake),
                 (QStringList{QStringLiteral("1001"), QStringLiteral("1035"), QStringLiteral("1069"),
                              QStringLiteral("1103")}));
    }
};

SONGLOOM_TEST_MAIN(TestLyricSpider)
#include "test_lyric_spider.moc"
