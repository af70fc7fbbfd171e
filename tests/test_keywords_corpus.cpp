// The keyword engine on the shared benchmark corpora (SONGLOOM_BENCH_DATA),
// real lyrics in the thousands where a cut that differs by one word shows:
// the segmenter's cuts against cppjieba's, and the extractor's pieces on
// threads. Without the corpora every case is skipped, and ctest says so.
#include "keywords/keywords.h"
#include "keyword_checks.h"

#include <QDir>
#include <QFile>
#include <QtTest>

#include <memory>

namespace {

QByteArray corpusFile(const QString &corpus)
{
    QFile file(corpusPath(corpus));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void corpusCases()
{
    QTest::addColumn<QString>("corpus");
    for (const char *corpus : {"corpus-50", "corpus-500", "corpus-5000"})
        QTest::newRow(corpus) << QString::fromLatin1(corpus);
}

} // namespace

class TestKeywordsCorpus : public QObject {
    Q_OBJECT

    std::unique_ptr<KeywordExtractor> m_extractor;

private slots:
    void initTestCase()
    {
        if (!QFile::exists(corpusPath(QStringLiteral("corpus-50"))))
            QSKIP("no benchmark corpora in \"" SONGLOOM_BENCH_DATA "\" (configure with SONGLOOM_BENCH_DATA)");
        m_extractor = std::make_unique<KeywordExtractor>(sourceTreePath(QStringLiteral("data/jieba")));
    }

    // The raw files: line breaks, quotes, digits, Latin letters.
    void cutsAsCppjieba_data() { corpusCases(); }
    void cutsAsCppjieba()
    {
        QFETCH(QString, corpus);
        const QByteArray text = corpusFile(corpus);
        QVERIFY(!text.isEmpty());
        const QString difference = cutDifference(text.toStdString());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Pieces on threads: the same keywords whatever their number.
    void threadCountChangesNothing_data() { corpusCases(); }
    void threadCountChangesNothing()
    {
        QFETCH(QString, corpus);
        const QString text = QString::fromUtf8(corpusFile(corpus));
        const QByteArray one = listing(m_extractor->extract(text, 1000, 1));
        QVERIFY(!one.isEmpty());
        for (int threads : {2, 3, 8, 64})
            QCOMPARE(listing(m_extractor->extract(text, 1000, threads)), one);
    }
};

QTEST_GUILESS_MAIN(TestKeywordsCorpus)
#include "test_keywords_corpus.moc"
