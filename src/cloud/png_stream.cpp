#include "cloud/png_stream.h"

#include <QIODevice>
#include <QRgb>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace png {

namespace {

constexpr qint64 kChunkBytes = 1 << 20;
constexpr int kWindow = 32768;         // the farthest a deflate match reaches back
constexpr int kMaxMatch = 258;         // 86 pixels
constexpr int kFarPixels = 16;         // see PieceDeflater::addRun
constexpr int kBlockTokens = 1 << 18;  // bounds a piece's token memory on pictures without runs
constexpr int kEndOfBlock = 256;
constexpr int kPairBits = 12;          // pixel pairs remembered for repeats along a row

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A deflate length: its symbol and the value of its extra bits.
struct Code {
    int symbol;
    int extra;
};

int lengthExtraBits(int symbol)
{
    const int index = symbol - 257;
    return index < 8 || symbol == 285 ? 0 : index / 4 - 1;
}

int distanceExtraBits(int symbol) { return symbol < 4 ? 0 : symbol / 2 - 1; }

Code lengthCode(int length)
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
quint32 distanceField(int distance)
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
std::vector<quint8> codeLengths(std::vector<quint32> counts, int limit)
{
    const int n = int(counts.size());
    for (int s = 0, used = int(std::count_if(counts.begin(), counts.end(), [](quint32 c) { return c; }));
         used < 2; ++s)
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

// Canonical codes for `lengths`, bit-reversed: deflate sends codes from the
// most significant bit while the bit writer fills from the least.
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

// Pixels from `from` on equal to `p`, up to `end`; four at a time where SSE2 is there.
int runOfSse2(const quint32 *from, const quint32 *end, quint32 p)
{
    const quint32 *at = from;
#ifdef __SSE2__
    const __m128i wanted = _mm_set1_epi32(int(p));
    for (; end - at >= 8; at += 8) {
        const __m128i a = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at)), wanted);
        const __m128i b = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(at + 4)), wanted);
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(a)) | _mm_movemask_ps(_mm_castsi128_ps(b)) << 4;
        if (mask != 0xff)
            return int(at - from) + __builtin_ctz(~unsigned(mask));
    }
#endif
    while (at < end && *at == p)
        ++at;
    return int(at - from);
}

#if defined(__GNUC__) && defined(__x86_64__)
// Most of a rendered row is long runs, and the scan for their ends is most of
// the encoder's time: where the processor has AVX2 it takes sixteen pixels a
// step. (Chosen at run time, as the baseline target has no AVX2.)
__attribute__((target("avx2"))) int runOfAvx2(const quint32 *from, const quint32 *end, quint32 p)
{
    const quint32 *at = from;
    const __m256i wanted = _mm256_set1_epi32(int(p));
    for (; end - at >= 16; at += 16) {
        const __m256i a = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)), wanted);
        const __m256i b = _mm256_cmpeq_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(at + 8)), wanted);
        const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(a)))
            | unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(b))) << 8;
        if (mask != 0xffff)
            return int(at - from) + __builtin_ctz(~mask);
    }
    return int(at - from) + runOfSse2(at, end, p);
}

int runOf(const quint32 *from, const quint32 *end, quint32 p)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? runOfAvx2(from, end, p) : runOfSse2(from, end, p);
}
#else
int runOf(const quint32 *from, const quint32 *end, quint32 p) { return runOfSse2(from, end, p); }
#endif

// Pixels from the start on where `a` and `b` agree, up to `n`.
int agreeingSse2(const quint32 *a, const quint32 *b, int n)
{
    int i = 0;
#ifdef __SSE2__
    for (; n - i >= 8; i += 8) {
        const auto load = [](const quint32 *p) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p)); };
        const __m128i low = _mm_cmpeq_epi32(load(a + i), load(b + i));
        const __m128i high = _mm_cmpeq_epi32(load(a + i + 4), load(b + i + 4));
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(low)) | _mm_movemask_ps(_mm_castsi128_ps(high)) << 4;
        if (mask != 0xff)
            return i + __builtin_ctz(~unsigned(mask));
    }
#endif
    while (i < n && a[i] == b[i])
        ++i;
    return i;
}

