#include "test_main.h"
#include "testdir.h"
#include "console_capture.h"

#include "console.h"
#include "sql_sqlite.h"
#include "word_cloud.h"
#include "word_cloud_by_artist.h"
#include "word_cloud_by_lyric.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QImageReader>
#include <QMutex>
#include <QThread>

#include <png.h>
#include <sys/stat.h>

#include <cstdio>

#include <jpeglib.h>

#include <functional>

namespace {

const QStringList lyricMessages{QStringLiteral("start analyse lyrics"),
                                QStringLiteral("<time>"),
                                QStringLiteral("获取歌词信息完毕，分析start: <time>"),
                                QStringLiteral("finish analyse lyric"),
                                QStringLiteral("<time>"),
                                QStringLiteral("耗时： <s> 秒")};
const QStringList artistMessages{
    QStringLiteral("start analyse lyrics"), QStringLiteral("<time>"), QStringLiteral("获取歌手信息完毕，分析start:"),
    QStringLiteral("finish analyse lyric"), QStringLiteral("<time>"), QStringLiteral("耗时： <s> 秒")};

// A working directory with the dictionaries and one user "fan" with two
// songs and their lyrics, and a user "blank" whose values are all empty.
struct CloudDir {
    TestDir dir;
    CloudDir()
    {
        QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba")));
        addUser(QStringLiteral("fan"), 1);
        insert_music(QStringLiteral("blank"), QStringLiteral("9"), QStringLiteral("s"), QString());
        insert_lyric(QStringLiteral("9"), QString());
    }
    static void addUser(const QString &user, int firstId)
    {
        const QString a = QString::number(firstId), b = QString::number(firstId + 1);
        insert_music(user, a, QStringLiteral("晴天"), QStringLiteral("周杰伦\u3000Jay"));
        insert_music(user, b, QStringLiteral("Song"), QStringLiteral("\u00a0Band"));
        insert_lyric(a, QStringLiteral("故事的小黄花\n从出生那年就飘着\u3000Baby\n刮风这天"));
        insert_lyric(b, QStringLiteral("Love you\u00a0so much 我爱你中国"));
    }
};

// Every entry under data/ with its content's hash: what a failed run must leave alone.
QMap<QString, QByteArray> dataFolder()
{
    QMap<QString, QByteArray> files;
    QDirIterator it(QStringLiteral("data"), QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        files[it.filePath()] = file.open(QIODevice::ReadOnly)
            ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
            : QByteArray("dir");
    }
    return files;
}

void makeFifo(const char *path)
{
    QVERIFY2(::mkfifo(path, 0644) == 0, path);
}

// A picture of the given size in the given format, black on white.
void writeShape(const QString &path, QSize size, const char *format)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    for (int y = size.height() / 4; y < size.height() * 3 / 4; ++y)
        std::fill_n(image.scanLine(y) + size.width() / 4, size.width() / 2, uchar(0));
    QVERIFY(image.save(path, format));
}

// The 32-bit field at `offset` of the BMP at `path`: the width at 18, the
// height at 22 (a negative one means top-down rows).
void setBmpField(const QString &path, int offset, qint32 value)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(offset));
    char field[4];
    for (int i = 0; i < 4; ++i)
        field[i] = char(quint32(value) >> (8 * i));
    QCOMPARE(file.write(field, 4), qint64(4));
}

void setBmpHeight(const QString &path, qint32 height)
{
    setBmpField(path, 22, height);
}

// Rewrites the BMP at `path` top-down: rows first to last, height negated.
void makeTopDown(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const auto field = [&bytes](int at, int size) {
        qint64 value = 0;
        for (int i = size - 1; i >= 0; --i)
            value = value << 8 | uchar(bytes.at(at + i));
        return value;
    };
    const qint64 offset = field(10, 4), width = field(18, 4), height = field(22, 4), bits = field(28, 2);
    const qint64 stride = (bits * width + 31) / 32 * 4;
    QByteArray flipped = bytes.left(int(offset));
    for (qint64 row = height - 1; row >= 0; --row)
        flipped += bytes.mid(int(offset + row * stride), int(stride));
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(flipped), qint64(flipped.size()));
    file.close();
    setBmpHeight(path, qint32(-height));
}

