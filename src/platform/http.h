#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <stdexcept>

// Plain-HTTP requests over libcurl, usable from any thread without an event
// loop. The only layer of the program that talks to libcurl.
namespace http {

// A failed request: no connection, a time limit, an oversized or undecodable
// body. The text is libcurl's description or ours; the kind says which way
// the request failed.
class Error : public std::runtime_error {
public:
    enum class Kind {
        CannotResolve,  // the host's (or a proxy's) name did not resolve
        CannotConnect,  // nothing accepted the connection
        TimedOut,       // a time limit passed
        BrokenTransfer, // the connection broke or closed before a whole answer
        BodyTooLarge,   // the decoded body passed the request's limit
        Other,
    };
    explicit Error(const std::string &what, Kind kind = Kind::Other) : std::runtime_error(what), m_kind(kind) {}
    Kind kind() const { return m_kind; }

private:
    Kind m_kind;
};

using Headers = QList<QPair<QByteArray, QByteArray>>;

struct Request {
    QByteArray method = "GET";
    QByteArray url;
    // Sent as given and in this order, and nothing else but Host, which
    // libcurl adds when the list has none and always sends first, and the
    // body's Content-Length.
    Headers headers;
    // Sent when not empty; a GET carries none.
    QByteArray body;
    // Content codings libcurl decodes. An "Accept-Encoding" among `headers`
    // still decides what goes on the wire, so the header may announce codings
    // that are never decoded here.
    QByteArray decode = "gzip, deflate";
    int connectTimeoutMs = 10000;
    int totalTimeoutMs = 30000;
    // Limit on the decoded body: a small compressed body can decode to
    // gigabytes, and libcurl does not bound decoded bytes itself.
    qint64 maxBodyBytes = 16 * 1024 * 1024;
};

struct Response {
    long status = 0;
    QByteArray contentType;
    QByteArray body; // decoded from its content coding, still bytes
};

// Sends the request straight to the host its address names: the program
// reads no settings, so a proxy named in the environment is not used.
Response send(const Request &request);

// The charset parameter of a Content-Type value, or empty when none.
QByteArray charsetOf(const QByteArray &contentType);

// The body as text by its declared charset, UTF-8 when none is declared.
// Throws Error for a charset this program cannot decode.
QString bodyText(const Response &response);

} // namespace http
