#include "test_main.h"
#include "testdir.h"

#include "cloud/free_map.h"
#include "cloud/layout.h"
#include "cloud/row_crew.h"
#include "cloud/seeded_random.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPainter>
#include <QRandomGenerator>
#include <QRawFont>

namespace {

// Words enough to fill the canvas: the search then meets boxes that find no
// room, sizes tried on the way down and rows with no run wide enough.
WordWeights manyWords()
{
    const QString chars = QStringLiteral("春风明月花落人间天涯归去相思流水江南故乡长夜星河烟雨山川");
    WordWeights words;
    for (int i = 0; i < 300; ++i) {
        QString word = chars.mid(i % chars.size(), 1) + chars.mid((i * 7 + 3) % chars.size(), 1);
        if (i % 5 == 0)
            word += chars.mid((i * 11 + 5) % chars.size(), 1);
        words.append({word, 1.0 / (1 + i)});
    }
    return words;
}

// Closed outside an ellipse a little inside `canvas`, or nowhere.
cloud::PixelBits closedOutsideEllipse(QSize canvas, bool ellipse)
{
    QImage mask(canvas, QImage::Format_RGB32);
    mask.fill(ellipse ? Qt::white : Qt::black);
    QPainter painter(&mask);
    painter.setBrush(Qt::black);
    painter.setPen(Qt::NoPen);
    painter.drawEllipse(QRect(QPoint(0, 0), canvas).adjusted(4, 4, -4, -4));
    painter.end();
    const int words = (canvas.width() + 63) / 64;
    cloud::PixelBits closed(size_t(words) * canvas.height());
    for (int y = 0; y < canvas.height(); ++y)
        for (int x = 0; x < canvas.width(); ++x)
            if (mask.pixel(x, y) == qRgb(255, 255, 255))
                closed[size_t(y) * words + x / 64] |= quint64(1) << (x % 64);
    return closed;
}

// "text size h|v x,y wxh colour", one a placed word, in placing order.
QStringList placementLines(const std::vector<cloud::PlacedWord> &placed)
{
    QStringList lines;
    for (const cloud::PlacedWord &word : placed)
        lines << QStringLiteral("%1 %2 %3 %4,%5 %6x%7 %8")
                     .arg(word.text)
                     .arg(word.fontSize)
                     .arg(word.vertical ? QLatin1Char('v') : QLatin1Char('h'))
                     .arg(word.box.x())
                     .arg(word.box.y())
                     .arg(word.box.width())
                     .arg(word.box.height())
                     .arg(word.color.name());
    return lines;
}

std::vector<cloud::PlacedWord> layOutWith(QSize canvas, bool ellipse, quint32 seed, int threads)
{
    // As the renderer takes its outlines.
    const QRawFont font(systemCjkFont(), 2048, QFont::PreferNoHinting);
    const cloud::LayoutRules rules{250, 60, seed, threads};
    return cloud::layOut(manyWords(), font, canvas, closedOutsideEllipse(canvas, ellipse), rules);
}

// The pixels a word's outline inks at 1x, as the layout marks them taken,
// in canvas coordinates.
std::vector<QPoint> inkedPixels(const QPainterPath &path, QRect box)
{
    QImage ink(box.size(), QImage::Format_Alpha8);
    ink.fill(0);
    QPainter painter(&ink);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, Qt::black);
    painter.end();
    std::vector<QPoint> pixels;
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (ink.constScanLine(y)[x] >= cloud::kTakenCoverage)
                pixels.push_back(box.topLeft() + QPoint(x, y));
    return pixels;
}

} // namespace

