#include "import/parsers/xmlstream.h"

#include <QIODevice>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlreader.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace import::xml {

namespace {

// Bytes that stop the plain copy of a block: control bytes XML 1.0 forbids,
// and the first bytes of a character reference or a CDATA section's start
// and end.
struct ByteClasses
{
    std::array<bool, 256> outside{};
    std::array<bool, 256> inCdata{};
    ByteClasses()
    {
        for (int c = 0; c < 0x20; ++c) {
            const bool forbidden = c != '\t' && c != '\n' && c != '\r';
            outside[size_t(c)] = forbidden;
            inCdata[size_t(c)] = forbidden;
        }
        outside[size_t('&')] = true;
        outside[size_t('<')] = true;
        inCdata[size_t(']')] = true;
    }
};

// Eight bytes at a time: whether a word holds a byte below 0x20 or one equal
// to `a` or `b` (the plain copy then goes on byte by byte).
constexpr quint64 kOnes = ~quint64(0) / 255;
constexpr quint64 kHighs = kOnes * 0x80;

inline bool hasStop(quint64 w, uchar a, uchar b)
{
    const quint64 below = (w - kOnes * 0x20) & ~w & kHighs;
    const quint64 va = w ^ (kOnes * a);
    const quint64 vb = w ^ (kOnes * b);
    return below | ((va - kOnes) & ~va & kHighs) | ((vb - kOnes) & ~vb & kHighs);
}

// Skips sixteen bytes at a time while none of them can need a look: a
// forbidden control byte, or the two bytes that may start a CDATA section or
// a character reference ("<!", "&#"), or end a section ("]]"). The byte-wise
// scan after it finds the exact stop (and stops at every '<', '&' or ']').
const char *skipPlain(const char *p, const char *end, bool inCdata)
{
#if defined(__SSE2__)
    const __m128i controlMax = _mm_set1_epi8(0x1F);
    const __m128i tab = _mm_set1_epi8('\t');
    const __m128i lineFeed = _mm_set1_epi8('\n');
    const __m128i carriageReturn = _mm_set1_epi8('\r');
    const __m128i first = _mm_set1_epi8(inCdata ? ']' : '<');
    const __m128i second = _mm_set1_epi8(inCdata ? ']' : '!');
    const __m128i ampersand = _mm_set1_epi8(inCdata ? ']' : '&');
    const __m128i hash = _mm_set1_epi8(inCdata ? ']' : '#');
    while (end - p >= 17) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i after = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 1));
        __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(v, controlMax), controlMax);
        control = _mm_andnot_si128(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, tab),
                                                             _mm_cmpeq_epi8(v, lineFeed)),
                                                _mm_cmpeq_epi8(v, carriageReturn)),
                                   control);
        const __m128i pair = _mm_or_si128(
            _mm_and_si128(_mm_cmpeq_epi8(v, first), _mm_cmpeq_epi8(after, second)),
            _mm_and_si128(_mm_cmpeq_epi8(v, ampersand), _mm_cmpeq_epi8(after, hash)));
        if (_mm_movemask_epi8(_mm_or_si128(control, pair)) != 0)
            break;
        p += 16;
    }
#else
    Q_UNUSED(end);
    Q_UNUSED(inCdata);
#endif
    return p;
}

const ByteClasses &byteClasses()
{
    static const ByteClasses classes;
    return classes;
}

constexpr char kCdataStart[] = "<![CDATA[";
constexpr qsizetype kCdataStartSize = sizeof(kCdataStart) - 1;
constexpr char kCdataEnd[] = "]]>";
constexpr qsizetype kCdataEndSize = sizeof(kCdataEnd) - 1;
// Longest character reference looked at ("&#x0000001F;" and so on); a longer
// one is left for the tokenizer to judge.
constexpr qsizetype kReferenceLimit = 16;

enum class Match { Yes, No, NeedMore };

