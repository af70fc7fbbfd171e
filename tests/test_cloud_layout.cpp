#include "test_main.h"
#include "testdir.h"

#include "cloud/layout.h"

#include <QCryptographicHash>
#include <QPainter>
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

} // namespace

class TestCloudLayout : public QObject {
    Q_OBJECT
private slots:
    // The search's rows are split over threads in pieces of their own
    // choosing; the counts of free corners per row are exact, so any thread
    // count, the automatic one included, places every word alike. The
    // digests pin the placements as the earlier search, which spread every
    // row of the whole canvas on one thread, found them, with canvas widths
    // on and off the free map's 64-pixel words.
    void threadCountsPlaceAlike_data()
    {
        QTest::addColumn<QSize>("canvas");
        QTest::addColumn<bool>("ellipse"); // else open to the edges
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<QByteArray>("digest");
        QTest::newRow("700x500 ellipse") << QSize(700, 500) << true << 42u
                                           << QByteArray("9bc6ecd9ba3e7b5b42be8b9667b5a9503b4e2747");
        QTest::newRow("640x640 ellipse seed 7") << QSize(640, 640) << true << 7u
                                           << QByteArray("d1e467e6ae4dd93578777ec862a41fab25b35b5e");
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
};

SONGLOOM_TEST_MAIN(TestCloudLayout)
#include "test_cloud_layout.moc"
