#pragma once

#include "keywords/segmenter_tables.h"

#include <cstdint>
#include <string>
#include <vector>

// A distinct word: where its bytes are in the tallies' own store, its count
// and its idf.
struct Tally {
    uint64_t hash;
    uint32_t offset;
    uint32_t size;
    uint32_t node; // the trie node that spells the word, 0 when not known
    int count;
    double idf;
};

// Words counted in order of their first appearance, in a flat open-addressing
// table keyed by the words' bytes.
class Tallies {
public:
    // Room for the words of about `chars` characters of text without growing,
    // within bounds: a text holds far fewer distinct words than characters.
    explicit Tallies(size_t chars);

    // The word; `node` the trie node that spells it, or 0 when that is not
    // known.
    void add(uint32_t node, const char *word, uint32_t size);

    // Each word's idf, in one pass after the counting: the lookups, most of
    // them cache misses, do not wait for each other.
    void lookUpIdf(const SegmenterTables &tables);

    // Adds `other`'s tallies in their order.
    void add(const Tallies &other);

    const char *word(const Tally &t) const { return m_bytes.data() + t.offset; }
    const std::vector<Tally> &tallies() const { return m_tallies; }
    int total() const { return m_total; }

private:
    // The hash's upper half beside the index: a probe past another word
    // reads neither its tally nor its bytes.
    struct Slot {
        uint32_t entry; // a tally's index + 1, 0 for none
        uint32_t tag;
    };

    // The word's tally, added with count 0 when the word is new.
    Tally &find(const char *word, uint32_t size, uint64_t hash, bool &added);
    void grow();

    std::vector<Tally> m_tallies;
    std::vector<Slot> m_slots; // a power of two
    std::string m_bytes;
    int m_total = 0;
};
