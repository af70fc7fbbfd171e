// Times the lyric cleaning on lyrics made mostly of distinct credit lines,
// the shape that made the removal quadratic:
//   bench_lyric_clean [CREDIT_LINES ...]   (default 100000 400000 1400000)
// One line per size: credit lines, lyric size in MB, seconds, lines left.

#include "lyric_clean.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    std::vector<long> sizes;
    for (int i = 1; i < argc; ++i)
        sizes.push_back(std::atol(argv[i]));
    if (sizes.empty())
        sizes = {100000, 400000, 1400000};
    for (const long credits : sizes) {
        // "0000001:x" lines, a sung line after every hundred: 10 bytes a line.
        QString timed;
        timed.reserve(int(credits * 11));
        for (long i = 0; i < credits; ++i) {
            timed += QStringLiteral("%1:x\n").arg(i, 7, 10, QLatin1Char('0'));
            if (i % 100 == 99)
                timed += QStringLiteral("[00:01.00]la\n");
        }
        const double megabytes = timed.toUtf8().size() / 1e6;
        const auto start = std::chrono::steady_clock::now();
        const QString cleaned = cleanLyric(timed);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("%ld credit lines, %.1f MB: %.3f s, %d lines left\n", credits, megabytes, seconds,
                    int(cleaned.count(QLatin1Char('\n'))) + 1);
        std::fflush(stdout);
    }
    // A long line that ends with each credit in turn, taking in the next line
    // at every step: 1 MB of it and 100,000 credits; then the same after
    // colon lines of a thousand different lengths, under each of which the
    // long line could be filed anew at every join; last that case at the
    // 16 MiB a lyric answer may have.
    struct Absorbing {
        long credits;
        int lengths;
    };
    for (const Absorbing shape : {Absorbing{100000, 0}, Absorbing{100000, 1000}, Absorbing{760000, 1000}}) {
        QString timed;
        for (long i = 0; i < shape.credits; ++i)
            timed += QStringLiteral("%1:x\n").arg(i, 7, 10, QLatin1Char('0'));
        timed += QString(1000000, QLatin1Char('z'));
        for (long i = 0; i < shape.credits; ++i)
            timed += QStringLiteral("%1:x\n").arg(i, 7, 10, QLatin1Char('0'));
        for (int i = 0; i < shape.lengths; ++i)
            timed += QStringLiteral("y:") + QString(i, QLatin1Char('y')) + QLatin1Char('\n');
        timed += QStringLiteral("end");
        const auto start = std::chrono::steady_clock::now();
        const QString cleaned = cleanLyric(timed);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("a 1 MB line taking in %ld credits, %d other lengths, %.1f MB: %.3f s, %d characters left\n",
                    shape.credits, shape.lengths, timed.toUtf8().size() / 1e6, seconds, int(cleaned.size()));
        std::fflush(stdout);
    }
    return 0;
}
