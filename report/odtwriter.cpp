/*
 * Writes a Document as an OpenDocument text package. OdtWriter works in two passes:
 * collectHeadings and collect first walk the cover and body, giving each distinct run look, cell
 * background, set of column widths and picture a style name or package path, because content.xml
 * must declare its automatic styles before the text that uses them. write then adds mimetype, the
 * manifest, meta.xml, styles.xml and the pictures to the zip, and streams content.xml block by
 * block through the zip's own XML writer, ticking progress once per block. writeOdt returns true
 * only when the writer reported no failure text.
 */
#include "report/clientreport.h"
#include "report/package.h"
#include "report/writersupport.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QUrl>

using namespace Qt::StringLiterals;

// The client report as an OpenDocument text package: named paragraph styles in
// styles.xml, a master page with header and footer for the body and one
// without for the cover, and content.xml streamed block by block.
namespace report {

namespace {

// Two decimals and the unit: 5.0 becomes "5.00mm", 6.0 * 2 becomes "12.00mm".
QString mm(double value)
{
    return QString::number(value, 'f', 2) + u"mm"_s;
}

// HexRgb drops alpha, so colours that differ only in alpha share one style.
QString colourName(const QColor &colour)
{
    return colour.name(QColor::HexRgb);
}

// The style name of a look of a run; the same look always gets the same name.
QString lookKey(const Span &span)
{
    // Three 0/1 digits for bold, italic and monospace, then the colour, a slash and the
    // background: bold monospace red text gives "101#ff0000/". The slash keeps a red text colour
    // ("000#ff0000/") apart from a red background ("000/#ff0000").
    return QString::number(span.bold) + QString::number(span.italic) + QString::number(span.monospace) +
           (span.color.isValid() ? colourName(span.color) : QString()) + u'/' +
           (span.background.isValid() ? colourName(span.background) : QString());
}

bool plainLook(const Span &span)
{
    // A span with none of these is written as bare text, without text:span, and gets no T style.
    return !span.bold && !span.italic && !span.monospace && !span.color.isValid() &&
           !span.background.isValid();
}

QString widthsKey(const Table &table, int columns)
{
    // Tables whose computed column widths give the same string share one Tb style, e.g. "1,3" for
    // widths 1 and 3.
    QStringList parts;
    for (double width : writing::columnWidths(table, columns))
        parts << QString::number(width);
    return parts.join(u',');
}

// Holds the document, the zip and the zip's XML writer; m_x writes into whichever part the zip has
// open, so content.xml is streamed straight into the package rather than built in memory.
class OdtWriter
{
public:
    // The progress helper gets the document and the zip as well; its tick, failure and commit
    // decide what write returns.
    OdtWriter(const Document &document, package::Writer &zip, const Progress &progress)
        : m_doc(document), m_zip(zip), m_x(zip.xml()), m_progress(document, progress, zip)
    {
    }

    // Empty on success, else why it failed.
    QString write();

private:
    void collectHeadings();
    void collect(const QList<Block> &blocks);
    void collectSpans(const QList<Span> &spans);
    QString paragraphStyle(const Block &block) const;

    QByteArray stylesXml() const;
    QByteArray manifestXml() const;
    QByteArray metaXml() const;
    void writeContentStart();
    // Returns false as soon as progress stops the write.
    bool writeBlocks(const QList<Block> &blocks, const QString &startStyle);

    void writeText(const QString &text);
    void writeSpans(const QList<Span> &spans);
    void writeParagraph(const QString &style, const QList<Span> &spans);
    void writeHeading(const Block &block, const QString &style);
    void writeCode(const Block &block, const QString &firstStyle);
    void writeTable(const Block &block);
    void writePicture(const Block &block, const QString &style);
    void writeTableOfContents(const Block &block);
    void openList(BlockType type);
    void closeLists();
    void writeListItem(const Block &block, const QString &style);

    // Addresses of Blocks and Images in this document are the keys of m_pictures, m_anchorOf,
    // m_listed and m_contentsTitles, so the document has to stay unchanged from the collect pass
    // to the end of write.
    const Document &m_doc;
    package::Writer &m_zip;
    QXmlStreamWriter &m_x;
    // Ticked once per block by writeBlocks; its failure() text is returned when a part stops early
    // and commit() ends a complete write.
    writing::BlockProgress m_progress;

    // Keys are lookKey strings; names count up from T1 in the order looks are first met.
    QHash<QString, QString> m_textStyles;  // look -> T<n>
    QList<Span> m_textLooks;               // one span per T<n>, in order
    // Keys are the colourName of a valid background or empty for none; names count up from Ce0 in
    // the order first met, and m_cellColours holds each one's colour at the index in its name.
    QHash<QString, QString> m_cellStyles;  // background -> Ce<n> (Ce0 without)
    QList<QColor> m_cellColours;
    // Keys are widthsKey strings; m_tableWidths holds the widths of Tb<n> at index n - 1.
    QHash<QString, QString> m_tableStyles; // widths -> Tb<n>
    QList<QList<double>> m_tableWidths;
    // Paths look like "Pictures/3-chart.png"; m_pictureOrder keeps the order for the manifest and
    // for adding the files.
    QHash<const Image *, QString> m_pictures; // image -> path in the package
    QList<const Image *> m_pictureOrder;
    bool m_figuresKept = false; // a picture keeps with its caption: style FigureKept
    QList<const Block *> m_listed; // headings of the contents
    // Heading blocks flagged as the contents' title; they are written as plain paragraphs in the
    // Contents Heading style.
    QSet<const Block *> m_contentsTitles;
    // Bookmark names, for headings of levels 1 to 3 only.
    QHash<const Block *, QString> m_anchorOf;

