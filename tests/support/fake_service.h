#pragma once

#include "console_capture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// The fake music service (tools/fake_service) on 127.0.0.1, serving the
// given "users" (ranking pages) and "lyrics" data; port 0 picks a free port.
// The constructor returns once the service is listening.
class FakeService {
public:
    explicit FakeService(const QJsonObject &lyrics, int port = 0);
    FakeService(const QJsonObject &users, const QJsonObject &lyrics, int port);
    ~FakeService();
    FakeService(const FakeService &) = delete;
    FakeService &operator=(const FakeService &) = delete;

    int port() const { return m_port; }
    QByteArray url(const QByteArray &target) const;
    // Every lyric request and ranking document asked for so far, oldest
    // first: {"target": ..., "headers": {...} (lyric requests), "time":
    // seconds since the epoch}.
    QList<QJsonObject> requests() const;
    // A home folder whose browser trusts the service's certificate: give it
    // to the browser as HOME.
    static QString trustingHome();

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};

// The fixed port of the service host the test build talks to.
constexpr int kServicePort = 47831;

// Entries of the fake's "lyrics" data. An answer with the JSON body `json`,
// sent in the content coding `encoding` with the HTTP status `status`:
inline QJsonObject answer(const QJsonObject &json, const QString &encoding = QStringLiteral("identity"),
                          int status = 200)
{
    return {{QStringLiteral("json"), json}, {QStringLiteral("encoding"), encoding}, {QStringLiteral("status"), status}};
}
// ... an answer that holds the timed lyric `lyric`:
inline QJsonObject lrc(const QString &lyric, const QString &encoding = QStringLiteral("identity"))
{
    return answer({{QStringLiteral("lrc"), QJsonObject{{QStringLiteral("lyric"), lyric}}}}, encoding);
}
// ... a body of raw text:
inline QJsonObject raw(const QString &text, int status)
{
    return {{QStringLiteral("raw"), text}, {QStringLiteral("status"), status}};
}
// ... the service has no lyric for the song; its body is not JSON.
inline const QJsonObject kNoLyric = answer({{QStringLiteral("code"), 200}});
inline const QJsonObject kNotJson = raw(QStringLiteral("<html>"), 200);

// Sends this process's file descriptor 1 to a file while it lives: the lyric
// workers write there, straight to the terminal.
class StdoutCapture {
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;
    QString text() const;

private:
    QTemporaryDir m_dir;
    int m_saved = -1;
};

// Pids of the lyric worker processes that this process started and that
// still exist.
QList<qint64> lyricWorkers();
