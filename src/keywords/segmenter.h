#pragma once

#include "keywords/segmenter_tables.h"

#include <cstdint>
#include <vector>

// A word of a text: `size` bytes from byte `offset`.
struct WordSpan {
    uint32_t offset;
    uint32_t size;
    uint32_t node; // the trie node of a dictionary word the path chose, 0 for any other word
};

// Chinese word segmentation over the tables of a segmenter image, cutting
// exactly as cppjieba's mixed segmentation does with the same dictionaries:
// the text splits at blanks, tabs, line feeds and the full-width comma and
// full stop, each of which is a word of its own; between them the most
// probable path through the dictionary's words wins, and every run of
// characters that path leaves single goes to the HMM: a run of ASCII letters
// and digits starting with a letter, or of digits and dots starting with a
// digit, is one word, any other ASCII character a word of its own, and the
// other characters are cut by the Viterbi path of the begin/middle/end/single
// states. The words cover the text without gaps.
class Segmenter {
public:
    explicit Segmenter(const SegmenterTables &tables) : m_tables(tables) {}

    // A character of a text and where its UTF-8 begins.
    struct Rune {
        uint32_t code;
        uint32_t offset;
    };

    // Appends the words of `text`, valid UTF-8 of `size` bytes, in order.
    void cut(const char *text, uint32_t size, std::vector<WordSpan> &words) const;
    // The same for a text already decoded: `count` runes and after them one
    // whose offset is the text's size.
    void cut(const Rune *runes, uint32_t count, std::vector<WordSpan> &words) const;

    // The trie node that spells the UTF-8 word, 0 for none.
    uint32_t find(const char *word, uint32_t size) const;

private:
    struct Scratch;

    void cutRange(Scratch &s, uint32_t n) const;
    void cutUnknown(Scratch &s, uint32_t begin, uint32_t end) const;
    void viterbi(Scratch &s, uint32_t begin, uint32_t end) const;
    const double *emission(uint32_t rune) const;

    const SegmenterTables &m_tables;
};
