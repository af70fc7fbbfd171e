#include "test_main.h"
#include "testdir.h"

#include "cloud/keywords.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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
        QVERIFY(QFile::copy(sourcePath(QStringLiteral("data/jieba/hmm_model.utf8")),
                            QDir(folder).filePath(QStringLiteral("hmm_model.utf8"))));
}

QStringList words(const WordWeights &keywords)
{
    QStringList list;
    for (const auto &k : keywords)
        list.append(k.first);
    return list;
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

    // Runs first: nothing has loaded the shared extractor yet.
    void sharedLoadsFromWorkingDirectoryAndRetries()
    {
        TestDir dir;
        try {
            KeywordExtractor::shared();
            QFAIL("loaded without data/jieba");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("./data/jieba/jieba.dict.utf8")), e.what());
        }
        QVERIFY(QFile::link(sourcePath(QStringLiteral("data/jieba")), dir.filePath(QStringLiteral("data/jieba"))));
        // The shipped dictionary keeps ASCII runs whole and splits escape residues off.
        QCOMPARE(words(KeywordExtractor::shared().extract(QStringLiteral("[[{'lyric': '\\u3000Baby我爱你'}]]"), 10)),
                 (QStringList{QStringLiteral("lyric"), QStringLiteral("u3000"), QStringLiteral("Baby"),
                              QStringLiteral("我爱你")}));
    }

    void missingDictionary_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("asFolder");
        for (const char *name : {"jieba.dict.utf8", "hmm_model.utf8", "idf.utf8"}) {
            QTest::addRow("%s missing", name) << QString::fromLatin1(name) << false;
            QTest::addRow("%s a folder", name) << QString::fromLatin1(name) << true;
        }
    }

    void missingDictionary()
    {
        QFETCH(QString, file);
        QFETCH(bool, asFolder);
        QTemporaryDir folder;
        writeTinyDictionaries(folder.path(), {file});
        if (asFolder)
            QVERIFY(QDir(folder.path()).mkdir(file));
        try {
            KeywordExtractor extractor(folder.path());
            QFAIL("loaded without a dictionary");
        } catch (const KeywordError &e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(file), e.what());
        }
    }

    void extract_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<WordWeights>("expected");
        // Idf: 中国 8, 你好 6, 再见 1, unknown words the median 3.
        QTest::newRow("count / total x idf") << QStringLiteral("中国中国你好 abc 再见")
            << WordWeights{{QStringLiteral("中国"), 2.0 / 5 * 8}, {QStringLiteral("你好"), 1.0 / 5 * 6},
                        {QStringLiteral("abc"), 1.0 / 5 * 3}, {QStringLiteral("再见"), 1.0 / 5 * 1}};
        QTest::newRow("single characters are not counted") << QStringLiteral("x 中国 y z")
            << WordWeights{{QStringLiteral("中国"), 8.0}};
        // Equal weights keep the order of first appearance, not the words' order.
        QTest::newRow("separators") << QStringLiteral("zz:yy,xx{ww}vv[uu]tt'ss\"rr qq\\pp")
            << WordWeights{{QStringLiteral("zz"), 3.0 / 11}, {QStringLiteral("yy"), 3.0 / 11},
                        {QStringLiteral("xx"), 3.0 / 11}, {QStringLiteral("ww"), 3.0 / 11},
                        {QStringLiteral("vv"), 3.0 / 11}, {QStringLiteral("uu"), 3.0 / 11},
                        {QStringLiteral("tt"), 3.0 / 11}, {QStringLiteral("ss"), 3.0 / 11},
                        {QStringLiteral("rr"), 3.0 / 11}, {QStringLiteral("qq"), 3.0 / 11},
                        {QStringLiteral("pp"), 3.0 / 11}};
        QTest::newRow("escape residues") << QStringLiteral("\\u3000Baby\\xa0ok\\U0001f600go\\tab")
            << WordWeights{{QStringLiteral("u3000"), 3.0 / 7}, {QStringLiteral("Baby"), 3.0 / 7},
                        {QStringLiteral("xa0"), 3.0 / 7}, {QStringLiteral("ok"), 3.0 / 7},
                        {QStringLiteral("U0001f600"), 3.0 / 7}, {QStringLiteral("go"), 3.0 / 7},
                        {QStringLiteral("ab"), 3.0 / 7}};
        QTest::newRow("escaped backslash starts no escape") << QStringLiteral("\\\\u3000Baby \\'s")
            << WordWeights{{QStringLiteral("u3000Baby"), 3.0}};
        QTest::newRow("ASCII runs stay whole") << QStringLiteral("2pac 4ever中国 x1y2 a.b")
            << WordWeights{{QStringLiteral("中国"), 1.0 / 4 * 8}, {QStringLiteral("2pac"), 3.0 / 4},
                        {QStringLiteral("4ever"), 3.0 / 4}, {QStringLiteral("x1y2"), 3.0 / 4}};
        QTest::newRow("too few hex digits") << QStringLiteral("\\u30ok")
            << WordWeights{{QStringLiteral("u30ok"), 3.0}};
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
};

SONGLOOM_TEST_MAIN(TestKeywords)
#include "test_keywords.moc"
