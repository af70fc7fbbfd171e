#include "word_cloud.h"

#include "keywords/keywords.h"
#include "cloud/png_fitted.h"
#include "console.h"
#include "util/parallel_for.h"
#include "util/replace_target.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <cstring>
#include <future>
#include <memory>
#include <mutex>

namespace {

bool isPrintable(uint codePoint)
{
    if (codePoint == ' ')
        return true;
    switch (QChar::category(codePoint)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Other_PrivateUse:
    case QChar::Other_NotAssigned:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return false;
    default:
        return true;
    }
}

QString hexEscape(uint codePoint)
{
    const auto digits = [codePoint](int width) {
        return QStringLiteral("%1").arg(codePoint, width, 16, QLatin1Char('0'));
    };
    if (codePoint <= 0xFF)
        return QStringLiteral("\\x") + digits(2);
    if (codePoint <= 0xFFFF)
        return QStringLiteral("\\u") + digits(4);
    return QStringLiteral("\\U") + digits(8);
}

// Single quotes unless the value holds a single quote and no double quote;
// inside, only the enclosing quote is escaped.
void appendQuoted(QString &out, const QString &value)
{
    const QChar quote = value.contains(QLatin1Char('\'')) && !value.contains(QLatin1Char('"'))
                            ? QLatin1Char('"') : QLatin1Char('\'');
    out += quote;
    for (int i = 0; i < value.size(); ++i) {
        const int start = i;
        uint c = value.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < value.size() && value.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(value.at(i), value.at(i + 1));
            ++i;
        }
        switch (c) {
        case '\\': out += QLatin1String("\\\\"); break;
        case '\t': out += QLatin1String("\\t"); break;
        case '\n': out += QLatin1String("\\n"); break;
        case '\r': out += QLatin1String("\\r"); break;
        default:
            if (c == quote.unicode())
                out += QLatin1Char('\\') + quote;
            else if (!isPrintable(c))
                out += hexEscape(c);
            else
                out += value.midRef(start, i - start + 1);
        }
    }
    out += quote;
}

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
// regular file inside the working folder; any other link is refused. Whatever
// else is at the path fails in the write itself.
QString imageTarget(const QString &path)
{
    if (!QFileInfo(path).isSymLink())
        return path;
    const util::ReplaceTarget target = util::replaceTarget(path);
    if (!target.refusal.isEmpty())
        throw CloudError(target.refusal.toStdString(), CloudError::Kind::Output);
    return target.path;
}

// Opening a FIFO or a device would block or read without end; folders and
// missing files are left to the reader, which fails on them at once.
void checkRegularFile(const QString &path, const char *what, CloudError::Kind kind)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        throw CloudError(std::string("cannot read the ") + what + " " + path.toStdString() + ": not a regular file",
                         kind);
}

// Whether the JPEG data reaches its end marker. A truncated file decodes
// without an error, its missing part grey. Walks the markers: segments are
// skipped by their lengths, the entropy-coded data after a scan header up to
// the next marker that is neither a stuffed zero nor a restart; stray bytes
// between segments are skipped as the decoder skips them.
bool jpegComplete(const uchar *p, qint64 n)
{
    if (n < 4 || p[0] != 0xFF || p[1] != 0xD8)
        return false;
    qint64 i = 2;
    for (;;) {
        while (i < n && p[i] != 0xFF)
            ++i;
        while (i < n && p[i] == 0xFF)
            ++i;
        if (i >= n)
            return false;
        const uchar marker = p[i++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (i + 2 > n)
            return false;
        const qint64 length = (qint64(p[i]) << 8) | p[i + 1];
        if (length < 2 || i + length > n)
            return false;
        i += length;
        if (marker != 0xDA)
            continue;
        for (;;) {
            const void *ff = std::memchr(p + i, 0xFF, size_t(n - i));
            if (!ff)
                return false;
            i = static_cast<const uchar *>(ff) - p;
            if (i + 1 >= n)
                return false;
            const uchar next = p[i + 1];
            if (next == 0x00 || (next >= 0xD0 && next <= 0xD7))
                i += 2;
            else if (next == 0xFF)
                i += 1;
            else
                break;
        }
    }
}

bool jpegComplete(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (const uchar *mapped = file.map(0, file.size()))
        return jpegComplete(mapped, file.size());
    const QByteArray all = file.readAll();
    return jpegComplete(reinterpret_cast<const uchar *>(all.constData()), all.size());
}

} // namespace

