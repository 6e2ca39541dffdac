/*
 * Writes a Document as a WordprocessingML zip package. prepare() first settles everything the
 * streamed XML refers to: heading bookmark names, picture ids and part names, header and footer
 * parts, borrowed template parts and the usable text width. write() then streams word/document.xml
 * through the zip's XML writer: cover blocks, a section-ending paragraph, body blocks, then the
 * body's section properties. Only afterwards does it add the parts that depend on that pass:
 * relationships grown by hyperlinks, numbering sized by the numbered lists met, and content types
 * widened by copied template media. writeDocx() reads the optional template and turns a failure
 * text into its result.
 */
#include "report/clientreport.h"
#include "report/package.h"
#include "report/wordtemplate.h"
#include "report/writersupport.h"

#include <QDomElement>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QUrl>

#include <utility>

using namespace Qt::StringLiterals;

// The client report as a WordprocessingML package: named styles, a contents
// field that Word fills, the cover in a section of its own without header and
// footer, and word/document.xml streamed block by block. A Word template
// lends its styles, page layout, headers and footers, never its content.
namespace report {

namespace {

using namespace word;

// Namespaces for inline drawings and pictures. write() declares them on the document element so
// writePicture can use the wp: and pic: prefixes.
const QString NsWp = u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"_s;
const QString NsPic = u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s;
// Content types for header and footer parts. They apply both to parts borrowed from a template and
// to the writer's own header1.xml and footer1.xml.
const QString TypeHeader = u"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"_s;
const QString TypeFooter = u"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"_s;

// Twips per millimetre: 1440 per inch over 25.4 mm per inch, about 56.69, so 20 mm becomes 1134
// twips after rounding.
constexpr double TwipsPerMm = 1440.0 / 25.4;
// English Metric Units per millimetre, the unit of drawing extents; a picture 150 mm wide gets cx
// 5400000.
constexpr qint64 EmuPerMm = 36000;

// Rounds to whole twips and returns the attribute text, e.g. 10 mm gives "567".
QString twips(double mm)
{
    return QString::number(qRound(mm * TwipsPerMm));
}

// Drops the leading '#' of the #rrggbb name and upper-cases the rest, so a colour reads like
// "1F3864". Any alpha is not carried over.
QString hex(const QColor &colour)
{
    return colour.name(QColor::HexRgb).mid(1).toUpper();
}

// The named styles the report uses; a template's own styles of the same ids
// win over these.
QByteArray defaultStyles()
{
    // The style ids here are the ones writeParagraph, writeRun and writeTable name. TOCHeading is
    // based on Heading1 and looks like it, but it sets its own outline level, so the contents
    // title stays out of the outline.
    const QByteArray text = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii="Liberation Sans" w:hAnsi="Liberation Sans" w:eastAsia="Liberation Sans" w:cs="Liberation Sans"/><w:sz w:val="20"/><w:szCs w:val="20"/><w:lang w:val="en-US" w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="120" w:line="264" w:lineRule="auto"/></w:pPr></w:pPrDefault></w:docDefaults>
<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/></w:style>
<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/></w:style>
<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/><w:semiHidden/><w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/><w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/></w:tblCellMar></w:tblPr></w:style>
<w:style w:type="numbering" w:default="1" w:styleId="NoList"><w:name w:val="No List"/><w:semiHidden/></w:style>
<w:style w:type="paragraph" w:styleId="Title"><w:name w:val="Title"/><w:basedOn w:val="Normal"/><w:next w:val="Subtitle"/><w:qFormat/><w:pPr><w:spacing w:before="2400" w:after="240"/><w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="52"/><w:szCs w:val="52"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Subtitle"><w:name w:val="Subtitle"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:before="60" w:after="60"/><w:jc w:val="center"/></w:pPr><w:rPr><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="360" w:after="120"/><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="36"/><w:szCs w:val="36"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="280" w:after="100"/><w:outlineLvl w:val="1"/></w:pPr><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="28"/><w:szCs w:val="28"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Heading3"><w:name w:val="heading 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="200" w:after="80"/><w:outlineLvl w:val="2"/></w:pPr><w:rPr><w:b/><w:color w:val="1F3864"/><w:sz w:val="24"/><w:szCs w:val="24"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="TOCHeading"><w:name w:val="TOC Heading"/><w:basedOn w:val="Heading1"/><w:next w:val="Normal"/><w:qFormat/><w:pPr><w:outlineLvl w:val="9"/></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="TOC1"><w:name w:val="toc 1"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9628"/></w:tabs><w:spacing w:after="60"/></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="TOC2"><w:name w:val="toc 2"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9628"/></w:tabs><w:spacing w:after="60"/><w:ind w:left="284"/></w:pPr></w:style>
<w:style w:type="paragraph" w:styleId="TOC3"><w:name w:val="toc 3"/><w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:pPr><w:tabs><w:tab w:val="right" w:leader="dot" w:pos="9628"/></w:tabs><w:spacing w:after="60"/><w:ind w:left="567"/></w:pPr></w:style>
<w:style w:type="paragraph" w:customStyle="1" w:styleId="SourceCode"><w:name w:val="Source Code"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr><w:rPr><w:rFonts w:ascii="Liberation Mono" w:hAnsi="Liberation Mono" w:cs="Liberation Mono"/><w:sz w:val="17"/><w:szCs w:val="17"/></w:rPr></w:style>
<w:style w:type="character" w:customStyle="1" w:styleId="VerbatimChar"><w:name w:val="Verbatim Char"/><w:rPr><w:rFonts w:ascii="Liberation Mono" w:hAnsi="Liberation Mono" w:cs="Liberation Mono"/></w:rPr></w:style>
<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/><w:rPr><w:color w:val="1155CC"/><w:u w:val="single"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Header"><w:name w:val="header"/><w:basedOn w:val="Normal"/><w:pPr><w:spacing w:after="0"/><w:jc w:val="center"/></w:pPr><w:rPr><w:color w:val="595959"/><w:sz w:val="17"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="Footer"><w:name w:val="footer"/><w:basedOn w:val="Normal"/><w:pPr><w:spacing w:after="0"/><w:jc w:val="center"/></w:pPr><w:rPr><w:color w:val="595959"/><w:sz w:val="17"/></w:rPr></w:style>
<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/><w:basedOn w:val="Normal"/><w:qFormat/><w:pPr><w:spacing w:after="60"/><w:ind w:left="720"/></w:pPr></w:style>
<w:style w:type="paragraph" w:customStyle="1" w:styleId="Figure"><w:name w:val="Figure"/><w:basedOn w:val="Normal"/><w:pPr><w:jc w:val="center"/></w:pPr></w:style>
<w:style w:type="paragraph" w:customStyle="1" w:styleId="TableContents"><w:name w:val="Table Contents"/><w:basedOn w:val="Normal"/><w:pPr><w:spacing w:before="20" w:after="20"/></w:pPr><w:rPr><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr></w:style>
<w:style w:type="paragraph" w:customStyle="1" w:styleId="TableHeading"><w:name w:val="Table Heading"/><w:basedOn w:val="TableContents"/><w:rPr><w:b/></w:rPr></w:style>
<w:style w:type="table" w:customStyle="1" w:styleId="ReportTable"><w:name w:val="Report Table"/><w:basedOn w:val="TableNormal"/><w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/><w:left w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/><w:bottom w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/><w:right w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/><w:insideH w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/><w:insideV w:val="single" w:sz="4" w:space="0" w:color="A6A6A6"/></w:tblBorders><w:tblCellMar><w:top w:w="40" w:type="dxa"/><w:left w:w="80" w:type="dxa"/><w:bottom w:w="40" w:type="dxa"/><w:right w:w="80" w:type="dxa"/></w:tblCellMar></w:tblPr><w:tblStylePr w:type="firstRow"><w:rPr><w:b/></w:rPr><w:tcPr><w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/></w:tcPr></w:tblStylePr></w:style>
</w:styles>)";
    return text;
}

// Builds numbering.xml. Two abstract definitions of nine levels each come first, then the
// numbering instances: id 1 for bullets, and ids 2 to numberedLists + 1 for numbered lists, which
// writeBlocks hands out in the same order.
QByteArray numberingXml(int numberedLists)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeNamespace(NsW, u"w"_s);
    x.writeStartElement(NsW, u"numbering"_s);
    // Abstract 0 is the bullet list and abstract 1 the decimal list; both use the same indents.
    for (int abstract = 0; abstract < 2; ++abstract) {
        x.writeStartElement(u"w:abstractNum"_s);
        x.writeAttribute(u"w:abstractNumId"_s, QString::number(abstract));
        x.writeEmptyElement(u"w:multiLevelType"_s);
        x.writeAttribute(u"w:val"_s, u"hybridMultilevel"_s);
        for (int level = 0; level < 9; ++level) {
            x.writeStartElement(u"w:lvl"_s);
            x.writeAttribute(u"w:ilvl"_s, QString::number(level));
            x.writeEmptyElement(u"w:start"_s);
            x.writeAttribute(u"w:val"_s, u"1"_s);
            x.writeEmptyElement(u"w:numFmt"_s);
            x.writeAttribute(u"w:val"_s, abstract == 0 ? u"bullet"_s : u"decimal"_s);
            x.writeEmptyElement(u"w:lvlText"_s);
            // Bullets alternate by depth: level 0 filled, level 1 hollow, level 2 filled again.
            // Numbers show only their own level's counter, e.g. level 2 gets "%3.".
            x.writeAttribute(u"w:val"_s, abstract == 0 ? (level % 2 ? u"◦"_s : u"•"_s)
                                                       : u"%"_s + QString::number(level + 1) + u"."_s);
            x.writeEmptyElement(u"w:lvlJc"_s);
            x.writeAttribute(u"w:val"_s, u"left"_s);
            x.writeStartElement(u"w:pPr"_s);
            x.writeEmptyElement(u"w:ind"_s);
            // Each level indents 360 twips further, with the marker hanging 360 to the left, so
            // level 0 text starts at 360 and level 2 at 1080.
            x.writeAttribute(u"w:left"_s, QString::number(360 * (level + 1)));
            x.writeAttribute(u"w:hanging"_s, u"360"_s);
            x.writeEndElement();
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    // Number 1 is every bulleted list; each numbered list has a number of its
    // own so that it counts from 1 again.
    for (int num = 1; num <= numberedLists + 1; ++num) {
        x.writeStartElement(u"w:num"_s);
        x.writeAttribute(u"w:numId"_s, QString::number(num));
        x.writeEmptyElement(u"w:abstractNumId"_s);
        // With numberedLists = 2 this writes ids 1, 2 and 3. Ids from 2 up point at the decimal
        // definition and restart its top level at 1; nested levels get no override.
        x.writeAttribute(u"w:val"_s, num == 1 ? u"0"_s : u"1"_s);
        if (num > 1) {
            x.writeStartElement(u"w:lvlOverride"_s);
            x.writeAttribute(u"w:ilvl"_s, u"0"_s);
            x.writeEmptyElement(u"w:startOverride"_s);
            x.writeAttribute(u"w:val"_s, u"1"_s);
            x.writeEndElement();
        }
        x.writeEndElement();
    }
    x.writeEndDocument();
    return out;
}

QByteArray settingsXml()
{
    // updateFields: Word fills the contents and the page count on opening.
    // Word reads these elements only in the order of its schema.
    return R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:defaultTabStop w:val="709"/><w:characterSpacingControl w:val="doNotCompress"/><w:updateFields w:val="true"/><w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat></w:settings>)";
}

// Holds the state of one package being written. write() is its only entry and runs prepare()
// before streaming. The lookups filled in prepare() are keyed by addresses of blocks and images
// inside the Document, so they stay valid only while that Document lives unchanged.
class DocxWriter
{
public:
    // m_x is the zip writer's own XML stream, so every element written here lands in whatever part
    // m_zip has open. A null template means built-in styles, page layout, header and footer.
    DocxWriter(const Document &document, package::Writer &zip, const Progress &progress,
               Template *tpl)
        : m_doc(document), m_zip(zip), m_x(zip.xml()), m_progress(document, progress, zip),
          m_tpl(tpl)
    {
    }

