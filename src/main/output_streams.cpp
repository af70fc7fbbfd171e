#include "output_streams.h"

#include <QEventLoop>
#include <QTimer>

void EmittingStr::write(const QString &text)
{
    emit textWritten(text);
    // A local loop rather than a sleep: on the GUI thread the window keeps
    // answering and queued text from other threads reaches the pane meanwhile.
    QEventLoop loop;
    QTimer::singleShot(100, &loop, &QEventLoop::quit);
    loop.exec();
}

Logger::Logger(console::Stream *terminal, const QString &path) : terminal(terminal), log(path)
{
    // Unbuffered: a piece is on disk once its write returns, so nothing is
    // lost however the process ends.
    log.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text | QIODevice::Unbuffered);
}

void Logger::write(const QString &message)
{
    terminal->write(message);
    const QByteArray bytes = message.toUtf8();
    bool report = false;
    QString reason;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (log.write(bytes) != bytes.size() && !m_failureReported) {
            m_failureReported = report = true;
            reason = log.errorString();
        }
    }
    // Once, on the error stream, which never reaches the log: a full disk must
    // not double every job's console time.
    if (report)
        console::printError({QStringLiteral("log.txt write failed:"), reason});
}