// An RGBA picture whose colours tell columns and rows apart, with a
// half-transparent band, written by libpng (Qt writes no interlaced PNG);
// without alpha, RGB of the same colours. `texts` zTXt chunks of a megabyte
// of spaces each go before the pixels.
QImage writePattern(const QString &path, QSize size, bool interlaced, bool alpha = true, int texts = 0)
{
    QImage image(size, QImage::Format_RGBA8888);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixelColor(x, y,
                                QColor(x * 255 / size.width(), y * 255 / size.height(), (x / 64 + y / 64) % 2 * 255,
                                       alpha && y > size.height() / 2 && y < size.height() * 3 / 4 ? 128 : 255));
    if (!alpha)
        image = image.convertToFormat(QImage::Format_RGB888);
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(
        png, info, uint32_t(size.width()), uint32_t(size.height()), 8, alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
        interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    const QByteArray spaces(1 << 20, ' ');
    std::vector<QByteArray> keys(static_cast<size_t>(texts));
    std::vector<png_text> chunks(static_cast<size_t>(texts));
    for (int i = 0; i < texts; ++i) {
        keys[size_t(i)] = "Comment" + QByteArray::number(i);
        chunks[size_t(i)].compression = PNG_TEXT_COMPRESSION_zTXt;
        chunks[size_t(i)].key = keys[size_t(i)].data();
        chunks[size_t(i)].text = const_cast<char *>(spaces.constData());
        chunks[size_t(i)].text_length = size_t(spaces.size());
    }
    if (texts)
        png_set_text(png, info, chunks.data(), texts);
    std::vector<png_bytep> rows;
    for (int y = 0; y < size.height(); ++y)
        rows.push_back(image.scanLine(y));
    png_set_rows(png, info, rows.data());
    png_write_png(png, info, PNG_TRANSFORM_IDENTITY, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    return image.convertToFormat(QImage::Format_RGBA8888);
}

// A grey picture with a black square, as a JPEG written by libjpeg with a
// restart marker after every block row, or progressive.
void writeJpeg(const QString &path, QSize size, bool restarts, bool progressive)
{
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(200);
    for (int y = size.height() / 4; y < size.height() * 3 / 4; ++y)
        std::fill_n(image.scanLine(y) + size.width() / 4, size.width() / 2, uchar(0));
    FILE *file = std::fopen(QFile::encodeName(path).constData(), "wb");
    QVERIFY(file);
    jpeg_compress_struct cinfo;
    jpeg_error_mgr errors;
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, file);
    cinfo.image_width = JDIMENSION(size.width());
    cinfo.image_height = JDIMENSION(size.height());
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (restarts)
        cinfo.restart_interval = 1;
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < size.height(); ++y) {
        JSAMPROW row = image.scanLine(y);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(file);
}

// A GIF of one transparent pixel's data that declares a `side` x `side`
// screen and image: what its reader would decode whole.
void writeDeclaringGif(const QString &path, int side)
{
    const char low = char(side & 0xff), high = char(side >> 8);
    QByteArray gif("GIF89a");
    gif += QByteArray() + low + high + low + high + char(0x80) + char(0) + char(0);   // screen, a 2-colour table
    gif += QByteArray(6, '\0');                                                       // the table
    gif += QByteArray(",") + QByteArray(4, '\0') + low + high + low + high + char(0); // the image
    gif += QByteArray() + char(2) + char(2) + char(0x4c) + char(0x01) + char(0) + ';';
    writeTestFile(path, gif);
}

using Setup = std::function<void()>;
using Run = void (*)(const QString &, const QString &, const QString &);

} // namespace

Q_DECLARE_METATYPE(Setup)
Q_DECLARE_METATYPE(Run)

