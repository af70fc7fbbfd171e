#include "platform/html.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace html {
namespace {

const GumboNode *node(const void *p)
{
    return static_cast<const GumboNode *>(p);
}

bool isElement(const GumboNode *n)
{
    return n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE;
}

const GumboVector *children(const GumboNode *n)
{
    if (n->type == GUMBO_NODE_DOCUMENT)
        return &n->v.document.children;
    if (isElement(n))
        return &n->v.element.children;
    return nullptr;
}

// Visits the nodes below `top` in document order until `visit` returns true;
// returns the node it stopped at. Iterative, so deep nesting cannot exhaust the stack.
const GumboNode *findBelow(const GumboNode *top, const std::function<bool(const GumboNode *)> &visit)
{
    std::vector<const GumboNode *> pending;
    const auto pushChildren = [&pending](const GumboNode *n) {
        if (const GumboVector *kids = children(n))
            for (unsigned i = kids->length; i-- > 0;)
                pending.push_back(static_cast<const GumboNode *>(kids->data[i]));
    };
    pushChildren(top);
    while (!pending.empty()) {
        const GumboNode *n = pending.back();
        pending.pop_back();
        if (visit(n))
            return n;
        pushChildren(n);
    }
    return nullptr;
}

QString tagName(const GumboNode *n)
{
    if (n->v.element.tag != GUMBO_TAG_UNKNOWN)
        return QString::fromUtf8(gumbo_normalized_tagname(n->v.element.tag));
    GumboStringPiece piece = n->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return QString::fromUtf8(piece.data, int(piece.length)).toLower();
}

const GumboAttribute *findAttribute(const GumboNode *n, const QString &name)
{
    return gumbo_get_attribute(&n->v.element.attributes, name.toUtf8().constData());
}

QString classNames(const GumboNode *n)
{
    const GumboAttribute *cls = findAttribute(n, QStringLiteral("class"));
    if (!cls)
        return QString();
    // Class names are separated by ASCII white space only.
    const QString value = QString::fromUtf8(cls->value);
    QStringList names;
    QString current;
    for (const QChar c : value) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\f' || c == u'\r') {
            if (!current.isEmpty())
                names << current;
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.isEmpty())
        names << current;
    return names.join(u' ');
}

bool hasClass(const GumboNode *n, const QString &name)
{
    const QString joined = classNames(n);
    if (name.contains(u' '))
        return joined == name;
    return joined.split(u' ').contains(name);
}

// Gumbo looks through the stack of open elements at every tag, so a page
// nested n deep costs it n squared (100,000 deep: most of a minute). A
// ranking page nests a few dozen deep; past this the page is refused.
const int kMaxDepth = 1024;

bool isOneOf(const QByteArray &name, std::initializer_list<const char *> names)
{
    for (const char *n : names)
        if (name == n)
            return true;
    return false;
}

// Elements that never nest in the tree: void ones, and those whose end tag
// may be left out, which the parser closes by the next of their kind.
bool neverNests(const QByteArray &name)
{
    return isOneOf(name,
                   {"area",  "base",   "br",    "col",   "embed", "hr",    "img",      "input", "link",   "meta",
                    "param", "source", "track", "wbr",   "li",    "p",     "dt",       "dd",    "option", "optgroup",
                    "tr",    "td",     "th",    "thead", "tbody", "tfoot", "colgroup", "rb",    "rt",     "rp"});
}

// Elements whose content the tokenizer takes as text up to their end tag.
bool holdsRawText(const QByteArray &name)
{
    return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes", "plaintext"});
}

