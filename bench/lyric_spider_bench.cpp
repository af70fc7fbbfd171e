// Times one lyric spider job: run by bench/lyrics.sh inside a private network
// namespace next to the fake music service.
//   bench_lyric_spider USER_ID REQUEST_LOG [STOP_AFTER_S]
// With STOP_AFTER_S, a first job is stopped that many seconds after its start
// and the time from the stop to its end reported; the job after it fetches
// the rest. The job's and the workers' messages go to stdout; the figures to
// stderr.

#include "lyric_by_music.h"
#include "sql_sqlite.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char **argv)
{
    if (isLyricWorkerProcess(argc, argv))
        return runLyricWorker(argc, argv);
    QCoreApplication app(argc, argv);
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s USER_ID REQUEST_LOG [STOP_AFTER_S]\n", argv[0]);
        return 2;
    }
    const QString user = QString::fromLocal8Bit(argv[1]);
    const QString requestLog = QString::fromLocal8Bit(argv[2]);

    using Clock = std::chrono::steady_clock;
    if (argc == 4) {
        QThread *job = QThread::create([user] { lyricSpider(user); });
        job->start();
        std::this_thread::sleep_for(std::chrono::milliseconds(long(std::atof(argv[3]) * 1000)));
        const Clock::time_point stop = Clock::now();
        stopLyricSpiders();
        waitForLyricJobs();
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - stop).count();
        job->wait();
        delete job;
        std::fprintf(stderr,
                     "lyric spider: stopped after %s s with %d lyrics stored, %.0f ms from the stop to the job's end\n",
                     argv[3], int(get_lyric(user).size()), ms);
    }
    const int storedBefore = get_lyric(user).size();
    const Clock::time_point start = Clock::now();
    std::atomic<bool> done{false};
    std::atomic<long long> firstRequestUs{-1};
    // The fake appends a line per request, so the log's first byte marks the
    // first request the service saw.
    std::thread watch([&] {
        while (!done && firstRequestUs < 0) {
            if (QFileInfo(requestLog).size() > 0)
                firstRequestUs = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
            else
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    lyricSpider(user);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    done = true;
    watch.join();

    const int songs = get_music_num(user).value(QStringLiteral("num")).toInt();
    const int stored = get_lyric(user).size();
    const int fetched = stored - storedBefore;
    std::fprintf(stderr,
                 "lyric spider: %d songs, %d lyrics stored, %d of them in %.1f s, %.2f songs/s (pacing allows 3.00/s)\n"
                 "lyric spider: first request %.1f ms after the job started\n",
                 songs, stored, fetched, seconds, fetched / seconds, firstRequestUs / 1000.0);
    return stored == songs ? 0 : 1;
}
