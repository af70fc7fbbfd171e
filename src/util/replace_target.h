#pragma once

#include <QDir>
#include <QString>

namespace util {

// Where a write that replaces the file at `path` (a new file renamed over it)
// may go. The program replaces regular files only: `path` itself when nothing
// or a regular file is there, the link's target when `path` is a symbolic
// link to a regular file inside `root`. Anything else (a directory, a FIFO, a
// device, a dangling link, a link out of `root` or to something other than a
// regular file) is refused: `refusal` then says why, naming the path, and
// nothing may be written.
struct ReplaceTarget {
    QString path;
    QString refusal;
};
ReplaceTarget replaceTarget(const QString &path, const QString &root = QDir::currentPath());

} // namespace util
