#include "platform/webdriver.h"

#include "platform/driver_guard.h"
#include "platform/http.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

#include <exception>
#include <map>
#include <mutex>

namespace {

const QString kElementKey = QStringLiteral("element-6066-11e4-a52e-4f735466cecf");
// A new session starts the browser, which takes well under a second.
const int kSessionStartMilliseconds = 20000;
// Deleting the session and shutting the driver down, on the way out.
const int kEndMilliseconds = 5000;
const int kPageLoadMilliseconds = 30000;
const int kDriverStartMilliseconds = 20000;
// A page's source comes back whole in one reply, as a JSON string.
const qint64 kMaxReplyBytes = 64 * 1024 * 1024;

// A CSS string literal holding `text`.
QString cssString(QString text)
{
    text.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    text.replace(u'\n', QStringLiteral("\\a "));
    return u'"' + text + u'"';
}

QString firstLine(const QString &text)
{
    return text.section(u'\n', 0, 0).trimmed();
}

// Chrome cannot start its sandbox as root on a POSIX system. Elsewhere
// (Windows) an administrator's browser keeps its sandbox.
bool runsAsRoot()
{
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

QStringList browserArguments(const BrowserOptions &options)
{
    QStringList args;
    if (options.headless) {
        // Headless Chrome has no real screen; without one "maximise" means 800x600.
        args << QStringLiteral("--headless") << QStringLiteral("--screen-info={1920x1080}");
    }
    if (runsAsRoot())
        args << QStringLiteral("--no-sandbox");
    args << QStringLiteral("--disable-component-update") << options.arguments;
    return args;
}

// The drivers that are running: address, and the process id of the guard
// (or the driver) started for each.
std::mutex g_liveMutex;
std::map<QString, qint64> g_live;

void watchQuit()
{
    static std::once_flag once;
    if (QCoreApplication *app = QCoreApplication::instance())
        std::call_once(
            once, [app] { QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { WebDriver::endAll(); }); });
}

} // namespace

void WebDriver::endAll() noexcept
{
    std::map<QString, qint64> live;
    {
        // Signalled with the lock held: the owner's shutDown() takes its
        // entry out before it waits for the process, so a pid signalled here
        // is one the owner has not yet waited for.
        std::lock_guard<std::mutex> lock(g_liveMutex);
        live.swap(g_live);
        for (auto it = live.begin(); it != live.end();)
            it = driverguard::endGuarded(it->second) ? live.erase(it) : std::next(it);
    }
    for (const auto &driver : live) {
        try {
            send(driver.first, "GET", QStringLiteral("/shutdown"), nullptr, kEndMilliseconds);
        } catch (...) {
            // The program is ending or the run was stopped: nobody is left to tell.
        }
    }
}

WebDriver::WebDriver(const QString &driverPath, const BrowserOptions &options)
{
    try {
        startDriver(driverPath);
        createSession(options);
    } catch (...) {
        shutDown();
        throw;
    }
}

WebDriver::~WebDriver()
{
    shutDown();
}

