#pragma once

#include <QString>

// The lyric cleaning: time tags, the trim and credit lines, shared by the
// storing and the returning fetcher.

// Time tags removed per line, the text trimmed, then credit lines removed
// when a colon is left.
QString cleanLyric(const QString &timedLyric);
// The credit-line removal alone, in time about linear in the text. Throws
// std::runtime_error when the last remaining colon is the text's last
// character.
QString clearInf(const QString &lyr);
