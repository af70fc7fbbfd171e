// The store survives a process killed in the middle of its inserts: the file
// stays a sound database, a lyric row is there whole or not at all, and the
// next lyric job fetches exactly the songs still missing.
#include "test_main.h"
#include "testdir.h"

#include "fake_service.h"
#include "lyric_by_music.h"
#include "sql_sqlite.h"

#include <QFileInfo>
#include <QTemporaryFile>
#include <QRandomGenerator>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>

#include <csignal>
#include <cstring>
#include <sqlite3.h>

namespace {

const char kInsertRole[] = "--insert-lyrics";
const QString kUser = QStringLiteral("7");
// The kills stop once half are stored: one run stores far fewer, so songs
// are left for the job.
const int kSongs = 2000;

// Large enough to span many database pages, so that a kill can land between
// the writes of one insert.
QString lyricOf(qlonglong id)
{
    return QStringLiteral("line of song %1\n").arg(id).repeated(800);
}

// Stores the lyric of every song of the user that has none, the way a batch
// does, through the store's own functions: `--insert-lyrics USER_ID`.
int insertLyricsRole(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], kInsertRole) != 0)
        return -1;
    const QString user = QString::fromUtf8(argv[2]);
    for (const RowRecord &row : get_music_page(user, 0, kSongs)) {
        const QVariant id = row.value(QStringLiteral("music_id"));
        if (try_music(id).value(QStringLiteral("num")).toLongLong() == 0)
            insert_lyric(id, lyricOf(id.toLongLong()));
    }
    return 0;
}

// What another connection finds in the file: integrity_check's verdict and
// the lyric rows by music id.
struct Found {
    QString integrity;
    QMap<qlonglong, QString> lyrics;
};

Found inspect(const QString &path)
{
    Found found;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        found.integrity = QString::fromUtf8(sqlite3_errmsg(db));
        sqlite3_close(db);
        return found;
    }
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) != SQLITE_OK)
        found.integrity = QString::fromUtf8(sqlite3_errmsg(db));
    while (statement && sqlite3_step(statement) == SQLITE_ROW)
        found.integrity += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_prepare_v2(db, "SELECT music_id, lyric FROM lyrics", -1, &statement, nullptr);
    while (sqlite3_step(statement) == SQLITE_ROW)
        found.lyrics.insert(sqlite3_column_int64(statement, 0),
                            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 1)),
                                              sqlite3_column_bytes(statement, 1)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return found;
}

} // namespace

class TestStoreCrash : public QObject {
    Q_OBJECT
private slots:
    void killedInsertsLeaveASoundStore()
    {
        TestDir dir;
        const QString database = dir.filePath(QStringLiteral("data/data.db"));
        {
            // One transaction: a commit per song would cost seconds here.
            QTemporaryFile script;
            QVERIFY(script.open());
            script.write("BEGIN;\n");
            for (int i = 0; i < kSongs; ++i)
                script.write(QStringLiteral("INSERT INTO musics VALUES ('%1', %2, 'song', 'artist');\n")
                                 .arg(kUser)
                                 .arg(5001 + i)
                                 .toUtf8());
            script.write("COMMIT;\n");
            script.close();
            runSqlScript(database, script.fileName());
        }

        QRandomGenerator random(8);
        int kills = 0, duringWrite = 0;
        int stored = 0;
        while (kills < 60 && stored < kSongs / 2) {
            QProcess inserter;
            inserter.setProgram(QCoreApplication::applicationFilePath());
            inserter.setArguments({QString::fromLatin1(kInsertRole), kUser});
            inserter.setWorkingDirectory(dir.path());
            inserter.setProcessChannelMode(QProcess::ForwardedChannels);
            inserter.start();
            QVERIFY(inserter.waitForStarted());
            QThread::msleep(20 + random.bounded(80));
            if (inserter.state() == QProcess::Running) {
                ::kill(pid_t(inserter.processId()), SIGKILL);
                ++kills;
            }
            QVERIFY(inserter.waitForFinished(10000));
            // A journal left with content: the kill came in the middle of a write.
            if (QFileInfo(database + QStringLiteral("-journal")).size() > 0)
                ++duringWrite;

            const Found found = inspect(database);
            QCOMPARE(found.integrity, QStringLiteral("ok"));
            for (auto it = found.lyrics.cbegin(); it != found.lyrics.cend(); ++it)
                QVERIFY2(it.value() == lyricOf(it.key()), qPrintable(QStringLiteral("song %1 is torn").arg(it.key())));
            QVERIFY(found.lyrics.size() >= stored);
            stored = found.lyrics.size();
        }
        qInfo("%d kills, %d of them in the middle of a write; %d of %d lyrics stored", kills, duringWrite, stored,
              kSongs);
        QVERIFY(duringWrite > 0);

        // A user with some of the stored songs and the first missing ones
        // (the first of them mostly the song whose insert the last kill cut
        // short): the job fetches those and only those.
        const Found found = inspect(database);
        QList<qlonglong> present = found.lyrics.keys(), missing;
        for (qlonglong id = 5001; id < 5001 + kSongs && missing.size() < 3; ++id)
            if (!found.lyrics.contains(id))
                missing.append(id);
        QJsonObject answers;
        for (qlonglong id : missing)
            answers.insert(
                QString::number(id),
                QJsonObject{
                    {QStringLiteral("json"),
                     QJsonObject{{QStringLiteral("lrc"),
                                  QJsonObject{{QStringLiteral("lyric"), QStringLiteral("[00:01]refetched")}}}}}});
        QVERIFY(!missing.isEmpty());
        const QList<qlonglong> songs = present.mid(qMax(0, present.size() - 5)) + missing;
        for (qlonglong id : songs)
            insert_music(QStringLiteral("8"), QString::number(id), QStringLiteral("song"), QStringLiteral("artist"));
        FakeService fake(answers, kServicePort);
        {
            ConsoleCapture console;
            StdoutCapture workers;
            lyricSpider(QStringLiteral("8"));
        }
        QList<qlonglong> requested;
        for (const QJsonObject &request : fake.requests())
            requested.append(QUrlQuery(QUrl(request.value(QStringLiteral("target")).toString()).query())
                                 .queryItemValue(QStringLiteral("id"))
                                 .toLongLong());
        std::sort(requested.begin(), requested.end());
        QCOMPARE(requested, missing);
        const Found after = inspect(database);
        QCOMPARE(after.integrity, QStringLiteral("ok"));
        for (qlonglong id : missing)
            QCOMPARE(after.lyrics.value(id), QStringLiteral("refetched"));
    }
};

SONGLOOM_TEST_MAIN_WITH(TestStoreCrash, insertLyricsRole)
#include "test_store_crash.moc"
