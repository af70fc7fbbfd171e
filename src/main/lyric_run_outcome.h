#pragma once

#include "lyric_progress.h"

// The outcome line of a finished lyric run: "40 首歌词, 35 秒", with what was
// not fetched and why (the most common cause of the failed songs in plain
// words), after "已停止: " when a stop ended the run.
QString lyricRunOutcome(const LyricRunState &state);

// Whether that line reports a failure: a failed song, a job that did not run
// its batches to the end, or songs left unhandled by a run nobody stopped.
bool lyricRunFailed(const LyricRunState &state);
