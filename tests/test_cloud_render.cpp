#include "test_main.h"
#include "testdir.h"

#include "platform/cloud_renderer.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QPainter>
#include <QRawFont>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <csignal>
#endif

namespace {

// Forty words with falling weights: several font sizes and shrink steps.
WordFrequencies sampleWords()
{
    const QString chars = QStringLiteral("春风明月花落人间天涯归去相思流水江南故乡长夜星河烟雨");
    WordFrequencies words;
    for (int i = 0; i < 40; ++i)
        words.append({chars.mid(i % chars.size(), 1) + chars.mid((i * 7 + 3) % chars.size(), 1),
                      1.0 / (1 + i)});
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
    painter.drawEllipse(QRectF(QPointF(0, 0), size).adjusted(size.width() / 8.0, size.height() / 8.0,
                                                             -size.width() / 8.0, -size.height() / 8.0));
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

QByteArray renderBytes(const CloudSettings &settings, const WordFrequencies &words, const QString &path)
{
    CloudRenderer renderer(settings);
    renderer.generate(words);
    renderer.toFile(path);
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return file.readAll();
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

} // namespace

class TestCloudRender : public QObject {
    Q_OBJECT
private slots:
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
    }

    void inkStaysOnOpenMaskPixels()
    {
        TestDir dir;
        const QImage mask = ellipseMask(dir, {240, 180}).convertToFormat(QImage::Format_RGB32);
        const int scale = 2;
        CloudRenderer renderer(settingsWith(mask, scale));
        renderer.generate(sampleWords());
        const QString path = dir.filePath(QStringLiteral("cloud.png"));
        renderer.toFile(path);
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
        renderer.generate(sampleWords());
        QCOMPARE(renderer.placedWords(), 12);
        QCOMPARE(renderer.canvasSize(), QSize(600, 400));
    }

    // A font whose glyphs dwarf any canvas (a 16-unit em spanning the whole
    // coordinate range, made by fuzz/make_font_seed.py --huge): no size fits,
    // so no word is placed and no box of gigapixels is ever painted.
    void hugeGlyphsPlaceNoWord()
    {
        TestDir dir;
        CloudSettings settings = settingsWith(QImage(), 1);
        settings.fontPath = QStringLiteral(SONGLOOM_SOURCE_DIR "/tests/fixtures/huge_glyph.ttf");
        CloudRenderer renderer(settings);
        renderer.generate({{QStringLiteral("Baby"), 1.0}, {QStringLiteral("歌词"), 0.5}});
        QCOMPARE(renderer.placedWords(), 0);
    }

    void cjkTextHasRealGlyphs()
    {
        TestDir dir;
        const QRawFont font(systemCjkFont(), 20);
        const uint missing = 0x10fffd; // private use: no font of ours covers it
        QVERIFY(font.supportsCharacter(QChar(0x4e2d)));
        QVERIFY(!font.supportsCharacter(missing));

        CloudSettings settings = settingsWith(QImage(), 1);
        settings.width = 160;
        settings.height = 160;
        const QString path = dir.filePath(QStringLiteral("zhong.png"));
        renderBytes(settings, {{QStringLiteral("中"), 1.0}}, path);
        const QImage zhong(path);
        QVERIFY(inkPixels(zhong) > 500);

        renderBytes(settings, {{QString::fromUcs4(&missing, 1), 1.0}}, path);
        QVERIFY(QImage(path) != zhong);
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
        QTest::newRow("font folder itself") << QStringLiteral("data/wordcloud/font/") << true
                                            << QStringLiteral("data/wordcloud/font/");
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
            renderer.generate(withWords ? sampleWords() : WordFrequencies());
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
        renderer.generate(sampleWords());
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
        renderer.toFile(path);
        QCOMPARE(QImage(path).size(), QSize(320, 240));
        QFile replaced(path);
        QVERIFY(replaced.open(QIODevice::ReadOnly));
        QVERIFY(replaced.readAll() != earlier);
    }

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
