#pragma once

// What the keyword tests share: the segmenter's cuts with the shipped
// dictionaries against cppjieba's mixed segmentation, the shared benchmark
// corpora (SONGLOOM_BENCH_DATA) and keyword listings.

#include "keywords/segmenter.h"
#include "util/word_weights.h"
#include "keywords/segmenter_image.h"

#include <cppjieba/MixSegment.hpp>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The keywords' words, in order.
inline QStringList words(const WordWeights &keywords)
{
    QStringList list;
    for (const auto &k : keywords)
        list.append(k.first);
    return list;
}

inline QString sourceTreePath(const QString &rel)
{
    return QDir(QStringLiteral(SONGLOOM_SOURCE_DIR)).filePath(rel);
}

#ifdef SONGLOOM_BENCH_DATA
inline QString corpusPath(const QString &corpus)
{
    return QDir(QStringLiteral(SONGLOOM_BENCH_DATA)).filePath(corpus + QStringLiteral(".json"));
}
#endif

// One keyword a line: the word, a tab and the weight with all its digits.
inline QByteArray listing(const WordWeights &words)
{
    QByteArray out;
    for (const auto &word : words)
        out += word.first.toUtf8() + '\t' + QByteArray::number(word.second, 'g', 17) + '\n';
    return out;
}

// The first word where our cut of `text` and cppjieba's differ, described;
// empty when the cuts are the same.
inline QString cutDifference(const std::string &text)
{
    static const std::unique_ptr<SegmenterImage> image =
        SegmenterImage::open(sourceTreePath(QStringLiteral("data/jieba")));
    static const cppjieba::DictTrie trie(sourceTreePath(QStringLiteral("data/jieba/jieba.dict.utf8")).toStdString());
    static const cppjieba::HMMModel model(sourceTreePath(QStringLiteral("data/jieba/hmm_model.utf8")).toStdString());
    static const cppjieba::MixSegment theirs(&trie, &model);
    std::vector<std::string> expected;
    theirs.Cut(text, expected, true);
    std::vector<WordSpan> spans;
    Segmenter(image->tables()).cut(text.data(), uint32_t(text.size()), spans);
    std::vector<std::string> actual;
    for (const WordSpan &w : spans)
        actual.push_back(text.substr(w.offset, w.size));
    const auto differ = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (differ.first == actual.end() && differ.second == expected.end())
        return QString();
    return QStringLiteral("word %1: \"%2\" where cppjieba has \"%3\"")
        .arg(differ.first - actual.begin())
        .arg(QString::fromStdString(differ.first != actual.end() ? *differ.first : "(end)"),
             QString::fromStdString(differ.second != expected.end() ? *differ.second : "(end)"));
}
