#include "cloud/png_stream.h"

#include <QIODevice>
#include <QRgb>
#include <QtEndian>

#include <zlib.h>

#include <new>

namespace png {

namespace {

constexpr qint64 kChunkBytes = 1 << 20;
constexpr int kOutBytes = 1 << 16;

QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

} // namespace

PieceDeflater::PieceDeflater(int level) : m_zs(new z_stream_s{})
{
    // Raw deflate: the zlib header and the Adler-32 trailer belong to the
    // whole image and are written by StreamWriter.
    if (deflateInit2(m_zs.get(), level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

PieceDeflater::~PieceDeflater() { deflateEnd(m_zs.get()); }

void PieceDeflater::addRow(const uchar *rgb32, int width)
{
    m_row.resize(1 + 3 * width);
    uchar *out = reinterpret_cast<uchar *>(m_row.data());
    *out++ = 0; // filter None
    const QRgb *pixels = reinterpret_cast<const QRgb *>(rgb32);
    for (int x = 0; x < width; ++x) {
        *out++ = uchar(qRed(pixels[x]));
        *out++ = uchar(qGreen(pixels[x]));
        *out++ = uchar(qBlue(pixels[x]));
    }
    const auto *bytes = reinterpret_cast<const Bytef *>(m_row.constData());
    m_piece.adler = adler32(m_piece.adler, bytes, uInt(m_row.size()));
    m_piece.rawBytes += m_row.size();
    m_zs->next_in = const_cast<Bytef *>(bytes);
    m_zs->avail_in = uInt(m_row.size());
    deflateInput(Z_NO_FLUSH);
}

Piece PieceDeflater::finish(bool last)
{
    m_zs->next_in = nullptr;
    m_zs->avail_in = 0;
    // A sync flush ends the piece on a byte boundary with a non-final block,
    // so the next piece's blocks can follow it directly.
    deflateInput(last ? Z_FINISH : Z_SYNC_FLUSH);
    Piece piece = std::move(m_piece);
    m_piece = Piece();
    deflateReset(m_zs.get());
    return piece;
}

void PieceDeflater::deflateInput(int flush)
{
    Bytef buffer[kOutBytes];
    int rc;
    do {
        m_zs->next_out = buffer;
        m_zs->avail_out = sizeof buffer;
        rc = deflate(m_zs.get(), flush);
        m_piece.deflated.append(reinterpret_cast<const char *>(buffer), int(sizeof buffer - m_zs->avail_out));
    } while (m_zs->avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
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
