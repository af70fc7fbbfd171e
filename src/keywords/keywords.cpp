#include "keywords/keywords.h"

#include "keywords/segmenter.h"
#include "util/available_cores.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <string>
#include <thread>
#include <vector>

namespace {

// Below this many characters a piece of text is not worth a thread of its own.
const int minPieceChars = 16 * 1024;
const int piecesPerThread = 4;
// A piece is prepared and segmented this many characters at a time, so that
// its prepared text and words stay in the cache and nothing in proportion to
// the whole text is allocated.
const int chunkChars = 1024;
// The most UTF-8 bytes a character of the text becomes (an escape's
// backslash becomes a blank and gains one after the residue), and the room
// after the prepared text for reading a word 8 bytes at a time.
const size_t bytesPerChar = 3;
const size_t readPadding = 8;

bool isSpace(ushort u)
{
    if (u < 0x80)
        return u == ' ' || (u >= '\t' && u <= '\r');
    // No character above U+3000 is a space (categories Zs, Zl, Zp): the
    // common case, Chinese text, needs no look into Unicode's tables.
    return u <= 0x3000 && QChar(u).isSpace();
}

bool isSeparator(ushort u)
{
    switch (u) {
    case '[': case ']': case '{': case '}': case '\'': case '"': case ':': case ',': case '\\':
        return true;
    default:
        return isSpace(u);
    }
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Length of the residue of the escape whose backslash is at `at`: the letter
// and the hex digits after it, or 0 when no escape starts there.
int escapeResidue(QStringView text, int at)
{
    if (at + 1 >= text.size())
        return 0;
    int digits = 0;
    switch (text.at(at + 1).unicode()) {
    case 't': case 'n': case 'r': return 1;
    case 'x': digits = 2; break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default: return 0;
    }
    if (at + 2 + digits > text.size())
        return 0;
    for (int i = at + 2; i < at + 2 + digits; ++i)
        if (!isHexDigit(text.at(i)))
            return 0;
    return 1 + digits;
}

// A chunk of the text prepared for the segmenter: its UTF-8, and its
// characters with where each begins, which the segmenter would otherwise
// decode again.
struct Prepared {
    std::string bytes; // readPadding zero bytes after the text
    std::vector<Segmenter::Rune> runes; // and one more, whose offset is the size
    uint32_t count = 0;
};

// The text with every separator turned into a blank and a blank after every
// escape residue: the segmenter cuts at blanks, and would otherwise fuse a
// residue with the letters after it. A lone surrogate becomes "?", as in
// QString::toUtf8.
void prepare(QStringView text, Prepared &out)
{
    const size_t n = size_t(text.size());
    if (out.bytes.size() < n * bytesPerChar + readPadding)
        out.bytes.resize(n * bytesPerChar + readPadding);
    // A backslash without an escape gives two blanks.
    if (out.runes.size() < 2 * n + 1)
        out.runes.resize(2 * n + 1);
    char *const begin = &out.bytes[0];
    char *o = begin;
    Segmenter::Rune *r = out.runes.data();
    const auto put = [&](uint32_t code) { *r++ = {code, uint32_t(o - begin)}; };
    const QChar *c = text.data();
    for (size_t i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        if (u == '\\') {
            if (i + 1 < n && (c[i + 1] == QLatin1Char('\\') || c[i + 1] == QLatin1Char('\''))) {
                put(' ');
                *o++ = ' ';
                put(' ');
                *o++ = ' ';
                ++i;
                continue;
            }
            const int residue = escapeResidue(text, int(i));
            put(' ');
            *o++ = ' ';
            for (int k = 1; k <= residue; ++k) {
                put(c[i + k].unicode()); // a letter and hex digits
                *o++ = char(c[i + k].unicode());
            }
            put(' ');
            *o++ = ' ';
            i += size_t(residue);
        } else if (isSeparator(u)) {
            put(' ');
            *o++ = ' ';
        } else if (u < 0x80) {
            put(u);
            *o++ = char(u);
        } else if (u < 0x800) {
            put(u);
            *o++ = char(0xC0 | (u >> 6));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (!QChar::isSurrogate(u)) {
            put(u);
            *o++ = char(0xE0 | (u >> 12));
            *o++ = char(0x80 | ((u >> 6) & 0x3F));
            *o++ = char(0x80 | (u & 0x3F));
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && c[i + 1].isLowSurrogate()) {
            const uint code = QChar::surrogateToUcs4(u, c[i + 1].unicode());
            put(code);
            *o++ = char(0xF0 | (code >> 18));
            *o++ = char(0x80 | ((code >> 12) & 0x3F));
            *o++ = char(0x80 | ((code >> 6) & 0x3F));
            *o++ = char(0x80 | (code & 0x3F));
            ++i;
        } else {
            put('?');
            *o++ = '?';
        }
    }
    out.count = uint32_t(r - out.runes.data());
    put(0);
    std::fill(o, o + readPadding, '\0');
}

bool isAsciiAlnum(const char *word, uint32_t size)
{
    return size > 0 && std::all_of(word, word + size, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Whether the word has two or more characters; none is longer than 4 bytes.
bool hasTwoCharacters(const char *word, uint32_t size)
{
    return size > 4 || std::count_if(word, word + size, [](char b) { return (b & 0xC0) != 0x80; }) >= 2;
}

// Reads the word 8 bytes at a time: 7 bytes after it must be readable.
uint64_t hashWord(const char *word, uint32_t size)
{
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t h = size * k;
    uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t w;
        std::memcpy(&w, word + i, 8);
        h = (h ^ w) * k;
        h ^= h >> 29;
    }
    if (i < size) {
        uint64_t w;
        std::memcpy(&w, word + i, 8);
        w &= ~uint64_t(0) >> (64 - 8 * (size - i));
        h = (h ^ w) * k;
    }
    return h ^ (h >> 32);
}

// Both must have 7 bytes readable after `size`.
bool sameBytes(const char *a, const char *b, uint32_t size)
{
    for (uint32_t i = 0; i < size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (size - i < 8) {
            const uint64_t mask = ~uint64_t(0) >> (64 - 8 * (size - i));
            x &= mask;
            y &= mask;
        }
        if (x != y)
            return false;
    }
    return true;
}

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
    explicit Tallies(size_t chars)
    {
        size_t slots = 1024;
        while (slots < chars / 2 && slots < (size_t(1) << 18))
            slots *= 2;
        m_slots.assign(slots, Slot{0, 0});
        m_tallies.reserve(slots / 4);
    }

    // The word, 7 bytes readable after it; `node` the trie node that spells
    // it, or 0 when that is not known.
    void add(uint32_t node, const char *word, uint32_t size)
    {
        bool added;
        Tally &t = find(word, size, hashWord(word, size), added);
        if (added)
            t.node = node;
        ++t.count;
        ++m_total;
    }

    // Each word's idf, in one pass after the counting: the lookups, most of
    // them cache misses, do not wait for each other.
    void lookUpIdf(const SegmenterTables &tables)
    {
        for (Tally &t : m_tallies)
            t.idf = t.node ? tables.idf(t.node) : tables.idf(word(t), t.size);
    }

    // Adds `other`'s tallies in their order.
    void add(const Tallies &other)
    {
        for (const Tally &o : other.m_tallies) {
            bool added;
            Tally &t = find(other.word(o), o.size, o.hash, added);
            if (added)
                t.idf = o.idf;
            t.count += o.count;
        }
        m_total += other.m_total;
    }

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
    Tally &find(const char *word, uint32_t size, uint64_t hash, bool &added)
    {
        const size_t mask = m_slots.size() - 1;
        const uint32_t tag = uint32_t(hash >> 32);
        for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
            const Slot s = m_slots[slot];
            if (s.entry == 0) {
                m_slots[slot] = {uint32_t(m_tallies.size()) + 1, tag};
                m_tallies.push_back({hash, uint32_t(m_bytes.size()), size, 0, 0, 0});
                m_bytes.append(word, size);
                m_bytes.append(readPadding, '\0'); // for sameBytes
                if (m_tallies.size() * 2 > m_slots.size())
                    grow();
                added = true;
                return m_tallies.back();
            }
            if (s.tag != tag)
                continue;
            Tally &t = m_tallies[s.entry - 1];
            if (t.hash == hash && t.size == size && sameBytes(word, m_bytes.data() + t.offset, size)) {
                added = false;
                return t;
            }
        }
    }

    void grow()
    {
        std::vector<Slot> slots(m_slots.size() * 2, Slot{0, 0});
        const size_t mask = slots.size() - 1;
        for (uint32_t i = 0; i < m_tallies.size(); ++i) {
            size_t slot = size_t(m_tallies[i].hash) & mask;
            while (slots[slot].entry != 0)
                slot = (slot + 1) & mask;
            slots[slot] = {i + 1, uint32_t(m_tallies[i].hash >> 32)};
        }
        m_slots.swap(slots);
    }

    std::vector<Tally> m_tallies;
    std::vector<Slot> m_slots; // a power of two
    std::string m_bytes;
    int m_total = 0;
};

// Where the parts of the text begin: at blanks, `parts` of about equal
// length. A blank is never part of an escape and always a separator, so the
// prepared parts are the prepared text cut at blanks, where the segmenter
// cuts anyway: the words do not depend on the parts.
std::vector<int> partStarts(QStringView text, int parts)
{
    std::vector<int> starts{0};
    for (int p = 1; p < parts; ++p) {
        const int blank = int(text.indexOf(QLatin1Char(' '), std::max(starts.back() + 1, int(qint64(text.size()) * p / parts))));
        if (blank < 0)
            break;
        starts.push_back(blank);
    }
    starts.push_back(int(text.size()));
    return starts;
}

// Counts the words of one piece of the text, a chunk at a time: the
// segmenter's words with neighbouring runs of ASCII letters and digits joined
// (it cuts "2pac" into "2" and "pac"; its words cover the text, so neighbours
// are one run of the text), and words of fewer than two characters left out.
// Chunks meet at blanks, which join nothing.
void countWords(const SegmenterTables &tables, const Segmenter &segmenter, QStringView piece, Tallies &counted)
{
    const std::vector<int> chunks = partStarts(piece, std::max(1, int(piece.size()) / chunkChars));
    Prepared text;
    std::vector<WordSpan> words;
    for (size_t c = 0; c + 1 < chunks.size(); ++c) {
        prepare(piece.mid(chunks[c], chunks[c + 1] - chunks[c]), text);
        words.clear();
        segmenter.cut(text.runes.data(), text.count, words);
        const char *bytes = text.bytes.data();
        WordSpan joined{0, 0, 0};
        bool lastAscii = false;
        const auto count = [&] {
            const char *word = bytes + joined.offset;
            if (hasTwoCharacters(word, joined.size))
                counted.add(joined.node, word, joined.size);
        };
        for (const WordSpan &word : words) {
            const bool ascii = isAsciiAlnum(bytes + word.offset, word.size);
            if (ascii && lastAscii) {
                joined.size += word.size;
                joined.node = 0;
            } else {
                count();
                joined = word;
            }
            lastAscii = ascii;
        }
        count();
    }
    counted.lookUpIdf(tables);
}

} // namespace

KeywordExtractor::KeywordExtractor(const QString &folder) : m_image(SegmenterImage::open(folder)) {}

KeywordExtractor::~KeywordExtractor() = default;

WordWeights KeywordExtractor::extract(const QString &text, int count, int threads) const
{
    const SegmenterTables &tables = m_image->tables();
    const Segmenter segmenter(tables);

    if (threads <= 0)
        threads = availableCores();
    // A few pieces a thread, taken in turn: pieces of equal length can take
    // unequal times, and a thread left with the longest would keep the others
    // waiting.
    const std::vector<int> starts =
        partStarts(text, std::min(piecesPerThread * threads, std::max(1, int(text.size()) / minPieceChars)));
    const size_t pieces = starts.size() - 1;
    std::vector<Tallies> counted;
    counted.reserve(pieces);
    for (size_t p = 0; p < pieces; ++p)
        counted.emplace_back(size_t(starts[p + 1] - starts[p]));
    std::vector<std::exception_ptr> failures(pieces);
    const auto work = [&](size_t p) {
        try {
            countWords(tables, segmenter, QStringView(text).mid(starts[p], starts[p + 1] - starts[p]), counted[p]);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    std::atomic<size_t> next{0};
    const auto take = [&] {
        for (size_t p; (p = next++) < pieces;)
            work(p);
    };
    std::vector<std::thread> crew;
    for (size_t t = 1; t < std::min(pieces, size_t(threads)); ++t)
        crew.emplace_back(take);
    take();
    for (std::thread &t : crew)
        t.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);

    // Merged in the pieces' order, the words keep the order of their first
    // appearance in the whole text.
    Tallies &all = counted[0];
    for (size_t p = 1; p < pieces; ++p)
        all.add(counted[p]);
    const std::vector<Tally> &tallies = all.tallies();
    const int total = all.total();
    struct Ranked {
        double weight;
        uint32_t index; // of the tally, the order of first appearance
    };
    std::vector<Ranked> ranked(tallies.size());
    for (uint32_t i = 0; i < ranked.size(); ++i)
        ranked[i] = {double(tallies[i].count) / total * tallies[i].idf, i};

    // The heaviest first, equal weights in the order of first appearance:
    // only the kept ones need sorting.
    const size_t kept = std::min(ranked.size(), size_t(std::max(count, 0)));
    const auto heavier = [](const Ranked &a, const Ranked &b) {
        return a.weight > b.weight || (a.weight == b.weight && a.index < b.index);
    };
    if (kept < ranked.size())
        std::nth_element(ranked.begin(), ranked.begin() + ptrdiff_t(kept), ranked.end(), heavier);
    std::sort(ranked.begin(), ranked.begin() + ptrdiff_t(kept), heavier);

    WordWeights keywords;
    keywords.reserve(int(kept));
    for (size_t i = 0; i < kept; ++i) {
        const Tally &t = tallies[ranked[i].index];
        keywords.append({QString::fromUtf8(all.word(t), int(t.size)), ranked[i].weight});
    }
    return keywords;
}