class TestWordCloud : public QObject {
    Q_OBJECT

private slots:
    void sourceText_data()
    {
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("expected");
        const QString lyric = QStringLiteral("lyric");
        QTest::newRow("no rows") << QStringList() << lyric << QStringLiteral("[[]]");
        QTest::newRow("two rows") << QStringList{QStringLiteral("你好"), QStringLiteral("再见")} << lyric
                                  << QStringLiteral("[[{'lyric': '你好'}, {'lyric': '再见'}]]");
        QTest::newRow("artist column") << QStringList{QStringLiteral("Jay")} << QStringLiteral("nickname")
                                       << QStringLiteral("[[{'nickname': 'Jay'}]]");
        QTest::newRow("empty value") << QStringList{QString()} << lyric << QStringLiteral("[[{'lyric': ''}]]");
        QTest::newRow("single quote only")
            << QStringList{QStringLiteral("it's")} << lyric << QStringLiteral("[[{'lyric': \"it's\"}]]");
        QTest::newRow("double quote only")
            << QStringList{QStringLiteral("say \"hi\"")} << lyric << QStringLiteral("[[{'lyric': 'say \"hi\"'}]]");
        QTest::newRow("both quotes") << QStringList{QStringLiteral("it's \"x\"")} << lyric
                                     << QStringLiteral("[[{'lyric': 'it\\'s \"x\"'}]]");
        QTest::newRow("backslash") << QStringList{QStringLiteral("a\\b")} << lyric
                                   << QStringLiteral("[[{'lyric': 'a\\\\b'}]]");
        QTest::newRow("backslash in double quotes")
            << QStringList{QStringLiteral("it's\\")} << lyric << QStringLiteral("[[{'lyric': \"it's\\\\\"}]]");
        QTest::newRow("tab line feed return")
            << QStringList{QStringLiteral("a\tb\nc\rd")} << lyric << QStringLiteral("[[{'lyric': 'a\\tb\\nc\\rd'}]]");
        QTest::newRow("blank and visible characters")
            << QStringList{QStringLiteral("a b é 中 😀 ~")} << lyric << QStringLiteral("[[{'lyric': 'a b é 中 😀 ~'}]]");
        // Cc, Cf, Cs, Co, Cn, Zs, Zl, Zp by the width of their code points.
        QTest::newRow("two-digit escapes")
            << QStringList{QString(QChar(0)) + QStringLiteral("\u0001\u001b\u007f\u0085\u00a0\u00ad")} << lyric
            << QStringLiteral("[[{'lyric': '\\x00\\x01\\x1b\\x7f\\x85\\xa0\\xad'}]]");
        QTest::newRow("four-digit escapes")
            << QStringList{QStringLiteral("\u3000\u2002\u200b\u2028\u2029\ue000\u0378\uffff")} << lyric
            << QStringLiteral("[[{'lyric': '\\u3000\\u2002\\u200b\\u2028\\u2029\\ue000\\u0378\\uffff'}]]");
        QTest::newRow("lone surrogates") << QStringList{QString(QChar(0xD800)) + QChar(0x41) + QChar(0xDC00)} << lyric
                                         << QStringLiteral("[[{'lyric': '\\ud800A\\udc00'}]]");
        QTest::newRow("eight-digit escapes")
            << QStringList{QString::fromUcs4(U"\U000e0001\U000f0000\U0010fffd")} << lyric
            << QStringLiteral("[[{'lyric': '\\U000e0001\\U000f0000\\U0010fffd'}]]");
    }

    void sourceText()
    {
        QFETCH(QStringList, values);
        QFETCH(QString, column);
        QFETCH(QString, expected);
        QCOMPARE(keywordSourceText(values, column), expected);
    }

    void frequencies_data()
    {
        QTest::addColumn<bool>("lyric");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QStringList>("absent");
        QTest::newRow("lyric drops its column and u3000")
            << true << QStringList{QStringLiteral("我爱你\u3000Baby")}
            << QStringList{QStringLiteral("我爱你"), QStringLiteral("Baby")}
            << QStringList{QStringLiteral("lyric"), QStringLiteral("u3000")};
        QTest::newRow("lyric keeps xa0") << true << QStringList{QStringLiteral("我爱你\u00a0Baby")}
                                         << QStringList{QStringLiteral("xa0"), QStringLiteral("Baby")}
                                         << QStringList{QStringLiteral("lyric")};
        QTest::newRow("lyric line feeds removed, not blanked")
            << true << QStringList{QStringLiteral("Lo\nve ab\r\ncd")}
            << QStringList{QStringLiteral("Love"), QStringLiteral("ab"), QStringLiteral("cd")}
            << QStringList{QStringLiteral("Lo"), QStringLiteral("ve")};
        QTest::newRow("artist keeps u3000")
            << false << QStringList{QStringLiteral("周杰伦\u3000Jay")}
            << QStringList{QStringLiteral("u3000"), QStringLiteral("Jay")} << QStringList{QStringLiteral("nickname")};
        QTest::newRow("artist drops no-break spaces")
            << false << QStringList{QStringLiteral("\u00a0Band"), QStringLiteral("A\u00a0Ha")}
            << QStringList{QStringLiteral("Band"), QStringLiteral("AHa")}
            << QStringList{QStringLiteral("xa0"), QStringLiteral("nickname")};
    }

    void frequencies()
    {
        QFETCH(bool, lyric);
        QFETCH(QStringList, values);
        QFETCH(QStringList, present);
        QFETCH(QStringList, absent);
        CloudDir fixture;
        const CloudVariant &variant = lyric ? lyricCloudVariant : artistCloudVariant;
        QList<RowRecord> rows;
        for (const QString &value : values)
            rows.append({{variant.column, value}});
        QStringList words;
        for (const auto &entry : cloudFrequencies(variant, rows))
            words.append(entry.first);
        for (const QString &word : present)
            QVERIFY2(words.contains(word), qPrintable(word + QLatin1String(" missing from ") + words.join(u' ')));
        for (const QString &word : absent)
            QVERIFY2(!words.contains(word), qPrintable(word));
    }

    void sameValueCountsTwice()
    {
        CloudDir fixture;
        const auto row = [](const char *value) {
            return RowRecord{{QStringLiteral("lyric"), QString::fromUtf8(value)}};
        };
        const WordWeights words = cloudFrequencies(lyricCloudVariant, {row("zqxv"), row("zqxv"), row("wbnm")});
        QCOMPARE(words.size(), 2);
        QCOMPARE(words.at(0).first, QStringLiteral("zqxv"));
        QCOMPARE(words.at(0).second, 2 * words.at(1).second);
    }

