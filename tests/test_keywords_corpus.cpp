#include "test_main.h"
#include "testdir.h"

#include "cloud/keywords.h"
#include "cloud/segmenter.h"
#include "word_cloud.h"

#include <cppjieba/MixSegment.hpp>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {

// The benchmark corpora live outside the tree (SONGLOOM_BENCH_DATA): real
// lyrics in the thousands, where a cut that differs by one word shows.
QString corpusPath(const QString &corpus)
{
    return QDir(QStringLiteral(SONGLOOM_BENCH_DATA)).filePath(corpus + QStringLiteral(".json"));
}

// The keyword source text a cloud of the corpus's rows reads.
QString sourceText(const QString &corpus, const CloudVariant &variant)
{
    QFile file(corpusPath(corpus));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    const QString key = &variant == &lyricCloudVariant ? QStringLiteral("lyric") : QStringLiteral("artist");
    QList<RowRecord> rows;
    for (const QJsonValue &entry : QJsonDocument::fromJson(file.readAll()).array())
        rows.append(RowRecord{{variant.column, entry.toObject().value(key).toString()}});
    return keywordSourceText(cloudValues(variant, rows), variant.column);
}

// One keyword a line: the word, a tab and the weight with all its digits.
QByteArray listing(const WordWeights &words)
{
    QByteArray out;
    for (const auto &word : words)
        out += word.first.toUtf8() + '\t' + QByteArray::number(word.second, 'g', 17) + '\n';
    return out;
}

QByteArray corpusFile(const QString &corpus)
{
    QFile file(corpusPath(corpus));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::vector<std::string> ourCut(const Segmenter &segmenter, const std::string &text)
{
    std::vector<WordSpan> spans;
    segmenter.cut(text.data(), uint32_t(text.size()), spans);
    std::vector<std::string> words;
    words.reserve(spans.size());
    for (const WordSpan &w : spans)
        words.push_back(text.substr(w.offset, w.size));
    return words;
}

void corpusCases()
{
    QTest::addColumn<QString>("corpus");
    QTest::addColumn<bool>("lyrics");
    for (const char *corpus : {"corpus-50", "corpus-500", "corpus-5000"}) {
        QTest::addRow("%s lyrics", corpus) << QString::fromLatin1(corpus) << true;
        QTest::addRow("%s artists", corpus) << QString::fromLatin1(corpus) << false;
    }
}

} // namespace

class TestKeywordsCorpus : public QObject {
    Q_OBJECT

    std::unique_ptr<KeywordExtractor> m_extractor;
    std::unique_ptr<SegmenterImage> m_image;

private slots:
    void initTestCase()
    {
        if (!QFile::exists(corpusPath(QStringLiteral("corpus-50"))))
            QSKIP("no benchmark corpora in " SONGLOOM_BENCH_DATA);
        m_extractor = std::make_unique<KeywordExtractor>(sourcePath(QStringLiteral("data/jieba")));
        m_image = SegmenterImage::open(sourcePath(QStringLiteral("data/jieba")));
    }

    // Every keyword and every weight to the last bit, against the listing
    // kept in tests/fixtures.
    void keywordsAsKept_data() { corpusCases(); }
    void keywordsAsKept()
    {
        QFETCH(QString, corpus);
        QFETCH(bool, lyrics);
        const CloudVariant &variant = lyrics ? lyricCloudVariant : artistCloudVariant;
        const QString name = corpus + (lyrics ? QStringLiteral("-lyric") : QStringLiteral("-artist"));
        QFile kept(sourcePath(QStringLiteral("tests/fixtures/keywords/") + name + QStringLiteral(".txt")));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        const QByteArray actual = listing(m_extractor->extract(sourceText(corpus, variant), 1000));
        if (actual != kept.readAll()) {
            QFile out(QDir::temp().filePath(name + QStringLiteral(".txt")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(actual);
            QFAIL(qPrintable(QStringLiteral("keywords differ from %1: see %2").arg(kept.fileName(), out.fileName())));
        }
    }

    // The segmenter against cppjieba's mixed segmentation with the same
    // dictionaries, word by word: the corpora as the extractor reads them and
    // as raw files (line breaks, quotes, digits, Latin letters), and texts
    // that reach the HMM's ASCII rules and the Viterbi path.
    void cutsAsCppjieba_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("corpus-5000 lyrics") << sourceText(QStringLiteral("corpus-5000"), lyricCloudVariant).toUtf8();
        QTest::newRow("corpus-5000 artists") << sourceText(QStringLiteral("corpus-5000"), artistCloudVariant).toUtf8();
        QTest::newRow("corpus-5000 file") << corpusFile(QStringLiteral("corpus-5000"));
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
        static const cppjieba::DictTrie trie(sourcePath(QStringLiteral("data/jieba/jieba.dict.utf8")).toStdString());
        static const cppjieba::HMMModel model(sourcePath(QStringLiteral("data/jieba/hmm_model.utf8")).toStdString());
        static const cppjieba::MixSegment theirs(&trie, &model);
        std::vector<std::string> expected;
        theirs.Cut(text.toStdString(), expected, true);
        const std::vector<std::string> actual = ourCut(Segmenter(m_image->tables()), text.toStdString());
        const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
        if (differ.first != actual.end() || differ.second != expected.end()) {
            const size_t at = size_t(differ.first - actual.begin());
            QFAIL(qPrintable(QStringLiteral("word %1: \"%2\" where cppjieba has \"%3\"")
                                 .arg(at)
                                 .arg(QString::fromStdString(differ.first != actual.end() ? *differ.first : "(end)"),
                                      QString::fromStdString(differ.second != expected.end() ? *differ.second : "(end)"))));
        }
    }

    // Pieces on threads: the same keywords whatever their number.
    void threadCountChangesNothing_data() { corpusCases(); }
    void threadCountChangesNothing()
    {
        QFETCH(QString, corpus);
        QFETCH(bool, lyrics);
        const QString text = sourceText(corpus, lyrics ? lyricCloudVariant : artistCloudVariant);
        const QByteArray one = listing(m_extractor->extract(text, 1000, 1));
        for (int threads : {2, 3, 8, 64})
            QCOMPARE(listing(m_extractor->extract(text, 1000, threads)), one);
    }
};

SONGLOOM_TEST_MAIN(TestKeywordsCorpus)
#include "test_keywords_corpus.moc"
