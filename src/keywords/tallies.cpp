#include "keywords/tallies.h"

#include "keywords/word_hash.h"

#include <cstring>

namespace {

bool sameBytes(const char *a, const char *b, uint32_t size)
{
    uint32_t i = 0;
    for (; i + 8 <= size; i += 8) {
        uint64_t x, y;
        std::memcpy(&x, a + i, 8);
        std::memcpy(&y, b + i, 8);
        if (x != y)
            return false;
    }
    return std::memcmp(a + i, b + i, size - i) == 0;
}

} // namespace

Tallies::Tallies(size_t chars)
{
    size_t slots = 1024;
    while (slots < chars / 2 && slots < (size_t(1) << 18))
        slots *= 2;
    m_slots.assign(slots, Slot{0, 0});
    m_tallies.reserve(slots / 4);
}

void Tallies::add(uint32_t node, const char *word, uint32_t size)
{
    bool added;
    Tally &t = find(word, size, hashWord(word, size), added);
    if (added)
        t.node = node;
    ++t.count;
    ++m_total;
}

void Tallies::lookUpIdf(const SegmenterTables &tables)
{
    for (Tally &t : m_tallies)
        t.idf = t.node ? tables.idf(t.node) : tables.idf(word(t), t.size);
}

void Tallies::add(const Tallies &other)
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

Tally &Tallies::find(const char *word, uint32_t size, uint64_t hash, bool &added)
{
    const size_t mask = m_slots.size() - 1;
    const uint32_t tag = uint32_t(hash >> 32);
    for (size_t slot = size_t(hash) & mask;; slot = (slot + 1) & mask) {
        const Slot s = m_slots[slot];
        if (s.entry == 0) {
            m_slots[slot] = {uint32_t(m_tallies.size()) + 1, tag};
            m_tallies.push_back({hash, uint32_t(m_bytes.size()), size, 0, 0, 0});
            m_bytes.append(word, size);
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

void Tallies::grow()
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