    // Open lists: the type of each nesting level and whether an item is open.
    QList<BlockType> m_listTypes;
    // Parallel to m_listTypes: index i is nesting level i + 1, and an open text:list-item has to
    // be closed before the list around it.
    QList<bool> m_itemOpen;
};

// Example: bold, then italic, then bold again gives T1, T2 and no new name for the third.
void OdtWriter::collectSpans(const QList<Span> &spans)
{
    for (const Span &span : spans) {
        if (plainLook(span))
            continue;
        const QString key = lookKey(span);
        if (!m_textStyles.contains(key)) {
            // The number is the count before appending plus one, which matches the i + 1 that
            // writeContentStart uses when it writes m_textLooks in order.
            m_textStyles.insert(key, u"T"_s + QString::number(m_textLooks.size() + 1));
            m_textLooks << span;
        }
    }
}

// The title of the contents is no outline heading. Headings of levels 1 to 3
// get bookmarks, whose names must be unique and non-empty for the contents
// to link to them.
void OdtWriter::collectHeadings()
{
    QSet<QString> used;
    int fallbacks = 0;
    for (const HeadingEntry &heading : headings(m_doc)) {
        // Recorded before the level check, so a contents title of any level is written as a plain
        // paragraph.
        if (heading.contentsTitle)
            m_contentsTitles.insert(heading.block);
        if (heading.block->level < 1 || heading.block->level > 3)
            continue;
        // Anchors go through xmlSafe to be valid attribute text; an empty or repeated one falls
        // back to "heading" and a running count, so two headings anchored "scope" become "scope"
        // and "heading1".
        QString anchor = package::xmlSafe(heading.block->anchor);
        if (anchor.isEmpty() || used.contains(anchor))
            anchor = u"heading"_s + QString::number(++fallbacks);
        used.insert(anchor);
        m_anchorOf.insert(heading.block, anchor);
    }
    for (const HeadingEntry &entry : contentsEntries(m_doc)) {
        // Only entries of level 1 or deeper are pre-filled into the index body by
        // writeTableOfContents.
        if (entry.block->level >= 1)
            m_listed << entry.block;
    }
}

void OdtWriter::collect(const QList<Block> &blocks)
{
    for (const Block &block : blocks) {
        collectSpans(block.spans);
        // A picture without PNG data gets no path; writePicture then writes its paragraph with no
        // frame.
        if (block.type == BlockType::Picture && !block.image.png.isEmpty()) {
            QString name = writing::packageName(block.image.name);
            if (name.isEmpty())
                name = u"image.png"_s;
            // The leading count keeps paths unique when names repeat: the third picture named
            // "chart.png" goes to "Pictures/3-chart.png", a nameless one gets "image.png".
            m_pictures.insert(&block.image, u"Pictures/%1-%2"_s.arg(m_pictureOrder.size() + 1).arg(name));
            m_pictureOrder << &block.image;
            // One kept picture is enough for writeContentStart to declare FigureKept.
            m_figuresKept = m_figuresKept || block.keepWithNext;
        }
        if (block.type == BlockType::Table) {
            const int columns = writing::columnCount(block.table);
            for (const QList<Cell> &row : block.table.rows) {
                for (const Cell &cell : row) {
                    collectSpans(cell.spans);
                    // Cell text may carry looks too; backgrounds are keyed the same way writeTable
                    // looks them up, so it finds the same Ce name.
                    const QString key = cell.background.isValid() ? colourName(cell.background) : QString();
                    if (!m_cellStyles.contains(key)) {
                        m_cellStyles.insert(key, u"Ce"_s + QString::number(m_cellColours.size()));
                        m_cellColours << cell.background;
                    }
                }
            }
            // Computed with the same column count writeTable uses, so its lookup gives the same
            // string.
            const QString key = widthsKey(block.table, columns);
            if (!m_tableStyles.contains(key)) {
                m_tableStyles.insert(key, u"Tb"_s + QString::number(m_tableWidths.size() + 1));
                m_tableWidths << writing::columnWidths(block.table, columns);
            }
        }
    }
}

// Heading levels are clamped to the three heading styles, so a level 5 heading gets Heading_20_3.
// Tables, contents and page breaks fall to Standard, which then also becomes the parent of a
// part's start style when such a block comes first.
QString OdtWriter::paragraphStyle(const Block &block) const
{
    switch (block.type) {
    case BlockType::Title:
        return u"Title"_s;
    case BlockType::Subtitle:
        return u"Subtitle"_s;
    case BlockType::Heading:
        if (m_contentsTitles.contains(&block))
            return u"Contents_20_Heading"_s;
        return u"Heading_20_"_s + QString::number(qBound(1, block.level, 3));
    case BlockType::Code:
        return u"Source_20_Code"_s;
    case BlockType::Picture:
        return u"Figure"_s;
    case BlockType::BulletItem:
    case BlockType::NumberedItem:
        return u"List_20_Paragraph"_s;
    case BlockType::Paragraph:
        return u"Text_20_body"_s;
    default:
        return u"Standard"_s;
    }
}

// Lists the package root's media type, the three XML parts and each picture path in
// m_pictureOrder; the mimetype entry itself is not listed.
QByteArray OdtWriter::manifestXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeStartElement(u"manifest:manifest"_s);
    x.writeAttribute(u"xmlns:manifest"_s, u"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0"_s);
    x.writeAttribute(u"manifest:version"_s, u"1.3"_s);
    auto entry = [&x](const QString &path, const QString &type) {
        x.writeEmptyElement(u"manifest:file-entry"_s);
        x.writeAttribute(u"manifest:full-path"_s, path);
        x.writeAttribute(u"manifest:media-type"_s, type);
    };
    entry(u"/"_s, u"application/vnd.oasis.opendocument.text"_s);
    entry(u"content.xml"_s, u"text/xml"_s);
    entry(u"styles.xml"_s, u"text/xml"_s);
    entry(u"meta.xml"_s, u"text/xml"_s);
    for (const Image *image : m_pictureOrder)
        entry(m_pictures.value(image), u"image/png"_s);
    x.writeEndDocument();
    return out;
}

QByteArray OdtWriter::metaXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeStartElement(u"office:document-meta"_s);
    x.writeAttribute(u"xmlns:office"_s, u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s);
    x.writeAttribute(u"xmlns:meta"_s, u"urn:oasis:names:tc:opendocument:xmlns:meta:1.0"_s);
    x.writeAttribute(u"xmlns:dc"_s, u"http://purl.org/dc/elements/1.1/"_s);
    x.writeAttribute(u"office:version"_s, u"1.3"_s);
    x.writeStartElement(u"office:meta"_s);
    // TESSIVAR_VERSION has to expand to a string literal for this concatenation to compile.
    x.writeTextElement(u"meta:generator"_s, u"Tessivar/" TESSIVAR_VERSION ""_s);
    x.writeTextElement(u"dc:title"_s, package::xmlSafe(m_doc.title));
    x.writeEndDocument();
    return out;
}

// Both styles.xml and content.xml open their root element with these prefixes and ODF version 1.3.
void writeNamespaces(QXmlStreamWriter &x)
{
    x.writeAttribute(u"xmlns:office"_s, u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s);
    x.writeAttribute(u"xmlns:style"_s, u"urn:oasis:names:tc:opendocument:xmlns:style:1.0"_s);
    x.writeAttribute(u"xmlns:text"_s, u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s);
    x.writeAttribute(u"xmlns:table"_s, u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s);
    x.writeAttribute(u"xmlns:draw"_s, u"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"_s);
    x.writeAttribute(u"xmlns:fo"_s, u"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"_s);
    x.writeAttribute(u"xmlns:xlink"_s, u"http://www.w3.org/1999/xlink"_s);
    x.writeAttribute(u"xmlns:svg"_s, u"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"_s);
    x.writeAttribute(u"xmlns:loext"_s, u"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"_s);
    x.writeAttribute(u"office:version"_s, u"1.3"_s);
}