QImage readShape(const QString &path)
{
    checkRegularFile(path, "shape image", CloudError::Kind::Shape);
    QImageReader reader(path);
    const auto fail = [&path](const std::string &why) {
        return CloudError("cannot read the shape image " + path.toStdString() + ": " + why, CloudError::Kind::Shape);
    };
    // Qt's BMP reader declares a top-down picture with its height negated.
    const QSize declared(qAbs(reader.size().width()), qAbs(reader.size().height()));
    if (declared.width() > maxShapeSide || declared.height() > maxShapeSide)
        throw fail(std::to_string(declared.width()) + "x" + std::to_string(declared.height())
                   + " pixels, more than " + std::to_string(maxShapeSide) + " a side");
    const bool fitted = declared.width() > cloudCanvas.width() || declared.height() > cloudCanvas.height();
    // A sliver of a shape keeps a pixel in its thin direction.
    const QSize canvasSize = declared.scaled(cloudCanvas, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    if (fitted && reader.format() == "png") {
        QString error;
        const QImage image = decodePngFitted(path, canvasSize, &error);
        if (image.isNull())
            throw fail(error.toStdString());
        return image;
    }
    // libjpeg decodes at a fraction of the size: the cost stays near the canvas.
    if (fitted)
        reader.setScaledSize(canvasSize);
    if (reader.format() == "jpeg" && !jpegComplete(path))
        throw fail("the JPEG data ends early (truncated file)");
    const QImage image = reader.read();
    if (image.isNull())
        throw fail(reader.errorString().toStdString());
    return image;
}

QString keywordSourceText(const QStringList &values, const QString &column)
{
    QString out = QStringLiteral("[[");
    for (int i = 0; i < values.size(); ++i) {
        if (i > 0)
            out += QLatin1String(", ");
        out += QLatin1String("{'") + column + QLatin1String("': ");
        appendQuoted(out, values.at(i));
        out += QLatin1Char('}');
    }
    out += QLatin1String("]]");
    return out;
}

const CloudVariant lyricCloudVariant{
    get_lyric, QStringLiteral("lyric"), QChar(0x000A),
    QStringLiteral("获取歌词信息完毕，分析start:"), true,
    QStringLiteral("u3000"), QStringLiteral("_lyricCloud.png"), NoCloudRows::Rows::Lyrics};

const CloudVariant artistCloudVariant{
    get_artist, QStringLiteral("nickname"), QChar(0x00A0),
    QStringLiteral("获取歌手信息完毕，分析start:"), false,
    QString(), QStringLiteral("_artistCloud.png"), NoCloudRows::Rows::Artists};

QStringList cloudValues(const CloudVariant &variant, const QList<RowRecord> &rows)
{
    QStringList values;
    values.reserve(rows.size());
    for (const RowRecord &row : rows)
        values.append(row.value(variant.column).toString().remove(variant.removed));
    return values;
}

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

void buildCloud(const CloudVariant &variant, const QString &user_id, const QString &shape,
                const QString &font_choice, QSize previewSize,
                const std::function<void(const CloudPreview &)> &written)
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
        checkRegularFile(fontPath, "font file", CloudError::Kind::Font);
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
        written({previewSize.isEmpty() ? QImage() : renderer->preview(previewSize), path, renderer->outputSize()});
    }

    console::print({QStringLiteral("finish analyse lyric")});
    const QDateTime end = QDateTime::currentDateTime();
    console::print({console::timestamp(end)});
    console::print({QStringLiteral("耗时："), console::duration(start, end), QStringLiteral("秒")});
}
