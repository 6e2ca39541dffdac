/*
 * Converts HTML into a flat list of rich-text blocks: libxml2's recovering HTML parser builds a
 * tree, and HtmlReader walks it. While descending, the reader keeps style counters and a link
 * stack and gathers styled text as pending runs. At each block boundary, flush turns the pending
 * runs into paragraph blocks or appends them to the open list item. Headings, lists, pre and
 * tables push their own blocks; tables of two or more columns are read cell by cell with a
 * separate reader. Past kMaxDepth nesting, and inside pre, text is gathered by a loop instead of
 * recursion.
 */
#include "richtext/internal.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <QByteArray>
#include <QSet>
#include <QStringList>

#include <climits>
#include <cstring>

namespace richtext::detail {

namespace {

// Deeper elements are read as their text only: the walk recurses.
constexpr int kMaxDepth = 200;

bool named(const xmlNode *node, const char *name)
{
    // A null, non-element or nameless node never matches; the comparison is exact, byte for byte.
    return node && node->type == XML_ELEMENT_NODE && node->name
           && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

QString nameOf(const xmlNode *node)
{
    // Lower-cased so that every name check below compares against lower-case literals.
    return node->name ? QString::fromUtf8(reinterpret_cast<const char *>(node->name)).toLower() : QString();
}

QString attribute(xmlNode *node, const char *name)
{
    // xmlGetProp hands back an allocated copy owned by the caller, so it is freed once converted;
    // a missing attribute gives an empty string.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

QString contentOf(const xmlNode *node)
{
    return node->content ? QString::fromUtf8(reinterpret_cast<const char *>(node->content)) : QString();
}

bool dropped(const QString &name)
{
    // visit and rawText skip these elements together with everything inside them.
    static const QSet<QString> names = {"script", "style", "head", "title", "template", "noscript",
                                        "iframe", "object", "embed", "frameset", "svg", "math"};
    return names.contains(name);
}

bool blockElement(const QString &name)
{
    // Each of these ends the pending paragraph before and after its content; li lands here only
    // when it has no enclosing ul or ol.
    static const QSet<QString> names = {
        "p", "div", "blockquote", "section", "article", "header", "footer", "main", "nav",
        "aside", "address", "center", "dl", "dt", "dd", "form", "fieldset", "figure",
        "figcaption", "hr", "caption", "details", "summary", "tr", "td", "th", "thead", "tbody",
        "tfoot", "body", "html", "li"};
    return names.contains(name);
}

bool heading(const QString &name)
{
    // Only h1 to h6 match; visit makes such an element its own bold paragraph and does not keep
    // the level.
    return name.size() == 2 && name[0] == QLatin1Char('h') && name[1] >= QLatin1Char('1')
           && name[1] <= QLatin1Char('6');
}

// The node after `node` in document order, its children left out; null once
// the walk leaves `root`. The walks are loops, not recursion, so that deep
// markup cannot exhaust the stack.
xmlNode *nextOutside(xmlNode *node, const xmlNode *root)
{
    // Climbs until some ancestor has a next sibling; reaching root ends the subtree. Example: the
    // last child of root's last child climbs to root and yields null.
    while (node && node != root && !node->next)
        node = node->parent;
    return node && node != root ? node->next : nullptr;
}

// The text under a node as written, without recursion: <pre> keeps it, and
// elements below the depth limit give it.
QString rawText(xmlNode *root)
{
    QString out;
    xmlNode *node = root->children;
    while (node && node != root) {
        bool descend = false;
        // Text is taken as written, with no white space collapsing, and br gives a newline.
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE)
            out += contentOf(node);
        else if (named(node, "br"))
            out += QLatin1Char('\n');
        else if (node->type == XML_ELEMENT_NODE && !dropped(nameOf(node)))
            descend = node->children != nullptr;
        node = descend ? node->children : nextOutside(node, root);
    }
    // Non-breaking spaces become plain spaces in the raw text.
    out.replace(QChar(0xa0), QLatin1Char(' '));
    return out;
}

bool isCollapsible(QChar c)
{
    // U+00A0 counts as collapsible, so outside pre a non-breaking space collapses like any other
    // space.
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
           || c == QLatin1Char('\r') || c == QLatin1Char('\f') || c.unicode() == 0xa0;
}

class HtmlReader
{
public:
    QList<Block> blocks;

    void walk(xmlNode *parent, int depth)
    {
        // Each level adds one to depth, which is what kMaxDepth is checked against in visit.
        for (xmlNode *node = parent->children; node; node = node->next)
            visit(node, depth + 1);
    }

    // What is left of the current paragraph goes out.
    void flush()
    {
        // Pending text is split into paragraphs: two or more line breaks in a row start a new
        // paragraph, and a single one stays as a newline inside it. Example: pending "a\nb\n\nc"
        // gives the paragraphs "a\nb" and "c". The break count carries across runs.
        QList<QList<Run>> paragraphs{QList<Run>()};
        int breaks = 0;
        for (const Run &run : std::as_const(m_pending)) {
            QString piece;
            auto put = [&]() {
                if (piece.isEmpty())
                    return;
                // Breaks before a paragraph's first text are dropped, because both checks need a
                // non-empty paragraph.
                if (breaks >= 2 && !paragraphs.last().isEmpty())
                    paragraphs.append(QList<Run>());
                else if (breaks == 1 && !paragraphs.last().isEmpty())
                    append(paragraphs.last(), QStringLiteral("\n"), Run());
                breaks = 0;
                append(paragraphs.last(), piece, run);
                piece.clear();
            };
            for (const QChar c : run.text) {
                if (c == QLatin1Char('\n')) {
                    put();
                    ++breaks;
                } else {
                    piece += c;
                }
            }
            put();
        }
        m_pending.clear();
        for (QList<Run> &paragraph : paragraphs) {
            // Trailing spaces are chopped one at a time and runs left empty are removed, so a
            // paragraph of only spaces disappears.
            while (!paragraph.isEmpty() && paragraph.last().text.endsWith(QLatin1Char(' '))) {
                paragraph.last().text.chop(1);
                if (paragraph.last().text.isEmpty())
                    paragraph.removeLast();
            }
            if (paragraph.isEmpty())
                continue;
            // While the innermost open item is still the last block, text joins that item, its
            // paragraphs separated by a blank line; once any block follows the item, later text
            // becomes separate paragraphs.
            if (!m_items.isEmpty() && m_items.last() == blocks.size() - 1) {
                Block &item = blocks.last();
                if (!item.runs.isEmpty())
                    append(item.runs, QStringLiteral("\n\n"), Run());
                for (const Run &run : std::as_const(paragraph))
                    append(item.runs, run.text, run);
            } else {
                Block block;
                block.runs = paragraph;
                blocks.append(block);
            }
        }
    }

private:
    struct ListState
    {
        // Only ol sets ordered; next is the number the following item takes.
        bool ordered = false;
        int next = 1;
    };
    QList<Run> m_pending;
    QList<ListState> m_lists;
    QList<qsizetype> m_items; // items taking text, innermost last
    // Counters, not flags, so in <b><strong>x</strong> y</b> the y stays bold after the inner
    // element closes.
    int m_bold = 0, m_italic = 0, m_code = 0;
    QStringList m_links;

    static void append(QList<Run> &runs, const QString &text, const Run &look)
    {
        // Empty text adds nothing, and text with the same look as the last run extends it instead
        // of adding a run.
        if (text.isEmpty())
            return;
        if (!runs.isEmpty()) {
            Run &last = runs.last();
            if (last.bold == look.bold && last.italic == look.italic && last.code == look.code
                && last.link == look.link) {
                last.text += text;
                return;
            }
        }
        Run run = look;
        run.text = text;
        runs.append(run);
    }

    Run look() const
    {
        Run run;
        run.bold = m_bold > 0;
        run.italic = m_italic > 0;
        run.code = m_code > 0;
        if (!m_links.isEmpty())
            run.link = m_links.last();
        return run;
    }

    QChar lastPending() const
    {
        // Skips empty runs; null when nothing is pending, which text() reads as a line start.
        for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
            if (!m_pending[i].text.isEmpty())
                return m_pending[i].text.back();
        }
        return QChar();
    }

    // White space collapsed as a browser does: one space between words,
    // none at a line's start.
    void text(const QString &raw)
    {
        QString out;
        QChar last = lastPending();
        for (const QChar c : raw) {
            if (isCollapsible(c)) {
                // A collapsible character becomes one space only after a character that is neither
                // space nor line break, so leading and repeated white space vanish. Example: "  a
                // \n b" with nothing pending gives "a b".
                if (!last.isNull() && last != QLatin1Char(' ') && last != QLatin1Char('\n'))
                    out += (last = QLatin1Char(' '));
            } else {
                out += (last = c);
            }
        }
        append(m_pending, out, look());
    }

    void lineBreak()
    {
        // Spaces before the break go first so no line ends in one; the break itself carries the
        // plain look.
        while (!m_pending.isEmpty() && m_pending.last().text.endsWith(QLatin1Char(' '))) {
            m_pending.last().text.chop(1);
            if (m_pending.last().text.isEmpty())
                m_pending.removeLast();
        }
        append(m_pending, QStringLiteral("\n"), Run());
    }

    void visit(xmlNode *node, int depth)
    {
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            text(contentOf(node));
            return;
        }
        if (node->type != XML_ELEMENT_NODE)
            return;
        const QString name = nameOf(node);
        if (dropped(name))
            return;
        // Below the depth limit the subtree is read as raw text without further recursion, though
        // text() still collapses its white space.
        if (depth > kMaxDepth) {
            text(rawText(node));
            return;
        }
        if (name == QLatin1String("br")) {
            lineBreak();
        } else if (heading(name)) {
            flush();
            ++m_bold;
            walk(node, depth);
            --m_bold;
            flush();
        } else if (name == QLatin1String("b") || name == QLatin1String("strong")) {
            ++m_bold;
            walk(node, depth);
            --m_bold;
        } else if (name == QLatin1String("i") || name == QLatin1String("em")
                   || name == QLatin1String("cite") || name == QLatin1String("var")
                   || name == QLatin1String("dfn")) {
            ++m_italic;
            walk(node, depth);
            --m_italic;
        } else if (name == QLatin1String("code") || name == QLatin1String("tt")
                   || name == QLatin1String("kbd") || name == QLatin1String("samp")) {
            ++m_code;
            walk(node, depth);
            --m_code;
        } else if (name == QLatin1String("a")) {
            const QString href = attribute(node, "href").trimmed();
            // A non-web href still pushes an empty entry, so removeLast pairs up and the text
            // inside carries no link.
            m_links.append(isWebAddress(href) ? href : QString());
            walk(node, depth);
            m_links.removeLast();
        } else if (name == QLatin1String("img")) {
            // An image adds only its alt text to the paragraph.
            text(attribute(node, "alt"));
        } else if (name == QLatin1String("ul") || name == QLatin1String("ol")) {
            flush();
            ListState list;
            list.ordered = name == QLatin1String("ol");
            bool ok = false;
            // start applies only to ol and only when it parses as a non-negative integer;
            // otherwise numbering starts at 1.
            const int start = attribute(node, "start").trimmed().toInt(&ok);
            if (list.ordered && ok && start >= 0)
                list.next = start;
            m_lists.append(list);
            walk(node, depth);
            m_lists.removeLast();
            flush();
        } else if (name == QLatin1String("li") && !m_lists.isEmpty()) {
            flush();
            Block item;
            ListState &list = m_lists.last();
            item.kind = list.ordered ? Kind::NumberedItem : Kind::BulletItem;
            // The level is the number of enclosing lists, 1 for the outermost.
            item.level = int(m_lists.size());
            if (list.ordered)
                item.number = list.next++;
            blocks.append(item);
            // Registering the item's index lets flush send the item's text into it; the last flush
            // runs before the index is removed.
            m_items.append(blocks.size() - 1);
            walk(node, depth);
            flush();
            m_items.removeLast();
        } else if (name == QLatin1String("pre")) {
            flush();
            QString code = rawText(node);
            // CRLF becomes LF, one leading newline and all trailing ones are dropped, and a pre
            // holding only white space yields no block.
            code.replace(QLatin1String("\r\n"), QLatin1String("\n"));
            if (code.startsWith(QLatin1Char('\n')))
                code.remove(0, 1);
            while (code.endsWith(QLatin1Char('\n')))
                code.chop(1);
            if (!code.trimmed().isEmpty()) {
                Block block;
                block.kind = Kind::Code;
                block.code = code;
                blocks.append(block);
            }
        } else if (name == QLatin1String("table")) {
            flush();
            // A table readTable declines is walked as ordinary content, its rows and cells ending
            // paragraphs as block elements.
            if (!readTable(node, depth))
                walk(node, depth);
            flush();
        } else if (blockElement(name)) {
            flush();
            walk(node, depth);
            flush();
        } else {
            walk(node, depth);
        }
    }