    // Returns the first failure's message, or else what m_progress.commit() gives; writeDocx reads
    // any non-empty text as failure.
    QString write();

private:
    void prepare();
    void writeSectPr(bool cover);
    bool writeBlocks(const QList<Block> &blocks);
    void writeRunText(const QString &text);
    void writeRun(const Span &span, bool linkStyle);
    void writeSpans(const QList<Span> &spans);
    // How a paragraph sits on the pages, beyond its style.
    enum Placing { Flowing = 0, KeepWithNext = 1, NewPage = 2 };
    void writeParagraph(const QString &style, const QList<Span> &spans, const QString &bookmark = {},
                        int numId = 0, int level = 0, int placing = Flowing);
    void writeTable(const Block &block, bool spacer);
    void writePicture(const Block &block);
    void writeTableOfContents(const Block &block);
    QString linkId(const QString &url);
    QByteArray headerXml(bool footer) const;
    QByteArray contentTypesXml() const;
    QByteArray coreXml() const;

    const Document &m_doc;
    package::Writer &m_zip;
    QXmlStreamWriter &m_x;
    writing::BlockProgress m_progress;
    Template *m_tpl;

    // Every relationship of word/_rels/document.xml.rels, in the order added: styles, settings and
    // numbering, then pictures, header and footer, theme and fonts, and finally hyperlinks as
    // writeSpans meets them.
    QList<Relationship> m_rels;
    // Maps a web address to its relationship id, so a link used many times gets a single
    // relationship.
    QHash<QString, QString> m_linkIds;
    QHash<const Image *, QString> m_imageIds; // image -> relationship id
    // Maps an image to its part path below word/, e.g. "media/report1-chart.png"; write() adds
    // each image's PNG data under that path.
    QHash<const Image *, QString> m_imageParts;
    // Maps a heading block to its bookmark name: "_Toc" plus the heading's number across the whole
    // document.
    QHash<const Block *, QString> m_bookmarks;
    QHash<QString, QString> m_anchorNames; // anchor of the model -> bookmark name
    // The headings the contents list, in document order, each paired with its bookmark, as
    // writeTableOfContents walks them.
    QList<std::pair<const Block *, QString>> m_headings;
    // Pairs flattened as e.g. {"default", "rIdHeader"}: type at even index, id at odd. writeSectPr
    // passes them to templateSection, and write() checks index 1 to see whether the writer's own
    // part is in use.
    QStringList m_headerRefs, m_footerRefs; // (type, id) pairs flattened
    QMap<QString, QString> m_overrides;      // part -> content type
    // File suffixes that get a Default content type: png from the start, others added from copied
    // template media.
    QSet<QString> m_extensions;
    Borrowed m_borrowed;
    CopiedMedia m_templateMedia;
    // Headings placed right before a table of contents; they are written in TOCHeading style
    // instead of HeadingN.
    QSet<const Block *> m_contentsTitles;
    // Numbered lists met so far. The nth list uses numbering id n + 1, and numberingXml writes ids
    // up to this count plus one.
    int m_numberedLists = 0;
    // True while a run of consecutive list items lasts. Any block other than a bullet or numbered
    // item ends it, and writeBlocks resets it for each block list.
    bool m_inNumbered = false;
    int m_pictures = 0;
    // Width between the side margins; writeTable uses it to turn relative column widths into
    // twips.
    double m_textWidthMm = 0;
};

// Returns the same id for a repeated address. New ids count up as "rIdL1", "rIdL2", ..., one per
// distinct address, and each adds its relationship to m_rels on first use.
QString DocxWriter::linkId(const QString &url)
{
    auto found = m_linkIds.constFind(url);
    if (found != m_linkIds.constEnd())
        return *found;
    const QString id = u"rIdL"_s + QString::number(m_linkIds.size() + 1);
    m_linkIds.insert(url, id);
    m_rels << Relationship{id, RelBase + u"hyperlink"_s, url, true};
    return id;
}

// Runs before word/document.xml is opened. writeParagraph, writeSpans, writePicture and
// writeTableOfContents look up the bookmarks, anchors, contents titles and picture ids filled
// here, and writeTable reads m_textWidthMm.
void DocxWriter::prepare()
{
    m_rels << Relationship{u"rIdStyles"_s, RelBase + u"styles"_s, u"styles.xml"_s}
           << Relationship{u"rIdSettings"_s, RelBase + u"settings"_s, u"settings.xml"_s}
           << Relationship{u"rIdNumbering"_s, RelBase + u"numbering"_s, u"numbering.xml"_s};
    m_overrides.insert(u"/word/document.xml"_s,
                       u"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"_s);
    m_overrides.insert(u"/word/styles.xml"_s,
                       u"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"_s);
    m_overrides.insert(u"/word/settings.xml"_s,
                       u"application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"_s);
    m_overrides.insert(u"/word/numbering.xml"_s,
                       u"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"_s);
    m_overrides.insert(u"/docProps/core.xml"_s, u"application/vnd.openxmlformats-package.core-properties+xml"_s);
    m_extensions << u"png"_s;

    // Bookmarks: Word wants a letter or "_" first and at most 40 characters, so
    // every heading gets a name of its own and links by anchor are mapped.
    for (const HeadingEntry &heading : headings(m_doc)) {
        if (heading.contentsTitle)
            m_contentsTitles.insert(heading.block);
        // Heading numbers are unique across cover and body, so the names are too; the third
        // heading is "_Toc3". writeParagraph reuses the digits after "_Toc" as the bookmark's
        // numeric id.
        const QString name = u"_Toc"_s + QString::number(heading.number);
        m_bookmarks.insert(heading.block, name);
        // Only headings with an anchor can be targets of "#anchor" links; writeSpans writes links
        // to any other anchor as plain runs.
        if (!heading.block->anchor.isEmpty())
            m_anchorNames.insert(heading.block->anchor, name);
    }
    // Only listed headings up to kContentsLevels are kept here. Headings before the body's table
    // of contents and level 3 headings keep their bookmarks but stay out of the contents.
    for (const HeadingEntry &entry : contentsEntries(m_doc))
        m_headings << std::pair{entry.block, m_bookmarks.value(entry.block)};

    for (const QList<Block> *blocks : {&m_doc.cover, &m_doc.body}) {
        for (const Block &block : *blocks) {
            // Pictures without data get no id and no part, so writePicture writes nothing for
            // them.
            if (block.type == BlockType::Picture && !block.image.png.isEmpty()) {
                ++m_pictures;
                // The data is always PNG, so a name without a .png ending gets one appended and
                // the part matches the png Default content type.
                QString name = writing::packageName(block.image.name);
                if (!name.endsWith(u".png"_s, Qt::CaseInsensitive))
                    name += u".png"_s;
                // The counter keeps parts and ids unique even for equal names: a second picture
                // named chart.png becomes "media/report2-chart.png" with id "rIdImg2".
                const QString part = u"media/report%1-%2"_s.arg(m_pictures).arg(name);
                const QString id = u"rIdImg"_s + QString::number(m_pictures);
                // Keyed by the image's address, so two pictures with identical data still get two
                // parts.
                m_imageIds.insert(&block.image, id);
                m_imageParts.insert(&block.image, part);
                m_rels << Relationship{id, RelBase + u"image"_s, part};
            }
        }
    }

    // Headers and footers: the template's where it has them, else ours.
    if (m_tpl) {
        // Borrowed header and footer relationships are kept as given. Each part's content type
        // follows from its relationship type, and anything that is not a header counts as a
        // footer.
        m_borrowed = borrowParts(*m_tpl);
        for (const Relationship &rel : std::as_const(m_borrowed.headersAndFooters)) {
            m_rels << rel;
            m_overrides.insert(u"/word/"_s + rel.target,
                               rel.type == RelBase + u"header"_s ? TypeHeader : TypeFooter);
        }
        // Taking the template's references makes the body section point at its parts. The writer's
        // own header or footer below is added only for a kind the template lacks.
        m_headerRefs = m_borrowed.headerRefs;
        m_footerRefs = m_borrowed.footerRefs;
    }
    // Without a template, or with one that has no headers, the writer adds its own header1.xml,
    // built by headerXml, as the default reference.
    if (m_headerRefs.isEmpty()) {
        m_rels << Relationship{u"rIdHeader"_s, RelBase + u"header"_s, u"header1.xml"_s};
        m_overrides.insert(u"/word/header1.xml"_s, TypeHeader);
        m_headerRefs << u"default"_s << u"rIdHeader"_s;
    }
    if (m_footerRefs.isEmpty()) {
        m_rels << Relationship{u"rIdFooter"_s, RelBase + u"footer"_s, u"footer1.xml"_s};
        m_overrides.insert(u"/word/footer1.xml"_s, TypeFooter);
        m_footerRefs << u"default"_s << u"rIdFooter"_s;
    }
    // Theme and fonts of the template, in its order.
    for (const Relationship &rel : std::as_const(m_borrowed.themeAndFonts)) {
        m_rels << rel;
        if (rel.id == u"rIdTheme"_s)
            m_overrides.insert(u"/word/theme/theme1.xml"_s,
                               u"application/vnd.openxmlformats-officedocument.theme+xml"_s);
        else
            m_overrides.insert(
                u"/word/fontTable.xml"_s,
                u"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"_s);
    }
    // When the template has a section, it decides the width: page width minus left and right
    // margins, in twips. A page of 11906 twips with 1134 on each side gives 9638 twips, about 170
    // mm.
    m_textWidthMm = writing::textWidthMm(m_doc.pageSize);
    if (m_tpl && !m_tpl->sectPr.isNull()) {
        const QDomElement size = m_tpl->sectPr.firstChildElement(u"pgSz"_s);
        const QDomElement margins = m_tpl->sectPr.firstChildElement(u"pgMar"_s);
        const double width = size.attributeNS(NsW, u"w"_s).toDouble() -
                             margins.attributeNS(NsW, u"left"_s).toDouble() -
                             margins.attributeNS(NsW, u"right"_s).toDouble();
        // A width of 1000 twips or less keeps the page-size default. This covers missing
        // attributes, which read as 0 and leave the width at zero or below.
        if (width > 1000)
            m_textWidthMm = width / TwipsPerMm;
    }
}

// The cover's section has no header or footer; the body's has them. With a
// template both take its page layout.
void DocxWriter::writeSectPr(bool cover)
{
    // A template's section is copied whole, with references built from m_headerRefs and
    // m_footerRefs; templateSection decides how the cover's section differs.
    if (m_tpl && !m_tpl->sectPr.isNull()) {
        copyElement(m_x, templateSection(*m_tpl, cover, m_headerRefs, m_footerRefs));
        return;
    }
    m_x.writeStartElement(u"w:sectPr"_s);
    if (!cover) {
        m_x.writeEmptyElement(u"w:headerReference"_s);
        m_x.writeAttribute(u"w:type"_s, u"default"_s);
        m_x.writeAttribute(u"r:id"_s, u"rIdHeader"_s);
        m_x.writeEmptyElement(u"w:footerReference"_s);
        m_x.writeAttribute(u"w:type"_s, u"default"_s);
        m_x.writeAttribute(u"r:id"_s, u"rIdFooter"_s);
    }
    // The page size comes from the document's PageSize. Top and bottom margins are 20 mm (1134
    // twips), the sides writing::kMarginMm, and header and footer sit 10 mm (567) from the page
    // edge.
    m_x.writeEmptyElement(u"w:pgSz"_s);
    m_x.writeAttribute(u"w:w"_s, twips(package::pageWidthMm(m_doc.pageSize)));
    m_x.writeAttribute(u"w:h"_s, twips(package::pageHeightMm(m_doc.pageSize)));
    m_x.writeEmptyElement(u"w:pgMar"_s);
    m_x.writeAttribute(u"w:top"_s, twips(20));
    m_x.writeAttribute(u"w:right"_s, twips(writing::kMarginMm));
    m_x.writeAttribute(u"w:bottom"_s, twips(20));
    m_x.writeAttribute(u"w:left"_s, twips(writing::kMarginMm));
    m_x.writeAttribute(u"w:header"_s, twips(10));
    m_x.writeAttribute(u"w:footer"_s, twips(10));
    m_x.writeAttribute(u"w:gutter"_s, u"0"_s);
    m_x.writeEndElement();
}

// Line breaks and tabs are elements of their own in a run.
void DocxWriter::writeRunText(const QString &raw)
{
    // The text is escaped by package::xmlSafe before splitting. Text between separators goes into
    // w:t with xml:space="preserve", so leading and trailing spaces survive. A carriage return
    // only ends a piece: "a\r\nb" gives w:t "a", w:br, w:t "b". Empty text writes nothing.
    const QString text = package::xmlSafe(raw);
    qsizetype start = 0;
    // The loop runs one past the end so the last piece is flushed. Adjacent separators write no
    // empty w:t, because i > start fails.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const QChar c = end ? QChar() : text.at(i);
        if (!end && c != u'\n' && c != u'\t' && c != u'\r')
            continue;
        if (i > start) {
            m_x.writeStartElement(u"w:t"_s);
            m_x.writeAttribute(u"xml:space"_s, u"preserve"_s);
            m_x.writeCharacters(text.mid(start, i - start));
            m_x.writeEndElement();
        }
        if (c == u'\n')
            m_x.writeEmptyElement(u"w:br"_s);
        else if (c == u'\t')
            m_x.writeEmptyElement(u"w:tab"_s);
        start = i + 1;
    }
}