void WebDriver::startDriver(const QString &driverPath)
{
    // The driver's output goes to a file: a pipe nobody drains would fill up
    // and stall the driver once it logs enough.
    QTemporaryFile output;
    if (!output.open())
        throw WebDriverError("cannot make a file for the driver's output: " + output.errorString().toStdString());
    // The driver reports its port in this file. In a full temporary folder it
    // could not, and the start would wait for the report in vain.
    if (output.write("\n") != 1 || !output.flush())
        throw WebDriverError(QStringLiteral("cannot write the driver's output in the temporary folder %1: %2")
                                 .arg(QDir::toNativeSeparators(QDir::tempPath()), output.errorString())
                                 .toStdString());
    output.close();

    // Under the guard, the driver and its browsers end with this program
    // even when it is killed.
    const driverguard::Command command = driverguard::guarded(driverPath, {QStringLiteral("--port=0")});
    m_driver = std::make_unique<QProcess>();
    m_driver->setProgram(command.program);
    m_driver->setArguments(command.arguments);
    m_driver->setProcessChannelMode(QProcess::MergedChannels);
    m_driver->setStandardOutputFile(output.fileName());
    m_driver->setStandardInputFile(QProcess::nullDevice());
    m_driver->start();
    if (!m_driver->waitForStarted(kDriverStartMilliseconds))
        throw WebDriverError(
            QStringLiteral("cannot start %1: %2").arg(driverPath, m_driver->errorString()).toStdString());

    static const QRegularExpression started(QStringLiteral("started successfully on port (\\d+)"));
    QElapsedTimer clock;
    clock.start();
    while (true) {
        QFile log(output.fileName());
        const QString text = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.readAll()) : QString();
        const QRegularExpressionMatch match = started.match(text);
        if (match.hasMatch()) {
            m_base = QStringLiteral("http://127.0.0.1:") + match.captured(1);
            watchQuit();
            std::lock_guard<std::mutex> lock(g_liveMutex);
            g_live[m_base] = m_driver->processId();
            return;
        }
        if (m_driver->state() == QProcess::NotRunning)
            throw WebDriverError(QStringLiteral("%1 ended at start: %2").arg(driverPath, text.trimmed()).toStdString());
        if (clock.elapsed() > kDriverStartMilliseconds)
            throw WebDriverError(
                QStringLiteral("%1 did not report its port: %2").arg(driverPath, text.trimmed()).toStdString());
        m_driver->waitForFinished(20); // doubles as the polling pause
    }
}

void WebDriver::createSession(const BrowserOptions &options)
{
    const QJsonObject chrome{{QStringLiteral("args"), QJsonArray::fromStringList(browserArguments(options))}};
    const QJsonObject always{
        {QStringLiteral("browserName"), QStringLiteral("chrome")},
        {QStringLiteral("goog:chromeOptions"), chrome},
        {QStringLiteral("timeouts"), QJsonObject{{QStringLiteral("pageLoad"), kPageLoadMilliseconds}}}};
    const QJsonObject body{{QStringLiteral("capabilities"), QJsonObject{{QStringLiteral("alwaysMatch"), always}}}};
    const QJsonValue value = command("POST", QStringLiteral("/session"), &body, kSessionStartMilliseconds);
    m_session = value[QStringLiteral("sessionId")].toString();
    if (m_session.isEmpty())
        throw WebDriverError("the driver opened no session");
}

void WebDriver::shutDown() noexcept
{
    // Cleanup after a failure: the failure that got us here is the one to
    // report, so errors of these requests are not. A driver that let a
    // command time out is not asked anything more: it is ended.
    if (!m_session.isEmpty() && !m_unanswered) {
        try {
            command("DELETE", QStringLiteral("/session/") + m_session, nullptr, kEndMilliseconds);
        } catch (...) {
        }
    }
    m_session.clear();
    if (!m_driver)
        return;
    {
        std::lock_guard<std::mutex> lock(g_liveMutex);
        g_live.erase(m_base);
    }
    if (m_driver->state() != QProcess::NotRunning) {
        bool shutdownAnswered = false;
        if (!m_base.isEmpty() && !m_unanswered) {
            try {
                command("GET", QStringLiteral("/shutdown"), nullptr, kEndMilliseconds);
                shutdownAnswered = true;
            } catch (...) {
            }
        }
        // By now the session is gone or the driver is stuck. The guard ends
        // the driver's whole tree when asked to end.
        if (!shutdownAnswered || !m_driver->waitForFinished(5000)) {
            m_driver->terminate();
            if (!m_driver->waitForFinished(5000)) {
                m_driver->kill();
                m_driver->waitForFinished(5000);
            }
        }
    }
    m_driver.reset();
}

QJsonValue WebDriver::command(const char *method, const QString &path, const QJsonObject *body, int timeoutMs)
{
    return send(m_base, method, path, body, timeoutMs, &m_unanswered);
}

