#include "sql_sqlite.h"

#include <sqlite3.h>

#include <QByteArray>

#include <mutex>

namespace {

// SQLite reports an error through its connection, so another thread's call
// could overwrite the text: every operation holds this mutex from prepare
// through step, the error text and finalize.
std::mutex g_mutex;
sqlite3 *g_db = nullptr;

[[noreturn]] void fail(sqlite3 *db, int rc)
{
    const int primary = rc & 0xff;
    throw StoreError(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc), primary == SQLITE_BUSY || primary == SQLITE_LOCKED);
}

void openLocked()
{
    if (g_db) {
        sqlite3_close_v2(g_db);
        g_db = nullptr;
    }
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2("./data/data.db", &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        const std::string text = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close_v2(db);
        throw StoreError("cannot open ./data/data.db: " + text);
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_extended_result_codes(db, 0);
    // Sorting a user's rows can take tens of megabytes of temporary store,
    // by default files in the temporary folder, which may be a small
    // filesystem of its own: the store keeps them in memory instead.
    char *error = nullptr;
    if (sqlite3_exec(db, "PRAGMA temp_store = MEMORY", nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string text = error ? error : sqlite3_errmsg(db);
        sqlite3_free(error);
        sqlite3_close_v2(db);
        throw StoreError("cannot open ./data/data.db: " + text);
    }
    g_db = db;
}

// One prepared statement, always finalised. Used only with g_mutex held.
class Statement {
public:
    Statement(sqlite3 *db, const char *sql) : m_db(db)
    {
        const int rc = sqlite3_prepare_v2(db, sql, -1, &m_stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(db, rc);
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    Statement &bind(const QVariant &value)
    {
        ++m_index;
        int rc;
        switch (value.userType()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: rc = sqlite3_bind_int64(m_stmt, m_index, value.toLongLong()); break;
        case QMetaType::Double: rc = sqlite3_bind_double(m_stmt, m_index, value.toDouble()); break;
        case QMetaType::UnknownType: rc = sqlite3_bind_null(m_stmt, m_index); break;
        default: {
            // SQLite binds NULL for a null data pointer even with size 0: an
            // empty QString must still bind as empty text, so copy the bytes.
            const QByteArray text = value.toString().toUtf8();
            rc = sqlite3_bind_text(m_stmt, m_index, text.constData(), text.size(), SQLITE_TRANSIENT);
            break;
        }
        }
        if (rc != SQLITE_OK)
            fail(m_db, rc);
        return *this;
    }

    // Steps to the next row; false when done.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db, rc);
    }

    RowRecord row() const
    {
        RowRecord record;
        const int columns = sqlite3_column_count(m_stmt);
        for (int i = 0; i < columns; ++i)
            record.insert(QString::fromUtf8(sqlite3_column_name(m_stmt, i)), column(i));
        return record;
    }

private:
    QVariant column(int i) const
    {
        switch (sqlite3_column_type(m_stmt, i)) {
        case SQLITE_INTEGER: return QVariant(qlonglong(sqlite3_column_int64(m_stmt, i)));
        case SQLITE_FLOAT: return QVariant(sqlite3_column_double(m_stmt, i));
        case SQLITE_TEXT:
            return QVariant(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, i)),
                                              sqlite3_column_bytes(m_stmt, i)));
        case SQLITE_BLOB:
            return QVariant(
                QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, i)), sqlite3_column_bytes(m_stmt, i)));
        default: return QVariant();
        }
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    int m_index = 0;
};

sqlite3 *connection()
{
    if (!g_db)
        openLocked();
    return g_db;
}

QList<RowRecord> list(const char *sql, const QVariantList &args = {})
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Statement statement(connection(), sql);
    for (const QVariant &arg : args)
        statement.bind(arg);
    QList<RowRecord> rows;
    while (statement.next())
        rows.append(statement.row());
    return rows;
}

RowRecord count(const char *sql, const QVariant &arg)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Statement statement(connection(), sql);
    statement.bind(arg);
    if (!statement.next())
        throw StoreError("count query returned no row");
    return statement.row();
}

// A single INSERT outside an explicit transaction is its own transaction in
// SQLite's autocommit mode: committed when the step returns, rolled back as a
// whole when it fails, so no lock or open transaction is ever left behind.
void insert(const char *sql, const QVariantList &args)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Statement statement(connection(), sql);
    for (const QVariant &arg : args)
        statement.bind(arg);
    statement.next();
}

} // namespace

void open_store()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    openLocked();
}

// Natural order is asked for explicitly (rowid): the uniqueness index on
// (user_id, music_id) would otherwise let SQLite return a user's rows in
// music_id order instead of the ranking's insertion order.

QList<RowRecord> get_musics()
{
    return list("SELECT * FROM musics ORDER BY rowid");
}

QList<RowRecord> get_lyrics()
{
    return list("SELECT * FROM lyrics ORDER BY rowid");
}

RowRecord get_music_num(const QString &user_id)
{
    return count("SELECT count(*) AS num FROM musics WHERE user_id = ?", user_id);
}

RowRecord try_music(const QVariant &music_id)
{
    return count("SELECT count(*) AS num FROM lyrics WHERE music_id = ?", music_id);
}

QList<RowRecord> get_lyric(const QString &user_id)
{
    return list("SELECT l.lyric AS lyric FROM musics m JOIN lyrics l ON l.music_id = m.music_id "
                "WHERE m.user_id = ? ORDER BY m.rowid, l.rowid",
                {user_id});
}

QList<RowRecord> get_lyric_table(const QString &user_id)
{
    return list("SELECT l.music_id AS music_id, l.lyric AS lyric FROM musics m "
                "JOIN lyrics l ON l.music_id = m.music_id "
                "WHERE m.user_id = ? ORDER BY m.rowid, l.rowid",
                {user_id});
}

QList<RowRecord> get_artist(const QString &user_id)
{
    return list("SELECT nickname FROM musics WHERE user_id = ? ORDER BY rowid", {user_id});
}

QList<RowRecord> get_music_table(const QString &user_id)
{
    return list("SELECT music_id, music_name, nickname FROM musics WHERE user_id = ? ORDER BY rowid", {user_id});
}

QList<RowRecord> get_music_page(const QString &user_id, int offset, int size)
{
    return list("SELECT music_id FROM musics WHERE user_id = ? ORDER BY rowid LIMIT ? OFFSET ?",
                {user_id, size, offset});
}

void insert_music(const QString &user_id, const QVariant &music_id, const QString &music_name, const QString &nickname)
{
    insert("INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES (?, ?, ?, ?)",
           {user_id, music_id, music_name, nickname});
}

void insert_lyric(const QVariant &music_id, const QString &lyric)
{
    insert("INSERT INTO lyrics (music_id, lyric) VALUES (?, ?)", {music_id, lyric});
}

QList<RowRecord> get_music_batches(const QString &user_id, int size)
{
    return list("SELECT min(r) AS first, max(r) AS last, count(*) AS num FROM "
                "(SELECT rowid AS r, (row_number() OVER (ORDER BY rowid) - 1) / ? AS piece "
                "FROM musics WHERE user_id = ?) GROUP BY piece ORDER BY piece",
                {size, user_id});
}

QList<RowRecord> get_music_batch(const QString &user_id, qint64 first, qint64 last)
{
    return list("SELECT music_id, music_name FROM musics WHERE user_id = ? AND rowid BETWEEN ? AND ? "
                "ORDER BY rowid",
                {user_id, first, last});
}
