#pragma once

#include "keywords/segmenter_image.h"

#include <cstdint>
#include <vector>

// A word of a text: `size` bytes from byte `offset`.
struct WordSpan {
    uint32_t offset;
    uint32_t size;
    uint32_t node; // the trie node of a dictionary word the path chose, 0 for any other word
};

// The character whose UTF-8 starts at text[at], and its length in bytes. The
// lead byte gives the length; a sequence cut short by the end of the text, or
// a byte that leads none, is a character of its own with the byte's value.
inline uint32_t decodeRune(const char *text, uint32_t size, uint32_t at, uint32_t &rune)
{
    const uint8_t b = uint8_t(text[at]);
    if (b >= 0xC0 && b < 0xE0 && at + 1 < size) {
        rune = ((b & 0x1Fu) << 6) | (uint8_t(text[at + 1]) & 0x3Fu);
        return 2;
    }
    if (b >= 0xE0 && b < 0xF0 && at + 2 < size) {
        rune = ((b & 0x0Fu) << 12) | ((uint8_t(text[at + 1]) & 0x3Fu) << 6) | (uint8_t(text[at + 2]) & 0x3Fu);
        return 3;
    }
    if (b >= 0xF0 && b < 0xF8 && at + 3 < size) {
        rune = ((b & 0x07u) << 18) | ((uint8_t(text[at + 1]) & 0x3Fu) << 12) | ((uint8_t(text[at + 2]) & 0x3Fu) << 6)
               | (uint8_t(text[at + 3]) & 0x3Fu);
        return 4;
    }
    rune = b;
    return 1;
}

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