// Whether the bytes at `p` start with `text`, or might once more bytes come.
Match startsWith(const char *p, const char *end, const char *text, qsizetype size)
{
    const qsizetype have = qMin<qsizetype>(end - p, size);
    if (std::memcmp(p, text, size_t(have)) != 0)
        return Match::No;
    return have == size ? Match::Yes : Match::NeedMore;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A reference at `p` ('&') to a character only XML 1.1 allows: its length,
// 0 when it is anything else, -1 when the block ends too early to tell.
qsizetype droppedReference(const char *p, const char *end)
{
    const char *q = p + 1;
    auto more = [&]() { return q < end; };
    if (!more())
        return -1;
    if (*q != '#')
        return 0;
    ++q;
    if (!more())
        return -1;
    int base = 10;
    if (*q == 'x') {
        base = 16;
        ++q;
    }
    int value = 0;
    int digits = 0;
    for (; more() && q - p < kReferenceLimit; ++q) {
        const int digit = base == 16 ? hexValue(*q) : (*q >= '0' && *q <= '9' ? *q - '0' : -1);
        if (digit < 0)
            break;
        value = value * base + digit;
        if (value > 0x1F)
            return 0;
        ++digits;
    }
    if (!more())
        return q - p < kReferenceLimit ? -1 : 0;
    if (*q != ';' || digits == 0)
        return 0;
    const bool only11 = value >= 1 && value <= 0x1F && value != '\t' && value != '\n' &&
                        value != '\r';
    return only11 ? q + 1 - p : 0;
}

} // namespace

void InputFilter::feed(const char *data, qsizetype size, bool last, QByteArray &out)
{
    QByteArray joined;
    if (!m_carry.isEmpty()) {
        joined = m_carry;
        joined.append(data, size);
        m_carry.clear();
        data = joined.constData();
        size = joined.size();
    }
    const char *p = data;
    const char *const end = data + size;

    if (m_mode == Mode::Unknown) {
        if (size < 4 && !last) {
            m_carry = QByteArray(p, size);
            return;
        }
        const auto u = [&](qsizetype i) { return i < size ? uchar(p[i]) : 0x100; };
        const bool wide = (u(0) == 0xFE && u(1) == 0xFF) || (u(0) == 0xFF && u(1) == 0xFE) ||
                          (u(0) == 0 && u(1) == '<') || (u(0) == '<' && u(1) == 0) ||
                          (u(0) == 0 && u(1) == 0 && (u(2) == 0xFE || u(2) == 0));
        m_mode = wide ? Mode::Pass : Mode::Filter;
    }
    if (m_mode == Mode::Pass) {
        out.append(p, end - p);
        return;
    }

    // Bytes are handed on in runs as long as possible: a run ends only where
    // bytes are dropped or the block ends.
    const ByteClasses &classes = byteClasses();
    const char *run = p;
    auto flush = [&out, &run](const char *upTo) {
        if (upTo > run)
            out.append(run, upTo - run);
    };
    while (p < end) {
        const auto &stops = m_inCdata ? classes.inCdata : classes.outside;
        const uchar a = m_inCdata ? ']' : '<';
        const uchar b = m_inCdata ? ']' : '&';
        p = skipPlain(p, end, m_inCdata);
        for (;;) {
            if (end - p >= 8) {
                quint64 w;
                std::memcpy(&w, p, 8);
                if (!hasStop(w, a, b)) {
                    p += 8;
                    continue;
                }
            }
            if (p == end || stops[uchar(*p)])
                break;
            ++p;
        }
        if (p == end)
            break;
        const uchar c = uchar(*p);
        if (c < 0x20) {
            flush(p);
            run = ++p; // a forbidden control byte: dropped
            continue;
        }
        qsizetype take = 1;
        Match match = Match::No;
        if (c == '<') {
            match = startsWith(p, end, kCdataStart, kCdataStartSize);
            if (match == Match::Yes) {
                take = kCdataStartSize;
                m_inCdata = true;
            }
        } else if (c == ']') {
            match = startsWith(p, end, kCdataEnd, kCdataEndSize);
            if (match == Match::Yes) {
                take = kCdataEndSize;
                m_inCdata = false;
            }
        } else { // '&'
            const qsizetype dropped = droppedReference(p, end);
            if (dropped > 0) {
                flush(p);
                p += dropped;
                run = p;
                continue;
            }
            if (dropped < 0)
                match = Match::NeedMore;
        }
        if (match == Match::NeedMore && !last) {
            flush(p);
            m_carry = QByteArray(p, end - p);
            return;
        }
        p += take;
    }
    flush(p);
}

// ---------------------------------------------------------------------------

QString Node::name() const
{
    return isElement() ? QString::fromUtf8(node().name) : QString();
}

bool Node::hasName(const char *name) const
{
    return isElement() && node().name == name;
}

