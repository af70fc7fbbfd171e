#include "viewer/pyramid_builder.h"
#include "viewer/pyramid_pass.h"
#include "viewer/scaled_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <zlib.h>

using namespace viewer;

namespace {

// Small tiles and a small overview, so that a picture of a few hundred pixels
// has three tiled levels with partial edge tiles and odd sides.
PyramidOptions smallOptions(const QString &folder)
{
    PyramidOptions options;
    options.tileSide = 16;
    options.overviewSide = 40;
    options.cacheFolder = folder;
    return options;
}

// Noise on most of the picture, one-colour blocks elsewhere (so some tiles
// are uniform), and for alpha pictures every alpha from clear to opaque.
QImage fixture(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            quint32 h = quint32(x) * 2654435761u ^ quint32(y) * 40503u;
            h ^= h >> 13;
            h *= 0x5bd1e995u;
            const bool block = x < size.width() / 2 && y < size.height() / 2;
            image.setPixel(x, y, block ? qRgba(20, 120, 220, 255) : qRgba(h & 0xff, (h >> 8) & 0xff, (h >> 16) & 0xff, h >> 24));
        }
    }
    if (format == QImage::Format_Indexed8)
        return image.convertToFormat(QImage::Format_RGB32).convertToFormat(format, Qt::ThresholdDither);
    return image.convertToFormat(format);
}

QString savePng(const QImage &image, const QString &path)
{
    if (!image.save(path, "PNG"))
        qFatal("cannot save %s", qPrintable(path));
    return path;
}

// The level below, pixel by pixel: each channel the rounded mean of a 2x2
// block, the last column or row of an odd side doubled.
QImage halvedReference(const QImage &level)
{
    QImage out((level.width() + 1) / 2, (level.height() + 1) / 2, QImage::Format_ARGB32_Premultiplied);
    auto at = [&](int x, int y) {
        return level.pixel(qMin(x, level.width() - 1), qMin(y, level.height() - 1));
    };
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p[4] = {at(2 * x, 2 * y), at(2 * x + 1, 2 * y), at(2 * x, 2 * y + 1), at(2 * x + 1, 2 * y + 1)};
            auto mean = [&](int (*channel)(QRgb)) {
                return (channel(p[0]) + channel(p[1]) + channel(p[2]) + channel(p[3]) + 2) / 4;
            };
            // pixel() of a premultiplied image unpremultiplies; set the raw value.
            reinterpret_cast<QRgb *>(out.scanLine(y))[x] = qRgba(mean(qRed), mean(qGreen), mean(qBlue), mean(qAlpha));
        }
    }
    return out;
}


// Open file descriptors of this process on `path`.
int descriptorsOn(const QString &path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    int open = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot))
        open += !target.isEmpty() && QFileInfo(fds.filePath(fd)).symLinkTarget() == target;
    return open;
}