#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("avx2"))) int agreeingAvx2(const quint32 *a, const quint32 *b, int n)
{
    int i = 0;
    for (; n - i >= 16; i += 16) {
        const auto *x = reinterpret_cast<const __m256i *>(a + i), *y = reinterpret_cast<const __m256i *>(b + i);
        const __m256i low = _mm256_cmpeq_epi32(_mm256_loadu_si256(x), _mm256_loadu_si256(y));
        const __m256i high = _mm256_cmpeq_epi32(_mm256_loadu_si256(x + 1), _mm256_loadu_si256(y + 1));
        const unsigned mask = unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(low)))
            | unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(high))) << 8;
        if (mask != 0xffff)
            return i + __builtin_ctz(~mask);
    }
    return i + agreeingSse2(a + i, b + i, n - i);
}

int agreeing(const quint32 *a, const quint32 *b, int n)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 ? agreeingAvx2(a, b, n) : agreeingSse2(a, b, n);
}
#else
int agreeing(const quint32 *a, const quint32 *b, int n) { return agreeingSse2(a, b, n); }
#endif

// Adler-32 sums, reduced lazily: literal pixels add at most 3 * 255 to `a`
// and 3 * a to `b` each, so a reduction every 1000 pixels keeps both far
// below 2^64.
struct Adler {
    static constexpr quint64 kBase = 65521;
    quint64 a = 1, b = 0;

    void pixel(QRgb p)
    {
        a += qRed(p);
        b += a;
        a += qGreen(p);
        b += a;
        a += qBlue(p);
        b += a;
    }
    void byte(uchar value)
    {
        a += value;
        b += a;
    }
    // `n` copies of pixel `p` in closed form: byte k of m = 3n adds
    // (m - k + 1) times its value to b.
    void run(QRgb p, quint64 n)
    {
        const quint64 sum = quint64(qRed(p)) + qGreen(p) + qBlue(p);
        reduce();
        b = (b + 3 * n % kBase * a + sum * (3 * n * (n + 1) / 2 % kBase) + 2 * kBase * kBase
             - n % kBase * (qGreen(p) + 2 * qBlue(p)) % kBase) % kBase;
        a = (a + n % kBase * sum) % kBase;
    }
    // Any `n` pixels, by their runs: the stretches matched are mostly runs themselves.
    void stretch(const quint32 *pixels, int n)
    {
        for (int x = 0; x < n;) {
            const int same = 1 + runOf(pixels + x + 1, pixels + n, pixels[x]);
            run(pixels[x], quint64(same));
            x += same;
        }
    }
    void reduce()
    {
        a %= kBase;
        b %= kBase;
    }
    quint32 value()
    {
        reduce();
        return quint32(b << 16 | a);
    }
};

} // namespace

PieceDeflater::PieceDeflater() : m_pairs(1 << kPairBits, -1) {}

PieceDeflater::PieceDeflater(int) : PieceDeflater() {}

// A token is a literal byte or a match, its symbols and extra bits resolved:
// bits 0-8 the literal/length symbol, 9-13 the length's extra bits, 14-18 the
// distance symbol, 19-31 the distance's extra bits.
void PieceDeflater::addMatch(int length, quint32 distance)
{
    // Lengths are multiples of 3, so splitting at 258 leaves a remainder of at least 3.
    for (; length > 0; length -= kMaxMatch) {
        const Code code = lengthCode(qMin(length, kMaxMatch));
        m_tokens.push_back(quint32(code.symbol) | quint32(code.extra) << 9 | distance);
        ++m_literalCounts[code.symbol];
        ++m_distanceCounts[distance >> 14 & 0x1f];
    }
}