    void run_data()
    {
        QTest::addColumn<Run>("run");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("shape");
        QTest::addColumn<QString>("font");
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<int>("messages"); // written before the end or the failure
        QTest::addColumn<QString>("error");
        const Run lyric = cloudLyric, artist = cloudArtist;
        const QString heart = QStringLiteral("heart.jpg"), font = QStringLiteral("wqy-microhei.ttc");
        const QString fan = QStringLiteral("fan");
        const Setup none = [] {};
        QTest::newRow("lyric cloud") << lyric << fan << heart << font << none << 6 << QString();
        QTest::newRow("artist cloud") << artist << fan << QStringLiteral("cloud.jpg") << font << none << 6 << QString();
        QTest::newRow("lyric unknown user")
            << lyric << QStringLiteral("nobody") << heart << font << none << 3 << QStringLiteral("lyric");
        QTest::newRow("artist unknown user")
            << artist << QStringLiteral("nobody") << heart << font << none << 3 << QStringLiteral("nickname");
        const auto dropTable = [](const char *table) {
            return Setup([table] {
                writeTestFile(QStringLiteral("drop.sql"), QByteArray("DROP TABLE ") + table + ';');
                runSqlScript(QStringLiteral("data/data.db"), QStringLiteral("drop.sql"));
            });
        };
        QTest::newRow("lyric store fails")
            << lyric << fan << heart << font << dropTable("lyrics") << 2 << QStringLiteral("no such table: lyrics");
        QTest::newRow("artist store fails")
            << artist << fan << heart << font << dropTable("musics") << 2 << QStringLiteral("no such table: musics");
        QTest::newRow("missing shape") << lyric << fan << QStringLiteral("star.jpg") << font << none << 2
                                       << QStringLiteral("./data/wordcloud/shape/star.jpg");
        QTest::newRow("empty shape name")
            << artist << fan << QString() << font << none << 2 << QStringLiteral("./data/wordcloud/shape/");
        QTest::newRow("shape not an image") << lyric << fan << QStringLiteral("bad.jpg") << font << Setup([] {
            writeTestFile(QStringLiteral("data/wordcloud/shape/bad.jpg"), "not a picture");
        }) << 2 << QStringLiteral("bad.jpg");
        // Special files fail at once instead of blocking in their open.
        QTest::newRow("shape a FIFO") << lyric << fan << QStringLiteral("pipe.jpg") << font
                                      << Setup([] { makeFifo("data/wordcloud/shape/pipe.jpg"); }) << 2
                                      << QStringLiteral("./data/wordcloud/shape/pipe.jpg: not a regular file");
        QTest::newRow("font a FIFO") << artist << fan << heart << QStringLiteral("pipe.ttf")
                                     << Setup([] { makeFifo("data/wordcloud/font/pipe.ttf"); }) << 3
                                     << QStringLiteral("./data/wordcloud/font/pipe.ttf: not a regular file");
        QTest::newRow("shape a truncated JPEG") << lyric << fan << QStringLiteral("cut.jpg") << font << Setup([] {
            QFile whole(QStringLiteral("data/wordcloud/shape/heart.jpg"));
            QVERIFY(whole.open(QIODevice::ReadOnly));
            writeTestFile(QStringLiteral("data/wordcloud/shape/cut.jpg"), whole.readAll().chopped(2000));
        }) << 2 << QStringLiteral("cut.jpg: the JPEG data ends early (truncated file)");
        QTest::newRow("shape larger than the bound")
            << artist << fan << QStringLiteral("wide.png") << font
            << Setup([] { writeShape(QStringLiteral("data/wordcloud/shape/wide.png"), QSize(30001, 8), "png"); }) << 2
            << QStringLiteral("wide.png: 30001x8 pixels, more than 30000 a side");
        QTest::newRow("top-down BMP taller than the bound")
            << lyric << fan << QStringLiteral("tall.bmp") << font << Setup([] {
                   writeShape(QStringLiteral("data/wordcloud/shape/tall.bmp"), QSize(8, 8), "bmp");
                   setBmpHeight(QStringLiteral("data/wordcloud/shape/tall.bmp"), -30001);
               })
            << 2 << QStringLiteral("tall.bmp: 8x30001 pixels, more than 30000 a side");
        // So many words that "lyric" is not among the heaviest 1000: nothing
        // to drop, and the cloud is drawn.
        QTest::newRow("lyric not among the keywords") << lyric << QStringLiteral("wordy") << heart << font << Setup([] {
            QStringList words;
            for (int i = 0; i < 2000; ++i)
                words << QStringLiteral("zq%1x zq%1x").arg(i);
            insert_music(QStringLiteral("wordy"), QStringLiteral("77"), QStringLiteral("s"), QStringLiteral("a"));
            insert_lyric(QStringLiteral("77"), words.join(QLatin1Char(' ')));
        }) << 6 << QString();
        QTest::newRow("missing font") << lyric << fan << heart << QStringLiteral("none.ttf") << none << 3
                                      << QStringLiteral(
                                             "cannot open font file \"./data/wordcloud/font/none.ttf\": no such file");
        QTest::newRow("empty font name") << artist << fan << heart << QString() << none << 3
                                         << QStringLiteral(
                                                "cannot open font file \"./data/wordcloud/font/\": no such file");
        QTest::newRow("font not a font") << lyric << fan << heart << QStringLiteral("bad.ttf") << Setup([] {
            writeTestFile(QStringLiteral("data/wordcloud/font/bad.ttf"), "not a font");
        }) << 3 << QStringLiteral("cannot open font file \"./data/wordcloud/font/bad.ttf\": not a font");
        const QString noWords = QStringLiteral("no words to draw in the word cloud");
        QTest::newRow("lyric all values empty")
            << lyric << QStringLiteral("blank") << heart << font << none << 3 << noWords;
        QTest::newRow("artist all values empty")
            << artist << QStringLiteral("blank") << heart << font << none << 3 << noWords;
        QTest::newRow("output not writable")
            << lyric << fan << heart << font
            << Setup([] { QDir().mkpath(QStringLiteral("data/wordcloud/fan_lyricCloud.png/inside")); }) << 3
            << QStringLiteral(
                   "cannot write word cloud \"./data/wordcloud/fan_lyricCloud.png\": Filename refers to a directory");
        const QString badId = QStringLiteral("cannot name a cloud image");
        QTest::newRow("id with slash") << lyric << QStringLiteral("../fan") << heart << font << none << 3 << badId;
        QTest::newRow("id with backslash") << artist << QStringLiteral("a\\fan") << heart << font << none << 3 << badId;
        QTest::newRow("id with dots") << lyric << QStringLiteral("..") << heart << font << none << 3 << badId;
        QTest::newRow("id with NUL") << lyric << QStringLiteral("fan") + QChar(0) << heart << font << none << 3
                                     << badId;
        // 241 bytes and the 15 of "_lyricCloud.png" are one more than a name may hold.
        QTest::newRow("id too long") << lyric << QString(241, QLatin1Char('1')) << heart << font << none << 3 << badId;
    }

