#pragma once

#include "keywords/segmenter_tables.h"

#include <cstddef>
#include <cstdint>

// The layout of a segmenter image: a header, the tables' sections each
// 8-byte aligned, and a checksum of everything before it.

constexpr int imageSourceCount = 3; // the text files, in the order of imageSourceNames
extern const char *const imageSourceNames[imageSourceCount];
constexpr uint32_t imageVersion = 6;
constexpr uint32_t imageByteOrderMark = 0x01020304;
constexpr char imageMagic[8] = {'S', 'G', 'L', 'M', 'S', 'E', 'G', '\0'};

// What the image knows of a text file it was compiled from. A file with the
// same size and time is taken as unchanged; one with another time (a copy)
// as unchanged when its content has the same checksum.
struct Stamp {
    int64_t size;
    int64_t seconds;
    int64_t nanoseconds;
    uint64_t checksum;
};

struct Section {
    uint64_t offset;
    uint64_t size; // bytes
};

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t byteOrder;
    uint64_t imageSize; // the whole file, the trailing checksum included
    Stamp sources[imageSourceCount];
    double minWeight;
    double idfMedian;
    double start[HmmStates];
    double trans[HmmStates][HmmStates];
    Section nodes, nodeRunes, nodeIdf, rootIndex, emits, emitIndex, idfOffsets, idfBytes, idfValues, idfSlots;
};

// Mixes 8 bytes at a time into four lanes. Every step is a bijection of a
// lane's state, so a change in any one word of the image always shows.
uint64_t imageChecksum(const char *data, size_t size);
