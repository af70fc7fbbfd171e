#include "keywords/segmenter_tables.h"

#include "keywords/word_hash.h"

#include <cstring>

double SegmenterTables::idf(const char *word, size_t size) const
{
    const uint64_t hash = hashWord(word, size);
    const uint32_t mask = idfSlotCount - 1, tag = uint32_t(hash >> 32);
    for (uint32_t slot = uint32_t(hash) & mask, probes = 0; probes < idfSlotCount; slot = (slot + 1) & mask, ++probes) {
        const uint32_t entry = idfSlots[slot].entry;
        if (entry == 0)
            break;
        if (idfSlots[slot].tag != tag)
            continue;
        const uint32_t begin = idfOffsets[entry - 1], end = idfOffsets[entry];
        if (end - begin == size && std::memcmp(idfBytes + begin, word, size) == 0)
            return idfValues[entry - 1];
    }
    return idfMedian;
}