    void run()
    {
        QFETCH(Run, run);
        QFETCH(QString, user);
        QFETCH(QString, shape);
        QFETCH(QString, font);
        QFETCH(Setup, setup);
        QFETCH(int, messages);
        QFETCH(QString, error);
        CloudDir fixture;
        setup();
        const QString image = QStringLiteral("data/wordcloud/") + user
            + (run == cloudLyric ? QStringLiteral("_lyricCloud.png") : QStringLiteral("_artistCloud.png"));
        const bool failing = messages < 6;
        // An earlier cloud wherever the id can name one.
        if (failing && !user.contains(QLatin1Char('/')) && !user.contains(QChar(0)) && user.size() < 200
            && !QFileInfo(image).isDir() && !QFileInfo(image).isSymLink())
            writeTestFile(image, "an earlier cloud");
        const auto before = dataFolder();

        ConsoleCapture capture;
        QString failure;
        try {
            run(user, shape, font);
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        const QStringList &all = run == cloudLyric ? lyricMessages : artistMessages;
        QCOMPARE(capture.lines(), all.mid(0, messages));
        if (failing) {
            QVERIFY2(!failure.isEmpty(), "the run did not fail");
            QVERIFY2(failure.contains(error), qPrintable(failure));
            QCOMPARE(dataFolder(), before);
        } else {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QImageReader reader(image);
            QCOMPARE(reader.format(), QByteArray("png"));
            QVERIFY(reader.size().width() > 0 && reader.size().width() % 16 == 0);
        }
    }

    // A cloud image that is a symbolic link is written through it only to a
    // regular file inside the working folder; any other link is refused,
    // naming it, and nothing is written.
    void imageBehindLink_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("refusal"); // empty: written through
        const QString link = QStringLiteral("refusing to replace ./data/wordcloud/fan_lyricCloud.png: ");
        QTest::newRow("a regular file inside") << QStringLiteral("data/kept.png") << QString();
        QTest::newRow("out of the folder")
            << QStringLiteral("/dev/null") << link + QStringLiteral("a symbolic link out of");
        QTest::newRow("a FIFO inside") << QStringLiteral("data/pipe") << link + QStringLiteral("a symbolic link to ");
        QTest::newRow("nothing") << QStringLiteral("data/gone.png")
                                 << link + QStringLiteral("a symbolic link to nothing");
    }