// A run copies the pixel to its left, but not all at distance 3: it decides
// how fast the file inflates. zlib, as built here, copies a match 48 bytes a
// step when source and destination are at least 48 bytes apart and byte by
// byte otherwise. At distance 3 every byte waits for the store three bytes
// back (files decoded about twice as slowly); at distances a little above 48
// the wide loads straddle the wide stores just made and stall on them. So a
// run copies at distance 3 until it has kFarPixels (48 bytes) behind it, then
// in whole matches from exactly 48 bytes back, where each load takes what
// one earlier store wrote. Measured against 63, 96 and 258 bytes, 48 decoded
// fastest with Qt and libpng, and costs 4 extra bits a match.
void PieceDeflater::addRun(int pixels)
{
    static const quint32 near = distanceField(3), far = distanceField(3 * kFarPixels);
    for (int behind = 1; pixels > 0;) {
        const int take = behind < kFarPixels ? qMin(pixels, kFarPixels - behind) : qMin(pixels, kMaxMatch / 3);
        addMatch(3 * take, behind < kFarPixels ? near : far);
        behind += take;
        pixels -= take;
    }
}

// Edges repeat: slanted and curved ones as the row above shifted by a pixel
// or two, others along the row or the row above (strokes of one glyph, the
// border of a word), found by looking the pixel pair at `x` up among the
// pairs seen last. The longest repeat of two pixels or more becomes a match.
PieceDeflater::Repeat PieceDeflater::repeatAt(const quint32 *row, int x, int width, bool aboveInReach)
{
    Repeat best;
    const int rowBytes = 1 + 3 * width;
    for (int shift : {-2, -1, 1, 2}) {
        const int from = x + shift;
        if (!aboveInReach || from < 0 || from >= width || rowBytes - 3 * shift > kWindow)
            continue;
        const int pixels = agreeing(row + x, m_above.data() + from, width - qMax(x, from));
        if (pixels > best.pixels)
            best = {pixels, rowBytes - 3 * shift};
    }
    if (x + 1 < width) {
        qint64 &seen = m_pairs[(row[x] * 0x9e3779b1u ^ row[x + 1] * 0x85ebca77u) >> (32 - kPairBits)];
        const qint64 earlier = seen;
        seen = m_rowStart + x;
        // Positions count on over all rows and pieces, so one from before the
        // row above or from an earlier piece is simply too small: nothing
        // needs clearing.
        const quint32 *source = nullptr;
        int from = 0, distance = 0;
        if (earlier >= m_rowStart) {
            source = row;
            from = int(earlier - m_rowStart);
            distance = 3 * (x - from);
        } else if (aboveInReach && earlier >= m_rowStart - width) {
            source = m_above.data();
            from = int(earlier - (m_rowStart - width));
            distance = rowBytes + 3 * (x - from);
        }
        if (source && distance <= kWindow) {
            const int pixels = agreeing(row + x, source + from, width - qMax(x, from));
            if (pixels > best.pixels)
                best = {pixels, distance};
        }
    }
    return best.pixels >= 2 ? best : Repeat{};
}

void PieceDeflater::addRow(const uchar *rgb32, int width)
{
    const auto *row = reinterpret_cast<const quint32 *>(rgb32);
    const int rowBytes = 1 + 3 * width;
    // The row above is in reach only when the whole previous row fits in the window.
    const bool aboveInReach = rowBytes <= kWindow && int(m_above.size()) == width;
    Adler adler{m_piece.adler & 0xffff, m_piece.adler >> 16};
    adler.byte(0);
    m_tokens.push_back(0); // filter None
    ++m_literalCounts[0];
    // Only a distance in the window has a code (distanceField() has none beyond).
    const quint32 above = aboveInReach ? distanceField(rowBytes) : 0;
    int sinceReduce = 0;
    for (int x = 0; x < width;) {
        const int run = x ? runOf(row + x, row + width, row[x - 1]) : 0;
        // The stretch equal to the row above matters only when it is longer than
        // the run, so it is measured only when the run's end agrees with the row above.
        const quint32 *aboveRow = m_above.data();
        const bool upCanWin = aboveInReach && (run ? x + run < width && row[x + run] == aboveRow[x + run]
                                                   : row[x] == aboveRow[x]);
        const int up = upCanWin ? agreeing(row + x, aboveRow + x, width - x) : 0;
        if (run >= up && run) {
            adler.run(row[x - 1], quint64(run));
            addRun(run);
            x += run;
        } else if (up) {
            adler.stretch(row + x, up);
            addMatch(3 * up, above);
            x += up;
        } else if (const Repeat repeat = repeatAt(row, x, width, aboveInReach); repeat.pixels) {
            adler.stretch(row + x, repeat.pixels);
            addMatch(3 * repeat.pixels, distanceField(repeat.distance));
            x += repeat.pixels;
        } else {
            const QRgb p = row[x++];
            adler.pixel(p);
            for (quint32 byte : {quint32(qRed(p)), quint32(qGreen(p)), quint32(qBlue(p))}) {
                m_tokens.push_back(byte);
                ++m_literalCounts[byte];
            }
            if (++sinceReduce == 1000) {
                adler.reduce();
                sinceReduce = 0;
            }
        }
    }
    m_piece.adler = adler.value();
    m_piece.rawBytes += rowBytes;
    m_rowStart += width;
    if (rowBytes <= kWindow)
        m_above.assign(row, row + width);
    if (int(m_tokens.size()) >= kBlockTokens)
        writeBlock(false);
}

