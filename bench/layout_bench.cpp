// Times the word-cloud layout alone on one user's lyric keywords and prints a
// digest of the placements, so that two builds, or two thread counts, can be
// checked to lay the words out alike (bench/layout.sh runs it).
//   layout_bench USER_ID MASK FONT [REPS [THREADS ...]]
// First CloudRenderer::generate as the program runs it (its construction,
// its first run, which loads the glyphs, and the best and median of REPS
// runs); then cloud::layOut itself with each THREADS count.
// Run in a working directory holding data/data.db and data/jieba/.
#include "cloud/layout.h"
#include "sql_sqlite.h"
#include "word_cloud.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QRawFont>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

QByteArray digest(const QVector<CloudWord> &words)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const CloudWord &word : words)
        hash.addData(QStringLiteral("%1 %2 %3 %4,%5 %6x%7 %8\n")
                         .arg(word.text)
                         .arg(word.fontSize)
                         .arg(word.vertical ? QLatin1Char('v') : QLatin1Char('h'))
                         .arg(word.box.x())
                         .arg(word.box.y())
                         .arg(word.box.width())
                         .arg(word.box.height())
                         .arg(word.color.name())
                         .toUtf8());
    return hash.result().toHex();
}

// Seconds of each of `reps` runs of `run`, in run order.
std::vector<double> timed(int reps, const std::function<void()> &run)
{
    std::vector<double> seconds;
    for (int rep = 0; rep < reps; ++rep) {
        QElapsedTimer timer;
        timer.start();
        run();
        seconds.push_back(timer.nsecsElapsed() / 1e9);
    }
    return seconds;
}

void printTimes(std::vector<double> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    std::printf("min %.4f median %.4f", seconds.front(), seconds[seconds.size() / 2]);
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: %s USER_ID MASK FONT [REPS [THREADS ...]]\n", argv[0]);
        return 2;
    }
    const int reps = qMax(1, args.size() > 4 ? args[4].toInt() : 5);
    try {
        const WordWeights words = cloudFrequencies(lyricCloudVariant, get_lyric(args[1]));
        const QImage mask = readShape(args[2]);
        const CloudSettings settings = cloudSettings(mask, args[3]);

        QElapsedTimer construction;
        construction.start();
        CloudRenderer renderer(settings);
        const double constructed = construction.nsecsElapsed() / 1e9;
        const std::vector<double> generated = timed(reps, [&] { renderer.generate(words); });
        std::printf("generate construct %.4f first %.4f ", constructed, generated.front());
        printTimes(generated);
        std::printf(" placed %d digest %s\n", renderer.placedWords(), digest(renderer.placements()).constData());

        if (args.size() > 5) {
            if (mask.width() > settings.width || mask.height() > settings.height)
                throw std::runtime_error("the mask is larger than the canvas: layOut alone does not scale it");
            const QRawFont font(settings.fontPath, 2048, QFont::PreferNoHinting);
            const cloud::PixelBits closed = cloud::closedPixels(mask.convertToFormat(QImage::Format_RGB32));
            WordWeights drawable;
            for (const auto &entry : words) {
                const QVector<uint> characters = entry.first.toUcs4();
                if (std::all_of(characters.begin(), characters.end(),
                                [&](uint c) { return font.supportsCharacter(c); }))
                    drawable.append(entry);
            }
            for (int i = 5; i < args.size(); ++i) {
                const cloud::LayoutRules rules{settings.maxWords, settings.maxFontSize, settings.seed, args[i].toInt()};
                std::vector<cloud::PlacedWord> placed;
                const std::vector<double> seconds =
                    timed(reps, [&] { placed = cloud::layOut(drawable, font, mask.size(), closed, rules); });
                std::printf("layOut threads %d ", rules.threads);
                printTimes(seconds);
                std::printf(" placed %d digest %s\n", int(placed.size()),
                            digest(QVector<CloudWord>(placed.begin(), placed.end())).constData());
            }
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
