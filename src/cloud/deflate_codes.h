#pragma once

#include <QByteArray>
#include <QtEndian>

#include <array>
#include <vector>

// The pieces of deflate (RFC 1951) the PNG stream's encoder codes with: the
// length and distance codes, Huffman code lengths and canonical codes, and
// the bit writer.
namespace png {

constexpr int kMaxMatch = 258; // 86 pixels
constexpr int kEndOfBlock = 256;

// A deflate length: its symbol and the value of its extra bits.
struct Code {
    int symbol;
    int extra;
};

inline int lengthExtraBits(int symbol)
{
    const int index = symbol - 257;
    return index < 8 || symbol == 285 ? 0 : index / 4 - 1;
}

inline int distanceExtraBits(int symbol)
{
    return symbol < 4 ? 0 : symbol / 2 - 1;
}

inline Code lengthCode(int length)
{
    static const std::array<Code, kMaxMatch + 1> codes = [] {
        std::array<Code, kMaxMatch + 1> table{};
        int length = 3;
        for (int symbol = 257; symbol < 285; ++symbol)
            for (int extra = 0; extra < (1 << lengthExtraBits(symbol)) && length < kMaxMatch; ++extra, ++length)
                table[length] = {symbol, extra};
        table[kMaxMatch] = {285, 0};
        return table;
    }();
    return codes[length];
}

// A distance as a token's bits 14-31: its symbol, then its extra bits.
inline quint32 distanceField(int distance)
{
    int base = 1;
    for (int symbol = 0; symbol < 30; ++symbol) {
        const int extraBits = distanceExtraBits(symbol);
        if (distance < base + (1 << extraBits))
            return quint32(symbol) << 14 | quint32(distance - base) << 19;
        base += 1 << extraBits;
    }
    Q_UNREACHABLE();
    return 0;
}

// Huffman code lengths for `counts`, none longer than `limit` bits. At least
// two symbols get a code, so every code is complete, which all inflaters
// accept. A code too deep is rebuilt from halved counts: near optimal for
// the skewed alphabets of rendered pictures, and simple.
std::vector<quint8> codeLengths(std::vector<quint32> counts, int limit);

// Canonical codes for `lengths`, bit-reversed: deflate sends codes from the
// most significant bit while the bit writer fills from the least.
std::vector<quint16> canonicalCodes(const std::vector<quint8> &lengths);

// Deflate's bit order over a byte array; bits left in the last byte stay in
// the caller's buffer between blocks. Whole words collect in a small buffer
// of its own: appending four bytes at a time to the array costs more than
// the coding.
class BitWriter {
public:
    BitWriter(QByteArray &out, quint32 bits, int count) : m_out(out), m_bits(bits), m_count(count) {}
    ~BitWriter() { spill(); }

    void put(quint32 value, int bits)
    {
        m_bits |= quint64(value) << m_count;
        m_count += bits;
        if (m_count >= 32) {
            qToLittleEndian(quint32(m_bits), m_buffer + m_used);
            m_used += 4;
            if (m_used == sizeof m_buffer)
                spill();
            m_bits >>= 32;
            m_count -= 32;
        }
    }
    // Whole bytes out; returns the bits of the unfinished byte.
    int flushBytes(quint32 &bits)
    {
        spill();
        for (; m_count >= 8; m_count -= 8, m_bits >>= 8)
            m_out.append(char(m_bits & 0xff));
        bits = quint32(m_bits);
        return m_count;
    }

private:
    void spill()
    {
        m_out.append(m_buffer, m_used);
        m_used = 0;
    }

    QByteArray &m_out;
    quint64 m_bits;
    int m_count;
    char m_buffer[4096];
    int m_used = 0;
};

} // namespace png
