/*
 * Converts between Markdown, HTML and plain text through one shared block model of Block and Run
 * values. cmark-gfm, with the table and autolink extensions, parses Markdown. TreeReader then
 * walks the node tree into Placed blocks that keep their source lines, and parse, toHtml and
 * toPlainText render those blocks, using the gap between lines to choose a paragraph break or a
 * line break. In the other direction, escapeInline and escapeLineStart escape text so that
 * Markdown reads it literally, and fromPlainText, codeBlock and fromHtml build Markdown from user
 * or scanner text. looksLikeHtml picks the input path, referenceLines pulls out addresses or whole
 * lines, and joinWrappedLines rejoins hard-wrapped paragraphs.
 */
#include "richtext/richtext.h"

#include "richtext/internal.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <QSet>
#include <QStringList>

#include <cstring>

namespace richtext {

namespace detail {

bool isWebAddress(const QString &address)
{
    // Trimming only removes outer white space, so a space inside the address still rejects it in
    // the loop below.
    const QString a = address.trimmed();
    // An address never holds these unencoded: a run of text taken for an
    // address up to them (the autolink of 'src="https://x/y.png">') is text.
    for (const QChar c : a) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('<') ||
            c == QLatin1Char('>') || c == QLatin1Char('\\') || c.isSpace())
            return false;
    }
    for (const QLatin1String scheme : {QLatin1String("http://"), QLatin1String("https://")}) {
        if (a.size() > scheme.size() && a.startsWith(scheme, Qt::CaseInsensitive))
            return true;
    }
    // Every other scheme is refused, including mailto and ftp. Both the reader and runsHtml call
    // this check, so a refused link ends up as plain text with no anchor.
    return false;
}

} // namespace detail

