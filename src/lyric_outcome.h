#pragma once

#include <QByteArray>
#include <QMetaType>
#include <QString>

// What became of one song of a lyric batch.
enum class SongOutcome { Stored, NoLyric, Skipped, Failed };

// A song whose lyric could not be fetched or stored, in plain words.
struct SongFailure {
    QString musicId;
    QString name;
    QString words;  // what happened and what to do
    QString detail; // the failure's own description
};
Q_DECLARE_METATYPE(SongFailure)

// A song's outcome as one line that travels from a worker to the window
// process; a failed song's note carries its failure.
QByteArray songOutcomeNote(SongOutcome outcome);
QByteArray songFailureNote(const SongFailure &failure);
// False for a note of another kind; `failure` is filled for a failed song.
bool parseSongOutcomeNote(const QByteArray &note, SongOutcome *outcome, SongFailure *failure);