void PieceDeflater::writeBlock(bool last)
{
    ++m_literalCounts[kEndOfBlock];
    const std::vector<quint8> literalLengths =
        codeLengths(std::vector<quint32>(m_literalCounts.begin(), m_literalCounts.end()), 15);
    const std::vector<quint8> distanceLengths =
        codeLengths(std::vector<quint32>(m_distanceCounts.begin(), m_distanceCounts.end()), 15);
    int literals = 286, distances = 30;
    while (literals > 257 && !literalLengths[literals - 1])
        --literals;
    while (distances > 1 && !distanceLengths[distances - 1])
        --distances;

    // The code lengths, run-length coded with symbols 16 (repeat the last
    // 3-6 times), 17 (3-10 zeros) and 18 (11-138 zeros).
    std::vector<quint8> all(literalLengths.begin(), literalLengths.begin() + literals);
    all.insert(all.end(), distanceLengths.begin(), distanceLengths.begin() + distances);
    struct Run {
        int symbol, extra;
    };
    std::vector<Run> runs;
    std::vector<quint32> lengthCounts(19);
    for (size_t i = 0; i < all.size();) {
        const quint8 length = all[i];
        size_t n = 1;
        while (i + n < all.size() && all[i + n] == length)
            ++n;
        i += n;
        if (length == 0) {
            for (; n >= 11; n -= qMin<size_t>(n, 138))
                runs.push_back({18, int(qMin<size_t>(n, 138) - 11)});
            if (n >= 3) {
                runs.push_back({17, int(n - 3)});
                n = 0;
            }
        } else {
            runs.push_back({length, 0});
            for (--n; n >= 3; n -= qMin<size_t>(n, 6))
                runs.push_back({16, int(qMin<size_t>(n, 6) - 3)});
        }
        for (; n > 0; --n)
            runs.push_back({length, 0});
    }
    for (const Run &run : runs)
        ++lengthCounts[run.symbol];
    const std::vector<quint8> lengthLengths = codeLengths(lengthCounts, 7);
    const std::vector<quint16> lengthCodes = canonicalCodes(lengthLengths);
    static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    int sent = 19;
    while (sent > 4 && !lengthLengths[order[sent - 1]])
        --sent;

    BitWriter out(m_piece.deflated, m_bitBuffer, m_bitCount);
    out.put(last ? 1 : 0, 1);
    out.put(2, 2); // dynamic Huffman codes
    out.put(quint32(literals - 257), 5);
    out.put(quint32(distances - 1), 5);
    out.put(quint32(sent - 4), 4);
    for (int i = 0; i < sent; ++i)
        out.put(lengthLengths[order[i]], 3);
    static const int runExtraBits[3] = {2, 3, 7};
    for (const Run &run : runs) {
        out.put(lengthCodes[run.symbol], lengthLengths[run.symbol]);
        if (run.symbol >= 16)
            out.put(quint32(run.extra), runExtraBits[run.symbol - 16]);
    }

    const std::vector<quint16> literalCodes = canonicalCodes(literalLengths);
    const std::vector<quint16> distanceCodes = canonicalCodes(distanceLengths);
    // Each symbol's code with its length, so a token takes two writes.
    std::vector<quint32> literalBits(286), distanceBits(30);
    for (int s = 0; s < 286; ++s)
        literalBits[s] = quint32(literalCodes[s]) | quint32(literalLengths[s]) << 16;
    for (int s = 0; s < 30; ++s)
        distanceBits[s] = quint32(distanceCodes[s]) | quint32(distanceLengths[s]) << 16;
    for (quint32 token : m_tokens) {
        const int symbol = token & 0x1ff;
        const quint32 literal = literalBits[symbol];
        if (symbol < kEndOfBlock) {
            out.put(literal & 0xffff, int(literal >> 16));
            continue;
        }
        out.put((literal & 0xffff) | (token >> 9 & 0x1f) << (literal >> 16), int(literal >> 16) + lengthExtraBits(symbol));
        const int distanceSymbol = token >> 14 & 0x1f;
        const quint32 distance = distanceBits[distanceSymbol];
        out.put((distance & 0xffff) | (token >> 19) << (distance >> 16),
                int(distance >> 16) + distanceExtraBits(distanceSymbol));
    }
    out.put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
    m_bitCount = out.flushBytes(m_bitBuffer);

    m_tokens.clear();
    m_literalCounts.fill(0);
    m_distanceCounts.fill(0);
}

