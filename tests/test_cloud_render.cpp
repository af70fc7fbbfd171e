#include "test_main.h"
#include "png_check.h"
#include "testdir.h"

#include "cloud/renderer.h"
#include "cloud/svg_writer.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRawFont>
#include <QSvgRenderer>

#ifdef Q_OS_UNIX
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#endif

// Runs `statement`; an exception fails the test function with its text
// instead of ending the whole binary, as QtTest does with an uncaught one.
#define SUCCEEDS(statement)                                                                                            \
    do {                                                                                                               \
        try {                                                                                                          \
            statement;                                                                                                 \
        } catch (const std::exception &e) {                                                                            \
            QFAIL(qPrintable(QStringLiteral(#statement " threw: ") + QString::fromUtf8(e.what())));                    \
        }                                                                                                              \
    } while (false)

namespace {

// Forty words with falling weights: several font sizes and shrink steps.
WordWeights sampleWords()
{
    const QString chars = QStringLiteral("春风明月花落人间天涯归去相思流水江南故乡长夜星河烟雨");
    WordWeights words;
    for (int i = 0; i < 40; ++i)
        words.append({chars.mid(i % chars.size(), 1) + chars.mid((i * 7 + 3) % chars.size(), 1), 1.0 / (1 + i)});
    return words;
}

// A black ellipse on white, through JPEG like the shipped shapes, so its
// "white" carries compression noise.
QImage ellipseMask(const TestDir &dir, QSize size)
{
    QImage drawn(size, QImage::Format_RGB32);
    drawn.fill(Qt::white);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(
        QRectF(QPointF(0, 0), size)
            .adjusted(size.width() / 8.0, size.height() / 8.0, -size.width() / 8.0, -size.height() / 8.0));
    painter.end();
    const QString path = dir.filePath(QStringLiteral("mask.jpg"));
    drawn.save(path, "JPEG", 90);
    return QImage(path);
}

CloudSettings settingsWith(const QImage &mask, int scale)
{
    CloudSettings settings;
    settings.fontPath = systemCjkFont();
    settings.mask = mask;
    settings.scale = scale;
    return settings;
}

QByteArray readChecked(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    const QByteArray bytes = file.readAll();
    const QString fault = pngDataFault(bytes);
    if (!fault.isEmpty())
        QTest::qFail(qPrintable(path + QStringLiteral(": ") + fault), __FILE__, __LINE__);
    return bytes;
}

QByteArray renderBytes(const CloudSettings &settings, const WordWeights &words, const QString &path)
{
    try {
        CloudRenderer renderer(settings);
        renderer.generate(words);
        renderer.toFile(path);
    } catch (const std::exception &e) {
        QTest::qFail(e.what(), __FILE__, __LINE__);
        return QByteArray();
    }
    return readChecked(path);
}

// SHA-1 of the decoded picture's RGB pixels, whatever the file's encoding.
QByteArray pixelDigest(const QString &path)
{
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB888);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (int y = 0; y < image.height(); ++y)
        hash.addData(reinterpret_cast<const char *>(image.constScanLine(y)), 3 * image.width());
    return hash.result().toHex();
}

// A drawn mask: white, with `open` rectangles filled in their colours.
QImage drawnMask(QSize size, const QList<QPair<QRect, QColor>> &open)
{
    QImage mask(size, QImage::Format_RGB32);
    mask.fill(Qt::white);
    QPainter painter(&mask);
    for (const auto &[rect, colour] : open)
        painter.fillRect(rect, colour);
    return mask;
}

bool closed(QRgb pixel)
{
    return qRed(pixel) >= 250 && qGreen(pixel) >= 250 && qBlue(pixel) >= 250;
}

int inkPixels(const QImage &image)
{
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += (image.pixel(x, y) & 0xffffff) != 0xffffff;
    return ink;
}

QStringList filesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

// "text size h|v x,y", one a placed word, in placing order.
QStringList placementLines(const CloudRenderer &renderer)
{
    QStringList lines;
    for (const CloudWord &word : renderer.placements())
        lines << QStringLiteral("%1 %2 %3 %4,%5")
                     .arg(word.text)
                     .arg(word.fontSize)
                     .arg(word.vertical ? QLatin1Char('v') : QLatin1Char('h'))
                     .arg(word.box.x())
                     .arg(word.box.y());
    return lines;
}

} // namespace

Q_DECLARE_METATYPE(CloudError::Kind)

class TestCloudRender : public QObject {
    Q_OBJECT
private slots:
    // The layout and the picture for seed 42 with the shipped font: a change
    // to the random source, the sizes, the orientations, the free-position
    // search, the raster or the blending shows here.
    void seededLayoutAndPictureArePinned()
    {
        TestDir dir;
        QImage mask(QSize(160, 120), QImage::Format_RGB32);
        mask.fill(Qt::white);
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(8, 6, 144, 108));
        painter.end();
        CloudSettings settings = settingsWith(mask, 4);
        settings.maxFontSize = 40;
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        const QString path = dir.filePath(QStringLiteral("pinned.png"));
        SUCCEEDS(renderer.toFile(path));
        readChecked(path);

        const QStringList pinned = {
            QStringLiteral("春月 40 h 54,62"),  QStringLiteral("风归 30 h 68,28"),  QStringLiteral("明南 25 h 19,34"),
            QStringLiteral("月烟 22 v 33,58"),  QStringLiteral("花落 20 h 62,9"),   QStringLiteral("落相 18 v 127,50"),
            QStringLiteral("人乡 15 h 34,19"),  QStringLiteral("间春 14 h 67,100"), QStringLiteral("天间 13 v 20,59"),
            QStringLiteral("涯流 11 h 101,17"), QStringLiteral("归夜 10 h 125,36"), QStringLiteral("去明 10 v 103,87"),
            QStringLiteral("相涯 9 h 73,55"),   QStringLiteral("思江 9 h 48,100"),  QStringLiteral("流河 8 h 104,54"),
            QStringLiteral("水花 8 v 10,50"),   QStringLiteral("江去 6 h 126,85"),  QStringLiteral("南故 6 v 91,69"),
            QStringLiteral("故雨 6 h 48,12"),   QStringLiteral("乡人 6 h 126,29"),  QStringLiteral("长思 6 h 55,58"),
            QStringLiteral("夜长 6 v 14,69"),   QStringLiteral("星风 6 v 144,55"),  QStringLiteral("河天 6 v 93,32"),
            QStringLiteral("烟水 6 v 92,56"),   QStringLiteral("雨星 6 v 96,99"),   QStringLiteral("春月 6 v 26,84"),
            QStringLiteral("风归 5 h 84,89"),   QStringLiteral("明南 5 h 108,43"),  QStringLiteral("月烟 5 h 107,67"),
            QStringLiteral("花落 5 h 104,77"),  QStringLiteral("落相 5 h 59,30"),   QStringLiteral("人乡 5 h 84,94"),
            QStringLiteral("间春 5 h 38,98"),   QStringLiteral("天间 5 h 49,89"),   QStringLiteral("涯流 5 h 23,28"),
            QStringLiteral("归夜 4 h 126,91"),  QStringLiteral("去明 4 h 110,35"),  QStringLiteral("相涯 4 h 101,12"),
            QStringLiteral("思江 4 h 30,22"),
        };
        QCOMPARE(placementLines(renderer), pinned);
        QCOMPARE(pixelDigest(path), QByteArray("13be3576846a22e1177f1859b93aae26d9ad40c7"));
    }

    // Canvases either side of the free map's 64-pixel words: the placements
    // of each, pinned by their digest.
    void layoutAtWordEdgesIsPinned_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("ellipse"); // else open to the edges
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("63x80 ellipse") << QSize(63, 80) << true
                                       << QByteArray("f15c6aa7489a542b987cca3d18e10a3cfce7c179");
        QTest::newRow("64x64 ellipse") << QSize(64, 64) << true
                                       << QByteArray("58f082032617242a3945dc0c2f116c043359f584");
        QTest::newRow("65x90 ellipse") << QSize(65, 90) << true
                                       << QByteArray("38cd63cce3108226233c8b2911689e14cd2554b8");
        QTest::newRow("128x50 ellipse") << QSize(128, 50) << true
                                        << QByteArray("270d23d338fc2c55f98212b9f4ef0511390d4a9a");
        QTest::newRow("64x40 open") << QSize(64, 40) << false << QByteArray("19ef189287988d82f6cb2087470474dc61078df0");
        QTest::newRow("65x40 open") << QSize(65, 40) << false << QByteArray("35e77f2628542e9512653ff0d85bbd7779c592a9");
        QTest::newRow("130x30 open") << QSize(130, 30) << false
                                     << QByteArray("ce8cc7abedf23e038e0552011c78ade7a50116e2");
        QTest::newRow("129x70 ellipse") << QSize(129, 70) << true
                                        << QByteArray("81355a3517c82de051749635dd2234795df6be54");
    }

    void layoutAtWordEdgesIsPinned()
    {
        QFETCH(QSize, canvas);
        QFETCH(bool, ellipse);
        QFETCH(QByteArray, digest);
        TestDir dir;
        QImage mask(canvas, QImage::Format_RGB32);
        mask.fill(ellipse ? Qt::white : Qt::black);
        QPainter painter(&mask);
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRect(QPoint(0, 0), canvas).adjusted(2, 2, -2, -2));
        painter.end();
        CloudSettings settings = settingsWith(mask, 1);
        settings.maxFontSize = 24;
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        const QStringList lines = placementLines(renderer);
        QVERIFY(lines.size() >= 5);
        QCOMPARE(QCryptographicHash::hash(lines.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex(),
                 digest);
    }

    // Only near-white pixels are closed: a region in any colour with one or
    // two channels at full strength is open to words.
    void colouredMaskRegionTakesWords_data()
    {
        QTest::addColumn<QColor>("colour");
        QTest::newRow("red") << QColor(255, 0, 0);
        QTest::newRow("yellow") << QColor(255, 255, 0);
        QTest::newRow("cyan") << QColor(0, 255, 255);
        QTest::newRow("light grey") << QColor(249, 249, 249);
    }

    void colouredMaskRegionTakesWords()
    {
        QFETCH(QColor, colour);
        TestDir dir;
        const QRect region(20, 20, 90, 70);
        CloudSettings settings = settingsWith(drawnMask({130, 110}, {{region, colour}}), 1);
        settings.maxFontSize = 30;
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        QVERIFY2(renderer.placedWords() >= 5, qPrintable(QString::number(renderer.placedWords())));
        for (const CloudWord &word : renderer.placements())
            QVERIFY2(region.contains(word.box), qPrintable(word.text));
    }

    // A strip too narrow (or too low) for the word in one orientation takes it
    // in the other, at full size.
    void stripTakesTheTurnedWord_data()
    {
        QTest::addColumn<QRect>("strip");
        QTest::addColumn<bool>("vertical");
        QTest::newRow("narrow column") << QRect(90, 10, 26, 180) << true;
        QTest::newRow("low row") << QRect(10, 90, 180, 26) << false;
    }

    void stripTakesTheTurnedWord()
    {
        QFETCH(QRect, strip);
        QFETCH(bool, vertical);
        TestDir dir;
        CloudSettings settings = settingsWith(drawnMask({200, 200}, {{strip, Qt::black}}), 1);
        settings.maxFontSize = 20;
        CloudRenderer renderer(settings);
        const WordWeights words = {
            {QStringLiteral("春风"), 1.0}, {QStringLiteral("明月"), 1.0}, {QStringLiteral("花落"), 1.0}};
        SUCCEEDS(renderer.generate(words));
        QCOMPARE(renderer.placedWords(), 3);
        for (const CloudWord &word : renderer.placements()) {
            QCOMPARE(word.vertical, vertical);
            QCOMPARE(word.fontSize, 20);
            QVERIFY(strip.contains(word.box));
        }
    }

    void sameInputsGiveSameBytes()
    {
        TestDir dir;
        const CloudSettings settings = settingsWith(ellipseMask(dir, {200, 150}), 2);
        const QByteArray first = renderBytes(settings, sampleWords(), dir.filePath(QStringLiteral("a.png")));
        const QByteArray second = renderBytes(settings, sampleWords(), dir.filePath(QStringLiteral("b.png")));
        QVERIFY(first.startsWith("\x89PNG\r\n\x1a\n"));
        QCOMPARE(first, second);

        CloudSettings otherSeed = settings;
        otherSeed.seed = 7;
        QVERIFY(renderBytes(otherSeed, sampleWords(), dir.filePath(QStringLiteral("c.png"))) != first);

        // The renderer runs as many threads as the process has cores: bound
        // to one core (threads inherit the binding), it writes the same bytes.
        cpu_set_t cores;
        QCOMPARE(sched_getaffinity(0, sizeof cores, &cores), 0);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &cores)) {
                CPU_SET(cpu, &one);
                break;
            }
        QCOMPARE(sched_setaffinity(0, sizeof one, &one), 0);
        const QByteArray onOneCore = renderBytes(settings, sampleWords(), dir.filePath(QStringLiteral("d.png")));
        QCOMPARE(sched_setaffinity(0, sizeof cores, &cores), 0);
        QCOMPARE(onOneCore, first);
    }

    void inkStaysOnOpenMaskPixels()
    {
        TestDir dir;
        const QImage mask = ellipseMask(dir, {240, 180}).convertToFormat(QImage::Format_RGB32);
        const int scale = 2;
        CloudRenderer renderer(settingsWith(mask, scale));
        SUCCEEDS(renderer.generate(sampleWords()));
        const QString path = dir.filePath(QStringLiteral("cloud.png"));
        SUCCEEDS(renderer.toFile(path));
        readChecked(path);
        QVERIFY(renderer.placedWords() > 10);

        const QImage picture = QImage(path).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(picture.size(), mask.size() * scale);
        int inkOnOpen = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const bool ink = (picture.pixel(x, y) & 0xffffff) != 0xffffff;
                if (ink && closed(mask.pixel(x / scale, y / scale)))
                    QFAIL(qPrintable(QStringLiteral("ink at %1,%2 on a closed mask pixel").arg(x).arg(y)));
                inkOnOpen += ink;
            }
        QVERIFY(inkOnOpen > picture.width() * picture.height() / 50);
    }

    void everyWordFitsOnAnAmpleCanvas()
    {
        TestDir dir;
        CloudSettings settings = settingsWith(QImage(), 1);
        settings.width = 600;
        settings.height = 400;
        settings.maxWords = 12;
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        QCOMPARE(renderer.placedWords(), 12);
        QCOMPARE(renderer.canvasSize(), QSize(600, 400));
    }

    // A font whose glyphs dwarf any canvas (a 16-unit em spanning the whole
    // coordinate range, made by fuzz/make_font_seed.py --huge): no size fits,
    // so the layout fails as leaving no room, and no box of gigapixels is
    // ever painted on the way.
    void hugeGlyphsPlaceNoWord()
    {
        TestDir dir;
        CloudSettings settings = settingsWith(QImage(), 1);
        settings.fontPath = QStringLiteral(SONGLOOM_SOURCE_DIR "/tests/fixtures/huge_glyph.ttf");
        CloudRenderer renderer(settings);
        QVERIFY_EXCEPTION_THROWN(renderer.generate({{QStringLiteral("Baby"), 1.0}, {QStringLiteral("歌词"), 0.5}}),
                                 CloudError);
        QCOMPARE(renderer.placedWords(), 0);
    }

    void cjkTextHasRealGlyphs()
    {
        TestDir dir;
        CloudSettings settings = settingsWith(QImage(), 1);
        settings.width = 160;
        settings.height = 160;
        const QString path = dir.filePath(QStringLiteral("zhong.png"));
        renderBytes(settings, {{QStringLiteral("中"), 1.0}}, path);
        QVERIFY(inkPixels(QImage(path)) > 500);
    }

    // Words with a character the font has no glyph for are left out rather
    // than drawn as empty boxes.
    void wordsTheFontCannotDrawAreSkipped_data()
    {
        const uint privateUse = 0x10fffd; // no font of ours covers it
        const QString missing = QString::fromUcs4(&privateUse, 1);
        QTest::addColumn<QString>("fontPath");
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QStringList>("placed");

        QTest::newRow("all drawable") << systemCjkFont() << QStringList{QStringLiteral("春风"), QStringLiteral("lyric")}
                                      << QStringList{QStringLiteral("春风"), QStringLiteral("lyric")};
        QTest::newRow("one character missing")
            << systemCjkFont() << QStringList{QStringLiteral("春风"), QStringLiteral("明") + missing, missing}
            << QStringList{QStringLiteral("春风")};
        QTest::newRow("Latin font, Chinese words")
            << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
            << QStringList{QStringLiteral("春风"), QStringLiteral("love"), QStringLiteral("明月")}
            << QStringList{QStringLiteral("love")};
    }

    void wordsTheFontCannotDrawAreSkipped()
    {
        QFETCH(QString, fontPath);
        QFETCH(QStringList, words);
        QFETCH(QStringList, placed);
        TestDir dir;
        CloudSettings settings = settingsWith(QImage(), 1);
        settings.fontPath = fontPath;
        settings.width = 300;
        settings.height = 200;
        WordWeights weighted;
        for (const QString &word : words)
            weighted.append({word, 1.0});
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(weighted));
        QStringList drawn;
        for (const CloudWord &word : renderer.placements())
            drawn << word.text;
        QCOMPARE(drawn, placed);
        QCOMPARE(renderer.skippedWords(), words.size() - placed.size());
    }

    // A layout that can draw nothing fails in generate(), so no picture is
    // written at all.
    void generateRefusesAnEmptyCloud_data()
    {
        QTest::addColumn<QImage>("mask");
        QTest::addColumn<QString>("fontPath");
        QTest::addColumn<QString>("described");
        QTest::addColumn<CloudError::Kind>("kind");
        const QString room = QStringLiteral("the shape leaves no room for words");
        QTest::newRow("all-white shape") << drawnMask({200, 150}, {}) << systemCjkFont() << room
                                         << CloudError::Kind::Other;
        QTest::newRow("open speck too small for a word") << drawnMask({200, 150}, {{QRect(90, 70, 3, 3), Qt::black}})
                                                         << systemCjkFont() << room << CloudError::Kind::Other;
        QTest::newRow("font without the words' glyphs")
            << drawnMask({200, 150}, {{QRect(0, 0, 200, 150), Qt::black}})
            << QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")
            << QStringLiteral(
                   "the font \"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf\" cannot draw any of the 40 words")
            << CloudError::Kind::Font;
    }

    void generateRefusesAnEmptyCloud()
    {
        QFETCH(QImage, mask);
        QFETCH(QString, fontPath);
        QFETCH(QString, described);
        QFETCH(CloudError::Kind, kind);
        TestDir dir;
        CloudSettings settings = settingsWith(mask, 2);
        settings.fontPath = fontPath;
        CloudRenderer renderer(settings);
        try {
            renderer.generate(sampleWords());
            QFAIL("no CloudError");
        } catch (const CloudError &e) {
            QCOMPARE(QString::fromUtf8(e.what()), described);
            QCOMPARE(e.kind(), kind);
        }
        QVERIFY_EXCEPTION_THROWN(renderer.toFile(dir.filePath(QStringLiteral("cloud.png"))), CloudError);
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("cloud.png"))));
    }

    // The SVG copy holds each word's outlines where the picture has its
    // pixels: rasterised by Qt's SVG module at the picture's size, nearly
    // every pixel is within a few levels of the written PNG, and each word
    // is a path of its colour named by its text.
    void svgMatchesThePicture()
    {
        TestDir dir;
        CloudSettings settings = settingsWith(ellipseMask(dir, {200, 150}), 3);
        settings.background = QColor(250, 240, 200);
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        const QString png = dir.filePath(QStringLiteral("cloud.png")), svg = dir.filePath(QStringLiteral("cloud.svg"));
        SUCCEEDS(renderer.toFile(png));
        const CloudDrawing drawing = renderer.drawing();
        SUCCEEDS(cloud::writeSvg(drawing, svg));
        QFile file(svg);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QCOMPARE(text.count("<path "), renderer.placedWords());
        const CloudWord first = drawing.words.first();
        QVERIFY(text.contains("<path fill=\"" + first.color.name().toLatin1()));
        QVERIFY(text.contains("<title>" + first.text.toUtf8() + "</title>"));

        QSvgRenderer svgRenderer(text);
        QVERIFY(svgRenderer.isValid());
        QCOMPARE(svgRenderer.defaultSize(), renderer.outputSize());
        QImage drawn(renderer.outputSize(), QImage::Format_RGB32);
        drawn.fill(Qt::black);
        QPainter painter(&drawn);
        svgRenderer.render(&painter);
        painter.end();
        const QImage written = QImage(png).convertToFormat(QImage::Format_RGB32);
        QCOMPARE(written.size(), drawn.size());
        int apart = 0, ink = 0;
        for (int y = 0; y < written.height(); ++y)
            for (int x = 0; x < written.width(); ++x) {
                const QRgb a = written.pixel(x, y), b = drawn.pixel(x, y);
                ink += a != settings.background.rgb();
                apart +=
                    qAbs(qRed(a) - qRed(b)) > 8 || qAbs(qGreen(a) - qGreen(b)) > 8 || qAbs(qBlue(a) - qBlue(b)) > 8;
            }
        QVERIFY(ink > written.width() * written.height() / 50);
        QVERIFY2(
            apart * 1000 < written.width() * written.height(),
            qPrintable(QStringLiteral("%1 of %2 pixels apart").arg(apart).arg(written.width() * written.height())));
    }

    // Glyph contours may overlap: where two of a word's contours cross, the
    // SVG fills as the picture does (the winding rule), at the output scale.
    void svgFillsOverlappingContours()
    {
        QPainterPath outline;
        outline.setFillRule(Qt::WindingFill);
        outline.addRect(2, 2, 6, 4);
        outline.addRect(4, 3, 6, 4);
        CloudWord word;
        word.text = QStringLiteral("<&>");
        word.color = QColor(0x1f4e79);
        const CloudDrawing drawing{QSize(12, 10), 4, Qt::white, {word}, {outline}};
        const QByteArray text = cloud::svgText(drawing);
        QVERIFY(text.contains("<title>&lt;&amp;&gt;</title>"));
        QSvgRenderer svg(text);
        QVERIFY(svg.isValid());
        QImage drawn(48, 40, QImage::Format_RGB32);
        drawn.fill(Qt::black);
        QPainter painter(&drawn);
        svg.render(&painter);
        painter.end();
        QCOMPARE(drawn.pixel(1, 1), qRgb(255, 255, 255));
        for (const QPoint &inside : {QPoint(10, 10), QPoint(20, 16), QPoint(36, 26)}) // the crossing at 20,16
            QCOMPARE(drawn.pixel(inside), word.color.rgb());
    }

    // The window's preview is drawn from the layout: at the canvas size it
    // matches the written picture shrunk back to that size, and stretched it
    // keeps every word where it is relative to the picture.
    void previewMatchesThePicture()
    {
        TestDir dir;
        const int scale = 16;
        const CloudSettings settings = settingsWith(ellipseMask(dir, {200, 150}), scale);
        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        QCOMPARE(renderer.outputSize(), QSize(3200, 2400));
        const QString path = dir.filePath(QStringLiteral("cloud.png"));
        SUCCEEDS(renderer.toFile(path));
        readChecked(path);

        const QImage preview = renderer.preview(renderer.canvasSize());
        const QImage shrunk = QImage(path)
                                  .scaled(renderer.canvasSize(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(preview.size(), shrunk.size());
        qint64 difference = 0;
        int far = 0;
        for (int y = 0; y < preview.height(); ++y)
            for (int x = 0; x < preview.width(); ++x) {
                const QRgb a = preview.pixel(x, y), b = shrunk.pixel(x, y);
                const int d =
                    qMax(qAbs(qRed(a) - qRed(b)), qMax(qAbs(qGreen(a) - qGreen(b)), qAbs(qBlue(a) - qBlue(b))));
                difference += d;
                far += d > 96;
            }
        const int pixels = preview.width() * preview.height();
        QVERIFY2(difference < 2 * qint64(pixels), qPrintable(QString::number(double(difference) / pixels)));
        QVERIFY2(far < pixels / 500, qPrintable(QString::number(far)));

        // Stretched to twice the width and three times the height, all ink
        // lies in the words' stretched boxes, each box holds some, and the
        // larger words show their own colour.
        const QImage stretched = renderer.preview(QSize(400, 450));
        QCOMPARE(stretched.size(), QSize(400, 450));
        auto isInk = [](QRgb pixel) { return (pixel & 0xffffff) != 0xffffff; };
        QImage boxes(stretched.size(), QImage::Format_Mono);
        boxes.fill(0);
        for (const CloudWord &word : renderer.placements()) {
            const QRect box(word.box.x() * 2, word.box.y() * 3, word.box.width() * 2, word.box.height() * 3);
            int inked = 0, coloured = 0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x) {
                    inked += isInk(stretched.pixel(x, y));
                    coloured += stretched.pixel(x, y) == word.color.rgb();
                    boxes.setPixel(x, y, 1);
                }
            QVERIFY2(inked > 0, qPrintable(word.text));
            QVERIFY2(coloured > 0 || word.fontSize < 16, qPrintable(word.text));
        }
        for (int y = 0; y < stretched.height(); ++y)
            for (int x = 0; x < stretched.width(); ++x)
                if (isInk(stretched.pixel(x, y)) && !boxes.pixelIndex(x, y))
                    QFAIL(qPrintable(QStringLiteral("ink at %1,%2 outside every word's box").arg(x).arg(y)));
    }

    void failures_data()
    {
        QTest::addColumn<QString>("fontPath");
        QTest::addColumn<bool>("withWords");
        QTest::addColumn<QString>("described");

        QTest::newRow("missing font") << QStringLiteral("data/wordcloud/font/none.ttc") << true
                                      << QStringLiteral("none.ttc");
        QTest::newRow("not a font") << QStringLiteral("data/wordcloud/font/fake.ttc") << true
                                    << QStringLiteral("fake.ttc");
        QTest::newRow("font folder itself")
            << QStringLiteral("data/wordcloud/font/") << true << QStringLiteral("data/wordcloud/font/");
        QTest::newRow("empty font path") << QString() << true << QStringLiteral("font");
        QTest::newRow("no words") << systemCjkFont() << false << QStringLiteral("no words");
    }

    void failures()
    {
        QFETCH(QString, fontPath);
        QFETCH(bool, withWords);
        QFETCH(QString, described);
        TestDir dir;
        QFile fake(QStringLiteral("data/wordcloud/font/fake.ttc"));
        QVERIFY(fake.open(QIODevice::WriteOnly));
        fake.write(QByteArray(4096, 'x'));
        fake.close();

        CloudSettings settings = settingsWith(QImage(), 1);
        settings.fontPath = fontPath;
        try {
            CloudRenderer renderer(settings);
            renderer.generate(withWords ? sampleWords() : WordWeights());
            QFAIL("no CloudError");
        } catch (const CloudError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(described), e.what());
        }
    }

    void failedWriteKeepsTheEarlierImage()
    {
        TestDir dir;
        const QString folder = dir.filePath(QStringLiteral("data/wordcloud"));
        const QString path = folder + QStringLiteral("/u_lyricCloud.png");
        const CloudSettings settings = settingsWith(ellipseMask(dir, {160, 120}), 2);
        const QByteArray earlier = renderBytes(settings, sampleWords().mid(0, 5), path);

        CloudRenderer renderer(settings);
        SUCCEEDS(renderer.generate(sampleWords()));
        try {
            renderer.toFile(dir.filePath(QStringLiteral("missing/cloud.png")));
            QFAIL("no CloudError for a missing folder");
        } catch (const CloudError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("missing/cloud.png")), e.what());
        }
