#include "cloud/deflate_codes.h"

#include <QtGlobal>

#include <algorithm>

namespace png {

std::vector<quint8> codeLengths(std::vector<quint32> counts, int limit)
{
    const int n = int(counts.size());
    for (int s = 0, used = int(std::count_if(counts.begin(), counts.end(), [](quint32 c) { return c; })); used < 2; ++s)
        if (!counts[s]) {
            counts[s] = 1;
            ++used;
        }
    std::vector<quint8> lengths(n);
    for (;;) {
        // Two queues, leaves sorted by count and internal nodes as made, give
        // the Huffman tree without a heap; ties broken by symbol keep it deterministic.
        std::vector<int> leaves;
        for (int s = 0; s < n; ++s)
            if (counts[s])
                leaves.push_back(s);
        std::stable_sort(leaves.begin(), leaves.end(), [&](int a, int b) { return counts[a] < counts[b]; });
        const int m = int(leaves.size());
        std::vector<quint64> weight(2 * m - 1);
        std::vector<int> parent(2 * m - 1);
        for (int i = 0; i < m; ++i)
            weight[i] = counts[leaves[i]];
        int leaf = 0, node = m, made = m;
        auto take = [&] {
            if (leaf < m && (node == made || weight[leaf] <= weight[node]))
                return leaf++;
            return node++;
        };
        while (made < 2 * m - 1) {
            const int a = take(), b = take();
            weight[made] = weight[a] + weight[b];
            parent[a] = parent[b] = made++;
        }
        std::vector<int> depth(2 * m - 1);
        int deepest = 0;
        for (int i = 2 * m - 3; i >= 0; --i) {
            depth[i] = depth[parent[i]] + 1;
            deepest = qMax(deepest, depth[i]);
        }
        if (deepest <= limit) {
            for (int i = 0; i < m; ++i)
                lengths[leaves[i]] = quint8(depth[i]);
            return lengths;
        }
        for (quint32 &count : counts)
            count = count ? (count + 1) / 2 : 0;
    }
}

std::vector<quint16> canonicalCodes(const std::vector<quint8> &lengths)
{
    int perLength[16] = {};
    for (quint8 length : lengths)
        ++perLength[length];
    perLength[0] = 0;
    int next[16] = {};
    for (int bits = 1, code = 0; bits < 16; ++bits) {
        code = (code + perLength[bits - 1]) << 1;
        next[bits] = code;
    }
    std::vector<quint16> codes(lengths.size());
    for (size_t s = 0; s < lengths.size(); ++s) {
        const int length = lengths[s];
        if (!length)
            continue;
        int code = next[length]++, reversed = 0;
        for (int i = 0; i < length; ++i, code >>= 1)
            reversed = (reversed << 1) | (code & 1);
        codes[s] = quint16(reversed);
    }
    return codes;
}

} // namespace png
