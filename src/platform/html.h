#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// A lenient HTML tree (libgumbo) with the few lookups the ranking walk needs.
namespace html {

class HtmlError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A node of a Document; valid as long as the Document lives. A null Element
// stands for "no such element": lookups on it find nothing.
class Element {
public:
    Element() = default;
    bool isNull() const { return m_node == nullptr; }
    explicit operator bool() const { return !isNull(); }

    // The first element below this one, in document order, that has `name`
    // among its class names; a name holding a blank matches an element whose
    // class names joined by single blanks are exactly `name`.
    Element firstByClass(const QString &name) const;
    Element firstByTag(const QString &tag) const;
    // Every element below this one named `tag`, at any depth, in document order.
    QList<Element> allByTag(const QString &tag) const;
    // All text inside, character references decoded, white space as it stands.
    QString text() const;
    // The attribute's value; throws HtmlError when the element has no such attribute.
    QString attribute(const QString &name) const;

private:
    friend class Document;
    explicit Element(const void *node) : m_node(node) {}
    const void *m_node = nullptr; // a GumboNode
};

// Parses any text; badly formed markup never fails. Markup nested more than
// 1024 elements deep throws HtmlError instead of stalling the parser.
class Document {
public:
    explicit Document(const QString &source);
    ~Document();
    Document(const Document &) = delete;
    Document &operator=(const Document &) = delete;

    Element root() const; // the document node, above <html>

private:
    QByteArray m_utf8;        // the tree points into this buffer
    void *m_output = nullptr; // a GumboOutput
};

} // namespace html
