#pragma once

#include <QString>

#include <exception>
#include <functional>

// What the window says of a failure that a user meets: what happened and
// what to do, in the window's Chinese, with the failure's own description
// kept in parentheses. The failure is known by its type and the facts it
// carries (the way a request failed, the answer's HTTP status, a busy store,
// the cloud input that failed); any other failure keeps its description alone.
struct FailureWords {
    QString words;  // what happened and what to do; empty when nothing is known of the failure
    QString detail; // the failure's own description
    // The words, then the detail in parentheses when not empty; the detail
    // alone when there are no words.
    QString text() const;
};
FailureWords failureWords(const std::exception &failure);
// failureWords(failure).text()
QString plainWords(const std::exception &failure);
// Runs `body`; a failure that escapes it is first shown to `seen` in plain
// words, then goes on to the caller.
void passingFailureTo(const std::function<void()> &body, const std::function<void(const QString &words)> &seen);

// A user without stored songs, with the detail in parentheses when not empty.
QString noStoredSongsWords(const QString &detail);
// A lyric worker process ended in the middle of a job (its pool broke).
QString lyricWorkerEndedWords();
