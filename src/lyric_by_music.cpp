#include "lyric_by_music.h"

#include "console.h"
#include "failure_words.h"
#include "lyric_clean.h"
#include "platform/process_pool.h"
#include "sql_sqlite.h"

#include <QDateTime>
#include <QObject>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

namespace {

const int kBatchSize = 34;
const int kWorkers = 3;
const char kWorkerArgument[] = "--songloom-lyric-worker";
const int kPauseMs = 1000;

// The failure of one song in the window's plain words, with its own
// description apart.
SongFailure songFailure(const QString &musicId, const std::exception &e)
{
    const FailureWords words = failureWords(e);
    return {musicId, QString(), words.words, words.detail};
}

// The pause after every fetched song; a stop request of the pool ends it.
void pauseAfterSong()
{
    taskStopRequested(kPauseMs);
}

} // namespace

SongOutcome LyricComment::storeLyric(const QVariant &music_id, SongFailure *failure)
{
    const QString id = music_id.toString();
    const QJsonObject response = requestLyric(headers, id);
    SongOutcome outcome = SongOutcome::Stored;
    if (const std::optional<QString> timed = timedLyricOf(response)) {
        const QString lyric = cleanLyric(*timed);
        try {
            insert_lyric(music_id, lyric);
        } catch (const std::exception &e) {
            console::print({id, QStringLiteral("insert error"), QString::fromUtf8(e.what())});
            if (failure)
                *failure = songFailure(id, e);
            outcome = SongOutcome::Failed;
        }
    } else {
        console::print({id, QStringLiteral("没有歌词"), renderResponse(response)});
        outcome = SongOutcome::NoLyric;
    }
    pauseAfterSong();
    return outcome;
}

QList<LyricBatch> lyricBatches(const QString &user_id)
{
    QList<LyricBatch> batches;
    for (const RowRecord &row : get_music_batches(user_id, kBatchSize))
        batches.append({int(batches.size()), row.value(QStringLiteral("first")).toLongLong(),
                        row.value(QStringLiteral("last")).toLongLong(), row.value(QStringLiteral("num")).toInt()});
    return batches;
}

void saveLyricBatch(const QString &user_id, const LyricBatch &batch)
{
    LyricComment fetcher;
    const QList<RowRecord> page = get_music_batch(user_id, batch.firstRow, batch.lastRow);
    console::print({QStringLiteral("线程:"), QString::number(batch.index), QStringLiteral("页数:"),
                    QString::number(kBatchSize * batch.index), QStringLiteral("歌曲处理数 :"),
                    QString::number(page.size()), QStringLiteral("start")});
    for (const RowRecord &row : page) {
        if (taskStopRequested())
            return;
        const QVariant music_id = row.value(QStringLiteral("music_id"));
        if (try_music(music_id).value(QStringLiteral("num")).toLongLong() != 0) {
            reportTaskProgress(songOutcomeNote(SongOutcome::Skipped));
            continue;
        }
        SongFailure failure;
        SongOutcome outcome;
        try {
            outcome = fetcher.storeLyric(music_id, &failure);
        } catch (const std::exception &e) {
            console::print({music_id.toString(), QStringLiteral(" internal  error : ") + QString::fromUtf8(e.what())});
            failure = songFailure(music_id.toString(), e);
            pauseAfterSong();
            outcome = SongOutcome::Failed;
        }
        if (outcome == SongOutcome::Failed) {
            failure.name = row.value(QStringLiteral("music_name")).toString();
            reportTaskProgress(songFailureNote(failure));
        } else {
            reportTaskProgress(songOutcomeNote(outcome));
        }
    }
    console::print({QStringLiteral("线程:"), QString::number(batch.index), QStringLiteral("完成")});
}