void DocxWriter::writeRun(const Span &span, bool linkStyle)
{
    m_x.writeStartElement(u"w:r"_s);
    // rPr is written only when something differs from the paragraph style; a plain span is a bare
    // run.
    if (linkStyle || span.bold || span.italic || span.monospace || span.color.isValid() ||
        span.background.isValid()) {
        m_x.writeStartElement(u"w:rPr"_s);
        // A run gets one character style at most. Hyperlink wins over VerbatimChar for a
        // monospaced web link, which still gets the monospaced face below.
        if (linkStyle || span.monospace) {
            m_x.writeEmptyElement(u"w:rStyle"_s);
            m_x.writeAttribute(u"w:val"_s, linkStyle ? u"Hyperlink"_s : u"VerbatimChar"_s);
        }
        // The face also directly: LibreOffice lets a table style's font
        // override a character style's, so evidence cells lost theirs.
        if (span.monospace) {
            m_x.writeEmptyElement(u"w:rFonts"_s);
            m_x.writeAttribute(u"w:ascii"_s, u"Liberation Mono"_s);
            m_x.writeAttribute(u"w:hAnsi"_s, u"Liberation Mono"_s);
        }
        // The children stay in this order (style, fonts, bold, italic, colour, shading), the order
        // WordprocessingML run properties require.
        if (span.bold)
            m_x.writeEmptyElement(u"w:b"_s);
        if (span.italic)
            m_x.writeEmptyElement(u"w:i"_s);
        if (span.color.isValid()) {
            m_x.writeEmptyElement(u"w:color"_s);
            m_x.writeAttribute(u"w:val"_s, hex(span.color));
        }
        // A clear pattern with the badge colour as fill paints the background behind the run.
        if (span.background.isValid()) {
            m_x.writeEmptyElement(u"w:shd"_s);
            m_x.writeAttribute(u"w:val"_s, u"clear"_s);
            m_x.writeAttribute(u"w:color"_s, u"auto"_s);
            m_x.writeAttribute(u"w:fill"_s, hex(span.background));
        }
        m_x.writeEndElement();
    }
    writeRunText(span.text);
    m_x.writeEndElement();
}

