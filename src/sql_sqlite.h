#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <stdexcept>

// The song and lyric store over "./data/data.db". One connection per process,
// shared by all its threads; operations are serialized and every insert is
// committed at once. Every failure throws StoreError carrying SQLite's text.

using RowRecord = QVariantMap;

class StoreError : public std::runtime_error {
public:
    explicit StoreError(const std::string &what, bool busy = false) : std::runtime_error(what), m_busy(busy) {}
    // SQLite answered that another connection holds the database (busy or
    // locked) past the busy time-out.
    bool busy() const { return m_busy; }

private:
    bool m_busy;
};

// Opens (or reopens) the process's connection to "./data/data.db" relative to
// the working directory, creating the file when absent. Operations open it on
// first use when nobody has.
void open_store();

QList<RowRecord> get_musics();
QList<RowRecord> get_lyrics();
RowRecord get_music_num(const QString &user_id);
RowRecord try_music(const QVariant &music_id);
QList<RowRecord> get_lyric(const QString &user_id);
QList<RowRecord> get_lyric_table(const QString &user_id);
QList<RowRecord> get_artist(const QString &user_id);
QList<RowRecord> get_music_table(const QString &user_id);
QList<RowRecord> get_music_page(const QString &user_id, int offset, int size);
void insert_music(const QString &user_id, const QVariant &music_id, const QString &music_name, const QString &nickname);
void insert_lyric(const QVariant &music_id, const QString &lyric);

// The user's rows cut into pieces of `size` in natural order, read at once:
// per piece, in order, its first and last row id (`first`, `last`) and its
// number of rows (`num`). SQLite gives a row added later a higher row id
// than every row present, as long as none is deleted (the store deletes none).
QList<RowRecord> get_music_batches(const QString &user_id, int size);
// The user's rows from row id `first` through `last`, natural order:
// `music_id`, `music_name`.
QList<RowRecord> get_music_batch(const QString &user_id, qint64 first, qint64 last);
