#include "keywords/image_builder.h"

#include "keywords/image_format.h"
#include "keywords/segmenter.h"
#include "keywords/source_files.h"
#include "keywords/text_formats.h"
#include "keywords/word_hash.h"
#include "util/parallel_for.h"
#include "util/utf8.h"

#include <cstring>
#include <exception>
#include <limits>

namespace {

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
        const uint64_t sum = imageChecksum(m_bytes.constData(), size_t(m_bytes.size()));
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
// segmenter reaches a node by decoding the text's UTF-8 as util::decodeUtf8() does;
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
            at += util::decodeUtf8(word.data(), uint32_t(word.size()), at, rune);
            char utf8[4];
            again.append(utf8, util::encodeUtf8(rune, utf8));
        }
        if (node != 0 && again == word)
            entries[node] = uint32_t(i) + 1;
    }
    return entries;
}

} // namespace

QByteArray compileImage(const QString &folder)
{
    const QDir dir(folder);
    QString paths[imageSourceCount];
    Header header{};
    std::memcpy(header.magic, imageMagic, sizeof imageMagic);
    header.version = imageVersion;
    header.byteOrder = imageByteOrderMark;
    for (int i = 0; i < imageSourceCount; ++i) {
        paths[i] = checkedSourcePath(dir, QString::fromLatin1(imageSourceNames[i]));
        header.sources[i] = stampOf(paths[i]); // before reading: a change meanwhile shows next time
        header.sources[i].checksum = fileChecksum(paths[i]);
    }

    // The dictionary and the idf table are independent and each takes a
    // good part of the time: read them side by side. Of two failures the
    // dictionary's is reported, whichever came first.
    std::vector<TrieNode> nodes;
    std::vector<uint32_t> nodeRunes;
    std::vector<uint32_t> rootIndex;
    IdfTable idf;
    std::exception_ptr failures[2];
    util::parallelFor(2, 2, [&](int i) {
        try {
            if (i == 0)
                buildTrie(readDictionary(paths[0], header.minWeight), nodes, nodeRunes, rootIndex);
            else
                idf = readIdf(paths[2]);
        } catch (...) {
            failures[i] = std::current_exception();
        }
    });
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);

    const HmmModel model = readModel(paths[1]);
    std::memcpy(header.start, model.start, sizeof model.start);
    std::memcpy(header.trans, model.trans, sizeof model.trans);
    const std::vector<EmitRow> &emits = model.emits;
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
