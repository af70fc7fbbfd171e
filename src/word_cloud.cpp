#include "word_cloud.h"

#include "console.h"
#include "cloud/keywords.h"

#include <QDateTime>
#include <QFile>
#include <QImageReader>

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

QImage readShape(const QString &shape)
{
    const QString path = QStringLiteral("./data/wordcloud/shape/") + shape;
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull())
        throw CloudError("cannot read the shape image " + path.toStdString() + ": "
                         + reader.errorString().toStdString());
    return image;
}

} // namespace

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
    QStringLiteral("u3000"), QStringLiteral("_lyricCloud.png")};

const CloudVariant artistCloudVariant{
    get_artist, QStringLiteral("nickname"), QChar(0x00A0),
    QStringLiteral("获取歌手信息完毕，分析start:"), false,
    QString(), QStringLiteral("_artistCloud.png")};

QStringList cloudValues(const CloudVariant &variant, const QList<RowRecord> &rows)
{
    QStringList values;
    values.reserve(rows.size());
    for (const RowRecord &row : rows)
        values.append(row.value(variant.column).toString().remove(variant.removed));
    return values;
}

void dropFramingWords(const CloudVariant &variant, WordFrequencies &words)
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
    if (!drop(variant.column))
        throw CloudError("no keyword \"" + variant.column.toStdString()
                         + "\" to drop: the user has no " + variant.column.toStdString() + " rows");
    if (!variant.optionalDrop.isEmpty())
        drop(variant.optionalDrop);
}

WordFrequencies cloudFrequencies(const CloudVariant &variant, const QList<RowRecord> &rows)
{
    const QString text = keywordSourceText(cloudValues(variant, rows), variant.column);
    WordFrequencies words = KeywordExtractor::shared().extract(text, 1000);
    dropFramingWords(variant, words);
    return words;
}

CloudSettings cloudSettings(const QImage &mask, const QString &fontPath)
{
    CloudSettings settings;
    settings.scale = 16;
    settings.fontPath = fontPath;
    settings.background = Qt::white;
    settings.maxWords = 400;
    settings.maxFontSize = 100;
    settings.width = 1920;
    settings.height = 1080;
    settings.mask = mask;
    settings.seed = 42;
    return settings;
}

void buildCloud(const CloudVariant &variant, const QString &user_id, const QString &shape,
                const QString &font_choice)
{
    console::print({QStringLiteral("start analyse lyrics")});
    const QDateTime start = QDateTime::currentDateTime();
    console::print({console::timestamp(start)});

    const QList<RowRecord> rows = variant.rows(user_id);
    const QImage mask = readShape(shape);
    const QString fontPath = QStringLiteral("./data/wordcloud/font/") + font_choice;

    if (variant.middleTimestamp)
        console::print({variant.middleMessage, console::timestamp()});
    else
        console::print({variant.middleMessage});

    // Checked before the costly steps: the run could only fail at the end.
    checkImageName(user_id, variant.suffix);
    const WordFrequencies words = cloudFrequencies(variant, rows);

    CloudRenderer renderer(cloudSettings(mask, fontPath));
    renderer.generate(words);
    renderer.toFile(QStringLiteral("./data/wordcloud/") + user_id + variant.suffix);

    console::print({QStringLiteral("finish analyse lyric")});
    const QDateTime end = QDateTime::currentDateTime();
    console::print({console::timestamp(end)});
    console::print({QStringLiteral("耗时："), console::duration(start, end), QStringLiteral("秒")});
}
