#pragma once

#include <QString>

// The credit-line removal of the lyric cleaning, in time about linear in the
// text.
//
// The rule works in cycles of two colon steps: find the first line holding the
// colon, and remove every occurrence of that line (with its line feed) from
// the whole text in one pass. Done literally, each step rescans and copies the
// whole text, so a lyric of a million distinct credit lines takes hours.
//
// What makes it cheaper: the found text holds exactly one line feed, at its
// end (or none, on the last line), so every occurrence lies within one line
// and ends it. A step therefore strips the found line from the end of every
// line that ends with it and joins that line with the next one. Lines are
// kept as lists of pieces of the input (a join splices two lists), and the
// lines holding a colon are found by a hash of their last n characters, for
// each length n that a line holding a colon has.
//
// Returns the text without credit lines; throws std::runtime_error when the
// last remaining colon is the text's last character.
QString removeCreditLines(const QString &text);
