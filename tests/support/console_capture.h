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
    QString text() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_text;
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