namespace {

using detail::isWebAddress;

// A block with the source lines it came from: a blank line between two blocks
// is kept as a paragraph break, none as a line break.
struct Placed
{
    // Both lines are cmark's source line numbers. For an item, endLine grows with each paragraph
    // that joins it, so the blank-line test measures from the item's last paragraph.
    Block block;
    int startLine = 0;
    int endLine = 0;
};

bool sameLook(const Run &a, const Run &b)
{
    // Text is deliberately not compared, because two runs that match here can be merged into one.
    return a.bold == b.bold && a.italic == b.italic && a.code == b.code && a.link == b.link;
}

void appendRun(QList<Run> &runs, const Run &run)
{
    // Empty runs are dropped, so no block ever holds a run without text.
    if (run.text.isEmpty())
        return;
    // Merging keeps the runs minimal: cmark may split "a & b" into several text nodes, but with
    // the same formatting they end up as one run "a & b".
    if (!runs.isEmpty() && sameLook(runs.last(), run))
        runs.last().text += run.text;
    else
        runs.append(run);
}

cmark_parser *newParser()
{
    // The extensions are registered once per process by this static initializer, which C++ runs
    // only once even with concurrent callers.
    static const bool registered = [] {
        cmark_gfm_core_extensions_ensure_registered();
        return true;
    }();
    Q_UNUSED(registered);
    cmark_parser *parser = cmark_parser_new(CMARK_OPT_DEFAULT);
    // An extension is attached only if it is found. Without it, tables and bare addresses are read
    // as ordinary paragraph text. The caller owns the returned parser and must free it with
    // cmark_parser_free.
    for (const char *name : {"table", "autolink"}) {
        if (cmark_syntax_extension *extension = cmark_find_syntax_extension(name))
            cmark_parser_attach_syntax_extension(parser, extension);
    }
    return parser;
}

QString literalOf(cmark_node *node)
{
    const char *literal = cmark_node_get_literal(node);
    // A node without a literal gives an empty string, and the bytes are decoded as UTF-8.
    return literal ? QString::fromUtf8(literal) : QString();
}

QString chopNewlines(QString text)
{
    // Only trailing newlines are removed. cmark ends code and HTML block literals with one, and
    // leading or inner newlines stay as written.
    while (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

// Walks cmark's tree with its iterator (no recursion, so any nesting depth is
// safe) and collects the blocks.
class TreeReader
{
public:
    // Blocks in document order. Their indices are the values held in m_openItem and m_target,
    // which stay valid because blocks are only ever appended.
    QList<Placed> blocks;

    void read(cmark_node *root)
    {
        // Container nodes produce ENTER and EXIT events in document order, while leaf nodes such
        // as text produce only ENTER. The iterator is freed once the walk reaches DONE.
        cmark_iter *iter = cmark_iter_new(root);
        cmark_event_type event;
        while ((event = cmark_iter_next(iter)) != CMARK_EVENT_DONE) {
            cmark_node *node = cmark_iter_get_node(iter);
            if (event == CMARK_EVENT_ENTER)
                enter(node);
            else
                exit(node);
        }
        cmark_iter_free(iter);
    }

private:
    struct ListState
    {
        // One entry for each open list, innermost last. next is the number the list's next ordered
        // item gets, starting from the list's own start number.
        bool ordered = false;
        int next = 1;
    };
    // The size of this stack is an item's nesting level: 1 for a top-level list and 2 for a list
    // inside an item.
    QList<ListState> m_lists;
    int m_openItem = -1; // the item whose paragraphs are still being read
    int m_target = -1;   // the block taking inline text
    // These are counters rather than flags, so nested emphasis such as "*a *b* c*" stays italic
    // until the outermost one closes.
    int m_bold = 0, m_italic = 0;
    // A stack of link addresses. A refused address is pushed as an empty string, so its text
    // carries no link while push and pop still pair up.
    QStringList m_links;

    bool inOpenItem(cmark_node *node) const
    {
        cmark_node *parent = cmark_node_parent(node);
        // The paragraph's parent must be the item itself. A paragraph inside a block quote within
        // an item has a different parent, and that quote has already cleared m_openItem.
        return m_openItem >= 0 && parent && cmark_node_get_type(parent) == CMARK_NODE_ITEM;
    }

    int startBlock(Kind kind, cmark_node *node)
    {
        Placed placed;
        placed.block.kind = kind;
        placed.startLine = cmark_node_get_start_line(node);
        placed.endLine = cmark_node_get_end_line(node);
        blocks.append(placed);
        // The caller gets back the new block's index, not a reference, because a later append may
        // move the list's storage.
        return int(blocks.size()) - 1;
    }

    QList<Run> *target()
    {
        // A target of -1 means inline text has nowhere to go and is dropped, for example after a
        // code block or between table rows.
        if (m_target < 0 || m_target >= blocks.size())
            return nullptr;
        Block &block = blocks[m_target].block;
        if (block.kind != Kind::Table)
            return &block.runs;
        // For a table, text goes into the last cell of the last row. If no row or cell has been
        // opened yet, there is no target and the text is dropped.
        if (block.rows.isEmpty() || block.rows.last().isEmpty())
            return nullptr;
        return &block.rows.last().last();
    }

    void text(const QString &text, bool code = false)
    {
        QList<Run> *runs = target();
        if (!runs)
            return;
        Run run;
        run.text = text;
        // The run takes a snapshot of the current formatting state, with the innermost enclosing
        // link winning.
        run.bold = m_bold > 0;
        run.italic = m_italic > 0;
        run.code = code;
        if (!m_links.isEmpty())
            run.link = m_links.last();
        appendRun(*runs, run);
    }

    // A paragraph (or a raw HTML block, shown as its text) of an item joins
    // the item; anywhere else it is a block of its own.
    void startParagraph(cmark_node *node)
    {
        // Each paragraph after the first in an item is joined with "\n\n". For example, "- a", a
        // blank line, then "  b" gives one item with the runs "a\n\nb".
        if (inOpenItem(node)) {
            m_target = m_openItem;
            Placed &item = blocks[m_openItem];
            if (!item.block.runs.isEmpty())
                {
                Run paragraphBreak;
                paragraphBreak.text = QStringLiteral("\n\n");
                appendRun(item.block.runs, paragraphBreak);
            }
            // Extending endLine here lets blankLineBetween measure from the item's last paragraph
            // rather than from the item's first line.
            item.endLine = cmark_node_get_end_line(node);
        } else {
            // A paragraph outside an item ends that item, so later paragraphs no longer join it.
            m_openItem = -1;
            m_target = startBlock(Kind::Paragraph, node);
        }
    }

    void enter(cmark_node *node)
    {
        // Blocks are made for items, paragraphs, raw HTML blocks, headings, code blocks and
        // tables. Block quotes and thematic breaks make no block at all; they only end the open
        // item. Inline nodes append runs or push formatting state.
        const cmark_node_type type = cmark_node_get_type(node);
        // Extension nodes such as table nodes have types outside the core enum, so after the
        // switch they are matched by their type string.
        const char *typeName = cmark_node_get_type_string(node);
        switch (type) {
        case CMARK_NODE_DOCUMENT:
            return;
        case CMARK_NODE_BLOCK_QUOTE:
            m_openItem = -1;
            return;
        case CMARK_NODE_LIST: {
            m_openItem = -1;
            ListState list;
            list.ordered = cmark_node_get_list_type(node) == CMARK_ORDERED_LIST;
            list.next = cmark_node_get_list_start(node);
            m_lists.append(list);
            return;
        }
        case CMARK_NODE_ITEM: {
            // The guard keeps m_lists.last() valid, even though cmark always wraps items in a
            // list.
            if (m_lists.isEmpty()) // cmark puts every item in a list
                m_lists.append(ListState());
            ListState &list = m_lists.last();
            m_openItem = startBlock(list.ordered ? Kind::NumberedItem : Kind::BulletItem, node);
            Block &item = blocks[m_openItem].block;
            // The level is the list depth, 1 at the top. toHtml and toPlainText nest and indent by
            // this value.
            item.level = int(m_lists.size());
            if (list.ordered)
                item.number = list.next++;
            // cmark's end line for an item covers everything inside it, nested lists included.
            // Starting at the first line means the item's range grows only as its own paragraphs
            // join it.
            blocks[m_openItem].endLine = blocks[m_openItem].startLine;
            m_target = m_openItem;
            return;
        }
        case CMARK_NODE_PARAGRAPH:
            startParagraph(node);
            return;
        case CMARK_NODE_HTML_BLOCK:
            startParagraph(node);
            // The raw HTML is kept as its literal text, with trailing newlines removed. The runs
            // escape it later when they are rendered as HTML.
            text(chopNewlines(literalOf(node)));
            // The target is reset so that nothing after the HTML block attaches to it.
            m_target = -1;
            return;
        case CMARK_NODE_HEADING:
            m_openItem = -1;
            m_target = startBlock(Kind::Heading, node);
            blocks[m_target].block.level = cmark_node_get_heading_level(node);
            return;
        case CMARK_NODE_CODE_BLOCK: {
            m_openItem = -1;
            const int index = startBlock(Kind::Code, node);
            // Code goes into block.code, not into runs, and m_target is cleared so no inline text
            // can land in it.
            blocks[index].block.code = chopNewlines(literalOf(node));
            m_target = -1;
            return;
        }
        case CMARK_NODE_THEMATIC_BREAK:
            m_openItem = -1;
            return;
        case CMARK_NODE_TEXT:
        case CMARK_NODE_HTML_INLINE:
            // Inline HTML is treated like ordinary text and is escaped later by runsHtml.
            text(literalOf(node));
            return;
        case CMARK_NODE_SOFTBREAK:
        case CMARK_NODE_LINEBREAK:
            // Soft breaks also become newlines, so the source's line wrapping survives as line
            // breaks in the output.
            text(QStringLiteral("\n"));
            return;
        case CMARK_NODE_CODE:
            text(literalOf(node), true);
            return;
        case CMARK_NODE_EMPH:
            ++m_italic;
            return;
        case CMARK_NODE_STRONG:
            ++m_bold;
            return;
        case CMARK_NODE_LINK: {
            const char *url = cmark_node_get_url(node);
            const QString address = url ? QString::fromUtf8(url).trimmed() : QString();
            // The address is pushed even when it is refused, as an empty string, so the pop on
            // EXIT always matches.
            m_links.append(isWebAddress(address) ? address : QString());
            return;
        }
        default:
            break;
        }
        // A node type that cmark cannot name is ignored.
        if (!typeName)
            return;
        if (std::strcmp(typeName, "table") == 0) {
            m_openItem = -1;
            m_target = startBlock(Kind::Table, node);
        } else if (std::strcmp(typeName, "table_row") == 0 || std::strcmp(typeName, "table_header") == 0) {
            // The header row and body rows are appended the same way. Only their order marks the
            // header, and toHtml relies on that by treating row 0 as th.
            if (m_target >= 0 && blocks[m_target].block.kind == Kind::Table)
                blocks[m_target].block.rows.append(QList<QList<Run>>());
        } else if (std::strcmp(typeName, "table_cell") == 0) {
            // A cell opens only inside a table that already has a row. Otherwise text for that
            // cell finds no target and is dropped.
            if (m_target >= 0 && blocks[m_target].block.kind == Kind::Table
                && !blocks[m_target].block.rows.isEmpty())
                blocks[m_target].block.rows.last().append(QList<Run>());
        }
    }

    void exit(cmark_node *node)
    {
        // Only container nodes reach this method. It undoes the state that enter pushed for the
        // same node.
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_LIST:
            if (!m_lists.isEmpty())
                m_lists.removeLast();
            m_openItem = -1;
            return;
        case CMARK_NODE_ITEM:
            // Leaving an item clears both indices, so text after a nested list cannot attach to
            // the outer item.
            m_openItem = -1;
            m_target = -1;
            return;
        case CMARK_NODE_PARAGRAPH:
        case CMARK_NODE_HEADING:
            // Inside an item, m_target equals m_openItem and is kept, so the item's next paragraph
            // can still join the item.
            if (m_target >= 0 && m_target != m_openItem)
                m_target = -1;
            return;
        case CMARK_NODE_EMPH:
            --m_italic;
            return;
        case CMARK_NODE_STRONG:
            --m_bold;
            return;
        case CMARK_NODE_LINK:
            if (!m_links.isEmpty())
                m_links.removeLast();
            return;
        default:
            break;
        }
        const char *typeName = cmark_node_get_type_string(node);
        // Leaving a table stops its cells from taking any further text.
        if (typeName && std::strcmp(typeName, "table") == 0)
            m_target = -1;
    }
};

QList<Placed> parsePlaced(const QString &markdown)
{
    const QByteArray utf8 = markdown.toUtf8();
    // Empty input gives no blocks and never creates a parser.
    if (utf8.isEmpty())
        return {};
    cmark_parser *parser = newParser();
    cmark_parser_feed(parser, utf8.constData(), size_t(utf8.size()));
    cmark_node *document = cmark_parser_finish(parser);
    TreeReader reader;
    if (document)
        reader.read(document);
    // The document tree is freed before the parser that produced it. The blocks hold only copied
    // QString data.
    cmark_node_free(document);
    cmark_parser_free(parser);
    return reader.blocks;
}

bool blankLineBetween(const Placed &before, const Placed &after)
{
    return after.startLine > before.endLine + 1;
}

bool isItem(const Block &block)
{
    // These are the only kinds that carry a level and are rendered as lists.
    return block.kind == Kind::BulletItem || block.kind == Kind::NumberedItem;
}

QString escapeHtml(const QString &text)
{
    QString out;
    // The buffer reserves an eighth more than the input to make room for the entities.
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        // The apostrophe is left as it is. The only attribute written, href, is always in double
        // quotes.
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        default: out += c;
        }
    }
    return out;
}

