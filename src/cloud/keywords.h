#pragma once

#include "cloud/word_weights.h"

#include <QString>

#include <memory>
#include <stdexcept>

class KeywordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// TF-IDF keywords over cppjieba's mixed segmentation.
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
    // Loads jieba.dict.utf8, hmm_model.utf8 and idf.utf8 from `folder`
    // (about 0.8 s and 130 MB for the shipped ones). Throws KeywordError when
    // one is missing or unreadable.
    explicit KeywordExtractor(const QString &folder);
    ~KeywordExtractor();
    KeywordExtractor(const KeywordExtractor &) = delete;
    KeywordExtractor &operator=(const KeywordExtractor &) = delete;

    // The `count` heaviest keywords, each once; equal weights keep the order
    // of the words' first appearance. Safe to call from several threads.
    WordWeights extract(const QString &text, int count) const;

    // The process's extractor over "./data/jieba/", loaded on first use. A
    // failed load throws and is tried again by the next call.
    static const KeywordExtractor &shared();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
