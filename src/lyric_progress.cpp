#include "lyric_progress.h"

#include <QDateTime>

QString lyricRunOutcome(const LyricRunState &state)
{
    QStringList parts{QStringLiteral("%1 首歌词").arg(state.stored)};
    if (state.skipped)
        parts << QStringLiteral("%1 首已有").arg(state.skipped);
    if (state.noLyric)
        parts << QStringLiteral("%1 首没有歌词").arg(state.noLyric);
    if (state.failed)
        parts << QStringLiteral("%1 首失败").arg(state.failed);
    const qlonglong left = state.counted - state.handled();
    if (left > 0)
        parts << QStringLiteral("%1 首未处理").arg(left);
    parts << QStringLiteral("%1 秒").arg((state.endedMs - state.startedMs) / 1000);
    QString text = parts.join(QStringLiteral(", "));
    for (const QString &failure : state.jobFailures)
        text += QStringLiteral("; ") + failure;
    return text;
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
