/*
 * Reads a report template package and the text of its paragraphs. readTemplate loads the file, or
 * a template from the program's resources, and unzips it. It decides between ODT and DOCX and
 * refuses anything that would fetch from outside the file. It then calls readParagraphs on each
 * text part. readParagraphs walks one part's XML tokens once and records each paragraph's start
 * and end token, its visible text and spans tying that text to the token it came from. It then
 * marks where each table paragraph stands in its cell and row. Token numbers count every token
 * QXmlStreamReader returns, from 0, so reading the same bytes again gives the same numbering.
 */
#include "report/templatereader.h"

#include "files/safefile.h"
#include "report/package.h"
#include "report/wordtemplate.h"

#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report::templates {

namespace {

// Passed to unzipAll; a package with more entries is refused as TooManyEntries rather than read.
constexpr int EntryLimit = 10000; // zip entries of a template at most

// Elements are matched by these URIs from namespaceUri(), not by prefix, so a part may bind any
// prefix to them.
const QString NsText = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s;
const QString NsTable = u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s;
const QString NsOfficeDoc = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s;
const QString NsXlink = u"http://www.w3.org/1999/xlink"_s;
const QString NsMarkup = u"http://schemas.openxmlformats.org/markup-compatibility/2006"_s;

// Whether an element's whole subtree holds no text the user sees.
bool skippedDocx(QStringView ns, QStringView name)
{
    if (ns == NsMarkup)
        return name == u"Fallback"; // a second copy of what mc:Choice holds
    // Elements of other namespaces are walked into; for DOCX their characters still count only
    // inside w:t.
    if (ns != report::word::NsW)
        return false;
    static const QStringList names = {u"pPr"_s,
                                      u"rPr"_s,
                                      u"del"_s,
                                      u"delText"_s,
                                      u"instrText"_s,
                                      u"moveFrom"_s,
                                      u"fldData"_s,
                                      u"proofErr"_s,
                                      u"bookmarkStart"_s,
                                      u"bookmarkEnd"_s,
                                      u"commentRangeStart"_s,
                                      u"commentRangeEnd"_s,
                                      u"tblPr"_s,
                                      u"trPr"_s,
                                      u"tcPr"_s,
                                      u"sdtPr"_s,
                                      u"sdtEndPr"_s,
                                      u"footnoteReference"_s,
                                      u"endnoteReference"_s,
                                      u"commentReference"_s};
    // Local names only, since the namespace was checked above; this covers properties, deleted or
    // moved-away text, field instructions and codes, bookmarks, comment ranges and note or comment
    // reference marks.
    return names.contains(name.toString());
}

// For ODT: comments (office:annotation and its end), tracked changes, soft page breaks, note
// citations and every element whose local name starts with "bookmark".
bool skippedOdt(QStringView ns, QStringView name)
{
    if (ns == NsOfficeDoc)
        return name == u"annotation" || name == u"annotation-end";
    if (ns != NsText)
        return false;
    return name == u"tracked-changes" || name == u"soft-page-break" ||
           name.startsWith(u"bookmark") || name == u"note-citation" || name == u"change";
}

// An href of an ODT picture, object or section that is not a part of the
// package: the word processor would fetch it when it opens the document.
bool reachesOutside(const QString &href)
{
    return href.isEmpty() ? false
                          : href.contains(u':') || href.startsWith(u'/') || href.contains(u'\\') ||
                                href.contains(u'%') || href.split(u'/').contains(u".."_s);
}

// Position in the innermost open table; row and cell are 0 until the first row or cell start, then
// count from 1.
struct Cell
{
    int table = 0;
    int row = 0;
    int cell = 0;
};

} // namespace

QString Location::text() const
{
    // Tables are numbered from 1, so 0 means the paragraph is outside any table.
    if (table == 0)
        return u"%1, paragraph %2"_s.arg(part).arg(paragraph);
    return u"%1, table %2, row %3, cell %4"_s.arg(part).arg(table).arg(row).arg(cell);
}

QString formatName(Format format)
{
    return format == Format::Docx ? u"DOCX"_s : u"ODT"_s;
}

