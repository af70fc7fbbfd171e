#include "test_main.h"
#include "testdir.h"

#include "cloud/cloud_svg.h"
#include "cloud/renderer.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QTemporaryDir>

namespace {

// Sixty words with falling weights: large and small, and one in ten turned.
WordWeights sampleWords()
{
    const QString chars = QStringLiteral("春风明月花落人间天涯归去相思流水江南故乡长夜星河烟雨");
    WordWeights words;
    for (int i = 0; i < 60; ++i)
        words.append({chars.mid(i % chars.size(), 1) + chars.mid((i * 7 + 3) % chars.size(), 1), 1.0 / (1 + i)});
    return words;
}

// A black ellipse on white, the words' room.
QImage ellipseMask(QSize size)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(
        QRectF(QPointF(0, 0), size)
            .adjusted(size.width() / 10.0, size.height() / 10.0, -size.width() / 10.0, -size.height() / 10.0));
    return mask;
}

// The SVG file drawn by Qt's SVG module at `size`, on black: a picture that
// leaves anything undrawn shows it.
QImage rasterised(const QString &path, QSize size)
{
    QSvgRenderer svg(path);
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::black);
    if (!svg.isValid())
        return QImage();
    QPainter painter(&image);
    svg.render(&painter);
    return image;
}

int channelDifference(QRgb a, QRgb b)
{
    return qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestCloudSvg : public QObject {
    Q_OBJECT
private slots:
    void svgLooksLikeThePicture_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QColor>("background");
        QTest::newRow("4x") << QSize(240, 160) << 4 << QColor(Qt::white);
        QTest::newRow("16x") << QSize(64, 48) << 16 << QColor(0xf4, 0xe8, 0xd0);
    }

    // The SVG drawn by Qt's SVG module at the picture's size matches the PNG
    // the renderer writes for the same layout, pixel by pixel: the glyph
    // outlines in each word's place, size, turn and colour, without the font.
    void svgLooksLikeThePicture()
    {
        QFETCH(QSize, canvas);
        QFETCH(int, scale);
        QFETCH(QColor, background);
        TestDir dir;
        CloudSettings settings;
        settings.fontPath = systemCjkFont();
        settings.mask = ellipseMask(canvas);
        settings.scale = scale;
        settings.background = background;
        settings.maxFontSize = canvas.height() / 3;
        CloudRenderer renderer(settings);
        QVERIFY(!renderer.drawing());
        renderer.generate(sampleWords());
        const QVector<CloudWord> words = renderer.placements();
        QVERIFY(std::any_of(words.begin(), words.end(), [](const CloudWord &word) { return word.vertical; }));
        const QString png = dir.filePath(QStringLiteral("cloud.png")), svg = dir.filePath(QStringLiteral("cloud.svg"));
        renderer.toFile(png);
        cloud::writeCloudSvg(*renderer.drawing(), svg);

        const QByteArray text = contents(svg);
        QVERIFY(!text.contains("<text"));
        QCOMPARE(text.count("<path "), words.size());
        const QImage picture = QImage(png).convertToFormat(QImage::Format_RGB32);
        const QImage drawn = rasterised(svg, renderer.outputSize());
        QCOMPARE(drawn.size(), picture.size());
        // Edge pixels may differ by the rounding of the path data and by the
        // rasterisers' own rounding; nothing else.
        const int tolerance = 4;
        qint64 near = 0, far = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const int d = channelDifference(picture.pixel(x, y), drawn.pixel(x, y));
                near += d <= tolerance;
                far += d > 64;
            }
        const qint64 pixels = qint64(picture.width()) * picture.height();
        // At least 99.9 % within 4 levels, and hardly any pixel off by a quarter of the range.
        QVERIFY2(near * 1000 >= pixels * 999,
                 qPrintable(QStringLiteral("%1 of %2 within %3 levels").arg(near).arg(pixels).arg(tolerance)));
        QVERIFY2(far * 10000 <= pixels, qPrintable(QStringLiteral("%1 of %2 far apart").arg(far).arg(pixels)));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("at");      // the place written to, in the working folder
        QTest::addColumn<QString>("refusal"); // what the failure says, empty when written
        QTest::addColumn<QString>("written"); // the file that then holds the SVG
        QTest::newRow("link out of the folder") << QStringLiteral("out.svg") << QStringLiteral("out of") << QString();
        QTest::newRow("link in the folder") << QStringLiteral("in.svg") << QString() << QStringLiteral("kept.svg");
        QTest::newRow("folder") << QStringLiteral("data") << QStringLiteral("not a regular file") << QString();
        QTest::newRow("missing folder") << QStringLiteral("none/cloud.svg") << QStringLiteral("cannot write SVG")
                                        << QString();
        QTest::newRow("earlier file") << QStringLiteral("kept.svg") << QString() << QStringLiteral("kept.svg");
    }

    // A link out of the working folder or anything but a regular file is
    // left as it is; a link inside has its file replaced.
    void refusals()
    {
        QFETCH(QString, at);
        QFETCH(QString, refusal);
        QFETCH(QString, written);
        TestDir dir;
        QTemporaryDir outside;
        const QString foreign = outside.filePath(QStringLiteral("foreign.svg"));
        QVERIFY(writes(foreign, "foreign"));
        QVERIFY(writes(dir.filePath(QStringLiteral("kept.svg")), "earlier"));
        QVERIFY(QFile::link(foreign, dir.filePath(QStringLiteral("out.svg"))));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("kept.svg")), dir.filePath(QStringLiteral("in.svg"))));

        CloudSettings settings;
        settings.fontPath = systemCjkFont();
        settings.width = 120;
        settings.height = 80;
        settings.scale = 2;
        CloudRenderer renderer(settings);
        renderer.generate(sampleWords());
        const QString path = dir.filePath(at);
        try {
            cloud::writeCloudSvg(*renderer.drawing(), path, dir.path());
            QVERIFY2(refusal.isEmpty(), "written");
        } catch (const CloudError &e) {
            QVERIFY2(!refusal.isEmpty(), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(refusal), e.what());
            QVERIFY2(QString::fromUtf8(e.what()).contains(path), e.what());
            QCOMPARE(e.kind(), CloudError::Kind::Output);
        }
        QCOMPARE(contents(foreign), QByteArray("foreign"));
        if (written.isEmpty()) {
            QCOMPARE(contents(dir.filePath(QStringLiteral("kept.svg"))), QByteArray("earlier"));
        } else {
            QVERIFY(contents(dir.filePath(written)).startsWith("<?xml"));
            QVERIFY(QSvgRenderer(dir.filePath(written)).isValid());
        }
        QVERIFY(QFileInfo(dir.filePath(QStringLiteral("in.svg"))).isSymLink());
        QCOMPARE(QDir(dir.path()).entryList({QStringLiteral("*.svg*")}, QDir::Files | QDir::System).size(), 3);
    }
};

SONGLOOM_TEST_MAIN(TestCloudSvg)
#include "test_cloud_svg.moc"
