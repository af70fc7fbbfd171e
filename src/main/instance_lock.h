#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <mutex>

class QLocalServer;
struct LyricRunState;

// One program a working folder. The first takes the lock file
// "songloom.lock" there and answers the programs started after it on a local
// socket named after the folder: it brings its window forward. Once its
// window has closed while lyric batches still run, its event loop no longer
// turns; it then keeps the number of songs left in the companion file
// "songloom.lock.state" until the last batch is done and the lock goes.
class InstanceLock : public QObject {
    Q_OBJECT
public:
    // What the program holding the folder is doing.
    struct Holder {
        bool finishing = false;  // its window is closed, lyric batches still run
        qlonglong songsLeft = 0; // the songs those batches have not handled yet
        bool raised = false;     // it answered, bringing its window forward
    };

    explicit InstanceLock(const QString &folder, QObject *parent = nullptr);
    ~InstanceLock() override;

    // True when this program may work in the folder: it took the lock (a lock
    // left by a killed program is taken over) and answers later programs from
    // now on, or the folder cannot hold a lock (said on the standard error).
    // False when another program holds it: `holder` says what that one is
    // doing, which has been asked to bring its window forward.
    bool claim(Holder *holder);

    // Lets the lock go (nothing when this program does not hold it).
    void release();

    // The socket's name: the same for every path of one folder.
    static QString serverName(const QString &folder);

private:
    void answer();
    void windowClosed();
    void progressed(const LyricRunState &state);
    void lyricRunEnded();
    // With m_mutex held.
    void writeState();
    void releaseLocked();

    QString m_folder;
    QString m_lockPath;
    QLockFile m_lock;
    QString m_statePath;
    QLocalServer *m_server = nullptr;
    // The lyric jobs report from their threads, also after the window closed.
    std::mutex m_mutex;
    bool m_finishing = false;
    int m_jobs = 0;
    qlonglong m_songsLeft = 0;
};

// For start-up, in the working folder: true when this program may go on;
// false when Songloom already runs there, and the user has been told so.
bool claimWorkingFolder();
