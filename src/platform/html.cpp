#include "platform/html.h"

#include <gumbo.h>

#include <QHash>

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
const int kMaxDepth = 4096;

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
    return isOneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                          "source", "track", "wbr", "li", "p", "dt", "dd", "option", "optgroup", "tr", "td",
                          "th", "thead", "tbody", "tfoot", "colgroup", "rb", "rt", "rp"});
}

bool holdsRawText(const QByteArray &name)
{
    return isOneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes",
                          "noscript", "plaintext"});
}

// A quick look at the tags, in time linear in the source, that throws when
// elements would nest deeper than kMaxDepth. An end tag closes the nearest
// open element of its name and those above it, as in the tree.
void requireShallow(const QByteArray &source)
{
    const char *p = source.constData();
    const char *const end = p + source.size();
    std::vector<QByteArray> open;
    QHash<QByteArray, int> openByName;
    const auto find = [&](const char *from, const QByteArray &what) {
        return std::search(from, end, what.constData(), what.constData() + what.size(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        });
    };
    while ((p = std::find(p, end, '<')) != end) {
        ++p;
        if (end - p >= 3 && std::memcmp(p, "!--", 3) == 0) {
            p = find(p + 3, QByteArrayLiteral("-->"));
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
        while (p != end && !std::isspace(static_cast<unsigned char>(*p)) && *p != '/' && *p != '>')
            name += char(std::tolower(static_cast<unsigned char>(*p++)));
        // The rest of the tag, quoted values may hold ">".
        char quote = 0;
        const char *last = p;
        for (; p != end && (quote || *p != '>'); ++p) {
            if (quote ? *p == quote : (*p == '"' || *p == '\''))
                quote = quote ? 0 : *p;
            last = p;
        }
        const bool selfClosing = p != end && last != p && *last == '/';
        if (closing) {
            if (openByName.value(name) > 0) {
                for (;;) {
                    const QByteArray top = open.back();
                    open.pop_back();
                    --openByName[top];
                    if (top == name)
                        break;
                }
            }
            continue;
        }
        if (holdsRawText(name)) {
            p = find(p, "</" + name);
            continue;
        }
        const bool foreign = openByName.value("svg") + openByName.value("math") > 0;
        if (neverNests(name) || (selfClosing && foreign))
            continue;
        open.push_back(name);
        ++openByName[name];
        if (int(open.size()) > kMaxDepth)
            throw HtmlError("the page nests elements more than " + std::to_string(kMaxDepth) + " deep");
    }
}

} // namespace

Element Element::firstByClass(const QString &name) const
{
    if (isNull())
        return Element();
    return Element(findBelow(node(m_node), [&name](const GumboNode *n) {
        return isElement(n) && hasClass(n, name);
    }));
}

Element Element::firstByTag(const QString &tag) const
{
    if (isNull())
        return Element();
    const QString wanted = tag.toLower();
    return Element(findBelow(node(m_node), [&wanted](const GumboNode *n) {
        return isElement(n) && tagName(n) == wanted;
    }));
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
