#include "job.h"

#include "console.h"
#include "failure_words.h"

#include <QThread>

#include <exception>

QThread *startJob(const QString &name, std::function<void()> body)
{
    QThread *thread = QThread::create([name, body = std::move(body)] {
        try {
            body();
        } catch (const std::exception &e) {
            console::printError({QStringLiteral("job %1 failed:").arg(name), plainWords(e)});
        } catch (...) {
            console::printError({QStringLiteral("job %1 failed:").arg(name),
                                 QStringLiteral("unknown failure")});
        }
    });
    thread->setObjectName(name);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    return thread;
}
