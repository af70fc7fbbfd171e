#pragma once

#include "console.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <mutex>

// A console sink: hands each write to the console pane and then holds the
// writing thread for about 100 ms. It buffers nothing.
class EmittingStr : public QObject, public console::Stream {
    Q_OBJECT
public:
    using QObject::QObject;
    void write(const QString &text) override;

signals:
    void textWritten(const QString &text);
};

// The tee in front of the standard output: each write goes to `terminal`
// first and is then appended whole to the log file, in UTF-8.
class Logger : public console::Stream {
public:
    // Opens `path` for appending; check isOpen() and errorString().
    Logger(console::Stream *terminal, const QString &path);
    bool isOpen() const { return log.isOpen(); }
    QString errorString() const { return log.errorString(); }

    void write(const QString &message) override;
    // Appends are written through at once, so there is nothing to flush.
    void flush() {}

private:
    console::Stream *terminal;
    QFile log;
    std::mutex m_mutex;
    bool m_failureReported = false;
};