QString Node::attribute(const char *name) const
{
    if (!isElement())
        return QString();
    for (const auto &attribute : node().attributes) {
        if (attribute.first == name)
            return QString::fromUtf8(attribute.second);
    }
    return QString();
}

QByteArray Node::textUtf8() const
{
    if (!m_tree)
        return QByteArray();
    const Tree::Node &n = node();
    if (n.kind == Tree::Kind::Text)
        return n.text;
    if (n.kind != Tree::Kind::Element)
        return QByteArray();
    // The nodes inside an element follow it: its text is theirs in order,
    // gathered in one pass whatever the nesting.
    QByteArray text;
    for (int i = m_index + 1; i < n.end; ++i) {
        const Tree::Node &inner = m_tree->nodes[size_t(i)];
        if (inner.kind == Tree::Kind::Text)
            text += inner.text;
    }
    return text;
}

qsizetype Node::textSize() const
{
    if (!m_tree)
        return 0;
    const Tree::Node &n = node();
    if (n.kind == Tree::Kind::Text)
        return n.size;
    qsizetype size = 0;
    for (int i = m_index + 1; i < n.end; ++i) {
        const Tree::Node &inner = m_tree->nodes[size_t(i)];
        if (inner.kind == Tree::Kind::Text)
            size += inner.size;
    }
    return size;
}

QByteArray Node::textTail() const
{
    if (!m_tree)
        return QByteArray();
    const Tree::Node &n = node();
    const int last = n.kind == Tree::Kind::Text ? m_index : n.end - 1;
    for (int i = last; i >= m_index; --i) {
        const Tree::Node &inner = m_tree->nodes[size_t(i)];
        if (inner.kind == Tree::Kind::Text)
            return inner.size > inner.text.size() ? inner.tail : inner.text.right(4);
    }
    return QByteArray();
}

QString Node::text() const
{
    return QString::fromUtf8(textUtf8());
}

Node Node::firstChild() const
{
    if (!m_tree || m_index + 1 >= node().end)
        return Node();
    return Node(m_tree, m_index + 1);
}

Node Node::nextSibling() const
{
    if (!m_tree)
        return Node();
    const Tree::Node &n = node();
    if (n.parent < 0 || n.end >= m_tree->nodes[size_t(n.parent)].end)
        return Node();
    return Node(m_tree, n.end);
}

Node Node::firstChildElement(const char *name) const
{
    Node child = firstChild();
    if (!child.isNull() && child.isElement() && (!name || child.node().name == name))
        return child;
    return child.nextSiblingElement(name);
}

Node Node::nextSiblingElement(const char *name) const
{
    for (Node n = nextSibling(); !n.isNull(); n = n.nextSibling()) {
        if (n.isElement() && (!name || n.node().name == name))
            return n;
    }
    return Node();
}

Node Node::childAt(int index) const
{
    Node n = firstChild();
    for (int i = 0; i < index && !n.isNull(); ++i)
        n = n.nextSibling();
    return n;
}

void Node::walkElements(const std::function<bool(const Node &)> &visit) const
{
    if (!isElement())
        return;
    for (int i = m_index + 1; i < node().end;) {
        const Tree::Node &inner = m_tree->nodes[size_t(i)];
        if (inner.kind == Tree::Kind::Element && !visit(Node(m_tree, i)))
            i = inner.end;
        else
            ++i;
    }
}

QList<Node> Node::elementsNamed(const char *name) const
{
    QList<Node> found;
    if (!isElement())
        return found;
    for (int i = m_index + 1; i < node().end; ++i) {
        const Tree::Node &inner = m_tree->nodes[size_t(i)];
        if (inner.kind == Tree::Kind::Element && inner.name == name)
            found << Node(m_tree, i);
    }
    return found;
}

// ---------------------------------------------------------------------------

struct Reader::Private
{
    QIODevice *device = nullptr;
    xmlTextReaderPtr reader = nullptr;
    InputFilter filter;
    QByteArray block;   // raw bytes read from the device
    QByteArray pending; // filtered bytes not yet handed to the tokenizer
    qsizetype pendingAt = 0;
    bool deviceDone = false;
    bool readFailed = false;
    bool current = false;  // the tokenizer already stands on the next node
    bool emptyEnd = false; // the end of an empty element is still to be told
    bool rootSeen = false;
    QString firstError;

