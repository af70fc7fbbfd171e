#pragma once

#include "platform/html.h"
#include "sql_sqlite.h"

#include <QList>
#include <QString>

#include <stdexcept>

// A part that the ranking page's structure must have is missing. Missing
// around the list itself, it means that the user id is unknown or that the
// user's ranking is not public.
class RankingPartMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A song spider run ended early by stopMusicSpiders().
class MusicSpiderStopped : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every song spider running in this process ends its browser at once, from
// any thread; the rows it stored stay. Each run then throws
// MusicSpiderStopped. A run started afterwards is not affected.
void stopMusicSpiders();

// The song spider job: reads the user's all-time listening ranking through a
// headless browser and stores one musics row per ranked song.
void musicSpider(const QString &user_id);
// The browser steps, the walk and the inserts of one run.
void get_record(const QString &user_id);

// The ranking page's address for a user id. The id is part of the fragment,
// which the page's own script reads; it is percent-encoded wherever it could
// change the address (blanks, tabs, line breaks, "#", "&", "%", non-ASCII),
// so digit ids stay as they are.
QString rankingAddress(const QString &user_id);
// The li elements of the ranking list; throws when the page lacks the list's
// "g-wrap p-prf" > "m-record" > "j-flag" structure.
QList<html::Element> rankingItems(const html::Element &page);
// One entry as {music_id, music_name, nickname}; throws when a part is missing.
RowRecord rankingEntry(const html::Element &item);
// Stores the entries of a ranking page in list order: a failed insert is
// reported and skipped, an incomplete entry is reported and ends the list.
void storeRanking(const QString &user_id, const QString &pageSource);
