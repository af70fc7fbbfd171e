#include "lyric_outcome.h"

#include <QList>

namespace {

struct NoteName {
    SongOutcome outcome;
    const char *note;
};

const NoteName kNotes[] = {
    {SongOutcome::Stored, "song stored"},
    {SongOutcome::NoLyric, "song without lyric"},
    {SongOutcome::Skipped, "song skipped"},
    {SongOutcome::Failed, "song failed"},
};

// A failed song's note: its name, then the four texts in base64, so that any
// character, line feeds included, keeps the note on one line.
const int kFailureFields = 4;

} // namespace

QByteArray songOutcomeNote(SongOutcome outcome)
{
    for (const NoteName &name : kNotes)
        if (name.outcome == outcome)
            return name.note;
    return {};
}

QByteArray songFailureNote(const SongFailure &failure)
{
    QByteArray note = songOutcomeNote(SongOutcome::Failed);
    for (const QString *text : {&failure.musicId, &failure.name, &failure.words, &failure.detail})
        note += ' ' + text->toUtf8().toBase64();
    return note;
}

bool parseSongOutcomeNote(const QByteArray &note, SongOutcome *outcome, SongFailure *failure)
{
    const QList<QByteArray> fields = note.split(' ');
    const QByteArray failed = songOutcomeNote(SongOutcome::Failed);
    if (fields.size() == failed.count(' ') + 1 + kFailureFields && note.startsWith(failed + ' ')) {
        const auto text = [&](int field) {
            return QString::fromUtf8(QByteArray::fromBase64(fields.at(fields.size() - kFailureFields + field)));
        };
        *failure = {text(0), text(1), text(2), text(3)};
        *outcome = SongOutcome::Failed;
        return true;
    }
    for (const NoteName &name : kNotes) {
        if (name.outcome != SongOutcome::Failed && note == name.note) {
            *outcome = name.outcome;
            return true;
        }
    }
    return false;
}
