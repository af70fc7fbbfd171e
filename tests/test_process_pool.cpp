#include "test_main.h"

#include "platform/process_pool.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QThread>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

const char kTestWorker[] = "--pool-test-worker";

// A worker of this test: notes "pid task" in the log as each task starts,
// then holds the worker a moment so that tasks queue up behind it.
int serveLoggingTasks(const char *log)
{
    return serveTasks([log](const QByteArray &task) {
        const QByteArray line = QByteArray::number(qint64(getpid())) + ' ' + task + '\n';
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0600);
        if (fd < 0 || write(fd, line.constData(), size_t(line.size())) != line.size())
            throw std::runtime_error("cannot write the task log");
        close(fd);
        QThread::msleep(30);
    });
}

} // namespace

class TestProcessPool : public QObject {
    Q_OBJECT
private slots:
    // Tasks go out oldest first: every worker starts its tasks in the order
    // they were submitted, and each task runs once.
    void handsTasksInOrder_data()
    {
        QTest::addColumn<int>("workers");
        QTest::addColumn<int>("tasks");
        QTest::newRow("one worker") << 1 << 6;
        QTest::newRow("more tasks than workers") << 3 << 12;
    }
    void handsTasksInOrder()
    {
        QFETCH(int, workers);
        QFETCH(int, tasks);
        QTemporaryDir dir;
        const QString log = dir.filePath(QStringLiteral("tasks.log"));
        ProcessPool pool(workers, {QString::fromLatin1(kTestWorker), log});
        for (int task = 0; task < tasks; ++task)
            pool.submit(QByteArray::number(task));
        QVERIFY(pool.shutdownAndWait());

        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QMap<QByteArray, QList<int>> byWorker;
        QList<int> all;
        for (const QByteArray &line : file.readAll().split('\n')) {
            if (line.isEmpty())
                continue;
            const QList<QByteArray> fields = line.split(' ');
            byWorker[fields.at(0)].append(fields.at(1).toInt());
            all.append(fields.at(1).toInt());
        }
        QCOMPARE(byWorker.size(), workers);
        for (const QList<int> &started : byWorker)
            QVERIFY2(std::is_sorted(started.begin(), started.end()),
                     qPrintable(QStringLiteral("a worker ran tasks in this order: %1").arg(toText(started))));
        std::sort(all.begin(), all.end());
        QList<int> expected;
        for (int task = 0; task < tasks; ++task)
            expected.append(task);
        QCOMPARE(all, expected);
    }

private:
    static QString toText(const QList<int> &numbers)
    {
        QStringList text;
        for (int n : numbers)
            text << QString::number(n);
        return text.join(u' ');
    }
};

int testWorkerRole(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], kTestWorker) == 0)
        return serveLoggingTasks(argv[2]);
    return -1;
}

SONGLOOM_TEST_MAIN_WITH(TestProcessPool, testWorkerRole)
#include "test_process_pool.moc"