    // A table of two or more columns without tables inside becomes a table;
    // any other is read as its rows and cells, one paragraph each.
    bool readTable(xmlNode *table, int depth)
    {
        QList<xmlNode *> rows;
        // Rows count only as direct children or as children of thead, tbody or tfoot.
        for (xmlNode *child = table->children; child; child = child->next) {
            if (named(child, "tr")) {
                rows << child;
            } else if (named(child, "thead") || named(child, "tbody") || named(child, "tfoot")) {
                for (xmlNode *row = child->children; row; row = row->next) {
                    if (named(row, "tr"))
                        rows << row;
                }
            }
        }
        Block block;
        block.kind = Kind::Table;
        qsizetype columns = 0;
        for (xmlNode *row : std::as_const(rows)) {
            QList<QList<Run>> cells;
            for (xmlNode *cell = row->children; cell; cell = cell->next) {
                if (!named(cell, "td") && !named(cell, "th"))
                    continue;
                // Giving up here leaves blocks untouched, because cells are read by separate
                // readers and the block is appended only at the end.
                if (containsTable(cell))
                    return false;
                // depth + 2 accounts for the row and cell levels between the table and the cell's
                // content.
                cells << cellRuns(cell, depth + 2);
            }
            columns = qMax(columns, cells.size());
            block.rows << cells;
        }
        // Fewer than two columns, including a table without rows, falls back to reading the
        // content as paragraphs.
        if (columns < 2)
            return false;
        blocks.append(block);
        return true;
    }

