#pragma once

#include "keywords/image_format.h"

#include <QDir>
#include <QString>

// The text files an image is compiled from, and whether they changed since.

// The path of the text file `name` in `folder`, checked readable; throws
// KeywordError when it is missing or cannot be read. Nothing but a regular
// file is opened: a FIFO would block the reader.
QString checkedSourcePath(const QDir &folder, const QString &name);

// The file's size and modification time, without its checksum; throws
// KeywordError when the file cannot be examined.
Stamp stampOf(const QString &path);

// The checksum of a file's content; 0 when it cannot be read.
uint64_t fileChecksum(const QString &path);

// Whether the file at `path`, stamped `now`, is still the one stamped `kept`.
bool unchanged(const Stamp &kept, const Stamp &now, const QString &path);