namespace {

// Any characters may stand in a user id, line feeds included: base64 keeps
// the task on one line. The batch's rows travel with its index.
QByteArray batchTask(const QString &user_id, const LyricBatch &batch)
{
    return user_id.toUtf8().toBase64() + ' ' + QByteArray::number(batch.index) + ' '
        + QByteArray::number(batch.firstRow) + ' ' + QByteArray::number(batch.lastRow);
}

void runBatchTask(const QByteArray &task)
{
    const QList<QByteArray> fields = task.split(' ');
    bool ok[3] = {false, false, false};
    LyricBatch batch;
    if (fields.size() == 4) {
        batch.index = fields.at(1).toInt(&ok[0]);
        batch.firstRow = fields.at(2).toLongLong(&ok[1]);
        batch.lastRow = fields.at(3).toLongLong(&ok[2]);
    }
    if (!ok[0] || !ok[1] || !ok[2])
        throw std::invalid_argument("malformed lyric batch task");
    saveLyricBatch(QString::fromUtf8(QByteArray::fromBase64(fields.at(0))), batch);
}

// A running lyric spider job as the stop request finds it. The pool belongs
// to the job's thread, so the request reaches it through `context`, an object
// of that thread, while the pool waits in its event loop.
struct RunningJob {
    QObject context;
    bool stopRequested = false;
    ProcessPool *pool = nullptr;
};

// Guards the list and every job's `stopRequested` and `pool`.
std::mutex g_jobsMutex;
std::condition_variable g_jobsDone;
std::vector<RunningJob *> g_jobs;

// Counts a lyric spider job as running for its whole life, however it ends.
class JobEntry {
public:
    explicit JobEntry(RunningJob &job) : m_job(job)
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        g_jobs.push_back(&m_job);
    }
    ~JobEntry()
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        g_jobs.erase(std::find(g_jobs.begin(), g_jobs.end(), &m_job));
        if (g_jobs.empty())
            g_jobsDone.notify_all();
    }
    bool stopRequested() const
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        return m_job.stopRequested;
    }
    // From now until it is set back to nullptr, a stop request goes to `pool`.
    void setPool(ProcessPool *pool)
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        m_job.pool = pool;
    }

private:
    RunningJob &m_job;
};

} // namespace

void lyricSpider(const QString &user_id)
{
    RunningJob job;
    JobEntry entry(job);
    LyricProgress &progress = LyricProgress::instance();
    progress.jobStarted();
    console::print({QStringLiteral("开始爬 歌词 信息...")});
    const QDateTime start = QDateTime::currentDateTime();
    console::print({console::timestamp(start)});

    QString failure;
    passingFailureTo(
        [&] {
            const QList<LyricBatch> batches = lyricBatches(user_id);
            qlonglong songs = 0;
            for (const LyricBatch &batch : batches)
                songs += batch.songs;
            if (songs == 0) {
                console::print({QStringLiteral("没有找到该用户信息")});
                failure = noStoredSongsWords(QStringLiteral("没有找到该用户信息"));
            } else {
                console::print({QStringLiteral("歌曲总数 :"), QString::number(songs), QStringLiteral("开始")});
                progress.songsCounted(songs);
                if (entry.stopRequested())
                    return;
                ProcessPool pool(kWorkers, {QString::fromLatin1(kWorkerArgument)});
                pool.setProgressHandler([&progress](const QByteArray &note) {
                    SongOutcome outcome;
                    SongFailure songFailure;
                    if (parseSongOutcomeNote(note, &outcome, &songFailure))
                        progress.songHandled(outcome, songFailure);
                });
                for (const LyricBatch &batch : batches)
                    pool.submit(batchTask(user_id, batch));
                entry.setPool(&pool);
                // A request that came before the pool was known.
                if (entry.stopRequested())
                    pool.stop();
                const bool ended = pool.shutdownAndWait();
                entry.setPool(nullptr);
                if (!ended)
                    failure = lyricWorkerEndedWords();
            }
        },
        [&progress](const QString &words) { progress.jobEnded(words); });
    progress.jobEnded(failure, entry.stopRequested());

    console::print({QStringLiteral("结束爬 歌词 信息...")});
    const QDateTime end = QDateTime::currentDateTime();
    console::print({console::timestamp(end)});
    console::print({QStringLiteral("爬歌词耗时："), console::duration(start, end), QStringLiteral("秒")});
}

void stopLyricSpiders()
{
    std::lock_guard<std::mutex> lock(g_jobsMutex);
    for (RunningJob *job : g_jobs) {
        job->stopRequested = true;
        if (job->pool)
            QMetaObject::invokeMethod(
                &job->context,
                [job] {
                    // On the job's thread, which alone sets `pool`.
                    if (job->pool)
                        job->pool->stop();
                },
                Qt::QueuedConnection);
    }
}

bool isLyricWorkerProcess(int argc, char **argv)
{
    return argc == 2 && std::strcmp(argv[1], kWorkerArgument) == 0;
}

int runLyricWorker(int, char **)
{
    return serveTasks(runBatchTask);
}

void waitForLyricJobs()
{
    std::unique_lock<std::mutex> lock(g_jobsMutex);
    g_jobsDone.wait(lock, [] { return g_jobs.empty(); });
}
