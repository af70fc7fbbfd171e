#pragma once

#include <QFileDevice>
#include <QString>

namespace util {

// Reads and writes at an offset of an open file without using or moving the
// file's position, so that threads share one handle without a lock. A write
// goes on until every byte is written or the system refuses; a read until
// every byte is read, the file ends or the system refuses.
struct PositionalIo {
    qint64 done = 0;       // bytes read or written
    QString error;         // the system's description; empty when it did not refuse
    bool diskFull = false; // a write refused for want of space
};
PositionalIo readAt(QFileDevice &file, char *data, qint64 bytes, qint64 offset);
PositionalIo writeAt(QFileDevice &file, const char *data, qint64 bytes, qint64 offset);

} // namespace util