QString runsHtml(const QList<Run> &runs, const HtmlOptions &options)
{
    QString out;
    for (const Run &run : runs) {
        QString piece = escapeHtml(run.text);
        // Newlines are replaced after escaping, so the lineBreak markup from options is inserted
        // as written and is not escaped.
        piece.replace(QLatin1Char('\n'), options.lineBreak);
        // The wrapping order is code innermost, then i, then b, then the anchor outermost. A bold
        // linked run "x" becomes <a href="..."><b>x</b></a>.
        if (run.code)
            piece = QLatin1String("<code>") + piece + QLatin1String("</code>");
        if (run.italic)
            piece = QLatin1String("<i>") + piece + QLatin1String("</i>");
        if (run.bold)
            piece = QLatin1String("<b>") + piece + QLatin1String("</b>");
        // The link is checked again here, so only http or https addresses ever become anchors.
        if (isWebAddress(run.link))
            piece = QLatin1String("<a href=\"") + escapeHtml(run.link) + QLatin1String("\">")
                    + piece + QLatin1String("</a>");
        out += piece;
    }
    return out;
}

// A link whose text is its address (or the address without "http://", as
// GitHub's autolinks write "www." addresses) needs no address after it.
bool textIsAddress(const QString &text, const QString &address)
{
    return text == address || QLatin1String("http://") + text == address
           || QLatin1String("https://") + text == address;
}

QString runsPlain(const QList<Run> &runs)
{
    QString out;
    // Neighbouring runs with the same link are gathered, whatever their formatting, so the address
    // follows the whole link text once. For example, "see " plus "docs" linked to L gives "see
    // docs (L)".
    for (qsizetype i = 0; i < runs.size();) {
        const QString link = runs[i].link;
        QString text = runs[i].text;
        qsizetype next = i + 1;
        if (!link.isEmpty()) {
            while (next < runs.size() && runs[next].link == link)
                text += runs[next++].text;
        }
        out += text;
        if (!link.isEmpty() && !textIsAddress(text, link))
            out += QLatin1String(" (") + link + QLatin1Char(')');
        i = next;
    }
    return out;
}

} // namespace

QList<Block> parse(const QString &markdown)
{
    QList<Block> blocks;
    // Source line numbers are dropped, because callers of parse only see the blocks.
    for (const Placed &placed : parsePlaced(markdown))
        blocks.append(placed.block);
    return blocks;
}