    void imageBehindLink()
    {
        QFETCH(QString, target);
        QFETCH(QString, refusal);
        CloudDir fixture;
        const QString image = QStringLiteral("data/wordcloud/fan_lyricCloud.png");
        if (target.endsWith(QLatin1String("pipe")))
            makeFifo("data/pipe");
        else if (target.endsWith(QLatin1String("kept.png")))
            writeTestFile(target, "an earlier cloud");
        const QString absolute = QDir::isAbsolutePath(target) ? target : QFileInfo(target).absoluteFilePath();
        QVERIFY(QFile::link(absolute, image));
        const auto before = dataFolder();
        ConsoleCapture capture;
        QString failure;
        try {
            cloudLyric(QStringLiteral("fan"), QStringLiteral("heart.jpg"), QStringLiteral("wqy-microhei.ttc"));
        } catch (const std::exception &e) {
            failure = QString::fromUtf8(e.what());
        }
        QVERIFY(QFileInfo(image).isSymLink());
        if (refusal.isEmpty()) {
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
            QCOMPARE(QImageReader(target).format(), QByteArray("png"));
        } else {
            QVERIFY2(failure.startsWith(refusal), qPrintable(failure));
            QCOMPARE(capture.lines(), lyricMessages.mid(0, 3));
            QCOMPARE(dataFolder(), before);
        }
    }

    // Words the font has no glyphs for are left out of the picture, and one
    // line after the middle message says how many; a font that draws them
    // all adds no line.
    void skippedWordsReported_data()
    {
        QTest::addColumn<QString>("lyric");
        QTest::addColumn<QString>("font");
        QTest::addColumn<QString>("skipped"); // the extra line, empty for none
        const QString latin = QStringLiteral("DejaVuSans.ttf"), cjk = QStringLiteral("wqy-microhei.ttc");
        const QString three = QStringLiteral("sunny sunny day 晴天 故事 朋友"), one = QStringLiteral("sunny day 朋友");
        QTest::newRow("three words without glyphs")
            << three << latin << QStringLiteral("skipped 3 words the font cannot draw");
        QTest::newRow("one word without glyphs")
            << one << latin << QStringLiteral("skipped 1 word the font cannot draw");
        QTest::newRow("every word drawable") << three << cjk << QString();
    }

    void skippedWordsReported()
    {
        QFETCH(QString, lyric);
        QFETCH(QString, font);
        QFETCH(QString, skipped);
        CloudDir fixture;
        QVERIFY(QFile::copy(QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                            QStringLiteral("data/wordcloud/font/DejaVuSans.ttf")));
        insert_music(QStringLiteral("mixed"), QStringLiteral("50"), QStringLiteral("s"), QStringLiteral("a"));
        insert_lyric(QStringLiteral("50"), lyric);
        ConsoleCapture capture;
        cloudLyric(QStringLiteral("mixed"), QStringLiteral("heart.jpg"), font);
        QStringList expected = lyricMessages;
        if (!skipped.isEmpty())
            expected.insert(3, skipped);
        QCOMPARE(capture.lines(), expected);
        QVERIFY(QImageReader(QStringLiteral("data/wordcloud/mixed_lyricCloud.png")).size().isValid());
    }

