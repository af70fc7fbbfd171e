#include "cloud/segmenter.h"

#include <algorithm>
#include <cmath>

namespace {

// The longest dictionary word looked for, in characters.
const uint32_t maxWordRunes = 512;
const double unseen[HmmStates] = {impossibleWeight, impossibleWeight, impossibleWeight, impossibleWeight};

bool isSeparator(uint32_t rune)
{
    return rune == ' ' || rune == '\t' || rune == '\n' || rune == 0xFF0C || rune == 0x3002;
}

bool isLetter(uint32_t r)
{
    return (r >= 'a' && r <= 'z') || (r >= 'A' && r <= 'Z');
}

bool isDigit(uint32_t r)
{
    return r >= '0' && r <= '9';
}

} // namespace

struct Segmenter::Scratch {
    const char *text;
    std::vector<Rune> runes; // with a sentinel at the end
    std::vector<double> best;
    std::vector<uint32_t> length;
    std::vector<double> weight;
    std::vector<int> path;
    std::vector<uint8_t> ends;
    std::vector<WordSpan> *words;

    void word(uint32_t begin, uint32_t end) // runes [begin, end)
    {
        words->push_back({runes[begin].offset, runes[end].offset - runes[begin].offset});
    }
};

uint32_t Segmenter::child(uint32_t node, uint32_t rune) const
{
    if (node == 0 && rune < 0x10000)
        return m_tables.rootIndex[rune];
    const TrieNode &n = m_tables.nodes[node];
    const TrieEdge *first = m_tables.edges + n.firstEdge, *last = first + n.edgeCount;
    const TrieEdge *e = std::lower_bound(first, last, rune, [](const TrieEdge &a, uint32_t r) { return a.rune < r; });
    return e != last && e->rune == rune ? e->node : 0;
}

const double *Segmenter::emission(uint32_t rune) const
{
    if (rune < 0x10000) {
        const uint16_t row = m_tables.emitIndex[rune];
        return row ? m_tables.emits[row - 1].prob : unseen;
    }
    const EmitRow *first = m_tables.emits, *last = first + m_tables.emitCount;
    const EmitRow *e = std::lower_bound(first, last, rune, [](const EmitRow &a, uint32_t r) { return a.rune < r; });
    return e != last && e->rune == rune ? e->prob : unseen;
}

void Segmenter::cut(const char *text, uint32_t size, std::vector<WordSpan> &words) const
{
    Scratch s;
    s.text = text;
    s.words = &words;
    s.runes.reserve(size + 1);
    // The lead byte gives the length; the text comes from QString, so the
    // continuation bytes are there.
    for (uint32_t i = 0; i < size;) {
        const uint8_t b = uint8_t(text[i]);
        uint32_t code = b, len = 1;
        if (b >= 0xC0 && b < 0xE0 && i + 1 < size) {
            code = ((b & 0x1Fu) << 6) | (uint8_t(text[i + 1]) & 0x3Fu);
            len = 2;
        } else if (b >= 0xE0 && b < 0xF0 && i + 2 < size) {
            code = ((b & 0x0Fu) << 12) | ((uint8_t(text[i + 1]) & 0x3Fu) << 6) | (uint8_t(text[i + 2]) & 0x3Fu);
            len = 3;
        } else if (b >= 0xF0 && b < 0xF8 && i + 3 < size) {
            code = ((b & 0x07u) << 18) | ((uint8_t(text[i + 1]) & 0x3Fu) << 12) | ((uint8_t(text[i + 2]) & 0x3Fu) << 6)
                   | (uint8_t(text[i + 3]) & 0x3Fu);
            len = 4;
        }
        s.runes.push_back({code, i});
        i += len;
    }
    const uint32_t count = uint32_t(s.runes.size());
    s.runes.push_back({0, size});

    uint32_t begin = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!isSeparator(s.runes[i].code))
            continue;
        if (begin < i)
            cutRange(s, begin, i);
        s.word(i, i + 1);
        begin = i + 1;
    }
    if (begin < count)
        cutRange(s, begin, count);
}