QString toHtml(const QString &markdown, const HtmlOptions &options)
{
    const QList<Placed> blocks = parsePlaced(markdown);
    QString out;
    // Open lists, innermost last: true for <ol>.
    QList<bool> open;
    auto closeListsTo = [&](qsizetype depth) {
        while (open.size() > depth) {
            out += open.takeLast() ? QLatin1String("</li></ol>") : QLatin1String("</li></ul>");
        }
    };
    bool lastWasText = false;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i].block;
        if (isItem(block)) {
            const bool ordered = block.kind == Kind::NumberedItem;
            const qsizetype level = qMax(1, block.level);
            // Deeper lists are closed first. With a ul nested in a ul open and a level-1 item
            // arriving, the inner list closes, the outer <li> is closed, and a new <li> opens.
            closeListsTo(level);
            // A change between bullet and numbered at the same level closes that list, so a list
            // of the other kind opens in its place.
            if (open.size() == level && open.last() != ordered)
                closeListsTo(level - 1);
            if (open.size() == level)
                out += QLatin1String("</li>");
            // Skipped levels are filled in. A level-3 item with no list open gives
            // <ul><li><ul><li><ul><li>, and the in-between lists take this item's kind.
            while (open.size() < level) {
                out += ordered ? QLatin1String("<ol>") : QLatin1String("<ul>");
                open.append(ordered);
                if (open.size() < level)
                    out += QLatin1String("<li>");
            }
            out += QLatin1String("<li>") + runsHtml(block.runs, options);
            lastWasText = false;
            continue;
        }
        // Any non-item block ends every open list.
        closeListsTo(0);
        switch (block.kind) {
        case Kind::Paragraph:
        case Kind::Heading: {
            // A separator is written only between consecutive paragraphs or headings. A blank
            // source line between them gives paragraphBreak, otherwise lineBreak. Lists, code and
            // tables get none.
            if (lastWasText)
                out += blankLineBetween(blocks[i - 1], blocks[i]) ? options.paragraphBreak
                                                                  : options.lineBreak;
            const QString text = runsHtml(block.runs, options);
            // Headings are shown in bold at every level, not as h1 to h6 tags.
            out += block.kind == Kind::Heading ? QLatin1String("<b>") + text + QLatin1String("</b>")
                                               : text;
            lastWasText = true;
            break;
        }
        case Kind::Code:
            out += QLatin1String("<pre>") + escapeHtml(block.code) + QLatin1String("</pre>");
            lastWasText = false;
            break;
        case Kind::Table:
            out += QLatin1String("<table>");
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                // The first row, which comes from the table header, uses th cells and all later
                // rows use td.
                const QLatin1String cell = r == 0 ? QLatin1String("th") : QLatin1String("td");
                out += QLatin1String("<tr>");
                for (const QList<Run> &runs : block.rows[r])
                    out += QLatin1Char('<') + cell + QLatin1Char('>') + runsHtml(runs, options)
                           + QLatin1String("</") + cell + QLatin1Char('>');
                out += QLatin1String("</tr>");
            }
            out += QLatin1String("</table>");
            lastWasText = false;
            break;
        default:
            break;
        }
    }
    closeListsTo(0);
    return out;
}

QString toPlainText(const QString &markdown)
{
    const QList<Placed> blocks = parsePlaced(markdown);
    QString out;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const Block &block = blocks[i].block;
        // Between every pair of blocks there is a newline, doubled when the source had a blank
        // line between them.
        if (i > 0)
            out += blankLineBetween(blocks[i - 1], blocks[i]) ? QLatin1String("\n\n")
                                                              : QLatin1String("\n");
        switch (block.kind) {
        case Kind::Paragraph:
        case Kind::Heading:
            out += runsPlain(block.runs);
            break;
        case Kind::BulletItem:
        case Kind::NumberedItem: {
            // Items are indented two spaces for each level beyond the first. A level-2 numbered
            // item 3 with the text "a\nb" gives "  3. a\n  b", so continuation lines take the same
            // indent as the marker.
            const QString indent(2 * qMax(0, block.level - 1), QLatin1Char(' '));
            QString text = runsPlain(block.runs);
            if (!indent.isEmpty())
                text.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
            out += indent
                   + (block.kind == Kind::BulletItem ? QStringLiteral("• ")
                                                      : QString::number(block.number) + QLatin1String(". "))
                   + text;
            break;
        }
        case Kind::Code:
            out += block.code;
            break;
        case Kind::Table:
            // Cells are joined with " | " and rows with newlines. Headings and tables get no other
            // markup.
            for (qsizetype r = 0; r < block.rows.size(); ++r) {
                QStringList cells;
                for (const QList<Run> &cell : block.rows[r])
                    cells << runsPlain(cell);
                if (r > 0)
                    out += QLatin1Char('\n');
                out += cells.join(QLatin1String(" | "));
            }
            break;
        }
    }
    return out;
}

