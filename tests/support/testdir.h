#pragma once

#include <QString>
#include <QTemporaryDir>

// A fresh temporary working directory with a data/ folder like the shipped
// one, put together from the parts of scripts/workdir.list. The constructor
// makes it the current directory and reopens the store there; the destructor
// goes back to the previous directory. A part that cannot be put in place
// throws with the reason.
class TestDir {
public:
    struct Options {
        bool schema = true; // data/data.db made from data/db.sql
        bool demo = false;  // ... and filled with the demo user
        bool shapes = true; // data/wordcloud/shape/*.jpg copied
        bool font = true;   // data/wordcloud/font/ with a link to the CJK font
        bool icons = true;  // data/icon/*.png copied
    };
    TestDir();
    explicit TestDir(const Options &options);
    ~TestDir();
    TestDir(const TestDir &) = delete;
    TestDir &operator=(const TestDir &) = delete;

    QString path() const;                       // absolute path of the directory
    QString filePath(const QString &rel) const; // absolute path inside it

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Absolute path of a file of the source tree.
QString sourcePath(const QString &rel);
// The CJK font the tests draw with (Debian's fonts-wqy-microhei), the
// "font" part of scripts/workdir.list.
QString systemCjkFont();
// Runs an SQL script on a database file with SQLite's C API.
void runSqlScript(const QString &dbPath, const QString &scriptPath);
// Writes `bytes` to `path`, replacing what was there; a failure fails the test.
void writeTestFile(const QString &path, const QByteArray &bytes);
