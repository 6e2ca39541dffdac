#include "import/parsers/nexposetext.h"

#include "richtext/richtext.h"

#include <QStringList>

namespace import::nexposetext {

namespace {

bool isSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
           c == QLatin1Char('\r') || c.unicode() == 0xa0;
}

// A paragraph NeXpose marks as preformatted keeps its lines.
bool preformatted(const xml::Node &element)
{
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

// A link's text as evidence shows it: the text, with the address after it
// when they differ. An empty link shows its title, else its address.
QString linkText(const xml::Node &link)
{
    const QString address = linkAddress(link);
    QString text = collapsed(link.text());
    if (text.isEmpty())
        text = collapsed(link.attribute("LinkTitle"));
    if (text.isEmpty() || text == address)
        return address;
    if (address.isEmpty())
        return text;
    return text + QStringLiteral(" (") + address + QLatin1Char(')');
}

// Lines of a preformatted text without the blank lines around it.
QString preformattedText(const QString &text)
{
    QStringList lines = QString(text).replace(QLatin1String("\r\n"), QLatin1String("\n"))
                            .split(QLatin1Char('\n'));
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    for (QString &line : lines) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
    }
    return lines.join(QLatin1Char('\n'));
}

void appendHtml(const xml::Node &parent, QString &out)
{
    for (xml::Node child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement()) {
            out += child.text().toHtmlEscaped();
            continue;
        }
        const auto wrap = [&](const char *tag, const xml::Node &node) {
            out += QLatin1Char('<') + QLatin1String(tag) + QLatin1Char('>');
            appendHtml(node, out);
            out += QStringLiteral("</") + QLatin1String(tag) + QLatin1Char('>');
        };
        if (preformatted(child)) {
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

// Plain text built block by block.
class PlainWriter
{
public:
    void walk(const xml::Node &parent)
    {
        for (xml::Node child = parent.firstChild(); !child.isNull(); child = child.nextSibling()) {
            if (!child.isElement()) {
                append(child.text());
                continue;
            }
            if (preformatted(child)) {
                flush();
                block(preformattedText(child.text()), false);
            } else if (child.hasName("Paragraph") || child.hasName("ContainerBlockElement")) {
                flush();
                walk(child);
                flush();
            } else if (child.hasName("UnorderedList") || child.hasName("OrderedList")) {
                flush();
                m_lists.append({child.hasName("OrderedList"), 1});
                walk(child);
                m_lists.removeLast();
                flush();
            } else if (child.hasName("ListItem")) {
                flush();
                if (!m_lists.isEmpty()) {
                    List &list = m_lists.last();
                    m_prefix = list.ordered ? QString::number(list.next++) + QStringLiteral(". ")
                                            : QStringLiteral("\u2022 ");
                }
                ++m_items;
                walk(child);
                flush();
                --m_items;
                m_prefix.clear();
            } else if (child.hasName("URLLink")) {
                append(linkText(child));
            } else if (child.hasName("Table")) {
                flush();
                for (xml::Node row = child.firstChildElement(); !row.isNull();
                     row = row.nextSiblingElement()) {
                    QStringList cells;
                    for (xml::Node cell = row.firstChildElement(); !cell.isNull();
                         cell = cell.nextSiblingElement())
                        cells << collapsed(cell.text());
                    block(cells.join(QStringLiteral(" | ")), true);
                }
            } else {
                walk(child);
            }
        }
    }

    QString result()
    {
        flush();
        return m_out;
    }

private:
    struct List
    {
        bool ordered = false;
        int next = 1;
    };

    void append(const QString &text)
    {
        for (const QChar c : text) {
            if (!isSpace(c))
                m_line += c;
            else if (!m_line.isEmpty() && m_line.back() != QLatin1Char(' '))
                m_line += QLatin1Char(' ');
        }
    }

    void flush()
    {
        if (m_line.endsWith(QLatin1Char(' ')))
            m_line.chop(1);
        if (!m_line.isEmpty())
            block(m_line, false);
        m_line.clear();
    }

    // A finished block; list lines and table rows follow each other without
    // a blank line.
    void block(const QString &text, bool row)
    {
        if (text.isEmpty())
            return;
        const bool inList = m_items > 0;
        const QString indent(qMax(0, int(m_lists.size()) - 1) * 2, QLatin1Char(' '));
        QString shown;
        if (inList) {
            // The item's first block carries its bullet; the others line up
            // under its text.
            const QString lead = m_prefix.isEmpty() ? QString(2, QLatin1Char(' ')) : m_prefix;
            shown = indent + lead + QString(text).replace(QLatin1Char('\n'),
                                                          QLatin1Char('\n') + indent +
                                                              QString(lead.size(), QLatin1Char(' ')));
            m_prefix.clear();
        } else {
            shown = text;
        }
        const bool tight = (inList && m_lastInList) || (row && m_lastRow);
        if (!m_out.isEmpty())
            m_out += tight ? QStringLiteral("\n") : QStringLiteral("\n\n");
        m_out += shown;
        m_lastInList = inList;
        m_lastRow = row;
    }

    QString m_out;
    QString m_line;
    QString m_prefix;
    QList<List> m_lists;
    int m_items = 0;
    bool m_lastInList = false;
    bool m_lastRow = false;
};

} // namespace

QString toHtml(const xml::Node &element)
{
    QString out;
    appendHtml(element, out);
    return out;
}

QString toFormatted(const xml::Node &element)
{
    return richtext::fromHtml(toHtml(element));
}

QString toPlainText(const xml::Node &element)
{
    PlainWriter writer;
    writer.walk(element);
    return writer.result();
}

} // namespace import::nexposetext