Piece PieceDeflater::finish(bool last)
{
    if (!m_tokens.empty() || last)
        writeBlock(last);
    if (!last) {
        // An empty stored block ends the piece on a byte boundary with a
        // non-final block, so the next piece's blocks can follow it directly.
        BitWriter out(m_piece.deflated, m_bitBuffer, m_bitCount);
        out.put(0, 3);
        m_bitCount = out.flushBytes(m_bitBuffer);
        if (m_bitCount) {
            out.put(0, 8 - m_bitCount);
            m_bitCount = out.flushBytes(m_bitBuffer);
        }
        m_piece.deflated.append("\x00\x00\xff\xff", 4);
    } else if (m_bitCount) {
        m_piece.deflated.append(char(m_bitBuffer));
    }
    Piece piece = std::move(m_piece);
    m_piece = Piece();
    m_above.clear();
    m_bitBuffer = 0;
    m_bitCount = 0;
    return piece;
}

StreamWriter::StreamWriter(QIODevice &out, QSize size) : m_out(out)
{
    static const char signature[] = "\x89PNG\r\n\x1a\n";
    m_ok = m_out.write(signature, 8) == 8;
    QByteArray header = bigEndian(quint32(size.width())) + bigEndian(quint32(size.height()));
    header.append(char(8));  // bit depth
    header.append(char(2));  // colour type: RGB
    header.append(3, char(0)); // deflate, adaptive filtering, no interlace
    chunk("IHDR", header.constData(), header.size());
}

bool StreamWriter::add(const Piece &piece)
{
    if (m_first) {
        // CMF 0x78: deflate, 32 KB window; FLG 0x5E: level class "fast", check bits.
        chunk("IDAT", "\x78\x5e", 2);
        m_first = false;
    }
    for (qint64 at = 0; at < piece.deflated.size(); at += kChunkBytes)
        chunk("IDAT", piece.deflated.constData() + at, qMin(kChunkBytes, piece.deflated.size() - at));
    m_adler = adler32_combine(m_adler, piece.adler, z_off_t(piece.rawBytes));
    return m_ok;
}

bool StreamWriter::finish()
{
    const QByteArray trailer = bigEndian(m_adler);
    chunk("IDAT", trailer.constData(), trailer.size());
    chunk("IEND", nullptr, 0);
    return m_ok;
}

bool StreamWriter::chunk(const char type[4], const char *data, qint64 size)
{
    if (!m_ok)
        return false;
    uLong crc = crc32(0, reinterpret_cast<const Bytef *>(type), 4);
    if (size)
        crc = crc32(crc, reinterpret_cast<const Bytef *>(data), uInt(size));
    const QByteArray length = bigEndian(quint32(size));
    const QByteArray check = bigEndian(quint32(crc));
    m_ok = m_out.write(length) == 4 && m_out.write(type, 4) == 4
        && (size == 0 || m_out.write(data, size) == size) && m_out.write(check) == 4;
    return m_ok;
}

} // namespace png