// Returns an empty string on success, otherwise a message phrased to follow the template's name.
// Paragraphs may nest (for example in a text box); `open` is a stack and text goes to the
// innermost one.
QString readParagraphs(Format format, const QString &partName, const QByteArray &xml, TextPart *out)
{
    out->name = partName;
    const bool docx = format == Format::Docx;
    QXmlStreamReader reader(xml);
    qint64 token = -1;
    int skipping = 0;   // depth inside a skipped subtree
    QList<int> open;    // paragraphs read into (indexes of out->paragraphs)
    QList<Cell> tables; // tables read into, innermost last
    int tableCount = 0;
    QStringList path;    // local names of the open elements
    QString instruction; // of the Word field read into
    // A field that makes the word processor read a file or an address when
    // it updates it (INCLUDEPICTURE, INCLUDETEXT, LINK, DDE, ...).
    const auto fetchingField = [&](const QString &text) {
        const QString at = open.isEmpty() ? partName : out->paragraphs.at(open.last()).where.text();
        return u"has a field that reads a file or an address when it is updated (%1: %2)"_s.arg(
            at, text.simplified().left(80));
    };
    while (!reader.atEnd()) {
        // Every token is counted, skipped ones included, so start and end tokens stay comparable
        // across the whole part.
        const QXmlStreamReader::TokenType type = reader.readNext();
        ++token;
        // Any document type declaration refuses the part, so no entity it declares is read.
        if (type == QXmlStreamReader::DTD)
            return u"has a document type declaration (%1), which no template part has"_s.arg(
                partName);
        if (type == QXmlStreamReader::EndElement) {
            // Popped before the skipping check so `path` stays in step with the start elements
            // pushed below.
            path.removeLast();
            if (skipping) {
                --skipping;
                continue;
            }
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            if (docx ? (ns == report::word::NsW && name == u"p")
                     : (ns == NsText && (name == u"p" || name == u"h"))) {
                // The paragraph closing here is the innermost open one; its end token is this
                // EndElement.
                out->paragraphs[open.takeLast()].endToken = token;
            } else if (docx ? (ns == report::word::NsW && name == u"tbl")
                            : (ns == NsTable && name == u"table")) {
                tables.removeLast();
            }
            continue;
        }
        if (type == QXmlStreamReader::StartElement) {
            const QStringView ns = reader.namespaceUri();
            const QStringView name = reader.name();
            // Taken before the push, so it names the element that contains this one.
            const QString parent = path.isEmpty() ? QString() : path.last();
            path << name.toString();
            // Instructions are checked wherever they stand, tracked changes
            // included, so that none is hidden in pieces.
            if (docx && ns == report::word::NsW && name == u"fldSimple") {
                const QString text =
                    reader.attributes().value(report::word::NsW, u"instr"_s).toString();
                if (report::word::fieldFetchesOutside(text))
                    return fetchingField(text);
            } else if (docx && ns == report::word::NsW && name == u"fldChar") {
                const auto type = reader.attributes().value(report::word::NsW, u"fldCharType"_s);
                if (type == u"separate" || type == u"end") {
                    if (report::word::fieldFetchesOutside(instruction))
                        return fetchingField(instruction);
                    instruction.clear();
                }
            }
            // Nothing in an OpenDocument part, what is left out of the text
            // included, may fetch from outside the file when it is opened; a
            // link (text:a, draw:a) is only followed when clicked.
            if (!docx &&
                (name == u"dde-connection-decl" || name == u"dde-source" || name == u"dde-link"))
                return u"has a DDE link, which reads another program's data when it is opened (%1)"_s
                    .arg(partName);
            // Any OpenDocument element other than a link may carry an xlink:href; this is checked
            // even inside what is skipped.
            if (!docx && ns.startsWith(u"urn:oasis:names:tc:opendocument:xmlns:") && name != u"a") {
                const QString href = reader.attributes().value(NsXlink, u"href"_s).toString();
                if (reachesOutside(href))
                    return u"fetches \"%1\" from outside the file (%2)"_s.arg(href, partName);
            }
            // Once inside a skipped subtree, every nested start raises the depth, so its matching
            // end lowers it again.
            if (skipping || (docx ? skippedDocx(ns, name) : skippedOdt(ns, name))) {
                ++skipping;
                continue;
            }
            if (docx ? (ns == report::word::NsW && name == u"p")
                     : (ns == NsText && (name == u"p" || name == u"h"))) {
                Paragraph paragraph;
                paragraph.where.part = partName;
                // Numbered from 1 in document order across the whole part, nested and table
                // paragraphs included.
                paragraph.where.paragraph = int(out->paragraphs.size()) + 1;
                if (!tables.isEmpty()) {
                    paragraph.where.table = tables.last().table;
                    paragraph.where.row = tables.last().row;
                    paragraph.where.cell = tables.last().cell;
                }
                paragraph.startToken = token;
                open << int(out->paragraphs.size());
                out->paragraphs << paragraph;
                continue;
            }
            if (docx ? (ns == report::word::NsW && name == u"tbl")
                     : (ns == NsTable && name == u"table")) {
                // Tables are numbered in the order they open, nested ones included; the inner one
                // is innermost until its end pops it.
                tables << Cell{++tableCount, 0, 0};
                continue;
            }
            // Rows and cells count only inside a table; a new row restarts the cell count.
            if (!tables.isEmpty() && (docx ? (ns == report::word::NsW && name == u"tr")
                                           : (ns == NsTable && name == u"table-row"))) {
                ++tables.last().row;
                tables.last().cell = 0;
                continue;
            }
            if (!tables.isEmpty() && (docx ? (ns == report::word::NsW && name == u"tc")
                                           : (ns == NsTable && (name == u"table-cell" ||
                                                                name == u"covered-table-cell")))) {
                ++tables.last().cell;
                continue;
            }
            // Elements outside any paragraph add nothing to the text.
            if (open.isEmpty())
                continue;
            Paragraph &paragraph = out->paragraphs[open.last()];
            QString text;
            // Word tabs and breaks count only as direct children of a run (w:r), not as tab stop
            // definitions elsewhere.
            if (docx && ns == report::word::NsW && parent == u"r"_s) {
                if (name == u"tab")
                    text = u"\t"_s;
                else if (name == u"br" || name == u"cr")
                    text = u"\n"_s;
                else if (name == u"noBreakHyphen")
                    text = u"-"_s;
            } else if (!docx && ns == NsText) {
                if (name == u"tab")
                    text = u"\t"_s;
                else if (name == u"line-break")
                    text = u"\n"_s;
                else if (name == u"s") {
                    bool ok = false;
                    // For example c="3" gives three spaces; a missing or unreadable count gives
                    // one, 0 gives one and 5000 gives 1000.
                    const int count = reader.attributes().value(NsText, u"c"_s).toInt(&ok);
                    // A run of spaces is as wide as one line at most.
                    text = QString(ok ? std::clamp(count, 1, 1000) : 1, u' ');
                }
            }
            if (!text.isEmpty()) {
                // The span records where in the paragraph's text these characters start, how many
                // there are and the token that produced them.
                paragraph.spans << Span{int(paragraph.text.size()), int(text.size()), token, 0};
                paragraph.text += text;
            }
            continue;
        }
        // Checked before the skipping test because w:instrText is itself a skipped element.
        if (type == QXmlStreamReader::Characters && docx && !path.isEmpty() &&
            path.last() == u"instrText"_s) {
            instruction += reader.text();
            continue;
        }
        if (type == QXmlStreamReader::Characters && !skipping && !open.isEmpty()) {
            // Word keeps text in w:t only; OpenDocument anywhere inside a
            // paragraph but in what is skipped.
            if (docx && path.last() != u"t"_s)
                continue;
            Paragraph &paragraph = out->paragraphs[open.last()];
            const QStringView text = reader.text();
            // Empty character tokens get no span.
            if (text.isEmpty())
                continue;
            paragraph.spans << Span{int(paragraph.text.size()), int(text.size()), token, 0};
            paragraph.text += text;
        }
    }
    // An instruction still held at the end belongs to a field with no separator or end mark; it is
    // checked all the same.
    if (docx && report::word::fieldFetchesOutside(instruction)) // a field never closed
        return fetchingField(instruction);
    // The reader stops at its first error; paragraphs already read stay in `out` but the part is
    // refused.
    if (reader.hasError())
        return u"cannot be read (%1, line %2: %3)"_s.arg(partName)
            .arg(reader.lineNumber())
            .arg(reader.errorString());

    // Where each paragraph stands in its cell and row.
    QMap<std::tuple<int, int, int>, std::pair<int, int>>
        cells; // (table, row, cell) -> first, last paragraph
    // Only cells holding a paragraph are counted, so the first and last cell of a row are the
    // lowest and highest numbered cells with text.
    QMap<std::pair<int, int>, std::pair<int, int>> rows; // (table, row) -> first, last cell
    for (int i = 0; i < out->paragraphs.size(); ++i) {
        const Location &where = out->paragraphs.at(i).where;
        if (where.table == 0)
            continue;
        auto cell = cells.find({where.table, where.row, where.cell});
        if (cell == cells.end())
            cells.insert({where.table, where.row, where.cell}, {i, i});
        else
            cell->second = i;
        auto row = rows.find({where.table, where.row});
        if (row == rows.end())
            rows.insert({where.table, where.row}, {where.cell, where.cell});
        else {
            row->first = std::min(row->first, where.cell);
            row->second = std::max(row->second, where.cell);
        }
    }
    // Example: a row whose cell 1 holds paragraphs 4 and 5 and whose cell 2 holds paragraph 6
    // makes paragraph 4 first in its cell, 5 last, 6 both, cell 1 the first cell and cell 2 the
    // last.
    for (int i = 0; i < out->paragraphs.size(); ++i) {
        Paragraph &paragraph = out->paragraphs[i];
        const Location &where = paragraph.where;
        if (where.table == 0)
            continue;
        const auto cell = cells.value({where.table, where.row, where.cell});
        const auto row = rows.value({where.table, where.row});
        paragraph.firstInCell = cell.first == i;
        paragraph.lastInCell = cell.second == i;
        paragraph.firstCell = row.first == where.cell;
        paragraph.lastCell = row.second == where.cell;
    }
    return {};
}

