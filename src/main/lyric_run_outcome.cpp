#include "lyric_run_outcome.h"

#include "failure_words.h"

#include <QHash>

namespace {

// Failures with the same words have the same cause; without words, the same
// description.
QString causeKey(const SongFailure &failure)
{
    return failure.words.isEmpty() ? failure.detail : failure.words;
}

// The most common cause, with the detail of the first failure that has it:
// "连不上音乐服务… (Could not connect …)". Among equally common causes the
// earliest reported wins.
QString mostCommonCause(const QList<SongFailure> &failures, int *count)
{
    QHash<QString, int> tally;
    for (const SongFailure &failure : failures)
        ++tally[causeKey(failure)];
    const SongFailure *most = nullptr;
    for (const SongFailure &failure : failures)
        if (!most || tally.value(causeKey(failure)) > tally.value(causeKey(*most)))
            most = &failure;
    if (!most)
        return QString();
    *count = tally.value(causeKey(*most));
    return FailureWords{most->words, most->detail}.text();
}

QString failedSongs(const LyricRunState &state)
{
    QString text = QStringLiteral("%1 首失败").arg(state.failed);
    int count = 0;
    const QString cause = mostCommonCause(state.songFailures, &count);
    if (cause.isEmpty())
        return text;
    if (count < state.failed)
        text += QStringLiteral("，其中 %1 首").arg(count);
    return text + QStringLiteral("：") + cause;
}

} // namespace

QString lyricRunOutcome(const LyricRunState &state)
{
    QStringList parts{QStringLiteral("%1 首歌词").arg(state.stored)};
    if (state.skipped)
        parts << QStringLiteral("%1 首已有").arg(state.skipped);
    if (state.noLyric)
        parts << QStringLiteral("%1 首没有歌词").arg(state.noLyric);
    if (state.failed)
        parts << failedSongs(state);
    const qlonglong left = state.counted - state.handled();
    if (left > 0)
        parts << QStringLiteral("%1 首未处理").arg(left);
    parts << QStringLiteral("%1 秒").arg((state.endedMs - state.startedMs) / 1000);
    QString text = parts.join(QStringLiteral(", "));
    for (const QString &failure : state.jobFailures)
        text += QStringLiteral("; ") + failure;
    return state.stopped ? QStringLiteral("已停止: ") + text : text;
}

bool lyricRunFailed(const LyricRunState &state)
{
    return state.failed > 0 || !state.jobFailures.isEmpty() || (!state.stopped && state.handled() < state.counted);
}