// The most probable path through the dictionary's words, from the end: a
// position's best is its word's weight plus the best after it, the first of
// equal candidates (the shortest) winning. A character no word starts with
// counts the dictionary's least weight.
void Segmenter::cutRange(Scratch &s, uint32_t begin, uint32_t end) const
{
    const uint32_t n = end - begin;
    s.best.resize(n);
    s.length.resize(n);
    for (uint32_t i = n; i-- > 0;) {
        double best = impossibleWeight;
        uint32_t length = 0; // 0: a single character, no word
        uint32_t node = child(0, s.runes[begin + i].code);
        const bool word = node != 0 && !std::isnan(m_tables.nodes[node].weight);
        double val = 0.0;
        if (i + 1 < n)
            val += s.best[i + 1];
        val += word ? m_tables.nodes[node].weight : m_tables.minWeight;
        if (val > best) {
            best = val;
            length = word ? 1 : 0;
        }
        for (uint32_t j = i + 1; j < n && j - i + 1 <= maxWordRunes; ++j) {
            if (node == 0 || m_tables.nodes[node].edgeCount == 0)
                break;
            node = child(node, s.runes[begin + j].code);
            if (node == 0)
                break;
            const double weight = m_tables.nodes[node].weight;
            if (std::isnan(weight))
                continue;
            val = 0.0;
            if (j + 1 < n)
                val += s.best[j + 1];
            val += weight;
            if (val > best) {
                best = val;
                length = j - i + 1;
            }
        }
        s.best[i] = best;
        s.length[i] = length;
    }
    // Dictionary words of two or more characters stand; runs of single
    // characters go to the HMM.
    uint32_t single = 0, i = 0;
    while (i < n) {
        const uint32_t length = std::max<uint32_t>(s.length[i], 1);
        if (length == 1) {
            if (single == 0)
                single = begin + i + 1; // + 1: 0 means no run
        } else {
            if (single != 0)
                cutUnknown(s, single - 1, begin + i);
            single = 0;
            s.word(begin + i, begin + i + length);
        }
        i += length;
    }
    if (single != 0)
        cutUnknown(s, single - 1, end);
}

void Segmenter::cutUnknown(Scratch &s, uint32_t begin, uint32_t end) const
{
    uint32_t left = begin, right = begin;
    while (right != end) {
        if (s.runes[right].code >= 0x80) {
            ++right;
            continue;
        }
        if (left != right)
            viterbi(s, left, right);
        left = right;
        const uint32_t first = s.runes[left].code;
        right = left + 1;
        if (isLetter(first)) {
            while (right != end && (isLetter(s.runes[right].code) || isDigit(s.runes[right].code)))
                ++right;
        } else if (isDigit(first)) {
            while (right != end && (isDigit(s.runes[right].code) || s.runes[right].code == '.'))
                ++right;
        }
        s.word(left, right);
        left = right;
    }
    if (left != right)
        viterbi(s, left, right);
}

// The most probable state sequence; a word ends at every end or single state.
void Segmenter::viterbi(Scratch &s, uint32_t begin, uint32_t end) const
{
    const size_t x = end - begin, states = HmmStates;
    s.weight.assign(x * states, 0.0);
    s.path.assign(x * states, 0);
    std::vector<double> &weight = s.weight;
    std::vector<int> &path = s.path;

    const double *first = emission(s.runes[begin].code);
    for (size_t y = 0; y < states; ++y) {
        weight[y * x] = m_tables.start[y] + first[y];
        path[y * x] = -1;
    }
    for (size_t i = 1; i < x; ++i) {
        const double *emits = emission(s.runes[begin + i].code);
        for (size_t y = 0; y < states; ++y) {
            const size_t now = i + y * x;
            weight[now] = impossibleWeight;
            path[now] = HmmEnd;
            for (size_t from = 0; from < states; ++from) {
                const double tmp = weight[i - 1 + from * x] + m_tables.trans[from][y] + emits[y];
                if (tmp > weight[now]) {
                    weight[now] = tmp;
                    path[now] = int(from);
                }
            }
        }
    }
    size_t state = weight[x - 1 + HmmEnd * x] >= weight[x - 1 + HmmSingle * x] ? HmmEnd : HmmSingle;
    // Backwards: mark where words end, then cut forwards.
    std::vector<uint8_t> &ends = s.ends;
    ends.resize(x);
    for (size_t i = x; i-- > 0;) {
        ends[i] = (state == HmmEnd || state == HmmSingle) ? 1 : 0;
        state = size_t(path[i + state * x]);
    }
    uint32_t left = begin;
    for (size_t i = 0; i < x; ++i) {
        if (ends[i]) {
            s.word(left, begin + uint32_t(i) + 1);
            left = begin + uint32_t(i) + 1;
        }
    }
}