// Each part declares its faces for itself; the "Liberation Sans" and "Liberation Mono" font names
// used by styles in either part refer to these.
void writeFontFaces(QXmlStreamWriter &x)
{
    x.writeStartElement(u"office:font-face-decls"_s);
    const struct { const char16_t *name; const char16_t *family; const char16_t *pitch; } faces[] = {
        {u"Liberation Sans", u"swiss", u"variable"},
        {u"Liberation Serif", u"roman", u"variable"},
        {u"Liberation Mono", u"modern", u"fixed"},
    };
    for (const auto &face : faces) {
        x.writeEmptyElement(u"style:font-face"_s);
        x.writeAttribute(u"style:name"_s, QString::fromUtf16(face.name));
        x.writeAttribute(u"svg:font-family"_s, u"'"_s + QString::fromUtf16(face.name) + u"'"_s);
        x.writeAttribute(u"style:font-family-generic"_s, QString::fromUtf16(face.family));
        x.writeAttribute(u"style:font-pitch"_s, QString::fromUtf16(face.pitch));
    }
    x.writeEndElement();
}

QByteArray OdtWriter::stylesXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeStartElement(u"office:document-styles"_s);
    writeNamespaces(x);
    writeFontFaces(x);

    x.writeStartElement(u"office:styles"_s);
    // Every paragraph style inherits this 10pt Liberation Sans, US English look unless it sets its
    // own.
    x.writeStartElement(u"style:default-style"_s);
    x.writeAttribute(u"style:family"_s, u"paragraph"_s);
    x.writeEmptyElement(u"style:text-properties"_s);
    x.writeAttribute(u"style:font-name"_s, u"Liberation Sans"_s);
    x.writeAttribute(u"fo:font-size"_s, u"10pt"_s);
    x.writeAttribute(u"fo:language"_s, u"en"_s);
    x.writeAttribute(u"fo:country"_s, u"US"_s);
    x.writeEndElement();

    // name, display name, parent, class, paragraph properties, text properties
    struct Style
    {
        QString name, display, parent, cls;
        QList<std::pair<QString, QString>> paragraph, text;
        int outline = 0;
        QString next = {};
    };
    // Heading carries the margins, keep-with-next, bold and colour; Heading 1 to 3 only add a size
    // and, for level 1, a page break, so a change to Heading reaches all three.
    const QList<Style> styles = {
        {u"Standard"_s, {}, {}, u"text"_s, {}, {}},
        {u"Text_20_body"_s, u"Text body"_s, u"Standard"_s, u"text"_s,
         {{u"fo:margin-top"_s, u"0mm"_s}, {u"fo:margin-bottom"_s, u"2mm"_s}, {u"fo:line-height"_s, u"115%"_s}}, {}},
        {u"Title"_s, {}, u"Standard"_s, u"chapter"_s,
         {{u"fo:text-align"_s, u"center"_s}, {u"fo:margin-top"_s, u"60mm"_s}, {u"fo:margin-bottom"_s, u"8mm"_s}},
         {{u"fo:font-size"_s, u"26pt"_s}, {u"fo:font-weight"_s, u"bold"_s}, {u"fo:color"_s, u"#1f3864"_s}}},
        {u"Subtitle"_s, {}, u"Standard"_s, u"chapter"_s,
         {{u"fo:text-align"_s, u"center"_s}, {u"fo:margin-top"_s, u"2mm"_s}, {u"fo:margin-bottom"_s, u"2mm"_s}},
         {{u"fo:font-size"_s, u"14pt"_s}}},
        {u"Heading"_s, {}, u"Standard"_s, u"text"_s,
         {{u"fo:margin-top"_s, u"6mm"_s}, {u"fo:margin-bottom"_s, u"2mm"_s}, {u"fo:keep-with-next"_s, u"always"_s}},
         {{u"fo:font-weight"_s, u"bold"_s}, {u"fo:color"_s, u"#1f3864"_s}}, 0, u"Text_20_body"_s},
        // A chapter starts a page; every heading stays with what follows it.
        {u"Heading_20_1"_s, u"Heading 1"_s, u"Heading"_s, u"text"_s, {{u"fo:break-before"_s, u"page"_s}},
         {{u"fo:font-size"_s, u"18pt"_s}}, 1, u"Text_20_body"_s},
        {u"Heading_20_2"_s, u"Heading 2"_s, u"Heading"_s, u"text"_s, {}, {{u"fo:font-size"_s, u"14pt"_s}}, 2,
         u"Text_20_body"_s},
        {u"Heading_20_3"_s, u"Heading 3"_s, u"Heading"_s, u"text"_s, {}, {{u"fo:font-size"_s, u"12pt"_s}}, 3,
         u"Text_20_body"_s},
        {u"Source_20_Code"_s, u"Source Code"_s, u"Standard"_s, u"html"_s,
         {{u"fo:margin-top"_s, u"0mm"_s}, {u"fo:margin-bottom"_s, u"0mm"_s}, {u"fo:background-color"_s, u"#f2f2f2"_s}},
         {{u"style:font-name"_s, u"Liberation Mono"_s}, {u"fo:font-size"_s, u"8.5pt"_s}}},
        {u"Figure"_s, {}, u"Standard"_s, u"extra"_s,
         {{u"fo:text-align"_s, u"center"_s}, {u"fo:margin-top"_s, u"2mm"_s}, {u"fo:margin-bottom"_s, u"2mm"_s}}, {}},
        {u"List_20_Paragraph"_s, u"List Paragraph"_s, u"Text_20_body"_s, u"list"_s,
         {{u"fo:margin-bottom"_s, u"1mm"_s}}, {}},
        {u"Table_20_Contents"_s, u"Table Contents"_s, u"Standard"_s, u"extra"_s, {}, {{u"fo:font-size"_s, u"9pt"_s}}},
        {u"Table_20_Heading"_s, u"Table Heading"_s, u"Table_20_Contents"_s, u"extra"_s, {},
         {{u"fo:font-weight"_s, u"bold"_s}}},
        {u"Header"_s, {}, u"Standard"_s, u"extra"_s, {{u"fo:text-align"_s, u"center"_s}},
         {{u"fo:font-size"_s, u"8.5pt"_s}, {u"fo:color"_s, u"#595959"_s}}},
        {u"Footer"_s, {}, u"Standard"_s, u"extra"_s, {{u"fo:text-align"_s, u"center"_s}},
         {{u"fo:font-size"_s, u"8.5pt"_s}, {u"fo:color"_s, u"#595959"_s}}},
        {u"Contents_20_Heading"_s, u"Contents Heading"_s, u"Heading"_s, u"index"_s, {},
         {{u"fo:font-size"_s, u"18pt"_s}}},
    };
    const double textWidth = writing::textWidthMm(m_doc.pageSize);
    for (const Style &style : styles) {
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, style.name);
        if (!style.display.isEmpty())
            x.writeAttribute(u"style:display-name"_s, style.display);
        x.writeAttribute(u"style:family"_s, u"paragraph"_s);
        if (!style.parent.isEmpty())
            x.writeAttribute(u"style:parent-style-name"_s, style.parent);
        if (!style.next.isEmpty())
            x.writeAttribute(u"style:next-style-name"_s, style.next);
        if (style.outline)
            x.writeAttribute(u"style:default-outline-level"_s, QString::number(style.outline));
        x.writeAttribute(u"style:class"_s, style.cls);
        // Property elements are written only when the style has some, so Standard comes out as a
        // bare style.
        if (!style.paragraph.isEmpty()) {
            x.writeEmptyElement(u"style:paragraph-properties"_s);
            for (const auto &[name, value] : style.paragraph)
                x.writeAttribute(name, value);
        }
        if (!style.text.isEmpty()) {
            x.writeEmptyElement(u"style:text-properties"_s);
            for (const auto &[name, value] : style.text)
                x.writeAttribute(name, value);
        }
        x.writeEndElement();
    }
    // The entries of the contents, with the page number at the right margin.
    for (int level = 1; level <= kContentsLevels; ++level) {
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, u"Contents_20_"_s + QString::number(level));
        x.writeAttribute(u"style:display-name"_s, u"Contents "_s + QString::number(level));
        x.writeAttribute(u"style:family"_s, u"paragraph"_s);
        x.writeAttribute(u"style:parent-style-name"_s, u"Standard"_s);
        x.writeAttribute(u"style:class"_s, u"index"_s);
        x.writeStartElement(u"style:paragraph-properties"_s);
        // Each level indents 5mm more and moves its right tab back by the same amount, so the page
        // numbers line up: with a 170mm text width, level 2 gets a 5.00mm margin and a tab at
        // 165.00mm.
        x.writeAttribute(u"fo:margin-left"_s, mm(5.0 * (level - 1)));
        x.writeAttribute(u"fo:margin-bottom"_s, u"1mm"_s);
        x.writeStartElement(u"style:tab-stops"_s);
        x.writeEmptyElement(u"style:tab-stop"_s);
        x.writeAttribute(u"style:position"_s, mm(textWidth - 5.0 * (level - 1)));
        x.writeAttribute(u"style:type"_s, u"right"_s);
        x.writeAttribute(u"style:leader-style"_s, u"dotted"_s);
        x.writeAttribute(u"style:leader-text"_s, u"."_s);
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement();
    }
    // The character style writeSpans gives to web links.
    x.writeStartElement(u"style:style"_s);
    x.writeAttribute(u"style:name"_s, u"Internet_20_link"_s);
    x.writeAttribute(u"style:display-name"_s, u"Internet link"_s);
    x.writeAttribute(u"style:family"_s, u"text"_s);
    x.writeEmptyElement(u"style:text-properties"_s);
    x.writeAttribute(u"fo:color"_s, u"#1155cc"_s);
    x.writeAttribute(u"style:text-underline-style"_s, u"solid"_s);
    x.writeAttribute(u"style:text-underline-width"_s, u"auto"_s);
    x.writeAttribute(u"style:text-underline-color"_s, u"font-color"_s);
    x.writeEndElement();

    const QList<std::pair<QString, bool>> lists = {{u"Bullets"_s, true}, {u"Numbers"_s, false}};
    for (const auto &[name, bullet] : lists) {
        x.writeStartElement(u"text:list-style"_s);
        x.writeAttribute(u"style:name"_s, name);
        // Ten levels, the same bound writeListItem clamps to; bullets alternate • on odd and ◦ on
        // even levels, numbers read "1.", "2." and so on.
        for (int level = 1; level <= 10; ++level) {
            x.writeStartElement(bullet ? u"text:list-level-style-bullet"_s : u"text:list-level-style-number"_s);
            x.writeAttribute(u"text:level"_s, QString::number(level));
            if (bullet) {
                x.writeAttribute(u"text:bullet-char"_s, level % 2 ? u"•"_s : u"◦"_s);
            } else {
                x.writeAttribute(u"style:num-suffix"_s, u"."_s);
                x.writeAttribute(u"style:num-format"_s, u"1"_s);
            }
            x.writeStartElement(u"style:list-level-properties"_s);
            x.writeAttribute(u"text:list-level-position-and-space-mode"_s, u"label-alignment"_s);
            x.writeEmptyElement(u"style:list-level-label-alignment"_s);
            x.writeAttribute(u"text:label-followed-by"_s, u"listtab"_s);
            // Level n indents its text 6n mm and hangs the label 5mm to the left of it: at level 2
            // the text starts at 12.00mm and the label at 7mm, followed by a tab to 12mm.
            x.writeAttribute(u"text:list-tab-stop-position"_s, mm(6.0 * level));
            x.writeAttribute(u"fo:text-indent"_s, u"-5mm"_s);
            x.writeAttribute(u"fo:margin-left"_s, mm(6.0 * level));
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndElement(); // office:styles

    x.writeStartElement(u"office:automatic-styles"_s);
    x.writeStartElement(u"style:page-layout"_s);
    x.writeAttribute(u"style:name"_s, u"Page"_s);
    x.writeEmptyElement(u"style:page-layout-properties"_s);
    // Page size comes from the document, margins are 12mm top and bottom and writing::kMarginMm at
    // the sides.
    x.writeAttribute(u"fo:page-width"_s, mm(package::pageWidthMm(m_doc.pageSize)));
    x.writeAttribute(u"fo:page-height"_s, mm(package::pageHeightMm(m_doc.pageSize)));
    x.writeAttribute(u"style:print-orientation"_s, u"portrait"_s);
    x.writeAttribute(u"fo:margin-top"_s, mm(12));
    x.writeAttribute(u"fo:margin-bottom"_s, mm(12));
    x.writeAttribute(u"fo:margin-left"_s, mm(writing::kMarginMm));
    x.writeAttribute(u"fo:margin-right"_s, mm(writing::kMarginMm));
    // Header and footer shrink to their content and keep 5mm from the text: a bottom margin for
    // the header, a top margin for the footer.
    for (const QString &part : {u"style:header-style"_s, u"style:footer-style"_s}) {
        x.writeStartElement(part);
        x.writeEmptyElement(u"style:header-footer-properties"_s);
        x.writeAttribute(u"fo:min-height"_s, u"0mm"_s);
        x.writeAttribute(part == u"style:header-style"_s ? u"fo:margin-bottom"_s : u"fo:margin-top"_s, mm(5));
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeEndElement(); // office:automatic-styles

    x.writeStartElement(u"office:master-styles"_s);
    x.writeStartElement(u"style:master-page"_s);
    x.writeAttribute(u"style:name"_s, u"Standard"_s);
    x.writeAttribute(u"style:page-layout-name"_s, u"Page"_s);
    x.writeStartElement(u"style:header"_s);
    x.writeStartElement(u"text:p"_s);
    x.writeAttribute(u"text:style-name"_s, u"Header"_s);
    x.writeCharacters(package::xmlSafe(writing::pageHeader(m_doc)));
    x.writeEndElement();
    x.writeEndElement();
    x.writeStartElement(u"style:footer"_s);
    x.writeStartElement(u"text:p"_s);
    x.writeAttribute(u"text:style-name"_s, u"Footer"_s);
    x.writeCharacters(package::xmlSafe(writing::footerPrefix(m_doc)) + u"Page "_s);
    // The "1" inside the page number and page count is only the field's text until the word
    // processor computes the real numbers.
    x.writeStartElement(u"text:page-number"_s);
    x.writeAttribute(u"text:select-page"_s, u"current"_s);
    x.writeCharacters(u"1"_s);
    x.writeEndElement();
    x.writeCharacters(u" of "_s);
    x.writeTextElement(u"text:page-count"_s, u"1"_s);
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndElement();
    // The cover: same page, no header or footer.
    x.writeEmptyElement(u"style:master-page"_s);
    x.writeAttribute(u"style:name"_s, u"Cover"_s);
    x.writeAttribute(u"style:page-layout-name"_s, u"Page"_s);
    // Pages after the cover's first take the Standard master, so a cover longer than one page
    // continues with header and footer.
    x.writeAttribute(u"style:next-style-name"_s, u"Standard"_s);
    x.writeEndDocument();
    return out;
}

void OdtWriter::writeContentStart()
{
    QXmlStreamWriter &x = m_x;
    x.writeStartDocument();
    x.writeStartElement(u"office:document-content"_s);
    writeNamespaces(x);
    writeFontFaces(x);
    x.writeStartElement(u"office:automatic-styles"_s);
    // Only the properties a look sets are written; monospace picks the Liberation Mono face
    // declared above.
    for (int i = 0; i < m_textLooks.size(); ++i) {
        const Span &look = m_textLooks.at(i);
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, u"T"_s + QString::number(i + 1));
        x.writeAttribute(u"style:family"_s, u"text"_s);
        x.writeEmptyElement(u"style:text-properties"_s);
        if (look.bold)
            x.writeAttribute(u"fo:font-weight"_s, u"bold"_s);
        if (look.italic)
            x.writeAttribute(u"fo:font-style"_s, u"italic"_s);
        if (look.monospace)
            x.writeAttribute(u"style:font-name"_s, u"Liberation Mono"_s);
        if (look.color.isValid())
            x.writeAttribute(u"fo:color"_s, colourName(look.color));
        if (look.background.isValid())
            x.writeAttribute(u"fo:background-color"_s, colourName(look.background));
        x.writeEndElement();
    }
    const double textWidth = writing::textWidthMm(m_doc.pageSize);
    // Each Tb style fills the text width, and its columns Tb<n>.C<c> split it by share, as an
    // absolute width and as a relative width out of 10000: widths 1 and 3 on 160mm give 40.00mm
    // with 2500* and 120.00mm with 7500*; qMax keeps a tiny column above 0*.
    for (int i = 0; i < m_tableWidths.size(); ++i) {
        const QString name = u"Tb"_s + QString::number(i + 1);
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, name);
        x.writeAttribute(u"style:family"_s, u"table"_s);
        x.writeEmptyElement(u"style:table-properties"_s);
        x.writeAttribute(u"style:width"_s, mm(textWidth));
        x.writeAttribute(u"table:align"_s, u"margins"_s);
        x.writeAttribute(u"fo:margin-top"_s, u"1mm"_s);
        x.writeAttribute(u"fo:margin-bottom"_s, u"3mm"_s);
        x.writeEndElement();
        const QList<double> &widths = m_tableWidths.at(i);
        double sum = 0;
        for (double w : widths)
            sum += w;
        for (int c = 0; c < widths.size(); ++c) {
            x.writeStartElement(u"style:style"_s);
            x.writeAttribute(u"style:name"_s, name + u".C"_s + QString::number(c + 1));
            x.writeAttribute(u"style:family"_s, u"table-column"_s);
            x.writeEmptyElement(u"style:table-column-properties"_s);
            x.writeAttribute(u"style:column-width"_s, mm(textWidth * widths.at(c) / sum));
            x.writeAttribute(u"style:rel-column-width"_s,
                             QString::number(qMax(1, qRound(10000 * widths.at(c) / sum))) + u"*"_s);
            x.writeEndElement();
        }
    }
    // Every cell style has the same border and padding; only a valid colour adds a background.
    for (int i = 0; i < m_cellColours.size(); ++i) {
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, u"Ce"_s + QString::number(i));
        x.writeAttribute(u"style:family"_s, u"table-cell"_s);
        x.writeEmptyElement(u"style:table-cell-properties"_s);
        x.writeAttribute(u"fo:border"_s, u"0.5pt solid #a6a6a6"_s);
        x.writeAttribute(u"fo:padding"_s, u"1mm"_s);
        if (m_cellColours.at(i).isValid())
            x.writeAttribute(u"fo:background-color"_s, colourName(m_cellColours.at(i)));
        x.writeEndElement();
    }
    // The first paragraph of the cover and of the body choose their master
    // page; the body's starts a new page.
    for (const auto &[name, master] : {std::pair{u"CoverStart"_s, u"Cover"_s}, std::pair{u"BodyStart"_s, u"Standard"_s}}) {
        const QList<Block> &blocks = master == u"Cover"_s ? m_doc.cover : m_doc.body;
        // The start style inherits the first block's own style, so a title or heading that opens a
        // part keeps its look while it names the master page; an empty part inherits Standard.
        const QString parent = blocks.isEmpty() ? u"Standard"_s : paragraphStyle(blocks.first());
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, name);
        x.writeAttribute(u"style:family"_s, u"paragraph"_s);
        x.writeAttribute(u"style:parent-style-name"_s, parent);
        x.writeAttribute(u"style:master-page-name"_s, master);
        x.writeEmptyElement(u"style:paragraph-properties"_s);
        x.writeAttribute(u"style:page-number"_s, u"auto"_s);
        x.writeEndElement();
    }
    // Used by writeCode for the first lines of a code block.
    x.writeStartElement(u"style:style"_s);
    x.writeAttribute(u"style:name"_s, u"CodeKept"_s);
    x.writeAttribute(u"style:family"_s, u"paragraph"_s);
    x.writeAttribute(u"style:parent-style-name"_s, u"Source_20_Code"_s);
    x.writeEmptyElement(u"style:paragraph-properties"_s);
    x.writeAttribute(u"fo:keep-with-next"_s, u"always"_s);
    x.writeEndElement();
    // Declared only when collect met a picture that keeps with its caption.
    if (m_figuresKept) {
        x.writeStartElement(u"style:style"_s);
        x.writeAttribute(u"style:name"_s, u"FigureKept"_s);
        x.writeAttribute(u"style:family"_s, u"paragraph"_s);
        x.writeAttribute(u"style:parent-style-name"_s, u"Figure"_s);
        x.writeEmptyElement(u"style:paragraph-properties"_s);
        x.writeAttribute(u"fo:keep-with-next"_s, u"always"_s);
        x.writeEndElement();
    }
    // Empty paragraphs in this style stand for page breaks inside a part.
    x.writeStartElement(u"style:style"_s);
    x.writeAttribute(u"style:name"_s, u"PageBreak"_s);
    x.writeAttribute(u"style:family"_s, u"paragraph"_s);
    x.writeAttribute(u"style:parent-style-name"_s, u"Standard"_s);
    x.writeEmptyElement(u"style:paragraph-properties"_s);
    x.writeAttribute(u"fo:break-before"_s, u"page"_s);
    x.writeEndElement();
    // The contents' section is not editable, matching text:protected in writeTableOfContents.
    x.writeStartElement(u"style:style"_s);
    x.writeAttribute(u"style:name"_s, u"Contents"_s);
    x.writeAttribute(u"style:family"_s, u"section"_s);
    x.writeEmptyElement(u"style:section-properties"_s);
    x.writeAttribute(u"style:editable"_s, u"false"_s);
    x.writeEndElement();
    x.writeEndElement(); // office:automatic-styles
    // Left open: writeBlocks adds the text and write closes every open element with
    // writeEndDocument.
    x.writeStartElement(u"office:body"_s);
    x.writeStartElement(u"office:text"_s);
}

