#pragma once

#include <QList>
#include <QString>

// The formatted text of findings: Markdown (CommonMark with GitHub's tables
// and autolinks), read with cmark-gfm and rendered for every output, and the
// conversions that turn scanner texts (HTML or hard-wrapped plain text) into it.
namespace richtext {

// A piece of text with one look.
struct Run
{
    QString text; // a line break inside a paragraph is "\n" in the text
    bool bold = false, italic = false, code = false;
    QString link; // http:// or https:// address only; empty for none
};

enum class Kind { Paragraph, Heading, BulletItem, NumberedItem, Code, Table };

struct Block
{
    Kind kind = Kind::Paragraph;
    int level = 1;  // list nesting (1 outermost) or heading level
    int number = 0; // a numbered item's number
    QList<Run> runs; // Paragraph, Heading, list items (an item's paragraphs joined by "\n\n")
    QString code;    // Code: its text, lines joined by "\n", no trailing "\n"
    QList<QList<QList<Run>>> rows; // Table: rows of cells of runs; first row is the header
};

// Reads formatted text. Soft line breaks are line breaks, raw HTML is literal
// text, links other than http/https are text only, block quotes give their
// content as ordinary blocks and thematic breaks are dropped.
QList<Block> parse(const QString &markdown);

struct HtmlOptions
{
    QString lineBreak = QStringLiteral("<br/>");
    QString paragraphBreak = QStringLiteral("<br/><br/>");
};

// HTML for a browser or Qt's rich text: everything escaped, only <b> <i>
// <code> <a href> (http/https) <ul> <ol> <li> <pre> <table> <tr> <th> <td>
// produced. Paragraphs are joined by `paragraphBreak` and line breaks are
// `lineBreak`, so a plain text prints as its escaped characters with its line
// breaks. Headings are bold paragraphs.
QString toHtml(const QString &markdown, const HtmlOptions &options = {});

// Plain text: paragraphs separated by a blank line, bullets "• " (nested ones
// indented by two spaces a level), numbered items "1. ", code blocks as their
// lines, table rows as cells joined by " | ", a link whose text differs from
// its address as "text (address)".
QString toPlainText(const QString &markdown);

// Scanner HTML as formatted text (libxml2's HTML parser, nothing read from
// outside the given text): paragraphs, line breaks, bold, italic, lists, code,
// preformatted blocks, http/https links and simple tables kept; everything
// else reduced to its text.
QString fromHtml(const QString &html);

// A plain scanner text as formatted text that renders as the same text; its
// paragraphs, "- "/"* " list items and indented lines stay.
QString fromPlainText(const QString &text);

// A tool's output as a code block: every line as it stands, monospaced.
// Empty for an empty text.
QString codeBlock(const QString &text);

// True when a scanner text holds a known HTML tag or an HTML entity.
bool looksLikeHtml(const QString &text);

// fromHtml when looksLikeHtml, else fromPlainText.
QString fromScannerText(const QString &text);

// A reference list given as HTML or plain text as one reference a line, no
// markup: an anchor gives its http/https address, blank lines and duplicates
// are dropped.
QString referenceLines(const QString &text);

// Hard-wrapped plain text made to flow: a line is joined to the next unless
// the paragraph ends, the next line starts a list item or is indented more,
// or the line is short or ends with ":".
QString joinWrappedLines(const QString &text);

} // namespace richtext
