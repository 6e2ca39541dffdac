#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// Streaming XML reading shared by the XML importers, on libxml2's push
// parser. Nothing holds the whole document: a reader walks it once, and an
// importer keeps only the entry it is reading, as a small tree.
namespace import::xml {

// Rewrites the byte stream ahead of the tokenizer so that the files scanners
// really write can be read:
//  - bytes below 0x20 other than tab, line feed and carriage return (Burp
//    keeps raw NUL bytes of requests and responses) are dropped;
//  - character references to 0x1 .. 0x1F other than tab, line feed and
//    carriage return (allowed in XML 1.1 only) are dropped, outside CDATA
//    sections, where they are plain text.
// A stream in UTF-16 or UTF-32 (by its byte order mark or its first bytes)
// passes unchanged: its zero bytes are part of its characters.
class InputFilter
{
public:
    // Filters `size` bytes read from the file; `last` says no more follow.
    // Output is appended to `out`. An incomplete construct at the end of the
    // block (a reference cut in two) waits for the next block.
    void feed(const char *data, qsizetype size, bool last, QByteArray &out);

private:
    enum class Mode { Unknown, Filter, Pass };
    Mode m_mode = Mode::Unknown;
    bool m_inCdata = false;
    QByteArray m_carry; // bytes held back from the previous block
};

// One element read with everything inside it, kept as nodes in document
// order: an element's descendants follow it, and `end` is the index after
// its last one. Text runs made only of white space between tags are left
// out, like a document model does; CDATA sections always count.
class Tree
{
public:
    enum class Kind : quint8 { Element, Text, Other };
    struct Node
    {
        Kind kind = Kind::Other;
        int parent = -1; // -1 for the element read
        int end = 0;
        QByteArray name;                               // elements
        QList<QPair<QByteArray, QByteArray>> attributes; // elements
        QByteArray text;                               // text and CDATA
        // A text cut short (Reader::readElement's limit): its length as read,
        // and its last bytes.
        qsizetype size = 0;
        QByteArray tail;
    };
    std::vector<Node> nodes;
};

// A node of a Tree, or a null node. Cheap to copy; valid while its tree is.
class Node
{
public:
    Node() = default;
    Node(const Tree *tree, int index) : m_tree(tree), m_index(index) {}

    bool isNull() const { return !m_tree; }
    bool isElement() const { return m_tree && node().kind == Tree::Kind::Element; }
    // The element's qualified name; empty for other nodes.
    QString name() const;
    bool hasName(const char *name) const;
    // The attribute's value, or an empty text when it is absent.
    QString attribute(const char *name) const;
    // All text and CDATA inside an element (or of a text node itself).
    QString text() const;
    QByteArray textUtf8() const;
    // The length in bytes of all text inside the element as the file has it
    // (more than textUtf8() holds when a text was cut short), and the last
    // bytes of its last text (up to four of them when that one was cut).
    qsizetype textSize() const;
    QByteArray textTail() const;

    Node firstChild() const;
    Node nextSibling() const;
    // The first child element (called `name` when given), or a null node.
    Node firstChildElement(const char *name = nullptr) const;
    Node nextSiblingElement(const char *name = nullptr) const;
    // The child node at `index` (text, element or other), or a null node.
    Node childAt(int index) const;
    // Visits the elements below this one in document order; `visit` answers
    // whether to go into the element's children.
    void walkElements(const std::function<bool(const Node &)> &visit) const;
    // The elements called `name` below this node, in document order.
    QList<Node> elementsNamed(const char *name) const;

    bool operator==(const Node &other) const
    {
        return m_tree == other.m_tree && m_index == other.m_index;
    }

private:
    const Tree::Node &node() const { return m_tree->nodes[size_t(m_index)]; }

    const Tree *m_tree = nullptr;
    int m_index = -1;
};

// A pull reader over a device. The device is read only through its read(),
// in order, in blocks; a failing read ends the parse as an error.
class Reader
{
public:
    enum class Token { StartElement, EndElement, Text, Other, End, Error };

    explicit Reader(QIODevice &device);
    ~Reader();
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    Token next();
    // Depth of the current node; the root element is at 1.
    int depth() const;
    // The current element's qualified name, as UTF-8 owned by the reader.
    const char *name() const;
    bool hasName(const char *name) const;
    // The current element's attribute, or a null array when it is absent.
    QByteArray attribute(const char *name) const;
    // The same without a copy: the bytes stay valid until the reader is next
    // asked for anything.
    QByteArrayView attributeView(const char *name) const;
    // The current text or CDATA, or a null pointer.
    const char *value() const;
    // An empty element (<a/>) is told as a start followed by an end.
    // Moves past the end of the current element without keeping anything.
    // False on an error.
    bool skipElement();
    // The text inside the current element up to its end tag, as UTF-8: all
    // of it, nested elements' included, or (`ownOnly`) only what stands
    // directly inside it. A run of white space between tags counts as
    // nothing; CDATA always counts. The reader is left past the end tag.
    // False on an error.
    bool elementText(QByteArray &text, bool ownOnly = false);
    // Reads the current element and all inside it into `tree`, the reader
    // left past its end. `keepChild` (when given) says which direct children
    // to keep; the others are skipped unread. `textLimit` (when given) is
    // asked for each element below the one read how many bytes of its text
    // to keep (negative: all). False on an error.
    using TextLimit = std::function<qsizetype(const char *element)>;
    bool readElement(Tree &tree, const std::function<bool(const char *)> &keepChild = {},
                     const TextLimit &textLimit = {});

    bool hasError() const { return !m_error.isEmpty(); }
    // The reader's own text with its place in the file.
    QString errorString() const { return m_error; }

private:
    void setError(int result);

    struct Private;
    std::unique_ptr<Private> d;
    QString m_error;
    friend struct Private;
};

// Streams the document and hands every element called one of `names` that
// stands below the root and outside another such element to `entry`, as a
// tree. False with the reader's error text when the document is not
// well-formed; entries handed over before the fault are the caller's to drop.
bool forEachEntry(QIODevice &device, const QList<QByteArray> &names,
                  const std::function<void(const Node &)> &entry, QString *error,
                  const std::function<bool(const char *)> &keepChild = {},
                  const Reader::TextLimit &textLimit = {});

} // namespace import::xml
