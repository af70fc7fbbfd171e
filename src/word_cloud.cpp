#include "word_cloud.h"

#include "cloud/shape_image.h"
#include "console.h"
#include "keywords/keywords.h"
#include "util/parallel_for.h"
#include "util/replace_target.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include <future>
#include <memory>
#include <mutex>

namespace {

// The user id becomes part of a file name: it must neither leave the cloud
// folder nor make a name the file system cannot hold.
void checkImageName(const QString &user_id, const QString &suffix)
{
    if (user_id.contains(QLatin1Char('/')) || user_id.contains(QLatin1Char('\\'))
        || user_id.contains(QLatin1String("..")) || user_id.contains(QChar(0)))
        throw CloudError("the user id cannot name a cloud image: it holds \"/\", \"\\\", \"..\" or a NUL");
    const QByteArray name = QFile::encodeName(user_id + suffix);
    if (name.size() > 255)
        throw CloudError("the user id cannot name a cloud image: " + std::to_string(name.size())
                         + " bytes with its suffix, more than a file name may hold (255)");
}

// Where the image at `path` is written: through a symbolic link only to a
// regular file inside the working folder; any other link is refused. A
// folder at the path fails in the write itself; any other file there is
// replaced.
QString imageTarget(const QString &path)
{
    if (!QFileInfo(path).isSymLink())
        return path;
    const util::ReplaceTarget target = util::replaceTarget(path);
    if (!target.refusal.isEmpty())
        throw CloudError(target.refusal.toStdString(), CloudError::Kind::Output);
    return target.path;
}

// Removes the keywords the source text's own framing contributes.
void dropFramingWords(const CloudVariant &variant, WordWeights &words, bool hasRows)
{
    const auto drop = [&words](const QString &word) {
        for (int i = 0; i < words.size(); ++i) {
            if (words.at(i).first == word) {
                words.removeAt(i);
                return true;
            }
        }
        return false;
    };
    if (!drop(variant.column) && !hasRows)
        throw NoCloudRows("no keyword \"" + variant.column.toStdString() + "\" to drop: the user has no "
                              + variant.column.toStdString() + " rows",
                          variant.rowsKind);
    if (!variant.optionalDrop.isEmpty())
        drop(variant.optionalDrop);
}

} // namespace

QImage readShape(const QString &path)
{
    return cloud::readShape(path, cloudCanvas, maxShapeSide);
}

const CloudVariant lyricCloudVariant{get_lyric,
                                     QStringLiteral("lyric"),
                                     QChar(0x000A),
                                     QStringLiteral("获取歌词信息完毕，分析start:"),
                                     true,
                                     QStringLiteral("u3000"),
                                     QStringLiteral("_lyricCloud.png"),
                                     NoCloudRows::Rows::Lyrics};

const CloudVariant artistCloudVariant{get_artist,
                                      QStringLiteral("nickname"),
                                      QChar(0x00A0),
                                      QStringLiteral("获取歌手信息完毕，分析start:"),
                                      false,
                                      QString(),
                                      QStringLiteral("_artistCloud.png"),
                                      NoCloudRows::Rows::Artists};

QStringList cloudValues(const CloudVariant &variant, const QList<RowRecord> &rows)
{
    QStringList values;
    values.reserve(rows.size());
    for (const RowRecord &row : rows)
        values.append(row.value(variant.column).toString().remove(variant.removed));
    return values;
}

const KeywordExtractor &cloudKeywordExtractor()
{
    static std::mutex mutex;
    static std::unique_ptr<KeywordExtractor> extractor;
    std::lock_guard<std::mutex> lock(mutex);
    if (!extractor)
        extractor = std::make_unique<KeywordExtractor>(segmenterFolder);
    return *extractor;
}

WordWeights cloudFrequencies(const CloudVariant &variant, const QList<RowRecord> &rows)
{
    const QString text = keywordSourceText(cloudValues(variant, rows), variant.column);
    WordWeights words = cloudKeywordExtractor().extract(text, cloudKeywordCount);
    dropFramingWords(variant, words, !rows.isEmpty());
    return words;
}