#ifdef Q_OS_UNIX
        // A file-size limit makes the write fail part-way, as a full disk would.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit previous{};
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit small = previous;
        small.rlim_cur = 2048;
        setrlimit(RLIMIT_FSIZE, &small);
        bool failed = false;
        try {
            renderer.toFile(path);
        } catch (const CloudError &) {
            failed = true;
        }
        setrlimit(RLIMIT_FSIZE, &previous);
        QVERIFY(failed);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), earlier);
        QCOMPARE(filesIn(folder), QStringList{QStringLiteral("u_lyricCloud.png")});
#endif
        SUCCEEDS(renderer.toFile(path));
        readChecked(path);
        QCOMPARE(QImage(path).size(), QSize(320, 240));
        QFile replaced(path);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QVERIFY(replaced.readAll() != earlier);
    }

#ifdef Q_OS_LINUX
    // A disk that fills up while the picture is written: the failure says so
    // in the system's words, and nothing is left behind.
    void fullDiskIsDescribed()
    {
        TestDir dir;
        const QString folder = dir.filePath(QStringLiteral("small"));
        QVERIFY(QDir().mkpath(folder));
        // A tmpfs of its own inside the test's directory, so parallel runs
        // never share it; it needs the right to mount (root in CI).
        if (mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0, "size=64k") != 0)
            QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(strerror(errno))));
        struct Unmount {
            QByteArray path;
            ~Unmount() { umount2(path.constData(), MNT_DETACH); }
        } unmount{QFile::encodeName(folder)};

        CloudRenderer renderer(settingsWith(ellipseMask(dir, {200, 150}), 8));
        SUCCEEDS(renderer.generate(sampleWords()));
        try {
            renderer.toFile(folder + QStringLiteral("/cloud.png"));
            QFAIL("no CloudError on a full disk");
        } catch (const CloudError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).endsWith(QString::fromLocal8Bit(strerror(ENOSPC))), e.what());
            QCOMPARE(e.kind(), CloudError::Kind::Output);
        }
        QCOMPARE(filesIn(folder), QStringList());
    }
