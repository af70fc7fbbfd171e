// A small or full temporary folder: the store's temporary data, the browser
// driver's start. Root only: the folder is a tmpfs mounted for the test.
#include "test_main.h"
#include "testdir.h"

#include "platform/webdriver.h"
#include "sql_sqlite.h"

#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

const char kLyricQuery[] = "--lyric-query";

// One user's lyrics read in a process of its own, in the working directory
// it is started in: `--lyric-query USER_ID` prints the row count or the
// failure. SQLite takes its temporary folder from the environment once per
// process, so the test gives this process its own.
int lyricQueryRole(int argc, char **argv)
{
    if (argc != 3 || std::strcmp(argv[1], kLyricQuery) != 0)
        return -1;
    try {
        std::printf("%d\n", get_lyric(QString::fromUtf8(argv[2])).size());
    } catch (const StoreError &e) {
        std::printf("%s\n", e.what());
        return 1;
    }
    return 0;
}

QString sqliteShell(const QString &sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("data/data.db"), sql});
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardError()) + QString::fromUtf8(p.readAllStandardOutput());
}

// A tmpfs of `size` mounted on a temporary folder for the life of the object.
class SmallFolder {
public:
    explicit SmallFolder(const QString &size)
    {
        m_mounted = m_dir.isValid()
            && QProcess::execute(QStringLiteral("mount"),
                                 {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                  QStringLiteral("size=") + size, QStringLiteral("tmpfs"), m_dir.path()})
                == 0;
    }
    ~SmallFolder()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

} // namespace

class TestTempFolder : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        if (geteuid() != 0)
            QSKIP("needs root to mount a small tmpfs as the temporary folder");
    }

    // A user's 100,000 lyric rows read at once need tens of megabytes of
    // SQLite's temporary store; a temporary folder of 1 MB must not fail it.
    void bigQueryWithSmallTempFolder()
    {
        if (geteuid() != 0)
            QSKIP("needs root to mount a small tmpfs as the temporary folder");
        TestDir dir;
        QTemporaryDir small;
        QVERIFY(small.isValid());
        QCOMPARE(QProcess::execute(QStringLiteral("mount"),
                                   {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                    QStringLiteral("size=1m"), QStringLiteral("tmpfs"), small.path()}),
                 0);
        const auto unmount = qScopeGuard([&small] { QProcess::execute(QStringLiteral("umount"), {small.path()}); });
        const QString numbers = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                                               "WHERE i < 100000) ");
        QCOMPARE(sqliteShell(numbers + QStringLiteral("INSERT INTO musics SELECT 7, i, 'song', 'artist' FROM n; ")
                             + numbers
                             + QStringLiteral("INSERT INTO lyrics SELECT i, hex(zeroblob(150)) || i FROM n;")),
                 QString());
        QProcess query;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("SQLITE_TMPDIR"));
        environment.insert(QStringLiteral("TMPDIR"), small.path());
        query.setProcessEnvironment(environment);
        query.setWorkingDirectory(dir.path());
        query.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(kLyricQuery), QStringLiteral("7")});
        QVERIFY(query.waitForFinished(60000));
        QCOMPARE(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), QStringLiteral("100000"));
    }

    // A driver cannot report its port into a full temporary folder: the
    // start fails at once, saying that the folder is full and naming it.
    void driverStartWithFullTempFolder()
    {
        const SmallFolder full(QStringLiteral("64k"));
        QVERIFY(full.mounted());
        QFile filler(full.path() + QStringLiteral("/filler"));
        QVERIFY(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {}
        filler.close();
        const QByteArray previous = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(full.path()));
        const auto restore = qScopeGuard([previous] { qputenv("TMPDIR", previous); });
        QString failure;
        try {
            WebDriver driver(sourcePath(QStringLiteral("tools/fake_service/fake_driver.py")), BrowserOptions());
        } catch (const WebDriverError &e) {
            failure = QString::fromUtf8(e.what());
        }
        QCOMPARE(failure,
                 QStringLiteral("cannot write the driver's output in the temporary folder %1: "
                                "No space left on device")
                     .arg(full.path()));
    }
};

SONGLOOM_TEST_MAIN_WITH(TestTempFolder, lyricQueryRole)
#include "test_temp_folder.moc"
