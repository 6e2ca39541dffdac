#include "import/parsers/xmlstream.h"

#include <QIODevice>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <string>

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

// The reader runs libxml2's push parser with callbacks of its own rather
// than its xmlTextReader: no document node is built and freed for every
// element, which more than halves the cost of walking a file. The callbacks
// queue the events of one block of input; next() hands them out and parses
// the next block only once the queue is empty. Names come interned from the
// parser's dictionary; attribute values and texts are copied into one buffer
// per block.
struct Reader::Private
{
    struct Event
    {
        Token token = Token::Other;
        bool cdata = false;
        int depth = 0;
        const char *name = "";
        qsizetype text = -1; // offset of the text in `strings`, NUL after it
        qsizetype size = 0;
        qsizetype firstAttribute = 0;
        qsizetype attributes = 0;
    };
    struct Attribute
    {
        const char *name;
        qsizetype value; // offset in `strings`
        qsizetype size;
    };

    QIODevice *device = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    InputFilter filter;
    QByteArray block;   // raw bytes read from the device
    QByteArray pending; // filtered bytes not yet handed to the parser
    std::vector<Event> events;
    std::vector<Attribute> attributes;
    std::string strings; // texts and attribute values, each followed by a NUL
    size_t head = 0;     // the next event to hand out
    size_t current = 0;  // the event handed out last (head - 1)
    int level = 0;       // elements open in the parser
    int skipUntil = 0;   // events are dropped until the end at this depth
    bool started = false;
    bool deviceDone = false;
    bool parseDone = false;
    bool failed = false;
    bool readFailed = false;
    bool rootSeen = false;
    QString firstError;

    const Event &event() const { return events[current]; }

    static Private *of(void *context, bool mainOnly = true)
    {
        // Callbacks also come from the parser's check of an entity's
        // content, in a context of its own: that text is not the document's.
        auto *ctxt = static_cast<xmlParserCtxtPtr>(context);
        auto *d = static_cast<Private *>(ctxt->_private);
        return !d || (mainOnly && d->ctxt != ctxt) ? nullptr : d;
    }

    qsizetype addString(const char *data, qsizetype size)
    {
        const qsizetype at = qsizetype(strings.size());
        strings.append(data, size_t(size));
        strings.push_back('\0');
        return at;
    }

    const char *qualified(const xmlChar *prefix, const xmlChar *local)
    {
        if (!prefix)
            return reinterpret_cast<const char *>(local);
        const xmlChar *name = xmlDictQLookup(ctxt->dict, prefix, local);
        return name ? reinterpret_cast<const char *>(name) : "";
    }

