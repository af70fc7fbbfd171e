#include "test_main.h"
#include "png_check.h"

#include "cloud/png_stream.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QtEndian>

#include <png.h>

#include <algorithm>
#include <vector>

namespace {

enum class Picture { Flat, Shapes, Noise, Stripes, Dither, Slant, Marks, Skewed };

// Pictures like the renderer's bands: a flat background with antialiased
// shapes (long runs broken by edges), plus the cases that break runs
// everywhere (noise) or on every row (stripes), short patterns that repeat
// along rows and shift between them (dither), noise that each row repeats one
// pixel to the right (slant), one mark at both ends of each row (marks), and
// literals whose counts grow like Fibonacci numbers, whose plain Huffman code
// is deeper than the 15 bits deflate allows.
QImage picture(Picture kind, QSize size, quint32 seed)
{
    QRandomGenerator random(seed);
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromRgb(random.generate() | 0xff000000));
    switch (kind) {
    case Picture::Flat: break;
    case Picture::Shapes: {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (int i = 0; i < 12; ++i) {
            painter.setBrush(QColor::fromRgb(random.generate() | 0xff000000));
            const QRectF box(random.bounded(size.width()), random.bounded(size.height()),
                             1 + random.bounded(size.width()), 1 + random.bounded(size.height()));
            if (i % 2)
                painter.drawEllipse(box);
            else
                painter.drawPolygon(QPolygonF({box.topLeft(), box.bottomRight(), box.bottomLeft() + QPointF(0.3, 0)}));
        }
        break;
    }
    case Picture::Noise:
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, random.generate() | 0xff000000);
        break;
    case Picture::Stripes:
        // Runs of 85, 86 and 87 pixels meet the longest match of 258 bytes.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, ((x / (85 + y % 3)) % 2) ? 0xff102030 : 0xff102031);
        break;
    case Picture::Dither: {
        const QRgb colours[3] = {0xff204060, 0xff204061, 0xffa0a0a0};
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, random.bounded(50) ? colours[(x + y / 2) % (2 + y % 2)] : random.generate());
        break;
    }
    case Picture::Slant: {
        std::vector<QRgb> noise(size_t(size.width() + size.height()));
        for (QRgb &pixel : noise)
            pixel = random.generate() | 0xff000000;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                image.setPixel(x, y, noise[size_t(x - y + size.height())]);
        break;
    }
    case Picture::Marks:
        for (int y = 0; y < size.height(); ++y)
            for (int x : {5, size.width() - 100}) {
                image.setPixel(x, y, 0xff112233);
                image.setPixel(x + 1, y, 0xff445566);
            }
        break;
    case Picture::Skewed: {
        std::vector<int> greys;
        for (int k = 1, a = 1, b = 1; k <= 21; ++k, b = a + b, a = b - a)
            greys.insert(greys.end(), size_t(a), 10 * k);
        std::shuffle(greys.begin(), greys.end(), random);
        // Blue alternates, so no pixel repeats its neighbours; in a picture
        // one pixel wide nothing repeats along a row either: every pixel is
        // three literals.
        for (int y = 0, i = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x, ++i) {
                const int grey = greys[size_t(i) % greys.size()];
                image.setPixel(x, y, qRgb(grey, grey, 1 + (x + y) % 2));
            }
        break;
    }
    }
    return image;
}

struct Written {
    QByteArray file;
    std::vector<png::Piece> pieces;
};

// Writes `image` in bands of `bandRows` rows. Bands alternate between two
// deflaters, as bands do between the renderer's threads.
Written writePng(const QImage &image, int bandRows)
{
    Written written;
    QBuffer buffer(&written.file);
    buffer.open(QIODevice::WriteOnly);
    png::StreamWriter writer(buffer, image.size());
    png::PieceDeflater deflaters[2];
    for (int top = 0, band = 0; top < image.height(); top += bandRows, ++band) {
        png::PieceDeflater &deflater = deflaters[band % 2];
        const int bottom = qMin(top + bandRows, image.height());
        for (int y = top; y < bottom; ++y)
            deflater.addRow(image.constScanLine(y), image.width());
        written.pieces.push_back(deflater.finish(bottom == image.height()));
        if (!writer.add(written.pieces.back()))
            qFatal("writing to a buffer failed");
    }
    if (!writer.finish())
        qFatal("writing to a buffer failed");
    return written;
}

QImage decodeWithLibpng(const QByteArray &file, QString &error)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.constData(), size_t(file.size()))) {
        error = QString::fromUtf8(image.message);
        return QImage();
    }
    image.format = PNG_FORMAT_BGRA; // the byte order of Format_RGB32 on little-endian machines
    QImage decoded(int(image.width), int(image.height), QImage::Format_RGB32);
    if (!png_image_finish_read(&image, nullptr, decoded.bits(), decoded.bytesPerLine(), nullptr)) {
        error = QString::fromUtf8(image.message);
        return QImage();
    }
    return decoded;
}

// The first pixel that differs, as text, or an empty string.
QString firstDifference(const QImage &got, const QImage &want)
{
    if (got.size() != want.size())
        return QStringLiteral("size %1x%2").arg(got.width()).arg(got.height());
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x)
            if ((got.pixel(x, y) ^ want.pixel(x, y)) & 0xffffff)
                return QStringLiteral("pixel %1,%2: %3 not %4")
                    .arg(x)
                    .arg(y)
                    .arg(got.pixel(x, y), 8, 16)
                    .arg(want.pixel(x, y), 8, 16);
    return QString();
}

} // namespace

