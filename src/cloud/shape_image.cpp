#include "cloud/shape_image.h"

#include "cloud/png_fitted.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <string>

namespace cloud {

namespace {

// What unpacking a PNG's ancillary chunks may cost before the file is read
// without them: Qt's reader unpacks every text chunk and keeps it, several
// times over, in the image it returns.
constexpr qint64 kAncillaryBudget = 8 << 20;
// How far deflate can inflate: the compressed chunks are counted at this
// many times their size.
constexpr qint64 kDeflateRatio = 1032;

// What the chunk headers of a PNG tell before it is decoded.
struct PngFacts {
    QSize size;           // from the header; invalid when there is none
    qint64 ancillary = 0; // bytes the ancillary chunks may unpack to
};

// Walks the chunk headers of the PNG at `path`, skipping their data.
PngFacts pngFacts(const QString &path)
{
    PngFacts facts;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) || !file.seek(8))
        return facts;
    for (qint64 at = 8;;) {
        uchar head[8 + 8];
        const qint64 got = file.read(reinterpret_cast<char *>(head), sizeof head);
        if (got < 8)
            return facts;
        const qint64 length = qFromBigEndian<quint32>(head);
        const char *type = reinterpret_cast<const char *>(head + 4);
        if (std::memcmp(type, "IHDR", 4) == 0 && got == sizeof head && !facts.size.isValid())
            facts.size = QSize(int(qMin<quint32>(qFromBigEndian<quint32>(head + 8), 0x7fffffff)),
                               int(qMin<quint32>(qFromBigEndian<quint32>(head + 12), 0x7fffffff)));
        if (std::memcmp(type, "IEND", 4) == 0)
            return facts;
        // Ancillary chunks have a lower-case first letter; the tRNS chunk
        // sets the pixels' alpha.
        if ((type[0] & 0x20) && std::memcmp(type, "tRNS", 4) != 0) {
            const bool packed = std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0
                || std::memcmp(type, "iCCP", 4) == 0;
            facts.ancillary += packed ? length * kDeflateRatio : length;
            if (facts.ancillary > kAncillaryBudget)
                return facts;
        }
        at += 12 + length;
        if (!file.seek(at))
            return facts;
    }
}

// What the markers of JPEG data tell before it is decoded.
struct JpegFacts {
    bool complete = false;       // the data reaches its end marker
    bool progressive = false;    // of the first frame
    qint64 coefficientBytes = 0; // the first frame's DCT coefficients, all held by a progressive decode
};

// The DCT coefficients of the frame whose header payload (after the length)
// is `frame`, `size` bytes: 64 of two bytes each a block of every component.
qint64 coefficientBytes(const uchar *frame, qint64 size)
{
    if (size < 6)
        return 0;
    const qint64 height = (qint64(frame[1]) << 8) | frame[2], width = (qint64(frame[3]) << 8) | frame[4];
    const int components = frame[5];
    if (size < 6 + 3 * qint64(components))
        return 0;
    int hMax = 1, vMax = 1;
    for (int c = 0; c < components; ++c) {
        hMax = qMax(hMax, frame[6 + 3 * c + 1] >> 4);
        vMax = qMax(vMax, frame[6 + 3 * c + 1] & 15);
    }
    qint64 bytes = 0;
    for (int c = 0; c < components; ++c) {
        const int h = qMax(1, frame[6 + 3 * c + 1] >> 4), v = qMax(1, frame[6 + 3 * c + 1] & 15);
        const qint64 columns = (width * h + hMax - 1) / hMax, rows = (height * v + vMax - 1) / vMax;
        bytes += (columns + 7) / 8 * ((rows + 7) / 8) * 128;
    }
    return bytes;
}

