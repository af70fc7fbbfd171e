#include "cloud/png_stream.h"

#include "cloud/deflate_codes.h"
#include "cloud/pixel_scans.h"

#include <QIODevice>
#include <QRgb>
#include <QtEndian>

#include <zlib.h>

namespace png {

namespace {

constexpr qint64 kChunkBytes = 1 << 20;
constexpr int kWindow = 32768;        // the farthest a deflate match reaches back
constexpr int kFarPixels = 16;        // see PieceDeflater::addRun
constexpr int kBlockTokens = 1 << 18; // bounds a piece's token memory on pictures without runs
constexpr int kPairBits = 12;         // pixel pairs remembered for repeats along a row

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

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
             - n % kBase * (qGreen(p) + 2 * qBlue(p)) % kBase)
            % kBase;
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
        const bool upCanWin =
            aboveInReach && (run ? x + run < width && row[x + run] == aboveRow[x + run] : row[x] == aboveRow[x]);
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
        out.put((literal & 0xffff) | (token >> 9 & 0x1f) << (literal >> 16),
                int(literal >> 16) + lengthExtraBits(symbol));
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
    header.append(char(8));    // bit depth
    header.append(char(2));    // colour type: RGB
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
    m_ok = m_out.write(length) == 4 && m_out.write(type, 4) == 4 && (size == 0 || m_out.write(data, size) == size)
        && m_out.write(check) == 4;
    return m_ok;
}

} // namespace png
