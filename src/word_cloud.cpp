#include "word_cloud.h"

QString keywordSourceText(const QStringList &, const QString &) { return QStringLiteral("[[]]"); }
