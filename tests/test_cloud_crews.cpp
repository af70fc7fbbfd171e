#include "test_main.h"
#include "testdir.h"

#include "cloud/band_crew.h"
#include "cloud/band_writer.h"
#include "cloud/cloud_error.h"
#include "cloud/layout.h"
#include "cloud/word_raster.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

// A piece that names its band.
png::Piece pieceOf(int band)
{
    png::Piece piece;
    piece.rawBytes = band;
    return piece;
}

// An 8x8 square word in its own place on a 10-pixel grid.
cloud::PlacedWord squareWord(int i)
{
    cloud::PlacedWord word;
    word.text = QString::number(i);
    word.box = QRect((i % 10) * 10, (i / 10) * 10, 8, 8);
    word.color = Qt::black;
    word.path.addRect(0, 0, 8, 8);
    return word;
}

} // namespace

class TestCloudCrews : public QObject {
    Q_OBJECT
private slots:
    // A band that fails ends the crew: its failure reaches the caller as
    // thrown, and no band from the failing one on is handed to `take`.
    void failingBandIsRethrown_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("failing");
        QTest::newRow("one thread, first band") << 1 << 0;
        QTest::newRow("three threads, a middle band") << 3 << 7;
        QTest::newRow("eight threads, the last band") << 8 << 19;
    }

    void failingBandIsRethrown()
    {
        QFETCH(int, threads);
        QFETCH(int, failing);
        std::vector<qint64> taken;
        try {
            cloud::runBandCrew(
                20, threads,
                [&](int band, int) {
                    if (band == failing)
                        throw std::runtime_error("band " + std::to_string(band));
                    return pieceOf(band);
                },
                [&](const png::Piece &piece) {
                    taken.push_back(piece.rawBytes);
                    return true;
                });
            QFAIL("the failing band was not rethrown");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("band ") + QByteArray::number(failing));
        }
        QVERIFY(int(taken.size()) <= failing);
        for (size_t i = 0; i < taken.size(); ++i)
            QCOMPARE(taken[i], qint64(i));
    }

    // Bands are made ahead of `take` by at most two a thread, however slow
    // `take` is, and the crew does run ahead.
    void finishedBandsWaitBounded()
    {
        const int threads = 3;
        std::atomic<int> started{0};
        int ahead = 0;
        const bool ok = cloud::runBandCrew(
            40, threads,
            [&](int band, int) {
                started.fetch_add(1);
                return pieceOf(band);
            },
            [&](const png::Piece &piece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                ahead = qMax(ahead, started.load() - int(piece.rawBytes));
                return true;
            });
        QVERIFY(ok);
        QVERIFY2(ahead <= 2 * threads, qPrintable(QString::number(ahead)));
        QVERIFY2(ahead > threads, qPrintable(QString::number(ahead)));
    }

    // A row that fails makes the whole write fail with that failure and
    // leaves the folder as it was: an earlier file whole, no new file.
    void failingRowWritesNoFile_data()
    {
        QTest::addColumn<bool>("earlier");
        QTest::newRow("no earlier file") << false;
        QTest::newRow("an earlier file") << true;
    }

    void failingRowWritesNoFile()
    {
        QFETCH(bool, earlier);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("cloud.png"));
        if (earlier)
            writeTestFile(path, "an earlier cloud");
        try {
            cloud::writeBandedPng(path, QSize(50, 1000), 4, [](int y, int, quint32 *line) {
                if (y == 700)
                    throw CloudError("cannot draw row 700");
                std::fill_n(line, 50, 0xffffffffu);
            });
            QFAIL("the failing row was not rethrown");
        } catch (const CloudError &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("cannot draw row 700"));
        }
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(left, earlier ? QStringList{QStringLiteral("cloud.png")} : QStringList());
        if (earlier) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("an earlier cloud"));
        }
    }

    // The word rasters come back in the order the words were added; a word
    // that cannot be drawn, while the words are placed or once they are all
    // in, makes finish() throw its failure.
    void rastersInOrderOrTheFailure_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("background");
        QTest::addColumn<int>("failing");    // -1: none
        QTest::addColumn<bool>("waitForIt"); // the failing word is tried before the rest are added
        QTest::newRow("all drawn") << 4 << 2 << -1 << false;
        QTest::newRow("all drawn, one thread") << 1 << 1 << -1 << false;
        QTest::newRow("fails while placing") << 4 << 4 << 3 << true;
        QTest::newRow("fails while placing, one thread") << 1 << 1 << 0 << true;
        QTest::newRow("fails once all are in") << 4 << 1 << 29 << false;
    }

    void rastersInOrderOrTheFailure()
    {
        QFETCH(int, threads);
        QFETCH(int, background);
        QFETCH(int, failing);
        QFETCH(bool, waitForIt);
        std::atomic<bool> tried{false};
        cloud::RasterCrew crew(2, threads, background,
                               [&](const cloud::PlacedWord &word, int scale, cloud::WordRaster::Scratch &scratch) {
                                   if (word.text == QString::number(failing)) {
                                       tried.store(true);
                                       throw std::runtime_error("cannot draw word " + word.text.toStdString());
                                   }
                                   return cloud::WordRaster(word, scale, scratch);
                               });
        const int words = 30;
        for (int i = 0; i < words; ++i) {
            crew.add(squareWord(i));
            if (i == failing && waitForIt)
                for (int wait = 0; wait < 5000 && !tried.load(); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (waitForIt)
            QVERIFY(tried.load());
        try {
            const std::vector<cloud::WordRaster> rasters = crew.finish();
            QCOMPARE(failing, -1);
            QCOMPARE(int(rasters.size()), words);
            for (int i = 0; i < words; ++i) {
                QCOMPARE(rasters[size_t(i)].left(), squareWord(i).box.left() * 2);
                QCOMPARE(rasters[size_t(i)].top(), squareWord(i).box.top() * 2);
            }
        } catch (const std::runtime_error &e) {
            QCOMPARE(QByteArray(e.what()), QByteArray("cannot draw word ") + QByteArray::number(failing));
        }
    }
};

SONGLOOM_TEST_MAIN(TestCloudCrews)
#include "test_cloud_crews.moc"
