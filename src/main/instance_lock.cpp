#include "instance_lock.h"

#include "lyric_progress.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMessageBox>
#include <QSaveFile>

#include <cstdio>
#include <cstdlib>

namespace {

const QString kLockName = QStringLiteral("songloom.lock");
const QByteArray kFinishing = QByteArrayLiteral("finishing");
const QByteArray kRaised = QByteArrayLiteral("raised");
// How long a later program waits for the first one's answer.
constexpr int kAnswerMs = 2000;

void warn(const QString &text)
{
    std::fprintf(stderr, "songloom: %s\n", text.toUtf8().constData());
    std::fflush(stderr);
}

QString lockErrorText(QLockFile::LockError error)
{
    switch (error) {
    case QLockFile::PermissionError: return QStringLiteral("permission denied");
    case QLockFile::LockFailedError: return QStringLiteral("held by another program");
    default: return QStringLiteral("the file could not be written");
    }
}

// Every visible main window of this program comes to the front.
void raiseWindows()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        auto *window = qobject_cast<QMainWindow *>(widget);
        if (!window || !window->isVisible())
            continue;
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->raise();
        window->activateWindow();
    }
}

} // namespace

InstanceLock::InstanceLock(const QString &folder, QObject *parent)
    : QObject(parent), m_folder(QDir(folder).absolutePath()), m_lockPath(m_folder + QLatin1Char('/') + kLockName),
      m_lock(m_lockPath), m_statePath(m_lockPath + QStringLiteral(".state"))
{
    // Only a lock whose program has gone is stale, however old it is.
    m_lock.setStaleLockTime(0);
}

InstanceLock::~InstanceLock()
{
    release();
}

void InstanceLock::release()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    releaseLocked();
}

QString InstanceLock::serverName(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    const QByteArray path = (canonical.isEmpty() ? QDir(folder).absolutePath() : canonical).toUtf8();
    return QStringLiteral("songloom-")
        + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha1).toHex().left(16));
}

bool InstanceLock::claim(Holder *holder)
{
    if (m_lock.tryLock(0)) {
        QFile::remove(m_statePath); // a killed program's
        const QString name = serverName(m_folder);
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &InstanceLock::answer);
        QLocalServer::removeServer(name); // a killed program's socket
        if (!m_server->listen(name))
            warn(QStringLiteral("cannot answer later programs in %1: %2").arg(m_folder, m_server->errorString()));
        // Direct: the reports keep coming once the window has closed, when
        // no queued call would be delivered any more.
        LyricProgress &progress = LyricProgress::instance();
        connect(&progress, &LyricProgress::changed, this, &InstanceLock::progressed, Qt::DirectConnection);
        connect(&progress, &LyricProgress::finished, this, &InstanceLock::lyricRunEnded, Qt::DirectConnection);
        connect(qApp, &QCoreApplication::aboutToQuit, this, &InstanceLock::windowClosed);
        return true;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        warn(QStringLiteral("cannot lock %1 (%2): a second program in this folder would go unnoticed")
                 .arg(m_lockPath, lockErrorText(m_lock.error())));
        return true;
    }
    *holder = Holder();
    QFile state(m_statePath);
    if (state.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> words = state.readLine().trimmed().split(' ');
        holder->finishing = words.size() == 2 && words.at(0) == kFinishing;
        holder->songsLeft = holder->finishing ? words.at(1).toLongLong() : 0;
    }
    if (!holder->finishing) {
        QLocalSocket socket;
        socket.connectToServer(serverName(m_folder));
        holder->raised = socket.waitForConnected(kAnswerMs) && socket.waitForReadyRead(kAnswerMs)
            && socket.readLine().trimmed() == kRaised;
    }
    return false;
}

void InstanceLock::answer()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        raiseWindows();
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(kRaised + '\n');
        socket->disconnectFromServer();
    }
}

void InstanceLock::windowClosed()
{
    // No event loop is left to answer on it: later programs read the state.
    m_server->close();
    std::lock_guard<std::mutex> guard(m_mutex);
    m_finishing = true;
    if (m_jobs == 0)
        releaseLocked();
    else
        writeState();
}

void InstanceLock::progressed(const LyricRunState &state)
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_jobs = state.jobs;
    m_songsLeft = qMax<qlonglong>(0, state.counted - state.handled());
    if (m_finishing)
        writeState();
}

void InstanceLock::lyricRunEnded()
{
    std::lock_guard<std::mutex> guard(m_mutex);
    m_jobs = 0;
    m_songsLeft = 0;
    if (m_finishing)
        releaseLocked();
}

void InstanceLock::writeState()
{
    if (!m_lock.isLocked())
        return;
    QSaveFile state(m_statePath);
    if (!state.open(QIODevice::WriteOnly) || state.write(kFinishing + ' ' + QByteArray::number(m_songsLeft) + '\n') < 0
        || !state.commit())
        warn(QStringLiteral("cannot write %1: %2").arg(m_statePath, state.errorString()));
}

void InstanceLock::releaseLocked()
{
    if (!m_lock.isLocked())
        return;
    QFile::remove(m_statePath);
    m_lock.unlock();
}

bool claimWorkingFolder()
{
    // Held like the window: the lock lasts until the program ends.
    static InstanceLock *const lock = new InstanceLock(QDir::currentPath());
    InstanceLock::Holder holder;
    if (lock->claim(&holder)) {
        // A start that fails returns from main: the lock goes with it. The
        // normal end skips this; the lock goes once the window is closed
        // and the lyric batches are done.
        std::atexit([] { lock->release(); });
        return true;
    }
    const QString folder = QDir::toNativeSeparators(QDir::currentPath());
    QString text = QStringLiteral("Songloom 已在此文件夹中运行：\n%1\n\n").arg(folder);
    if (holder.finishing) {
        warn(QStringLiteral("already running in %1: its window is closed, its lyric batches still run, %2 songs left")
                 .arg(folder)
                 .arg(holder.songsLeft));
        text += QStringLiteral("它的窗口已关闭，正在完成已开始的歌词获取，还剩 %1 首歌曲。完成后即可再次启动。")
                    .arg(holder.songsLeft);
    } else {
        warn(QStringLiteral("already running in %1").arg(folder));
        text += holder.raised ? QStringLiteral("已把它的窗口调到前面。") : QStringLiteral("请切换到它的窗口。");
    }
    QMessageBox::information(nullptr, QStringLiteral("Songloom"), text);
    return false;
}
