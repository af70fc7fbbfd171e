// The keywords as the cloud builder finds them: the process's shared
// extractor over ./data/jieba, and the keywords of the shared benchmark
// corpora's keyword source text, kept in tests/fixtures/keywords.
#include "test_main.h"
#include "testdir.h"

#include "failure_words.h"
#include "keyword_checks.h"
#include "keywords/keywords.h"
#include "word_cloud.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace {

#define SKIP_WITHOUT_CORPORA()                                                                                         \
    if (!QFile::exists(corpusPath(QStringLiteral("corpus-50"))))                                                       \
    QSKIP("no benchmark corpora in \"" SONGLOOM_BENCH_DATA "\" (configure with SONGLOOM_BENCH_DATA)")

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

QStringList words(const WordWeights &keywords)
{
    QStringList list;
    for (const auto &k : keywords)
        list.append(k.first);
    return list;
}

} // namespace

class TestKeywordsCloud : public QObject {
    Q_OBJECT

private slots:
    // Runs first: nothing has loaded the shared extractor yet. A failed load
    // is tried again at the next use; its description is what the user reads.
    void sharedLoadsFromWorkingDirectoryAndRetries()
    {
        TestDir dir;
        try {
            cloudKeywordExtractor();
            QFAIL("loaded without data/jieba");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("./data/jieba/jieba.dict.utf8")), e.what());
        }
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("data/jieba")));
        for (const char *name : {"jieba.dict.utf8", "hmm_model.utf8", "idf.utf8"})
            QVERIFY(QFile::link(sourcePath(QStringLiteral("data/jieba/") + QLatin1String(name)),
                                dir.filePath(QStringLiteral("data/jieba/") + QLatin1String(name))));
        QTemporaryDir elsewhere;
        const QString image = dir.filePath(QStringLiteral("data/jieba/segmenter.image"));
        const QString outside = QDir(elsewhere.path()).filePath(QStringLiteral("segmenter.image"));
        QFile mine(outside);
        QVERIFY(mine.open(QIODevice::WriteOnly) && mine.write("not ours") == 8);
        mine.close();
        QVERIFY(QFile::link(outside, image));
        try {
            cloudKeywordExtractor();
            QFAIL("wrote the image through a link out of the working folder");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).startsWith(
                         QLatin1String("refusing to replace ./data/jieba/segmenter.image: a symbolic link out of ")),
                     e.what());
            QCOMPARE(plainWords(e), QString::fromUtf8(e.what()));
        }
        QCOMPARE(QFileInfo(outside).size(), qint64(8));
        QVERIFY(QFile::remove(image));
        // The shipped dictionary keeps ASCII runs whole and splits escape residues off.
        QCOMPARE(words(cloudKeywordExtractor().extract(QStringLiteral("[[{'lyric': '\\u3000Baby我爱你'}]]"), 10)),
                 (QStringList{QStringLiteral("lyric"), QStringLiteral("u3000"), QStringLiteral("Baby"),
                              QStringLiteral("我爱你")}));
    }

    // Every keyword and every weight to the last bit, against the listing
    // kept in tests/fixtures/keywords.
    void keywordsAsKept_data()
    {
        QTest::addColumn<QString>("corpus");
        QTest::addColumn<bool>("lyrics");
        for (const char *corpus : {"corpus-50", "corpus-500", "corpus-5000"}) {
            QTest::addRow("%s lyrics", corpus) << QString::fromLatin1(corpus) << true;
            QTest::addRow("%s artists", corpus) << QString::fromLatin1(corpus) << false;
        }
    }
    void keywordsAsKept()
    {
        SKIP_WITHOUT_CORPORA();
        QFETCH(QString, corpus);
        QFETCH(bool, lyrics);
        static const KeywordExtractor extractor(sourcePath(QStringLiteral("data/jieba")));
        const CloudVariant &variant = lyrics ? lyricCloudVariant : artistCloudVariant;
        QFile kept(sourcePath(QStringLiteral("tests/fixtures/keywords/") + corpus
                              + (lyrics ? QStringLiteral("-lyric.txt") : QStringLiteral("-artist.txt"))));
        QVERIFY2(kept.open(QIODevice::ReadOnly), qPrintable(kept.fileName()));
        const QList<QByteArray> expected = kept.readAll().split('\n');
        const QList<QByteArray> actual = listing(extractor.extract(sourceText(corpus, variant), 1000)).split('\n');
        for (int i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            const QByteArray a = actual.value(i, "(end)"), e = expected.value(i, "(end)");
            if (a != e)
                QFAIL(qPrintable(QStringLiteral("line %1 of %2: \"%3\" where the kept listing has \"%4\"")
                                     .arg(i + 1)
                                     .arg(kept.fileName(), QString::fromUtf8(a), QString::fromUtf8(e))));
        }
    }

    // The source texts as the extractor reads them, escapes and all.
    void cutsAsCppjieba_data()
    {
        QTest::addColumn<bool>("lyrics");
        QTest::newRow("corpus-5000 lyrics") << true;
        QTest::newRow("corpus-5000 artists") << false;
    }
    void cutsAsCppjieba()
    {
        SKIP_WITHOUT_CORPORA();
        QFETCH(bool, lyrics);
        const QString text = sourceText(QStringLiteral("corpus-5000"), lyrics ? lyricCloudVariant : artistCloudVariant);
        const QString difference = cutDifference(text.toStdString());
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }
};

SONGLOOM_TEST_MAIN(TestKeywordsCloud)
#include "test_keywords_cloud.moc"
