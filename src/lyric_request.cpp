#include "lyric_request.h"

#include "platform/http.h"
#include "settings.h"
#include "util/query_value.h"
#include "util/user_agents.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRandomGenerator>

#include <stdexcept>

namespace {

// A hung service must fail like any other request: the Search tab waits for
// it on the GUI thread, a worker with its whole batch behind it.
const int kConnectTimeoutMs = 10000;
const int kTotalTimeoutMs = 20000;

// Path and query of the lyric request. The id is percent-encoded wherever it
// could change the request ("#", "&", "=", "+", "%", blanks, line breaks,
// non-ASCII); digit ids stay as they are.
QByteArray lyricTarget(const QString &music_id)
{
    return "/api/song/lyric?id=" + queryValue(music_id) + "&lv=1&kv=1&tv=1";
}

} // namespace

HeaderSet lyricHeaders()
{
    const QString host = settings::serviceHost();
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

QJsonObject requestLyric(HeaderSet &headers, const QString &music_id)
{
    const QString agent = QString::fromLatin1(agents[QRandomGenerator::global()->bounded(int(agents.size()))]);
    http::Request request;
    for (auto &header : headers) {
        if (header.first == QLatin1String("User-Agent"))
            header.second = agent;
        request.headers.append({header.first.toLatin1(), header.second.toUtf8()});
    }
    request.url = "http://" + settings::serviceHost().toUtf8() + lyricTarget(music_id);
    request.connectTimeoutMs = kConnectTimeoutMs;
    request.totalTimeoutMs = kTotalTimeoutMs;

    const http::Response response = http::send(request);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(http::bodyText(response).toUtf8(), &error);
    const std::string status = " (HTTP status " + std::to_string(response.status) + ")";
    if (error.error != QJsonParseError::NoError)
        throw LyricAnswerError("the lyric answer is not JSON" + status + ": " + error.errorString().toStdString(),
                               response.status);
    if (!document.isObject())
        throw LyricAnswerError("the lyric answer is not a JSON object" + status, response.status);
    return document.object();
}

std::optional<QString> timedLyricOf(const QJsonObject &response)
{
    const auto lrc = response.constFind(QLatin1String("lrc"));
    if (lrc == response.constEnd())
        return std::nullopt;
    if (!lrc->isObject())
        throw LyricAnswerError("the lyric answer's \"lrc\" is not an object", 0);
    const QJsonValue lyric = lrc->toObject().value(QLatin1String("lyric"));
    if (!lyric.isString())
        throw LyricAnswerError("the lyric answer's \"lrc\" holds no \"lyric\" text", 0);
    return lyric.toString();
}

QString renderResponse(const QJsonObject &response)
{
    return QString::fromUtf8(QJsonDocument(response).toJson(QJsonDocument::Compact));
}