void DocxWriter::writeSpans(const QList<Span> &spans)
{
    for (const Span &span : spans) {
        // A "#name" link goes to the bookmark mapped from that anchor and keeps the run's own
        // look, without the Hyperlink style. A span linking to an anchor on the seventh heading of
        // the document points at "_Toc7".
        if (span.link.startsWith(u'#') && m_anchorNames.contains(span.link.mid(1))) {
            m_x.writeStartElement(u"w:hyperlink"_s);
            m_x.writeAttribute(u"w:anchor"_s, m_anchorNames.value(span.link.mid(1)));
            m_x.writeAttribute(u"w:history"_s, u"1"_s);
            writeRun(span, false);
            m_x.writeEndElement();
        } else if (package::isWebLink(span.link)) {
            m_x.writeStartElement(u"w:hyperlink"_s);
            m_x.writeAttribute(u"r:id"_s, linkId(QString::fromLatin1(QUrl(span.link).toEncoded())));
            m_x.writeAttribute(u"w:history"_s, u"1"_s);
            writeRun(span, true);
            m_x.writeEndElement();
        } else {
            // Anything else, including anchors that no heading carries, is written as text without
            // a link.
            writeRun(span, false);
        }
    }
}

// Writes one w:p. The pPr children go in the order style, keepNext, pageBreakBefore, numPr, and a
// non-empty bookmark wraps all the runs. numId 0 means the paragraph is not in a list.
void DocxWriter::writeParagraph(const QString &style, const QList<Span> &spans, const QString &bookmark,
                                int numId, int level, int placing)
{
    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    m_x.writeEmptyElement(u"w:pStyle"_s);
    m_x.writeAttribute(u"w:val"_s, style);
    // In the paragraph itself, so that a template's styles cannot lose them.
    if (placing & KeepWithNext)
        m_x.writeEmptyElement(u"w:keepNext"_s);
    if (placing & NewPage)
        m_x.writeEmptyElement(u"w:pageBreakBefore"_s);
    if (numId) {
        m_x.writeStartElement(u"w:numPr"_s);
        m_x.writeEmptyElement(u"w:ilvl"_s);
        m_x.writeAttribute(u"w:val"_s, QString::number(level));
        m_x.writeEmptyElement(u"w:numId"_s);
        m_x.writeAttribute(u"w:val"_s, QString::number(numId));
        m_x.writeEndElement();
    }
    m_x.writeEndElement();
    if (!bookmark.isEmpty()) {
        m_x.writeEmptyElement(u"w:bookmarkStart"_s);
        // The id is the name without its four-character "_Toc" prefix, e.g. "_Toc12" gives "12",
        // unique because heading numbers are.
        m_x.writeAttribute(u"w:id"_s, bookmark.mid(4));
        m_x.writeAttribute(u"w:name"_s, bookmark);
    }
    writeSpans(spans);
    if (!bookmark.isEmpty()) {
        m_x.writeEmptyElement(u"w:bookmarkEnd"_s);
        m_x.writeAttribute(u"w:id"_s, bookmark.mid(4));
    }
    m_x.writeEndElement();
}