QString readFailure(const QString &path, const QString &cacheFolder)
{
    try {
        PngRowReader reader(path);
        TilePyramid pyramid(reader.size(), reader.hasAlpha(), smallOptions(cacheFolder));
        std::atomic_bool cancelled{false};
        buildPyramid(reader, pyramid, cancelled);
    } catch (const ViewerError &e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

} // namespace

class TestViewerPyramid : public QObject {
    Q_OBJECT
private slots:
    void regionsMatchWholeDecode_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::newRow("rgb, odd sides") << QSize(301, 203) << QImage::Format_RGB888;
        QTest::newRow("rgb, whole tiles") << QSize(256, 128) << QImage::Format_RGB32;
        QTest::newRow("rgba") << QSize(301, 203) << QImage::Format_ARGB32;
        QTest::newRow("grey, tall") << QSize(37, 333) << QImage::Format_Grayscale8;
        QTest::newRow("palette") << QSize(150, 99) << QImage::Format_Indexed8;
        QTest::newRow("sixteen bit") << QSize(301, 203) << QImage::Format_RGBX64;
        QTest::newRow("fits the overview") << QSize(40, 31) << QImage::Format_RGB888;
    }
    void regionsMatchWholeDecode()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QTemporaryDir dir;
        const QString path = savePng(fixture(size, format), dir.filePath(QStringLiteral("p.png")));

        PngRowReader reader(path);
        QCOMPARE(reader.size(), size);
        TilePyramid pyramid(reader.size(), reader.hasAlpha(), smallOptions(dir.path()));
        std::atomic_bool cancelled{false};
        int lastProgress = 0;
        QVERIFY(buildPyramid(reader, pyramid, cancelled, [&](int rows) { lastProgress = rows; }));
        QCOMPARE(lastProgress, size.height());
        QCOMPARE(pyramid.overviewRows(), pyramid.levelSize(pyramid.overviewLevel()).height());

        QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int level = 0; level <= pyramid.overviewLevel(); ++level) {
            QCOMPARE(pyramid.levelSize(level), expected.size());
            const QRect whole(QPoint(0, 0), expected.size());
            const QRect inner(expected.width() / 5, expected.height() / 3, expected.width() / 2 + 1,
                              expected.height() / 2);
            for (const QRect &rect : {whole, inner}) {
                const QImage got = pyramid.region(level, rect);
                if (got != expected.copy(rect))
                    QFAIL(qPrintable(QStringLiteral("level %1, rect %2,%3 %4x%5 differs")
                                         .arg(level)
                                         .arg(rect.x())
                                         .arg(rect.y())
                                         .arg(rect.width())
                                         .arg(rect.height())));
            }
            expected = halvedReference(expected);
        }
        if (pyramid.overviewLevel() > 0)
            QCOMPARE(pyramid.info(0, 0, 0).state, TilePyramid::State::Uniform);
    }

    void unreadableFilesSayWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing") << QStringLiteral("missing.png") << QStringLiteral("No such file or directory");
        QTest::newRow("not a png") << QStringLiteral("text.png") << QStringLiteral("is not a PNG file");
        QTest::newRow("truncated") << QStringLiteral("truncated.png") << QStringLiteral("truncated");
        QTest::newRow("damaged data") << QStringLiteral("damaged.png") << QStringLiteral("cannot read");
        QTest::newRow("interlaced") << QStringLiteral("interlaced.png") << QStringLiteral("interlaced");
    }
    void unreadableFilesSayWhy()
    {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        QFile good(savePng(fixture(QSize(200, 150), QImage::Format_RGB888), dir.filePath(QStringLiteral("good.png"))));
        QVERIFY(good.open(QIODevice::ReadOnly));
        QByteArray bytes = good.readAll();
        auto write = [&](const QString &file, const QByteArray &data) {
            QFile out(dir.filePath(file));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(data);
        };
        write(QStringLiteral("text.png"), QByteArrayLiteral("just some text, no picture\n"));
        write(QStringLiteral("truncated.png"), bytes.left(bytes.size() / 2));
        QByteArray damaged = bytes;
        for (int i = bytes.size() / 3; i < bytes.size() / 3 + 64; ++i)
            damaged[i] = char(0x5a);
        write(QStringLiteral("damaged.png"), damaged);
        // The interlace byte closes the IHDR data; its CRC follows.
        QByteArray interlaced = bytes;
        interlaced[28] = 1;
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(interlaced.constData()) + 12, 17));
        for (int i = 0; i < 4; ++i)
            interlaced[29 + i] = char(crc >> (24 - 8 * i));
        write(QStringLiteral("interlaced.png"), interlaced);

        const QString failure = readFailure(dir.filePath(name), dir.path());
        QVERIFY2(failure.contains(reason), qPrintable(failure));
        // A refused file is closed again, whichever step refused it.
        QCOMPARE(descriptorsOn(dir.filePath(name)), 0);
        QVERIFY2(failure.contains(dir.filePath(name)), qPrintable(failure));
    }

    void savedCopyFitsLongestSide_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QImage::Format>("format");
        QTest::addColumn<int>("longest");
        QTest::addColumn<QSize>("copy");
        QTest::newRow("wide") << QSize(301, 203) << QImage::Format_RGB888 << 100 << QSize(100, 67);
        QTest::newRow("tall") << QSize(203, 301) << QImage::Format_RGB888 << 100 << QSize(67, 100);
        QTest::newRow("from a tiled level") << QSize(301, 203) << QImage::Format_RGB888 << 150 << QSize(150, 101);
        QTest::newRow("from the overview") << QSize(301, 203) << QImage::Format_ARGB32 << 30 << QSize(30, 20);
        QTest::newRow("one pixel") << QSize(301, 203) << QImage::Format_RGB888 << 1 << QSize(1, 1);
        QTest::newRow("already fits") << QSize(301, 203) << QImage::Format_RGB888 << 4096 << QSize(301, 203);
        QTest::newRow("already fits, alpha") << QSize(120, 90) << QImage::Format_ARGB32 << 120 << QSize(120, 90);
    }
    void savedCopyFitsLongestSide()
    {
        QFETCH(QSize, size);
        QFETCH(QImage::Format, format);
        QFETCH(int, longest);
        QFETCH(QSize, copy);
        QTemporaryDir dir;
        const QString path = savePng(fixture(size, format), dir.filePath(QStringLiteral("p.png")));
        PngRowReader reader(path);
        TilePyramid pyramid(reader.size(), reader.hasAlpha(), smallOptions(dir.path()));
        std::atomic_bool cancelled{false};
        QVERIFY(buildPyramid(reader, pyramid, cancelled));

        const QString out = dir.filePath(QStringLiteral("copy.png"));
        saveScaledCopy(pyramid, out, longest);
        const QImage saved(out);
        QCOMPARE(saved.size(), copy);
        QCOMPARE(saved.hasAlphaChannel(), pyramid.hasAlpha());
        const QImage original = QImage(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        if (copy == size) {
            // Nothing to average: the copy holds the picture's own pixels.
            QCOMPARE(saved.convertToFormat(QImage::Format_ARGB32_Premultiplied), original);
        } else if (copy.width() >= 8) {
            // The one-colour block keeps its colour away from its edges.
            const QPoint inside(copy.width() / 6, copy.height() / 4);
            QCOMPARE(QColor(saved.pixel(inside)), QColor(20, 120, 220));
        }
    }
};

QTEST_MAIN(TestViewerPyramid)
#include "test_viewer_pyramid.moc"
