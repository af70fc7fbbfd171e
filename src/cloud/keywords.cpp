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

// Below this many characters a piece of text is not worth a thread of its own.
const int minPieceChars = 16 * 1024;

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
int escapeResidue(QStringView text, int at)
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
std::string prepare(QStringView text)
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
            out += text.mid(i + 1, residue);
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
    void reserve(size_t words) { m_index.reserve(words); }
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

// The counted words of one piece of the text, prepared into `text`: the
// segmenter's words with neighbouring runs of ASCII letters and digits joined
// (it cuts "2pac" into "2" and "pac"; its words cover the text, so neighbours
// are one run of the text), and words of fewer than two characters left out.
void countWords(const Segmenter &segmenter, QStringView piece, std::string &text, Tallies &counted)
{
    text = prepare(piece);
    std::vector<WordSpan> words;
    segmenter.cut(text.data(), uint32_t(text.size()), words);
    std::vector<WordSpan> joined;
    joined.reserve(words.size());
    bool lastAscii = false;
    for (const WordSpan &word : words) {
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

// Where the pieces of the text begin: at blanks. A blank is never part of an
// escape and always a separator, so the prepared pieces are the prepared text
// cut at blanks, where the segmenter cuts anyway: the words do not depend on
// the pieces.
std::vector<int> pieceStarts(const QString &text, int pieces)
{
    std::vector<int> starts{0};
    for (int p = 1; p < pieces; ++p) {
        const int blank = text.indexOf(QLatin1Char(' '), std::max(starts.back() + 1, int(qint64(text.size()) * p / pieces)));
        if (blank < 0)
            break;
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

    if (threads <= 0)
        threads = availableCores();
    const std::vector<int> starts = pieceStarts(text, std::min(threads, std::max(1, text.size() / minPieceChars)));
    const size_t pieces = starts.size() - 1;
    std::vector<std::string> prepared(pieces); // the words point into these
    std::vector<Tallies> counted(pieces);
    std::vector<std::exception_ptr> failures(pieces);
    const auto work = [&](size_t p) {
        try {
            countWords(segmenter, QStringView(text).mid(starts[p], starts[p + 1] - starts[p]), prepared[p], counted[p]);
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
    size_t distinct = 0;
    for (Tallies &piece : counted)
        distinct += piece.tallies().size();
    counted[0].reserve(distinct);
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