void DocxWriter::writeTable(const Block &block, bool spacer)
{
    // A table with no columns writes nothing at all, not even its spacer.
    const int columns = writing::columnCount(block.table);
    if (columns == 0)
        return;
    const QList<double> widths = writing::columnWidths(block.table, columns);
    // Relative widths are scaled to the text width. Widths 1 and 3 over 170 mm give 42.5 and 127.5
    // mm, i.e. "2409" and "7228" twips, used for both the grid and each cell.
    double sum = 0;
    for (double w : widths)
        sum += w;
    QStringList cellWidths;
    for (double w : widths)
        cellWidths << twips(m_textWidthMm * w / sum);

    m_x.writeStartElement(u"w:tbl"_s);
    m_x.writeStartElement(u"w:tblPr"_s);
    m_x.writeEmptyElement(u"w:tblStyle"_s);
    m_x.writeAttribute(u"w:val"_s, u"ReportTable"_s);
    // 5000 fiftieths of a percent makes the table span the full text width, and the fixed layout
    // keeps the grid's widths instead of fitting them to the content.
    m_x.writeEmptyElement(u"w:tblW"_s);
    m_x.writeAttribute(u"w:w"_s, u"5000"_s);
    m_x.writeAttribute(u"w:type"_s, u"pct"_s);
    m_x.writeEmptyElement(u"w:tblLayout"_s);
    m_x.writeAttribute(u"w:type"_s, u"fixed"_s);
    // The style's first-row formatting (bold, shading) applies only to tables with a header row;
    // banding is turned off.
    m_x.writeEmptyElement(u"w:tblLook"_s);
    m_x.writeAttribute(u"w:val"_s, block.table.headerRow ? u"0420"_s : u"0400"_s);
    m_x.writeAttribute(u"w:firstRow"_s, block.table.headerRow ? u"1"_s : u"0"_s);
    m_x.writeAttribute(u"w:lastRow"_s, u"0"_s);
    m_x.writeAttribute(u"w:firstColumn"_s, u"0"_s);
    m_x.writeAttribute(u"w:lastColumn"_s, u"0"_s);
    m_x.writeAttribute(u"w:noHBand"_s, u"1"_s);
    m_x.writeAttribute(u"w:noVBand"_s, u"1"_s);
    m_x.writeEndElement();
    m_x.writeStartElement(u"w:tblGrid"_s);
    for (const QString &w : std::as_const(cellWidths)) {
        m_x.writeEmptyElement(u"w:gridCol"_s);
        m_x.writeAttribute(u"w:w"_s, w);
    }
    m_x.writeEndElement();
    for (qsizetype r = 0; r < block.table.rows.size(); ++r) {
        // Only row 0 can be a header, and only when headerRow is set. tblHeader repeats it at the
        // top of each page the table reaches, and cantSplit keeps each row on one page.
        const bool header = r == 0 && block.table.headerRow;
        const QList<Cell> &row = block.table.rows.at(r);
        m_x.writeStartElement(u"w:tr"_s);
        m_x.writeStartElement(u"w:trPr"_s);
        m_x.writeEmptyElement(u"w:cantSplit"_s);
        if (header)
            m_x.writeEmptyElement(u"w:tblHeader"_s);
        m_x.writeEndElement();
        for (int c = 0; c < columns; ++c) {
            // Short rows are padded with empty cells, so each row written has exactly `columns`
            // cells and the grid stays rectangular.
            const Cell cell = c < row.size() ? row.at(c) : Cell{};
            m_x.writeStartElement(u"w:tc"_s);
            m_x.writeStartElement(u"w:tcPr"_s);
            m_x.writeEmptyElement(u"w:tcW"_s);
            m_x.writeAttribute(u"w:w"_s, cellWidths.at(c));
            m_x.writeAttribute(u"w:type"_s, u"dxa"_s);
            if (cell.background.isValid()) {
                m_x.writeEmptyElement(u"w:shd"_s);
                m_x.writeAttribute(u"w:val"_s, u"clear"_s);
                m_x.writeAttribute(u"w:color"_s, u"auto"_s);
                m_x.writeAttribute(u"w:fill"_s, hex(cell.background));
            }
            m_x.writeEndElement();
            // A header row stays with the row below it, so that a heading
            // kept with the table has a row of content under it too.
            writeParagraph(header ? u"TableHeading"_s : u"TableContents"_s, cell.spans, {}, 0, 0,
                           header && block.table.rows.size() > 1 ? KeepWithNext : Flowing);
            m_x.writeEndElement();
        }
        m_x.writeEndElement();
    }
    m_x.writeEndElement();
    // An empty paragraph after the table: two tables in a row would merge
    // into one.
    if (!spacer)
        return;
    // The spacer paragraph has no space after it, so it adds as little height as it can.
    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    m_x.writeEmptyElement(u"w:spacing"_s);
    m_x.writeAttribute(u"w:after"_s, u"0"_s);
    m_x.writeEndElement();
    m_x.writeEndElement();
}