QJsonValue WebDriver::send(const QString &base, const char *method, const QString &path, const QJsonObject *body,
                           int timeoutMs, bool *unanswered)
{
    const QByteArray what = QByteArray(method) + ' ' + path.toUtf8();
    http::Request request;
    request.method = method;
    request.url = (base + path).toUtf8();
    request.headers = {{"Content-Type", "application/json; charset=utf-8"}};
    if (body)
        request.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    request.decode.clear(); // the driver's replies are not content-coded
    request.connectTimeoutMs = 10000;
    request.totalTimeoutMs = timeoutMs;
    request.maxBodyBytes = kMaxReplyBytes;
    http::Response response;
    try {
        response = http::send(request);
    } catch (const http::Error &e) {
        if (unanswered && e.kind() == http::Error::Kind::TimedOut)
            *unanswered = true;
        throw WebDriverError(what.toStdString() + ": " + e.what());
    }
    const long status = response.status;

    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(response.body, &parseError);
    if (!doc.isObject())
        throw WebDriverError(QStringLiteral("%1: HTTP %2, unreadable answer: %3")
                                 .arg(QString::fromUtf8(what))
                                 .arg(status)
                                 .arg(parseError.errorString())
                                 .toStdString());
    const QJsonValue value = doc.object().value(QStringLiteral("value"));
    const QString errorName = value[QStringLiteral("error")].toString();
    if (status >= 400 || !errorName.isEmpty())
        throw WebDriverError(QStringLiteral("%1: %2")
                                 .arg(errorName.isEmpty() ? QStringLiteral("HTTP %1").arg(status) : errorName,
                                      firstLine(value[QStringLiteral("message")].toString()))
                                 .toStdString());
    return value;
}

void WebDriver::navigate(const QString &url)
{
    const QJsonObject body{{QStringLiteral("url"), url}};
    command("POST", QStringLiteral("/session/%1/url").arg(m_session), &body);
}

void WebDriver::switchToFrame(const QString &idOrName)
{
    const QString quoted = cssString(idOrName);
    const QJsonObject byId{{QStringLiteral("using"), QStringLiteral("css selector")},
                           {QStringLiteral("value"), QStringLiteral("[id=%1]").arg(quoted)}};
    const QString elements = QStringLiteral("/session/%1/elements").arg(m_session);
    QJsonArray found = command("POST", elements, &byId).toArray();
    if (found.isEmpty()) {
        const QJsonObject byName{
            {QStringLiteral("using"), QStringLiteral("css selector")},
            {QStringLiteral("value"), QStringLiteral("iframe[name=%1], frame[name=%1]").arg(quoted)}};
        found = command("POST", elements, &byName).toArray();
    }
    if (found.isEmpty())
        throw WebDriverError(QStringLiteral("no such frame: %1").arg(idOrName).toStdString());
    const QJsonObject body{{QStringLiteral("id"), QJsonObject{{kElementKey, found.first()[kElementKey]}}}};
    command("POST", QStringLiteral("/session/%1/frame").arg(m_session), &body);
}

void WebDriver::setImplicitWait(int milliseconds)
{
    const QJsonObject body{{QStringLiteral("implicit"), milliseconds}};
    command("POST", QStringLiteral("/session/%1/timeouts").arg(m_session), &body);
}

void WebDriver::maximizeWindow()
{
    const QJsonObject empty;
    command("POST", QStringLiteral("/session/%1/window/maximize").arg(m_session), &empty);
}

QString WebDriver::findElement(const QString &css)
{
    const QJsonObject body{{QStringLiteral("using"), QStringLiteral("css selector")}, {QStringLiteral("value"), css}};
    const QString ref =
        command("POST", QStringLiteral("/session/%1/element").arg(m_session), &body)[kElementKey].toString();
    if (ref.isEmpty())
        throw WebDriverError(QStringLiteral("no element reference for %1").arg(css).toStdString());
    return ref;
}

QString WebDriver::findElementById(const QString &id)
{
    return findElement(QStringLiteral("[id=%1]").arg(cssString(id)));
}

void WebDriver::click(const QString &element)
{
    const QJsonObject empty;
    command("POST", QStringLiteral("/session/%1/element/%2/click").arg(m_session, element), &empty);
}

QString WebDriver::pageSource()
{
    return command("GET", QStringLiteral("/session/%1/source").arg(m_session)).toString();
}

void WebDriver::close()
{
    std::exception_ptr failure;
    try {
        command("DELETE", QStringLiteral("/session/%1/window").arg(m_session));
    } catch (...) {
        failure = std::current_exception();
    }
    shutDown();
    if (failure)
        std::rethrow_exception(failure);
}
