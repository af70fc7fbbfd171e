#pragma once

#include "lyric_outcome.h"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

#include <mutex>

// The lyric spider jobs of this process, summed over every job that runs at
// the same time: they count from the first one's start until the last ends.
struct LyricRunState {
    int jobs = 0;          // running
    qlonglong counted = 0; // songs of the running jobs' users, as counted at their start
    qlonglong stored = 0;
    qlonglong noLyric = 0; // the service has none
    qlonglong skipped = 0; // had one already
    qlonglong failed = 0;
    qint64 startedMs = 0;    // ms since the epoch
    qint64 endedMs = 0;      // set once the last job has ended
    QStringList jobFailures; // descriptions of jobs that did not run their batches to the end
    bool stopped = false;    // the run ended by a stop request
    // Every failed song of the run, in the order reported.
    QList<SongFailure> songFailures;

    qlonglong handled() const { return stored + noLyric + skipped + failed; }
};
Q_DECLARE_METATYPE(LyricRunState)

// Collects the state from the job threads; observers connect to the signals
// with a queued connection. The signals are emitted on the job threads under
// the lock, so they are queued in the order the state changed.
class LyricProgress : public QObject {
    Q_OBJECT
public:
    static LyricProgress &instance();

    void jobStarted();
    void songsCounted(qlonglong songs);
    // `failure` for a failed song only.
    void songHandled(SongOutcome outcome, const SongFailure &failure = SongFailure());
    // `failure` empty: the job ran every batch it handed out, or was
    // `stopped` before.
    void jobEnded(const QString &failure = QString(), bool stopped = false);

signals:
    void changed(const LyricRunState &state);
    // The last running job ended; the next job starts a new count.
    void finished(const LyricRunState &state);

private:
    LyricProgress();
    std::mutex m_mutex;
    LyricRunState m_state;
};
