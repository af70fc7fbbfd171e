// Builds one lyric cloud stage by stage through the program's own code and
// prints each stage's wall time, for bench/cloud.sh.
//   cloud_bench USER_ID MASK FONT OUT.png [OUT.svg]
// With OUT.svg it also writes the cloud as SVG, timed as a stage of its own.
// Run in a working directory holding data/data.db and data/jieba/.
#include "word_cloud.h"

#include <QElapsedTimer>
#include <QGuiApplication>

#include <sys/resource.h>

#include <cstdio>
#include <memory>

namespace {

class Stages {
public:
    Stages() { m_timer.start(); }
    void done(const char *name)
    {
        std::printf("stage %s %.4f\n", name, m_timer.nsecsElapsed() / 1e9);
        std::fflush(stdout);
        m_timer.restart();
    }

private:
    QElapsedTimer m_timer;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 5 && args.size() != 6) {
        std::fprintf(stderr, "usage: %s USER_ID MASK FONT OUT.png [OUT.svg]\n", argv[0]);
        return 2;
    }
    try {
        Stages stages;
        cloudKeywordExtractor();
        stages.done("load");

        const CloudInputs inputs = readCloudInputs(lyricCloudVariant, args[1], args[2]);
        const QList<RowRecord> &rows = inputs.rows;
        stages.done("read");

        // The source text and its keywords beside the renderer's loading, then
        // the layout with the words drawn as they are placed.
        const std::unique_ptr<CloudRenderer> laidOut = laidOutCloud(lyricCloudVariant, inputs, args[3]);
        const CloudRenderer &renderer = *laidOut;
        stages.done("keywords_layout");

        renderer.toFile(args[4]);
        stages.done("png_write");
        if (args.size() == 6) {
            cloud::writeSvg(renderer.drawing(), args[5]);
            stages.done("svg_write");
        }

        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf("rows %d words_placed %d peak_rss_mib %.1f\n", int(rows.size()), renderer.placedWords(),
                    usage.ru_maxrss / 1024.0);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
