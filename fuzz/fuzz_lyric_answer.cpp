// A lyric answer as the service may send it: a Content-Type value on the
// first line, then the body. It goes the way of a fetched lyric: decoded by its
// charset, read as JSON, its "lrc" text taken out and cleaned.

#include "fuzz_check.h"
#include "lyric_clean.h"
#include "lyric_request.h"
#include "platform/http.h"

#include <QJsonDocument>

namespace {

const QChar kColon = QLatin1Char(':');
const QChar kFullWidthColon = QChar(0xFF1A);

bool hasColon(const QString &text)
{
    return text.contains(kColon) || text.contains(kFullWidthColon);
}

// Cleaning only removes text, and what it returns holds no colon; its one
// failure is the documented std::runtime_error.
void checkCleaning(const QString &lyric)
{
    try {
        const QString cleaned = cleanLyric(lyric);
        FUZZ_CHECK(cleaned.size() <= lyric.size(), "cleanLyric grew the lyric");
        FUZZ_CHECK(!hasColon(cleaned), "cleanLyric left a colon");
    } catch (const std::runtime_error &) {
    }
    try {
        const QString cleared = clearInf(lyric);
        FUZZ_CHECK(cleared.size() <= lyric.size(), "clearInf grew the lyric");
        FUZZ_CHECK(!hasColon(cleared), "clearInf left a colon");
    } catch (const std::runtime_error &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QByteArray input = QByteArray::fromRawData(reinterpret_cast<const char *>(data), int(size));
    const int lineEnd = input.indexOf('\n');
    http::Response response;
    response.status = 200;
    response.contentType = lineEnd < 0 ? QByteArray() : input.left(lineEnd);
    response.body = input.mid(lineEnd + 1);

    QString text;
    try {
        text = http::bodyText(response);
    } catch (const http::Error &) {
        return 0;
    }
    checkCleaning(text); // any text, not only what JSON can carry

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    if (!document.isObject())
        return 0;
    std::optional<QString> timed;
    try {
        timed = timedLyricOf(document.object());
    } catch (const std::runtime_error &) {
        return 0;
    }
    if (timed)
        checkCleaning(*timed);
    else
        FUZZ_CHECK(!renderResponse(document.object()).isEmpty(), "an answer rendered empty");
    return 0;
}