// Text as OpenDocument keeps it: runs of blanks, tabs and line breaks are
// elements, since plain white space in a paragraph collapses.
void OdtWriter::writeText(const QString &raw)
{
    // Carriage returns are dropped, a newline becomes text:line-break, a tab text:tab. A space at
    // the start, after a newline or after another space opens a run written as text:s with its
    // length: "a  b" gives "a ", <text:s/>, "b", and "   x" gives <text:s text:c="3"/>, "x".
    const QString text = package::xmlSafe(raw);
    QString pending;
    bool lastWasSpace = true; // a blank at the start of a paragraph collapses too
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\n' || c == u'\t' || c == u'\r') {
            if (!pending.isEmpty())
                m_x.writeCharacters(pending);
            pending.clear();
            if (c == u'\n')
                m_x.writeEmptyElement(u"text:line-break"_s);
            else if (c == u'\t')
                m_x.writeEmptyElement(u"text:tab"_s);
            // After a tab a following space stays plain text; after a newline it becomes text:s.
            lastWasSpace = c == u'\n';
        } else if (c == u' ' && lastWasSpace) {
            qsizetype run = 1;
            while (i + run < text.size() && text.at(i + run) == u' ')
                ++run;
            if (!pending.isEmpty())
                m_x.writeCharacters(pending);
            pending.clear();
            m_x.writeEmptyElement(u"text:s"_s);
            if (run > 1)
                m_x.writeAttribute(u"text:c"_s, QString::number(run));
            // Skips the rest of the run; the loop's ++i then steps past its last space.
            i += run - 1;
            lastWasSpace = true;
        } else {
            pending.append(c);
            lastWasSpace = c == u' ';
        }
    }
    if (!pending.isEmpty())
        m_x.writeCharacters(pending);
}

