#include "lyric_by_music.h"

#include "console.h"
#include "credit_lines.h"
#include "platform/http.h"
#include "platform/process_pool.h"
#include "songloom_config.h"
#include "sql_sqlite.h"
#include "util/user_agents.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>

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

// A hung service must fail like any other request: the Search tab waits for
// it on the GUI thread, a worker with its whole batch behind it.
const int kConnectTimeoutMs = 10000;
const int kTotalTimeoutMs = 20000;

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

HeaderSet lyricHeaders()
{
    const QString host = QStringLiteral(SONGLOOM_SERVICE_HOST);
    return {
        {QStringLiteral("Accept"),
         QStringLiteral("text/html,application/xhtml+xml,application/xml;q=0.9,image/webp,*/*;q=0.8")},
        {QStringLiteral("Accept-Encoding"), QStringLiteral("gzip, deflate, sdch")},
        {QStringLiteral("Accept-Language"), QStringLiteral("zh-CN,zh;q=0.8,en;q=0.6")},
        {QStringLiteral("Cache-Control"), QStringLiteral("no-cache")},
        {QStringLiteral("Connection"), QStringLiteral("keep-alive")},
        {QStringLiteral("DNT"), QStringLiteral("1")},
        {QStringLiteral("Host"), host},
        {QStringLiteral("Pragma"), QStringLiteral("no-cache")},
        {QStringLiteral("Referer"), QStringLiteral("http://") + host + QStringLiteral("/")},
        {QStringLiteral("Upgrade-Insecure-Requests"), QStringLiteral("1")},
        {QStringLiteral("User-Agent"), QString()},
    };
}

QByteArray lyricTarget(const QString &music_id)
{
    // Unreserved characters and these stand in a query value as they are.
    return "/api/song/lyric?id=" + QUrl::toPercentEncoding(music_id, "!$'()*,;:@/?")
        + "&lv=1&kv=1&tv=1";
}

QJsonObject requestLyric(HeaderSet &headers, const QString &music_id)
{
    const QString agent = QString::fromLatin1(agents[QRandomGenerator::global()->bounded(int(agents.size()))]);
    http::Request request;
    for (auto &header : headers) {
        if (header.first == QLatin1String("User-Agent"))
            header.second = agent;
        request.headers.append({header.first.toLatin1(), header.second.toUtf8()});
    }
    request.url = "http://" + QByteArray(SONGLOOM_SERVICE_HOST) + lyricTarget(music_id);
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.totalTimeoutMs = kTotalTimeoutMs;

    const http::Response response = http::get(request);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(http::bodyText(response).toUtf8(), &error);
    const std::string status = " (HTTP status " + std::to_string(response.status) + ")";
    if (error.error != QJsonParseError::NoError)
        throw std::runtime_error("the lyric answer is not JSON" + status + ": " + error.errorString().toStdString());
    if (!document.isObject())
        throw std::runtime_error("the lyric answer is not a JSON object" + status);
    return document.object();
}

std::optional<QString> timedLyricOf(const QJsonObject &response)
{
    const auto lrc = response.constFind(QLatin1String("lrc"));
    if (lrc == response.constEnd())
        return std::nullopt;
    if (!lrc->isObject())
        throw std::runtime_error("the lyric answer's \"lrc\" is not an object");
    const QJsonValue lyric = lrc->toObject().value(QLatin1String("lyric"));
    if (!lyric.isString())
        throw std::runtime_error("the lyric answer's \"lrc\" holds no \"lyric\" text");
    return lyric.toString();
}

QString renderResponse(const QJsonObject &response)
{
    return QString::fromUtf8(QJsonDocument(response).toJson(QJsonDocument::Compact));
}

void LyricComment::saveLyric(const QVariant &music_id)
{
    const QString id = music_id.toString();
    const QJsonObject response = requestLyric(headers, id);
    if (const std::optional<QString> timed = timedLyricOf(response)) {
        const QString lyric = cleanLyric(*timed);
        try {
            insert_lyric(music_id, lyric);
        } catch (const std::exception &e) {
            console::print({id, QStringLiteral("insert error"), QString::fromUtf8(e.what())});
        }
    } else {
        console::print({id, QStringLiteral("没有歌词"), renderResponse(response)});
    }
    QThread::sleep(1);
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
        if (try_music(music_id).value(QStringLiteral("num")).toLongLong() != 0)
            continue;
        try {
            fetcher.saveLyric(music_id);
        } catch (const std::exception &e) {
            console::print({music_id.toString(),
                            QStringLiteral(" internal  error : ") + QString::fromUtf8(e.what())});
            QThread::sleep(1);
        }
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
    console::print({QStringLiteral("开始爬 歌词 信息...")});
    const QDateTime start = QDateTime::currentDateTime();
    console::print({console::timestamp(start)});

    const qlonglong songs = get_music_num(user_id).value(QStringLiteral("num")).toLongLong();
    if (songs == 0) {
        console::print({QStringLiteral("没有找到该用户信息")});
    } else {
        console::print({QStringLiteral("歌曲总数 :"), QString::number(songs), QStringLiteral("开始")});
        const qlonglong batches = (songs + kBatchSize - 1) / kBatchSize;
        ProcessPool pool(kWorkers, {QString::fromLatin1(kWorkerArgument)});
        for (int index = 0; index < batches; ++index)
            pool.submit(batchTask(user_id, index));
        pool.shutdownAndWait();
    }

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