    // A shape larger than the canvas is decoded at its size fitted into the
    // canvas, keeping its aspect; smaller ones as they are. A top-down BMP
    // is declared with a negative height by Qt's reader.
    void shapeFittedIntoCanvas_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QSize>("decoded");
        for (const char *format : {"png", "jpg", "bmp", "top-down bmp"}) {
            QTest::addRow("%s twice the canvas", format)
                << QSize(3840, 2160) << QByteArray(format) << QSize(1920, 1080);
            QTest::addRow("%s wide", format) << QSize(4000, 1000) << QByteArray(format) << QSize(1920, 480);
            QTest::addRow("%s tall", format) << QSize(1000, 4000) << QByteArray(format) << QSize(270, 1080);
            QTest::addRow("%s one pixel too high", format)
                << QSize(1000, 1081) << QByteArray(format) << QSize(999, 1080);
            QTest::addRow("%s inside", format) << QSize(1200, 800) << QByteArray(format) << QSize(1200, 800);
            QTest::addRow("%s a sliver", format) << QSize(8000, 2) << QByteArray(format) << QSize(1920, 1);
        }
    }

    void shapeFittedIntoCanvas()
    {
        QFETCH(QSize, size);
        QFETCH(QByteArray, format);
        QFETCH(QSize, decoded);
        const bool topDown = format == "top-down bmp";
        if (topDown)
            format = "bmp";
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shape.") + QString::fromLatin1(format));
        writeShape(path, size, format.constData());
        if (topDown)
            makeTopDown(path);
        const QImage shape = readShape(path);
        QCOMPARE(shape.size(), decoded);
        if (decoded.height() < 4)
            return; // a sliver averages the square with the white
        // The middle is still the black square.
        QCOMPARE(qGray(shape.pixel(decoded.width() / 2, decoded.height() / 2)) < 64, true);
        QCOMPARE(qGray(shape.pixel(2, 2)) > 192, true);
    }

    // A PNG larger than the canvas is decoded row by row into the fitted
    // size: close to what scaling the whole picture gives, channel by
    // channel, interlaced or not.
    void largePngAsScaled_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("interlaced");
        QTest::addColumn<bool>("alpha");
        QTest::newRow("twice the canvas") << QSize(3840, 2160) << false << true;
        QTest::newRow("twice the canvas, interlaced") << QSize(3840, 2160) << true << true;
        QTest::newRow("odd factor, interlaced") << QSize(4001, 1003) << true << true;
        QTest::newRow("tall") << QSize(1000, 3333) << false << true;
        QTest::newRow("twice the canvas, RGB") << QSize(3840, 2160) << false << false;
        QTest::newRow("odd factor, RGB interlaced") << QSize(4001, 1003) << true << false;
    }

    void largePngAsScaled()
    {
        QFETCH(QSize, size);
        QFETCH(bool, interlaced);
        QFETCH(bool, alpha);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shape.png"));
        const QImage whole = writePattern(path, size, interlaced, alpha);
        const QImage ours = readShape(path).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const QImage scaled =
            whole.scaled(size.scaled(cloudCanvas, Qt::KeepAspectRatio), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QCOMPARE(ours.size(), scaled.size());
        double total = 0;
        int worst = 0;
        for (int y = 0; y < ours.height(); ++y) {
            const QRgb *a = reinterpret_cast<const QRgb *>(ours.constScanLine(y));
            const QRgb *b = reinterpret_cast<const QRgb *>(scaled.constScanLine(y));
            for (int x = 0; x < ours.width(); ++x)
                for (int shift : {0, 8, 16, 24}) {
                    const int d = qAbs(int((a[x] >> shift) & 0xFF) - int((b[x] >> shift) & 0xFF));
                    total += d;
                    worst = qMax(worst, d);
                }
        }
        const double mean = total / (4.0 * ours.width() * ours.height());
        QVERIFY2(mean < 1.5, qPrintable(QStringLiteral("mean difference %1").arg(mean)));
        QVERIFY2(worst < 160, qPrintable(QStringLiteral("largest difference %1").arg(worst)));
    }

    void truncatedLargePng()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("shape.png"));
        writePattern(path, QSize(3840, 2160), false);
        QVERIFY(QFile::resize(path, QFileInfo(path).size() / 2));
        try {
            readShape(path);
            QFAIL("a truncated PNG was read");
        } catch (const CloudError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("cannot read the shape image ") + path
                                                            + QStringLiteral(": ")),
                     e.what());
        }
    }

    // Shapes whose bytes declare far more than they hold: the text chunks of
    // a PNG are left unread (Qt's reader unpacks them all, each a megabyte,
    // and keeps them in the image's texts), while formats that are decoded
    // whole, and progressive JPEGs, are refused past four canvases with what
    // to use instead. A JPEG with a restart marker after every block row is
    // whole.
    void shapesWithinTheirCost_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<Setup>("write");
        QTest::addColumn<QSize>("decoded"); // invalid: refused
        QTest::addColumn<QString>("refusal");
        QTest::newRow("PNG with 20 MB of text") << QStringLiteral("text.png") << Setup([] {
            writePattern(QStringLiteral("text.png"), QSize(640, 480), false, false, 20);
        }) << QSize(640, 480) << QString();
        QTest::newRow("PNG with little text") << QStringLiteral("note.png") << Setup([] {
            writePattern(QStringLiteral("note.png"), QSize(640, 480), false, false, 0);
        }) << QSize(640, 480) << QString();
        QTest::newRow("JPEG with restart markers") << QStringLiteral("restarts.jpg") << Setup([] {
            writeJpeg(QStringLiteral("restarts.jpg"), QSize(1000, 700), true, false);
        }) << QSize(1000, 700) << QString();
        QTest::newRow("JPEG with restart markers, fitted") << QStringLiteral("restarts.jpg") << Setup([] {
            writeJpeg(QStringLiteral("restarts.jpg"), QSize(3840, 2160), true, false);
        }) << QSize(1920, 1080) << QString();
        // Its coefficients take 2 bytes a pixel: 4064x4064 are just within
        // four canvases, 4096x4096 just past them.
        QTest::newRow("progressive JPEG within the bound") << QStringLiteral("progressive.jpg") << Setup([] {
            writeJpeg(QStringLiteral("progressive.jpg"), QSize(4064, 4064), false, true);
        }) << QSize(1080, 1080) << QString();
        QTest::newRow("progressive JPEG past the bound")
            << QStringLiteral("progressive.jpg")
            << Setup([] { writeJpeg(QStringLiteral("progressive.jpg"), QSize(4096, 4096), false, true); }) << QSize()
            << QStringLiteral(
                   "progressive.jpg: a progressive JPEG of 4096x4096 pixels, which is decoded whole in 32 MB, "
                   "more than 31 MB: save it as a baseline JPEG or as PNG");
        QTest::newRow("GIF declaring 16000x16000")
            << QStringLiteral("huge.gif") << Setup([] { writeDeclaringGif(QStringLiteral("huge.gif"), 16000); })
            << QSize()
            << QStringLiteral("huge.gif: 16000x16000 pixels in a GIF shape, which is decoded whole, more than 8294400: "
                              "save it as PNG or JPEG, which are read at the canvas size");
        QTest::newRow("BMP declaring 16000x16000")
            << QStringLiteral("huge.bmp") << Setup([] {
                   writeShape(QStringLiteral("huge.bmp"), QSize(8, 8), "bmp");
                   setBmpField(QStringLiteral("huge.bmp"), 18, 16000);
                   setBmpField(QStringLiteral("huge.bmp"), 22, 16000);
               })
            << QSize()
            << QStringLiteral("huge.bmp: 16000x16000 pixels in a BMP shape, which is decoded whole, more than 8294400: "
                              "save it as PNG or JPEG, which are read at the canvas size");
        QTest::newRow("BMP a column past four canvases")
            << QStringLiteral("wider.bmp") << Setup([] {
                   writeShape(QStringLiteral("wider.bmp"), QSize(8, 8), "bmp");
                   setBmpField(QStringLiteral("wider.bmp"), 18, 3841);
                   setBmpField(QStringLiteral("wider.bmp"), 22, 2160);
               })
            << QSize()
            << QStringLiteral("wider.bmp: 3841x2160 pixels in a BMP shape, which is decoded whole, more than 8294400: "
                              "save it as PNG or JPEG, which are read at the canvas size");
        QTest::newRow("BMP of four canvases") << QStringLiteral("four.bmp") << Setup([] {
            writeShape(QStringLiteral("four.bmp"), QSize(3840, 2160), "bmp");
        }) << QSize(1920, 1080) << QString();
    }

    void shapesWithinTheirCost()
    {
        QFETCH(QString, name);
        QFETCH(Setup, write);
        QFETCH(QSize, decoded);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        write();
        try {
            const QImage shape = readShape(name);
            QVERIFY2(refusal.isEmpty(), "not refused");
            QCOMPARE(shape.size(), decoded);
            QVERIFY2(shape.textKeys().isEmpty(), qPrintable(shape.textKeys().join(u' ')));
            if (name.endsWith(QLatin1String(".jpg"))) {
                // The square's middle is black, the corner grey down to the last block row.
                QVERIFY(qGray(shape.pixel(decoded.width() / 2, decoded.height() / 2)) < 32);
                QVERIFY(qAbs(qGray(shape.pixel(decoded.width() - 2, decoded.height() - 2)) - 200) < 16);
            }
        } catch (const CloudError &e) {
            QVERIFY2(!refusal.isEmpty(), e.what());
            QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("cannot read the shape image ") + refusal);
            QCOMPARE(e.kind(), CloudError::Kind::Shape);
        }
    }

    // Two overlapping runs on job threads, for two users with the same rows,
    // give the same picture.
    void overlappingRunsDrawTheSamePicture()
    {
        CloudDir fixture;
        CloudDir::addUser(QStringLiteral("twin"), 101);
        ConsoleCapture capture;
        QString failures;
        QMutex mutex;
        const auto job = [&](const QString &user) {
            return QThread::create([&, user] {
                try {
                    cloudLyric(user, QStringLiteral("music.jpg"), QStringLiteral("wqy-microhei.ttc"));
                } catch (const std::exception &e) {
                    QMutexLocker lock(&mutex);
                    failures += QString::fromUtf8(e.what());
                }
            });
        };
        std::unique_ptr<QThread> a(job(QStringLiteral("fan"))), b(job(QStringLiteral("twin")));
        a->start();
        b->start();
        QVERIFY(a->wait(120000) && b->wait(120000));
        QVERIFY2(failures.isEmpty(), qPrintable(failures));
        const auto bytes = [](const QString &path) {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        };
        const QByteArray first = bytes(QStringLiteral("data/wordcloud/fan_lyricCloud.png"));
        QVERIFY(!first.isEmpty());
        QVERIFY(first == bytes(QStringLiteral("data/wordcloud/twin_lyricCloud.png")));
    }
};

SONGLOOM_TEST_MAIN(TestWordCloud)
#include "test_word_cloud.moc"