void OdtWriter::writeSpans(const QList<Span> &spans)
{
    for (const Span &span : spans) {
        bool linked = false;
        // An internal link is "#" plus a name, written as it stands; a bare "#" gets no link
        // element.
        if (span.link.startsWith(u'#') && span.link.size() > 1) {
            m_x.writeStartElement(u"text:a"_s);
            m_x.writeAttribute(u"xlink:type"_s, u"simple"_s);
            m_x.writeAttribute(u"xlink:href"_s, package::xmlSafe(span.link));
            linked = true;
        } else if (package::isWebLink(span.link)) {
            m_x.writeStartElement(u"text:a"_s);
            m_x.writeAttribute(u"xlink:type"_s, u"simple"_s);
            m_x.writeAttribute(u"xlink:href"_s, QString::fromLatin1(QUrl(span.link).toEncoded()));
            m_x.writeAttribute(u"text:style-name"_s, u"Internet_20_link"_s);
            m_x.writeAttribute(u"text:visited-style-name"_s, u"Internet_20_link"_s);
            linked = true;
        }
        if (plainLook(span)) {
            writeText(span.text);
        } else {
            // The styled span sits inside the link element, which is closed after it.
            m_x.writeStartElement(u"text:span"_s);
            m_x.writeAttribute(u"text:style-name"_s, m_textStyles.value(lookKey(span)));
            writeText(span.text);
            m_x.writeEndElement();
        }
        if (linked)
            m_x.writeEndElement();
    }
}

