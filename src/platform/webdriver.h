#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

class QJsonObject;
class QJsonValue;
class QProcess;

// A W3C WebDriver client for ChromeDriver and Chrome.
//
// Each WebDriver starts its own ChromeDriver process and one browser session.
// However the object goes away (close(), an exception, plain destruction) the
// session is deleted and the ChromeDriver process is ended and waited for, so
// no browser outlives its owner.
class WebDriverError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct BrowserOptions {
    bool headless = false;
    QStringList arguments; // extra browser command-line switches
};

class WebDriver {
public:
    // Ends every driver still running in this process, and so its browsers,
    // at once and from any thread. Runs by itself when the application quits:
    // a run abandoned on its job thread must not leave a browser behind the
    // program. The run's command in progress, or its next one, then fails.
    static void endAll() noexcept;

    // Starts the driver at `driverPath` on a free port and opens a session.
    WebDriver(const QString &driverPath, const BrowserOptions &options);
    ~WebDriver();
    WebDriver(const WebDriver &) = delete;
    WebDriver &operator=(const WebDriver &) = delete;

    // Returns once the browser reports the page loaded.
    void navigate(const QString &url);
    // Later lookups and the page source refer to the frame's document. The
    // frame is found by its id, or else by its name.
    void switchToFrame(const QString &idOrName);
    void setImplicitWait(int milliseconds);
    void maximizeWindow();
    // An element reference; throws when none is found within the implicit wait.
    QString findElementById(const QString &id);
    void click(const QString &element);
    QString pageSource();
    // Closes the window and ends the session and the driver.
    void close();

private:
    // Navigation may take the page-load time-out, a lookup the implicit wait:
    // a driver that answers nothing within this is taken as broken.
    static constexpr int kCommandMilliseconds = 90000;

    QJsonValue command(const char *method, const QString &path, const QJsonObject *body = nullptr,
                       int timeoutMs = kCommandMilliseconds);
    // `unanswered`, when given, is set when the driver let the time-out pass.
    static QJsonValue send(const QString &base, const char *method, const QString &path, const QJsonObject *body,
                           int timeoutMs, bool *unanswered = nullptr);
    QString findElement(const QString &css);
    void startDriver(const QString &driverPath);
    void createSession(const BrowserOptions &options);
    void shutDown() noexcept;

    std::unique_ptr<QProcess> m_driver;
    QString m_base;            // http://127.0.0.1:PORT
    QString m_session;         // empty when no session is open
    bool m_unanswered = false; // a command timed out: the driver is stuck
};
