#include "keywords/segmenter_image.h"

#include "keywords/segmenter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

const char *const sourceNames[] = {"jieba.dict.utf8", "hmm_model.utf8", "idf.utf8"};
const int sourceCount = 3;
const uint32_t imageVersion = 5;
const uint32_t byteOrderMark = 0x01020304;
const char imageMagic[8] = {'S', 'G', 'L', 'M', 'S', 'E', 'G', '\0'};
const uint32_t bmpRunes = 0x10000;

// What the image knows of a text file it was compiled from. A file with the
// same size and time is taken as unchanged; one with another time (a copy)
// as unchanged when its content has the same checksum.
struct Stamp {
    int64_t size;
    int64_t seconds;
    int64_t nanoseconds;
    uint64_t checksum;
};

struct Section {
    uint64_t offset;
    uint64_t size; // bytes
};

struct Header {
    char magic[8];
    uint32_t version;
    uint32_t byteOrder;
    uint64_t imageSize; // the whole file, the trailing checksum included
    Stamp sources[sourceCount];
    double minWeight;
    double idfMedian;
    double start[HmmStates];
    double trans[HmmStates][HmmStates];
    Section nodes, nodeRunes, nodeIdf, rootIndex, emits, emitIndex, idfOffsets, idfBytes, idfValues, idfSlots;
};

KeywordError fault(const QString &what)
{
    return KeywordError(what.toStdString());
}

QString errnoText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// cppjieba aborts the process on a file it cannot open: look first.
QString checkedPath(const QDir &folder, const QString &name)
{
    const QString path = folder.filePath(name);
    const QFileInfo info(path);
    if (!info.exists())
        throw fault(QStringLiteral("segmenter dictionary ") + path + QStringLiteral(" is missing"));
    QFile file(path);
    if (info.isDir() || !file.open(QIODevice::ReadOnly))
        throw fault(QStringLiteral("cannot read segmenter dictionary ") + path + QStringLiteral(": ")
                    + (info.isDir() ? QStringLiteral("is a directory") : file.errorString()));
    return path;
}

// Mixes 8 bytes at a time into four lanes. Every step is a bijection of a
// lane's state, so a change in any one word of the image always shows.
uint64_t checksum(const char *data, size_t size)
{
    const uint64_t k = 0x9E3779B97F4A7C15ull;
    uint64_t lane[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull, 0x082EFA98EC4E6C89ull};
    const auto step = [k](uint64_t h, uint64_t w) {
        h ^= w;
        h = (h << 31) | (h >> 33);
        return h * k;
    };
    size_t i = 0;
    for (; i + 32 <= size; i += 32) {
        uint64_t w[4];
        std::memcpy(w, data + i, sizeof w);
        for (int l = 0; l < 4; ++l)
            lane[l] = step(lane[l], w[l]);
    }
    for (; i < size; i += 8) {
        uint64_t w = 0;
        std::memcpy(&w, data + i, std::min<size_t>(8, size - i));
        lane[0] = step(lane[0], w);
    }
    uint64_t h = size;
    for (uint64_t l : lane)
        h = step(h, l) ^ (h >> 29);
    return h;
}

Stamp stampOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        throw fault(QStringLiteral("cannot read segmenter dictionary ") + path + QStringLiteral(": ") + errnoText());
    return {int64_t(st.st_size), int64_t(st.st_mtim.tv_sec), int64_t(st.st_mtim.tv_nsec), 0};
}

// The checksum of a file's content; 0 when it cannot be read.
uint64_t fileChecksum(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    if (file.size() == 0)
        return checksum(nullptr, 0);
    if (const uchar *mapped = file.map(0, file.size()))
        return checksum(reinterpret_cast<const char *>(mapped), size_t(file.size()));
    const QByteArray all = file.readAll();
    return checksum(all.constData(), size_t(all.size()));
}

bool unchanged(const Stamp &kept, const Stamp &now, const QString &path)
{
    if (kept.size != now.size)
        return false;
    if (kept.seconds == now.seconds && kept.nanoseconds == now.nanoseconds)
        return true;
    return kept.checksum == fileChecksum(path);
}

