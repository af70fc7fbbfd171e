#pragma once

#include <QString>
#include <QTemporaryFile>

#include <atomic>

namespace viewer {

// The file that holds a pyramid's coded tiles: bytes appended and read back
// at their offsets, by any number of threads at once. Where the system
// allows it, the file has no name (it goes with its last handle, also when
// the program is killed); elsewhere it is a songloom-tiles-*.cache that the
// destructor removes and removeLeftoverTileCaches() finds after a crash.
// Failures name the folder, never the file: asking a nameless file for its
// name gives it one.
class TileCache {
public:
    // `folder` empty: the system's temporary folder. Throws ViewerError when
    // the file cannot be made.
    explicit TileCache(const QString &folder);
    TileCache(const TileCache &) = delete;
    TileCache &operator=(const TileCache &) = delete;

    QString folder() const { return m_folder; }
    qint64 size() const { return m_end; } // bytes appended so far

    // Appends `bytes` bytes and returns their offset. Throws ViewerError,
    // saying so when the folder is full.
    qint64 append(const char *data, qint64 bytes);
    // Reads `bytes` bytes at `offset`. Throws ViewerError.
    void read(qint64 offset, char *data, qint64 bytes) const;

private:
    const QString m_folder;
    // Read and written at offsets only: its position is never used.
    mutable QTemporaryFile m_file;
    std::atomic<qint64> m_end{0};
};

// Removes the caches a program that ended without its destructors left in
// `folder` (empty: the system's temporary folder).
void removeLeftoverTileCaches(const QString &folder = QString());

} // namespace viewer
