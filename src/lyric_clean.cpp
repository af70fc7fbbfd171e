#include "lyric_clean.h"

#include <algorithm>
#include <functional>
#include <queue>
#include <stdexcept>
#include <tuple>
#include <vector>

namespace {

// The two colons of the rule, ASCII and full-width; colon-like characters
// are text.
const QChar kColons[2] = {QLatin1Char(':'), QChar(0xFF1A)};
const QChar kLineFeed = QLatin1Char('\n');

bool hasColon(const QString &text)
{
    return text.contains(kColons[0]) || text.contains(kColons[1]);
}

// The white space that the trim removes: exactly this set, which is wider
// than QChar::isSpace (U+001C..U+001F) and narrower than Unicode's Zs.
bool isTrimSpace(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x09 && u <= 0x0D) || (u >= 0x1C && u <= 0x20) || u == 0x85 || u == 0xA0 || u == 0x1680
        || (u >= 0x2000 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000;
}

QString trimmed(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isTrimSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Per line, from its first "[" through its last "]", text between tags
// included. Carriage returns are ordinary characters here.
QString removeTimeTags(const QString &timedLyric)
{
    QString text;
    text.reserve(timedLyric.size());
    int start = 0;
    for (;;) {
        int end = timedLyric.indexOf(kLineFeed, start);
        if (end < 0)
            end = timedLyric.size();
        const QStringRef line = timedLyric.midRef(start, end - start);
        const int open = line.indexOf(QLatin1Char('['));
        const int close = line.lastIndexOf(QLatin1Char(']'));
        if (open >= 0 && close > open) {
            text += line.left(open);
            text += line.mid(close + 1);
        } else {
            text += line;
        }
        if (end == timedLyric.size())
            return text;
        text += kLineFeed;
        start = end + 1;
    }
}

// The credit-line removal of the lyric cleaning, in time about linear in the
// text.
//
// The rule works in cycles of two colon steps: find the first line holding the
// colon, and remove every occurrence of that line (with its line feed) from
// the whole text in one pass. Done literally, each step rescans and copies the
// whole text, so a lyric of a million distinct credit lines takes hours.
//
// What makes it cheaper: the found text holds exactly one line feed, at its
// end (or none, on the last line), so every occurrence lies within one line
// and ends it. A step therefore strips the found line from the end of every
// line that ends with it and joins that line with the next one. Lines are
// kept as lists of pieces of the input (a join splices two lists), and the
// lines holding a colon are found by a hash of their last n characters, for
// each length n that a line holding a colon has. A line that a step changed
// is compared with the found lines directly until that has cost what filing
// it anew would, so a line that takes in the line after it at every step
// costs a comparison a step, not a filing under every length.

// Lines up to this long are found by their hashed ends; longer found lines
// are compared with the few long lines directly. Filing a changed line then
// costs at most this much, however long the line has grown by joins.
const int kHashedLength = 1024;

// The text as lines, each a list of pieces of the input, with the lines that
// hold a colon found by the hash of their ends and, per colon, in text order.
class CreditText {
public:
    explicit CreditText(const QString &text);
    CreditText(const CreditText &) = delete;
    CreditText &operator=(const CreditText &) = delete;

    // One colon step for colon `kind`; false when it found nothing.
    bool removeFirstCredit(int kind);
    bool hasColon() const { return m_colonsLeft[0] + m_colonsLeft[1] > 0; }
    QString text() const;

private:
    struct Piece {
        int from;
        int size;
        int prev;
        int next;
    };
    struct Line {
        int first = -1; // pieces, -1 when the line is empty
        int last = -1;
        int size = 0;
        int colons[2] = {0, 0};
        int prev = -1;
        int next = -1; // -1 for the text's last line
        bool alive = true;
        bool listedLong = false;
        bool pending = false; // changed and not filed anew yet
        int checks = 0;       // direct comparisons while pending
        int version = 0;
        int filed = 0; // entries in m_bySuffix at this version
    };
    // Colon lines by the hash of their last n characters, for every length n
    // up to kHashedLength that a colon line has (a found text that short is
    // one of them). A line of length m is filed under at most m lengths.
    // Entries of lines changed since are passed over by their version.
    class SuffixTable {
    public:
        struct Entry {
            quint64 key;
            int line;
            int version;
        };
        void insert(quint64 key, int line, int version)
        {
            if ((m_used + 1) * 2 > m_slots.size())
                grow();
            place({key, line, version});
            ++m_used;
        }
        size_t size() const { return m_used; }
        // Keeps the entries that `keep` accepts and drops the others.
        template <typename Keep>
        void compact(Keep keep)
        {
            std::vector<Entry> old;
            old.swap(m_slots);
            m_used = 0;
            for (const Entry &entry : old)
                if (entry.key != 0 && keep(entry))
                    insert(entry.key, entry.line, entry.version);
        }
        template <typename Visit>
        void forEach(quint64 key, Visit visit) const
        {
            if (m_slots.empty())
                return;
            const size_t mask = m_slots.size() - 1;
            for (size_t i = key & mask; m_slots[i].key != 0; i = (i + 1) & mask)
                if (m_slots[i].key == key)
                    visit(m_slots[i]);
        }

    private:
        void place(const Entry &entry)
        {
            const size_t mask = m_slots.size() - 1;
            size_t i = entry.key & mask;
            while (m_slots[i].key != 0)
                i = (i + 1) & mask;
            m_slots[i] = entry;
        }
        void grow()
        {
            std::vector<Entry> old(std::max<size_t>(64, m_slots.size() * 2), Entry{0, 0, 0});
            old.swap(m_slots);
            for (const Entry &entry : old)
                if (entry.key != 0)
                    place(entry);
        }
        std::vector<Entry> m_slots;
        size_t m_used = 0;
    };

    // Walks a line's characters from its end.
    class Backwards {
    public:
        Backwards(const CreditText &owner, const Line &line)
            : m_owner(owner), m_piece(line.last), m_at(line.last < 0 ? -1 : owner.m_pieces[size_t(line.last)].size - 1)
        {
        }
        bool done() const { return m_piece < 0; }
        QChar take()
        {
            const Piece &piece = m_owner.m_pieces[size_t(m_piece)];
            const QChar c = m_owner.m_chars[piece.from + m_at];
            if (--m_at < 0) {
                m_piece = piece.prev;
                m_at = m_piece < 0 ? -1 : m_owner.m_pieces[size_t(m_piece)].size - 1;
            }
            return c;
        }

    private:
        const CreditText &m_owner;
        int m_piece;
        int m_at;
    };

    static quint64 keyOf(quint64 hash, int length);
    quint64 keyOfEnd(int line, int length);
    quint64 power(int n);
    // Hands the line's key under every length it is long enough for to
    // `put`, and whether that length is the line's own.
    template <typename Put>
    void keysOf(int line, Put put);
    void fileLength(int length);
    void findHits(int front);
    void findLongHits(int front, int kind);
    bool endsWith(int line, int end) const;
    bool holds(int line, int kind) const;
    int frontLine(int kind);
    QString lineText(const Line &line) const;
    void changed(int line);
    int filingCost(const Line &line) const;
    void findPendingHits(int front);
    void file(int line, quint64 key);
    // The line's entries no longer hold: it changed or went.
    void unfile(Line &line);
    void stripEnd(Line &line, int size);
    void joinNext(int line);
    void unlink(int line); // not the last line

    const QChar *m_chars;
    std::vector<Piece> m_pieces;
    std::vector<Line> m_lines;
    int m_head = 0;
    // The colon lines as first read, sorted by key; lines changed since are
    // in m_bySuffix. Each unchanged line's key under its own length, and
    // where its group of equal keys starts, or -1 when the line has its key
    // to itself (the common case, which so touches none of these entries).
    std::vector<SuffixTable::Entry> m_firstKeys;
    std::vector<quint64> m_ownKey;
    std::vector<int> m_ownGroup;
    std::vector<int> m_hits;
    SuffixTable m_bySuffix;
    size_t m_staleEntries = 0;
    std::vector<int> m_lengths; // ascending, none above kHashedLength
    // Lines longer than kHashedLength that hold a colon, and some that no
    // longer are or do, dropped when met.
    std::vector<int> m_longLines;
    // Lines changed since they were filed; some may have gone since.
    std::vector<int> m_pending;
    std::vector<quint64> m_powers;
    // The first line holding each colon: a scan in text order, which passes
    // each line once, and the lines before the scan that came to hold the
    // colon by a join (entries of lines that lost it again are dropped when met).
    int m_scan[2] = {0, 0};
    std::priority_queue<int, std::vector<int>, std::greater<int>> m_joinedBack[2];
    qint64 m_colonsLeft[2] = {0, 0};
};

CreditText::CreditText(const QString &text) : m_chars(text.constData())
{
    int start = 0;
    for (;;) {
        const int end = text.indexOf(QLatin1Char('\n'), start);
        const int stop = end < 0 ? text.size() : end;
        Line line;
        line.size = stop - start;
        if (line.size > 0) {
            line.first = line.last = int(m_pieces.size());
            m_pieces.push_back({start, line.size, -1, -1});
        }
        for (int i = start; i < stop; ++i) {
            if (m_chars[i] == kColons[0])
                ++line.colons[0];
            else if (m_chars[i] == kColons[1])
                ++line.colons[1];
        }
        line.prev = int(m_lines.size()) - 1;
        if (line.prev >= 0)
            m_lines.back().next = int(m_lines.size());
        m_colonsLeft[0] += line.colons[0];
        m_colonsLeft[1] += line.colons[1];
        m_lines.push_back(line);
        if (end < 0)
            break;
        start = end + 1;
    }
    std::vector<int> lengths;
    for (int line = 0; line < int(m_lines.size()); ++line) {
        Line &l = m_lines[size_t(line)];
        if (l.colons[0] + l.colons[1] == 0)
            continue;
        if (l.size <= kHashedLength) {
            lengths.push_back(l.size);
        } else {
            l.listedLong = true;
            m_longLines.push_back(line);
        }
    }
    std::sort(lengths.begin(), lengths.end());
    lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
    m_lengths = lengths;
    // Until a line changes, `version` here marks its entry under its own length.
    for (int line = 0; line < int(m_lines.size()); ++line)
        keysOf(line, [&](quint64 key, bool whole) { m_firstKeys.push_back({key, line, whole ? 1 : 0}); });
    std::sort(m_firstKeys.begin(), m_firstKeys.end(),
              [](const SuffixTable::Entry &a, const SuffixTable::Entry &b) { return a.key < b.key; });
    m_ownKey.assign(m_lines.size(), 0);
    m_ownGroup.assign(m_lines.size(), -1);
    for (size_t group = 0, end; group < m_firstKeys.size(); group = end) {
        for (end = group + 1; end < m_firstKeys.size() && m_firstKeys[end].key == m_firstKeys[group].key;)
            ++end;
        for (size_t i = group; i < end; ++i) {
            SuffixTable::Entry &entry = m_firstKeys[i];
            if (entry.version == 1) {
                m_ownKey[size_t(entry.line)] = entry.key;
                if (end - group > 1)
                    m_ownGroup[size_t(entry.line)] = int(group);
                entry.version = 0;
            }
        }
    }
}

quint64 CreditText::keyOf(quint64 hash, int length)
{
    // splitmix64's finaliser; 0 marks an empty slot.
    quint64 key = hash ^ (quint64(length) * 0x9E3779B97F4A7C15ULL);
    key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ULL;
    key = (key ^ (key >> 27)) * 0x94D049BB133111EBULL;
    key ^= key >> 31;
    return key == 0 ? 1 : key;
}

quint64 CreditText::power(int n)
{
    while (int(m_powers.size()) <= n)
        m_powers.push_back(m_powers.empty() ? 1 : m_powers.back() * 0x100000001B3ULL);
    return m_powers[size_t(n)];
}

template <typename Put>
void CreditText::keysOf(int line, Put put)
{
    const Line &l = m_lines[size_t(line)];
    if (l.colons[0] + l.colons[1] == 0)
        return;
    Backwards chars(*this, l);
    quint64 hash = 0;
    int length = 0;
    for (const int wanted : m_lengths) {
        if (wanted > l.size)
            break;
        for (; length < wanted; ++length)
            hash += quint64(chars.take().unicode()) * power(length);
        put(keyOf(hash, length), length == l.size);
    }
}

void CreditText::fileLength(int length)
{
    if (length > kHashedLength)
        return;
    const auto at = std::lower_bound(m_lengths.begin(), m_lengths.end(), length);
    if (at != m_lengths.end() && *at == length)
        return;
    m_lengths.insert(at, length);
    for (int line = m_head; line >= 0; line = m_lines[size_t(line)].next) {
        const Line &l = m_lines[size_t(line)];
        if (l.size < length || l.colons[0] + l.colons[1] == 0)
            continue;
        file(line, keyOfEnd(line, length));
    }
}

quint64 CreditText::keyOfEnd(int line, int length)
{
    Backwards chars(*this, m_lines[size_t(line)]);
    quint64 hash = 0;
    for (int i = 0; i < length; ++i)
        hash += quint64(chars.take().unicode()) * power(i);
    return keyOf(hash, length);
}

// Whether `line` ends with the whole text of line `end`.
bool CreditText::endsWith(int line, int end) const
{
    const int size = m_lines[size_t(end)].size;
    if (m_lines[size_t(line)].size < size)
        return false;
    Backwards x(*this, m_lines[size_t(line)]);
    Backwards y(*this, m_lines[size_t(end)]);
    for (int i = 0; i < size; ++i)
        if (x.take() != y.take())
            return false;
    return true;
}

bool CreditText::holds(int line, int kind) const
{
    return m_lines[size_t(line)].alive && m_lines[size_t(line)].colons[kind] > 0;
}

int CreditText::frontLine(int kind)
{
    auto &joined = m_joinedBack[kind];
    while (!joined.empty() && !holds(joined.top(), kind))
        joined.pop();
    int &scan = m_scan[kind];
    while (scan < int(m_lines.size()) && !holds(scan, kind))
        ++scan;
    if (!joined.empty() && joined.top() < scan)
        return joined.top();
    return scan < int(m_lines.size()) ? scan : -1;
}

QString CreditText::lineText(const Line &line) const
{
    QString text;
    text.reserve(line.size);
    for (int p = line.first; p >= 0; p = m_pieces[size_t(p)].next)
        text.append(m_chars + m_pieces[size_t(p)].from, m_pieces[size_t(p)].size);
    return text;
}

// A changed line's old entries are recognised by their version. It is not
// filed anew at once: a line that keeps taking in the lines after it would
// be filed under every length at every join, however little each join
// changed. Until then it is compared with each found line directly.
void CreditText::changed(int line)
{
    Line &l = m_lines[size_t(line)];
    unfile(l);
    ++l.version;
    l.checks = 0;
    if (!l.pending) {
        l.pending = true;
        m_pending.push_back(line);
    }
    if (l.size > kHashedLength && !l.listedLong) {
        l.listedLong = true;
        m_longLines.push_back(line);
    }
    for (int kind = 0; kind < 2; ++kind)
        if (l.colons[kind] > 0 && line < m_scan[kind])
            m_joinedBack[kind].push(line);
}

void CreditText::file(int line, quint64 key)
{
    Line &l = m_lines[size_t(line)];
    m_bySuffix.insert(key, line, l.version);
    ++l.filed;
}

// Entries of lines changed or gone stay in the table until they make up
// half of it.
void CreditText::unfile(Line &line)
{
    m_staleEntries += size_t(line.filed);
    line.filed = 0;
    if (m_staleEntries > 4096 && m_staleEntries * 2 > m_bySuffix.size()) {
        m_bySuffix.compact([this](const SuffixTable::Entry &entry) {
            const Line &l = m_lines[size_t(entry.line)];
            return l.alive && l.version == entry.version;
        });
        m_staleEntries = 0;
    }
}

void CreditText::stripEnd(Line &line, int size)
{
    line.size -= size;
    while (size > 0) {
        Piece &piece = m_pieces[size_t(line.last)];
        if (piece.size > size) {
            piece.size -= size;
            return;
        }
        size -= piece.size;
        line.last = piece.prev;
        if (line.last < 0)
            line.first = -1;
        else
            m_pieces[size_t(line.last)].next = -1;
    }
}

void CreditText::unlink(int line)
{
    Line &l = m_lines[size_t(line)];
    if (l.prev >= 0)
        m_lines[size_t(l.prev)].next = l.next;
    else
        m_head = l.next;
    m_lines[size_t(l.next)].prev = l.prev;
    l.alive = false;
    unfile(l);
}

void CreditText::joinNext(int line)
{
    Line &l = m_lines[size_t(line)];
    const int following = l.next;
    Line &n = m_lines[size_t(following)];
    if (l.last < 0) {
        l.first = n.first;
        l.last = n.last;
    } else if (n.first >= 0) {
        m_pieces[size_t(l.last)].next = n.first;
        m_pieces[size_t(n.first)].prev = l.last;
        l.last = n.last;
    }
    l.size += n.size;
    l.colons[0] += n.colons[0];
    l.colons[1] += n.colons[1];
    l.next = n.next;
    if (n.next >= 0)
        m_lines[size_t(n.next)].prev = line;
    n.alive = false;
    unfile(n);
}

// The lines ending with the found line `front`, by the hash of their ends.
void CreditText::findHits(int front)
{
    const Line &found = m_lines[size_t(front)];
    const quint64 key = found.version == 0 ? m_ownKey[size_t(front)] : keyOfEnd(front, found.size);
    const auto take = [&](const SuffixTable::Entry &entry) {
        const Line &line = m_lines[size_t(entry.line)];
        if (line.alive && line.version == entry.version && line.next >= 0 && endsWith(entry.line, front))
            m_hits.push_back(entry.line);
    };
    // An unchanged found line knows its group of equal keys, which spares the
    // common case, a key of its own, any search.
    if (found.version == 0 && m_ownGroup[size_t(front)] < 0) {
        m_hits.push_back(front);
    } else {
        using Entries = std::vector<SuffixTable::Entry>;
        Entries::const_iterator from, to;
        if (found.version == 0) {
            from = to = m_firstKeys.cbegin() + m_ownGroup[size_t(front)];
            while (to != m_firstKeys.cend() && to->key == key)
                ++to;
        } else {
            std::tie(from, to) = std::equal_range(
                m_firstKeys.cbegin(), m_firstKeys.cend(), SuffixTable::Entry{key, 0, 0},
                [](const SuffixTable::Entry &a, const SuffixTable::Entry &b) { return a.key < b.key; });
        }
        std::for_each(from, to, take);
    }
    m_bySuffix.forEach(key, take);
    findPendingHits(front);
}

// The number of lengths a line is filed under.
int CreditText::filingCost(const Line &line) const
{
    return int(std::upper_bound(m_lengths.begin(), m_lengths.end(), line.size) - m_lengths.begin());
}

// The pending lines ending with the found line. A line stays pending until
// the comparisons have cost as much as filing it, and is filed then: a line
// changed at every step costs a comparison a step, one changed once a filing.
void CreditText::findPendingHits(int front)
{
    size_t kept = 0;
    for (const int line : m_pending) {
        Line &l = m_lines[size_t(line)];
        if (!l.alive || !l.pending)
            continue;
        if (l.next >= 0 && endsWith(line, front))
            m_hits.push_back(line);
        if (++l.checks >= filingCost(l)) {
            l.pending = false;
            keysOf(line, [&](quint64 key, bool) { file(line, key); });
            continue;
        }
        m_pending[kept++] = line;
    }
    m_pending.resize(kept);
}

// The lines ending with a found line longer than kHashedLength: only long
// lines can, and each such step removes that much text.
void CreditText::findLongHits(int front, int kind)
{
    size_t kept = 0;
    for (const int line : m_longLines) {
        Line &l = m_lines[size_t(line)];
        if (!l.alive || l.size <= kHashedLength || l.colons[0] + l.colons[1] == 0) {
            l.listedLong = false;
            continue;
        }
        m_longLines[kept++] = line;
        if (l.colons[kind] > 0 && l.next >= 0 && endsWith(line, front))
            m_hits.push_back(line);
    }
    m_longLines.resize(kept);
}

bool CreditText::removeFirstCredit(int kind)
{
    const int front = frontLine(kind);
    if (front < 0)
        return false;
    Line &found = m_lines[size_t(front)];
    if (found.next < 0) {
        // The last line is found only when its colon is not its last
        // character; no other line holds the colon, so it is the only
        // occurrence.
        if (found.colons[kind] == 1 && Backwards(*this, found).take() == kColons[kind])
            return false;
        unfile(found);
        ++found.version;
        m_colonsLeft[0] -= found.colons[0];
        m_colonsLeft[1] -= found.colons[1];
        stripEnd(found, found.size);
        found.colons[0] = found.colons[1] = 0;
        return true;
    }

    // Every line ending with the found line, but the last one (no line feed
    // follows it), is an occurrence; each holds one line feed of its own, so
    // occurrences never overlap, and joins made here are not looked at again.
    const int creditSize = found.size;
    const int creditColons[2] = {found.colons[0], found.colons[1]};
    // A found text of a length no colon line had yet: the found line was
    // made by joins.
    fileLength(creditSize);
    std::vector<int> &hits = m_hits;
    hits.clear();
    if (creditSize > kHashedLength)
        findLongHits(front, kind);
    else
        findHits(front);
    std::sort(hits.begin(), hits.end());
    hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
    for (int hit : hits) {
        Line &line = m_lines[size_t(hit)];
        stripEnd(line, creditSize);
        for (int k = 0; k < 2; ++k) {
            line.colons[k] -= creditColons[k];
            m_colonsLeft[k] -= creditColons[k];
        }
    }
    // From the back, so that a run of neighbouring hits ends up as one line.
    // A hit that was the whole line just goes: the next line keeps its text
    // and so its entries.
    for (auto it = hits.rbegin(); it != hits.rend(); ++it) {
        if (m_lines[size_t(*it)].size == 0)
            unlink(*it);
        else
            joinNext(*it);
    }
    for (int hit : hits)
        if (m_lines[size_t(hit)].alive)
            changed(hit);
    return true;
}

QString CreditText::text() const
{
    QString text;
    for (int line = m_head; line >= 0; line = m_lines[size_t(line)].next) {
        if (line != m_head)
            text.append(QLatin1Char('\n'));
        text.append(lineText(m_lines[size_t(line)]));
    }
    return text;
}

} // namespace

QString clearInf(const QString &text)
{
    CreditText credits(text);
    for (;;) {
        const bool ascii = credits.removeFirstCredit(0);
        const bool fullWidth = credits.removeFirstCredit(1);
        if (!credits.hasColon())
            return credits.text();
        if (!ascii && !fullWidth)
            throw std::runtime_error("cannot remove the credit line: the lyric's last colon is its last character");
    }
}

QString cleanLyric(const QString &timedLyric)
{
    const QString text = trimmed(removeTimeTags(timedLyric));
    return hasColon(text) ? clearInf(text) : text;
}
