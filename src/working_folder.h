#pragma once

#include <QString>

#include <stdexcept>

// The folder the program runs in, where "./data/..." and "./log.txt" lie. A
// program run from its build tree keeps the folder it was started in (the
// source tree after `make run`). An installed program runs in the user's own
// folder, made on every start from the data it ships.
namespace workingfolder {

// What a user's folder is made from.
struct Sources {
    QString shipped; // the read-only data: db.sql, icon/, shape/, jieba/
    QString driver;  // the ChromeDriver that data/chromedriver names
    QString font;    // the CJK font offered in data/wordcloud/font/
};

// The installed program's sources: `shipped` is ../share/songloom beside the
// executable's folder `applicationDir` (empty when it holds no schema: the
// program runs from its build tree), with the system's driver and font.
Sources installed(const QString &applicationDir);

// $XDG_DATA_HOME/songloom, by default ~/.local/share/songloom.
QString userFolder();

// A folder that cannot be made, written or entered.
class Error : public std::runtime_error {
public:
    Error(const QString &path, const QString &reason);
    QString path;   // the file or folder that failed
    QString reason; // the system's description
};

// Makes sure `folder`'s data/ holds what the program expects, creating only
// what is missing and never replacing or removing anything that exists:
//   data/data.db            an empty store made from the schema
//   data/db.sql, data/icon/*, data/jieba/*, data/chromedriver
//                           links to the shipped and system files, made again
//                           whenever one is missing
//   data/wordcloud/shape/*, data/wordcloud/font/*
//                           each shipped shape (a copy) and the font (a link)
//                           offered once: what the user removes stays removed,
//                           what a later version ships appears
// data/.offered keeps the names of the shapes and fonts already offered.
// Throws Error when something cannot be made or the folder is not writable.
void seed(const QString &folder, const Sources &sources);

// seed(), then `folder` becomes the current directory.
void enter(const QString &folder, const Sources &sources);

} // namespace workingfolder
