#include "viewer/pyramid_builder.h"
#include "viewer/pyramid_pass.h"
#include "viewer/scaled_copy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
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
            image.setPixel(
                x, y, block ? qRgba(20, 120, 220, 255) : qRgba(h & 0xff, (h >> 8) & 0xff, (h >> 16) & 0xff, h >> 24));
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
    auto at = [&](int x, int y) { return level.pixel(qMin(x, level.width() - 1), qMin(y, level.height() - 1)); };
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

// `image` (premultiplied) scaled to `size`: each pixel the mean of the source
// area it covers, every source pixel weighed by its part of that area.
QImage boxReference(const QImage &image, QSize size)
{
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    const double sx = double(image.width()) / size.width();
    const double sy = double(image.height()) / size.height();
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            double sum[4] = {};
            for (int v = int(y * sy); v < image.height() && v < (y + 1) * sy; ++v) {
                const double h = qMin(v + 1.0, (y + 1) * sy) - qMax(double(v), y * sy);
                for (int u = int(x * sx); u < image.width() && u < (x + 1) * sx; ++u) {
                    const double w = (qMin(u + 1.0, (x + 1) * sx) - qMax(double(u), x * sx)) * h;
                    const QRgb p = reinterpret_cast<const QRgb *>(image.constScanLine(v))[u];
                    for (int c = 0; c < 4; ++c)
                        sum[c] += w * ((p >> (8 * c)) & 0xff);
                }
            }
            QRgb p = 0;
            for (int c = 0; c < 4; ++c)
                p |= QRgb(qRound(sum[c] / (sx * sy))) << (8 * c);
            reinterpret_cast<QRgb *>(out.scanLine(y))[x] = p;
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
        // The reason, not the file's name, says what is wrong.
        QVERIFY2(QString(failure).remove(dir.filePath(name)).contains(reason), qPrintable(failure));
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
        QTest::newRow("a fraction above .5 rounds up")
            << QSize(301, 203) << QImage::Format_RGB888 << 200 << QSize(200, 135);
        QTest::newRow("from a tiled level, alpha") << QSize(301, 203) << QImage::Format_ARGB32 << 90 << QSize(90, 61);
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
            return;
        }
        // The smallest level still as large as the copy, averaged over the
        // area each copy pixel covers. Premultiplied on both sides; the copy's
        // own rounding and its trip through straight alpha give a level or two.
        QImage level = original;
        for (int k = 0; k < pyramid.overviewLevel(); ++k) {
            const QImage half = halvedReference(level);
            if (half.width() < copy.width() || half.height() < copy.height())
                break;
            level = half;
        }
        const QImage expected = boxReference(level, copy);
        const QImage got = saved.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const int tolerance = pyramid.hasAlpha() ? 2 : 1;
        for (int y = 0; y < copy.height(); ++y) {
            for (int x = 0; x < copy.width(); ++x) {
                const QRgb a = reinterpret_cast<const QRgb *>(got.constScanLine(y))[x];
                const QRgb b = reinterpret_cast<const QRgb *>(expected.constScanLine(y))[x];
                for (int shift = 0; shift < 32; shift += 8) {
                    if (qAbs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance)
                        QFAIL(qPrintable(QStringLiteral("pixel %1,%2 is %3, expected %4")
                                             .arg(x)
                                             .arg(y)
                                             .arg(a, 8, 16, QLatin1Char('0'))
                                             .arg(b, 8, 16, QLatin1Char('0'))));
                }
            }
        }
    }

    // The overview is read only as far as its rows are built.
    void overviewRegionStopsAtTheRowsBuilt()
    {
        QTemporaryDir dir;
        TilePyramid pyramid(QSize(301, 203), false, smallOptions(dir.path()));
        const int top = pyramid.overviewLevel();
        const QSize size = pyramid.levelSize(top);
        QImage rows(size.width(), 10, QImage::Format_ARGB32_Premultiplied);
        rows.fill(qRgb(1, 2, 3));
        pyramid.putOverviewRows(0, rows);
        QCOMPARE(pyramid.region(top, QRect(0, 0, size.width(), 10)), rows);
        for (const QRect &rect : {QRect(0, 0, size.width(), 11), QRect(0, 10, 1, 1)}) {
            try {
                pyramid.region(top, rect);
                QFAIL("a region past the rows built was given");
            } catch (const ViewerError &e) {
                QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("not read that far")));
            }
        }
    }

    // A FIFO (or any file that is not a regular one) is refused at once: its
    // open would wait for a writer, and so would the window that stops the pass.
    void fifoIsRefusedWithoutWaiting()
    {
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("cloud.png"));
        if (QProcess::execute(QStringLiteral("mkfifo"), {fifo}) != 0)
            QSKIP("mkfifo is not available");
        PyramidPass pass(fifo, smallOptions(dir.path()));
        QSignalSpy finished(&pass, &PyramidPass::finished);
        pass.start();
        if (!finished.wait(5000)) {
            // Let the blocked open go before stop() waits for it.
            QFile writer(fifo);
            writer.open(QIODevice::WriteOnly);
            QFAIL("the pass waits on the FIFO");
        }
        const QString error = finished.first().first().toString();
        QVERIFY2(error.contains(QStringLiteral("is not a regular file")), qPrintable(error));
    }

    // What a killed program left in the temporary folder goes; nothing else does.
    void leftoverCachesRemoved()
    {
        QTemporaryDir dir;
        const QStringList names = {QStringLiteral("songloom-tiles-a1B2c3.cache"),
                                   QStringLiteral("songloom-tiles-x.cache"),
                                   QStringLiteral("songloom-tiles-a1B2c3.png"), QStringLiteral("other.cache")};
        for (const QString &name : names) {
            QFile file(dir.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        removeLeftoverTileCaches(dir.path());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name),
                 QStringList({QStringLiteral("other.cache"), QStringLiteral("songloom-tiles-a1B2c3.png")}));
    }
};

QTEST_MAIN(TestViewerPyramid)
#include "test_viewer_pyramid.moc"