    static int read(void *context, char *buffer, int length)
    {
        auto *d = static_cast<Private *>(context);
        while (d->pendingAt >= d->pending.size()) {
            if (d->deviceDone)
                return 0;
            d->pending.resize(0);
            d->pendingAt = 0;
            constexpr qint64 kBlock = 256 * 1024;
            d->block.resize(kBlock);
            const qint64 got = d->device->read(d->block.data(), kBlock);
            if (got < 0) {
                d->readFailed = true;
                return -1;
            }
            d->deviceDone = got == 0;
            d->filter.feed(d->block.constData(), got, d->deviceDone, d->pending);
        }
        const qsizetype n = qMin<qsizetype>(length, d->pending.size() - d->pendingAt);
        std::memcpy(buffer, d->pending.constData() + d->pendingAt, size_t(n));
        d->pendingAt += n;
        return int(n);
    }

    static int close(void *) { return 0; }

    static void onError(void *context, xmlErrorPtr error)
    {
        auto *d = static_cast<Private *>(context);
        if (!error || error->level < XML_ERR_FATAL || !d->firstError.isEmpty())
            return;
        d->firstError = QStringLiteral("%1 (line %2, column %3)")
                            .arg(QString::fromUtf8(error->message).trimmed())
                            .arg(error->line)
                            .arg(error->int2);
    }
};

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

Reader::Reader(QIODevice &device) : d(std::make_unique<Private>())
{
    initLibrary();
    d->device = &device;
    // No network, no external DTD or entity, no entity substitution: what a
    // file names outside itself is never fetched. The parser's own limits
    // stay in force (no XML_PARSE_HUGE, which lifts them): nesting deeper
    // than 256 elements, a single text over 10 MB and entities that expand
    // out of proportion are refused as errors, each found in linear time.
    const int options = XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_COMPACT;
    d->reader = xmlReaderForIO(&Private::read, &Private::close, d.get(), nullptr, nullptr, options);
    if (d->reader)
        xmlTextReaderSetStructuredErrorHandler(d->reader, &Private::onError, d.get());
    else
        m_error = QStringLiteral("The XML reader could not be started");
}

Reader::~Reader()
{
    if (d->reader)
        xmlFreeTextReader(d->reader);
}

Reader::Token Reader::next()
{
    if (!m_error.isEmpty())
        return Token::Error;
    if (d->emptyEnd) {
        d->emptyEnd = false;
        return Token::EndElement;
    }
    for (;;) {
        int result = 1;
        if (d->current)
            d->current = false;
        else
            result = xmlTextReaderRead(d->reader);
        if (result < 0 || (result == 0 && !d->rootSeen)) {
            setError(result);
            return Token::Error;
        }
        if (result == 0)
            return Token::End;
        switch (xmlTextReaderNodeType(d->reader)) {
        case XML_READER_TYPE_ELEMENT:
            d->rootSeen = true;
            // <a/> is told as a start and an end, like <a></a>.
            d->emptyEnd = xmlTextReaderIsEmptyElement(d->reader) == 1;
            return Token::StartElement;
        case XML_READER_TYPE_END_ELEMENT:
            return Token::EndElement;
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
            return Token::Text;
        case XML_READER_TYPE_WHITESPACE:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
        case XML_READER_TYPE_END_ENTITY:
        case XML_READER_TYPE_XML_DECLARATION:
            continue;
        default:
            return Token::Other;
        }
    }
}

void Reader::setError(int result)
{
    if (!m_error.isEmpty())
        return;
    if (d->readFailed)
        m_error = QStringLiteral("The file could not be read to its end");
    else if (!d->firstError.isEmpty())
        m_error = d->firstError;
    else if (result == 0)
        m_error = QStringLiteral("Document is empty (line 1, column 1)");
    else
        m_error = QStringLiteral("The document is not well-formed");
}

int Reader::depth() const
{
    return xmlTextReaderDepth(d->reader) + 1;
}

const char *Reader::name() const
{
    const xmlChar *name = xmlTextReaderConstName(d->reader);
    return name ? reinterpret_cast<const char *>(name) : "";
}

bool Reader::hasName(const char *name) const
{
    return std::strcmp(this->name(), name) == 0;
}

QByteArray Reader::attribute(const char *name) const
{
    return attributeView(name).toByteArray();
}