namespace detail {

namespace {

bool isBoundary(QChar c)
{
    // A null character stands for the start or end of the text, so it counts as white space.
    return c.isNull() || c.isSpace();
}

bool isAsciiPunctuation(QChar c)
{
    const ushort u = c.unicode();
    // These four ranges are exactly the ASCII punctuation, which is the set a Markdown backslash
    // can escape.
    return (u >= 0x21 && u <= 0x2f) || (u >= 0x3a && u <= 0x40) || (u >= 0x5b && u <= 0x60)
           || (u >= 0x7b && u <= 0x7e);
}

// "&name;", "&#123;" or "&#x1f;" starts at `at`: Markdown would decode it.
bool entityAt(const QString &text, qsizetype at)
{
    // Up to 33 ASCII letters or digits must follow "&" or "&#", then ";". Names are not checked
    // against real entities, so "&foo;" counts too, while "& x;" does not.
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == QLatin1Char('#'))
        ++i;
    const qsizetype start = i;
    while (i < text.size() && i - start <= 32 && text[i].unicode() < 128 && text[i].isLetterOrNumber())
        ++i;
    return i > start && i < text.size() && text[i] == QLatin1Char(';');
}

// The next ">" and the next character that would be escaped, found once
// for a whole line however many "<" it has.
struct Lookahead
{
    // A value of -2 means no search has run yet. A position found for one "<" is reused while it
    // still lies beyond the current "<".
    qsizetype close = -2;   // -1: none left
    qsizetype escapable = -2; // -1: none left
};

bool escapedInsideTag(QChar c)
{
    // Escaping either puts a backslash before these characters, or they mark "<...>" as an
    // autolink (a scheme's ":" or an email's "@"). Inside raw HTML or an autolink such a backslash
    // would show as written, so the "<" itself is escaped instead.
    switch (c.unicode()) {
    case ':': case '@': case '\\': case '`': case '[': case '*': case '_': case '&':
        return true;
    default:
        return false;
    }
}

// Where "<" would start raw HTML or an autolink that takes the characters
// after it as written: at a line's start (an HTML block), or before a ">"
// with an address or a character that would be escaped in between.
bool tagLike(const QString &text, qsizetype at, QChar before, QChar next, Lookahead &ahead)
{
    // Only a letter, "/", "!" or "?" after "<" can start a tag, a declaration or an autolink
    // scheme.
    if (!(next.isLetter() || next == QLatin1Char('/') || next == QLatin1Char('!') || next == QLatin1Char('?')))
        return false;
    // At the very start of a line, "<" could open an HTML block, so it is always treated as
    // tag-like.
    if (at == 0 && before.isNull())
        return true;
    // The search runs again only once the cached ">" is at or before this "<". In "<a> <b:x>", the
    // first "<" finds 2 and the second "<" searches again and finds 8.
    if (ahead.close != -1 && ahead.close <= at)
        ahead.close = text.indexOf(QLatin1Char('>'), at + 1);
    if (ahead.close < 0)
        return false;
    if (ahead.escapable != -1 && ahead.escapable <= at) {
        ahead.escapable = -1;
        for (qsizetype i = at + 1; i < text.size(); ++i) {
            if (escapedInsideTag(text[i])) {
                ahead.escapable = i;
                break;
            }
        }
    }
    // For "<b:x>", the ":" at 2 comes before the ">" at 4, so the "<" is escaped. A "<br>" with
    // nothing escapable inside is left as it is.
    return ahead.escapable >= 0 && ahead.escapable < ahead.close;
}

// The length of an address GitHub's autolinks would take from `at`
// ("https://...", "www...") up to white space; 0 when none starts there. The
// punctuation an autolink leaves out at the end stays unescaped too: an
// escape there would end up inside the link, and after an address it can
// neither open emphasis nor close one (no unescaped opener is ever written).
qsizetype webAddressLength(const QString &text, qsizetype at, QChar before)
{
    // An address can begin only at the start of the text, after white space, or after "(". At
    // position 0 the caller's before character decides this.
    const QChar previous = at > 0 ? text[at - 1] : before;
    if (!(previous.isNull() || previous.isSpace() || previous == QLatin1Char('(')))
        return 0;
    // This first-letter check rejects most positions before any prefix comparison is made.
    const QChar first = text[at].toLower();
    if (first != QLatin1Char('h') && first != QLatin1Char('w') && first != QLatin1Char('f'))
        return 0;
    bool start = false;
    for (const QLatin1String prefix : {QLatin1String("http://"), QLatin1String("https://"),
                                       QLatin1String("ftp://"), QLatin1String("www.")}) {
        if (QStringView(text).mid(at, prefix.size()).compare(prefix, Qt::CaseInsensitive) == 0
            && at + prefix.size() < text.size())
            start = true;
    }
    if (!start)
        return 0;
    qsizetype end = at;
    while (end < text.size() && !text[end].isSpace() && text[end] != QLatin1Char('<'))
        ++end;
    // A reference at the end ("&amp;") is decoded, so it goes through the
    // escaping, as does the punctuation the autolink leaves out.
    const qsizetype semicolon = end > at && text[end - 1] == QLatin1Char(';')
                                    ? text.lastIndexOf(QLatin1Char('&'), end - 1)
                                    : -1;
    if (semicolon > at)
        end = semicolon;
    return end - at;
}

} // namespace

QString escapeInline(const QString &text, QChar before, QChar after)
{
    QString out;
    // before and after are the characters next to this text in the surrounding line, or null for
    // none. The edge decisions for "\\", "&", "*", "_" and "<" depend on them.
    out.reserve(text.size() + 8);
    const qsizetype n = text.size();
    Lookahead ahead;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        const QChar next = i + 1 < n ? text[i + 1] : after;
        // GitHub's autolinks take an address's characters as written: an
        // escape inside one would show.
        const qsizetype address = webAddressLength(text, i, before);
        if (address > 0) {
            // Addresses are copied as written, and i moves to their last character.
            out += text.mid(i, address);
            i += address - 1;
            continue;
        }
        switch (c.unicode()) {
        // For example, "a\b" stays as it is because "b" is not punctuation, while "C:\" at the end
        // of the text becomes "C:\\".
        case '\\':
            // Before punctuation it would escape it; at a line's end it
            // would be a hard line break.
            out += (next.isNull() || next == QLatin1Char('\n') || isAsciiPunctuation(next))
                       ? QLatin1String("\\\\")
                       : QLatin1String("\\");
            break;
        // Backticks and "[" are always escaped, because they could open a code span or a link.
        case '`':
        case '[':
            out += QLatin1Char('\\');
            out += c;
            break;
        case '<':
            if (tagLike(text, i, before, next, ahead))
                out += QLatin1Char('\\');
            out += c;
            break;
        case '&':
            // When "&" is the last character, the following text's first character decides whether
            // a reference would form.
            if (i + 1 < n ? entityAt(text, i)
                          : (after == QLatin1Char('#') || (after.unicode() < 128 && after.isLetterOrNumber())))
                out += QLatin1Char('\\');
            out += c;
            break;
        case '*':
        // The whole run of the same delimiter is handled at once. "a * b" and "snake_case" stay
        // literal, while "*x*" becomes "\*x\*" and "2*3" becomes "2\*3".
        case '_': {
            // A delimiter run surrounded by white space cannot open or close
            // emphasis, nor can an underscore inside a word.
            qsizetype end = i;
            while (end < n && text[end] == c)
                ++end;
            const QChar left = i > 0 ? text[i - 1] : before;
            const QChar right = end < n ? text[end] : after;
            const bool literal = (isBoundary(left) && isBoundary(right))
                                 || (c == QLatin1Char('_') && left.isLetterOrNumber()
                                     && right.isLetterOrNumber());
            for (qsizetype k = i; k < end; ++k) {
                if (!literal)
                    out += QLatin1Char('\\');
                out += c;
            }
            // The loop moves past the delimiter run just written.
            i = end - 1;
            break;
        }
        default:
            out += c;
        }
    }
    return out;
}

