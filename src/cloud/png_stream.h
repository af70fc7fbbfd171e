#pragma once

#include <QByteArray>
#include <QSize>

#include <memory>

class QIODevice;
struct z_stream_s;

// A PNG of 8-bit RGB rows (filter None), written as the rows come so the whole
// picture is never held in memory. The image's one zlib stream is made of
// pieces deflated independently, so pieces can be compressed in parallel and
// still be joined in order into the same bytes.
namespace png {

struct Piece {
    QByteArray deflated;  // raw deflate data, byte-aligned, not final unless last
    quint32 adler = 1;    // Adler-32 of the piece's uncompressed bytes
    qint64 rawBytes = 0;
};

// Deflates the rows of one piece.
class PieceDeflater {
public:
    explicit PieceDeflater(int level);
    ~PieceDeflater();
    PieceDeflater(const PieceDeflater &) = delete;
    PieceDeflater &operator=(const PieceDeflater &) = delete;

    // One row of `width` pixels in QImage::Format_RGB32.
    void addRow(const uchar *rgb32, int width);
    // Ends the piece; the last piece of an image ends the zlib stream.
    Piece finish(bool last);

private:
    void deflateInput(int flush);

    std::unique_ptr<z_stream_s> m_zs;
    QByteArray m_row;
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
