#pragma once

#include <QByteArray>
#include <QSize>

#include <array>
#include <vector>

class QIODevice;

// A PNG of 8-bit RGB rows (filter None), written as the rows come so the whole
// picture is never held in memory. The image's one zlib stream is made of
// pieces deflated independently, so pieces can be compressed in parallel and
// still be joined in order into the same bytes.
namespace png {

struct Piece {
    QByteArray deflated; // raw deflate data, byte-aligned, not final unless last
    quint32 adler = 1;   // Adler-32 of the piece's uncompressed bytes
    qint64 rawBytes = 0;
};

// Deflates the rows of one piece. Made for rendered pictures, whose rows are
// long runs of one colour broken by antialiased edges: the only matches are
// runs of the pixel to the left, repeats of earlier pixels in the row and,
// while a row fits in the deflate window, stretches equal to the row above,
// straight or shifted by a pixel or two; each piece gets Huffman codes of its own.
// A piece's bytes depend only on its rows, never on earlier pieces.
class PieceDeflater {
public:
    PieceDeflater();

    // One row of `width` pixels in QImage::Format_RGB32.
    void addRow(const uchar *rgb32, int width);
    // Ends the piece; the last piece of an image ends the zlib stream.
    Piece finish(bool last);

private:
    struct Repeat {
        int pixels = 0;
        int distance = 0; // in bytes
    };
    void addMatch(int length, quint32 distance);
    void addRun(int pixels);
    Repeat repeatAt(const quint32 *row, int x, int width, bool aboveInReach);
    void writeBlock(bool last);

    std::vector<quint32> m_tokens; // literal bytes and (length, distance) matches
    std::array<quint32, 286> m_literalCounts{};
    std::array<quint32, 30> m_distanceCounts{};
    std::vector<quint32> m_above; // the previous row, while matches can reach it
    std::vector<qint64> m_pairs;  // where pixel pairs were last seen, by hash
    qint64 m_rowStart = 0;        // the position of the row's first pixel, over all rows
    quint32 m_bitBuffer = 0;      // bits of the output's unfinished byte
    int m_bitCount = 0;
    Piece m_piece;
};

// Writes the PNG's chunks to `out`; every call returns false once a write failed.
class StreamWriter {
public:
    StreamWriter(QIODevice &out, QSize size);
    bool add(const Piece &piece);
    bool finish();

private:
    bool chunk(const char type[4], const char *data, qint64 size);

    QIODevice &m_out;
    quint32 m_adler = 1;
    bool m_ok = true;
    bool m_first = true;
};

} // namespace png
