#pragma once

#include <QString>

#include <exception>

// What the window says of a failure that a user meets: what happened and
// what to do, in the window's Chinese, with the failure's own description
// kept in parentheses. The failure is known by its type and code (libcurl's
// result, the answer's HTTP status, SQLite's result, the cloud input that
// failed), never by its text; any other failure keeps its description alone.
QString plainWords(const std::exception &failure);
// A user without stored songs, with the detail in parentheses when not empty.
QString noStoredSongsWords(const QString &detail);
