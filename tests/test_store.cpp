#include "test_main.h"
#include "testdir.h"

#include "sql_sqlite.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <thread>
#include <vector>

namespace {

int num(const RowRecord &record)
{
    return record.value(QStringLiteral("num")).toInt();
}

void addSongs(const QString &user, int count, int firstId = 1)
{
    for (int i = 0; i < count; ++i)
        insert_music(user, QString::number(firstId + i), QStringLiteral("song %1").arg(i), QStringLiteral("artist"));
}

// Another process that holds a write lock on data/data.db for `seconds`.
// Returns once the lock is taken.
class LockHolder {
public:
    explicit LockHolder(double seconds)
    {
        m_process.start(QStringLiteral("sh"),
                        {QStringLiteral("-c"),
                         QStringLiteral("(echo 'BEGIN IMMEDIATE;'; echo '.print locked'; sleep %1; "
                                        "echo 'COMMIT;') | sqlite3 data/data.db")
                             .arg(seconds)});
        m_process.waitForReadyRead(5000);
        QVERIFY(m_process.readAllStandardOutput().contains("locked"));
    }
    ~LockHolder() { m_process.waitForFinished(20000); }

private:
    QProcess m_process;
};

QString sqliteShell(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"),
            {QStringLiteral("-cmd"), QStringLiteral(".timeout 0"), QStringLiteral("data/data.db"), sql});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardError()) + QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TestStore : public QObject {
    Q_OBJECT
private slots:
    void counts()
    {
        TestDir dir;
        QCOMPARE(num(get_music_num(QStringLiteral("7"))), 0);
        addSongs(QStringLiteral("7"), 3);
        QCOMPARE(num(get_music_num(QStringLiteral("7"))), 3);
        QCOMPARE(num(try_music(QStringLiteral("2"))), 0);
        insert_lyric(QStringLiteral("2"), QStringLiteral("la la"));
        QCOMPARE(num(try_music(QStringLiteral("2"))), 1);
        QCOMPARE(num(try_music(2)), 1);
    }

    void pages_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("expectedFirst");
        QTest::addColumn<int>("expectedCount");
        QTest::newRow("second page of 40") << 40 << 34 << 35 << 6;
        QTest::newRow("first page of 40") << 40 << 0 << 1 << 34;
        QTest::newRow("offset at the end") << 40 << 40 << 0 << 0;
        QTest::newRow("offset past the end") << 40 << 68 << 0 << 0;
        QTest::newRow("exactly one page") << 34 << 0 << 1 << 34;
    }

    void pages()
    {
        QFETCH(int, rows);
        QFETCH(int, offset);
        QFETCH(int, expectedFirst);
        QFETCH(int, expectedCount);
        TestDir dir;
        // Ids inserted in descending order: the page must follow insertion
        // order, not id order.
        for (int i = 1; i <= rows; ++i)
            insert_music(QStringLiteral("u"), QString::number(1000 - i), QStringLiteral("t"), QStringLiteral("a"));
        addSongs(QStringLiteral("other"), 5, 5000);
        const QList<RowRecord> page = get_music_page(QStringLiteral("u"), offset, 34);
        QCOMPARE(page.size(), expectedCount);
        if (expectedCount > 0) {
            QCOMPARE(page.first().value(QStringLiteral("music_id")).toInt(), 1000 - expectedFirst);
            QCOMPARE(page.first().keys(), QStringList{QStringLiteral("music_id")});
        }
    }

    void pagesCoverEveryRowOnce()
    {
        TestDir dir;
        addSongs(QStringLiteral("u"), 120);
        QList<int> seen;
        for (int offset = 0; offset < 120; offset += 34)
            for (const RowRecord &row : get_music_page(QStringLiteral("u"), offset, 34))
                seen << row.value(QStringLiteral("music_id")).toInt();
        QCOMPARE(seen.size(), 120);
        for (int i = 0; i < 120; ++i)
            QCOMPARE(seen.at(i), i + 1);
    }

    void digitTextMatchesWholeNumbers()
    {
        TestDir dir;
        insert_music(QStringLiteral("12345"), QStringLiteral("678"), QStringLiteral("t"), QStringLiteral("a"));
        const RowRecord row = get_musics().first();
        QCOMPARE(row.value(QStringLiteral("user_id")).userType(), int(QMetaType::LongLong));
        QCOMPARE(row.value(QStringLiteral("music_id")).toLongLong(), 678);
        QCOMPARE(num(get_music_num(QStringLiteral("12345"))), 1);
        // A music id read back from musics (a whole number) finds a lyric stored under its digit text.
        insert_lyric(QStringLiteral("678"), QStringLiteral("x"));
        QCOMPARE(num(try_music(row.value(QStringLiteral("music_id")))), 1);
        QCOMPARE(get_lyric(QStringLiteral("12345")).size(), 1);
        // Text that is not a number is kept as text; blanks alone are an id of their own.
        insert_music(QStringLiteral("12a"), QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("a"));
        insert_music(QStringLiteral("  "), QStringLiteral("1"), QStringLiteral("t"), QStringLiteral("a"));
        QCOMPARE(num(get_music_num(QStringLiteral("12a"))), 1);
        QCOMPARE(num(get_music_num(QStringLiteral("  "))), 1);
        QCOMPARE(num(get_music_num(QString())), 0);
    }

    void joinsAndColumns()
    {
        TestDir dir;
        insert_music(QStringLiteral("u"), QStringLiteral("3"), QStringLiteral("three"), QStringLiteral("A"));
        insert_music(QStringLiteral("u"), QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("B"));
        insert_music(QStringLiteral("u"), QStringLiteral("2"), QStringLiteral("two"), QStringLiteral("C"));
        insert_music(QStringLiteral("v"), QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("B"));
        insert_lyric(QStringLiteral("1"), QStringLiteral("first\nlines"));
        insert_lyric(QStringLiteral("3"), QString());

        const QList<RowRecord> table = get_lyric_table(QStringLiteral("u"));
        QCOMPARE(table.size(), 2);
        QCOMPARE(table.at(0).value(QStringLiteral("music_id")).toInt(), 3);
        QCOMPARE(table.at(0).value(QStringLiteral("lyric")).toString(), QString());
        QCOMPARE(table.at(1).value(QStringLiteral("lyric")).toString(), QStringLiteral("first\nlines"));
        QCOMPARE(get_lyric(QStringLiteral("u")).at(0).keys(), QStringList{QStringLiteral("lyric")});
        QCOMPARE(get_lyric(QStringLiteral("nobody")).size(), 0);

        const QList<RowRecord> songs = get_music_table(QStringLiteral("u"));
        QCOMPARE(songs.size(), 3);
        QCOMPARE(songs.at(1).value(QStringLiteral("music_name")).toString(), QStringLiteral("one"));
        QCOMPARE(songs.at(1).keys(),
                 (QStringList{QStringLiteral("music_id"), QStringLiteral("music_name"), QStringLiteral("nickname")}));
        QCOMPARE(get_artist(QStringLiteral("u")).at(2).value(QStringLiteral("nickname")).toString(),
                 QStringLiteral("C"));
        QCOMPARE(get_musics().size(), 4);
        QCOMPARE(get_musics().at(3).value(QStringLiteral("user_id")).toString(), QStringLiteral("v"));
        QCOMPARE(get_lyrics().size(), 2);
    }

    void repeatedRowsAreIgnored()
    {
        TestDir dir;
        addSongs(QStringLiteral("u"), 2);
        addSongs(QStringLiteral("u"), 2);
        QCOMPARE(num(get_music_num(QStringLiteral("u"))), 2);
        insert_lyric(1, QStringLiteral("a"));
        insert_lyric(QStringLiteral("1"), QStringLiteral("b"));
        QCOMPARE(get_lyrics().size(), 1);
        QCOMPARE(get_lyrics().first().value(QStringLiteral("lyric")).toString(), QStringLiteral("a"));
    }

    void brokenDatabase_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("description");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("no such table");
        QTest::newRow("not a database") << QByteArray(4096, 'x') << QStringLiteral("file is not a database");
    }

    void brokenDatabase()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, description);
        TestDir::Options options;
        options.schema = false;
        TestDir dir(options);
        QFile file(dir.filePath(QStringLiteral("data/data.db")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        open_store();
        const auto check = [&](const std::function<void()> &operation) {
            try {
                operation();
                QFAIL("the operation did not fail");
            } catch (const StoreError &e) {
                QVERIFY2(QString::fromUtf8(e.what()).contains(description), e.what());
            }
        };
        check([] { get_music_num(QStringLiteral("1")); });
        check([] { insert_music(QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("t"), QStringLiteral("a")); });
        check([] { get_musics(); });
    }

    void noDataFolder()
    {
        TestDir dir;
        QVERIFY(QDir(QStringLiteral("data")).removeRecursively());
        QVERIFY_EXCEPTION_THROWN(open_store(), StoreError);
    }

    void failedInsertLeavesNoLock()
    {
        TestDir dir;
        // NULL violates the schema: the insert fails inside its own transaction.
        QVERIFY_EXCEPTION_THROWN(
            insert_music(QStringLiteral("1"), QVariant(), QStringLiteral("t"), QStringLiteral("a")), StoreError);
        // Another process writes at once, without waiting for a lock.
        QCOMPARE(
            sqliteShell(QStringLiteral("INSERT INTO lyrics VALUES (5, 'x'); SELECT count(*) FROM lyrics;")).trimmed(),
            QStringLiteral("1"));
        QCOMPARE(num(try_music(5)), 1);
    }

    void busyWaitGivesUpAfterFiveSeconds()
    {
        TestDir dir;
        LockHolder lock(8);
        QElapsedTimer timer;
        timer.start();
        try {
            insert_lyric(1, QStringLiteral("x"));
            QFAIL("the insert did not fail");
        } catch (const StoreError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("database is locked")), e.what());
        }
        QVERIFY2(timer.elapsed() >= 4500 && timer.elapsed() < 7500, qPrintable(QString::number(timer.elapsed())));
    }

    void busyWaitSucceedsWhenTheLockGoes()
    {
        TestDir dir;
        LockHolder lock(1);
        insert_lyric(1, QStringLiteral("x"));
        QCOMPARE(num(try_music(1)), 1);
    }

    void severalThreads()
    {
        TestDir dir;
        std::vector<std::thread> threads;
        std::atomic<int> failures{0};
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([t, &failures] {
                try {
                    for (int i = 0; i < 40; ++i) {
                        insert_music(QString::number(t), QString::number(i), QStringLiteral("t"), QStringLiteral("a"));
                        if (num(get_music_num(QString::number(t))) != i + 1)
                            ++failures;
                        insert_lyric(t * 100 + i, QStringLiteral("l"));
                    }
                } catch (...) {
                    ++failures;
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(failures.load(), 0);
        QCOMPARE(get_musics().size(), 320);
        QCOMPARE(get_lyrics().size(), 320);
    }
};

SONGLOOM_TEST_MAIN(TestStore)
#include "test_store.moc"
