// The keyword engine alone: the extractor, the segmenter against cppjieba
// and the dictionary image.
#include "keywords/keywords.h"
#include "keywords/segmenter_image.h"
#include "keywords/text_formats.h"
#include "keyword_checks.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace {

// A dictionary folder small enough to compute weights by hand: five words,
// idf 8, 6, 1, 2, 3 (median 3), and the shipped HMM model.
void writeTinyDictionaries(const QString &folder, const QStringList &skip = {})
{
    const auto write = [&](const QString &name, const QByteArray &content) {
        if (skip.contains(name))
            return;
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    };
    write(QStringLiteral("jieba.dict.utf8"), "中国 100 ns\n你好 100 l\n再见 100 v\n天空 100 n\n大海 100 n\n");
    write(QStringLiteral("idf.utf8"), "中国 8.0\n你好 6.0\n再见 1.0\n天空 2.0\n大海 3.0\n");
    if (!skip.contains(QStringLiteral("hmm_model.utf8")))
        QVERIFY(QFile::copy(sourceTreePath(QStringLiteral("data/jieba/hmm_model.utf8")),
                            QDir(folder).filePath(QStringLiteral("hmm_model.utf8"))));
}

void rewrite(const QString &path, const QByteArray &content)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(content), qint64(content.size()));
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestKeywords : public QObject {
    Q_OBJECT

    QTemporaryDir m_tiny;
    std::unique_ptr<KeywordExtractor> m_extractor;

private slots:
    void initTestCase()
    {
        writeTinyDictionaries(m_tiny.path());
        m_extractor = std::make_unique<KeywordExtractor>(m_tiny.path());
    }

    // A FIFO in a text file's place is never opened: it would block.
    void missingDictionary_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("instead");
        QTest::addColumn<QString>("description");
        for (const char *name : {"jieba.dict.utf8", "hmm_model.utf8", "idf.utf8"}) {
            QTest::addRow("%s missing", name) << QString::fromLatin1(name) << "nothing"
                                              << " is missing";
            QTest::addRow("%s a folder", name) << QString::fromLatin1(name) << "folder"
                                               << ": is a directory";
            QTest::addRow("%s a FIFO", name) << QString::fromLatin1(name) << "fifo"
                                             << ": not a regular file";
        }
    }

    void missingDictionary()
    {
        QFETCH(QString, file);
        QFETCH(QString, instead);
        QFETCH(QString, description);
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path(), {file});
        const QString path = QDir(folder.path()).filePath(file);
        if (instead == QLatin1String("folder"))
            QVERIFY(QDir(folder.path()).mkdir(file));
        else if (instead == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        try {
            KeywordExtractor extractor(folder.path());
            QFAIL("loaded without a dictionary");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).endsWith(path + description), e.what());
        }
    }

    void extract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WordWeights>("expected");
        // Idf: 中国 8, 你好 6, 再见 1, unknown words the median 3.
        QTest::newRow("count / total x idf") << QStringLiteral("中国中国你好 abc 再见")
                                             << WordWeights{{QStringLiteral("中国"), 2.0 / 5 * 8},
                                                            {QStringLiteral("你好"), 1.0 / 5 * 6},
                                                            {QStringLiteral("abc"), 1.0 / 5 * 3},
                                                            {QStringLiteral("再见"), 1.0 / 5 * 1}};
        QTest::newRow("single characters are not counted")
            << QStringLiteral("x 中国 y z") << WordWeights{{QStringLiteral("中国"), 8.0}};
        // Equal weights keep the order of first appearance, not the words' order.
        QTest::newRow("separators") << QStringLiteral("zz:yy,xx{ww}vv[uu]tt'ss\"rr qq\\pp")
                                    << WordWeights{{QStringLiteral("zz"), 3.0 / 11}, {QStringLiteral("yy"), 3.0 / 11},
                                                   {QStringLiteral("xx"), 3.0 / 11}, {QStringLiteral("ww"), 3.0 / 11},
                                                   {QStringLiteral("vv"), 3.0 / 11}, {QStringLiteral("uu"), 3.0 / 11},
                                                   {QStringLiteral("tt"), 3.0 / 11}, {QStringLiteral("ss"), 3.0 / 11},
                                                   {QStringLiteral("rr"), 3.0 / 11}, {QStringLiteral("qq"), 3.0 / 11},
                                                   {QStringLiteral("pp"), 3.0 / 11}};
        QTest::newRow("escape residues") << QStringLiteral("\\u3000Baby\\xa0ok\\U0001f600go\\tab")
                                         << WordWeights{{QStringLiteral("u3000"), 3.0 / 7},
                                                        {QStringLiteral("Baby"), 3.0 / 7},
                                                        {QStringLiteral("xa0"), 3.0 / 7},
                                                        {QStringLiteral("ok"), 3.0 / 7},
                                                        {QStringLiteral("U0001f600"), 3.0 / 7},
                                                        {QStringLiteral("go"), 3.0 / 7},
                                                        {QStringLiteral("ab"), 3.0 / 7}};
        QTest::newRow("escaped backslash starts no escape")
            << QStringLiteral("\\\\u3000Baby \\'s") << WordWeights{{QStringLiteral("u3000Baby"), 3.0}};
        QTest::newRow("ASCII runs stay whole") << QStringLiteral("2pac 4ever中国 x1y2 a.b")
                                               << WordWeights{{QStringLiteral("中国"), 1.0 / 4 * 8},
                                                              {QStringLiteral("2pac"), 3.0 / 4},
                                                              {QStringLiteral("4ever"), 3.0 / 4},
                                                              {QStringLiteral("x1y2"), 3.0 / 4}};
        QTest::newRow("too few hex digits") << QStringLiteral("\\u30ok") << WordWeights{{QStringLiteral("u30ok"), 3.0}};
        QTest::newRow("framing only") << QStringLiteral("[[]]") << WordWeights{};
        QTest::newRow("empty") << QString() << WordWeights{};
    }

    void extract()
    {
        QFETCH(QString, text);
        QFETCH(WordWeights, expected);
        const WordWeights actual = m_extractor->extract(text, 1000);
        QCOMPARE(words(actual), words(expected));
        for (int i = 0; i < actual.size(); ++i)
            QVERIFY2(qAbs(actual.at(i).second - expected.at(i).second) < 1e-12, qPrintable(actual.at(i).first));
    }

    // Whatever happened to the image since it was written, the extractor
    // reads the text files as they are now, says so when the image was
    // damaged, and leaves a good image behind.
    void imageRebuilt_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("word"); // the heaviest of "中国中国你好 abc 再见"
        QTest::addColumn<double>("weight");
        const QString china = QStringLiteral("中国");
        const double before = 2.0 / 5 * 8;
        QTest::newRow("missing") << "missing" << false << china << before;
        QTest::newRow("empty") << "empty" << true << china << before;
        QTest::newRow("truncated to a few bytes") << "truncate 10" << true << china << before;
        QTest::newRow("truncated by one word") << "truncate -8" << true << china << before;
        QTest::newRow("extended") << "extend" << true << china << before;
        QTest::newRow("byte flipped in the header") << "flip 12" << true << china << before;
        QTest::newRow("byte flipped in the tables") << "flip 300000" << true << china << before;
        QTest::newRow("last byte flipped") << "flip -1" << true << china << before;
        QTest::newRow("not an image") << "text" << true << china << before;
        QTest::newRow("idf edited, same size") << "idf" << false << china << 2.0 / 5 * 9;
        QTest::newRow("idf edited, same size, same second") << "idf-ns" << false << china << 2.0 / 5 * 9;
        QTest::newRow("text files copied, content kept") << "touch" << false << china << before;
        // The new word has no idf: the median, 3; 你好 6 comes first.
        QTest::newRow("dictionary grown") << "dictionary" << false << QStringLiteral("你好") << 1.0 / 4 * 6;
    }

    void imageRebuilt()
    {
        QFETCH(QString, damage);
        QFETCH(bool, warns);
        QFETCH(QString, word);
        QFETCH(double, weight);
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path());
        const QString image = SegmenterImage::imagePath(folder.path());
        QVERIFY(!SegmenterImage::open(folder.path())->readFromFile()); // compiled, and written
        QVERIFY(SegmenterImage::open(folder.path())->readFromFile());
        const QByteArray original = contents(image);
        QByteArray bytes = original;

        const QString how = damage.section(QLatin1Char(' '), 0, 0);
        const int at = damage.section(QLatin1Char(' '), 1).toInt();
        if (how == QLatin1String("missing")) {
            QVERIFY(QFile::remove(image));
        } else if (how == QLatin1String("empty") || how == QLatin1String("truncate")) {
            QVERIFY(QFile::resize(image, how == QLatin1String("empty") ? 0 : at > 0 ? at : bytes.size() + at));
        } else if (how == QLatin1String("extend")) {
            rewrite(image, bytes + QByteArray(8, '\0'));
        } else if (how == QLatin1String("flip")) {
            bytes[at >= 0 ? at : bytes.size() + at] = char(bytes[at >= 0 ? at : bytes.size() + at] ^ 0x10);
            rewrite(image, bytes);
        } else if (how == QLatin1String("text")) {
            rewrite(image, "中国 8.0\n");
        } else {
            // An edit that keeps the size shows in the modification time,
            // to the nanosecond.
            const bool idf = how.startsWith(QLatin1String("idf"));
            const QString path =
                QDir(folder.path()).filePath(idf ? QStringLiteral("idf.utf8") : QStringLiteral("jieba.dict.utf8"));
            struct stat before {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &before), 0);
            QByteArray text = contents(path);
            if (idf)
                text.replace("中国 8.0", "中国 9.0");
            else if (how == QLatin1String("dictionary"))
                text += "中国中国 100 n\n";
            rewrite(path, text);
            if (how == QLatin1String("idf-ns")) {
                const timespec times[2] = {{0, UTIME_OMIT}, {before.st_mtim.tv_sec, before.st_mtim.tv_nsec ^ 1}};
                QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
                struct stat after {};
                QCOMPARE(::stat(QFile::encodeName(path).constData(), &after), 0);
                if (after.st_mtim.tv_nsec != (before.st_mtim.tv_nsec ^ 1))
                    QSKIP("the file system keeps no nanoseconds");
            } else {
                QFile file(path);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
            }
        }
        if (warns)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("^segmenter image .*segmenter.image is "
                                                                   "(empty|too short|truncated or extended|"
                                                                   "damaged.*|not a segmenter image): "
                                                                   "compiling it again$")));
        const KeywordExtractor extractor(folder.path());
        const WordWeights keywords = extractor.extract(QStringLiteral("中国中国你好 abc 再见"), 10);
        QVERIFY(!keywords.isEmpty());
        QCOMPARE(keywords.first(), qMakePair(word, weight));
        QCOMPARE(words(keywords).mid(1),
                 how == QLatin1String("dictionary")
                     ? (QStringList{QStringLiteral("中国中国"), QStringLiteral("abc"), QStringLiteral("再见")})
                     : (QStringList{QStringLiteral("你好"), QStringLiteral("abc"), QStringLiteral("再见")}));
        QVERIFY(SegmenterImage::open(folder.path())->readFromFile());
        // The same text files give the same image, byte for byte; a copy of
        // them (another time, the same content) keeps the image as it was.
        QCOMPARE(contents(image) == original,
                 !how.startsWith(QLatin1String("idf")) && how != QLatin1String("dictionary"));
    }

    // Only a regular file is read or replaced, through a link only when the
    // link leads to a regular file inside the working folder. Anything else
    // in the image's place fails the load at once, naming it, and stays as
    // it was; nothing blocks on a FIFO.
    void imageInTheWay_data()
    {
        QTest::addColumn<QString>("thing");
        QTest::addColumn<QString>("refusal"); // after "refusing to replace ./data/jieba/segmenter.image: "
        QTest::newRow("folder") << "folder"
                                << "not a regular file";
        QTest::newRow("FIFO") << "fifo"
                              << "not a regular file";
        QTest::newRow("link to nothing") << "dangling"
                                         << "a symbolic link to nothing";
        QTest::newRow("link out of the working folder") << "outside"
                                                        << "a symbolic link out of .+, to .+/elsewhere.image";
        QTest::newRow("link to a FIFO") << "to fifo"
                                        << "a symbolic link to .+/pipe, not a regular file";
        QTest::newRow("link to a regular file inside") << "inside"
                                                       << "";
    }

    void imageInTheWay()
    {
        QFETCH(QString, thing);
        QFETCH(QString, refusal);
        QTemporaryDir work, elsewhere;
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(previous); });
        QVERIFY(QDir().mkpath(QStringLiteral("data/jieba")));
        writeTinyDictionaries(QStringLiteral("data/jieba"));
        const QString image = QStringLiteral("./data/jieba/segmenter.image");
        const QByteArray pipe = QFile::encodeName(work.filePath(QStringLiteral("pipe")));
        const QString inside = work.filePath(QStringLiteral("inside.image"));
        const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("elsewhere.image"));
        rewrite(outside, "not ours");
        if (thing == QLatin1String("folder"))
            QVERIFY(QDir().mkdir(image));
        else if (thing == QLatin1String("fifo"))
            QCOMPARE(::mkfifo(QFile::encodeName(image).constData(), 0600), 0);
        else if (thing == QLatin1String("dangling"))
            QVERIFY(QFile::link(work.filePath(QStringLiteral("nothing")), image));
        else if (thing == QLatin1String("outside"))
            QVERIFY(QFile::link(outside, image));
        else if (thing == QLatin1String("to fifo"))
            QVERIFY(::mkfifo(pipe.constData(), 0600) == 0 && QFile::link(QString::fromLocal8Bit(pipe), image));
        else
            QVERIFY(QFile(inside).open(QIODevice::WriteOnly) && QFile::link(inside, image));
        const QFileInfo before(image);

        if (refusal.isEmpty()) {
            QTest::ignoreMessage(QtWarningMsg,
                                 "segmenter image ./data/jieba/segmenter.image is empty: compiling it again");
            const KeywordExtractor extractor(QStringLiteral("./data/jieba"));
            QCOMPARE(words(extractor.extract(QStringLiteral("中国中国你好"), 10)),
                     (QStringList{QStringLiteral("中国"), QStringLiteral("你好")}));
            QVERIFY(QFileInfo(image).isSymLink());
            QVERIFY(SegmenterImage::open(QStringLiteral("./data/jieba"))->readFromFile());
            QVERIFY(QFileInfo(inside).size() > 0);
            return;
        }
        try {
            const KeywordExtractor extractor(QStringLiteral("./data/jieba"));
            QFAIL("loaded with something in the image's place");
        } catch (const KeywordError &e) {
            const QString expected = QStringLiteral("refusing to replace ./data/jieba/segmenter.image: ") + refusal;
            QVERIFY2(QRegularExpression(QStringLiteral("^") + expected + QStringLiteral("$"))
                         .match(QString::fromUtf8(e.what()))
                         .hasMatch(),
                     e.what());
        }
        const QFileInfo after(image);
        QCOMPARE(after.isSymLink(), before.isSymLink());
        QCOMPARE(after.isDir(), before.isDir());
        QCOMPARE(after.symLinkTarget(), before.symLinkTarget());
        QCOMPARE(contents(outside), QByteArray("not ours"));
        QCOMPARE(QDir(QStringLiteral("data/jieba"))
                     .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("hmm_model.utf8"), QStringLiteral("idf.utf8"),
                              QStringLiteral("jieba.dict.utf8"), QStringLiteral("segmenter.image")}));
    }

    // The image is read once: a rewrite of the file meanwhile, cut short or
    // grown, changes nothing for the tables in use.
    void imageRewrittenWhileInUse()
    {
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path());
        QVERIFY(!SegmenterImage::open(folder.path())->readFromFile()); // compiled and written: the next load reads it
        const KeywordExtractor extractor(folder.path());
        const QString image = SegmenterImage::imagePath(folder.path());
        const WordWeights before = extractor.extract(QStringLiteral("中国中国你好 abc 再见"), 10);
        QVERIFY(QFile::resize(image, 0));
        QCOMPARE(extractor.extract(QStringLiteral("中国中国你好 abc 再见"), 10), before);
        rewrite(image, QByteArray(1 << 20, 'x'));
        QCOMPARE(extractor.extract(QStringLiteral("中国中国你好 abc 再见"), 10), before);
    }

    // The build-time way: an image compiled into a file of one's choice is
    // the one a later load reads; an unwritable place is an error.
    void compileToFile()
    {
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path());
        SegmenterImage::compileToFile(folder.path(), SegmenterImage::imagePath(folder.path()));
        QVERIFY(SegmenterImage::open(folder.path())->readFromFile());
        const QString nowhere = QDir(folder.path()).filePath(QStringLiteral("no/such/folder/segmenter.image"));
        try {
            SegmenterImage::compileToFile(folder.path(), nowhere);
            QFAIL("wrote into a folder that does not exist");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("cannot write segmenter image ") + nowhere
                                                            + QStringLiteral(": ")),
                     e.what());
        }
    }

    void malformedTextFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("description");
        QTest::newRow("dictionary: two columns") << "jieba.dict.utf8" << QByteArray("中国 100 ns\n你好 100\n")
                                                 << "jieba.dict.utf8 line 2: not \"word frequency tag\"";
        QTest::newRow("dictionary: frequency") << "jieba.dict.utf8" << QByteArray("中国 many ns\n")
                                               << "jieba.dict.utf8 line 1: not \"word frequency tag\"";
        QTest::newRow("dictionary: zero")
            << "jieba.dict.utf8" << QByteArray("中国 0 ns\n") << "jieba.dict.utf8 line 1: not \"word frequency tag\"";
        QTest::newRow("dictionary: blank line") << "jieba.dict.utf8" << QByteArray("中国 100 ns\n\n你好 100 l\n")
                                                << "jieba.dict.utf8 line 2: not \"word frequency tag\"";
        QTest::newRow("dictionary: not UTF-8") << "jieba.dict.utf8" << QByteArray("\xff\xfe 100 ns\n")
                                               << "jieba.dict.utf8 line 1: not \"word frequency tag\"";
        QTest::newRow("dictionary: empty") << "jieba.dict.utf8" << QByteArray() << "jieba.dict.utf8 holds no words";
        QTest::newRow("model: short") << "hmm_model.utf8" << QByteArray("#start\n-0.26 -3.14e+100 -3.14e+100 -1.46\n")
                                      << "hmm_model.utf8 ends before four transition probabilities";
        QTest::newRow("model: three numbers") << "hmm_model.utf8" << QByteArray("-0.26 -3.14e+100 -1.46\n")
                                              << "hmm_model.utf8 line 1: not four start probabilities";
        QTest::newRow("idf: no value") << "idf.utf8" << QByteArray("中国 8.0\n你好\n")
                                       << "idf.utf8 line 2: not \"word idf\"";
    }

    void malformedTextFile()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, description);
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path());
        rewrite(QDir(folder.path()).filePath(file), content);
        try {
            KeywordExtractor extractor(folder.path());
            QFAIL("loaded a malformed text file");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).endsWith(description), e.what());
        }
        QVERIFY(!QFile::exists(SegmenterImage::imagePath(folder.path())));
    }

    // A file that opens but fails to read (this process's memory reads from
    // offset 0 with an I/O error) is reported, not taken for a short file.
    void unreadableTextFile_data()
    {
        QTest::addColumn<int>("reader");
        QTest::newRow("dictionary") << 0;
        QTest::newRow("model") << 1;
        QTest::newRow("idf") << 2;
    }

    void unreadableTextFile()
    {
        QFETCH(int, reader);
        const QString path = QStringLiteral("/proc/self/mem");
        try {
            double minWeight = 0;
            if (reader == 0)
                readDictionary(path, minWeight);
            else if (reader == 1)
                readModel(path);
            else
                readIdf(path);
            QFAIL("read an unreadable file");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(QStringLiteral("cannot read /proc/self/mem: ")), e.what());
        }
    }

    // Long enough for pieces on many threads, with ASCII runs, escapes and
    // backslashes next to the blanks where pieces may begin.
    void threadCountChangesNothing()
    {
        QString text;
        for (int i = 0; text.size() < 400000; ++i)
            text += QStringLiteral("2pac 4ever中国 x%1y \\u3000Baby 你好再见 \\ \\\\ \\' a\\ ").arg(i % 5000);
        const WordWeights one = m_extractor->extract(text, 1000, 1);
        QCOMPARE(one.size(), 1000);
        for (int threads : {2, 5, 16})
            QCOMPARE(m_extractor->extract(text, 1000, threads), one);
    }

    // Every code unit beyond ASCII, twice between two words that the HMM cuts
    // otherwise when a character it does not know stands before them: a space
    // (by Qt's tables) separates as a blank does, a lone surrogate is a
    // character of its own as "?" is, and every keyword is text of the input,
    // encoded and decoded whole.
    void everyCodeUnit()
    {
        QString text, blanked;
        for (uint u = 0x80; u <= 0xFFFF; ++u) {
            const QChar c(u);
            const QChar plain = c.isSpace() ? QLatin1Char(' ') : c.isSurrogate() ? QLatin1Char('?') : c;
            text += QStringLiteral("你们") + c + c + QStringLiteral("他们 ");
            blanked += QStringLiteral("你们") + plain + plain + QStringLiteral("他们 ");
        }
        const WordWeights keywords = m_extractor->extract(text, 1000000);
        QVERIFY(keywords.size() > 1000);
        QCOMPARE(keywords, m_extractor->extract(blanked, 1000000));
        for (const auto &k : keywords)
            QVERIFY2(text.contains(k.first), qPrintable(k.first));
    }

    // 1100 words of equal weight, the last 50 of them twice: those come first,
    // then the earliest 950 of the rest.
    void keepsTheHeaviest()
    {
        QStringList text, expected;
        for (int i = 0; i < 1100; ++i)
            text.append(QStringLiteral("w%1").arg(i));
        for (int i = 1050; i < 1100; ++i) {
            text.append(QStringLiteral("w%1").arg(i));
            expected.append(QStringLiteral("w%1").arg(i));
        }
        for (int i = 0; i < 950; ++i)
            expected.append(QStringLiteral("w%1").arg(i));
        QCOMPARE(words(m_extractor->extract(text.join(QLatin1Char(' ')), 1000)), expected);
    }

    // An ASCII dictionary word joined with the digits after it is a word of
    // its own: the idf of "ab12" (7), not of "ab" (9); the median is 6.
    void joinedWordTakesItsOwnIdf()
    {
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path());
        const auto append = [&](const QString &name, const QByteArray &lines) {
            const QString path = QDir(folder.path()).filePath(name);
            rewrite(path, contents(path) + lines);
        };
        append(QStringLiteral("jieba.dict.utf8"), "ab 100 n\n");
        append(QStringLiteral("idf.utf8"), "ab 9.0\nab12 7.0\n");
        const KeywordExtractor extractor(folder.path());
        QCOMPARE(extractor.extract(QStringLiteral("ab12 ab xy12"), 10),
                 (WordWeights{{QStringLiteral("ab"), 1.0 / 3 * 9},
                              {QStringLiteral("ab12"), 1.0 / 3 * 7},
                              {QStringLiteral("xy12"), 1.0 / 3 * 6}}));
    }

    // The segmenter against cppjieba's mixed segmentation with the same
    // dictionaries, word by word, on texts that reach the HMM's ASCII rules
    // and the Viterbi path (the corpora are test_keywords_corpus's).
    void cutsAsCppjieba_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("ASCII rules") << QByteArray("2pac 4ever中国 x1y2 a.b 3.14.15v2 ..!!?? C# AT&T B超 c++ 1.2.3a");
        QTest::newRow("unknown runs") << QStringLiteral("丂丄丅丆丏丒丗丟 乂乄乆乊 龘龘龘 詹姆斯邦德在哪里呢").toUtf8();
        QTest::newRow("other scripts") << QStringLiteral("café naïve こんにちは世界 안녕하세요 Привет мир").toUtf8();
        QTest::newRow("beyond the BMP") << QStringLiteral("😀😀中国𠀀𠀁人民 \U0001f600 🎵音乐🎵").toUtf8();
        QTest::newRow("separators") << QStringLiteral("，。 \t\n中国，人民。\t\n  ，，。。 a\tb\nc").toUtf8();
        QTest::newRow("one long run") << QString(600, QChar(0x554A)).toUtf8();
        QTest::newRow("empty") << QByteArray();
    }

    void cutsAsCppjieba()
    {
        QFETCH(QByteArray, text);
        const QString difference = cutDifference(text.toStdString());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

QTEST_GUILESS_MAIN(TestKeywords)
#include "test_keywords.moc"
