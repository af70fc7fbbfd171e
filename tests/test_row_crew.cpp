#include "test_main.h"

#include "cloud/row_crew.h"

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

class TestRowCrew : public QObject {
    Q_OBJECT
private slots:
    // Job after job, every row goes to exactly one piece and the aside task
    // runs once, whether the crew's threads are still spinning from the last
    // job or have gone to sleep: a piece claimed twice or never, or a job
    // seen late by a thread, shows in the counts.
    void everyRowOnceAndAsideOnce_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("rows");
        QTest::newRow("one thread") << 1 << 100;
        QTest::newRow("no rows") << 3 << 0;
        QTest::newRow("fewer rows than threads") << 8 << 3;
        QTest::newRow("two threads") << 2 << 1000;
        QTest::newRow("rows not a multiple of pieces") << 5 << 1237;
        QTest::newRow("eight threads") << 8 << 1080;
    }

    void everyRowOnceAndAsideOnce()
    {
        QFETCH(int, threads);
        QFETCH(int, rows);
        cloud::RowCrew crew(threads);
        QCOMPARE(crew.threads(), threads);
        const int jobs = 300;
        std::vector<std::atomic<int>> visits(rows);
        std::atomic<int> asides{0}, badPieces{0};
        for (int job = 0; job < jobs; ++job) {
            if (job % 50 == 49) // past the spin: the threads sleep
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            crew.start(
                rows,
                [&](int first, int last) {
                    if (!(0 <= first && first < last && last <= rows))
                        badPieces.fetch_add(1, std::memory_order_relaxed);
                    for (int r = first; r < last; ++r)
                        visits[size_t(r)].fetch_add(1, std::memory_order_relaxed);
                },
                [&] { asides.fetch_add(1, std::memory_order_relaxed); });
            crew.finish();
            QCOMPARE(asides.load(), job + 1);
        }
        QCOMPARE(badPieces.load(), 0);
        for (int r = 0; r < rows; ++r)
            QCOMPARE(visits[size_t(r)].load(), jobs);
        crew.forRows(rows, [&](int first, int last) {
            for (int r = first; r < last; ++r)
                visits[size_t(r)].fetch_add(1, std::memory_order_relaxed);
        });
        for (int r = 0; r < rows; ++r)
            QCOMPARE(visits[size_t(r)].load(), jobs + 1);
    }

    // The crew's threads work while the caller does something else between
    // start() and finish(): the caller claims nothing until finish().
    void crewWorksBeforeFinish()
    {
        cloud::RowCrew crew(3);
        std::atomic<int> rowsDone{0};
        std::atomic<bool> asideDone{false};
        crew.start(
            400, [&](int first, int last) { rowsDone.fetch_add(last - first); }, [&] { asideDone = true; });
        QElapsedTimer waited;
        waited.start();
        while ((rowsDone.load() < 400 || !asideDone.load()) && waited.elapsed() < 10000)
            std::this_thread::yield();
        QCOMPARE(rowsDone.load(), 400);
        QVERIFY(asideDone.load());
        crew.finish();
    }

    // What a part or the aside task throws reaches the caller once the job
    // has ended, and the crew takes the next job as before.
    void failuresReachTheCaller_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("inAside");
        QTest::newRow("part, one thread") << 1 << false;
        QTest::newRow("part, four threads") << 4 << false;
        QTest::newRow("aside, four threads") << 4 << true;
    }

    void failuresReachTheCaller()
    {
        QFETCH(int, threads);
        QFETCH(bool, inAside);
        cloud::RowCrew crew(threads);
        std::atomic<int> rowsDone{0};
        crew.start(
            500,
            [&](int first, int last) {
                rowsDone.fetch_add(last - first);
                if (!inAside && first == 0)
                    throw std::runtime_error("row 0 failed");
            },
            [&] {
                if (inAside)
                    throw std::runtime_error("aside failed");
            });
        try {
            crew.finish();
            QFAIL("finish() did not rethrow");
        } catch (const std::runtime_error &e) {
            QCOMPARE(QString::fromUtf8(e.what()),
                     inAside ? QStringLiteral("aside failed") : QStringLiteral("row 0 failed"));
        }
        QCOMPARE(rowsDone.load(), 500); // the other pieces still ran

        rowsDone = 0;
        crew.forRows(500, [&](int first, int last) { rowsDone.fetch_add(last - first); });
        QCOMPARE(rowsDone.load(), 500);
    }
};

SONGLOOM_TEST_MAIN(TestRowCrew)
#include "test_row_crew.moc"