CloudInputs readCloudInputs(const CloudVariant &variant, const QString &user_id, const QString &shapePath)
{
    // The decoding would otherwise wait for the store.
    CloudInputs inputs;
    std::exception_ptr failures[2];
    util::parallelFor(2, 2, [&](int read) {
        try {
            if (read == 0)
                inputs.rows = variant.rows(user_id);
            else
                inputs.mask = readShape(shapePath);
        } catch (...) {
            failures[read] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);
    return inputs;
}

std::unique_ptr<CloudRenderer> laidOutCloud(const CloudVariant &variant, const CloudInputs &inputs,
                                            const QString &fontPath)
{
    // The renderer stays on this thread: its font belongs to the thread that
    // loads it.
    auto words = std::async(std::launch::async, [&] { return cloudFrequencies(variant, inputs.rows); });
    std::unique_ptr<CloudRenderer> renderer;
    std::exception_ptr failure;
    try {
        renderer = std::make_unique<CloudRenderer>(cloudSettings(inputs.mask, fontPath));
    } catch (...) {
        failure = std::current_exception();
    }
    const WordWeights weights = words.get();
    if (failure)
        std::rethrow_exception(failure);
    renderer->generate(weights);
    return renderer;
}

CloudSettings cloudSettings(const QImage &mask, const QString &fontPath)
{
    CloudSettings settings;
    settings.scale = 16;
    settings.fontPath = fontPath;
    settings.background = Qt::white;
    settings.maxWords = 400;
    settings.maxFontSize = 100;
    settings.width = cloudCanvas.width();
    settings.height = cloudCanvas.height();
    settings.mask = mask;
    settings.seed = 42;
    return settings;
}

void buildCloud(const CloudVariant &variant, const QString &user_id, const QString &shape, const QString &font_choice,
                QSize previewSize, const std::function<void(const CloudPreview &)> &written)
{
    // Every console write can hold this thread (100 ms in the window), so the
    // whole drawing runs beside the messages. Each step's failure is still
    // thrown once the messages before it are out, as if the steps ran in
    // turn: reading the rows and the shape fails after the second message,
    // everything after it after the middle one.
    const QString fontPath = cloudFontFolder + font_choice;
    const QString path = cloudImageFolder + user_id + variant.suffix;
    std::promise<void> inputsRead;
    std::future<void> inputsReadDone = inputsRead.get_future();
    auto drawn = std::async(std::launch::async, [&]() -> std::unique_ptr<CloudRenderer> {
        CloudInputs inputs;
        try {
            inputs = readCloudInputs(variant, user_id, cloudShapeFolder + shape);
        } catch (...) {
            inputsRead.set_exception(std::current_exception());
            return nullptr;
        }
        inputsRead.set_value();
        // Checked before the costly steps: the run could only fail at the end.
        checkImageName(user_id, variant.suffix);
        const QString target = imageTarget(path);
        cloud::refuseSpecialFile(fontPath, "font file", CloudError::Kind::Font);
        std::unique_ptr<CloudRenderer> renderer = laidOutCloud(variant, inputs, fontPath);
        renderer->toFile(target);
        return renderer;
    });

    console::print({QStringLiteral("start analyse lyrics")});
    const QDateTime start = QDateTime::currentDateTime();
    console::print({console::timestamp(start)});
    inputsReadDone.get();
    if (variant.middleTimestamp)
        console::print({variant.middleMessage, console::timestamp()});
    else
        console::print({variant.middleMessage});
    const std::unique_ptr<CloudRenderer> renderer = drawn.get();

    if (const int skipped = renderer->skippedWords())
        console::print({skipped == 1 ? QStringLiteral("skipped 1 word the font cannot draw")
                                     : QStringLiteral("skipped %1 words the font cannot draw").arg(skipped)});
    if (written) {
        // Drawn from the layout: the file is 16 times the canvas, far too
        // large to decode for a label.
        written({previewSize.isEmpty() ? QImage() : renderer->preview(previewSize), path, renderer->outputSize(),
                 renderer->drawing()});
    }

    console::print({QStringLiteral("finish analyse lyric")});
    const QDateTime end = QDateTime::currentDateTime();
    console::print({console::timestamp(end)});
    console::print({QStringLiteral("耗时："), console::duration(start, end), QStringLiteral("秒")});
}
