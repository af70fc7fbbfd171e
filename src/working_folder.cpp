#include "working_folder.h"

#include "songloom_config.h"
#include "util/replace_target.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

namespace workingfolder {

namespace {

const QString kOffered = QStringLiteral("data/.offered");

// A file, folder or link is there, a dangling link included.
bool present(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void makeFolder(const QString &path)
{
    std::error_code failure;
    std::filesystem::create_directories(std::filesystem::u8path(path.toStdString()), failure);
    if (failure)
        throw Error(path, QString::fromLocal8Bit(failure.message().c_str()));
}

// The store, the log and the images are written here: a folder that exists
// but refuses a new file is reported now, not at the first job.
void checkWritable(const QString &folder)
{
    QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".write-test.XXXXXX")));
    if (!probe.open())
        throw Error(folder, probe.errorString());
}

enum class Way { Link, Copy };

// Puts a link to `source`, or a copy of it, at `path`, unless something is
// there already.
void place(Way way, const QString &source, const QString &path)
{
    if (present(path))
        return;
    QFile file(source);
    if (!(way == Way::Link ? file.link(path) : file.copy(path)))
        throw Error(path, file.errorString());
}

// The names of the files in `folder`, none when it does not exist.
QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// An empty store from the schema, made beside and renamed in: a failed
// script leaves no half store, and an existing one is never replaced.
void makeStore(const QString &path, const QString &schemaPath)
{
    if (present(path))
        return;
    QFile schema(schemaPath);
    if (!schema.open(QIODevice::ReadOnly))
        throw Error(schemaPath, schema.errorString());
    const QByteArray sql = schema.readAll();

    QTemporaryFile made(path + QStringLiteral(".XXXXXX"));
    if (!made.open())
        throw Error(path, made.errorString());
    made.close();
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(made.fileName()).constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    char *error = nullptr;
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString reason =
        error ? QString::fromUtf8(error) : QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw Error(path, reason);
    if (!made.rename(path))
        throw Error(path, made.errorString());
    made.setAutoRemove(false);
}

QSet<QString> readOffered(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw Error(path, file.errorString());
    QSet<QString> names;
    for (const QByteArray &line : file.readAll().split('\n'))
        if (!line.isEmpty())
            names.insert(QString::fromUtf8(line));
    return names;
}

void writeOffered(const QString &folder, const QSet<QString> &names)
{
    const util::ReplaceTarget target = util::replaceTarget(QDir(folder).filePath(kOffered), folder);
    if (target.path.isEmpty())
        throw Error(QDir(folder).filePath(kOffered), target.refusal);
    QStringList sorted = names.values();
    sorted.sort();
    QSaveFile file(target.path);
    if (!file.open(QIODevice::WriteOnly) || file.write((sorted.join(u'\n') + u'\n').toUtf8()) < 0 || !file.commit())
        throw Error(target.path, file.errorString());
}

} // namespace

Error::Error(const QString &path, const QString &reason)
    : std::runtime_error((path + QStringLiteral(": ") + reason).toStdString()), path(path), reason(reason)
{
}

Sources installed(const QString &applicationDir)
{
    const QString shipped = QDir::cleanPath(applicationDir + QStringLiteral("/../share/songloom"));
    if (!QFileInfo::exists(shipped + QStringLiteral("/db.sql")))
        return {};
    return {shipped, QStringLiteral(SONGLOOM_CHROMEDRIVER), QStringLiteral(SONGLOOM_CJK_FONT)};
}

QString userFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/songloom");
}

void seed(const QString &folder, const Sources &sources)
{
    const QDir root(folder);
    const QDir shipped(sources.shipped);
    for (const char *sub : {"data/icon", "data/jieba", "data/wordcloud/shape", "data/wordcloud/font"})
        makeFolder(root.filePath(QString::fromLatin1(sub)));
    checkWritable(folder);
    checkWritable(root.filePath(QStringLiteral("data")));

    makeStore(root.filePath(QStringLiteral("data/data.db")), shipped.filePath(QStringLiteral("db.sql")));
    place(Way::Link, shipped.filePath(QStringLiteral("db.sql")), root.filePath(QStringLiteral("data/db.sql")));
    for (const char *sub : {"icon", "jieba"})
        for (const QString &name : filesIn(shipped.filePath(QString::fromLatin1(sub))))
            place(Way::Link, shipped.filePath(QString::fromLatin1(sub) + u'/' + name),
                  root.filePath(QStringLiteral("data/") + QString::fromLatin1(sub) + u'/' + name));
    place(Way::Link, sources.driver, root.filePath(QStringLiteral("data/chromedriver")));

    // Each shape and font is offered once; the user's folders are theirs.
    QSet<QString> offered = readOffered(root.filePath(kOffered));
    const int before = offered.size();
    for (const QString &name : filesIn(shipped.filePath(QStringLiteral("shape")))) {
        const QString key = QStringLiteral("shape/") + name;
        if (!offered.contains(key)) {
            place(Way::Copy, shipped.filePath(key), root.filePath(QStringLiteral("data/wordcloud/") + key));
            offered.insert(key);
        }
    }
    const QString fontKey = QStringLiteral("font/") + QFileInfo(sources.font).fileName();
    if (!offered.contains(fontKey)) {
        place(Way::Link, sources.font, root.filePath(QStringLiteral("data/wordcloud/") + fontKey));
        offered.insert(fontKey);
    }
    if (offered.size() != before)
        writeOffered(folder, offered);
}

void enter(const QString &folder, const Sources &sources)
{
    seed(folder, sources);
    if (!QDir::setCurrent(folder))
        throw Error(folder, QStringLiteral("cannot make it the current folder"));
}

} // namespace workingfolder
