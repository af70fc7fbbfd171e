#include "keywords/image_format.h"

#include <algorithm>
#include <cstring>

const char *const imageSourceNames[imageSourceCount] = {"jieba.dict.utf8", "hmm_model.utf8", "idf.utf8"};

uint64_t imageChecksum(const char *data, size_t size)
{
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    const auto step = [k](uint64_t h, uint64_t w) {
        h ^= w;
        h = (h << 31) | (h >> 33);
        return h * k;
    };
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t w[4];
        std::memcpy(w, data + i, sizeof w);
        for (int l = 0; l < 4; ++l)
            lane[l] = step(lane[l], w[l]);
    }
    for (; i < size; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, data + i, std::min<size_t>(8, size - i));
        lane[0] = step(lane[0], w);
    }
    uint64_t h = size;
    for (uint64_t l : lane)
        h = step(h, l) ^ (h >> 29);
    return h;
}