void DocxWriter::writePicture(const Block &block)
{
    // An empty id means prepare() found no data for this image.
    const QString id = m_imageIds.value(&block.image);
    if (id.isEmpty())
        return;
    // The extent in EMU comes from the size writing::pictureSizeMm settles on; the same cx and cy
    // go to both wp:extent and a:ext.
    const QSizeF size = writing::pictureSizeMm(block.image);
    const QString cx = QString::number(qRound64(size.width() * EmuPerMm));
    const QString cy = QString::number(qRound64(size.height() * EmuPerMm));
    // The digits after "rIdImg", e.g. "3", serve as the drawing's id in both docPr and cNvPr. They
    // are unique because prepare() numbers pictures from 1.
    const QString number = id.mid(6);
    const QString name = package::xmlSafe(block.image.name);
    const QString description = package::xmlSafe(block.image.description);

    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    m_x.writeEmptyElement(u"w:pStyle"_s);
    m_x.writeAttribute(u"w:val"_s, u"Figure"_s);
    // Keeps the figure on the page of the block after it, its caption.
    if (block.keepWithNext)
        m_x.writeEmptyElement(u"w:keepNext"_s);
    m_x.writeEndElement();
    m_x.writeStartElement(u"w:r"_s);
    m_x.writeStartElement(u"w:drawing"_s);
    m_x.writeStartElement(u"wp:inline"_s);
    // No extra distance between the inline drawing and the text around it.
    for (const char16_t *side : {u"distT", u"distB", u"distL", u"distR"})
        m_x.writeAttribute(QString::fromUtf16(side), u"0"_s);
    m_x.writeEmptyElement(u"wp:extent"_s);
    m_x.writeAttribute(u"cx"_s, cx);
    m_x.writeAttribute(u"cy"_s, cy);
    m_x.writeEmptyElement(u"wp:docPr"_s);
    m_x.writeAttribute(u"id"_s, number);
    m_x.writeAttribute(u"name"_s, name);
    m_x.writeAttribute(u"descr"_s, description);
    m_x.writeStartElement(u"wp:cNvGraphicFramePr"_s);
    // Locks the aspect ratio when the picture is resized in the word processor.
    m_x.writeEmptyElement(u"a:graphicFrameLocks"_s);
    m_x.writeAttribute(u"noChangeAspect"_s, u"1"_s);
    m_x.writeEndElement();
    m_x.writeStartElement(u"a:graphic"_s);
    m_x.writeStartElement(u"a:graphicData"_s);
    m_x.writeAttribute(u"uri"_s, NsPic);
    m_x.writeStartElement(u"pic:pic"_s);
    m_x.writeStartElement(u"pic:nvPicPr"_s);
    m_x.writeEmptyElement(u"pic:cNvPr"_s);
    m_x.writeAttribute(u"id"_s, number);
    m_x.writeAttribute(u"name"_s, name);
    m_x.writeAttribute(u"descr"_s, description);
    m_x.writeEmptyElement(u"pic:cNvPicPr"_s);
    m_x.writeEndElement();
    m_x.writeStartElement(u"pic:blipFill"_s);
    // r:embed names the image relationship, whose part write() adds under word/.
    m_x.writeEmptyElement(u"a:blip"_s);
    m_x.writeAttribute(u"r:embed"_s, id);
    m_x.writeStartElement(u"a:stretch"_s);
    m_x.writeEmptyElement(u"a:fillRect"_s);
    m_x.writeEndElement();
    m_x.writeEndElement();
    m_x.writeStartElement(u"pic:spPr"_s);
    m_x.writeStartElement(u"a:xfrm"_s);
    m_x.writeEmptyElement(u"a:off"_s);
    m_x.writeAttribute(u"x"_s, u"0"_s);
    m_x.writeAttribute(u"y"_s, u"0"_s);
    m_x.writeEmptyElement(u"a:ext"_s);
    m_x.writeAttribute(u"cx"_s, cx);
    m_x.writeAttribute(u"cy"_s, cy);
    m_x.writeEndElement();
    m_x.writeStartElement(u"a:prstGeom"_s);
    m_x.writeAttribute(u"prst"_s, u"rect"_s);
    m_x.writeEmptyElement(u"a:avLst"_s);
    m_x.writeEndElement();
    m_x.writeEndElement(); // spPr
    m_x.writeEndElement(); // pic
    m_x.writeEndElement(); // graphicData
    m_x.writeEndElement(); // graphic
    m_x.writeEndElement(); // inline
    m_x.writeEndElement(); // drawing
    m_x.writeEndElement(); // r
    m_x.writeEndElement(); // p
}

// A contents field that Word fills on opening (settings ask it to update
// fields); until then it shows the headings as links.
void DocxWriter::writeTableOfContents(const Block &block)
{
    // A TOC block's own spans are its title, written in TOCHeading style; without spans no title
    // is written here.
    if (!block.spans.isEmpty())
        writeParagraph(u"TOCHeading"_s, block.spans);
    // Field characters mark a complex field's begin, separate and end. The begin mark is flagged
    // dirty, so its cached result counts as stale.
    auto fieldChar = [this](const QString &type) {
        m_x.writeStartElement(u"w:r"_s);
        m_x.writeEmptyElement(u"w:fldChar"_s);
        m_x.writeAttribute(u"w:fldCharType"_s, type);
        if (type == u"begin"_s)
            m_x.writeAttribute(u"w:dirty"_s, u"true"_s);
        m_x.writeEndElement();
    };
    auto paragraphStart = [this](const QString &style) {
        m_x.writeStartElement(u"w:p"_s);
        m_x.writeStartElement(u"w:pPr"_s);
        m_x.writeEmptyElement(u"w:pStyle"_s);
        m_x.writeAttribute(u"w:val"_s, style);
        m_x.writeEndElement();
    };
    bool begun = false;
    // Opens the field only once, inside the first entry paragraph, so the field's result starts
    // there. The instruction takes outline levels 1 to kContentsLevels, matching the cached
    // entries below.
    auto begin = [&]() {
        fieldChar(u"begin"_s);
        m_x.writeStartElement(u"w:r"_s);
        m_x.writeStartElement(u"w:instrText"_s);
        m_x.writeAttribute(u"xml:space"_s, u"preserve"_s);
        m_x.writeCharacters(u" TOC \\o \"1-%1\" \\h \\z \\u "_s.arg(kContentsLevels));
        m_x.writeEndElement();
        m_x.writeEndElement();
        fieldChar(u"separate"_s);
        begun = true;
    };
    // This is the cached result: one TOC1 or TOC2 paragraph per listed heading, with the first
    // run's text linked to the heading's bookmark. It has no page numbers until Word rebuilds it.
    for (const auto &[heading, bookmark] : std::as_const(m_headings)) {
        paragraphStart(u"TOC"_s + QString::number(qBound(1, heading->level, kContentsLevels)));
        if (!begun)
            begin();
        m_x.writeStartElement(u"w:hyperlink"_s);
        m_x.writeAttribute(u"w:anchor"_s, bookmark);
        m_x.writeAttribute(u"w:history"_s, u"1"_s);
        m_x.writeStartElement(u"w:r"_s);
        writeRunText(entryText(*heading));
        m_x.writeEndElement();
        m_x.writeEndElement();
        m_x.writeEndElement();
    }
    // A closing TOC1 paragraph holds the end mark. With no listed headings, begin, separate and
    // end all land in this one paragraph, leaving an empty field for Word to fill.
    paragraphStart(u"TOC1"_s);
    if (!begun)
        begin();
    fieldChar(u"end"_s);
    m_x.writeEndElement();
}

