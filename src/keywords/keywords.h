#pragma once

#include "keywords/keyword_error.h"
#include "util/word_weights.h"

#include <QString>

#include <memory>

class SegmenterImage;

// TF-IDF keywords over Chinese word segmentation (src/keywords/segmenter.h).
//
// A word is a segment of two or more characters; a run of ASCII letters and
// digits is one segment. A word's weight is its count divided by the count of
// all words of the text, times its idf from the table (the table's median for
// words it lacks). Brackets, braces, quotes, colons, commas, blanks and
// backslashes only separate words. The text may hold backslash escapes (\t,
// \xa0, \u3000, \U0001f600): each escape's residue is a segment of its own,
// so that "\u3000Baby" yields "u3000" and "Baby".
class KeywordExtractor {
public:
    // Loads the image compiled from jieba.dict.utf8, hmm_model.utf8 and
    // idf.utf8 in `folder`, compiling it first when it is missing, stale or
    // damaged (src/keywords/segmenter_image.h). Throws KeywordError when a text
    // file is missing, unreadable or malformed, or the image's place holds
    // something that may not be replaced.
    explicit KeywordExtractor(const QString &folder);
    ~KeywordExtractor();
    KeywordExtractor(const KeywordExtractor &) = delete;
    KeywordExtractor &operator=(const KeywordExtractor &) = delete;

    // The `count` heaviest keywords, each once; equal weights keep the order
    // of the words' first appearance. A long text is segmented in pieces on
    // up to `threads` threads (0: one per core this process may use); the
    // result is the same for every thread count. Safe to call from several
    // threads.
    WordWeights extract(const QString &text, int count, int threads = 0) const;

private:
    std::unique_ptr<SegmenterImage> m_image;
};