void OdtWriter::writeParagraph(const QString &style, const QList<Span> &spans)
{
    m_x.writeStartElement(u"text:p"_s);
    m_x.writeAttribute(u"text:style-name"_s, style);
    writeSpans(spans);
    m_x.writeEndElement();
}

void OdtWriter::writeHeading(const Block &block, const QString &style)
{
    // A contents title becomes text:p and so stays out of the outline; other headings keep their
    // level up to 10 as outline level, even where their style tops out at Heading 3.
    const bool outline = !m_contentsTitles.contains(&block);
    m_x.writeStartElement(outline ? u"text:h"_s : u"text:p"_s);
    m_x.writeAttribute(u"text:style-name"_s, style);
    if (outline)
        m_x.writeAttribute(u"text:outline-level"_s, QString::number(qBound(1, block.level, 10)));
    // Only headings of levels 1 to 3 have an anchor, written as a bookmark at the heading's start
    // for the contents' links to reach.
    const QString anchor = m_anchorOf.value(&block);
    if (!anchor.isEmpty()) {
        m_x.writeEmptyElement(u"text:bookmark"_s);
        m_x.writeAttribute(u"text:name"_s, anchor);
    }
    writeSpans(block.spans);
    m_x.writeEndElement();
}

// Its first lines stay together, as they stay with a heading.
void OdtWriter::writeCode(const Block &block, const QString &firstStyle)
{
    const QStringList lines = writing::codeLines(block);
    const qsizetype kept = std::min<qsizetype>(lines.size(), writing::kCodeLinesKept);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString style = i + 1 < kept ? u"CodeKept"_s : u"Source_20_Code"_s;
        if (i == 0 && firstStyle != u"Source_20_Code"_s)
            style = firstStyle; // the first block of a part, which names its master page
        m_x.writeStartElement(u"text:p"_s);
        m_x.writeAttribute(u"text:style-name"_s, style);
        writeText(lines.at(i));
        m_x.writeEndElement();
    }
}