// Returns an empty string when the template is read, otherwise the reason it is refused. `out`
// holds the package's files, its format and its text parts in reading order.
QString readTemplate(const QString &path, Template *out)
{
    out->name = QFileInfo(path).fileName();
    files::FileRead read;
    // Resource templates skip readRegularFile and its size limit; unzipAll below still applies
    // TemplateLimit to the unpacked size.
    if (path.startsWith(u":/"_s)) {
        // A template that comes with the program, from its resources; read
        // and checked as any other.
        QFile shipped(path);
        if (!shipped.open(QIODevice::ReadOnly))
            return u"is not a template that comes with Tessivar"_s;
        read.data = shipped.readAll();
    } else {
        read = files::readRegularFile(path, package::TemplateLimit);
        if (!read.ok())
            return read.refusal.why();
    }
    switch (package::unzipAll(read.data, package::TemplateLimit, EntryLimit, &out->files)) {
    case package::Unzipped::Ok:
        break;
    case package::Unzipped::NotZip:
        return u"is not a DOCX or ODT template"_s;
    case package::Unzipped::TooLarge:
        return u"is larger than %1 unpacked"_s.arg(files::sizeText(package::TemplateLimit));
    case package::Unzipped::TooManyEntries:
        return u"has more than %1 parts"_s.arg(EntryLimit);
    case package::Unzipped::Unreadable:
        return u"cannot be read: the zip package is damaged"_s;
    }

    QStringList textParts;
    // The mimetype is tested first, so a package that declares an ODT mimetype is read as ODT
    // whatever else it holds.
    const QByteArray mimetype = out->files.value(u"mimetype"_s).trimmed();
    if (mimetype == "application/vnd.oasis.opendocument.text" ||
        mimetype == "application/vnd.oasis.opendocument.text-template") {
        out->format = Format::Odt;
        if (!out->files.contains(u"content.xml"_s))
            return u"is an ODT package without content.xml"_s;
        // content.xml is read first, then styles.xml when present.
        textParts << u"content.xml"_s;
        if (out->files.contains(u"styles.xml"_s))
            textParts << u"styles.xml"_s;
    } else if (out->files.contains(u"word/document.xml"_s) &&
               out->files.contains(u"[Content_Types].xml"_s)) {
        out->format = Format::Docx;
        textParts << u"word/document.xml"_s;
        QStringList headers, footers;
        // Files are visited in key order, so headers and footers each come sorted by name, and all
        // headers come before all footers.
        for (auto it = out->files.cbegin(); it != out->files.cend(); ++it) {
            if (report::word::isHeaderOrFooterPart(it.key()))
                (it.key().startsWith(u"word/header"_s) ? headers : footers) << it.key();
        }
        textParts << headers << footers;
        // Nothing a part refers to may be fetched from outside the file when
        // it is opened; a hyperlink is only followed when clicked.
        for (auto it = out->files.cbegin(); it != out->files.cend(); ++it) {
            if (!it.key().endsWith(u".rels"_s))
                continue;
            QXmlStreamReader rels(it.value());
            while (!rels.atEnd()) {
                const auto type = rels.readNext();
                if (type == QXmlStreamReader::DTD)
                    return u"has a document type declaration (%1), which no template part has"_s
                        .arg(it.key());
                if (type != QXmlStreamReader::StartElement || rels.name() != u"Relationship")
                    continue;
                const QXmlStreamAttributes attributes = rels.attributes();
                // An external target is refused unless the relationship type is exactly the
                // hyperlink type.
                if (attributes.value(u"TargetMode"_s) == u"External" &&
                    attributes.value(u"Type"_s) != QString(report::word::RelBase + u"hyperlink"_s))
                    return u"refers to \"%1\" outside the file (%2, relationship %3)"_s.arg(
                        attributes.value(u"Target"_s).toString(), it.key(),
                        attributes.value(u"Id"_s).toString());
            }
            // A damaged relationship file refuses the template just as a damaged text part does.
            if (rels.hasError())
                return u"cannot be read (%1: %2)"_s.arg(it.key(), rels.errorString());
        }
    } else {
        return u"is not a DOCX or ODT template"_s;
    }
    // The first part with a problem stops reading; parts before it are already in out->parts.
    for (const QString &name : std::as_const(textParts)) {
        TextPart part;
        const QString problem = readParagraphs(out->format, name, out->files.value(name), &part);
        if (!problem.isEmpty())
            return problem;
        out->parts << part;
    }
    return {};
}

} // namespace report::templates
