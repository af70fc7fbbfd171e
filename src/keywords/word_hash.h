#pragma once

#include <cstdint>
#include <cstring>

// The hash of a word's bytes that the idf table of the image and the
// extractor's tallies are keyed by: 8 bytes at a time, the last few as one
// little number.
inline uint64_t hashWord(const char *word, size_t size)
{
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = size * k;
    size_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, word + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    if (const size_t rest = size - i) {
        // Two reads that overlap in the middle, each within the word.
        const char *tail = word + i;
        uint64_t w;
        if (rest >= 4) {
            uint32_t low, high;
            std::memcpy(&low, tail, 4);
            std::memcpy(&high, tail + rest - 4, 4);
            w = low | (uint64_t(high) << (8 * (rest - 4)));
        } else if (rest >= 2) {
            uint16_t low, high;
            std::memcpy(&low, tail, 2);
            std::memcpy(&high, tail + rest - 2, 2);
            w = low | (uint64_t(high) << (8 * (rest - 2)));
        } else {
            w = uint8_t(tail[0]);
        }
        h = (h ^ w) * k;
    }
    return h ^ (h >> 32);
}
