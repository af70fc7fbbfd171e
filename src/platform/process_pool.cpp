#include "platform/process_pool.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A line a task never prints itself: whatever else a worker writes to stderr
// is passed through to ours.
const QByteArray kDone = QByteArrayLiteral("\x1fsongloom-task-done");
// Starts a progress note; the note runs to the end of its line.
const QByteArray kProgress = QByteArrayLiteral("\x1fsongloom-task-progress ");

// Sent on a busy worker's stdin instead of a task: end the task early.
const QByteArray kStop = QByteArrayLiteral("\x1fsongloom-task-stop");

// Set while serveTasks runs: only then does anyone read the notes.
bool g_serving = false;

// The worker's stdin as its reading thread leaves it for the task loop.
struct Inbox {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<QByteArray> tasks;
    bool closed = false;
    bool stopRequested = false;
};
Inbox g_inbox;

void writeStderrLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace

struct ProcessPool::Worker {
    std::unique_ptr<QProcess> process;
    QByteArray stderrText;
    bool busy = false;
    bool stopSent = false;
    bool stdinClosed = false;
};

ProcessPool::ProcessPool(int size, QStringList arguments) : m_size(size), m_arguments(std::move(arguments)) {}

ProcessPool::~ProcessPool()
{
    for (auto &worker : m_workers) {
        QProcess &process = *worker->process;
        process.disconnect();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(-1);
        }
    }
}

void ProcessPool::start()
{
    const QString program = QCoreApplication::applicationFilePath();
    for (int i = 0; i < m_size; ++i) {
        auto worker = std::make_unique<Worker>();
        worker->process = std::make_unique<QProcess>();
        QProcess &process = *worker->process;
        process.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        process.setReadChannel(QProcess::StandardError);
        Worker *w = worker.get();
        QObject::connect(&process, &QProcess::readyReadStandardError, [this, w] { readAcknowledgements(*w); });
        QObject::connect(&process, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished),
                         [this, w] { workerEnded(*w); });
        m_workers.push_back(std::move(worker));
        process.start(program, m_arguments);
        if (!process.waitForStarted(-1))
            throw std::runtime_error("cannot start a worker process " + program.toStdString() + ": "
                                     + process.errorString().toStdString());
    }
}

void ProcessPool::submit(const QByteArray &task)
{
    if (task.contains('\n'))
        throw std::invalid_argument("a pool task must be a single line");
    if (m_workers.empty())
        start();
    m_pending.enqueue(task);
    dispatch();
}

void ProcessPool::dispatch()
{
    if (m_broken)
        return;
    bool anyBusy = false;
    for (auto &worker : m_workers) {
        if (!worker->busy && !m_pending.isEmpty()) {
            worker->process->write(m_pending.dequeue() + '\n');
            worker->busy = true;
        }
        anyBusy = anyBusy || worker->busy;
    }
    // All workers live until the last task is done, idle ones included.
    if (m_closing && !anyBusy) {
        for (auto &worker : m_workers) {
            if (!worker->stdinClosed) {
                worker->process->closeWriteChannel();
                worker->stdinClosed = true;
            }
        }
    }
}

void ProcessPool::stop()
{
    m_pending.clear();
    if (m_broken)
        return;
    for (auto &worker : m_workers)
        if (worker->busy && !worker->stopSent) {
            worker->process->write(kStop + '\n');
            worker->stopSent = true;
        }
    dispatch();
}

void ProcessPool::readAcknowledgements(Worker &worker)
{
    worker.stderrText += worker.process->readAllStandardError();
    int end;
    while ((end = worker.stderrText.indexOf('\n')) >= 0) {
        QByteArray line = worker.stderrText.left(end);
        worker.stderrText.remove(0, end + 1);
        // A task may leave a line unfinished: a marker then ends that line.
        QByteArray note;
        const int progress = line.indexOf(kProgress);
        if (progress >= 0) {
            note = line.mid(progress + kProgress.size());
            line.truncate(progress);
        }
        const bool done = progress < 0 && line.endsWith(kDone);
        if (done)
            line.chop(kDone.size());
        if ((!done && progress < 0) || !line.isEmpty())
            writeStderrLine(line);
        if (progress >= 0 && m_progress)
            m_progress(note);
        if (done)
            worker.busy = false;
    }
    dispatch();
}

void ProcessPool::workerEnded(Worker &worker)
{
    // Ending is expected only once the worker's stdin has closed, that is
    // after its last task; anything earlier takes down the whole pool.
    if (!worker.stdinClosed && !m_broken) {
        m_broken = true;
        for (auto &other : m_workers)
            if (other->process->state() != QProcess::NotRunning)
                other->process->kill();
    }
}

bool ProcessPool::shutdownAndWait()
{
    m_closing = true;
    dispatch();
    QEventLoop loop;
    const auto allEnded = [this] {
        for (const auto &worker : m_workers)
            if (worker->process->state() != QProcess::NotRunning)
                return false;
        return true;
    };
    for (auto &worker : m_workers)
        QObject::connect(worker->process.get(), QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), &loop,
                         [&] {
                             if (allEnded())
                                 loop.quit();
                         });
    if (!allEnded())
        loop.exec();
    return !m_broken && m_pending.isEmpty();
}

int serveTasks(const std::function<void(const QByteArray &task)> &run)
{
    std::thread reader([] {
        std::string line;
        while (std::getline(std::cin, line)) {
            const QByteArray bytes = QByteArray::fromStdString(line);
            std::lock_guard<std::mutex> lock(g_inbox.mutex);
            if (bytes == kStop)
                g_inbox.stopRequested = true;
            else
                g_inbox.tasks.push_back(bytes);
            g_inbox.changed.notify_all();
        }
        std::lock_guard<std::mutex> lock(g_inbox.mutex);
        g_inbox.closed = true;
        g_inbox.changed.notify_all();
    });
    g_serving = true;
    for (;;) {
        QByteArray task;
        {
            std::unique_lock<std::mutex> lock(g_inbox.mutex);
            g_inbox.changed.wait(lock, [] { return g_inbox.closed || !g_inbox.tasks.empty(); });
            if (g_inbox.tasks.empty())
                break;
            task = g_inbox.tasks.front();
            g_inbox.tasks.pop_front();
        }
        try {
            run(task);
        } catch (...) {
            // The task's outcome stays with the worker: the pool only needs
            // to know that it is free again.
        }
        writeStderrLine(kDone);
    }
    g_serving = false;
    reader.join();
    return 0;
}

bool taskStopRequested(int waitMs)
{
    if (!g_serving) {
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
        return false;
    }
    std::unique_lock<std::mutex> lock(g_inbox.mutex);
    return g_inbox.changed.wait_for(lock, std::chrono::milliseconds(waitMs), [] { return g_inbox.stopRequested; });
}

void reportTaskProgress(const QByteArray &note)
{
    if (note.contains('\n'))
        throw std::invalid_argument("a progress note must be a single line");
    if (g_serving)
        writeStderrLine(kProgress + note);
}
