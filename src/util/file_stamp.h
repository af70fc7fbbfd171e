#pragma once

#include <QString>

namespace util {

// A file's size and its modification time to the nanosecond, as far as the
// file system keeps it (QFileInfo gives milliseconds only: a file rewritten
// within the same millisecond would look unchanged). `error` is empty, or
// says why the file could not be examined.
struct FileStamp {
    qint64 size = 0;
    qint64 seconds = 0;     // since 1970
    qint64 nanoseconds = 0; // within the second
    QString error;
};
FileStamp fileStamp(const QString &path);

} // namespace util