uint64_t hashWord(const char *word, size_t size)
{
    uint64_t h = 0xcbf29ce484222325ull; // FNV-1a
    for (size_t i = 0; i < size; ++i)
        h = (h ^ uint8_t(word[i])) * 0x100000001b3ull;
    return h;
}

// ---- reading the text files ----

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

bool decodeUtf8(const std::string &text, std::u32string &runes)
{
    runes.clear();
    const QString decoded = QString::fromStdString(text);
    if (decoded.toStdString() != text) // not valid UTF-8
        return false;
    const QVector<uint> ucs4 = decoded.toUcs4();
    runes.assign(ucs4.begin(), ucs4.end());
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
        throw fault(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    const QByteArray all = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fault(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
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
    return fault(file.path + QStringLiteral(" line ") + QString::number(index + 1) + QStringLiteral(": not ")
                 + QString::fromLatin1(expected));
}

struct DictWord {
    std::u32string runes;
    double weight;
};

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
            || !decodeUtf8(columns[0], word.runes))
            throw lineFault(file, i, "\"word frequency tag\"");
        sum += word.weight;
        words.push_back(std::move(word));
    }
    if (words.empty())
        throw fault(path + QStringLiteral(" holds no words"));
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
void readModel(const QString &path, Header &header, std::vector<EmitRow> &emits)
{
    const TextFile file = readLines(path);
    size_t at = 0;
    const auto next = [&](const char *expected) {
        while (at < file.lines.size()) {
            const std::string line = QByteArray::fromStdString(file.lines[at++]).trimmed().toStdString();
            if (!line.empty() && line[0] != '#')
                return line;
        }
        throw fault(path + QStringLiteral(" ends before ") + QString::fromLatin1(expected));
    };
    const auto numbers = [&](double *out, const char *expected) {
        const std::vector<std::string> values = splitLine(next(expected), ' ');
        if (values.size() != HmmStates)
            throw lineFault(file, at - 1, expected);
        for (int s = 0; s < HmmStates; ++s)
            if (!parseNumber(values[size_t(s)], out[s]))
                throw lineFault(file, at - 1, expected);
    };
    numbers(header.start, "four start probabilities");
    for (auto &row : header.trans)
        numbers(row, "four transition probabilities");

    std::unordered_map<uint32_t, size_t> rowOf;
    for (int s = 0; s < HmmStates; ++s) {
        const std::vector<std::string> entries = splitLine(next("the emission probabilities"), ',');
        for (const std::string &entry : entries) {
            const std::vector<std::string> parts = splitLine(entry, ':');
            std::u32string rune;
            double prob = 0;
            if (parts.size() != 2 || !decodeUtf8(parts[0], rune) || rune.size() != 1 || !parseNumber(parts[1], prob))
                throw lineFault(file, at - 1, "\"char:probability,...\"");
            const auto found = rowOf.emplace(uint32_t(rune[0]), emits.size());
            if (found.second)
                emits.push_back({uint32_t(rune[0]), 0, {impossibleWeight, impossibleWeight, impossibleWeight, impossibleWeight}});
            emits[found.first->second].prob[s] = prob;
        }
    }
    std::sort(emits.begin(), emits.end(), [](const EmitRow &a, const EmitRow &b) { return a.rune < b.rune; });
    if (emits.size() >= 0xFFFF)
        throw fault(path + QStringLiteral(" holds more characters than the image can index"));
}

struct IdfTable {
    std::vector<std::string> words;
    std::vector<double> values;
    double median = 0;
};

// Lines of "word idf"; the later of two equal words wins; the median is the
// middle of the sorted values.
IdfTable readIdf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw fault(QStringLiteral("cannot read ") + path + QStringLiteral(": ") + file.errorString());
    IdfTable table;
    std::unordered_map<std::string, size_t> index;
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
            throw fault(path + QStringLiteral(" line ") + QString::number(lineNo) + QStringLiteral(": not \"word idf\""));
        const auto found = index.emplace(line.left(blank).toStdString(), table.words.size());
        if (found.second) {
            table.words.push_back(found.first->first);
            table.values.push_back(value);
        } else {
            table.values[found.first->second] = value;
        }
    }
    if (table.words.empty())
        throw fault(path + QStringLiteral(" holds no entries"));
    std::vector<double> sorted = table.values;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    table.median = sorted[sorted.size() / 2];
    return table;
}

