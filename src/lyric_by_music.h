#pragma once

#include "lyric_progress.h"

// The request and the answer that both lyric fetchers use.
#include "lyric_request.h"

#include <QString>
#include <QVariant>

// The storing fetcher: fetches, cleans and stores one song's lyric.
class LyricComment {
public:
    void saveLyric(const QVariant &music_id) { storeLyric(music_id); }
    // saveLyric, telling whether a lyric was stored: Stored, NoLyric, or
    // Failed for a failed insert (reported here, like the others, and handed
    // to `failure` when given).
    SongOutcome storeLyric(const QVariant &music_id, SongFailure *failure = nullptr);

    // Shared by every storing fetcher of the process; each request writes its
    // User-Agent here first. Only a worker's one thread uses it.
    static inline HeaderSet headers = lyricHeaders();
};

// One lyric batch: the user's rows from row id `firstRow` through `lastRow`
// in the store's own order, `songs` of them when the job counted them. Rows
// stored later lie past every batch, so each song present at the start is in
// exactly one batch, whatever is added meanwhile.
struct LyricBatch {
    int index = 0;
    qint64 firstRow = 0;
    qint64 lastRow = 0;
    int songs = 0;
};

// The user's songs cut into batches of 34, counted in one read of the store.
QList<LyricBatch> lyricBatches(const QString &user_id);

// One batch of the lyric spider, run inside a lyric worker process. Ends
// early, without its end message, when the pool asks its worker to stop.
void saveLyricBatch(const QString &user_id, const LyricBatch &batch);

// The lyric spider job.
void lyricSpider(const QString &user_id);

// Every lyric spider job of this process stops: no further song is requested,
// the songs in flight finish and are stored, the worker processes end, and
// each job ends with `stopped` set in the state LyricProgress::finished carries.
void stopLyricSpiders();

// The worker guard of the start-up: a process started by the lyric spider's
// pool serves as a lyric worker and never builds a window.
bool isLyricWorkerProcess(int argc, char **argv);
int runLyricWorker(int argc, char **argv);

// Blocks until every running lyric spider job has finished the batches it
// handed to its pool; the program calls it after its window has closed.
void waitForLyricJobs();
