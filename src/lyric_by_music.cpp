#include "lyric_by_music.h"

#include "console.h"
#include "credit_lines.h"
#include "failure_words.h"
#include "platform/process_pool.h"
#include "sql_sqlite.h"

#include <QDateTime>
#include <QThread>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <stdexcept>

namespace {

const QChar kColon = QLatin1Char(':');
const QChar kFullWidthColon = QChar(0xFF1A);
const QChar kLineFeed = QLatin1Char('\n');

const int kBatchSize = 34;
const int kWorkers = 3;
const char kWorkerArgument[] = "--songloom-lyric-worker";

bool hasColon(const QString &text)
{
    return text.contains(kColon) || text.contains(kFullWidthColon);
}

// The white space that the trim removes: exactly this set, which is wider
// than QChar::isSpace (U+001C..U+001F) and narrower than Unicode's Zs.
bool isTrimSpace(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0
        || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029
        || u == 0x202F || u == 0x205F || u == 0x3000;
}

QString trimmed(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isTrimSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Per line, from its first "[" through its last "]", text between tags
// included. Carriage returns are ordinary characters here.
QString removeTimeTags(const QString &timedLyric)
{
    QString text;
    text.reserve(timedLyric.size());
    int start = 0;
    for (;;) {
        int end = timedLyric.indexOf(kLineFeed, start);
        if (end < 0)
            end = timedLyric.size();
        const QStringRef line = timedLyric.midRef(start, end - start);
        const int open = line.indexOf(QLatin1Char('['));
        const int close = line.lastIndexOf(QLatin1Char(']'));
        if (open >= 0 && close > open) {
            text += line.left(open);
            text += line.mid(close + 1);
        } else {
            text += line;
        }
        if (end == timedLyric.size())
            return text;
        text += kLineFeed;
        start = end + 1;
    }
}

} // namespace

QString clearInf(const QString &lyr)
{
    return removeCreditLines(lyr);
}

QString cleanLyric(const QString &timedLyric)
{
    const QString text = trimmed(removeTimeTags(timedLyric));
    return hasColon(text) ? clearInf(text) : text;
}

SongOutcome LyricComment::storeLyric(const QVariant &music_id)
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
            outcome = SongOutcome::Failed;
        }
    } else {
        console::print({id, QStringLiteral("没有歌词"), renderResponse(response)});
        outcome = SongOutcome::NoLyric;
    }
    QThread::sleep(1);
    return outcome;
}

void saveLyricBatch(const QString &user_id, int index)
{
    LyricComment fetcher;
    const int offset = kBatchSize * index;
    const QList<RowRecord> page = get_music_page(user_id, offset, kBatchSize);
    console::print({QStringLiteral("线程:"), QString::number(index), QStringLiteral("页数:"),
                    QString::number(offset), QStringLiteral("歌曲处理数 :"), QString::number(page.size()),
                    QStringLiteral("start")});
    for (const RowRecord &row : page) {
        const QVariant music_id = row.value(QStringLiteral("music_id"));
        if (try_music(music_id).value(QStringLiteral("num")).toLongLong() != 0) {
            reportTaskProgress(songOutcomeNote(SongOutcome::Skipped));
            continue;
        }
        SongOutcome outcome;
        try {
            outcome = fetcher.storeLyric(music_id);
        } catch (const std::exception &e) {
            console::print({music_id.toString(),
                            QStringLiteral(" internal  error : ") + QString::fromUtf8(e.what())});
            QThread::sleep(1);
            outcome = SongOutcome::Failed;
        }
        reportTaskProgress(songOutcomeNote(outcome));
    }
    console::print({QStringLiteral("线程:"), QString::number(index), QStringLiteral("完成")});
}

namespace {

// Any characters may stand in a user id, line feeds included: base64 keeps
// the task on one line.
QByteArray batchTask(const QString &user_id, int index)
{
    return user_id.toUtf8().toBase64() + ' ' + QByteArray::number(index);
}

void runBatchTask(const QByteArray &task)
{
    const QList<QByteArray> fields = task.split(' ');
    bool ok = false;
    const int index = fields.size() == 2 ? fields.at(1).toInt(&ok) : 0;
    if (!ok)
        throw std::invalid_argument("malformed lyric batch task");
    saveLyricBatch(QString::fromUtf8(QByteArray::fromBase64(fields.at(0))), index);
}

std::mutex g_jobsMutex;
std::condition_variable g_jobsDone;
int g_runningJobs = 0;

// Counts a lyric spider job as running for its whole life, however it ends.
class RunningJob {
public:
    RunningJob()
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        ++g_runningJobs;
    }
    ~RunningJob()
    {
        std::lock_guard<std::mutex> lock(g_jobsMutex);
        if (--g_runningJobs == 0)
            g_jobsDone.notify_all();
    }
};

} // namespace

void lyricSpider(const QString &user_id)
{
    const RunningJob running;
    LyricProgress &progress = LyricProgress::instance();
    progress.jobStarted();
    console::print({QStringLiteral("开始爬 歌词 信息...")});
    const QDateTime start = QDateTime::currentDateTime();
    console::print({console::timestamp(start)});

    QString failure;
    passingFailureTo([&] {
        const qlonglong songs = get_music_num(user_id).value(QStringLiteral("num")).toLongLong();
        if (songs == 0) {
            console::print({QStringLiteral("没有找到该用户信息")});
            failure = noStoredSongsWords(QStringLiteral("没有找到该用户信息"));
        } else {
            console::print({QStringLiteral("歌曲总数 :"), QString::number(songs), QStringLiteral("开始")});
            progress.songsCounted(songs);
            const qlonglong batches = (songs + kBatchSize - 1) / kBatchSize;
            ProcessPool pool(kWorkers, {QString::fromLatin1(kWorkerArgument)});
            pool.setProgressHandler([&progress](const QByteArray &note) {
                SongOutcome outcome;
                if (parseSongOutcomeNote(note, &outcome))
                    progress.songHandled(outcome);
            });
            for (int index = 0; index < batches; ++index)
                pool.submit(batchTask(user_id, index));
            if (!pool.shutdownAndWait())
                failure = lyricWorkerEndedWords();
        }
    }, [&progress](const QString &words) { progress.jobEnded(words); });
    progress.jobEnded(failure);

    console::print({QStringLiteral("结束爬 歌词 信息...")});
    const QDateTime end = QDateTime::currentDateTime();
    console::print({console::timestamp(end)});
    console::print({QStringLiteral("爬歌词耗时："), console::duration(start, end), QStringLiteral("秒")});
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
    g_jobsDone.wait(lock, [] { return g_runningJobs == 0; });
}

void stopLyricSpiders()
{
}