// ---- building the image ----

void appendUtf8(std::string &out, uint32_t rune)
{
    if (rune < 0x80) {
        out += char(rune);
    } else if (rune < 0x800) {
        out += char(0xC0 | (rune >> 6));
        out += char(0x80 | (rune & 0x3F));
    } else if (rune < 0x10000) {
        out += char(0xE0 | (rune >> 12));
        out += char(0x80 | ((rune >> 6) & 0x3F));
        out += char(0x80 | (rune & 0x3F));
    } else {
        out += char(0xF0 | (rune >> 18));
        out += char(0x80 | ((rune >> 12) & 0x3F));
        out += char(0x80 | ((rune >> 6) & 0x3F));
        out += char(0x80 | (rune & 0x3F));
    }
}

class ImageWriter {
public:
    ImageWriter() : m_bytes(sizeof(Header), '\0') {}
    template <typename T>
    Section append(const std::vector<T> &items)
    {
        m_bytes.append(QByteArray((8 - m_bytes.size() % 8) % 8, '\0'));
        const Section section{uint64_t(m_bytes.size()), uint64_t(items.size() * sizeof(T))};
        m_bytes.append(reinterpret_cast<const char *>(items.data()), int(section.size));
        return section;
    }
    QByteArray finish(Header header)
    {
        m_bytes.append(QByteArray((8 - m_bytes.size() % 8) % 8, '\0'));
        header.imageSize = uint64_t(m_bytes.size()) + sizeof(uint64_t);
        std::memcpy(m_bytes.data(), &header, sizeof header);
        const uint64_t sum = checksum(m_bytes.constData(), size_t(m_bytes.size()));
        m_bytes.append(reinterpret_cast<const char *>(&sum), sizeof sum);
        return m_bytes;
    }

private:
    QByteArray m_bytes;
};

// The trie of the sorted words, each node's children in rune order.
void buildTrie(const std::vector<DictWord> &words, std::vector<TrieNode> &nodes, std::vector<uint32_t> &runes,
               std::vector<uint32_t> &rootIndex)
{
    struct Pending {
        uint32_t node;
        size_t begin, end, depth; // the words sharing the node's prefix of `depth` runes
    };
    const double noWord = std::numeric_limits<double>::quiet_NaN();
    nodes.push_back({0, 0, noWord});
    runes.push_back(0);
    std::vector<Pending> pending{{0, 0, words.size(), 0}};
    while (!pending.empty()) {
        Pending p = pending.back();
        pending.pop_back();
        if (p.begin < p.end && words[p.begin].runes.size() == p.depth)
            nodes[p.node].weight = words[p.begin++].weight; // sorted: the prefix itself comes first
        const uint32_t firstChild = uint32_t(nodes.size());
        for (size_t i = p.begin; i < p.end;) {
            const char32_t rune = words[i].runes[p.depth];
            size_t j = i;
            while (j < p.end && words[j].runes[p.depth] == rune)
                ++j;
            pending.push_back({uint32_t(nodes.size()), i, j, p.depth + 1});
            nodes.push_back({0, 0, noWord});
            runes.push_back(uint32_t(rune));
            i = j;
        }
        nodes[p.node].firstChild = firstChild;
        nodes[p.node].childCount = uint32_t(nodes.size()) - firstChild;
    }
    rootIndex.assign(bmpRunes, 0);
    for (uint32_t c = nodes[0].firstChild; c < nodes[0].firstChild + nodes[0].childCount; ++c)
        if (runes[c] < bmpRunes)
            rootIndex[runes[c]] = c;
}

