#include "lyric_progress.h"

#include <QDateTime>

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

} // namespace

QByteArray songOutcomeNote(SongOutcome outcome)
{
    for (const NoteName &name : kNotes)
        if (name.outcome == outcome)
            return name.note;
    return {};
}

bool parseSongOutcomeNote(const QByteArray &note, SongOutcome *outcome)
{
    for (const NoteName &name : kNotes) {
        if (note == name.note) {
            *outcome = name.outcome;
            return true;
        }
    }
    return false;
}

LyricProgress::LyricProgress()
{
    qRegisterMetaType<LyricRunState>();
}

LyricProgress &LyricProgress::instance()
{
    static LyricProgress progress;
    return progress;
}

void LyricProgress::jobStarted()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_state.jobs == 0) {
        m_state = LyricRunState();
        m_state.startedMs = QDateTime::currentMSecsSinceEpoch();
    }
    ++m_state.jobs;
    emit changed(m_state);
}

void LyricProgress::songsCounted(qlonglong songs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_state.counted += songs;
    emit changed(m_state);
}

void LyricProgress::songHandled(SongOutcome outcome)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (outcome) {
    case SongOutcome::Stored: ++m_state.stored; break;
    case SongOutcome::NoLyric: ++m_state.noLyric; break;
    case SongOutcome::Skipped: ++m_state.skipped; break;
    case SongOutcome::Failed: ++m_state.failed; break;
    }
    emit changed(m_state);
}

void LyricProgress::jobEnded(const QString &failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!failure.isEmpty())
        m_state.jobFailures << failure;
    if (--m_state.jobs > 0) {
        emit changed(m_state);
        return;
    }
    m_state.endedMs = QDateTime::currentMSecsSinceEpoch();
    emit finished(m_state);
}
