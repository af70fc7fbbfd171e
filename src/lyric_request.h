#pragma once

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <stdexcept>

// An answer the request cannot read (no JSON object, or an "lrc" without its
// lyric text), with the HTTP status it came with, 0 where that is not known.
class LyricAnswerError : public std::runtime_error {
public:
    LyricAnswerError(const std::string &what, long status) : std::runtime_error(what), m_status(status) {}
    long status() const { return m_status; }

private:
    long m_status;
};

// The lyric request shared by the storing and the returning fetcher.
using HeaderSet = QList<QPair<QString, QString>>;

// The eleven request headers in their order; the User-Agent entry is empty
// until a request picks one.
HeaderSet lyricHeaders();
// Writes a freshly picked User-Agent into `headers`, sends the request with
// them and returns the parsed answer. Throws on a failed request, a body that
// is not JSON and a JSON value that is not an object; the HTTP status is not
// examined.
QJsonObject requestLyric(HeaderSet &headers, const QString &music_id);
// The timed lyric of an answer, or nothing when the service has none (no
// "lrc"). Throws when "lrc" is there without a "lyric" string inside.
std::optional<QString> timedLyricOf(const QJsonObject &response);
// An answer as text in the no-lyric messages: its compact JSON form.
QString renderResponse(const QJsonObject &response);