void OdtWriter::writeTable(const Block &block)
{
    const int columns = writing::columnCount(block.table);
    // A table without columns writes nothing at all.
    if (columns == 0)
        return;
    // Looked up with the same widthsKey collect stored it under.
    const QString style = m_tableStyles.value(widthsKey(block.table, columns));
    m_x.writeStartElement(u"table:table"_s);
    m_x.writeAttribute(u"table:style-name"_s, style);
    for (int c = 0; c < columns; ++c) {
        m_x.writeEmptyElement(u"table:table-column"_s);
        m_x.writeAttribute(u"table:style-name"_s, style + u".C"_s + QString::number(c + 1));
    }
    for (qsizetype r = 0; r < block.table.rows.size(); ++r) {
        // The first row goes into table:table-header-rows when headerRow is set, which word
        // processors repeat on each page the table spans.
        const bool header = r == 0 && block.table.headerRow;
        if (header)
            m_x.writeStartElement(u"table:table-header-rows"_s);
        m_x.writeStartElement(u"table:table-row"_s);
        const QList<Cell> &row = block.table.rows.at(r);
        for (int c = 0; c < columns; ++c) {
            m_x.writeStartElement(u"table:table-cell"_s);
            // Rows shorter than the column count are padded here with empty cells; a background
            // key not met in collect falls back to Ce0.
            const Cell cell = c < row.size() ? row.at(c) : Cell{};
            m_x.writeAttribute(u"table:style-name"_s,
                               m_cellStyles.value(cell.background.isValid() ? colourName(cell.background) : QString(),
                                                  u"Ce0"_s));
            m_x.writeAttribute(u"office:value-type"_s, u"string"_s);
            writeParagraph(header ? u"Table_20_Heading"_s : u"Table_20_Contents"_s, cell.spans);
            m_x.writeEndElement();
        }
        m_x.writeEndElement();
        if (header)
            m_x.writeEndElement();
    }
    m_x.writeEndElement();
}

void OdtWriter::writePicture(const Block &block, const QString &style)
{
    const QString path = m_pictures.value(&block.image);
    m_x.writeStartElement(u"text:p"_s);
    // Keep-with-next applies only to the plain Figure style; a picture that opens a part keeps its
    // start style instead.
    m_x.writeAttribute(u"text:style-name"_s,
                       block.keepWithNext && style == u"Figure"_s ? u"FigureKept"_s : style);
    if (!path.isEmpty()) {
        const QSizeF size = writing::pictureSizeMm(block.image);
        m_x.writeStartElement(u"draw:frame"_s);
        // The frame name is the path after "Pictures/", unique through its leading count.
        m_x.writeAttribute(u"draw:name"_s, path.section(u'/', 1));
        // Anchored as a character, the picture sits in the paragraph's text and is centred with
        // it.
        m_x.writeAttribute(u"text:anchor-type"_s, u"as-char"_s);
        m_x.writeAttribute(u"svg:width"_s, mm(size.width()));
        m_x.writeAttribute(u"svg:height"_s, mm(size.height()));
        m_x.writeAttribute(u"draw:z-index"_s, u"0"_s);
        m_x.writeEmptyElement(u"draw:image"_s);
        m_x.writeAttribute(u"xlink:href"_s, path);
        m_x.writeAttribute(u"xlink:type"_s, u"simple"_s);
        m_x.writeAttribute(u"xlink:show"_s, u"embed"_s);
        m_x.writeAttribute(u"xlink:actuate"_s, u"onLoad"_s);
        if (!block.image.description.isEmpty())
            m_x.writeTextElement(u"svg:title"_s, package::xmlSafe(block.image.description));
        m_x.writeEndElement();
    }
    m_x.writeEndElement();
}

// The contents as a real index, which the word processor can update, filled
// with the headings (without page numbers, which only layout knows).
void OdtWriter::writeTableOfContents(const Block &block)
{
    const QString title = writing::spansText(block.spans);
    m_x.writeStartElement(u"text:table-of-content"_s);
    m_x.writeAttribute(u"text:style-name"_s, u"Contents"_s);
    m_x.writeAttribute(u"text:protected"_s, u"true"_s);
    m_x.writeAttribute(u"text:name"_s, u"Table of Contents"_s);
    // The source tells the word processor how to rebuild the index: outline levels 1 to
    // kContentsLevels, each entry a link holding the text, a dotted right tab and the page number.
    m_x.writeStartElement(u"text:table-of-content-source"_s);
    m_x.writeAttribute(u"text:outline-level"_s, QString::number(kContentsLevels));
    m_x.writeStartElement(u"text:index-title-template"_s);
    m_x.writeAttribute(u"text:style-name"_s, u"Contents_20_Heading"_s);
    m_x.writeCharacters(package::xmlSafe(title));
    m_x.writeEndElement();
    for (int level = 1; level <= kContentsLevels; ++level) {
        m_x.writeStartElement(u"text:table-of-content-entry-template"_s);
        m_x.writeAttribute(u"text:outline-level"_s, QString::number(level));
        m_x.writeAttribute(u"text:style-name"_s, u"Contents_20_"_s + QString::number(level));
        m_x.writeEmptyElement(u"text:index-entry-link-start"_s);
        m_x.writeEmptyElement(u"text:index-entry-text"_s);
        m_x.writeEmptyElement(u"text:index-entry-tab-stop"_s);
        m_x.writeAttribute(u"style:type"_s, u"right"_s);
        m_x.writeAttribute(u"style:leader-char"_s, u"."_s);
        m_x.writeEmptyElement(u"text:index-entry-page-number"_s);
        m_x.writeEmptyElement(u"text:index-entry-link-end"_s);
        m_x.writeEndElement();
    }
    m_x.writeEndElement(); // source
    m_x.writeStartElement(u"text:index-body"_s);
    // The title paragraph is written only when the title block has text.
    if (!title.isEmpty()) {
        m_x.writeStartElement(u"text:index-title"_s);
        m_x.writeAttribute(u"text:name"_s, u"Table of Contents_Head"_s);
        writeParagraph(u"Contents_20_Heading"_s, block.spans);
        m_x.writeEndElement();
    }
    // Entries are pre-filled from m_listed, each a link to its heading's bookmark; levels are
    // clamped into the available Contents styles.
    for (const Block *heading : std::as_const(m_listed)) {
        m_x.writeStartElement(u"text:p"_s);
        m_x.writeAttribute(u"text:style-name"_s,
                           u"Contents_20_"_s +
                               QString::number(qBound(1, heading->level, kContentsLevels)));
        m_x.writeStartElement(u"text:a"_s);
        m_x.writeAttribute(u"xlink:type"_s, u"simple"_s);
        m_x.writeAttribute(u"xlink:href"_s, u"#"_s + m_anchorOf.value(heading));
        writeText(entryText(*heading));
        m_x.writeEndElement();
        m_x.writeEndElement();
    }
    m_x.writeEndElement(); // index-body
    m_x.writeEndElement();
}

