#pragma once

#include <QString>

#include <functional>

class QThread;

// Starts `body` on a new thread of its own that nobody joins. A failure that
// escapes `body` ends that job alone: it is reported on the console's error
// stream as the job's name and the failure's description. The thread object
// deletes itself once the body has returned.
QThread *startJob(const QString &name, std::function<void()> body);
