#pragma once

#include "console.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <mutex>

// Collects what the console's standard output receives, from any thread,
// while it lives.
class ConsoleCapture final : public console::Stream {
public:
    ConsoleCapture() { console::setOut(this); }
    ~ConsoleCapture() override { console::setOut(nullptr); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    void write(const QString &text) override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text += text;
    }
    // A deep copy: a shared copy would let a writing thread reallocate the
    // buffer in place once the caller drops its reference, an ordering that
    // only Qt's reference count (read relaxed) carries.
    QString text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return QString(m_text.constData(), m_text.size());
    }
    // The messages written, one a line, with time stamps shown as "<time>"
    // and durations as "耗时： <s> 秒", so that runs compare equal.
    QStringList lines() const
    {
        static const QRegularExpression stamp(QStringLiteral("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d"));
        static const QRegularExpression seconds(QStringLiteral("耗时： \\d+ 秒"));
        QString masked = text();
        masked.replace(stamp, QStringLiteral("<time>")).replace(seconds, QStringLiteral("耗时： <s> 秒"));
        QStringList lines = masked.split(u'\n');
        if (lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.clear();
    }

private:
    mutable std::mutex m_mutex;
    QString m_text;
};