QString escapeLineStart(const QString &line)
{
    // This is meant for a line escapeInline has already handled, and it adds at most one
    // backslash. An empty line is returned unchanged.
    if (line.isEmpty())
        return line;
    const QChar first = line[0];
    const QChar second = line.size() > 1 ? line[1] : QChar();
    const auto withBackslashAt = [&line](qsizetype at) {
        return line.left(at) + QLatin1Char('\\') + line.mid(at);
    };
    // A line of one marker character (and spaces): a thematic break or a
    // heading's underline.
    if (first == QLatin1Char('-') || first == QLatin1Char('=') || first == QLatin1Char('*')
        || first == QLatin1Char('_')) {
        // A single "-" also counts, so "-", "***" and "===" all become "\-", "\***" and "\===".
        bool only = true;
        for (const QChar c : line) {
            if (c != first && c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                only = false;
        }
        if (only)
            return withBackslashAt(0);
    }
    switch (first.unicode()) {
    case '#': {
        qsizetype hashes = 0;
        while (hashes < line.size() && line[hashes] == QLatin1Char('#'))
            ++hashes;
        const QChar after = hashes < line.size() ? line[hashes] : QChar();
        // Only one to six hashes followed by white space or the line's end make a heading. "#tag"
        // and "####### x" are left alone.
        if (hashes <= 6 && isBoundary(after))
            return withBackslashAt(0);
        break;
    }
    case '>':
        // A leading ">" is always escaped, because it would start a block quote.
        return withBackslashAt(0);
    case '-':
    case '+':
    case '*':
        // escapeInline leaves "* x" alone, since the "*" has white space on both sides. Here it
        // still becomes "\* x" so it cannot start a list item.
        if (isBoundary(second))
            return withBackslashAt(0);
        break;
    case '~':
        // Only tilde fences are checked here, because escapeInline already escapes every backtick.
        if (line.startsWith(QLatin1String("~~~")))
            return withBackslashAt(0);
        break;
    default:
        break;
    }
    if (first.isDigit() && first.unicode() < 128) {
        qsizetype digits = 0;
        while (digits < line.size() && line[digits].unicode() < 128 && line[digits].isDigit())
            ++digits;
        // An ordered-list marker has up to nine digits. The backslash goes before the "." or ")",
        // so "1. x" becomes "1\. x".
        if (digits <= 9 && digits < line.size()
            && (line[digits] == QLatin1Char('.') || line[digits] == QLatin1Char(')'))) {
            const QChar after = digits + 1 < line.size() ? line[digits + 1] : QChar();
            if (isBoundary(after))
                return withBackslashAt(digits);
        }
    }
    // A table's delimiter row ("--- | ---") under a line with a pipe.
    if (line.contains(QLatin1Char('-'))) {
        bool delimiterRow = true;
        for (const QChar c : line) {
            if (c != QLatin1Char('|') && c != QLatin1Char(':') && c != QLatin1Char('-')
                && c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                delimiterRow = false;
        }
        // A line of only pipes, colons, dashes and white space could be a table's delimiter row.
        // "| --- |" becomes "| \--- |".
        if (delimiterRow)
            return withBackslashAt(line.indexOf(QLatin1Char('-')));
    }
    return line;
}

} // namespace detail

namespace {

bool isBlank(const QString &line)
{
    // An empty line counts as blank, as does a line of only white space.
    for (const QChar c : line) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

bool startsIndented(const QString &line)
{
    return !line.isEmpty() && (line[0] == QLatin1Char(' ') || line[0] == QLatin1Char('\t'));
}

QStringList splitLines(QString text)
{
    // CRLF is replaced before a lone CR, so one Windows line ending gives one newline, not two.
    // The result always has at least one line.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.split(QLatin1Char('\n'));
}

// An indented line inside a paragraph: Markdown would drop its indentation,
// so the first white space character is written as a character reference.
QString keepIndentation(const QString &line)
{
    // The line must not be empty and must start with a space or a tab. Only that first character
    // becomes a reference, so "  x" becomes "&#32; x", with the rest escaped as if it followed a
    // space.
    const QString first = line[0] == QLatin1Char('\t') ? QStringLiteral("&#9;") : QStringLiteral("&#32;");
    return first + detail::escapeInline(line.mid(1), QLatin1Char(' '));
}

bool isThematicBreak(const QString &line)
{
    QChar marker;
    int count = 0;
    // Spaces and tabs are skipped, and every other character must match the first marker.
    for (const QChar c : line) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t'))
            continue;
        if (marker.isNull())
            marker = c;
        if (c != marker)
            return false;
        ++count;
    }
    return count >= 3
           && (marker == QLatin1Char('-') || marker == QLatin1Char('*') || marker == QLatin1Char('_'));
}

QString plainLine(const QString &line)
{
    // Lines starting with "- " or "* " stay list items: the marker is kept as written and the rest
    // escaped. A marker with nothing after it, or a line such as "- - -", is escaped as a whole
    // line instead.
    const bool item = (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")))
                      && !isBlank(line.mid(2)) && !isThematicBreak(line);
    if (!item)
        return detail::escapeLineStart(detail::escapeInline(line));
    const QString rest = line.mid(2);
    if (startsIndented(rest))
        return line.left(2) + keepIndentation(rest);
    // The rest is escaped as if it followed a space, so "- *note*" becomes "- \*note\*".
    return line.left(2) + detail::escapeLineStart(detail::escapeInline(rest, QLatin1Char(' ')));
}

// A fence longer than any run of backticks in the lines.
QString fenceFor(const QStringList &lines)
{
    // The longest run of backticks is counted across all the lines. A line containing "```" gets a
    // fence of four, and the fence is never shorter than three.
    int longest = 0;
    for (const QString &line : lines) {
        int run = 0;
        for (const QChar c : line) {
            run = c == QLatin1Char('`') ? run + 1 : 0;
            longest = qMax(longest, run);
        }
    }
    return QString(qMax(3, longest + 1), QLatin1Char('`'));
}

} // namespace

QString codeBlock(const QString &text)
{
    QStringList lines = splitLines(text);
    // Leading and trailing blank lines are dropped, and all-blank text gives an empty string. The
    // lines in between are not escaped, because the fence is longer than any backtick run they
    // contain.
    while (!lines.isEmpty() && isBlank(lines.first()))
        lines.removeFirst();
    while (!lines.isEmpty() && isBlank(lines.last()))
        lines.removeLast();
    if (lines.isEmpty())
        return {};
    const QString fence = fenceFor(lines);
    return fence + QLatin1Char('\n') + lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + fence;
}

namespace {

// The reports' client placeholder stands as written: it is put in before a
// text is read, so its underscores never need an escape.
QString placeholderAsWritten(QString markdown)
{
    // Only the exact escaped form "\_client\_" is restored. Other underscores keep their escapes.
    return markdown.replace(QLatin1String("\\_client\\_"), QLatin1String("_client_"));
}

} // namespace

QString fromHtml(const QString &html)
{
    // The placeholder is restored after the HTML has been turned into Markdown.
    return placeholderAsWritten(detail::toMarkdown(detail::htmlToBlocks(html)));
}

QString fromPlainText(const QString &text)
{
    const QStringList lines = splitLines(text);
    QStringList out;
    const qsizetype n = lines.size();
    for (qsizetype i = 0; i < n;) {
        const QString &line = lines[i];
        // Each blank line becomes one empty line, so paragraph breaks are kept.
        if (isBlank(line)) {
            out << QString();
            ++i;
            continue;
        }
        if (!startsIndented(line)) {
            out << plainLine(line);
            ++i;
            continue;
        }
        qsizetype end = i;
        // The group is a run of consecutive non-blank lines that start with white space.
        while (end < n && !isBlank(lines[end]) && startsIndented(lines[end]))
            ++end;
        // Indented lines standing alone (scanner output) become a code block
        // that keeps them as they are; inside a paragraph they keep their
        // indentation through a character reference.
        if ((i == 0 || isBlank(lines[i - 1])) && (end == n || isBlank(lines[end]))) {
            const QStringList group = lines.mid(i, end - i);
            const QString fence = fenceFor(group);
            out << fence << group << fence;
        } else {
            for (qsizetype k = i; k < end; ++k)
                out << keepIndentation(lines[k]);
        }
        i = end;
    }
    return placeholderAsWritten(out.join(QLatin1Char('\n')));
}

namespace {

bool tagNameKnown(const QString &name)
{
    // Names are compared in lower case, because tagAt lowers the name before looking it up.
    static const QSet<QString> known = {
        "p", "br", "b", "i", "u", "em", "strong", "ul", "ol", "li", "table", "tr", "td", "th",
        "thead", "tbody", "div", "span", "h1", "h2", "h3", "h4", "h5", "h6", "pre", "code", "tt",
        "blockquote", "img", "font", "hr", "sub", "sup", "dl", "dt", "dd", "center", "small",
        "strike", "kbd", "samp", "cite"};
    return known.contains(name);
}

bool entityNameKnown(const QString &name)
{
    // Entity names are matched case-sensitively, so "&AMP;" is not recognised.
    static const QSet<QString> known = {
        "amp", "lt", "gt", "quot", "apos", "nbsp", "copy", "reg", "trade", "hellip", "mdash",
        "ndash", "lsquo", "rsquo", "ldquo", "rdquo", "bull", "middot", "laquo", "raquo", "euro"};
    return known.contains(name);
}

bool asciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool asciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

bool tagAt(const QString &text, qsizetype at)
{
    // The name is up to 12 ASCII letters or digits after "<" or "</", and it must be followed by
    // ">", "/" or white space. "<b>", "<br/>" and "</p>" qualify; "x < y" gives an empty name,
    // which is not known.
    qsizetype i = at + 1;
    if (i < text.size() && text[i] == QLatin1Char('/'))
        ++i;
    const qsizetype start = i;
    while (i < text.size() && i - start < 12 && (asciiLetter(text[i]) || asciiDigit(text[i])))
        ++i;
    const QString name = text.mid(start, i - start).toLower();
    const QChar after = i < text.size() ? text[i] : QChar();
    if (!(after == QLatin1Char('>') || after == QLatin1Char('/') || after.isSpace()))
        return false;
    if (name == QLatin1String("a")) {
        // "<a" alone is too common in plain text; an anchor has an address.
        qsizetype j = i;
        while (j < text.size() && text[j].isSpace())
            ++j;
        // "</a" always counts, while an opening "<a" counts only if "href" follows the white
        // space.
        return text[start - 1] == QLatin1Char('/') || text.mid(j, 4).compare(QLatin1String("href"), Qt::CaseInsensitive) == 0;
    }
    return tagNameKnown(name);
}

bool htmlEntityAt(const QString &text, qsizetype at)
{
    qsizetype i = at + 1;
    // A numeric reference has one to eight decimal or hex digits and then ";". So "&#x1F600;"
    // qualifies.
    if (i < text.size() && text[i] == QLatin1Char('#')) {
        ++i;
        const bool hex = i < text.size() && (text[i] == QLatin1Char('x') || text[i] == QLatin1Char('X'));
        if (hex)
            ++i;
        const qsizetype start = i;
        while (i < text.size() && i - start < 8
               && (asciiDigit(text[i]) || (hex && QStringLiteral("abcdefABCDEF").contains(text[i]))))
            ++i;
        return i > start && i < text.size() && text[i] == QLatin1Char(';');
    }
    const qsizetype start = i;
    while (i < text.size() && i - start < 10 && asciiLetter(text[i]))
        ++i;
    // A named reference must end in ";" and be one of the known names. "&amp;" qualifies and
    // "&foo;" does not.
    return i < text.size() && text[i] == QLatin1Char(';') && entityNameKnown(text.mid(start, i - start));
}

// The lines of blocks, each line's runs kept (for the addresses of links).
QList<QList<Run>> blockLines(const QList<Block> &blocks)
{
    QList<QList<Run>> lines;
    // Each call starts a new line, and every newline inside a run starts another, with the run's
    // link copied onto each piece. A run "a\nb" linked to L gives the lines "a" and "b", both
    // linked to L.
    auto addRuns = [&lines](const QList<Run> &runs) {
        lines.append(QList<Run>());
        for (const Run &run : runs) {
            const QStringList pieces = run.text.split(QLatin1Char('\n'));
            for (qsizetype p = 0; p < pieces.size(); ++p) {
                if (p > 0)
                    lines.append(QList<Run>());
                Run piece = run;
                piece.text = pieces[p];
                lines.last().append(piece);
            }
        }
    };
    for (const Block &block : blocks) {
        if (block.kind == Kind::Code) {
            // Each line of a code block becomes one unformatted run with no link.
            for (const QString &line : block.code.split(QLatin1Char('\n')))
                {
                Run run;
                run.text = line;
                lines.append(QList<Run>{run});
            }
        } else if (block.kind == Kind::Table) {
            // Each table cell becomes a line of its own.
            for (const auto &row : block.rows) {
                for (const auto &cell : row)
                    addRuns(cell);
            }
        } else {
            addRuns(block.runs);
        }
    }
    return lines;
}

} // namespace

bool looksLikeHtml(const QString &text)
{
    // Tags are checked before references. Either kind is enough, so one "<b>" or "&amp;" marks the
    // whole text as HTML.
    for (qsizetype i = text.indexOf(QLatin1Char('<')); i >= 0; i = text.indexOf(QLatin1Char('<'), i + 1)) {
        if (tagAt(text, i))
            return true;
    }
    for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0; i = text.indexOf(QLatin1Char('&'), i + 1)) {
        if (htmlEntityAt(text, i))
            return true;
    }
    return false;
}

QString fromScannerText(const QString &text)
{
    // Text that is not taken for HTML is escaped as plain text.
    return looksLikeHtml(text) ? fromHtml(text) : fromPlainText(text);
}

QString referenceLines(const QString &text)
{
    QStringList candidates;
    // In HTML, a line that has links gives their addresses instead of its text, each only once
    // within the line. A line without links gives its plain text.
    if (looksLikeHtml(text)) {
        for (const QList<Run> &line : blockLines(detail::htmlToBlocks(text))) {
            QStringList addresses;
            QString plain;
            for (const Run &run : line) {
                plain += run.text;
                if (!run.link.isEmpty() && !addresses.contains(run.link))
                    addresses << run.link;
            }
            if (addresses.isEmpty())
                candidates << plain;
            else
                candidates << addresses;
        }
    } else {
        candidates = splitLines(text);
    }
    QStringList out;
    QSet<QString> seen;
    // References are kept in first-seen order with duplicates and empty strings dropped.
    auto add = [&](const QString &reference) {
        if (!reference.isEmpty() && !seen.contains(reference)) {
            seen.insert(reference);
            out << reference;
        }
    };
    for (const QString &candidate : std::as_const(candidates)) {
        // Runs of white space collapse to single spaces before the line is split into words.
        const QString line = candidate.simplified();
        // A line with addresses gives those ("https://a (obsolete)", two
        // addresses in one paragraph); a line without one stays whole.
        QStringList addresses;
        for (QString word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            while (!word.isEmpty() && QStringLiteral(".,;:").contains(word.back()))
                word.chop(1);
            if (isWebAddress(word) || word.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
                addresses << word;
        }
        if (addresses.isEmpty())
            add(line);
        for (const QString &address : std::as_const(addresses))
            add(address);
    }
    return out.join(QLatin1Char('\n'));
}

namespace {

qsizetype indentationOf(const QString &line)
{
    // Spaces and tabs each count as one column.
    qsizetype i = 0;
    while (i < line.size() && (line[i] == QLatin1Char(' ') || line[i] == QLatin1Char('\t')))
        ++i;
    return i;
}

// Where the text of a list item starts ("- x", "• x", "12. x", "a) x"), or -1.
qsizetype itemTextColumn(const QString &line, qsizetype indent)
{
    // A marker must be followed by a space. "  - x" at indent 2 gives 4, "12. x" gives 4, and "a)
    // x" gives 3.
    const qsizetype n = line.size();
    const auto spaceAt = [&](qsizetype at) { return at < n && line[at] == QLatin1Char(' '); };
    if (indent >= n)
        return -1;
    const QChar c = line[indent];
    if ((c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('+') || c == QChar(0x2022))
        && spaceAt(indent + 1))
        return indent + 2;
    qsizetype i = indent;
    // A numbered marker has one to four digits followed by "." or ")".
    while (i < n && i - indent < 4 && asciiDigit(line[i]))
        ++i;
    if (i > indent && i < n && (line[i] == QLatin1Char('.') || line[i] == QLatin1Char(')'))
        && spaceAt(i + 1))
        return i + 2;
    if (asciiLetter(c) && indent + 1 < n && line[indent + 1] == QLatin1Char(')') && spaceAt(indent + 2))
        return indent + 3;
    return -1;
}

QString trimmedEnd(const QString &line)
{
    qsizetype end = line.size();
    // Only trailing white space is removed. Leading indentation is kept for indentationOf.
    while (end > 0 && line[end - 1].isSpace())
        --end;
    return line.left(end);
}

} // namespace

QString joinWrappedLines(const QString &text)
{
    // A line joins the previous one when that line had at least 40 characters after its
    // indentation, did not end in ":", and the current line is not a list item.
    const QStringList lines = splitLines(text);
    QString out;
    out.reserve(text.size());
    qsizetype firstIndent = -1;  // of the paragraph's first line; -1 between paragraphs
    qsizetype itemColumn = -1;   // text column of the list item being continued
    bool joinNext = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString &line = lines[i];
        if (isBlank(line)) {
            // Each blank line gives one newline, except at the very start. "a", a blank line, then
            // "b" comes out as "a\n\nb".
            if (i > 0)
                out += QLatin1Char('\n');
            firstIndent = -1;
            joinNext = false;
            continue;
        }
        const qsizetype indent = indentationOf(line);
        const qsizetype column = itemTextColumn(line, indent);
        // A line that starts a list item is never joined.
        bool join = joinNext && column < 0;
        // A line indented deeper than the paragraph's first line joins only if it lines up with
        // the item text. After "- " plus 40 characters, "  more" at indent 2 joins, while a line
        // at indent 4 starts a new line.
        if (join && firstIndent >= 0 && indent > firstIndent)
            join = itemColumn >= 0 && indent == itemColumn;
        const QString content = trimmedEnd(line);
        if (join) {
            // A joined line loses its indentation and is attached with a single space.
            out += QLatin1Char(' ') + content.mid(indent);
        } else {
            if (i > 0)
                out += QLatin1Char('\n');
            out += content;
            // The first indent is set only at a paragraph's first line, and a blank line clears it
            // again.
            if (firstIndent < 0)
                firstIndent = indent;
            itemColumn = column;
        }
        const qsizetype length = content.size() - indent;
        // Both conditions are tested on the trimmed line, so a 39-character line never has the
        // next line joined to it.
        joinNext = length >= 40 && !content.endsWith(QLatin1Char(':'));
    }
    return out;
}

} // namespace richtext
