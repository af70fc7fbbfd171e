// Any rows (UTF-8 or raw UTF-16 with lone surrogates, rows split at U+001E)
// through the keyword source text and the keyword extractor, and the raw
// text through the extractor as well.

#include "fuzz_check.h"
#include "keywords/keywords.h"
#include "word_cloud.h"

#include <QSet>

#include <cmath>

namespace {

const KeywordExtractor &extractor()
{
    static const KeywordExtractor instance(QStringLiteral(SONGLOOM_SOURCE_DIR "/data/jieba"));
    return instance;
}

// Every pair complete, no control character left unescaped.
bool isCleanText(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// At most `count`, each word once and not empty, weights finite, positive and
// heaviest first.
void checkKeywords(const WordWeights &keywords, int count)
{
    FUZZ_CHECK(keywords.size() <= count, "more keywords than asked for");
    QSet<QString> seen;
    for (int i = 0; i < keywords.size(); ++i) {
        const auto &[word, weight] = keywords.at(i);
        FUZZ_CHECK(!word.isEmpty(), "an empty keyword");
        FUZZ_CHECK(!seen.contains(word), "a keyword twice");
        seen.insert(word);
        FUZZ_CHECK(std::isfinite(weight) && weight > 0, "a weight that is not finite and positive");
        FUZZ_CHECK(i == 0 || keywords.at(i - 1).second >= weight, "keywords out of weight order");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char *data, size_t size)
{
    const QString raw = fuzzText(data, size);
    const QStringList values = raw.split(QChar(0x1E));
    const QString source = keywordSourceText(values, QStringLiteral("lyric"));
    FUZZ_CHECK(source.startsWith(QLatin1String("[[{'lyric': ")) && source.endsWith(QLatin1String("}]]")),
               "the source text lost its framing");
    FUZZ_CHECK(isCleanText(source), "a lone surrogate or a control character in the source text");

    try {
        checkKeywords(extractor().extract(source, 1000), 1000);
        checkKeywords(extractor().extract(raw, 20), 20);
    } catch (const KeywordError &) {
    }
    return 0;
}