    static void onStart(void *context, const xmlChar *local, const xmlChar *prefix, const xmlChar *,
                        int namespaces, const xmlChar **namespaceList, int count, int defaulted,
                        const xmlChar **list)
    {
        Private *d = of(context);
        if (!d)
            return;
        // The nesting limit libxml2 sets where it builds a document
        // (xmlParserMaxDepth, 256 unless XML_PARSE_HUGE), counted the same
        // way, in skipped elements too.
        if (++d->level > int(xmlParserMaxDepth) + 1) {
            d->stop(QStringLiteral("Excessive depth in document: %1 use XML_PARSE_HUGE option")
                        .arg(xmlParserMaxDepth));
            return;
        }
        if (d->skipUntil)
            return;
        d->rootSeen = true;
        Event e;
        e.token = Token::StartElement;
        e.depth = d->level;
        e.name = d->qualified(prefix, local);
        e.firstAttribute = qsizetype(d->attributes.size());
        // Namespace declarations first, as attributes, then the attributes
        // the element has (defaults a DTD declares are not added).
        for (int i = 0; i < namespaces; ++i) {
            const xmlChar *nsPrefix = namespaceList[2 * i];
            const char *uri = reinterpret_cast<const char *>(namespaceList[2 * i + 1]);
            const char *name = reinterpret_cast<const char *>(
                nsPrefix ? xmlDictQLookup(d->ctxt->dict, BAD_CAST "xmlns", nsPrefix)
                         : xmlDictLookup(d->ctxt->dict, BAD_CAST "xmlns", -1));
            const qsizetype size = uri ? qsizetype(std::strlen(uri)) : 0;
            d->attributes.push_back({name ? name : "", d->addString(uri, size), size});
        }
        for (int i = 0; i < count - defaulted; ++i) {
            const xmlChar **a = list + 5 * i;
            const char *value = reinterpret_cast<const char *>(a[3]);
            qsizetype size = a[4] - a[3];
            qsizetype at;
            if (std::memchr(value, '&', size_t(size))) {
                // The parser leaves references in a value it rewrote
                // ("&#38;" for an ampersand, declared entities by name).
                xmlChar *decoded = xmlStringLenDecodeEntities(d->ctxt, a[3], int(size),
                                                              XML_SUBSTITUTE_REF, 0, 0, 0);
                const char *text = reinterpret_cast<const char *>(decoded);
                size = text ? qsizetype(std::strlen(text)) : 0;
                at = d->addString(text, size);
                xmlFree(decoded);
            } else {
                at = d->addString(value, size);
            }
            d->attributes.push_back({d->qualified(a[1], a[0]), at, size});
        }
        e.attributes = qsizetype(d->attributes.size()) - e.firstAttribute;
        d->events.push_back(e);
    }

    static void onEnd(void *context, const xmlChar *local, const xmlChar *prefix, const xmlChar *)
    {
        Private *d = of(context);
        if (!d)
            return;
        const int depth = d->level--;
        if (d->skipUntil) {
            if (depth == d->skipUntil)
                d->skipUntil = 0;
            return;
        }
        Event e;
        e.token = Token::EndElement;
        e.depth = depth;
        e.name = d->qualified(prefix, local);
        d->events.push_back(e);
    }

    void addText(const xmlChar *text, int size, bool cdata)
    {
        if (skipUntil)
            return;
        // Adjacent runs of one kind make one text, as the parser hands a
        // text over in pieces.
        if (events.size() > head && events.back().token == Token::Text &&
            events.back().cdata == cdata) {
            Event &e = events.back();
            if (e.size + size > kTextLimit) {
                tooLong();
                return;
            }
            strings.pop_back();
            strings.append(reinterpret_cast<const char *>(text), size_t(size));
            strings.push_back('\0');
            e.size += size;
            return;
        }
        if (size > kTextLimit) {
            tooLong();
            return;
        }
        Event e;
        e.token = Token::Text;
        e.cdata = cdata;
        e.depth = level + 1;
        e.name = cdata ? "#cdata-section" : "#text";
        e.text = addString(reinterpret_cast<const char *>(text), size);
        e.size = size;
        events.push_back(e);
    }

    // The parser's own limit of one text (without XML_PARSE_HUGE).
    static constexpr qsizetype kTextLimit = 10000000;
    void tooLong() { stop(QStringLiteral("xmlSAX2Characters: huge text node")); }

    // Ends the parse as a failure with `message` at the parser's place.
    void stop(const QString &message)
    {
        if (firstError.isEmpty())
            firstError = QStringLiteral("%1 (line %2, column %3)")
                             .arg(message)
                             .arg(xmlSAX2GetLineNumber(ctxt))
                             .arg(xmlSAX2GetColumnNumber(ctxt));
        failed = true;
        xmlStopParser(ctxt);
    }

    static void onText(void *context, const xmlChar *text, int size)
    {
        if (Private *d = of(context))
            d->addText(text, size, false);
    }
    static void onCdata(void *context, const xmlChar *text, int size)
    {
        if (Private *d = of(context))
            d->addText(text, size, true);
    }