// Streams one block list into the open document part. It returns false as soon as
// m_progress.tick() refuses, after which write() returns m_progress.failure().
bool DocxWriter::writeBlocks(const QList<Block> &blocks)
{
    m_inNumbered = false;
    bool first = true; // the first block written starts a page already
    for (const Block &block : blocks) {
        if (!m_progress.tick())
            return false;
        // Breaks that writing::isSpareBreak flags write nothing, and they do not count as the
        // first block.
        if (writing::isSpareBreak(blocks, block))
            continue;
        // True only for the first block actually written in this list: the cover's first, and the
        // body's first, which follows the cover's section break.
        const bool onNewPage = std::exchange(first, false);
        if (block.type != BlockType::NumberedItem && block.type != BlockType::BulletItem)
            m_inNumbered = false;
        switch (block.type) {
        case BlockType::Title:
            writeParagraph(u"Title"_s, block.spans);
            break;
        case BlockType::Subtitle:
            writeParagraph(u"Subtitle"_s, block.spans);
            break;
        case BlockType::Paragraph:
            writeParagraph(u"Normal"_s, block.spans);
            break;
        // Contents titles take TOCHeading; other headings take Heading1 to Heading3, with levels
        // outside that range clamped (level 5 gives Heading3). Every heading carries its bookmark.
        // NewPage is left out when the heading is the first block written, since that block
        // already starts a page.
        case BlockType::Heading:
            // A heading stays with what follows it; a chapter starts a page.
            writeParagraph(m_contentsTitles.contains(&block) ? u"TOCHeading"_s
                                                             : u"Heading"_s + QString::number(qBound(1, block.level, 3)),
                           block.spans, m_bookmarks.value(&block), 0, 0,
                           KeepWithNext | (writing::startsChapter(block) && !onNewPage ? NewPage : Flowing));
            break;
        case BlockType::BulletItem:
            // All bullet items share numbering id 1. Model level 1 is ilvl 0, and levels beyond 9
            // clamp to ilvl 8.
            writeParagraph(u"ListParagraph"_s, block.spans, {}, 1, qBound(0, block.level - 1, 8));
            break;
        case BlockType::NumberedItem:
            // A numbered item after any non-list block starts a new list with a fresh id:
            // numbered, numbered, paragraph, numbered gives ids 2, 2, 3. Bullet items in between
            // do not break the list.
            if (!m_inNumbered)
                ++m_numberedLists;
            m_inNumbered = true;
            writeParagraph(u"ListParagraph"_s, block.spans, {}, m_numberedLists + 1, qBound(0, block.level - 1, 8));
            break;
        case BlockType::Code: {
            // Its first lines stay together, as they stay with a heading.
            const QStringList lines = writing::codeLines(block);
            for (qsizetype i = 0; i < lines.size(); ++i) {
                Span span;
                span.text = lines.at(i);
                writeParagraph(u"SourceCode"_s, {span}, {}, 0, 0,
                               i + 1 < std::min<qsizetype>(lines.size(), writing::kCodeLinesKept)
                                   ? KeepWithNext
                                   : Flowing);
            }
            break;
        }
        case BlockType::Table:
            // A chapter after the table starts a page anyway: a spacer at the
            // foot of a full page would leave a blank one.
            writeTable(block, !writing::chapterFollows(blocks, block));
            break;
        case BlockType::Picture:
            writePicture(block);
            break;
        case BlockType::TableOfContents:
            writeTableOfContents(block);
            break;
        // A paragraph holding only a page-type break run.
        case BlockType::PageBreak:
            m_x.writeStartElement(u"w:p"_s);
            m_x.writeStartElement(u"w:r"_s);
            m_x.writeEmptyElement(u"w:br"_s);
            m_x.writeAttribute(u"w:type"_s, u"page"_s);
            m_x.writeEndElement();
            m_x.writeEndElement();
            break;
        }
    }
    return true;
}

// Builds the writer's own header or footer part. The header shows writing::pageHeader. The footer
// shows writing::footerPrefix, "Page ", a PAGE field, " of " and a NUMPAGES field, each field
// showing "1" until Word updates it.
QByteArray DocxWriter::headerXml(bool footer) const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeNamespace(NsW, u"w"_s);
    x.writeStartElement(NsW, footer ? u"ftr"_s : u"hdr"_s);
    x.writeStartElement(u"w:p"_s);
    x.writeStartElement(u"w:pPr"_s);
    x.writeEmptyElement(u"w:pStyle"_s);
    x.writeAttribute(u"w:val"_s, footer ? u"Footer"_s : u"Header"_s);
    x.writeEndElement();
    auto text = [&x](const QString &value) {
        x.writeStartElement(u"w:r"_s);
        x.writeStartElement(u"w:t"_s);
        x.writeAttribute(u"xml:space"_s, u"preserve"_s);
        x.writeCharacters(value);
        x.writeEndElement();
        x.writeEndElement();
    };
    auto field = [&](const QString &instruction) {
        x.writeStartElement(u"w:fldSimple"_s);
        x.writeAttribute(u"w:instr"_s, instruction);
        text(u"1"_s);
        x.writeEndElement();
    };
    if (footer) {
        text(package::xmlSafe(writing::footerPrefix(m_doc)) + u"Page "_s);
        field(u" PAGE "_s);
        text(u" of "_s);
        field(u" NUMPAGES "_s);
    } else {
        text(package::xmlSafe(writing::pageHeader(m_doc)));
    }
    x.writeEndDocument();
    return out;
}

// The rels and xml extensions get Defaults, and so does each collected extension that mediaType
// knows; unknown ones are left out. Parts needing another type get Overrides, in the part-name
// order of the QMap.
QByteArray DocxWriter::contentTypesXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeStartElement(u"Types"_s);
    x.writeDefaultNamespace(u"http://schemas.openxmlformats.org/package/2006/content-types"_s);
    x.writeEmptyElement(u"Default"_s);
    x.writeAttribute(u"Extension"_s, u"rels"_s);
    x.writeAttribute(u"ContentType"_s, u"application/vnd.openxmlformats-package.relationships+xml"_s);
    x.writeEmptyElement(u"Default"_s);
    x.writeAttribute(u"Extension"_s, u"xml"_s);
    x.writeAttribute(u"ContentType"_s, u"application/xml"_s);
    QStringList extensions = m_extensions.values();
    // Sorted because QSet's order is unspecified; this way the same report yields the same part.
    extensions.sort();
    for (const QString &extension : std::as_const(extensions)) {
        if (mediaType(extension).isEmpty())
            continue;
        x.writeEmptyElement(u"Default"_s);
        x.writeAttribute(u"Extension"_s, extension);
        x.writeAttribute(u"ContentType"_s, mediaType(extension));
    }
    for (auto it = m_overrides.cbegin(); it != m_overrides.cend(); ++it) {
        x.writeEmptyElement(u"Override"_s);
        x.writeAttribute(u"PartName"_s, it.key());
        x.writeAttribute(u"ContentType"_s, it.value());
    }
    x.writeEndDocument();
    return out;
}

