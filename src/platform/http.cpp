#include "platform/http.h"

#include <QTextCodec>

#include <curl/curl.h>

#include <memory>

namespace http {
namespace {

struct Transfer {
    QByteArray body;
    qint64 limit = 0;
    bool overflow = false;
};

// libcurl hands over body bytes after content decoding, so this counts what
// the caller would hold in memory.
size_t receive(char *data, size_t size, size_t count, void *user)
{
    auto *transfer = static_cast<Transfer *>(user);
    const size_t bytes = size * count;
    if (transfer->body.size() + qint64(bytes) > transfer->limit) {
        transfer->overflow = true;
        return 0; // aborts the transfer with CURLE_WRITE_ERROR
    }
    transfer->body.append(data, int(bytes));
    return bytes;
}

struct EasyDeleter {
    void operator()(CURL *curl) const { curl_easy_cleanup(curl); }
};
struct ListDeleter {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};

Error::Kind kindOf(CURLcode rc)
{
    switch (rc) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return Error::Kind::CannotResolve;
    case CURLE_COULDNT_CONNECT: return Error::Kind::CannotConnect;
    case CURLE_OPERATION_TIMEDOUT: return Error::Kind::TimedOut;
    case CURLE_GOT_NOTHING:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE: return Error::Kind::BrokenTransfer;
    default: return Error::Kind::Other;
    }
}

// libcurl's process-wide set-up, done once before the first transfer.
void initCurl()
{
    static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (init != CURLE_OK)
        throw Error(std::string("libcurl: ") + curl_easy_strerror(init));
}

} // namespace

Response send(const Request &request)
{
    if (request.method == "GET" && !request.body.isEmpty())
        throw Error("a GET request carries no body");
    initCurl();
    std::unique_ptr<CURL, EasyDeleter> curl(curl_easy_init());
    if (!curl)
        throw Error("cannot start an HTTP transfer");

    // libcurl sends "Accept: */*" unless told otherwise; a bare "Name:" line
    // removes a header of its own.
    QList<QByteArray> lines;
    bool accept = false;
    for (const auto &header : request.headers) {
        lines.append(header.first + ": " + header.second);
        accept = accept || header.first.toLower() == "accept";
    }
    if (!accept)
        lines.append("Accept:");
    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (const QByteArray &line : lines) {
        curl_slist *appended = curl_slist_append(headers.get(), line.constData());
        if (!appended)
            throw Error("out of memory for HTTP headers");
        headers.release();
        headers.reset(appended);
    }

    Transfer transfer;
    transfer.limit = request.maxBodyBytes;
    char errorText[CURL_ERROR_SIZE] = {};
    CURL *c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, request.url.constData());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
    // The request goes straight to the host it names: libcurl would otherwise
    // take a proxy from the environment, and the program reads none.
    curl_easy_setopt(c, CURLOPT_PROXY, "");
    if (request.method == "GET") {
        curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method.constData());
        // libcurl reads the body from the caller's buffer while it sends.
        if (!request.body.isEmpty()) {
            curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body.constData());
            curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body.size()));
        }
    }
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    if (!request.decode.isEmpty())
        curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, request.decode.constData());
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(request.connectTimeoutMs));
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, long(request.totalTimeoutMs));
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, receive);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);

    const CURLcode rc = curl_easy_perform(c);
    if (transfer.overflow)
        throw Error("response body larger than " + std::to_string(request.maxBodyBytes) + " bytes",
                    Error::Kind::BodyTooLarge);
    if (rc != CURLE_OK)
        throw Error(errorText[0] ? errorText : curl_easy_strerror(rc), kindOf(rc));

    Response response;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &response.status);
    char *contentType = nullptr;
    if (curl_easy_getinfo(c, CURLINFO_CONTENT_TYPE, &contentType) == CURLE_OK && contentType)
        response.contentType = contentType;
    response.body = std::move(transfer.body);
    return response;
}

QByteArray charsetOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray parameter = parts.at(i).trimmed();
        const int equals = parameter.indexOf('=');
        if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset")
            continue;
        QByteArray value = parameter.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}

QString bodyText(const Response &response)
{
    const QByteArray charset = charsetOf(response.contentType);
    if (charset.isEmpty())
        return QString::fromUtf8(response.body);
    QTextCodec *codec = QTextCodec::codecForName(charset);
    if (!codec)
        throw Error("response declares an unknown charset: " + charset.toStdString());
    return codec->toUnicode(response.body);
}

} // namespace http
