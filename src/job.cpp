#include "job.h"

#include "console.h"

#include <QThread>

QThread *startJob(const QString &name, std::function<void()> body, FailureDescription describe)
{
    QThread *thread = QThread::create([name, body = std::move(body), describe = std::move(describe)] {
        try {
            body();
        } catch (const std::exception &e) {
            console::printError(
                {QStringLiteral("job %1 failed:").arg(name), describe ? describe(e) : QString::fromUtf8(e.what())});
        } catch (...) {
            console::printError({QStringLiteral("job %1 failed:").arg(name), QStringLiteral("unknown failure")});
        }
    });
    thread->setObjectName(name);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}
