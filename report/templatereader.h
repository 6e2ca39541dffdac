#pragma once

#include <QList>
#include <QMap>
#include <QString>

// A company's report template (Word or OpenDocument) read as a hostile
// file, and the text of its paragraphs as the user sees it, with where each
// character stands in the part's XML: the tags in it are found in that text
// (a word processor splits one tag over several runs), and filling them
// later goes back to the XML through the same map.
namespace report::templates {

enum class Format { Docx, Odt };

// Where a paragraph stands: its part, its number in the part (1-based, in
// the order paragraphs open, nested ones included) and, inside a table, the
// table (numbered in the part in the order tables open), row and cell.
struct Location
{
    QString part;
    int paragraph = 0;
    int table = 0, row = 0, cell = 0; // 0 outside a table
    // "word/document.xml, paragraph 3" or "content.xml, table 1, row 2, cell 1"
    QString text() const;
};

// Characters [start, start + length) of a paragraph's text come from the
// token numbered `token` of its part (QXmlStreamReader's tokens counted from
// the start of the part, the start of the document being 0), from character
// `offset` of that token's text. A tab, line break or run of spaces written
// as an element maps to the element's start token, offset 0.
struct Span
{
    int start = 0;
    int length = 0;
    qint64 token = 0;
    int offset = 0;
};

struct Paragraph
{
    Location where;
    QString text;
    QList<Span> spans;
    qint64 startToken = 0, endToken = 0; // of the paragraph element
    // Inside a table: whether it is the first or last paragraph of its cell,
    // and whether that cell is its row's first or last.
    bool firstInCell = false, lastInCell = false;
    bool firstCell = false, lastCell = false;
};

struct TextPart
{
    QString name;
    QList<Paragraph> paragraphs;
};

struct Template
{
    QString name; // of the file, for messages
    Format format = Format::Docx;
    QMap<QString, QByteArray> files; // every part of the package
    QList<TextPart> parts;           // those that hold text, in reading order
};

// "DOCX" or "ODT".
QString formatName(Format format);

// Reads the template at `path` into `out`: empty on success, else why not,
// as a phrase to follow the file's name ("is not a DOCX or ODT template").
// A regular file of at most 64 MB, told apart by its content; a package of
// at most 64 MB unpacked and 10000 entries; parts with no document type
// declaration; no relationship to anything outside the file other than a
// hyperlink, no Word field that reads a file or an address when updated, no
// picture, object or DDE link an ODT part fetches from outside.
QString readTemplate(const QString &path, Template *out);

// The paragraphs of one part's XML: empty on success, else why not.
QString readParagraphs(Format format, const QString &partName, const QByteArray &xml,
                       TextPart *out);

} // namespace report::templates