// Per trie node, the idf entry of the word it spells + 1, 0 for none. The
// segmenter reaches a node by decoding the text's UTF-8 as decodeRune() does;
// an entry whose bytes are not what encoding those runes gives back is no
// text's word.
std::vector<uint32_t> idfOfNodes(const IdfTable &idf, const SegmenterTables &trie)
{
    std::vector<uint32_t> entries(trie.nodeCount, 0);
    const Segmenter segmenter(trie);
    for (size_t i = 0; i < idf.words.size(); ++i) {
        const std::string &word = idf.words[i];
        const uint32_t node = segmenter.find(word.data(), uint32_t(word.size()));
        std::string again;
        for (uint32_t at = 0; at < word.size();) {
            uint32_t rune = 0;
            at += decodeRune(word.data(), uint32_t(word.size()), at, rune);
            appendUtf8(again, rune);
        }
        if (node != 0 && again == word)
            entries[node] = uint32_t(i) + 1;
    }
    return entries;
}

// ---- checking a mapped image ----

template <typename T>
bool sectionFits(const Section &s, uint64_t imageSize, uint64_t &count)
{
    if (s.offset % alignof(T) != 0 || s.size % sizeof(T) != 0 || s.offset > imageSize
        || s.size > imageSize - s.offset || s.size / sizeof(T) > std::numeric_limits<uint32_t>::max())
        return false;
    count = s.size / sizeof(T);
    return true;
}

template <typename T>
const T *at(const char *base, const Section &s)
{
    return reinterpret_cast<const T *>(base + s.offset);
}

// Points `tables` into the image after checking that every index stays
// inside it; returns what is wrong, or nothing.
// `sources` and `paths` null skip the comparison with the text files.
QString readImage(const char *base, size_t size, const Stamp *sources, const QString *paths, SegmenterTables &tables)
{
    Header h;
    if (size < sizeof h + sizeof(uint64_t))
        return QStringLiteral("too short");
    std::memcpy(&h, base, sizeof h);
    if (std::memcmp(h.magic, imageMagic, sizeof imageMagic) != 0 || h.byteOrder != byteOrderMark)
        return QStringLiteral("not a segmenter image");
    if (h.version != imageVersion)
        return QStringLiteral("of another version of the program");
    if (h.imageSize != size)
        return QStringLiteral("truncated or extended");
    uint64_t stored = 0;
    std::memcpy(&stored, base + size - sizeof stored, sizeof stored);
    if (checksum(base, size - sizeof stored) != stored)
        return QStringLiteral("damaged (checksum mismatch)");
    for (int i = 0; sources && i < sourceCount; ++i)
        if (!unchanged(h.sources[i], sources[i], paths[i]))
            return QStringLiteral("older than its text files");

    uint64_t nodes = 0, nodeRunes = 0, nodeIdf = 0, root = 0, emits = 0, emitIndex = 0, offsets = 0, bytes = 0, values = 0, buckets = 0;
    const uint64_t body = size - sizeof stored;
    if (!sectionFits<TrieNode>(h.nodes, body, nodes) || !sectionFits<uint32_t>(h.nodeRunes, body, nodeRunes)
        || !sectionFits<uint32_t>(h.nodeIdf, body, nodeIdf) || nodeRunes != nodes || nodeIdf != nodes
        || !sectionFits<uint32_t>(h.rootIndex, body, root) || !sectionFits<EmitRow>(h.emits, body, emits)
        || !sectionFits<uint16_t>(h.emitIndex, body, emitIndex)
        || !sectionFits<uint32_t>(h.idfOffsets, body, offsets) || !sectionFits<char>(h.idfBytes, body, bytes)
        || !sectionFits<double>(h.idfValues, body, values) || !sectionFits<IdfSlot>(h.idfSlots, body, buckets)
        || nodes == 0 || root != bmpRunes || emitIndex != bmpRunes || emits >= 0xFFFF || offsets != values + 1
        || buckets == 0 || (buckets & (buckets - 1)) != 0)
        return QStringLiteral("inconsistent");
    tables.nodes = at<TrieNode>(base, h.nodes);
    tables.nodeRunes = at<uint32_t>(base, h.nodeRunes);
    tables.nodeIdf = at<uint32_t>(base, h.nodeIdf);
    tables.nodeCount = uint32_t(nodes);
    tables.rootIndex = at<uint32_t>(base, h.rootIndex);
    tables.minWeight = h.minWeight;
    std::memcpy(tables.start, h.start, sizeof h.start);
    std::memcpy(tables.trans, h.trans, sizeof h.trans);
    tables.emits = at<EmitRow>(base, h.emits);
    tables.emitCount = uint32_t(emits);
    tables.emitIndex = at<uint16_t>(base, h.emitIndex);
    tables.idfOffsets = at<uint32_t>(base, h.idfOffsets);
    tables.idfBytes = at<char>(base, h.idfBytes);
    tables.idfValues = at<double>(base, h.idfValues);
    tables.idfCount = uint32_t(values);
    tables.idfSlots = at<IdfSlot>(base, h.idfSlots);
    tables.idfSlotCount = uint32_t(buckets);
    tables.idfMedian = h.idfMedian;

    for (uint32_t n = 0; n < tables.nodeCount; ++n) {
        const TrieNode &node = tables.nodes[n];
        if (node.firstChild > nodes || node.childCount > nodes - node.firstChild || tables.nodeIdf[n] > values)
            return QStringLiteral("inconsistent");
    }
    for (uint32_t r = 0; r < bmpRunes; ++r)
        if (tables.rootIndex[r] >= nodes)
            return QStringLiteral("inconsistent");
    for (uint32_t r = 0; r < bmpRunes; ++r)
        if (tables.emitIndex[r] > emits)
            return QStringLiteral("inconsistent");
    for (uint32_t i = 0; i < tables.idfCount; ++i)
        if (tables.idfOffsets[i] > tables.idfOffsets[i + 1])
            return QStringLiteral("inconsistent");
    if (tables.idfOffsets[tables.idfCount] > bytes)
        return QStringLiteral("inconsistent");
    for (uint32_t s = 0; s < tables.idfSlotCount; ++s)
        if (tables.idfSlots[s].entry > tables.idfCount)
            return QStringLiteral("inconsistent");
    return QString();
}

} // namespace