    static bool containsTable(xmlNode *root)
    {
        xmlNode *node = root->children;
        while (node && node != root) {
            if (named(node, "table"))
                return true;
            // The search descends into every element, dropped ones included.
            node = node->type == XML_ELEMENT_NODE && node->children ? node->children
                                                                    : nextOutside(node, root);
        }
        return false;
    }

    // A cell's content on one line: its paragraphs and items joined by spaces.
    QList<Run> cellRuns(xmlNode *cell, int depth)
    {
        // A fresh reader keeps the cell's blocks out of this reader's output and starts with no
        // open lists or styles.
        HtmlReader reader;
        reader.walk(cell, depth);
        reader.flush();
        QList<Run> runs;
        for (const Block &block : std::as_const(reader.blocks)) {
            if (!runs.isEmpty())
                append(runs, QStringLiteral(" "), Run());
            if (block.kind == Kind::Code) {
                Run code;
                code.code = true;
                // A code block in a cell becomes one code run, its newlines turned into spaces.
                append(runs, QString(block.code).replace(QLatin1Char('\n'), QLatin1Char(' ')), code);
                continue;
            }
            for (const Run &run : block.runs)
                append(runs, QString(run.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), run);
        }
        return runs;
    }
};

} // namespace

QList<Block> htmlToBlocks(const QString &html)
{
    const QByteArray utf8 = html.toUtf8();
    // Blank input, or input longer than libxml's int length can hold, gives no blocks.
    if (utf8.trimmed().isEmpty() || utf8.size() > INT_MAX)
        return {};
    // Nothing outside these bytes is read: no network, no DTD, and the
    // encoding is fixed so no <meta> in the text changes it.
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR
                        | HTML_PARSE_NOWARNING | HTML_PARSE_NODEFDTD;
    htmlDocPtr document = htmlReadMemory(utf8.constData(), int(utf8.size()), nullptr, "UTF-8", options);
    if (!document)
        return {};
    HtmlReader reader;
    // Each top-level element has its children walked at depth 0, so the element itself is not
    // visited; the flush before each one keeps text from different top-level nodes apart.
    for (xmlNode *node = document->children; node; node = node->next) {
        if (node->type == XML_ELEMENT_NODE) {
            reader.flush();
            reader.walk(node, 0);
        }
    }
    reader.flush();
    // The reader holds only Qt copies of the content, so the tree can be freed before returning.
    xmlFreeDoc(document);
    return reader.blocks;
}

} // namespace richtext::detail