    void addOther()
    {
        if (skipUntil)
            return;
        Event e;
        e.depth = level + 1;
        events.push_back(e);
    }
    static void onReference(void *context, const xmlChar *)
    {
        if (Private *d = of(context))
            d->addOther();
    }
    static void onComment(void *context, const xmlChar *)
    {
        if (Private *d = of(context))
            d->addOther();
    }
    static void onInstruction(void *context, const xmlChar *, const xmlChar *)
    {
        if (Private *d = of(context))
            d->addOther();
    }
    static void onInternalSubset(void *context, const xmlChar *name, const xmlChar *publicId,
                                 const xmlChar *systemId)
    {
        xmlSAX2InternalSubset(context, name, publicId, systemId);
        if (Private *d = of(context))
            d->addOther();
    }

    static void onError(void *context, xmlErrorPtr error)
    {
        Private *d = of(context, false);
        if (!d || !error || error->level < XML_ERR_FATAL || !d->firstError.isEmpty())
            return;
        d->firstError = QStringLiteral("%1 (line %2, column %3)")
                            .arg(QString::fromUtf8(error->message).trimmed())
                            .arg(error->line)
                            .arg(error->int2);
    }

    // Parses one more block of the file; false once the parse is over.
    bool parseMore();
};

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

// Bytes handed to the parser at a time: large enough that the calls cost
// nothing, small enough that one block's events stay a few hundred kB.
constexpr qint64 kBlock = 64 * 1024;

bool isBlank(const char *p, qsizetype size)
{
    for (const char *end = p + size; p < end; ++p) {
        if (*p != ' ' && *p != '\n' && *p != '\t' && *p != '\r')
            return false;
    }
    return true;
}

} // namespace

bool Reader::Private::parseMore()
{
    if (parseDone)
        return false;
    // Events handed out are dropped; an unfinished text left at the end of
    // the queue moves to the front.
    if (head >= events.size()) {
        events.clear();
        attributes.clear();
        strings.clear();
        head = current = 0;
    } else if (head > 0) {
        Event e = events[head];
        strings.erase(0, size_t(e.text));
        strings.resize(size_t(e.size + 1));
        e.text = 0;
        events.assign(1, e);
        attributes.clear();
        head = current = 0;
    }
    while (!parseDone) {
        pending.resize(0);
        // The parser learns the encoding from the first four bytes.
        while ((pending.isEmpty() || (!started && pending.size() < 4)) && !deviceDone) {
            block.resize(kBlock);
            const qint64 got = device->read(block.data(), kBlock);
            if (got < 0) {
                readFailed = failed = parseDone = true;
                return false;
            }
            deviceDone = got == 0;
            filter.feed(block.constData(), got, deviceDone, pending);
        }
        const char *data = pending.constData();
        qsizetype size = pending.size();
        if (!started) {
            const int first = size >= 4 ? 4 : 0;
            xmlSAXHandler sax;
            std::memset(&sax, 0, sizeof sax);
            xmlSAXVersion(&sax, 2);
            sax.startElementNs = &Private::onStart;
            sax.endElementNs = &Private::onEnd;
            sax.characters = &Private::onText;
            sax.ignorableWhitespace = &Private::onText;
            sax.cdataBlock = &Private::onCdata;
            sax.reference = &Private::onReference;
            sax.comment = &Private::onComment;
            sax.processingInstruction = &Private::onInstruction;
            sax.internalSubset = &Private::onInternalSubset;
            sax.serror = &Private::onError;
            ctxt = xmlCreatePushParserCtxt(&sax, nullptr, first ? data : nullptr, first, nullptr);
            if (!ctxt) {
                failed = parseDone = true;
                return false;
            }
            ctxt->_private = this;
            // No network, no external DTD or entity, no entity substitution:
            // what a file names outside itself is never fetched. The
            // parser's own limits stay in force (no XML_PARSE_HUGE, which
            // lifts them): entities that expand out of proportion are
            // refused as errors, found in linear time. The limits libxml2
            // applies where it builds a document, nesting deeper than 256
            // elements and a single text over 10 MB, are applied by the
            // callbacks the same way.
            xmlCtxtUseOptions(ctxt, XML_PARSE_NONET | XML_PARSE_NOWARNING | XML_PARSE_COMPACT);
            started = true;
            data += first;
            size -= first;
        }
        const int result = xmlParseChunk(ctxt, data, int(size), deviceDone ? 1 : 0);
        if (failed || result != 0 || !ctxt->wellFormed) {
            failed = parseDone = true;
            return false;
        }
        if (deviceDone)
            parseDone = true;
        if (events.size() > head)
            return true;
    }
    return false;
}

