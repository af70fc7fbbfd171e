#include "cloud/keywords.h"

#include "cloud/segmenter.h"

#include <sched.h>

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

// Below this many bytes a piece of text is not worth a thread of its own.
const size_t minPieceBytes = 32 * 1024;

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
// escape residue: the segmenter cuts at blanks, and would otherwise fuse a
// residue with the letters after it.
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

bool isAsciiAlnum(const char *word, uint32_t size)
{
    return size > 0 && std::all_of(word, word + size, [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

uint32_t codePoints(const char *word, uint32_t size)
{
    return uint32_t(std::count_if(word, word + size, [](char b) { return (b & 0xC0) != 0x80; }));
}

// A word's count, in order of the words' first appearance.
struct Tally {
    std::string_view word;
    int count = 0;
    double weight = 0;
};

class Tallies {
public:
    void add(std::string_view word, int count)
    {
        const auto found = m_index.emplace(word, m_tallies.size());
        if (found.second)
            m_tallies.push_back({word, 0, 0});
        m_tallies[found.first->second].count += count;
        m_total += count;
    }
    std::vector<Tally> &tallies() { return m_tallies; }
    int total() const { return m_total; }

private:
    std::vector<Tally> m_tallies;
    std::unordered_map<std::string_view, size_t> m_index;
    int m_total = 0;
};

// The counted words of one piece of the text: the segmenter's words with
// neighbouring runs of ASCII letters and digits joined (it cuts "2pac" into
// "2" and "pac"; its words cover the text, so neighbours are one run of the
// text), and words of fewer than two characters left out.
void countWords(const Segmenter &segmenter, const std::string &text, size_t begin, size_t end, Tallies &counted)
{
    std::vector<WordSpan> words;
    segmenter.cut(text.data() + begin, uint32_t(end - begin), words);
    std::vector<WordSpan> joined;
    joined.reserve(words.size());
    bool lastAscii = false;
    for (WordSpan word : words) {
        word.offset += uint32_t(begin);
        const bool ascii = isAsciiAlnum(text.data() + word.offset, word.size);
        if (ascii && lastAscii)
            joined.back().size += word.size;
        else
            joined.push_back(word);
        lastAscii = ascii;
    }
    for (const WordSpan &w : joined)
        if (codePoints(text.data() + w.offset, w.size) >= 2)
            counted.add(std::string_view(text.data() + w.offset, w.size), 1);
}

// Where the pieces of the text begin: at blanks, where the segmenter cuts
// anyway, so that the words do not depend on the pieces.
std::vector<size_t> pieceStarts(const std::string &text, int pieces)
{
    std::vector<size_t> starts{0};
    for (int p = 1; p < pieces; ++p) {
        const size_t blank = text.find(' ', std::max(starts.back() + 1, text.size() * size_t(p) / size_t(pieces)));
        if (blank == std::string::npos)
            break;
        if (blank > starts.back())
            starts.push_back(blank);
    }
    starts.push_back(text.size());
    return starts;
}

int availableCores()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

} // namespace

KeywordExtractor::KeywordExtractor(const QString &folder) : m_image(SegmenterImage::open(folder)) {}

KeywordExtractor::~KeywordExtractor() = default;

WordWeights KeywordExtractor::extract(const QString &text, int count, int threads) const
{
    const SegmenterTables &tables = m_image->tables();
    const Segmenter segmenter(tables);
    const std::string prepared = prepare(text);

    if (threads <= 0)
        threads = availableCores();
    const int wanted = int(std::min<size_t>(size_t(threads), std::max<size_t>(1, prepared.size() / minPieceBytes)));
    const std::vector<size_t> starts = pieceStarts(prepared, wanted);
    const size_t pieces = starts.size() - 1;
    std::vector<Tallies> counted(pieces);
    std::vector<std::exception_ptr> failures(pieces);
    const auto work = [&](size_t p) {
        try {
            countWords(segmenter, prepared, starts[p], starts[p + 1], counted[p]);
        } catch (...) {
            failures[p] = std::current_exception();
        }
    };
    std::vector<std::thread> crew;
    for (size_t p = 1; p < pieces; ++p)
        crew.emplace_back(work, p);
    work(0);
    for (std::thread &t : crew)
        t.join();
    for (const std::exception_ptr &failure : failures)
        if (failure)
            std::rethrow_exception(failure);

    // Merged in the pieces' order, the words keep the order of their first
    // appearance in the whole text.
    for (size_t p = 1; p < pieces; ++p)
        for (const Tally &t : counted[p].tallies())
            counted[0].add(t.word, t.count);
    std::vector<Tally> &tallies = counted[0].tallies();
    const int total = counted[0].total();
    for (Tally &t : tallies)
        t.weight = double(t.count) / total * tables.idf(t.word.data(), t.word.size());
    const size_t kept = std::min(tallies.size(), size_t(std::max(count, 0)));
    std::stable_sort(tallies.begin(), tallies.end(),
                     [](const Tally &a, const Tally &b) { return a.weight > b.weight; });

    WordWeights keywords;
    keywords.reserve(int(kept));
    for (size_t i = 0; i < kept; ++i)
        keywords.append({QString::fromUtf8(tallies[i].word.data(), int(tallies[i].word.size())), tallies[i].weight});
    return keywords;
}
