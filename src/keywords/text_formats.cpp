#include "keywords/text_formats.h"

#include "keywords/keyword_error.h"
#include "util/utf8.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>

namespace {

// The pieces between single `separator`s, as cppjieba's loader splits: a
// separator at the very end starts no empty piece.
std::vector<std::string> splitLine(const std::string &line, char separator)
{
    std::vector<std::string> pieces;
    size_t start = 0;
    while (start < line.size()) {
        const size_t end = line.find(separator, start);
        if (end == std::string::npos) {
            pieces.push_back(line.substr(start));
            break;
        }
        pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool parseNumber(const std::string &text, double &value)
{
    // Locale-independent: the program runs under the user's locale, where
    // strtod may expect a decimal comma.
    const char *end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

// The runes of `text`; false when it is not valid UTF-8.
bool decodeRunes(const std::string &text, std::u32string &runes)
{
    runes.clear();
    if (QString::fromStdString(text).toStdString() != text)
        return false;
    for (uint32_t at = 0; at < text.size();) {
        uint32_t rune = 0;
        at += util::decodeUtf8(text.data(), uint32_t(text.size()), at, rune);
        runes.push_back(char32_t(rune));
    }
    return true;
}

struct TextFile {
    QString path;
    std::vector<std::string> lines;
};

TextFile readLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw KeywordError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw KeywordError(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    TextFile text{path, {}};
    int start = 0;
    while (start < all.size()) {
        int end = all.indexOf('\n', start);
        if (end < 0)
            end = all.size();
        text.lines.emplace_back(all.constData() + start, size_t(end - start));
        start = end + 1;
    }
    return text;
}

KeywordError lineFault(const TextFile &file, size_t index, const char *expected)
{
    return KeywordError(file.path + QStringLiteral(" line ") + QString::number(index + 1) + QStringLiteral(": not ")
                        + QString::fromLatin1(expected));
}

} // namespace

// Lines of "word frequency tag"; a word's weight is the log of its share of
// all frequencies, the later of two equal words wins, as in cppjieba.
std::vector<DictWord> readDictionary(const QString &path, double &minWeight)
{
    const TextFile file = readLines(path);
    std::vector<DictWord> words;
    words.reserve(file.lines.size());
    double sum = 0;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const std::vector<std::string> columns = splitLine(file.lines[i], ' ');
        DictWord word;
        if (columns.size() != 3 || !parseNumber(columns[1], word.weight) || word.weight <= 0
            || !decodeRunes(columns[0], word.runes))
            throw lineFault(file, i, "\"word frequency tag\"");
        sum += word.weight;
        words.push_back(std::move(word));
    }
    if (words.empty())
        throw KeywordError(path + QStringLiteral(" holds no words"));
    minWeight = std::numeric_limits<double>::infinity();
    for (DictWord &word : words) {
        word.weight = std::log(word.weight / sum);
        minWeight = std::min(minWeight, word.weight);
    }
    std::stable_sort(words.begin(), words.end(),
                     [](const DictWord &a, const DictWord &b) { return a.runes < b.runes; });
    // Of equal words keep the last; words that decode to nothing are never found.
    std::vector<DictWord> kept;
    kept.reserve(words.size());
    for (size_t i = 0; i < words.size(); ++i)
        if (!words[i].runes.empty() && (i + 1 == words.size() || words[i + 1].runes != words[i].runes))
            kept.push_back(std::move(words[i]));
    return kept;
}

// The HMM model: lines of start and transition log probabilities, then one
// line of "char:prob,..." per state. Blank lines and lines starting with #
// are skipped; lines are trimmed.
HmmModel readModel(const QString &path)
{
    HmmModel model;
    std::vector<EmitRow> &emits = model.emits;
    const TextFile file = readLines(path);
    size_t at = 0;
    const auto next = [&](const char *expected) {
        while (at < file.lines.size()) {
            const std::string line = QByteArray::fromStdString(file.lines[at++]).trimmed().toStdString();
            if (!line.empty() && line[0] != '#')
                return line;
        }
        throw KeywordError(path + QStringLiteral(" ends before ") + QString::fromLatin1(expected));
    };
    const auto numbers = [&](double *out, const char *expected) {
        const std::vector<std::string> values = splitLine(next(expected), ' ');
        if (values.size() != HmmStates)
            throw lineFault(file, at - 1, expected);
        for (int s = 0; s < HmmStates; ++s)
            if (!parseNumber(values[size_t(s)], out[s]))
                throw lineFault(file, at - 1, expected);
    };
    numbers(model.start, "four start probabilities");
    for (auto &row : model.trans)
        numbers(row, "four transition probabilities");

    std::unordered_map<uint32_t, size_t> rowOf;
    for (int s = 0; s < HmmStates; ++s) {
        const std::vector<std::string> entries = splitLine(next("the emission probabilities"), ',');
        for (const std::string &entry : entries) {
            const std::vector<std::string> parts = splitLine(entry, ':');
            std::u32string rune;
            double prob = 0;
            if (parts.size() != 2 || !decodeRunes(parts[0], rune) || rune.size() != 1 || !parseNumber(parts[1], prob))
                throw lineFault(file, at - 1, "\"char:probability,...\"");
            const auto found = rowOf.emplace(uint32_t(rune[0]), emits.size());
            if (found.second)
                emits.push_back(
                    {uint32_t(rune[0]), 0, {impossibleWeight, impossibleWeight, impossibleWeight, impossibleWeight}});
            emits[found.first->second].prob[s] = prob;
        }
    }
    std::sort(emits.begin(), emits.end(), [](const EmitRow &a, const EmitRow &b) { return a.rune < b.rune; });
    if (emits.size() >= 0xFFFF)
        throw KeywordError(path + QStringLiteral(" holds more characters than the image can index"));
    return model;
}

// Lines of "word idf"; the later of two equal words wins; the median is the
// middle of the sorted values.
IdfTable readIdf(const QString &path)
{
    const TextFile file = readLines(path);
    IdfTable table;
    std::unordered_map<std::string, size_t> index;
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const QByteArray line = QByteArray::fromStdString(file.lines[i]).trimmed();
        if (line.isEmpty())
            continue;
        const int blank = line.lastIndexOf(' ');
        bool ok = false;
        const double value = blank > 0 ? line.mid(blank + 1).toDouble(&ok) : 0.0;
        if (!ok)
            throw lineFault(file, i, "\"word idf\"");
        const auto found = index.emplace(line.left(blank).toStdString(), table.words.size());
        if (found.second) {
            table.words.push_back(found.first->first);
            table.values.push_back(value);
        } else {
            table.values[found.first->second] = value;
        }
    }
    if (table.words.empty())
        throw KeywordError(path + QStringLiteral(" holds no entries"));
    std::vector<double> sorted = table.values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    table.median = sorted[sorted.size() / 2];
    return table;
}
