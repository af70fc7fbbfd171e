#include "testdir.h"

#include "sql_sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <stdexcept>

namespace {

void copyFolder(const QString &from, const QString &to, const QStringList &filters)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QString &name : source.entryList(filters, QDir::Files))
        QFile::copy(source.filePath(name), QDir(to).filePath(name));
}

} // namespace

QString sourcePath(const QString &rel)
{
    return QDir(QStringLiteral(SONGLOOM_SOURCE_DIR)).filePath(rel);
}

QString systemCjkFont()
{
    return QStringLiteral("/usr/share/fonts/truetype/wqy/wqy-microhei.ttc");
}

void runSqlScript(const QString &dbPath, const QString &scriptPath)
{
    QFile script(scriptPath);
    if (!script.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + scriptPath.toStdString());
    const QByteArray sql = script.readAll();
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(dbPath).constData(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + dbPath.toStdString());
    }
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const std::string text = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(scriptPath.toStdString() + ": " + text);
}

TestDir::TestDir() : TestDir(Options()) {}

TestDir::TestDir(const Options &options) : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary directory");
    const QDir root(m_dir.path());
    root.mkpath(QStringLiteral("data/wordcloud/shape"));
    root.mkpath(QStringLiteral("data/wordcloud/font"));
    if (options.schema) {
        const QString db = root.filePath(QStringLiteral("data/data.db"));
        runSqlScript(db, sourcePath(QStringLiteral("data/db.sql")));
        if (options.demo)
            runSqlScript(db, sourcePath(QStringLiteral("data/demo.sql")));
    }
    if (options.shapes)
        copyFolder(sourcePath(QStringLiteral("data/wordcloud/shape")),
                   root.filePath(QStringLiteral("data/wordcloud/shape")), {QStringLiteral("*.jpg")});
    if (options.font)
        QFile::copy(systemCjkFont(), root.filePath(QStringLiteral("data/wordcloud/font/")
                                                   + QFileInfo(systemCjkFont()).fileName()));
    if (options.icons)
        copyFolder(sourcePath(QStringLiteral("data/icon")), root.filePath(QStringLiteral("data/icon")),
                   {QStringLiteral("*.png")});
    QDir::setCurrent(m_dir.path());
    open_store();
}

TestDir::~TestDir()
{
    QDir::setCurrent(m_previous);
}

QString TestDir::path() const
{
    return m_dir.path();
}

QString TestDir::filePath(const QString &rel) const
{
    return QDir(m_dir.path()).filePath(rel);
}