Reader::Reader(QIODevice &device) : d(std::make_unique<Private>())
{
    initLibrary();
    d->device = &device;
}

Reader::~Reader()
{
    if (d->ctxt) {
        if (d->ctxt->myDoc)
            xmlFreeDoc(d->ctxt->myDoc);
        d->ctxt->myDoc = nullptr;
        xmlFreeParserCtxt(d->ctxt);
    }
}

Reader::Token Reader::next()
{
    if (!m_error.isEmpty())
        return Token::Error;
    for (;;) {
        if (d->head < d->events.size()) {
            const Private::Event &e = d->events[d->head];
            // A text at the end of the queue may go on in the next block.
            if (e.token != Token::Text || d->head + 1 < d->events.size() || d->parseDone) {
                d->current = d->head++;
                // Runs of white space between tags are left out; CDATA
                // sections always count.
                if (e.token == Token::Text && !e.cdata &&
                    isBlank(d->strings.data() + e.text, e.size))
                    continue;
                return e.token;
            }
        }
        if (d->parseDone && d->head >= d->events.size()) {
            if (d->failed || !d->rootSeen) {
                setError(d->failed ? -1 : 0);
                return Token::Error;
            }
            return Token::End;
        }
        d->parseMore();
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
    return d->events.empty() ? 0 : d->event().depth;
}

const char *Reader::name() const
{
    return d->events.empty() ? "" : d->event().name;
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
    if (d->events.empty())
        return {};
    const Private::Event &e = d->event();
    for (qsizetype i = e.firstAttribute; i < e.firstAttribute + e.attributes; ++i) {
        const Private::Attribute &a = d->attributes[size_t(i)];
        if (std::strcmp(a.name, name) == 0)
            return QByteArrayView(d->strings.data() + a.value, a.size);
    }
    return {};
}

const char *Reader::value() const
{
    if (d->events.empty() || d->event().text < 0)
        return nullptr;
    return d->strings.data() + d->event().text;
}

bool Reader::elementText(QByteArray &text, bool ownOnly)
{
    text.resize(0);
    for (int depth = 1; depth > 0;) {
        switch (next()) {
        case Token::StartElement:
            ++depth;
            break;
        case Token::EndElement:
            --depth;
            break;
        case Token::Text:
            if (!ownOnly || depth == 1)
                text.append(value());
            break;
        case Token::Other:
            break;
        case Token::End:
        case Token::Error:
            return false;
        }
    }
    return true;
}

bool Reader::skipElement()
{
    if (d->events.empty() || d->event().token != Token::StartElement)
        return !hasError();
    const int depth = d->event().depth;
    while (d->head < d->events.size()) {
        const Private::Event &e = d->events[d->head++];
        if (e.token == Token::EndElement && e.depth == depth)
            return true;
    }
    // The rest of the element is not queued: the parser drops it unseen.
    d->skipUntil = depth;
    while (d->skipUntil && !d->parseDone)
        d->parseMore();
    if (d->skipUntil) {
        // The file ended or failed inside the element.
        setError(d->failed ? -1 : 0);
        return false;
    }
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
        const Private::Event &e = d->event();
        n.attributes.reserve(e.attributes);
        for (qsizetype i = e.firstAttribute; i < e.firstAttribute + e.attributes; ++i) {
            const Private::Attribute &a = d->attributes[size_t(i)];
            n.attributes.append(
                {QByteArray(a.name), QByteArray(d->strings.data() + a.value, a.size)});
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