#endif

    void pictureDecodesWholeAndScaled()
    {
        TestDir dir;
        // 150 rows at scale 4: the picture's stream is joined from several bands.
        const CloudSettings settings = settingsWith(ellipseMask(dir, {200, 150}), 4);
        const QString path = dir.filePath(QStringLiteral("cloud.png"));
        renderBytes(settings, sampleWords(), path);

        QImageReader whole(path);
        QCOMPARE(whole.size(), QSize(800, 600));
        const QImage full = whole.read();
        QVERIFY2(!full.isNull(), qPrintable(whole.errorString()));
        QCOMPARE(full.size(), QSize(800, 600));
        QVERIFY(inkPixels(full) > 0);

        QImageReader scaled(path);
        scaled.setScaledSize(QSize(100, 75));
        const QImage small = scaled.read();
        QVERIFY2(!small.isNull(), qPrintable(scaled.errorString()));
        QCOMPARE(small.size(), QSize(100, 75));
    }

    void canvasFitsTheMaskIntoTheLimit_data()
    {
        QTest::addColumn<QSize>("mask");
        QTest::addColumn<QSize>("canvas");
        QTest::newRow("no mask") << QSize() << QSize(1920, 1080);
        QTest::newRow("small mask kept") << QSize(600, 600) << QSize(600, 600);
        QTest::newRow("exact fit kept") << QSize(1920, 1080) << QSize(1920, 1080);
        QTest::newRow("too wide") << QSize(3840, 1000) << QSize(1920, 500);
        QTest::newRow("too tall") << QSize(1000, 2160) << QSize(500, 1080);
        QTest::newRow("both too large") << QSize(4000, 4000) << QSize(1080, 1080);
    }

    void canvasFitsTheMaskIntoTheLimit()
    {
        QFETCH(QSize, mask);
        QFETCH(QSize, canvas);
        QImage image;
        if (mask.isValid()) {
            image = QImage(mask, QImage::Format_RGB32);
            image.fill(Qt::black);
        }
        const CloudRenderer renderer(settingsWith(image, 16));
        QCOMPARE(renderer.canvasSize(), canvas);
    }
};

SONGLOOM_TEST_MAIN(TestCloudRender)
#include "test_cloud_render.moc"