double SegmenterTables::idf(const char *word, size_t size) const
{
    const uint64_t hash = hashWord(word, size);
    const uint32_t mask = idfSlotCount - 1, tag = uint32_t(hash >> 32);
    for (uint32_t slot = uint32_t(hash) & mask, probes = 0; probes < idfSlotCount; slot = (slot + 1) & mask, ++probes) {
        const uint32_t entry = idfSlots[slot].entry;
        if (entry == 0)
            break;
        if (idfSlots[slot].tag != tag)
            continue;
        const uint32_t begin = idfOffsets[entry - 1], end = idfOffsets[entry];
        if (end - begin == size && std::memcmp(idfBytes + begin, word, size) == 0)
            return idfValues[entry - 1];
    }
    return idfMedian;
}

QString SegmenterImage::imagePath(const QString &folder)
{
    return QDir(folder).filePath(QStringLiteral("segmenter.image"));
}

QByteArray SegmenterImage::compile(const QString &folder)
{
    const QDir dir(folder);
    QString paths[sourceCount];
    Header header{};
    std::memcpy(header.magic, imageMagic, sizeof imageMagic);
    header.version = imageVersion;
    header.byteOrder = byteOrderMark;
    for (int i = 0; i < sourceCount; ++i) {
        paths[i] = checkedPath(dir, QString::fromLatin1(sourceNames[i]));
        header.sources[i] = stampOf(paths[i]); // before reading: a change meanwhile shows next time
        header.sources[i].checksum = fileChecksum(paths[i]);
    }

    // The idf table and the dictionary are independent and each takes a
    // good part of the time: read them side by side.
    IdfTable idf;
    std::exception_ptr idfFailure;
    std::thread idfReader([&] {
        try {
            idf = readIdf(paths[2]);
        } catch (...) {
            idfFailure = std::current_exception();
        }
    });
    std::vector<TrieNode> nodes;
    std::vector<uint32_t> nodeRunes;
    std::vector<uint32_t> rootIndex;
    try {
        buildTrie(readDictionary(paths[0], header.minWeight), nodes, nodeRunes, rootIndex);
    } catch (...) {
        idfReader.join();
        throw;
    }
    idfReader.join();
    if (idfFailure)
        std::rethrow_exception(idfFailure);

    std::vector<EmitRow> emits;
    readModel(paths[1], header, emits);
    std::vector<uint16_t> emitIndex(bmpRunes, 0);
    for (size_t i = 0; i < emits.size(); ++i)
        if (emits[i].rune < bmpRunes)
            emitIndex[emits[i].rune] = uint16_t(i + 1);

    header.idfMedian = idf.median;
    std::vector<uint32_t> offsets{0};
    std::vector<char> bytes;
    for (const std::string &word : idf.words) {
        bytes.insert(bytes.end(), word.begin(), word.end());
        offsets.push_back(uint32_t(bytes.size()));
    }
    uint32_t slotCount = 1;
    while (slotCount < 2 * idf.words.size())
        slotCount *= 2;
    std::vector<IdfSlot> buckets(slotCount, IdfSlot{0, 0});
    for (uint32_t i = 0; i < idf.words.size(); ++i) {
        const uint64_t hash = hashWord(idf.words[i].data(), idf.words[i].size());
        uint32_t slot = uint32_t(hash) & (slotCount - 1);
        while (buckets[slot].entry != 0)
            slot = (slot + 1) & (slotCount - 1);
        buckets[slot] = {i + 1, uint32_t(hash >> 32)};
    }

    ImageWriter writer;
    SegmenterTables trie;
    trie.nodes = nodes.data();
    trie.nodeCount = uint32_t(nodes.size());
    trie.nodeRunes = nodeRunes.data();
    trie.rootIndex = rootIndex.data();
    header.nodes = writer.append(nodes);
    header.nodeRunes = writer.append(nodeRunes);
    header.nodeIdf = writer.append(idfOfNodes(idf, trie));
    header.rootIndex = writer.append(rootIndex);
    header.emits = writer.append(emits);
    header.emitIndex = writer.append(emitIndex);
    header.idfOffsets = writer.append(offsets);
    header.idfBytes = writer.append(bytes);
    header.idfValues = writer.append(idf.values);
    header.idfSlots = writer.append(buckets);
    return writer.finish(header);
}

