#include "testdir.h"

#ifndef SONGLOOM_ENGINE_TEST
#include "sql_sqlite.h"
#endif

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QtTest>

#include <sqlite3.h>

#include <stdexcept>

namespace {

// One line of scripts/workdir.list, the list scripts/workdir.sh assembles
// working folders from.
struct Part {
    QString how;    // copy, link or sql
    QString source; // absolute; for copy a file name pattern in its folder
    QString target; // relative to the working folder
};

const QHash<QString, Part> &parts()
{
    static const QHash<QString, Part> parts = [] {
        const QString listPath = sourcePath(QStringLiteral("scripts/workdir.list"));
        QFile list(listPath);
        if (!list.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + listPath.toStdString() + ": " + list.errorString().toStdString());
        QHash<QString, Part> read;
        static const QRegularExpression blanks(QStringLiteral("\\s+"));
        for (const QByteArray &line : list.readAll().split('\n')) {
            const QStringList fields = QString::fromUtf8(line).split(blanks, Qt::SkipEmptyParts);
            if (fields.isEmpty() || fields.first().startsWith(u'#'))
                continue;
            if (fields.size() != 4)
                throw std::runtime_error(listPath.toStdString()
                                         + ": not PART HOW SOURCE TARGET: " + line.toStdString());
            const QString source = QDir::isAbsolutePath(fields.at(2)) ? fields.at(2) : sourcePath(fields.at(2));
            read.insert(fields.at(0), Part{fields.at(1), source, fields.at(3)});
        }
        return read;
    }();
    return parts;
}

const Part &part(const QString &name)
{
    const auto found = parts().constFind(name);
    if (found == parts().constEnd())
        throw std::runtime_error("scripts/workdir.list has no part " + name.toStdString());
    return *found;
}

// Puts one part of the list into the working folder `root`.
void assemble(const QDir &root, const QString &name)
{
    const Part &p = part(name);
    const QString target = root.filePath(p.target);
    if (p.how == QLatin1String("sql")) {
        runSqlScript(target, p.source);
    } else if (p.how == QLatin1String("copy")) {
        root.mkpath(p.target);
        const QFileInfo pattern(p.source);
        const QDir from = pattern.dir();
        const QStringList names = from.entryList({pattern.fileName()}, QDir::Files);
        if (names.isEmpty())
            throw std::runtime_error("no file " + p.source.toStdString() + " for the working folder");
        for (const QString &file : names)
            if (!QFile::copy(from.filePath(file), QDir(target).filePath(file)))
                throw std::runtime_error("cannot copy " + from.filePath(file).toStdString() + " to "
                                         + target.toStdString());
    } else if (p.how == QLatin1String("link")) {
        if (!QFile::link(p.source, target))
            throw std::runtime_error("cannot link " + target.toStdString() + " to " + p.source.toStdString());
    } else {
        throw std::runtime_error("scripts/workdir.list: part " + name.toStdString() + " has an unknown way");
    }
}

} // namespace

QString sourcePath(const QString &rel)
{
    return QDir(QStringLiteral(SONGLOOM_SOURCE_DIR)).filePath(rel);
}

QString systemCjkFont()
{
    return part(QStringLiteral("font")).source;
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

void writeTestFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path + QStringLiteral(": ") + file.errorString()));
    QCOMPARE(file.write(bytes), qint64(bytes.size()));
}

TestDir::TestDir() : TestDir(Options()) {}

TestDir::TestDir(const Options &options) : m_previous(QDir::currentPath())
{
    if (!m_dir.isValid())
        throw std::runtime_error("cannot make a temporary directory");
    const QDir root(m_dir.path());
    // Both word-cloud folders exist even when they stay empty.
    root.mkpath(QStringLiteral("data/wordcloud/shape"));
    root.mkpath(QStringLiteral("data/wordcloud/font"));
    if (options.schema) {
        assemble(root, QStringLiteral("database"));
        if (options.demo)
            assemble(root, QStringLiteral("demo"));
    }
    if (options.shapes)
        assemble(root, QStringLiteral("shapes"));
    if (options.font)
        assemble(root, QStringLiteral("font"));
    if (options.icons)
        assemble(root, QStringLiteral("icons"));
    QDir::setCurrent(m_dir.path());
#ifndef SONGLOOM_ENGINE_TEST
    open_store();
#endif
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
