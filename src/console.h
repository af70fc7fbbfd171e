#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The console: where every progress and error message of the program goes.
//
// Job modules write through this interface and never see a widget. By default
// writes go straight to the process's standard output and error (a lyric
// worker, a test, a benchmark); the window process installs its own sinks.
namespace console {

class Stream {
public:
    virtual ~Stream() = default;
    // One write: the sink may do work per call (the window's sinks pause), so a
    // message is never merged into fewer writes than it has pieces.
    virtual void write(const QString &text) = 0;
};

// nullptr restores the process's real standard output / error.
void setOut(Stream *stream);
void setErr(Stream *stream);
Stream &out();
Stream &err();

// A message: items separated by single blanks and ended by a line break, each
// item, blank and line break a write of its own (2k writes for k items).
void message(Stream &stream, const QStringList &items);
void print(const QStringList &items);      // to out()
void printError(const QStringList &items); // to err()

// Local time as "%Y-%m-%d %H:%M:%S".
QString timestamp(const QDateTime &time = QDateTime::currentDateTime());
// Whole seconds between two times, fractions dropped and whole days left out.
QString duration(const QDateTime &start, const QDateTime &end);

} // namespace console
