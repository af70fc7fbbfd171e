// Times the word-cloud renderer alone: layout, then the banded PNG write.
//   cloud_render_bench KEYWORDS.tsv MASK FONT OUT.png [SCALE]
// KEYWORDS.tsv holds one "word<TAB>weight" a line, heaviest first; MASK "-" means none.
#include "cloud/renderer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTextStream>

#include <sys/resource.h>

#include <cstdio>

namespace {

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 5) {
        std::fprintf(stderr, "usage: %s KEYWORDS.tsv MASK FONT OUT.png [SCALE]\n", argv[0]);
        return 2;
    }
    QFile input(args[1]);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(args[1]));
        return 2;
    }
    WordWeights words;
    QTextStream in(&input);
    in.setCodec("UTF-8");
    while (!in.atEnd()) {
        const QStringList fields = in.readLine().split(QLatin1Char('\t'));
        if (fields.size() == 2)
            words.append({fields[0], fields[1].toDouble()});
    }
    try {
        CloudSettings settings;
        settings.fontPath = args[3];
        if (args[2] != QStringLiteral("-"))
            settings.mask = QImage(args[2]);
        if (args.size() > 5)
            settings.scale = args[5].toInt();
        QElapsedTimer timer;
        timer.start();
        CloudRenderer renderer(settings);
        renderer.generate(words);
        const double layout = timer.nsecsElapsed() / 1e9;
        timer.restart();
        renderer.toFile(args[4]);
        const double write = timer.nsecsElapsed() / 1e9;
        std::printf("canvas %dx%d words_in %d words_placed %d layout %.3f s write %.3f s total %.3f s "
                    "peak_rss %.1f MiB\n",
                    renderer.canvasSize().width(), renderer.canvasSize().height(), int(words.size()),
                    renderer.placedWords(), layout, write, layout + write, peakMiB());
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