QByteArrayView Reader::attributeView(const char *name) const
{
    if (xmlTextReaderMoveToAttribute(d->reader, reinterpret_cast<const xmlChar *>(name)) != 1)
        return {};
    const xmlChar *value = xmlTextReaderConstValue(d->reader);
    xmlTextReaderMoveToElement(d->reader);
    if (!value)
        return {};
    return QByteArrayView(reinterpret_cast<const char *>(value));
}

const char *Reader::value() const
{
    return reinterpret_cast<const char *>(xmlTextReaderConstValue(d->reader));
}

bool Reader::skipElement()
{
    if (d->emptyEnd) {
        d->emptyEnd = false;
        return true;
    }
    const int result = xmlTextReaderNext(d->reader);
    if (result < 0) {
        setError(result);
        return false;
    }
    // The tokenizer now stands on the node after the element, which next()
    // hands out without reading on; at the end it has none.
    d->current = result == 1;
    return true;
}

bool Reader::readElement(Tree &tree, const std::function<bool(const char *)> &keepChild,
                         const TextLimit &textLimit)
{
    tree.nodes.clear();
    std::vector<int> open;
    std::vector<qsizetype> budget; // bytes of text each open element may still keep; -1: all
    auto addElement = [&](int parent) {
        Tree::Node n;
        n.kind = Tree::Kind::Element;
        n.parent = parent;
        n.name = QByteArray(name());
        if (xmlTextReaderMoveToFirstAttribute(d->reader) == 1) {
            do {
                n.attributes.append(
                    {QByteArray(reinterpret_cast<const char *>(xmlTextReaderConstName(d->reader))),
                     QByteArray(reinterpret_cast<const char *>(xmlTextReaderConstValue(d->reader)))});
            } while (xmlTextReaderMoveToNextAttribute(d->reader) == 1);
            xmlTextReaderMoveToElement(d->reader);
        }
        const int index = int(tree.nodes.size());
        n.end = index + 1;
        budget.push_back(textLimit && parent >= 0 ? textLimit(n.name.constData()) : -1);
        tree.nodes.push_back(std::move(n));
        open.push_back(index);
    };
    auto addLeaf = [&](Tree::Kind kind, const char *text) {
        Tree::Node n;
        n.kind = kind;
        n.parent = open.back();
        if (text) {
            n.size = qsizetype(std::strlen(text));
            qsizetype &left = budget.back();
            if (left < 0 || n.size <= left) {
                n.text = QByteArray(text, n.size);
            } else {
                // Only what the caller keeps is copied.
                n.text = QByteArray(text, left);
                const qsizetype tail = qMin<qsizetype>(4, n.size - left);
                n.tail = QByteArray(text + n.size - tail, tail);
            }
            if (left >= 0)
                left = qMax<qsizetype>(0, left - n.size);
        }
        n.end = int(tree.nodes.size()) + 1;
        tree.nodes.push_back(std::move(n));
    };

    addElement(-1);
    while (!open.empty()) {
        switch (next()) {
        case Token::StartElement:
            if (open.size() == 1 && keepChild && !keepChild(name())) {
                if (!skipElement())
                    return false;
                break;
            }
            addElement(open.back());
            break;
        case Token::EndElement:
            tree.nodes[size_t(open.back())].end = int(tree.nodes.size());
            open.pop_back();
            budget.pop_back();
            break;
        case Token::Text:
            addLeaf(Tree::Kind::Text, value());
            break;
        case Token::Other:
            addLeaf(Tree::Kind::Other, nullptr);
            break;
        case Token::End:
        case Token::Error:
            setError(0);
            return false;
        }
    }
    return true;
}

bool forEachEntry(QIODevice &device, const QList<QByteArray> &names,
                  const std::function<void(const Node &)> &entry, QString *error,
                  const std::function<bool(const char *)> &keepChild,
                  const Reader::TextLimit &textLimit)
{
    Reader reader(device);
    Tree tree;
    for (;;) {
        switch (reader.next()) {
        case Reader::Token::StartElement:
            if (reader.depth() >= 2 &&
                std::any_of(names.cbegin(), names.cend(),
                            [&reader](const QByteArray &name) { return name == reader.name(); })) {
                if (!reader.readElement(tree, keepChild, textLimit))
                    break;
                entry(Node(&tree, 0));
            }
            continue;
        case Reader::Token::End:
            return true;
        case Reader::Token::Error:
            break;
        default:
            continue;
        }
        if (error)
            *error = reader.errorString();
        return false;
    }
}

} // namespace import::xml