Q_DECLARE_METATYPE(Picture)

class TestPngStream : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data()
    {
        QTest::addColumn<Picture>("kind");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("bandRows");
        QTest::newRow("one pixel") << Picture::Flat << QSize(1, 1) << 64;
        QTest::newRow("one column in bands of one row") << Picture::Shapes << QSize(1, 9) << 1;
        QTest::newRow("flat rows longer than a match") << Picture::Flat << QSize(301, 5) << 2;
        QTest::newRow("shapes, bands of 64") << Picture::Shapes << QSize(257, 200) << 64;
        QTest::newRow("shapes, odd bands") << Picture::Shapes << QSize(190, 77) << 7;
        QTest::newRow("shapes, one band") << Picture::Shapes << QSize(120, 50) << 100;
        QTest::newRow("noise") << Picture::Noise << QSize(61, 40) << 16;
        QTest::newRow("noise, a piece of several blocks") << Picture::Noise << QSize(700, 200) << 200;
        QTest::newRow("stripes at the longest match") << Picture::Stripes << QSize(600, 12) << 5;
        QTest::newRow("dither") << Picture::Dither << QSize(230, 24) << 5;
        QTest::newRow("slant") << Picture::Slant << QSize(300, 20) << 7;
        QTest::newRow("slant, rows as long as the window") << Picture::Slant << QSize(10922, 4) << 4;
        QTest::newRow("dither in rows wider than the window") << Picture::Dither << QSize(11000, 3) << 2;
        QTest::newRow("marks inside the window") << Picture::Marks << QSize(10000, 3) << 64;
        QTest::newRow("marks just out of the window's reach") << Picture::Marks << QSize(11100, 3) << 64;
        QTest::newRow("literal counts past 15-bit codes") << Picture::Skewed << QSize(1, 28656) << 28656;
        QTest::newRow("rows wider than the deflate window") << Picture::Shapes << QSize(11100, 6) << 4;
    }
    void roundTrip()
    {
        QFETCH(Picture, kind);
        QFETCH(QSize, size);
        QFETCH(int, bandRows);
        for (quint32 seed : {1u, 2u, 3u}) {
            const QImage image = picture(kind, size, seed);
            const Written written = writePng(image, bandRows);

            std::vector<PngChunk> chunks;
            const QString chunkError = readPngChunks(written.file, chunks);
            QVERIFY2(chunkError.isEmpty(), qPrintable(chunkError));
            QVERIFY(chunks.size() >= 3);
            QCOMPARE(chunks.front().type, QByteArray("IHDR"));
            QByteArray header(13, 0); // 8-bit RGB, deflate, no interlace
            qToBigEndian(quint32(size.width()), header.data());
            qToBigEndian(quint32(size.height()), header.data() + 4);
            header[8] = 8;
            header[9] = 2;
            QCOMPARE(chunks.front().data.toHex(), header.toHex());
            QCOMPARE(chunks.back().type, QByteArray("IEND"));
            QByteArray imageData;
            for (size_t i = 1; i + 1 < chunks.size(); ++i) {
                QCOMPARE(chunks[i].type, QByteArray("IDAT"));
                imageData += chunks[i].data;
            }
            QByteArray raw;
            const qint64 rawBytes = qint64(size.height()) * (1 + 3 * size.width());
            const QString inflateError = inflatePngData(imageData, raw, rawBytes);
            QVERIFY2(inflateError.isEmpty(), qPrintable(inflateError));
            qint64 pieceBytes = 0;
            for (const png::Piece &piece : written.pieces)
                pieceBytes += piece.rawBytes;
            QCOMPARE(pieceBytes, rawBytes);

            QBuffer buffer(const_cast<QByteArray *>(&written.file));
            QImageReader reader(&buffer, "png");
            const QImage byQt = reader.read().convertToFormat(QImage::Format_RGB32);
            QVERIFY2(!byQt.isNull(), qPrintable(reader.errorString()));
            const QString qtDifference = firstDifference(byQt, image);
            QVERIFY2(qtDifference.isEmpty(), qPrintable(qtDifference));

            QString libpngError;
            const QImage byLibpng = decodeWithLibpng(written.file, libpngError);
            QVERIFY2(!byLibpng.isNull(), qPrintable(libpngError));
            const QString libpngDifference = firstDifference(byLibpng, image);
            QVERIFY2(libpngDifference.isEmpty(), qPrintable(libpngDifference));
        }
    }

    // A band's bytes depend on its rows alone, not on what the deflater did
    // before nor on the band's place: the file is the same on any number of
    // threads.
    void pieceDependsOnItsRowsAlone()
    {
        const QImage image = picture(Picture::Shapes, QSize(150, 40), 7);
        png::PieceDeflater used;
        for (int y = 0; y < 20; ++y)
            used.addRow(image.constScanLine(y), image.width());
        used.finish(false);
        png::PieceDeflater fresh;
        for (int y = 20; y < 40; ++y) {
            used.addRow(image.constScanLine(y), image.width());
            fresh.addRow(image.constScanLine(y), image.width());
        }
        const png::Piece a = used.finish(false), b = fresh.finish(false);
        QCOMPARE(a.deflated.toHex(), b.deflated.toHex());
        QCOMPARE(a.adler, b.adler);
        QCOMPARE(writePng(image, 8).file.toHex(), writePng(image, 8).file.toHex());
    }
};

SONGLOOM_TEST_MAIN(TestPngStream)
#include "test_png_stream.moc"
