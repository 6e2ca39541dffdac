#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QSizeF>
#include <QString>

// The client report as a small document model: built once from the Selection,
// then handed to one writer per format (PDF, OpenDocument, Word), so that the
// formats never drift apart. Everything in it is plain text; no writer ever
// interprets markup found in a text.
namespace report {

// A run of text with one look.
struct Span
{
    QString text;
    bool bold = false;
    bool italic = false;
    bool monospace = false;
    QString link;      // web address the run links to; empty for none
    QColor color;      // text colour; invalid for the default
    QColor background; // shading behind the run (rating badges); invalid for none
};

// A picture embedded in the report (the chart, the logo, note images).
struct Image
{
    QByteArray png;     // PNG data, always; other formats are converted first
    QSizeF sizeMm;      // size on the page in millimetres
    QString name;       // file name inside a package: "chart.png", "logo.png", ...
    QString description; // alternative text
};

struct Cell
{
    QList<Span> spans; // line breaks inside a cell are "\n" in a span's text
    QColor background; // invalid for none
};

struct Table
{
    QList<double> columnWidths; // relative widths, one per column
    bool headerRow = true;      // the first row is a header (repeated on new pages)
    QList<QList<Cell>> rows;
};

enum class BlockType {
    Title,           // the cover's report title
    Subtitle,        // other cover lines
    Heading,         // level 1 to 3; numbered in the text itself where wanted
    Paragraph,
    BulletItem,      // level is the nesting, 1 for the outermost
    NumberedItem,    // level is the nesting, 1 for the outermost
    Code,            // monospaced block, `code` holds its lines
    Table,
    Picture,
    TableOfContents, // filled by the writer (or by the word processor) with the headings
    PageBreak,
};

struct Block
{
    BlockType type = BlockType::Paragraph;
    int level = 1;
    QList<Span> spans;
    QString code;
    report::Table table;
    report::Image image;
    QString anchor; // bookmark name of a heading, unique in the document
    bool keepWithNext = false; // a figure on the page of its caption, the block after it
};

enum class PageSize { A4, Letter };

struct Document
{
    QString title;  // report title: cover and page header
    QString client; // client name: cover and page header
    QString marking; // classification marking ("Confidential"): every page's footer; empty for none
    PageSize pageSize = PageSize::A4;
    QList<Block> cover; // the cover page, without header and footer
    QList<Block> body;  // every page after the cover, with header ("title — client")
                        // and footer ("Page N of M")
};

// A heading as the contents and the bookmarks of every format see it.
struct HeadingEntry
{
    const Block *block = nullptr;
    int number = 0;             // from 1 over every heading of the document, the cover's first
    bool contentsTitle = false; // right before a table of contents: its title, outside the outline
    bool listed = false;        // in the body after its table of contents, which may list it
};

// Every heading of the document in order, the cover's first.
QList<HeadingEntry> headings(const Document &document);

// The deepest level the contents list, in every format: the chapters (level
// 1) and what a chapter is made of (level 2: the findings, the titles of the
// notes placed in it), never the parts of a finding (level 3: Description,
// Affected Hosts, ...), which would make the contents longer than a chapter.
constexpr int kContentsLevels = 2;

// The headings the table of contents (and the PDF's bookmarks) list: those
// of the body after its first table of contents, of kContentsLevels at most.
QList<HeadingEntry> contentsEntries(const Document &document);

// What an entry of the contents says: the heading's first run, without what
// follows it (a finding's rating badge).
QString entryText(const Block &heading);

} // namespace report
