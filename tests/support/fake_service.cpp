#include "fake_service.h"

#include "processes.h"
#include "testdir.h"

#include <QFile>
#include <QJsonDocument>

#include <cstdio>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

namespace {

// One throwaway certificate set per test process: the ranking pages are
// served over HTTPS, and the fake's command line asks for one even when only
// the plain-HTTP lyric endpoint is used.
QString certificates()
{
    static QTemporaryDir dir;
    static bool made = false;
    if (!made) {
        QProcess make;
        make.setProcessChannelMode(QProcess::ForwardedChannels);
        make.start(QStringLiteral("bash"),
                   {sourcePath(QStringLiteral("tools/fake_service/make_certs.sh")), dir.path()});
        if (!make.waitForFinished(60000) || make.exitCode() != 0)
            throw std::runtime_error("make_certs.sh failed");
        made = true;
    }
    return dir.path();
}

} // namespace

FakeService::FakeService(const QJsonObject &lyrics, int port) : FakeService(QJsonObject(), lyrics, port) {}

FakeService::FakeService(const QJsonObject &users, const QJsonObject &lyrics, int port)
{
    const QString data = m_dir.filePath(QStringLiteral("data.json"));
    QFile file(data);
    if (!file.open(QIODevice::WriteOnly)
        || file.write(QJsonDocument(QJsonObject{{QStringLiteral("users"), users}, {QStringLiteral("lyrics"), lyrics}})
                          .toJson())
            < 0)
        throw std::runtime_error("cannot write the fake's data file");
    file.close();
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    {sourcePath(QStringLiteral("tools/fake_service/fake_service.py")), QStringLiteral("--port"),
                     QString::number(port), QStringLiteral("--certs"), certificates(), QStringLiteral("--data"), data,
                     QStringLiteral("--request-log"), m_dir.filePath(QStringLiteral("requests.log"))});
    // The line can arrive in pieces: read only whole lines.
    do {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("READY ")) {
                m_port = line.mid(6).toInt();
                return;
            }
        }
    } while (m_process.waitForReadyRead(30000));
    // QTest reports an escaping exception without its text: say it here too.
    const std::string why = "the fake music service did not start: " + m_process.errorString().toStdString();
    qWarning("%s", why.c_str());
    throw std::runtime_error(why);
}

FakeService::~FakeService()
{
    m_process.kill();
    m_process.waitForFinished();
}

QString FakeService::trustingHome()
{
    return certificates() + QStringLiteral("/home");
}

QByteArray FakeService::url(const QByteArray &target) const
{
    return "http://127.0.0.1:" + QByteArray::number(m_port) + target;
}

QList<QJsonObject> FakeService::requests() const
{
    QFile file(m_dir.filePath(QStringLiteral("requests.log")));
    QList<QJsonObject> requests;
    if (!file.open(QIODevice::ReadOnly))
        return requests;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            requests.append(QJsonDocument::fromJson(line).object());
    return requests;
}

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    m_saved = dup(STDOUT_FILENO);
    const int file = open(QFile::encodeName(m_dir.filePath(QStringLiteral("stdout"))).constData(),
                          O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (m_saved < 0 || file < 0)
        throw std::runtime_error("cannot capture the standard output");
    dup2(file, STDOUT_FILENO);
    close(file);
}

StdoutCapture::~StdoutCapture()
{
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
}

QString StdoutCapture::text() const
{
    std::fflush(stdout);
    QFile file(m_dir.filePath(QStringLiteral("stdout")));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

QList<qint64> lyricWorkers()
{
    QList<qint64> pids;
    for (const ProcessEntry &process : processes())
        if (process.parent == getpid() && process.arguments.value(1) == "--songloom-lyric-worker")
            pids.append(process.pid);
    return pids;
}