class TestCloudLayout : public QObject {
    Q_OBJECT
private slots:
    // The search's rows are split over threads in pieces of their own
    // choosing; the counts of free corners per row are exact, so any thread
    // count, the automatic one included, places every word alike, as a
    // search of every row of the whole canvas on one thread does. The
    // digests pin the placements, with canvas widths on and off the free
    // map's 64-pixel words.
    void threadCountsPlaceAlike_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("ellipse"); // else open to the edges
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("700x500 ellipse") << QSize(700, 500) << true << 42u
                                         << QByteArray("9bc6ecd9ba3e7b5b42be8b9667b5a9503b4e2747");
        QTest::newRow("640x640 ellipse seed 7")
            << QSize(640, 640) << true << 7u << QByteArray("d1e467e6ae4dd93578777ec862a41fab25b35b5e");
        QTest::newRow("1000x300 open") << QSize(1000, 300) << false << 42u
                                       << QByteArray("0984ad3d4c893944efc23d857bf60a27d9f8d1be");
        QTest::newRow("333x900 ellipse") << QSize(333, 900) << true << 3u
                                         << QByteArray("bb231be83543954a92bdc3e9c3a4a85c99ef63c6");
    }

    void threadCountsPlaceAlike()
    {
        QFETCH(QSize, canvas);
        QFETCH(bool, ellipse);
        QFETCH(quint32, seed);
        QFETCH(QByteArray, digest);
        const QStringList alone = placementLines(layOutWith(canvas, ellipse, seed, 1));
        QVERIFY(alone.size() > 100);
        QCOMPARE(QCryptographicHash::hash(alone.join(QLatin1Char('\n')).toUtf8(), QCryptographicHash::Sha1).toHex(),
                 digest);
        for (int threads : {0, 2, 3, 8})
            QCOMPARE(placementLines(layOutWith(canvas, ellipse, seed, threads)), alone);
    }

    // The free map against a search of every corner: after each word it
    // adds, the corner it picks for a box is the one a row-by-row count of
    // all free corners picks with the same random draw, and it finds none
    // exactly when there is none. Boxes of earlier sizes come back, so the
    // counts it keeps from one search to the next are checked too.
    void freeMapPicksAsEveryCornerSearch_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<int>("threads");
        QTest::addColumn<quint32>("seed");
        QTest::newRow("130x70") << QSize(130, 70) << 1 << 1u;
        QTest::newRow("64x64, three threads") << QSize(64, 64) << 3 << 2u;
        QTest::newRow("200x33, two threads") << QSize(200, 33) << 2 << 3u;
        QTest::newRow("129x300, four threads") << QSize(129, 300) << 4 << 4u;
    }

    void freeMapPicksAsEveryCornerSearch()
    {
        QFETCH(QSize, canvas);
        QFETCH(int, threads);
        QFETCH(quint32, seed);
        QRandomGenerator pick(seed);
        const int W = canvas.width(), H = canvas.height(), words = (W + 63) / 64;
        std::vector<char> taken(size_t(W) * H, 0);
        cloud::PixelBits closed(size_t(words) * H, 0);
        for (int block = 0; block < 6; ++block) {
            const QRect rect(pick.bounded(W), pick.bounded(H), 1 + pick.bounded(W / 4), 1 + pick.bounded(H / 4));
            for (int y = rect.top(); y <= qMin(rect.bottom(), H - 1); ++y)
                for (int x = rect.left(); x <= qMin(rect.right(), W - 1); ++x) {
                    taken[size_t(y) * W + x] = 1;
                    closed[size_t(y) * words + x / 64] |= quint64(1) << (x % 64);
                }
        }
        cloud::RowCrew crew(threads);
        cloud::FreeMap map(canvas, closed, crew);
        cloud::Random random(seed), shadow(seed);
        const QList<QSize> sizes{{3, 2}, {17, 5}, {1, 1}, {40, 12}, {8, 30}, {64, 3}, {65, 2}, {W, 1}, {2, H}};
        int found = 0;
        for (int step = 0; step < 80; ++step) {
            const QSize box = sizes.at(pick.bounded(sizes.size()));
            std::vector<QPoint> corners;
            for (int r = 0; r + box.height() <= H; ++r)
                for (int c = 0; c + box.width() <= W; ++c) {
                    bool free = true;
                    for (int y = r; y < r + box.height() && free; ++y)
                        for (int x = c; x < c + box.width() && free; ++x)
                            free = !taken[size_t(y) * W + x];
                    if (free)
                        corners.push_back(QPoint(c, r));
                }
            const std::optional<QPoint> at = map.sample(box, random);
            if (corners.empty()) {
                QVERIFY2(!at, qPrintable(QStringLiteral("step %1: a corner where there is none").arg(step)));
                continue;
            }
            QVERIFY2(at, qPrintable(QStringLiteral("step %1: no corner of %2").arg(step).arg(corners.size())));
            QCOMPARE(*at, corners[shadow.below(corners.size())]);
            ++found;
            // A word's ink in the box: a disc, its faint fringe left free.
            QImage ink(box, QImage::Format_Alpha8);
            ink.fill(0);
            QPainter painter(&ink);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.drawEllipse(QRectF(QPointF(0, 0), box));
            painter.end();
            map.add(ink, *at);
            for (int y = 0; y < box.height(); ++y)
                for (int x = 0; x < box.width(); ++x)
                    if (ink.constScanLine(y)[x] >= cloud::kTakenCoverage)
                        taken[size_t(at->y() + y) * W + at->x() + x] = 1;
        }
        QVERIFY(found > 20);
    }

    // No pixel is inked by two placed words, or by a word and the closed
    // part of the shape, for the shipped shapes and the benchmark masks,
    // fitted into the canvas as the renderer fits them.
    void placedWordsNeverOverlap_data()
    {
        QTest::addColumn<QString>("shape");
        QStringList shapes;
        for (const QString &name : QDir(sourcePath(QStringLiteral("data/wordcloud/shape"))).entryList(QDir::Files))
            shapes << sourcePath(QStringLiteral("data/wordcloud/shape/") + name);
        const QDir bench(QStringLiteral(SONGLOOM_BENCH_DATA "/masks"));
        if (QStringLiteral(SONGLOOM_BENCH_DATA).isEmpty() || !bench.exists())
            qInfo("no benchmark masks: the shipped shapes alone");
        else
            for (const QString &name : bench.entryList(QDir::Files))
                shapes << bench.filePath(name);
        for (const QString &shape : shapes)
            QTest::newRow(qPrintable(QFileInfo(shape).fileName())) << shape;
    }

    void placedWordsNeverOverlap()
    {
        QFETCH(QString, shape);
        QImage mask(shape);
        QVERIFY(!mask.isNull());
        if (mask.width() > 1920 || mask.height() > 1080)
            mask = mask.scaled(1920, 1080, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        mask = mask.convertToFormat(QImage::Format_RGB32);
        const QRawFont font(systemCjkFont(), 2048, QFont::PreferNoHinting);
        const std::vector<cloud::PlacedWord> placed =
            cloud::layOut(manyWords(), font, mask.size(), cloud::closedPixels(mask), cloud::LayoutRules{400, 100, 42});
        QVERIFY(placed.size() > 100);
        const int W = mask.width();
        const cloud::PixelBits closed = cloud::closedPixels(mask);
        const int words = (W + 63) / 64;
        std::vector<int> owner(size_t(W) * mask.height(), -1); // -2: closed
        for (int y = 0; y < mask.height(); ++y)
            for (int x = 0; x < W; ++x)
                if (closed[size_t(y) * words + x / 64] >> (x % 64) & 1)
                    owner[size_t(y) * W + x] = -2;
        for (size_t i = 0; i < placed.size(); ++i)
            for (const QPoint &p : inkedPixels(placed[i].path, placed[i].box)) {
                QVERIFY2(QRect(QPoint(0, 0), mask.size()).contains(p), qPrintable(placed[i].text));
                int &pixel = owner[size_t(p.y()) * W + p.x()];
                if (pixel != -1)
                    QFAIL(qPrintable(
                        QStringLiteral("%1 at %2,%3 on %4")
                            .arg(placed[i].text)
                            .arg(p.x())
                            .arg(p.y())
                            .arg(pixel == -2 ? QStringLiteral("the closed shape") : placed[size_t(pixel)].text)));
                pixel = int(i);
            }
    }
};

SONGLOOM_TEST_MAIN(TestCloudLayout)
#include "test_cloud_layout.moc"
