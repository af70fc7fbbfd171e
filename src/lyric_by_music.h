#pragma once

#include "lyric_progress.h"

#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <optional>

// Lyric cleaning: time tags and credit lines. Both throw std::runtime_error
// when the last remaining colon cannot be removed.
QString cleanLyric(const QString &timedLyric);
QString clearInf(const QString &lyr);

// The lyric request shared by the storing and the returning fetcher.
using HeaderSet = QList<QPair<QString, QString>>;

// The eleven request headers in their order; the User-Agent entry is empty
// until a request picks one.
HeaderSet lyricHeaders();
// Path and query of the lyric request. The id is percent-encoded wherever it
// could change the request ("#", "&", "=", "+", "%", blanks, line breaks,
// non-ASCII); digit ids stay as they are.
QByteArray lyricTarget(const QString &music_id);
// Writes a freshly picked User-Agent into `headers`, sends the request with
// them and returns the parsed answer. Throws on a failed request, a body that
// is not JSON and a JSON value that is not an object; the HTTP status is not
// examined.
QJsonObject requestLyric(HeaderSet &headers, const QString &music_id);
// The timed lyric of an answer, or nothing when the service has none (no
// "lrc"). Throws when "lrc" is there without a "lyric" string inside.
std::optional<QString> timedLyricOf(const QJsonObject &response);
// An answer as text in the no-lyric messages: its compact JSON form.
QString renderResponse(const QJsonObject &response);

// The storing fetcher: fetches, cleans and stores one song's lyric.
class LyricComment {
public:
    void saveLyric(const QVariant &music_id) { storeLyric(music_id); }
    // saveLyric, telling whether a lyric was stored: Stored, NoLyric, or
    // Failed for a failed insert (reported here, like the others).
    SongOutcome storeLyric(const QVariant &music_id);

    // Shared by every storing fetcher of the process; each request writes its
    // User-Agent here first. Only a worker's one thread uses it.
    static inline HeaderSet headers = lyricHeaders();
};

// One batch of the lyric spider, run inside a lyric worker process.
void saveLyricBatch(const QString &user_id, int index);

// The lyric spider job.
void lyricSpider(const QString &user_id);

// The worker guard of the start-up: a process started by the lyric spider's
// pool serves as a lyric worker and never builds a window.
bool isLyricWorkerProcess(int argc, char **argv);
int runLyricWorker(int argc, char **argv);

// Blocks until every running lyric spider job has finished the batches it
// handed to its pool; the program calls it after its window has closed.
void waitForLyricJobs();
