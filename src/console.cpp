#include "console.h"

#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <mutex>

namespace console {
namespace {

// Writes to a C stream, flushed at once: worker processes share the terminal
// with the window process and their lines must not wait in a buffer.
class FileStream final : public Stream {
public:
    explicit FileStream(std::FILE *file) : m_file(file) {}
    void write(const QString &text) override
    {
        const QByteArray bytes = text.toUtf8();
        std::lock_guard<std::mutex> lock(m_mutex);
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), m_file);
        std::fflush(m_file);
    }

private:
    std::FILE *m_file;
    std::mutex m_mutex;
};

FileStream &standardOutput()
{
    static FileStream stream(stdout);
    return stream;
}

FileStream &standardError()
{
    static FileStream stream(stderr);
    return stream;
}

std::atomic<Stream *> g_out{nullptr};
std::atomic<Stream *> g_err{nullptr};

} // namespace

void setOut(Stream *stream)
{
    g_out = stream;
}
void setErr(Stream *stream)
{
    g_err = stream;
}

Stream &out()
{
    Stream *s = g_out.load();
    return s ? *s : standardOutput();
}

Stream &err()
{
    Stream *s = g_err.load();
    return s ? *s : standardError();
}

void message(Stream &stream, const QStringList &items)
{
    for (int i = 0; i < items.size(); ++i) {
        if (i > 0)
            stream.write(QStringLiteral(" "));
        stream.write(items.at(i));
    }
    stream.write(QStringLiteral("\n"));
}

void print(const QStringList &items)
{
    message(out(), items);
}
void printError(const QStringList &items)
{
    message(err(), items);
}

QString timestamp(const QDateTime &time)
{
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

QString duration(const QDateTime &start, const QDateTime &end)
{
    const qint64 seconds = start.msecsTo(end) / 1000;
    return QString::number(seconds % 86400);
}

} // namespace console