std::unique_ptr<SegmenterImage> SegmenterImage::open(const QString &folder)
{
    const QDir dir(folder);
    Stamp sources[sourceCount];
    QString paths[sourceCount];
    for (int i = 0; i < sourceCount; ++i) {
        paths[i] = checkedPath(dir, QString::fromLatin1(sourceNames[i]));
        sources[i] = stampOf(paths[i]);
    }

    std::unique_ptr<SegmenterImage> image(new SegmenterImage);
    const QString path = imagePath(folder);
    const QByteArray nativePath = QFile::encodeName(path);
    QString problem;
    const int fd = ::open(nativePath.constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            problem = errnoText();
        else if (!S_ISREG(st.st_mode))
            problem = QStringLiteral("not a regular file");
        else if (st.st_size > 0) {
            void *map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
            if (map == MAP_FAILED) {
                problem = errnoText();
            } else {
                image->m_map = map;
                image->m_mapSize = size_t(st.st_size);
                problem = readImage(static_cast<const char *>(map), image->m_mapSize, sources, paths, image->m_tables);
            }
        } else {
            problem = QStringLiteral("empty");
        }
        ::close(fd);
        if (problem.isEmpty())
            return image;
    } else if (errno != ENOENT) {
        problem = errnoText();
    }
    // A missing or stale image is the normal case after set-up or an update
    // of the text files or the program; anything else is worth a word.
    if (!problem.isEmpty() && problem != QLatin1String("older than its text files")
        && problem != QLatin1String("of another version of the program"))
        qWarning("segmenter image %s is %s: compiling it again", qPrintable(path), qPrintable(problem));

    image.reset(new SegmenterImage);
    image->m_memory = compile(folder);
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(image->m_memory) != image->m_memory.size() || !out.commit())
        qWarning("cannot write segmenter image %s: %s", qPrintable(path), qPrintable(out.errorString()));
    const QString own =
        readImage(image->m_memory.constData(), size_t(image->m_memory.size()), nullptr, nullptr, image->m_tables);
    Q_ASSERT(own.isEmpty());
    return image;
}

SegmenterImage::~SegmenterImage()
{
    if (m_map)
        ::munmap(m_map, m_mapSize);
}
