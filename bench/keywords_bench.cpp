// The keyword extractor's stages on the lyric source text of one corpus,
// beside cppjieba's loading and segmentation of the same text with the same
// dictionaries (what the extractor did before it had an image of its own):
//   keywords_bench JIEBA_DIR CORPUS.json [REPEAT]
// Prints "stage NAME SECONDS" lines, each the median of REPEAT runs (5)
// except the loads, which happen once at the start of the process.
#include "keywords/keywords.h"
#include "keywords/segmenter.h"
#include "keywords/segmenter_image.h"
#include "word_cloud.h"

#include <cppjieba/MixSegment.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

double seconds(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

double median(int repeat, const std::function<void()> &work)
{
    std::vector<double> times;
    for (int i = 0; i < repeat; ++i)
        times.push_back(seconds(work));
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

void stage(const char *name, double s)
{
    std::printf("stage %s %.4f\n", name, s);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s JIEBA_DIR CORPUS.json [REPEAT]\n", argv[0]);
        return 2;
    }
    const QDir jieba(args[1]);
    const int repeat = args.size() > 3 ? args[3].toInt() : 5;
    try {
        std::unique_ptr<KeywordExtractor> extractor;
        stage("image_load", seconds([&] { extractor = std::make_unique<KeywordExtractor>(jieba.path()); }));
        std::unique_ptr<cppjieba::DictTrie> trie;
        std::unique_ptr<cppjieba::HMMModel> model;
        stage("cppjieba_load", seconds([&] {
                  trie = std::make_unique<cppjieba::DictTrie>(
                      jieba.filePath(QStringLiteral("jieba.dict.utf8")).toStdString());
                  model = std::make_unique<cppjieba::HMMModel>(
                      jieba.filePath(QStringLiteral("hmm_model.utf8")).toStdString());
              }));

        QFile file(args[2]);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(file.errorString().toStdString());
        QList<RowRecord> rows;
        for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
            rows.append(
                RowRecord{{QStringLiteral("lyric"), entry.toObject().value(QStringLiteral("lyric")).toString()}});
        const QString text = keywordSourceText(cloudValues(lyricCloudVariant, rows), lyricCloudVariant.column);
        const std::string utf8 = text.toStdString();

        const std::unique_ptr<SegmenterImage> image = SegmenterImage::open(jieba.path());
        const Segmenter segmenter(image->tables());
        std::vector<WordSpan> spans;
        stage("segmentation_1_thread", median(repeat, [&] {
                  spans.clear();
                  segmenter.cut(utf8.data(), uint32_t(utf8.size()), spans);
              }));
        const cppjieba::MixSegment theirs(trie.get(), model.get());
        std::vector<std::string> words;
        stage("cppjieba_segmentation", median(repeat, [&] { theirs.Cut(utf8, words, true); }));
        stage("extract_1_thread", median(repeat, [&] { extractor->extract(text, 1000, 1); }));
        stage("extract_all_threads", median(repeat, [&] { extractor->extract(text, 1000); }));
        stage("cppjieba_free", seconds([&] {
                  model.reset();
                  trie.reset();
              }));
        std::printf("text_chars %d words %d\n", int(text.size()), int(spans.size()));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
