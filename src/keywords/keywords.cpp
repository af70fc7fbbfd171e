#include "keywords/keywords.h"

#include "keywords/prepared_text.h"
#include "keywords/segmenter.h"
#include "keywords/segmenter_image.h"
#include "keywords/tallies.h"
#include "util/available_cores.h"
#include "util/parallel_for.h"
#include "util/utf8.h"

#include <algorithm>
#include <vector>

namespace {

// Below this many characters a piece of text is not worth a thread of its own.
const int minPieceChars = 16 * 1024;
const int piecesPerThread = 4;
// A piece is prepared and segmented this many characters at a time, so that
// its prepared text and words stay in the cache and nothing in proportion to
// the whole text is allocated.
const int chunkChars = 1024;

bool isAsciiAlnum(const char *word, uint32_t size)
{
    return size > 0 && std::all_of(word, word + size, [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
           });
}

// Whether the word has two or more characters; none is longer than 4 bytes.
bool hasTwoCharacters(const char *word, uint32_t size)
{
    return size > 4 || std::count_if(word, word + size, util::isUtf8Lead) >= 2;
}

// Counts the words of one piece of the text, a chunk at a time: the
// segmenter's words with neighbouring runs of ASCII letters and digits joined
// (it cuts "2pac" into "2" and "pac"; its words cover the text, so neighbours
// are one run of the text), and words of fewer than two characters left out.
// A joined word is not the dictionary word its first part may be. Chunks
// meet at blanks, which join nothing.
void countWords(const SegmenterTables &tables, const Segmenter &segmenter, QStringView piece, Tallies &counted)
{
    const std::vector<int> chunks = partStarts(piece, std::max(1, int(piece.size()) / chunkChars));
    Prepared text;
    std::vector<WordSpan> words;
    for (size_t c = 0; c + 1 < chunks.size(); ++c) {
        prepare(piece.mid(chunks[c], chunks[c + 1] - chunks[c]), text);
        words.clear();
        segmenter.cut(text.runes.data(), text.count, words);
        const char *bytes = text.bytes.data();
        WordSpan joined{0, 0, 0};
        bool lastAscii = false;
        const auto count = [&] {
            const char *word = bytes + joined.offset;
            if (hasTwoCharacters(word, joined.size))
                counted.add(joined.node, word, joined.size);
        };
        for (const WordSpan &word : words) {
            const bool ascii = isAsciiAlnum(bytes + word.offset, word.size);
            if (ascii && lastAscii) {
                joined.size += word.size;
                joined.node = 0;
            } else {
                count();
                joined = word;
            }
            lastAscii = ascii;
        }
        count();
    }
    counted.lookUpIdf(tables);
}

} // namespace

KeywordExtractor::KeywordExtractor(const QString &folder) : m_image(SegmenterImage::open(folder)) {}

KeywordExtractor::~KeywordExtractor() = default;

WordWeights KeywordExtractor::extract(const QString &text, int count, int threads) const
{
    const SegmenterTables &tables = m_image->tables();
    const Segmenter segmenter(tables);

    if (threads <= 0)
        threads = availableCores();
    // A few pieces a thread, taken in turn: pieces of equal length can take
    // unequal times, and a thread left with the longest would keep the others
    // waiting.
    const std::vector<int> starts =
        partStarts(text, std::min(piecesPerThread * threads, std::max(1, int(text.size()) / minPieceChars)));
    const int pieces = int(starts.size()) - 1;
    std::vector<Tallies> counted;
    counted.reserve(size_t(pieces));
    for (int p = 0; p < pieces; ++p)
        counted.emplace_back(size_t(starts[p + 1] - starts[p]));
    util::parallelFor(pieces, threads, [&](int p) {
        countWords(tables, segmenter, QStringView(text).mid(starts[p], starts[p + 1] - starts[p]), counted[size_t(p)]);
    });

    // Merged in the pieces' order, the words keep the order of their first
    // appearance in the whole text.
    Tallies &all = counted[0];
    for (size_t p = 1; p < counted.size(); ++p)
        all.add(counted[p]);
    const std::vector<Tally> &tallies = all.tallies();
    const int total = all.total();
    struct Ranked {
        double weight;
        uint32_t index; // of the tally, the order of first appearance
    };
    std::vector<Ranked> ranked(tallies.size());
    for (uint32_t i = 0; i < ranked.size(); ++i)
        ranked[i] = {double(tallies[i].count) / total * tallies[i].idf, i};

    // The heaviest first, equal weights in the order of first appearance:
    // only the kept ones need sorting.
    const size_t kept = std::min(ranked.size(), size_t(std::max(count, 0)));
    const auto heavier = [](const Ranked &a, const Ranked &b) {
        return a.weight > b.weight || (a.weight == b.weight && a.index < b.index);
    };
    if (kept < ranked.size())
        std::nth_element(ranked.begin(), ranked.begin() + ptrdiff_t(kept), ranked.end(), heavier);
    std::sort(ranked.begin(), ranked.begin() + ptrdiff_t(kept), heavier);

    WordWeights keywords;
    keywords.reserve(int(kept));
    for (size_t i = 0; i < kept; ++i) {
        const Tally &t = tallies[ranked[i].index];
        keywords.append({QString::fromUtf8(all.word(t), int(t.size)), ranked[i].weight});
    }
    return keywords;
}
