#pragma once

#include <QString>
#include <QStringList>

// The text the keyword extractor reads: the rows written out as a list of
// one-entry maps, [[{'lyric': '...'}, ...]].
QString keywordSourceText(const QStringList &values, const QString &column);
