#pragma once

#include "lyric_progress.h"

// The request and the answer that both lyric fetchers use.
#include "lyric_request.h"

#include <QString>
#include <QVariant>

// Lyric cleaning: time tags and credit lines. Both throw std::runtime_error
// when the last remaining colon cannot be removed.
QString cleanLyric(const QString &timedLyric);
QString clearInf(const QString &lyr);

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

// Every lyric spider job of this process stops: no further song is requested,
// the songs in flight finish and are stored, the worker processes end, and
// each job ends with `stopped` set in the state LyricProgress::finished carries.
void stopLyricSpiders();

// Blocks until every running lyric spider job has finished the batches it
// handed to its pool; the program calls it after its window has closed.
void waitForLyricJobs();
