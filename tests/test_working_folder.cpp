#include "keywords/segmenter_image.h"
#include "test_main.h"
#include "testdir.h"
#include "working_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// One number a query on the database gives, -1 when it fails.
qint64 queryNumber(const QString &db, const char *sql)
{
    sqlite3 *handle = nullptr;
    qint64 value = -1;
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(db).constData(), &handle, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
        && sqlite3_prepare_v2(handle, sql, -1, &statement, nullptr) == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW)
        value = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(handle);
    return value;
}

// A shipped data folder like the installed one, with a stand-in driver and
// font, in a temporary folder of its own.
struct Shipped {
    QTemporaryDir dir;
    workingfolder::Sources sources;

    Shipped()
    {
        const QDir root(dir.path());
        for (const char *sub : {"share/icon", "share/shape", "share/jieba"})
            root.mkpath(QString::fromLatin1(sub));
        QFile::copy(sourcePath(QStringLiteral("data/db.sql")), root.filePath(QStringLiteral("share/db.sql")));
        for (const char *icon : {"icon.png", "bg.png"})
            QFile::copy(sourcePath(QStringLiteral("data/icon/") + QLatin1String(icon)),
                        root.filePath(QStringLiteral("share/icon/") + QLatin1String(icon)));
        for (const char *shape : {"cloud.jpg", "heart.jpg"})
            QFile::copy(sourcePath(QStringLiteral("data/wordcloud/shape/") + QLatin1String(shape)),
                        root.filePath(QStringLiteral("share/shape/") + QLatin1String(shape)));
        writeTestFile(root.filePath(QStringLiteral("share/jieba/idf.utf8")), "idf\n");
        writeTestFile(root.filePath(QStringLiteral("driver")), "#!/bin/sh\n");
        writeTestFile(root.filePath(QStringLiteral("font.ttc")), "font");
        sources = {root.filePath(QStringLiteral("share")), root.filePath(QStringLiteral("driver")),
                   root.filePath(QStringLiteral("font.ttc"))};
    }
    QString path(const QString &rel) const { return QDir(sources.shipped).filePath(rel); }
};

} // namespace

