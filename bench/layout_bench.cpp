// Times the word-cloud layout alone (CloudRenderer::generate) on one user's
// lyric keywords, and prints a digest of the placements so that two builds
// can be checked to lay the words out alike (bench/layout.sh runs it).
//   layout_bench USER_ID MASK FONT [REPS]
// Run in a working directory holding data/data.db and data/jieba/.
#include "cloud/keywords.h"
#include "sql_sqlite.h"
#include "word_cloud.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QGuiApplication>

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 && args.size() != 5) {
        std::fprintf(stderr, "usage: %s USER_ID MASK FONT [REPS]\n", argv[0]);
        return 2;
    }
    const int reps = args.size() == 5 ? args[4].toInt() : 5;
    try {
        const QList<RowRecord> rows = get_lyric(args[1]);
        const QString text = keywordSourceText(cloudValues(lyricCloudVariant, rows), lyricCloudVariant.column);
        WordWeights words = cloudKeywordExtractor().extract(text, cloudKeywordCount);
        dropFramingWords(lyricCloudVariant, words, !rows.isEmpty());
        const QImage mask = readShape(args[2]);
        QElapsedTimer construction;
        construction.start();
        CloudRenderer renderer(cloudSettings(mask, args[3]));
        const double constructed = construction.nsecsElapsed() / 1e9;

        // The first run pays for loading the glyphs; later runs find them in
        // the font engine's caches.
        std::vector<double> seconds;
        for (int rep = 0; rep < reps; ++rep) {
            QElapsedTimer timer;
            timer.start();
            renderer.generate(words);
            seconds.push_back(timer.nsecsElapsed() / 1e9);
        }
        const double first = seconds.front();
        std::sort(seconds.begin(), seconds.end());

        QCryptographicHash digest(QCryptographicHash::Sha1);
        for (const CloudWord &word : renderer.placements())
            digest.addData(QStringLiteral("%1 %2 %3 %4,%5 %6x%7 %8\n")
                               .arg(word.text)
                               .arg(word.fontSize)
                               .arg(word.vertical ? QLatin1Char('v') : QLatin1Char('h'))
                               .arg(word.box.x())
                               .arg(word.box.y())
                               .arg(word.box.width())
                               .arg(word.box.height())
                               .arg(word.color.name())
                               .toUtf8());
        std::printf("construct %.4f first %.4f min %.4f median %.4f placed %d digest %s\n", constructed, first,
                    seconds.front(), seconds[seconds.size() / 2], renderer.placedWords(),
                    digest.result().toHex().constData());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