// A quick look at the tags, in time linear in the source, that throws when
// elements would nest deeper than kMaxDepth. It errs towards counting too
// deep: an end tag closes only the element it ends when that is the
// innermost one, as in every well-formed page, where the tree builder may
// keep misnested elements open (foster parenting, formatting elements).
void requireShallow(const QByteArray &source)
{
    const char *p = source.constData();
    const char *const end = p + source.size();
    std::vector<QByteArray> open;
    int foreign = 0; // svg and math elements open
    const auto isForeign = [](const QByteArray &name) { return name == "svg" || name == "math"; };
    const auto find = [&](const char *from, const QByteArray &what) {
        return std::search(from, end, what.constData(), what.constData() + what.size(),
                           [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    };
    const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while ((p = std::find(p, end, '<')) != end) {
        ++p;
        if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
            // "-->", "--!>", and the abrupt "<!-->" and "<!--->" end a comment.
            p += 3;
            if (p != end && *p == '>')
                continue;
            if (end - p >= 2 && p[0] == '-' && p[1] == '>')
                continue;
            p = std::min(find(p, QByteArrayLiteral("-->")), find(p, QByteArrayLiteral("--!>")));
            continue;
        }
        const bool closing = p != end && *p == '/';
        if (closing)
            ++p;
        if (p == end || !std::isalpha(static_cast<unsigned char>(*p))) {
            if (!closing && p != end && (*p == '!' || *p == '?'))
                p = std::find(p, end, '>');
            continue;
        }
        QByteArray name;
        while (p != end && !isSpace(*p) && *p != '/' && *p != '>')
            name += char(std::tolower(static_cast<unsigned char>(*p++)));
        // The rest of the tag: only a value after "=" may be quoted, and
        // then may hold ">".
        const char *last = nullptr;
        while (p != end && *p != '>') {
            if (*p != '=') {
                last = p++;
                continue;
            }
            ++p;
            while (p != end && isSpace(*p))
                ++p;
            if (p != end && (*p == '"' || *p == '\'')) {
                p = std::find(p + 1, end, *p);
                if (p != end)
                    ++p;
                last = nullptr;
            }
        }
        if (closing) {
            if (!open.empty() && open.back() == name) {
                foreign -= isForeign(name);
                open.pop_back();
            }
            continue;
        }
        if (holdsRawText(name)) {
            p = find(p, "</" + name);
            continue;
        }
        // "/>" closes an element only in foreign content.
        const bool selfClosing = last && *last == '/';
        if (neverNests(name) || (selfClosing && foreign > 0))
            continue;
        foreign += isForeign(name);
        open.push_back(name);
        if (int(open.size()) > kMaxDepth)
            throw HtmlError("the page nests elements more than " + std::to_string(kMaxDepth) + " deep");
    }
}

} // namespace

Element Element::firstByClass(const QString &name) const
{
    if (isNull())
        return Element();
    return Element(findBelow(node(m_node), [&name](const GumboNode *n) { return isElement(n) && hasClass(n, name); }));
}

Element Element::firstByTag(const QString &tag) const
{
    if (isNull())
        return Element();
    const QString wanted = tag.toLower();
    return Element(
        findBelow(node(m_node), [&wanted](const GumboNode *n) { return isElement(n) && tagName(n) == wanted; }));
}

QList<Element> Element::allByTag(const QString &tag) const
{
    QList<Element> found;
    if (isNull())
        return found;
    const QString wanted = tag.toLower();
    findBelow(node(m_node), [&](const GumboNode *n) {
        if (isElement(n) && tagName(n) == wanted)
            found << Element(n);
        return false;
    });
    return found;
}

QString Element::text() const
{
    QByteArray utf8;
    if (isNull())
        return QString();
    findBelow(node(m_node), [&utf8](const GumboNode *n) {
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA)
            utf8 += n->v.text.text;
        return false;
    });
    return QString::fromUtf8(utf8);
}

QString Element::attribute(const QString &name) const
{
    const GumboAttribute *attr = isNull() ? nullptr : findAttribute(node(m_node), name);
    if (!attr)
        throw HtmlError(QStringLiteral("element has no attribute \"%1\"").arg(name).toStdString());
    return QString::fromUtf8(attr->value);
}

Document::Document(const QString &source) : m_utf8(source.toUtf8())
{
    requireShallow(m_utf8);
    m_output = gumbo_parse_with_options(&kGumboDefaultOptions, m_utf8.constData(), size_t(m_utf8.size()));
    if (!m_output)
        throw HtmlError("the HTML parser gave no tree");
}

Document::~Document()
{
    gumbo_destroy_output(&kGumboDefaultOptions, static_cast<GumboOutput *>(m_output));
}

Element Document::root() const
{
    return Element(static_cast<GumboOutput *>(m_output)->document);
}

} // namespace html
