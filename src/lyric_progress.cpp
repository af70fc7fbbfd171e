#include "lyric_progress.h"

#include <QDateTime>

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

void LyricProgress::songHandled(SongOutcome outcome, const SongFailure &failure)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    switch (outcome) {
    case SongOutcome::Stored: ++m_state.stored; break;
    case SongOutcome::NoLyric: ++m_state.noLyric; break;
    case SongOutcome::Skipped: ++m_state.skipped; break;
    case SongOutcome::Failed:
        ++m_state.failed;
        m_state.songFailures << failure;
        break;
    }
    emit changed(m_state);
}

void LyricProgress::jobEnded(const QString &failure, bool stopped)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!failure.isEmpty())
        m_state.jobFailures << failure;
    m_state.stopped = m_state.stopped || stopped;
    if (--m_state.jobs > 0) {
        emit changed(m_state);
        return;
    }
    m_state.endedMs = QDateTime::currentMSecsSinceEpoch();
    emit finished(m_state);
}
