#pragma once

#include <QByteArray>
#include <QQueue>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QProcess;

// A fixed number of worker processes started from this program's own
// executable with the given arguments (no shell). A task is one line of
// bytes without a line feed; tasks go, in the order submitted, to the next
// free worker, which runs one at a time.
//
// Tasks travel on each worker's stdin and acknowledgements on its stderr;
// the workers' stdout goes straight to this process's standard output. The
// pool, and so every call, belongs to the thread that made it.
class ProcessPool {
public:
    // A progress note of a running task (reportTaskProgress), as written.
    using ProgressHandler = std::function<void(const QByteArray &note)>;

    ProcessPool(int size, QStringList arguments);
    // Stops every worker that still runs and waits for it: none outlives the pool.
    ~ProcessPool();
    ProcessPool(const ProcessPool &) = delete;
    ProcessPool &operator=(const ProcessPool &) = delete;

    // The first task starts all workers together. Throws std::runtime_error
    // when a worker cannot be started.
    void submit(const QByteArray &task);

    // Runs until every submitted task has been acknowledged, then closes the
    // workers' stdin and waits for them to end; true then. A worker that ends
    // before that breaks the pool: the others are stopped at once, tasks not
    // yet acknowledged are dropped, and the result is false.
    bool shutdownAndWait();

    // Hands out no further task and asks the busy workers to end their tasks
    // early (taskStopRequested); shutdownAndWait then returns once those
    // tasks have ended, true unless the pool broke. Tasks dropped here count
    // as done.
    void stop();

    // Called on the pool's thread for every progress note, while the pool
    // waits in shutdownAndWait(). Notes never reach this process's stderr.
    void setProgressHandler(ProgressHandler handler) { m_progress = std::move(handler); }

private:
    struct Worker;
    void start();
    void dispatch();
    void readAcknowledgements(Worker &worker);
    void workerEnded(Worker &worker);

    int m_size;
    QStringList m_arguments;
    std::vector<std::unique_ptr<Worker>> m_workers;
    QQueue<QByteArray> m_pending;
    bool m_closing = false;
    bool m_broken = false;
    ProgressHandler m_progress;
};

// The worker side: reads task lines from stdin until it closes, runs each and
// acknowledges it on stderr, whether `run` returned or threw. Stdin is read
// on a thread of its own, so a stop request reaches the running task. Returns the
// process's exit code.
int serveTasks(const std::function<void(const QByteArray &task)> &run);

// From inside a task served by serveTasks: whether the pool asked this
// worker to stop (ProcessPool::stop), waiting up to `waitMs` for it. Outside
// serveTasks it only waits, and the answer is false.
bool taskStopRequested(int waitMs = 0);

// From inside a task served by serveTasks: hands one line of bytes (no line
// feed) to the pool's progress handler, over the acknowledgement channel, so
// the task's own stdout stays as it is. Does nothing outside serveTasks.
void reportTaskProgress(const QByteArray &note);
