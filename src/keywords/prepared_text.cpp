#include "keywords/prepared_text.h"

#include "util/utf8.h"

#include <QChar>

#include <algorithm>

namespace {

// The most UTF-8 bytes a character of the text becomes (an escape's
// backslash becomes a blank and gains one after the residue).
const size_t bytesPerChar = 3;

bool isSpace(ushort u)
{
    if (u < 0x80)
        return u == ' ' || (u >= '\t' && u <= '\r');
    // No character above U+3000 is a space (categories Zs, Zl, Zp): the
    // common case, Chinese text, needs no look into Unicode's tables.
    return u <= 0x3000 && QChar(u).isSpace();
}

bool isSeparator(ushort u)
{
    switch (u) {
    case '[':
    case ']':
    case '{':
    case '}':
    case '\'':
    case '"':
    case ':':
    case ',':
    case '\\': return true;
    default: return isSpace(u);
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
    case 't':
    case 'n':
    case 'r': return 1;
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

} // namespace

void prepare(QStringView text, Prepared &out)
{
    const size_t n = size_t(text.size());
    if (out.bytes.size() < n * bytesPerChar)
        out.bytes.resize(n * bytesPerChar);
    // A backslash without an escape gives two blanks.
    if (out.runes.size() < 2 * n + 1)
        out.runes.resize(2 * n + 1);
    char *const begin = &out.bytes[0];
    char *o = begin;
    Segmenter::Rune *r = out.runes.data();
    const auto put = [&](uint32_t code) { *r++ = {code, uint32_t(o - begin)}; };
    const QChar *c = text.data();
    for (size_t i = 0; i < n; ++i) {
        const ushort u = c[i].unicode();
        if (u == '\\') {
            if (i + 1 < n && (c[i + 1] == QLatin1Char('\\') || c[i + 1] == QLatin1Char('\''))) {
                put(' ');
                *o++ = ' ';
                put(' ');
                *o++ = ' ';
                ++i;
                continue;
            }
            const int residue = escapeResidue(text, int(i));
            put(' ');
            *o++ = ' ';
            for (int k = 1; k <= residue; ++k) {
                put(c[i + k].unicode()); // a letter and hex digits
                *o++ = char(c[i + k].unicode());
            }
            put(' ');
            *o++ = ' ';
            i += size_t(residue);
        } else if (isSeparator(u)) {
            put(' ');
            *o++ = ' ';
        } else if (!QChar::isSurrogate(u)) {
            put(u);
            o += util::encodeUtf8(u, o);
        } else if (QChar::isHighSurrogate(u) && i + 1 < n && c[i + 1].isLowSurrogate()) {
            const uint code = QChar::surrogateToUcs4(u, c[i + 1].unicode());
            put(code);
            o += util::encodeUtf8(code, o);
            ++i;
        } else {
            put('?');
            *o++ = '?';
        }
    }
    out.count = uint32_t(r - out.runes.data());
    put(0);
}

std::vector<int> partStarts(QStringView text, int parts)
{
    std::vector<int> starts{0};
    for (int p = 1; p < parts; ++p) {
        const int blank =
            int(text.indexOf(QLatin1Char(' '), std::max(starts.back() + 1, int(qint64(text.size()) * p / parts))));
        if (blank < 0)
            break;
        starts.push_back(blank);
    }
    starts.push_back(int(text.size()));
    return starts;
}