class TestWorkingFolder : public QObject {
    Q_OBJECT
private slots:
    // An empty folder gets an empty store, links to the shipped and system
    // files, and copies of the shapes.
    void seedsAnEmptyFolder()
    {
        const Shipped shipped;
        QTemporaryDir user;
        const QDir home(user.filePath(QStringLiteral("deep/songloom")));
        workingfolder::seed(home.path(), shipped.sources);

        const QString db = home.filePath(QStringLiteral("data/data.db"));
        QCOMPARE(queryNumber(db,
                             "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                             "('musics', 'lyrics')"),
                 qint64(2));
        QCOMPARE(queryNumber(db, "SELECT (SELECT count(*) FROM musics) + (SELECT count(*) FROM lyrics)"), qint64(0));
        const QList<QPair<QString, QString>> links{
            {QStringLiteral("data/db.sql"), shipped.path(QStringLiteral("db.sql"))},
            {QStringLiteral("data/icon/icon.png"), shipped.path(QStringLiteral("icon/icon.png"))},
            {QStringLiteral("data/icon/bg.png"), shipped.path(QStringLiteral("icon/bg.png"))},
            {QStringLiteral("data/jieba/idf.utf8"), shipped.path(QStringLiteral("jieba/idf.utf8"))},
            {QStringLiteral("data/chromedriver"), shipped.sources.driver},
            {QStringLiteral("data/wordcloud/font/font.ttc"), shipped.sources.font},
        };
        for (const auto &link : links)
            QCOMPARE(QFileInfo(home.filePath(link.first)).symLinkTarget(), link.second);
        for (const char *shape : {"cloud.jpg", "heart.jpg"}) {
            const QFileInfo copy(home.filePath(QStringLiteral("data/wordcloud/shape/") + QLatin1String(shape)));
            QVERIFY2(copy.isFile() && !copy.isSymLink(), qPrintable(copy.filePath()));
            QCOMPARE(contents(copy.filePath()),
                     contents(shipped.path(QStringLiteral("shape/") + QLatin1String(shape))));
        }
        // Nothing else: no temporary files left, no log, no images.
        QCOMPARE(QDir(home.filePath(QStringLiteral("data"))).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".offered"), QStringLiteral("chromedriver"), QStringLiteral("data.db"),
                              QStringLiteral("db.sql")}));
        QCOMPARE(home.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("data")});
    }

    // What exists is never replaced; what the user removed of the shapes and
    // fonts stays removed; a shape a later version ships appears, and the
    // program's own links come back.
    void keepsWhatExists()
    {
        Shipped shipped;
        QTemporaryDir user;
        const QDir home(user.path());
        workingfolder::seed(home.path(), shipped.sources);

        const QString db = home.filePath(QStringLiteral("data/data.db"));
        writeTestFile(db, "the user's store");
        writeTestFile(home.filePath(QStringLiteral("log.txt")), "kept");
        writeTestFile(home.filePath(QStringLiteral("data/wordcloud/shape/heart.jpg")), "the user's heart");
        writeTestFile(home.filePath(QStringLiteral("data/wordcloud/shape/mine.png")), "the user's shape");
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("data/wordcloud/shape/cloud.jpg"))));
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("data/wordcloud/font/font.ttc"))));
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("data/icon/icon.png"))));
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("data/chromedriver"))));
        writeTestFile(home.filePath(QStringLiteral("data/db.sql")), "the user's notes");
        // A dangling link is something that exists too.
        QVERIFY(QFile::remove(home.filePath(QStringLiteral("data/jieba/idf.utf8"))));
        QVERIFY(
            QFile::link(QStringLiteral("/nonexistent/songloom"), home.filePath(QStringLiteral("data/jieba/idf.utf8"))));
        QVERIFY(QFile::copy(sourcePath(QStringLiteral("data/wordcloud/shape/music.jpg")),
                            shipped.path(QStringLiteral("shape/music.jpg"))));

        workingfolder::seed(home.path(), shipped.sources);

        QCOMPARE(contents(db), QByteArray("the user's store"));
        QCOMPARE(contents(home.filePath(QStringLiteral("log.txt"))), QByteArray("kept"));
        QCOMPARE(contents(home.filePath(QStringLiteral("data/db.sql"))), QByteArray("the user's notes"));
        QCOMPARE(QFileInfo(home.filePath(QStringLiteral("data/jieba/idf.utf8"))).symLinkTarget(),
                 QStringLiteral("/nonexistent/songloom"));
        QCOMPARE(QDir(home.filePath(QStringLiteral("data/wordcloud/shape"))).entryList(QDir::Files),
                 (QStringList{QStringLiteral("heart.jpg"), QStringLiteral("mine.png"), QStringLiteral("music.jpg")}));
        QCOMPARE(contents(home.filePath(QStringLiteral("data/wordcloud/shape/heart.jpg"))),
                 QByteArray("the user's heart"));
        QVERIFY(QDir(home.filePath(QStringLiteral("data/wordcloud/font"))).isEmpty());
        QCOMPARE(QFileInfo(home.filePath(QStringLiteral("data/icon/icon.png"))).symLinkTarget(),
                 shipped.path(QStringLiteral("icon/icon.png")));
        QCOMPARE(QFileInfo(home.filePath(QStringLiteral("data/chromedriver"))).symLinkTarget(), shipped.sources.driver);

        // A folder the user removed whole comes back empty.
        QVERIFY(QDir(home.filePath(QStringLiteral("data/wordcloud/shape"))).removeRecursively());
        workingfolder::seed(home.path(), shipped.sources);
        QVERIFY(QDir(home.filePath(QStringLiteral("data/wordcloud/shape"))).isEmpty());
    }

    // The segmenter finds the shipped image valid through the links, and
    // nothing is compiled or written in the user's folder.
    void shippedImageServesThroughLinks()
    {
        Shipped shipped;
        const QDir jieba(shipped.path(QStringLiteral("jieba")));
        QVERIFY(QFile::remove(jieba.filePath(QStringLiteral("idf.utf8"))));
        for (const char *name : {"jieba.dict.utf8", "hmm_model.utf8", "idf.utf8"})
            QVERIFY(QFile::copy(sourcePath(QStringLiteral("data/jieba/") + QLatin1String(name)),
                                jieba.filePath(QLatin1String(name))));
        QVERIFY(!SegmenterImage::open(jieba.path())->readFromFile()); // compiled and written
        QTemporaryDir user;
        workingfolder::seed(user.path(), shipped.sources);

        const QDir own(user.filePath(QStringLiteral("data/jieba")));
        QVERIFY(SegmenterImage::open(own.path())->readFromFile());
        for (const QFileInfo &entry : own.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            QVERIFY2(entry.isSymLink(), qPrintable(entry.filePath()));
        QCOMPARE(own.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 4);
    }

    // A folder that cannot be made or written is reported with its path and
    // the system's reason, before anything is put in it.
    void reportsAFolderThatCannotBeMade()
    {
        const Shipped shipped;
        QTemporaryDir user;
        writeTestFile(user.filePath(QStringLiteral("file")), "");
        try {
            workingfolder::seed(user.filePath(QStringLiteral("file/songloom")), shipped.sources);
            QFAIL("a folder under a file was made");
        } catch (const workingfolder::Error &e) {
            QVERIFY2(e.path.startsWith(user.filePath(QStringLiteral("file/songloom"))), qPrintable(e.path));
            QVERIFY(!e.reason.isEmpty());
        }
    }
    void reportsAReadOnlyFolder()
    {
        const Shipped shipped;
        QTemporaryDir user;
        const QString locked = user.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkpath(locked + QStringLiteral("/data/icon")));
        QVERIFY(QDir().mkpath(locked + QStringLiteral("/data/jieba")));
        QVERIFY(QDir().mkpath(locked + QStringLiteral("/data/wordcloud/shape")));
        QVERIFY(QDir().mkpath(locked + QStringLiteral("/data/wordcloud/font")));
        QFile::setPermissions(locked + QStringLiteral("/data"), QFile::ReadOwner | QFile::ExeOwner);
        QFile probe(locked + QStringLiteral("/data/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QFile::setPermissions(locked + QStringLiteral("/data"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QSKIP("permissions do not bind this user (root): no read-only folder to try");
        }
        try {
            workingfolder::seed(locked, shipped.sources);
            QFAIL("a read-only data folder was taken");
        } catch (const workingfolder::Error &e) {
            QCOMPARE(e.path, locked + QStringLiteral("/data"));
            QVERIFY(!e.reason.isEmpty());
        }
        QFile::setPermissions(locked + QStringLiteral("/data"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!QFileInfo::exists(locked + QStringLiteral("/data/data.db")));
    }

    // Only an installed program has shipped data beside its executable.
    void findsTheShippedData()
    {
        QTemporaryDir prefix;
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("bin")));
        QVERIFY(workingfolder::installed(prefix.filePath(QStringLiteral("bin"))).shipped.isEmpty());
        QVERIFY(QDir(prefix.path()).mkpath(QStringLiteral("share/songloom")));
        writeTestFile(prefix.filePath(QStringLiteral("share/songloom/db.sql")), "");
        QCOMPARE(workingfolder::installed(prefix.filePath(QStringLiteral("bin"))).shipped,
                 prefix.filePath(QStringLiteral("share/songloom")));
    }
};

SONGLOOM_TEST_MAIN(TestWorkingFolder)
#include "test_working_folder.moc"
