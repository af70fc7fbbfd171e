#include "keywords/image_check.h"

#include "keywords/source_files.h"

#include <cstring>
#include <limits>

namespace {

template <typename T>
bool sectionFits(const Section &s, uint64_t imageSize, uint64_t &count)
{
    if (s.offset % alignof(T) != 0 || s.size % sizeof(T) != 0 || s.offset > imageSize || s.size > imageSize - s.offset
        || s.size / sizeof(T) > std::numeric_limits<uint32_t>::max())
        return false;
    count = s.size / sizeof(T);
    return true;
}

template <typename T>
const T *at(const char *base, const Section &s)
{
    return reinterpret_cast<const T *>(base + s.offset);
}

} // namespace

QString checkImage(const char *base, size_t size, const Stamp *sources, const QString *paths, SegmenterTables &tables)
{
    Header h;
    if (size < sizeof h + sizeof(uint64_t))
        return QStringLiteral("too short");
    std::memcpy(&h, base, sizeof h);
    if (std::memcmp(h.magic, imageMagic, sizeof imageMagic) != 0 || h.byteOrder != imageByteOrderMark)
        return QStringLiteral("not a segmenter image");
    if (h.version != imageVersion)
        return imageOfOtherVersion;
    if (h.imageSize != size)
        return QStringLiteral("truncated or extended");
    uint64_t stored = 0;
    std::memcpy(&stored, base + size - sizeof stored, sizeof stored);
    if (imageChecksum(base, size - sizeof stored) != stored)
        return QStringLiteral("damaged (checksum mismatch)");
    for (int i = 0; sources && i < imageSourceCount; ++i)
        if (!unchanged(h.sources[i], sources[i], paths[i]))
            return imageStale;

    uint64_t nodes = 0, nodeRunes = 0, nodeIdf = 0, root = 0, emits = 0, emitIndex = 0, offsets = 0, bytes = 0,
             values = 0, buckets = 0;
    const uint64_t body = size - sizeof stored;
    if (!sectionFits<TrieNode>(h.nodes, body, nodes) || !sectionFits<uint32_t>(h.nodeRunes, body, nodeRunes)
        || !sectionFits<uint32_t>(h.nodeIdf, body, nodeIdf) || nodeRunes != nodes || nodeIdf != nodes
        || !sectionFits<uint32_t>(h.rootIndex, body, root) || !sectionFits<EmitRow>(h.emits, body, emits)
        || !sectionFits<uint16_t>(h.emitIndex, body, emitIndex) || !sectionFits<uint32_t>(h.idfOffsets, body, offsets)
        || !sectionFits<char>(h.idfBytes, body, bytes) || !sectionFits<double>(h.idfValues, body, values)
        || !sectionFits<IdfSlot>(h.idfSlots, body, buckets) || nodes == 0 || root != bmpRunes || emitIndex != bmpRunes
        || emits >= 0xFFFF || offsets != values + 1 || buckets == 0 || (buckets & (buckets - 1)) != 0)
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
        if (tables.rootIndex[r] >= nodes || tables.emitIndex[r] > emits)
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