void OdtWriter::openList(BlockType type)
{
    // Pushes a nesting level with no item open yet.
    m_x.writeStartElement(u"text:list"_s);
    m_x.writeAttribute(u"text:style-name"_s, type == BlockType::NumberedItem ? u"Numbers"_s : u"Bullets"_s);
    m_listTypes << type;
    m_itemOpen << false;
}

void OdtWriter::closeLists()
{
    // Closes from the innermost level outwards, ending an open item before its list.
    while (!m_listTypes.isEmpty()) {
        if (m_itemOpen.takeLast())
            m_x.writeEndElement();
        m_listTypes.removeLast();
        m_x.writeEndElement();
    }
}

// Consecutive items make one list; a deeper level nests inside the item
// before it.
void OdtWriter::writeListItem(const Block &block, const QString &style)
{
    // Example: a bullet at level 1, a bullet at level 2, then a numbered item at level 1. The
    // first opens a Bullets list and an item; the second keeps that item open and nests a Bullets
    // list in it; the third meets a bullet list at level 1, so both levels close and a Numbers
    // list opens.
    const int level = qBound(1, block.level, 10);
    if (!m_listTypes.isEmpty() && m_listTypes.size() >= level && m_listTypes.at(level - 1) != block.type) {
        // Another kind of list at this level starts a new list.
        while (m_listTypes.size() >= level) {
            if (m_itemOpen.takeLast())
                m_x.writeEndElement();
            m_listTypes.removeLast();
            m_x.writeEndElement();
        }
    }
    // Lists deeper than this item close, ending their open items.
    while (m_listTypes.size() > level) {
        if (m_itemOpen.takeLast())
            m_x.writeEndElement();
        m_listTypes.removeLast();
        m_x.writeEndElement();
    }
    if (m_listTypes.isEmpty())
        openList(block.type);
    // A sibling item closes the one before it.
    if (m_listTypes.size() == level && m_itemOpen.last()) {
        m_x.writeEndElement();
        m_itemOpen.last() = false;
    }
    // Going deeper opens one list per missing level, each inside an item of the level above: from
    // level 1 to level 3 opens two lists, and the level 2 item holds only the nested list.
    while (m_listTypes.size() < level) {
        if (!m_itemOpen.last()) {
            m_x.writeStartElement(u"text:list-item"_s);
            m_itemOpen.last() = true;
        }
        openList(block.type);
    }
    // The item stays open after its paragraph, so a deeper item can nest inside it.
    m_x.writeStartElement(u"text:list-item"_s);
    m_itemOpen.last() = true;
    writeParagraph(style, block.spans);
}

bool OdtWriter::writeBlocks(const QList<Block> &blocks, const QString &startStyle)
{
    bool first = true;
    for (const Block &block : blocks) {
        // A false tick ends the part at once; write then returns the progress failure.
        if (!m_progress.tick())
            return false;
        // Breaks that isSpareBreak picks out are skipped before they can take the first block's
        // place.
        if (writing::isSpareBreak(blocks, block))
            continue;
        const bool listItem = block.type == BlockType::BulletItem || block.type == BlockType::NumberedItem;
        // Any other block ends the open lists, so only consecutive items share a list.
        if (!listItem)
            closeLists();
        // Only a paragraph can carry the master page; other first blocks get
        // an empty one before them.
        QString style = paragraphStyle(block);
        if (first) {
            // The first written block takes the start style, which names the master page; a table,
            // contents or page break cannot carry it, so an empty paragraph in that style goes
            // before it.
            const bool paragraphLike = block.type != BlockType::Table &&
                                       block.type != BlockType::TableOfContents &&
                                       block.type != BlockType::PageBreak;
            if (paragraphLike) {
                style = startStyle;
            } else {
                m_x.writeEmptyElement(u"text:p"_s);
                m_x.writeAttribute(u"text:style-name"_s, startStyle);
            }
            first = false;
            if (block.type == BlockType::PageBreak)
                continue; // the start of a part is a new page already
        }
        switch (block.type) {
        case BlockType::Title:
        case BlockType::Subtitle:
        case BlockType::Paragraph:
            writeParagraph(style, block.spans);
            break;
        case BlockType::Heading:
            writeHeading(block, style);
            break;
        case BlockType::BulletItem:
        case BlockType::NumberedItem:
            writeListItem(block, style);
            break;
        case BlockType::Code:
            writeCode(block, style);
            break;
        case BlockType::Table:
            writeTable(block);
            break;
        case BlockType::Picture:
            writePicture(block, style);
            break;
        case BlockType::TableOfContents:
            writeTableOfContents(block);
            break;
        case BlockType::PageBreak:
            m_x.writeEmptyElement(u"text:p"_s);
            m_x.writeAttribute(u"text:style-name"_s, u"PageBreak"_s);
            break;
        }
    }
    closeLists();
    // A part with nothing written still gets one empty paragraph in its start style, so its master
    // page is still applied.
    if (first) {
        m_x.writeEmptyElement(u"text:p"_s);
        m_x.writeAttribute(u"text:style-name"_s, startStyle);
    }
    return true;
}

QString OdtWriter::write()
{
    // The collect pass runs before any part is written: the manifest needs the picture paths, and
    // content.xml's automatic styles need the style names.
    collectHeadings();
    collect(m_doc.cover);
    collect(m_doc.body);

    // The mimetype entry goes first and stored, as the OpenDocument package format expects; any
    // zip failure returns the zip's own error text.
    if (!m_zip.open() || !m_zip.add(u"mimetype"_s, "application/vnd.oasis.opendocument.text", true) ||
        !m_zip.add(u"META-INF/manifest.xml"_s, manifestXml()) || !m_zip.add(u"meta.xml"_s, metaXml()) ||
        !m_zip.add(u"styles.xml"_s, stylesXml()))
        return m_zip.error();
    for (const Image *image : std::as_const(m_pictureOrder)) {
        // Pictures are packed already; storing them saves the time of
        // compressing them again.
        if (!m_zip.add(m_pictures.value(image), image->png, true))
            return m_zip.error();
    }

    // content.xml is streamed: beginPart opens it, m_x writes into it, endPart finishes it.
    if (!m_zip.beginPart(u"content.xml"_s))
        return m_zip.error();
    writeContentStart();
    if (!writeBlocks(m_doc.cover, u"CoverStart"_s) || !writeBlocks(m_doc.body, u"BodyStart"_s))
        return m_progress.failure();
    m_x.writeEndDocument();
    if (!m_zip.endPart())
        return m_zip.error();
    // writeOdt treats an empty string as success.
    return m_progress.commit();
}

} // namespace

// The error text is set on success too, to the empty string, and true is returned only when the
// writer gave no failure text.
bool writeOdt(const Document &document, const QString &file, QString *error, const Progress &progress)
{
    package::Writer zip(file);
    OdtWriter writer(document, zip, progress);
    const QString failure = writer.write();
    if (error)
        *error = failure;
    return failure.isEmpty();
}

} // namespace report
