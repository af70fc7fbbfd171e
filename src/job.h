#pragma once

#include <QString>

#include <exception>
#include <functional>

class QThread;

// The text a failure report gives for a failure.
using FailureDescription = std::function<QString(const std::exception &failure)>;

// Starts `body` on a new thread of its own that nobody joins. A failure that
// escapes `body` ends that job alone: it is reported on the console's error
// stream as the job's name and the failure's description, in the words of
// `describe` when given. The thread object deletes itself once the body has
// returned.
QThread *startJob(const QString &name, std::function<void()> body, FailureDescription describe = {});