// Walks the markers of JPEG data. A truncated file decodes without an error,
// its missing part grey, so whether the data reaches its end marker is
// found here: segments are skipped by their lengths, the entropy-coded data
// after a scan header up to the next marker that is neither a stuffed zero
// nor a restart; stray bytes between segments are skipped as the decoder
// skips them.
JpegFacts jpegFacts(const uchar *p, qint64 n)
{
    JpegFacts facts;
    bool framed = false;
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return facts;
    qint64 i = 2;
    for (;;) {
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return facts;
        const uchar marker = p[i++];
        if (marker == 0xD9) {
            facts.complete = true;
            return facts;
        }
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            return facts;
        const qint64 length = (qint64(p[i]) << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return facts;
        // Start of frame: C0-CF but for the tables C4, C8 and CC.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC && !framed) {
            framed = true;
            facts.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE;
            facts.coefficientBytes = coefficientBytes(p + i + 2, length - 2);
        }
        i += length;
        if (marker != 0xDA)
            continue;
        for (;;) {
            const void *ff = std::memchr(p + i, 0xFF, size_t(n - i));
            if (!ff)
                return facts;
            i = static_cast<const uchar *>(ff) - p;
            if (i + 1 >= n)
                return facts;
            const uchar next = p[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                i += 2;
            else if (next == 0xFF)
                i += 1;
            else
                break;
        }
    }
}

JpegFacts jpegFacts(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return JpegFacts();
    if (const uchar *mapped = file.map(0, file.size()))
        return jpegFacts(mapped, file.size());
    const QByteArray all = file.readAll();
    return jpegFacts(reinterpret_cast<const uchar *>(all.constData()), all.size());
}

std::string sizeText(QSize size)
{
    return std::to_string(size.width()) + "x" + std::to_string(size.height());
}

} // namespace

void refuseSpecialFile(const QString &path, const char *what, CloudError::Kind kind)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw CloudError(std::string("cannot read the ") + what + " " + path.toStdString() + ": not a regular file",
                         kind);
}

QImage readShape(const QString &path, QSize canvas, int maxSide)
{
    refuseSpecialFile(path, "shape image", CloudError::Kind::Shape);
    QImageReader reader(path);
    const auto fail = [&path](const std::string &why) {
        return CloudError("cannot read the shape image " + path.toStdString() + ": " + why, CloudError::Kind::Shape);
    };
    const QByteArray format = reader.format();
    // Qt's PNG reader unpacks the ancillary chunks already for the size.
    const PngFacts png = format == "png" ? pngFacts(path) : PngFacts();
    // Qt's BMP reader declares a top-down picture with its height negated.
    const QSize declared =
        png.size.isValid() ? png.size : QSize(qAbs(reader.size().width()), qAbs(reader.size().height()));
    if (declared.width() > maxSide || declared.height() > maxSide)
        throw fail(sizeText(declared) + " pixels, more than " + std::to_string(maxSide) + " a side");
    const bool fitted = declared.width() > canvas.width() || declared.height() > canvas.height();
    // A sliver of a shape keeps a pixel in its thin direction.
    const QSize canvasSize = declared.scaled(canvas, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (format == "png" && (fitted || png.ancillary > kAncillaryBudget)) {
        QString error;
        const QImage image = decodePngFitted(path, fitted ? canvasSize : declared, &error);
        if (image.isNull())
            throw fail(error.toStdString());
        return image;
    }
    // What a whole decode holds: four bytes a pixel, or for a progressive
    // JPEG its coefficients.
    const qint64 budget = 4 * 4 * qint64(canvas.width()) * canvas.height();
    if (format == "jpeg") {
        const JpegFacts jpeg = jpegFacts(path);
        if (!jpeg.complete)
            throw fail("the JPEG data ends early (truncated file)");
        if (jpeg.progressive && jpeg.coefficientBytes > budget)
            throw fail("a progressive JPEG of " + sizeText(declared) + " pixels, which is decoded whole in "
                       + std::to_string(jpeg.coefficientBytes >> 20) + " MB, more than " + std::to_string(budget >> 20)
                       + " MB: save it as a baseline JPEG or as PNG");
    } else if (4 * qint64(declared.width()) * declared.height() > budget) {
        throw fail(sizeText(declared) + " pixels in a " + format.toUpper().toStdString()
                   + " shape, which is decoded whole, more than " + std::to_string(budget / 4)
                   + ": save it as PNG or JPEG, which are read at the canvas size");
    }
    // libjpeg decodes at a fraction of the size: the cost stays near the canvas.
    if (fitted)
        reader.setScaledSize(canvasSize);
    const QImage image = reader.read();
    if (image.isNull())
        throw fail(reader.errorString().toStdString());
    return image;
}

} // namespace cloud
