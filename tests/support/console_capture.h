#pragma once

#include "console.h"

#include <QString>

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
    void clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_text.clear();
    }

private:
    mutable std::mutex m_mutex;
    QString m_text;
};