// The core properties carry only the document title.
QByteArray DocxWriter::coreXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeNamespace(u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties"_s, u"cp"_s);
    x.writeNamespace(u"http://purl.org/dc/elements/1.1/"_s, u"dc"_s);
    x.writeStartElement(u"http://schemas.openxmlformats.org/package/2006/metadata/core-properties"_s,
                        u"coreProperties"_s);
    x.writeTextElement(u"http://purl.org/dc/elements/1.1/"_s, u"title"_s, package::xmlSafe(m_doc.title));
    x.writeEndDocument();
    return out;
}

// Order matters here. prepare() runs first, then document.xml, which grows m_rels with hyperlinks
// and m_numberedLists with lists. The relationships, numbering and content types come last because
// they depend on that pass. The first failure returns at once with its message.
QString DocxWriter::write()
{
    prepare();
    if (!m_zip.open())
        return m_zip.error();

    if (!m_zip.beginPart(u"word/document.xml"_s))
        return m_zip.error();
    m_x.writeStartDocument(u"1.0"_s, true);
    m_x.writeNamespace(NsW, u"w"_s);
    m_x.writeNamespace(NsR, u"r"_s);
    m_x.writeNamespace(NsWp, u"wp"_s);
    m_x.writeNamespace(NsA, u"a"_s);
    m_x.writeNamespace(NsPic, u"pic"_s);
    m_x.writeStartElement(NsW, u"document"_s);
    m_x.writeStartElement(u"w:body"_s);
    if (!writeBlocks(m_doc.cover))
        return m_progress.failure();
    // The cover ends its own section: a new page, no header or footer.
    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    // Section properties inside this paragraph's pPr end the cover's section here, so the body
    // starts on a new page.
    writeSectPr(true);
    m_x.writeEndElement();
    m_x.writeEndElement();
    if (!writeBlocks(m_doc.body))
        return m_progress.failure();
    // The body's section properties go last, directly in w:body, and describe the section from the
    // cover break to the end.
    writeSectPr(false);
    m_x.writeEndDocument();
    if (!m_zip.endPart())
        return m_zip.error();

    // What the template lends: header and footer parts with their own
    // pictures, theme and fonts.
    if (m_tpl) {
        // The report's own image parts are recorded in m_templateMedia before any template part is
        // copied, so copyTemplatePart is given the names already taken.
        for (const QString &own : std::as_const(m_imageParts))
            m_templateMedia.reportParts << u"word/"_s + own;
        for (const Relationship &rel : std::as_const(m_rels)) {
            // Only relationships taken from the template have ids starting with TemplatePartId.
            // Each such part is copied from its template source to its target below word/.
            if (!rel.id.startsWith(TemplatePartId))
                continue;
            const QString failure =
                copyTemplatePart(*m_tpl, m_zip, m_borrowed.sources.value(rel.id),
                                 u"word/"_s + rel.target, &m_templateMedia);
            if (!failure.isEmpty())
                return failure;
        }
        // Copied media may bring suffixes other than png. Adding them here, before contentTypesXml
        // runs, gives them Default content types.
        for (const QString &part : std::as_const(m_templateMedia.parts))
            m_extensions << QFileInfo(part).suffix().toLower();
        // The theme and font table are copied as they are, and only when the template had them.
        if ((!m_borrowed.themeSource.isEmpty() &&
             !m_zip.add(u"word/theme/theme1.xml"_s, m_tpl->files.value(m_borrowed.themeSource))) ||
            (!m_borrowed.fontsSource.isEmpty() &&
             !m_zip.add(u"word/fontTable.xml"_s, m_tpl->files.value(m_borrowed.fontsSource))))
            return m_zip.error();
    }

    // Each picture's PNG bytes go to the part prepare() named for it.
    for (auto it = m_imageParts.cbegin(); it != m_imageParts.cend(); ++it) {
        if (!m_zip.add(u"word/"_s + it.value(), it.key()->png, true))
            return m_zip.error();
    }
    // Index 1 holds the first reference's id. It is the writer's own only when prepare() found no
    // template header or footer.
    const bool ownHeader = m_headerRefs.value(1) == u"rIdHeader"_s;
    const bool ownFooter = m_footerRefs.value(1) == u"rIdFooter"_s;
    // With a template, styles come from mergedStyles over its styles and the defaults.
    // numbering.xml needs the final m_numberedLists, the relationships need every hyperlink, and
    // the content types need the template media suffixes, so all three are built only now.
    if ((ownHeader && !m_zip.add(u"word/header1.xml"_s, headerXml(false))) ||
        (ownFooter && !m_zip.add(u"word/footer1.xml"_s, headerXml(true))) ||
        !m_zip.add(u"word/styles.xml"_s,
                   m_tpl ? mergedStyles(m_tpl->styles, defaultStyles()) : defaultStyles()) ||
        !m_zip.add(u"word/numbering.xml"_s, numberingXml(m_numberedLists)) ||
        !m_zip.add(u"word/settings.xml"_s, settingsXml()) ||
        !m_zip.add(u"word/_rels/document.xml.rels"_s, relationshipsXml(m_rels)) ||
        !m_zip.add(u"docProps/core.xml"_s, coreXml()) ||
        !m_zip.add(u"_rels/.rels"_s,
                   R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>)") ||
        !m_zip.add(u"[Content_Types].xml"_s, contentTypesXml()))
        return m_zip.error();
    // Reached only when every part was added.
    return m_progress.commit();
}

} // namespace

// Reads the template when a path is given, then writes the package. On success it returns true and
// clears *error; on any failure it returns false with the message in *error. error may be null.
bool writeDocx(const Document &document, const QString &file, const QString &wordTemplate, QString *error,
               const Progress &progress)
{
    auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    Template tpl;
    if (!wordTemplate.isEmpty()) {
        // A template that cannot be read stops the export before the package writer is even
        // created.
        const QString problem = readTemplate(wordTemplate, &tpl);
        if (!problem.isEmpty())
            return failed(problem);
    }
    package::Writer zip(file);
    // tpl lives in this frame and outlives the writer. An empty path passes no template, even
    // though tpl exists.
    DocxWriter writer(document, zip, progress, wordTemplate.isEmpty() ? nullptr : &tpl);
    const QString failure = writer.write();
    if (!failure.isEmpty())
        return failed(failure);
    if (error)
        error->clear();
    return true;
}

} // namespace report
