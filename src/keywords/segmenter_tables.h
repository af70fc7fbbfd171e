#pragma once

#include <cstddef>
#include <cstdint>

// The tables the segmenter and the extractor read: views into a segmenter
// image (keywords/segmenter_image.h).

// The runes of the Basic Multilingual Plane, which the tables index directly.
constexpr uint32_t bmpRunes = 0x10000;

// A node of the dictionary's trie: the word its path from the root spells. A
// node's children are contiguous and sorted by rune, so that the edge into a
// child is the child itself; the runes lie apart from the nodes, where a
// search among a node's children reads a few cache lines.
struct TrieNode {
    uint32_t firstChild; // of nodes [firstChild, firstChild + childCount)
    uint32_t childCount;
    double weight; // the dictionary word's log probability, NaN for no word
};

// The log probability of what cannot happen, as cppjieba has it: the start
// of every Viterbi step and the emission of a character the model lacks.
constexpr double impossibleWeight = -3.14e+100;

// HMM states in the order of the model file: begin, end, middle, single.
enum HmmState { HmmBegin, HmmEnd, HmmMiddle, HmmSingle, HmmStates };

// One character's emission log probabilities, for every state.
struct EmitRow {
    uint32_t rune;
    uint32_t unused;
    double prob[HmmStates];
};

// A slot of the idf table's index. Most words looked up are not in the
// table: the hash's upper half turns them away without a look at the words.
struct IdfSlot {
    uint32_t entry; // + 1, 0 for an empty slot
    uint32_t tag;   // the upper half of the word's hash
};

// Views into an image; valid while the SegmenterImage lives.
struct SegmenterTables {
    const TrieNode *nodes = nullptr; // nodes[0] is the root
    uint32_t nodeCount = 0;
    const uint32_t *nodeRunes = nullptr; // per node: the last character of its word
    const uint32_t *nodeIdf = nullptr;   // per node: its word's idf entry + 1, 0 for none
    const uint32_t *rootIndex = nullptr; // per BMP rune: root child's node, 0 for none
    double minWeight = 0;                // the weight of a character no word covers

    double start[HmmStates] = {};
    double trans[HmmStates][HmmStates] = {};
    const EmitRow *emits = nullptr; // sorted by rune
    uint32_t emitCount = 0;
    const uint16_t *emitIndex = nullptr; // per BMP rune: its row + 1, 0 for none

    const uint32_t *idfOffsets = nullptr; // idfCount + 1 offsets into idfBytes
    const char *idfBytes = nullptr;
    const double *idfValues = nullptr;
    uint32_t idfCount = 0;
    const IdfSlot *idfSlots = nullptr; // open addressing
    uint32_t idfSlotCount = 0;         // a power of two
    double idfMedian = 0;

    // The idf of a UTF-8 word, the median for words the table lacks.
    double idf(const char *word, size_t size) const;
    // The idf of the word a trie node spells, the median for words the table
    // lacks: the same as idf() of the word's UTF-8.
    double idf(uint32_t node) const
    {
        const uint32_t entry = nodeIdf[node];
        return entry ? idfValues[entry - 1] : idfMedian;
    }

    // The child of `node` along `rune`, 0 for none.
    uint32_t child(uint32_t node, uint32_t rune) const
    {
        if (node == 0 && rune < bmpRunes)
            return rootIndex[rune];
        // Without branches on the runes, which the CPU cannot predict: the
        // searches of several positions then overlap their cache misses.
        const uint32_t *c = nodeRunes + nodes[node].firstChild;
        uint32_t count = nodes[node].childCount;
        if (count == 0)
            return 0;
        while (count > 1) {
            const uint32_t half = count / 2;
            c = c[half] <= rune ? c + half : c;
            count -= half;
        }
        return *c == rune ? uint32_t(c - nodeRunes) : 0;
    }
};
