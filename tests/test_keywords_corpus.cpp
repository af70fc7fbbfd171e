#include "test_main.h"
#include "testdir.h"

#include "cloud/keywords.h"
#include "word_cloud.h"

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

private slots:
    void initTestCase()
    {
        if (!QFile::exists(corpusPath(QStringLiteral("corpus-50"))))
            QSKIP("no benchmark corpora in " SONGLOOM_BENCH_DATA);
        m_extractor = std::make_unique<KeywordExtractor>(sourcePath(QStringLiteral("data/jieba")));
    }

    // Every keyword and every weight to the last bit, against the listing
    // kept in tests/data.
    void keywordsAsKept_data() { corpusCases(); }
    void keywordsAsKept()
    {
        QFETCH(QString, corpus);
        QFETCH(bool, lyrics);
        const CloudVariant &variant = lyrics ? lyricCloudVariant : artistCloudVariant;
        const QString name = corpus + (lyrics ? QStringLiteral("-lyric") : QStringLiteral("-artist"));
        QFile kept(sourcePath(QStringLiteral("tests/data/keywords/") + name + QStringLiteral(".txt")));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        const QByteArray actual = listing(m_extractor->extract(sourceText(corpus, variant), 1000));
        if (actual != kept.readAll()) {
            QFile out(QDir::temp().filePath(name + QStringLiteral(".txt")));
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(actual);
            QFAIL(qPrintable(QStringLiteral("keywords differ from %1: see %2").arg(kept.fileName(), out.fileName())));
        }
    }
};

SONGLOOM_TEST_MAIN(TestKeywordsCorpus)
#include "test_keywords_corpus.moc"
