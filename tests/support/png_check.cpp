#include "png_check.h"

#include <QtEndian>

#include <zlib.h>

QString readPngChunks(const QByteArray &file, std::vector<PngChunk> &chunks)
{
    if (!file.startsWith("\x89PNG\r\n\x1a\n"))
        return QStringLiteral("no PNG signature");
    for (int at = 8; at < file.size();) {
        if (file.size() - at < 12)
            return QStringLiteral("chunk header cut at %1").arg(at);
        const auto *p = reinterpret_cast<const uchar *>(file.constData() + at);
        const quint32 length = qFromBigEndian<quint32>(p);
        if (length > quint32(file.size() - at - 12))
            return QStringLiteral("chunk at %1 runs past the end").arg(at);
        if (quint32(crc32(0, p + 4, 4 + length)) != qFromBigEndian<quint32>(p + 8 + length))
            return QStringLiteral("bad CRC in chunk at %1").arg(at);
        chunks.push_back({file.mid(at + 4, 4), file.mid(at + 8, int(length))});
        at += 12 + int(length);
    }
    return QString();
}

QString inflatePngData(const QByteArray &data, QByteArray &raw, qint64 expected)
{
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return QStringLiteral("inflateInit failed");
    raw.resize(int(expected) + 1); // one spare byte: too much output shows
    zs.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.constData()));
    zs.avail_in = uInt(data.size());
    zs.next_out = reinterpret_cast<Bytef *>(raw.data());
    zs.avail_out = uInt(raw.size());
    const int rc = inflate(&zs, Z_FINISH);
    const QString message = QString::fromUtf8(zs.msg ? zs.msg : "");
    const qint64 out = qint64(zs.total_out), left = zs.avail_in;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END)
        return QStringLiteral("inflate: %1 (%2)").arg(rc).arg(message);
    if (out != expected)
        return QStringLiteral("inflated %1 bytes, not %2").arg(out).arg(expected);
    if (left)
        return QStringLiteral("%1 bytes after the end of the stream").arg(left);
    raw.resize(int(out));
    return QString();
}

QString pngDataFault(const QByteArray &file)
{
    std::vector<PngChunk> chunks;
    QString fault = readPngChunks(file, chunks);
    if (!fault.isEmpty())
        return fault;
    if (chunks.empty() || chunks.front().type != "IHDR" || chunks.front().data.size() != 13)
        return QStringLiteral("no IHDR chunk first");
    if (chunks.back().type != "IEND")
        return QStringLiteral("no IEND chunk last");
    const QByteArray &header = chunks.front().data;
    const qint64 width = qFromBigEndian<quint32>(header.constData());
    const qint64 height = qFromBigEndian<quint32>(header.constData() + 4);
    const int colourType = header.at(9);
    const int channels = colourType == 2 ? 3 : colourType == 6 ? 4 : colourType == 0 ? 1 : 0;
    if (header.at(8) != 8 || channels == 0)
        return QStringLiteral("unexpected bit depth or colour type");
    QByteArray imageData, raw;
    for (const PngChunk &chunk : chunks) {
        if (chunk.type == "IDAT")
            imageData += chunk.data;
    }
    return inflatePngData(imageData, raw, height * (1 + channels * width));
}
