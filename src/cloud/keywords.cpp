#include "cloud/keywords.h"

#include <cppjieba/DictTrie.hpp>
#include <cppjieba/HMMModel.hpp>
#include <cppjieba/MixSegment.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// cppjieba aborts the process on a file it cannot open: look first.
QString checkedPath(const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    const QFileInfo info(path);
    if (!info.exists())
        throw KeywordError("segmenter dictionary " + path.toStdString() + " is missing");
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw KeywordError("cannot read segmenter dictionary " + path.toStdString() + ": "
                           + (info.isDir() ? std::string("is a directory") : file.errorString().toStdString()));
    return path;
}

std::string nativePath(const QString &path)
{
    return QFile::encodeName(path).toStdString();
}

// Lines of "word idf"; the median is the middle of the sorted values.
void loadIdf(const QString &path, std::unordered_map<std::string, double> &idf, double &median)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KeywordError("cannot read " + path.toStdString() + ": " + file.errorString().toStdString());
    int lineNo = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty())
            continue;
        const int blank = line.lastIndexOf(' ');
        bool ok = false;
        const double value = blank > 0 ? line.mid(blank + 1).toDouble(&ok) : 0.0;
        if (!ok)
            throw KeywordError(path.toStdString() + " line " + std::to_string(lineNo) + ": not \"word idf\"");
        idf[line.left(blank).toStdString()] = value;
    }
    if (idf.empty())
        throw KeywordError(path.toStdString() + " holds no entries");
    std::vector<double> values;
    values.reserve(idf.size());
    for (const auto &entry : idf)
        values.push_back(entry.second);
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    median = values[values.size() / 2];
}

bool isSeparator(QChar c)
{
    switch (c.unicode()) {
    case '[': case ']': case '{': case '}': case '\'': case '"': case ':': case ',': case '\\':
        return true;
    default:
        return c.isSpace();
    }
}

bool isHexDigit(QChar c)
{
    const ushort u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

// Length of the residue of the escape whose backslash is at `at`: the letter
// and the hex digits after it, or 0 when no escape starts there.
int escapeResidue(const QString &text, int at)
{
    if (at + 1 >= text.size())
        return 0;
    int digits = 0;
    switch (text.at(at + 1).unicode()) {
    case 't': case 'n': case 'r': return 1;
    case 'x': digits = 2; break;
    case 'u': digits = 4; break;
    case 'U': digits = 8; break;
    default: return 0;
    }
    if (at + 2 + digits > text.size())
        return 0;
    for (int i = at + 2; i < at + 2 + digits; ++i)
        if (!isHexDigit(text.at(i)))
            return 0;
    return 1 + digits;
}

// The text with every separator turned into a blank and a blank after every
// escape residue: cppjieba cuts at blanks, and would otherwise fuse a residue
// with the letters after it.
std::string prepare(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\\')) {
            if (i + 1 < text.size() && (text.at(i + 1) == QLatin1Char('\\') || text.at(i + 1) == QLatin1Char('\''))) {
                out += QLatin1String("  ");
                ++i;
                continue;
            }
            const int residue = escapeResidue(text, i);
            out += QLatin1Char(' ');
            out += text.midRef(i + 1, residue);
            out += QLatin1Char(' ');
            i += residue;
        } else {
            out += isSeparator(c) ? QChar(QLatin1Char(' ')) : c;
        }
    }
    return out.toStdString();
}

bool isAsciiAlnum(const std::string &word)
{
    return !word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// cppjieba cuts a run of digits off the letters after it ("2pac" gives "2" and
// "pac"). Its words cover the text without gaps, separators included, so two
// neighbouring words of ASCII letters and digits are one run of the text.
void joinAsciiRuns(std::vector<std::string> &words)
{
    size_t kept = 0;
    bool lastAscii = false;
    for (size_t i = 0; i < words.size(); ++i) {
        const bool ascii = isAsciiAlnum(words[i]);
        if (ascii && lastAscii)
            words[kept - 1] += words[i];
        else if (kept++ != i)
            words[kept - 1] = std::move(words[i]);
        lastAscii = ascii;
    }
    words.resize(kept);
}

size_t codePoints(const std::string &word)
{
    return size_t(std::count_if(word.begin(), word.end(), [](char b) { return (b & 0xC0) != 0x80; }));
}

} // namespace

struct KeywordExtractor::Impl {
    Impl(const std::string &dict, const std::string &model) : trie(dict), hmm(model), segment(&trie, &hmm) {}
    cppjieba::DictTrie trie;
    cppjieba::HMMModel hmm;
    cppjieba::MixSegment segment;
    std::unordered_map<std::string, double> idf;
    double medianIdf = 0;
};

KeywordExtractor::KeywordExtractor(const QString &folder)
{
    const QDir dir(folder);
    const QString dict = checkedPath(dir, QStringLiteral("jieba.dict.utf8"));
    const QString model = checkedPath(dir, QStringLiteral("hmm_model.utf8"));
    const QString idf = checkedPath(dir, QStringLiteral("idf.utf8"));
    // The idf table and the segmenter's dictionaries are independent and
    // each takes a good part of a second: load them side by side.
    std::unordered_map<std::string, double> idfTable;
    double median = 0;
    std::exception_ptr idfFailure;
    std::thread idfLoader([&] {
        try {
            loadIdf(idf, idfTable, median);
        } catch (...) {
            idfFailure = std::current_exception();
        }
    });
    try {
        d = std::make_unique<Impl>(nativePath(dict), nativePath(model));
    } catch (...) {
        idfLoader.join();
        throw;
    }
    idfLoader.join();
    if (idfFailure)
        std::rethrow_exception(idfFailure);
    d->idf = std::move(idfTable);
    d->medianIdf = median;
}

KeywordExtractor::~KeywordExtractor() = default;

WordWeights KeywordExtractor::extract(const QString &text, int count) const
{
    std::vector<std::string> words;
    d->segment.Cut(prepare(text), words, true);
    joinAsciiRuns(words);

    struct Tally {
        std::string word;
        int count = 0;
        double weight = 0;
    };
    std::vector<Tally> tallies; // in order of first appearance
    std::unordered_map<std::string, size_t> index;
    int total = 0;
    for (std::string &word : words) {
        if (codePoints(word) < 2)
            continue;
        ++total;
        const auto found = index.emplace(word, tallies.size());
        if (found.second)
            tallies.push_back({std::move(word), 0, 0});
        ++tallies[found.first->second].count;
    }
    for (Tally &t : tallies) {
        const auto idf = d->idf.find(t.word);
        t.weight = double(t.count) / total * (idf != d->idf.end() ? idf->second : d->medianIdf);
    }
    const size_t kept = std::min(tallies.size(), size_t(std::max(count, 0)));
    std::stable_sort(tallies.begin(), tallies.end(),
                     [](const Tally &a, const Tally &b) { return a.weight > b.weight; });

    WordWeights keywords;
    keywords.reserve(int(kept));
    for (size_t i = 0; i < kept; ++i)
        keywords.append({QString::fromStdString(tallies[i].word), tallies[i].weight});
    return keywords;
}

const KeywordExtractor &KeywordExtractor::shared()
{
    static std::mutex mutex;
    static std::unique_ptr<KeywordExtractor> extractor;
    std::lock_guard<std::mutex> lock(mutex);
    if (!extractor)
        extractor = std::make_unique<KeywordExtractor>(QStringLiteral("./data/jieba/"));
    return *extractor;
}
