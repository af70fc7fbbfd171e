#pragma once

#include <QByteArray>
#include <QString>

// Compiles jieba.dict.utf8, hmm_model.utf8 and idf.utf8 in `folder` into a
// segmenter image (keywords/image_format.h), stamped with the files' sizes,
// times and checksums. Throws KeywordError when a text file is missing,
// unreadable or malformed.
QByteArray compileImage(const QString &folder);
