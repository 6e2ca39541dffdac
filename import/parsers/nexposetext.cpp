/*
 * Converts NeXpose's XML formatted text into three forms. HTML is built by recursing over a node
 * tree, and Markdown is made by passing that HTML to richtext::fromHtml. Plain UTF-8 text is
 * written from a stream of reader tokens. PlainTextReader::read feeds start, text and end events
 * to one PlainWriter, which keeps a stack of open elements, gathers the current line, cell or
 * preformatted text, and writes each finished block into one output buffer. result() hands the
 * text out and resets the writer's state so the same object serves the next text with its buffers'
 * room kept.
 */
#include "import/parsers/nexposetext.h"

#include "richtext/richtext.h"

#include <QStringList>

#include <cstring>
#include <vector>

namespace import::nexposetext {

namespace {

// The white space collapsed() runs together; 0xa0, the no-break space, counts as white space too.
bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c.unicode() == 0xa0;
}

// A paragraph NeXpose marks as preformatted keeps its lines.
bool preformatted(const xml::Node &element)
{
    // The attribute is trimmed and compared without case, so " TRUE " counts; an element not named
    // Paragraph is never preformatted.
    return element.hasName("Paragraph") &&
           element.attribute("preformat").trimmed().compare(QLatin1String("true"),
                                                            Qt::CaseInsensitive) == 0;
}

// A link's address: LinkURL, else href (both appear in real reports).
QString linkAddress(const xml::Node &link)
{
    QString address = link.attribute("LinkURL").trimmed();
    if (address.isEmpty())
        address = link.attribute("href").trimmed();
    return address;
}

// The words of a text with white space run together, nothing at either end.
QString collapsed(const QString &text)
{
    // Leading white space is skipped because out is still empty, and each later run adds one
    // space; for "  a \n b " this gives "a b ", and the trailing space is chopped below.
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!isSpace(c))
            out += c;
        else if (!out.isEmpty() && out.back() != QLatin1Char(' '))
            out += QLatin1Char(' ');
    }
    if (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

// Lines of a preformatted text without the blank lines around it.
QString preformattedText(const QString &text)
{
    // CRLF pairs become LF before splitting; a line holding only white space counts as blank, but
    // blank lines between text lines stay.
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                            .split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        // Only the end of each line is trimmed, so the indentation a preformatted text relies on
        // is kept.
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    return lines.join(QLatin1Char('\n'));
}

// Non-element children are escaped as text; an element with no mapping is recursed into, so its
// own tag vanishes but its text and any known descendants stay.
void appendHtml(const xml::Node &parent, QString &out)
{
    for (xml::Node child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement()) {
            out += child.text().toHtmlEscaped();
            continue;
        }
        // wrap recurses into the node, so elements nested in a list item, paragraph or cell are
        // converted as well.
        const auto wrap = [&](const char *tag, const xml::Node &node) {
            out += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>');
            appendHtml(node, out);
            out += QStringLiteral("</") + QLatin1String(tag) + QLatin1Char('>');
        };
        if (preformatted(child)) {
            // Inner elements of a preformatted paragraph get no tags of their own; only its text
            // is kept, line by line and escaped.
            out += QStringLiteral("<pre>") + preformattedText(child.text()).toHtmlEscaped() +
                   QStringLiteral("</pre>");
        } else if (child.hasName("Paragraph") || child.hasName("ContainerBlockElement")) {
            // A block of its own; paragraphs nest in NeXpose's text, and
            // divisions nest in HTML where paragraphs do not.
            wrap("div", child);
        } else if (child.hasName("UnorderedList")) {
            wrap("ul", child);
        } else if (child.hasName("OrderedList")) {
            wrap("ol", child);
        } else if (child.hasName("ListItem")) {
            wrap("li", child);
        } else if (child.hasName("URLLink")) {
            const QString address = linkAddress(child);
            QString text = collapsed(child.text());
            if (text.isEmpty())
                text = collapsed(child.attribute("LinkTitle"));
            if (text.isEmpty())
                text = address;
            out += QStringLiteral("<a href=\"") + address.toHtmlEscaped() + QStringLiteral("\">") +
                   text.toHtmlEscaped() + QStringLiteral("</a>");
        } else if (child.hasName("Table")) {
            // Rows and cells by their place, whatever a version calls them.
            out += QStringLiteral("<table>");
            // Only element children become rows and cells, so text lying directly under the table
            // or a row is dropped.
            for (xml::Node row = child.firstChildElement(); !row.isNull();
                 row = row.nextSiblingElement()) {
                out += QStringLiteral("<tr>");
                for (xml::Node cell = row.firstChildElement(); !cell.isNull();
                     cell = cell.nextSiblingElement())
                    wrap("td", cell);
                out += QStringLiteral("</tr>");
            }
            out += QStringLiteral("</table>");
        } else {
            appendHtml(child, out);
        }
    }
}

