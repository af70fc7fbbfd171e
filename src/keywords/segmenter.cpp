#include "keywords/segmenter.h"

#include "util/utf8.h"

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

// One stretch between separators at a time, and the paths through it.
struct Segmenter::Scratch {
    const Rune *runes; // of the stretch, and the rune after it
    std::vector<double> best;
    std::vector<uint32_t> length;
    std::vector<uint32_t> node;
    std::vector<uint8_t> path; // per character and state, the state before
    std::vector<uint8_t> ends;
    std::vector<WordSpan> *words;

    void word(uint32_t begin, uint32_t end, uint32_t node = 0) // runes [begin, end)
    {
        words->push_back({runes[begin].offset, runes[end].offset - runes[begin].offset, node});
    }
};

const double *Segmenter::emission(uint32_t rune) const
{
    if (rune < bmpRunes) {
        const uint16_t row = m_tables.emitIndex[rune];
        return row ? m_tables.emits[row - 1].prob : unseen;
    }
    const EmitRow *first = m_tables.emits, *last = first + m_tables.emitCount;
    const EmitRow *e = std::lower_bound(first, last, rune, [](const EmitRow &a, uint32_t r) { return a.rune < r; });
    return e != last && e->rune == rune ? e->prob : unseen;
}

uint32_t Segmenter::find(const char *word, uint32_t size) const
{
    uint32_t node = 0;
    for (uint32_t at = 0; at < size && (at == 0 || node != 0);) {
        uint32_t rune = 0;
        at += util::decodeUtf8(word, size, at, rune);
        node = m_tables.child(node, rune);
    }
    return node;
}

void Segmenter::cut(const char *text, uint32_t size, std::vector<WordSpan> &words) const
{
    std::vector<Rune> runes;
    runes.reserve(size + 1);
    for (uint32_t i = 0; i < size;) {
        uint32_t rune = 0;
        const uint32_t length = util::decodeUtf8(text, size, i, rune);
        runes.push_back({rune, i});
        i += length;
    }
    runes.push_back({0, size});
    cut(runes.data(), uint32_t(runes.size() - 1), words);
}

void Segmenter::cut(const Rune *runes, uint32_t count, std::vector<WordSpan> &words) const
{
    Scratch s;
    s.words = &words;
    uint32_t begin = 0;
    for (uint32_t i = 0; i <= count; ++i) {
        if (i < count && !isSeparator(runes[i].code))
            continue;
        if (begin < i) {
            s.runes = runes + begin;
            cutRange(s, i - begin);
        }
        if (i < count)
            words.push_back({runes[i].offset, runes[i + 1].offset - runes[i].offset, 0});
        begin = i + 1;
    }
}

// The most probable path through the dictionary's words over the stretch's
// n runes, from the end: a position's best is its word's weight plus the best
// after it, the first of equal candidates (the shortest) winning. A character
// no word starts with counts the dictionary's least weight.
void Segmenter::cutRange(Scratch &s, uint32_t n) const
{
    s.best.resize(n);
    s.length.resize(n);
    s.node.resize(n);
    const TrieNode *nodes = m_tables.nodes;
    for (uint32_t i = n; i-- > 0;) {
        double best = impossibleWeight;
        uint32_t length = 0; // 0: a single character, no word
        uint32_t bestNode = 0;
        uint32_t node = m_tables.child(0, s.runes[i].code);
        const bool word = node != 0 && !std::isnan(nodes[node].weight);
        double val = 0.0;
        if (i + 1 < n)
            val += s.best[i + 1];
        val += word ? nodes[node].weight : m_tables.minWeight;
        if (val > best) {
            best = val;
            length = word ? 1 : 0;
        }
        for (uint32_t j = i + 1; j < n && j - i + 1 <= maxWordRunes; ++j) {
            if (node == 0 || nodes[node].childCount == 0)
                break;
            node = m_tables.child(node, s.runes[j].code);
            if (node == 0)
                break;
            const double weight = nodes[node].weight;
            if (std::isnan(weight))
                continue;
            val = 0.0;
            if (j + 1 < n)
                val += s.best[j + 1];
            val += weight;
            if (val > best) {
                best = val;
                length = j - i + 1;
                bestNode = node;
            }
        }
        s.best[i] = best;
        s.length[i] = length;
        s.node[i] = bestNode;
    }
    // Dictionary words of two or more characters stand; runs of single
    // characters go to the HMM.
    uint32_t single = 0, i = 0;
    while (i < n) {
        const uint32_t length = std::max<uint32_t>(s.length[i], 1);
        if (length == 1) {
            if (single == 0)
                single = i + 1; // + 1: 0 means no run
        } else {
            if (single != 0)
                cutUnknown(s, single - 1, i);
            single = 0;
            s.word(i, i + length, s.node[i]);
        }
        i += length;
    }
    if (single != 0)
        cutUnknown(s, single - 1, n);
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
// Of equal predecessors the first in state order wins; a step where none
// beats the impossible weight comes from the end state.
void Segmenter::viterbi(Scratch &s, uint32_t begin, uint32_t end) const
{
    const size_t x = end - begin;
    s.path.resize(x * HmmStates);
    uint8_t *path = s.path.data();
    double weight[HmmStates];
    const double *first = emission(s.runes[begin].code);
    for (int y = 0; y < HmmStates; ++y)
        weight[y] = m_tables.start[y] + first[y];
    for (size_t i = 1; i < x; ++i) {
        const double *emits = emission(s.runes[begin + i].code);
        double next[HmmStates];
        for (int y = 0; y < HmmStates; ++y) {
            double best = impossibleWeight;
            uint8_t from = HmmEnd;
            for (int f = 0; f < HmmStates; ++f) {
                const double tmp = weight[f] + m_tables.trans[f][y] + emits[y];
                if (tmp > best) {
                    best = tmp;
                    from = uint8_t(f);
                }
            }
            next[y] = best;
            path[i * HmmStates + size_t(y)] = from;
        }
        std::copy(next, next + HmmStates, weight);
    }
    size_t state = weight[HmmEnd] >= weight[HmmSingle] ? HmmEnd : HmmSingle;
    // Backwards: mark where words end, then cut forwards.
    std::vector<uint8_t> &ends = s.ends;
    ends.resize(x);
    for (size_t i = x; i-- > 0;) {
        ends[i] = (state == HmmEnd || state == HmmSingle) ? 1 : 0;
        if (i > 0)
            state = path[i * HmmStates + state];
    }
    uint32_t left = begin;
    for (size_t i = 0; i < x; ++i) {
        if (ends[i]) {
            s.word(left, begin + uint32_t(i) + 1);
            left = begin + uint32_t(i) + 1;
        }
    }
}
