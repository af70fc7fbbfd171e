#pragma once

#include "cloud/renderer.h"
#include "sql_sqlite.h"

#include <QString>
#include <QStringList>

// The text the keyword extractor reads: the rows written out as a list of
// one-entry maps, [[{'lyric': '...'}, ...]].
QString keywordSourceText(const QStringList &values, const QString &column);

// What sets the lyric cloud and the artist cloud apart.
struct CloudVariant {
    QList<RowRecord> (*rows)(const QString &user_id); // the store operation
    QString column;         // of each row, and the keyword that must be dropped
    QChar removed;          // taken out of every value
    QString middleMessage;
    bool middleTimestamp;   // the middle message carries the time
    QString optionalDrop;   // dropped when present; empty for none
    QString suffix;         // of the cloud image's file name
};

extern const CloudVariant lyricCloudVariant;
extern const CloudVariant artistCloudVariant;

// The rows' values with the variant's character removed.
QStringList cloudValues(const CloudVariant &variant, const QList<RowRecord> &rows);
// Removes the keywords the source text's own framing contributes. Throws when
// the column name is not among them.
void dropFramingWords(const CloudVariant &variant, WordFrequencies &words);
// The words the renderer draws: the keywords of the rows' cleaned values,
// without the framing words.
WordFrequencies cloudFrequencies(const CloudVariant &variant, const QList<RowRecord> &rows);
// The renderer settings of every cloud.
CloudSettings cloudSettings(const QImage &mask, const QString &fontPath);

// One whole run: reads the rows, draws them and writes
// "./data/wordcloud/" + user_id + suffix, reporting on the console.
// Every failure throws and leaves any earlier image in place.
void buildCloud(const CloudVariant &variant, const QString &user_id, const QString &shape,
                const QString &font_choice);
