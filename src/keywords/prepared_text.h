#pragma once

#include "keywords/segmenter.h"

#include <QStringView>

#include <string>
#include <vector>

// The extractor's text made ready for the segmenter, and cut into parts.

// A chunk of the text prepared for the segmenter: its UTF-8, and its
// characters with where each begins, which the segmenter would otherwise
// decode again.
struct Prepared {
    std::string bytes;
    std::vector<Segmenter::Rune> runes; // and one more, whose offset is the size
    uint32_t count = 0;
};

// The text with every separator (brackets, braces, quotes, colons, commas,
// blanks, backslashes) turned into a blank and a blank after every backslash
// escape's residue (\t, \xa0, \u3000, \U0001f600 keep "t", "xa0", ...): the
// segmenter cuts at blanks, and would otherwise fuse a residue with the
// letters after it. A lone surrogate becomes "?", as in QString::toUtf8.
// `out`'s buffers are reused.
void prepare(QStringView text, Prepared &out);

// Where the parts of the text begin: at blanks, `parts` of about equal
// length, and the text's size last. A blank is never part of an escape and
// always a separator, so the prepared parts are the prepared text cut at
// blanks, where the segmenter cuts anyway: the words do not depend on the
// parts.
std::vector<int> partStarts(QStringView text, int parts);