// The byte counterpart of isSpace for UTF-8 buffers; callers test the no-break space as its
// two-byte sequence C2 A0.
bool isSpaceByte(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Appends a text with its white space run together (a no-break space
// counts as white space): one space between words, none at the start.
void appendCollapsed(QByteArray &out, const char *text)
{
    // Alternates a run of word bytes with a run of white space. A run adds a space only when out
    // is non-empty and does not already end in one, so text appended over several calls still gets
    // single spaces: out "a " plus "  b" gives "a b". A trailing space is left for callers to
    // chop.
    for (const char *p = text; *p;) {
        const char *word = p;
        // A C2 byte ends a word only when A0 follows; any other two-byte character starting with
        // C2 stays in the word.
        while (*p && !isSpaceByte(*p) && !(p[0] == '\xc2' && p[1] == '\xa0'))
            ++p;
        if (p > word)
            out.append(word, p - word);
        bool space = false;
        while (*p && (isSpaceByte(*p) || (p[0] == '\xc2' && p[1] == '\xa0'))) {
            // A C2 can only be reached here as the start of a C2 A0 pair, so skipping two bytes
            // stays inside the text.
            p += *p == '\xc2' ? 2 : 1;
            space = true;
        }
        if (space && !out.isEmpty() && !out.endsWith(' '))
            out.append(' ');
    }
}

// An attribute's value without the white space around it, not copied.
QByteArrayView trimmedView(QByteArrayView text)
{
    // Only the view's bounds move; the attribute's bytes are not touched.
    while (!text.isEmpty() && isSpaceByte(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isSpaceByte(text.back()))
        text.chop(1);
    return text;
}

// Only plain spaces are trimmed; cell text comes through appendCollapsed, which turns other white
// space into spaces.
QByteArray trimmedSpaces(QByteArray text)
{
    while (text.startsWith(' '))
        text.remove(0, 1);
    while (text.endsWith(' '))
        text.chop(1);
    return text;
}

// Lines of a preformatted text without the blank lines around it or the
// white space at their ends.
QByteArray preformattedBytes(QByteArray text)
{
    // Same rules as preformattedText, on bytes, with isSpaceByte deciding what trailing white
    // space is.
    text.replace("\r\n", "\n");
    QList<QByteArray> lines = text.split('\n');
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (QByteArray &line : lines) {
        while (!line.isEmpty() && isSpaceByte(line.back()))
            line.chop(1);
    }
    return lines.join('\n');
}

// Plain text of NeXpose's formatted text, built as the elements come, in
// UTF-8: a proof text of every test of a large report goes through here.
} // namespace

// Fed start, text and end in document order, then result(); each Open on the stack records the
// Kind that decides what its end() does.
class PlainWriter
{
public:
    void start(xml::Reader &reader)
    {
        // An empty stack counts as a block parent, so the top-level elements are interpreted.
        const Kind parent = m_open.empty() ? Kind::Block : m_open.back().kind;
        Open open;
        const Element element = elementOf(reader.name());
        // Below a preformatted paragraph, a cell or a Text element, every element is Text: its
        // markup is ignored and only its text is gathered. A link in a cell therefore gets no
        // address, and a list in a cell gets no bullets.
        if (m_pre > 0 || m_cells > 0 || parent == Kind::Text) {
            open.kind = Kind::Text; // inside a preformatted paragraph or a cell: text only
        } else if (parent == Kind::Table) {
            open.kind = Kind::Row;
            m_row.resize(0);
        } else if (parent == Kind::Row) {
            open.kind = Kind::Cell;
            ++m_cells;
            m_cell.resize(0);
        } else {
            switch (element) {
            case Element::Paragraph:
                // Flushing first ends the text gathered so far as a block of its own, before the
                // new one starts.
                flush();
                open.kind = Kind::Block;
                if (trimmedView(reader.attributeView("preformat")).compare("true", Qt::CaseInsensitive) == 0) {
                    open.kind = Kind::Pre;
                    ++m_pre;
                    m_raw.resize(0);
                }
                break;
            case Element::Container:
                flush();
                open.kind = Kind::Block;
                break;
            case Element::UnorderedList:
            case Element::OrderedList:
                flush();
                open.kind = Kind::List;
                // Each list pushes its own counter starting at 1, and the stack's size later sets
                // how far items are indented.
                m_lists.push_back({element == Element::OrderedList, 1});
                break;
            case Element::ListItem:
                flush();
                open.kind = Kind::Item;
                if (!m_lists.empty()) {
                    List &list = m_lists.back();
                    if (list.ordered) {
                        // The third item of an ordered list gets "3. " with width 3. The bullet's
                        // width is set to 2 whatever its byte length, because the width is the
                        // indent that the item's later lines need.
                        m_prefix = QByteArray::number(list.next++) + ". ";
                        m_prefixWidth = m_prefix.size();
                    } else {
                        m_prefix = "\xe2\x80\xa2 ";
                        m_prefixWidth = 2;
                    }
                }
                // Counted even outside any list, where no prefix is set; block() then still treats
                // the text as list lines.
                ++m_items;
                break;
            case Element::Link:
                open.kind = Kind::Link;
                // Where the link's text will start in m_line; endLink() rewrites from there.
                open.mark = m_line.size();
                open.address = trimmedView(reader.attributeView("LinkURL")).toByteArray();
                if (open.address.isEmpty())
                    open.address = trimmedView(reader.attributeView("href")).toByteArray();
                open.title = reader.attribute("LinkTitle");
                break;
            case Element::Table:
                flush();
                open.kind = Kind::Table;
                break;
            // The kind stays Plain, so end() does nothing and the element's text simply joins the
            // current line.
            case Element::Other:
                break;
            }
        }
        m_open.push_back(std::move(open));
    }

    void text(const char *value)
    {
        // Each piece of text goes to exactly one buffer: raw for a preformatted paragraph, the
        // cell, or the line.
        if (m_pre > 0)
            m_raw.append(value);
        else if (m_cells > 0)
            appendCollapsed(m_cell, value);
        else
            appendCollapsed(m_line, value);
    }

    void end()
    {
        // An end with nothing open is ignored; read() never passes on the closing tag of the whole
        // text.
        if (m_open.empty())
            return;
        const Open open = m_open.back();
        m_open.pop_back();
        switch (open.kind) {
        case Kind::Block:
            flush();
            break;
        case Kind::Pre:
            if (--m_pre == 0)
                block(preformattedBytes(m_raw), false);
            break;
        case Kind::List:
            flush();
            m_lists.pop_back();
            break;
        case Kind::Item:
            flush();
            --m_items;
            m_prefix.clear();
            break;
        case Kind::Link:
            endLink(open);
            break;
        case Kind::Row:
            // Cells "a" and "b" give "a | b"; row=true joins consecutive rows with one newline,
            // and a row without cells gives an empty text that block() drops.
            block(m_row.join(" | "), true);
            break;
        case Kind::Cell:
            --m_cells;
            // appendCollapsed can leave a trailing space in the cell, trimmed here before the row
            // joins it.
            m_row << trimmedSpaces(m_cell);
            break;
        case Kind::Table:
        case Kind::Text:
        case Kind::Plain:
            break;
        }
    }

    // The text written, the writer left ready for the next one (its buffers
    // keep their room).
    QString result()
    {
        // Writes any line still pending before the buffer is taken.
        flush();
        const QString text = QString::fromUtf8(m_out);
        m_out.resize(0);
        m_open.clear();
        m_lists.clear();
        m_prefix.resize(0);
        // m_line was emptied by flush(); m_raw, m_cell and m_row are emptied where they are next
        // used.
        m_items = m_pre = m_cells = 0;
        m_lastInList = m_lastRow = false;
        return text;
    }

private:
    // Plain is an unknown element that passes its text on; Text is any element below a
    // preformatted paragraph, a cell or another Text.
    enum class Kind { Plain, Block, Pre, List, Item, Link, Table, Row, Cell, Text };
    struct Open
    {
        Kind kind = Kind::Plain;
        qsizetype mark = 0; // a link: where its text starts in the line
        QByteArray address, title;
    };
    struct List
    {
        bool ordered = false;
        int next = 1;
    };

    enum class Element { Paragraph, Container, UnorderedList, OrderedList, ListItem, Link, Table, Other };

    static Element elementOf(const char *name)
    {
        // Dispatches on the first character before a full comparison. An empty name has '\0' there
        // and gives Other.
        switch (name[0]) {
        case 'P':
            return std::strcmp(name, "Paragraph") == 0 ? Element::Paragraph : Element::Other;
        case 'C':
            return std::strcmp(name, "ContainerBlockElement") == 0 ? Element::Container
                                                                    : Element::Other;
        case 'U':
            return std::strcmp(name, "UnorderedList") == 0 ? Element::UnorderedList
                   : std::strcmp(name, "URLLink") == 0     ? Element::Link
                                                           : Element::Other;
        case 'O':
            return std::strcmp(name, "OrderedList") == 0 ? Element::OrderedList : Element::Other;
        case 'L':
            return std::strcmp(name, "ListItem") == 0 ? Element::ListItem : Element::Other;
        case 'T':
            return std::strcmp(name, "Table") == 0 ? Element::Table : Element::Other;
        default:
            return Element::Other;
        }
    }

    // A link's text, with its address after it when they differ; an empty
    // link shows its title, else its address.
    void endLink(const Open &link)
    {
        // The text as the line holds it, without the spaces around it.
        qsizetype from = link.mark;
        qsizetype to = m_line.size();
        const bool spaceBefore = from < to && m_line.at(from) == ' ';
        if (spaceBefore)
            ++from;
        const bool spaceAfter = from < to && m_line.at(to - 1) == ' ';
        if (spaceAfter)
            --to;
        const QByteArrayView text = QByteArrayView(m_line).sliced(from, to - from);
        // An empty link keeps the space before it. It then shows its address alone when there is
        // no title or the title equals the address; otherwise the title is collapsed and followed
        // by " (address)" if an address exists.
        if (text.isEmpty()) {
            m_line.truncate(from);
            const QByteArrayView title = trimmedView(link.title);
            if (title.isEmpty() || title == link.address) {
                m_line += link.address;
            } else {
                appendCollapsed(m_line, link.title.constData());
                if (m_line.endsWith(' '))
                    m_line.chop(1);
                if (!link.address.isEmpty()) {
                    m_line += " (";
                    m_line += link.address;
                    m_line += ')';
                }
            }
        } else if (text != link.address && !link.address.isEmpty()) {
            m_line.truncate(to);
            m_line += " (";
            m_line += link.address;
            m_line += ')';
        } else {
            m_line.truncate(to);
        }
        if (spaceAfter)
            m_line += ' ';
    }

    void flush()
    {
        // An empty line writes nothing; resize(0) keeps the buffer's room for the next line.
        if (m_line.endsWith(' '))
            m_line.chop(1);
        if (!m_line.isEmpty())
            block(m_line, false);
        m_line.resize(0);
    }

    // A finished block; list lines and table rows follow each other without
    // a blank line.
    void block(const QByteArray &text, bool row)
    {
        // An empty block adds no separator and leaves the last-block flags as they were.
        if (text.isEmpty())
            return;
        const bool inList = m_items > 0;
        // Two items give "• a\n• b", but a paragraph before a list is still followed by "\n\n".
        const bool tight = (inList && m_lastInList) || (row && m_lastRow);
        if (!m_out.isEmpty())
            m_out += tight ? "\n" : "\n\n";
        if (inList) {
            // The item's first block carries its bullet; the others line up
            // under its text.
            const qsizetype indent = qMax(0, int(m_lists.size()) - 1) * 2;
            // Only the item's first block still has a prefix, since it is cleared below. Later
            // blocks get two spaces in its place, even in ordered lists.
            const bool first = !m_prefix.isEmpty();
            const qsizetype width = first ? m_prefixWidth : 2;
            m_out.append(indent, ' ');
            if (first)
                m_out += m_prefix;
            else
                m_out.append(2, ' ');
            if (text.contains('\n'))
                m_out += QByteArray(text).replace('\n', "\n" + QByteArray(indent + width, ' '));
            else
                m_out += text;
            m_prefix.resize(0);
        } else {
            m_out += text;
        }
        // These decide whether the next block follows tightly.
        m_lastInList = inList;
        m_lastRow = row;
    }

    // Open elements, innermost last.
    std::vector<Open> m_open;
    std::vector<List> m_lists;
    QByteArray m_out, m_line, m_raw, m_cell, m_prefix;
    QList<QByteArray> m_row;
    qsizetype m_prefixWidth = 0;
    // Open list items, preformatted paragraphs and cells; any non-zero m_pre or m_cells turns new
    // elements into Text.
    int m_items = 0, m_pre = 0, m_cells = 0;
    bool m_lastInList = false, m_lastRow = false;
};


QString toHtml(const xml::Node &element)
{
    QString out;
    appendHtml(element, out);
    return out;
}

// The HTML from toHtml() goes through richtext::fromHtml.
QString toFormatted(const xml::Node &element)
{
    return richtext::fromHtml(toHtml(element));
}

// One writer for the reader's whole life, reused for every text it reads.
PlainTextReader::PlainTextReader() : m_writer(std::make_unique<PlainWriter>()) {}

PlainTextReader::~PlainTextReader() = default;

bool PlainTextReader::read(xml::Reader &reader, QString *text)
{
    PlainWriter &writer = *m_writer;
    // The EndElement that brings the reader back to this depth is taken as the closing tag of the
    // element the reader stood on.
    const int depth = reader.depth();
    for (;;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement:
            writer.start(reader);
            break;
        case xml::Reader::Token::EndElement:
            if (reader.depth() == depth) {
                *text = writer.result();
                return true;
            }
            writer.end();
            break;
        case xml::Reader::Token::Text:
            writer.text(reader.value());
            break;
        case xml::Reader::Token::Other:
            break;
        case xml::Reader::Token::End:
        case xml::Reader::Token::Error:
            // On End or Error, result() is called only to reset the writer; *text is left
            // unchanged.
            writer.result();
            return false;
        }
    }
}

} // namespace import::nexposetext
