#include "report/clientreport.h"
#include "report/package.h"
#include "report/writersupport.h"

#include "files/safefile.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

// The client report as a WordprocessingML package: named styles, a contents
// field that Word fills, the cover in a section of its own without header and
// footer, and word/document.xml streamed block by block. A Word template
// lends its styles, page layout, headers and footers, never its content.
namespace report {

namespace {

const QString NsW = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main"_s;
const QString NsR = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships"_s;
const QString NsWp = u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"_s;
const QString NsA = u"http://schemas.openxmlformats.org/drawingml/2006/main"_s;
const QString NsPic = u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s;
const QString NsRels = u"http://schemas.openxmlformats.org/package/2006/relationships"_s;
const QString RelBase = u"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"_s;
const QString TypeHeader = u"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"_s;
const QString TypeFooter = u"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"_s;

constexpr double TwipsPerMm = 1440.0 / 25.4;
constexpr qint64 EmuPerMm = 36000;
constexpr qint64 TemplateLimit = 64 << 20; // bytes read from a template at most

QString twips(double mm)
{
    return QString::number(qRound(mm * TwipsPerMm));
}

QString hex(const QColor &colour)
{
    return colour.name(QColor::HexRgb).mid(1).toUpper();
}

// The named styles the report uses; a template's own styles of the same ids
// win over these.
QByteArray defaultStyles()
{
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

QByteArray numberingXml(int numberedLists)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument();
    x.writeNamespace(NsW, u"w"_s);
    x.writeStartElement(NsW, u"numbering"_s);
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
            x.writeAttribute(u"w:val"_s, abstract == 0 ? (level % 2 ? u"◦"_s : u"•"_s)
                                                       : u"%"_s + QString::number(level + 1) + u"."_s);
            x.writeEmptyElement(u"w:lvlJc"_s);
            x.writeAttribute(u"w:val"_s, u"left"_s);
            x.writeStartElement(u"w:pPr"_s);
            x.writeEmptyElement(u"w:ind"_s);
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

// The parts of a Word template the report takes over.
struct Template
{
    QString name; // of the file, for messages
    QMap<QString, QByteArray> files; // every part, by name in the package
    QDomDocument styles;
    QDomElement sectPr; // of the template's last section
    QHash<QString, std::pair<QString, QString>> rels; // id -> (type, target) of document.xml
};

// Path of a relationship target of word/document.xml inside the package.
QString wordPart(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(u"word/"_s + target);
}

// Content type of a picture by its extension; empty for anything else.
QString mediaType(const QString &extension)
{
    static const QHash<QString, QString> types = {
        {u"png"_s, u"image/png"_s},   {u"jpeg"_s, u"image/jpeg"_s}, {u"jpg"_s, u"image/jpeg"_s},
        {u"gif"_s, u"image/gif"_s},   {u"bmp"_s, u"image/bmp"_s},   {u"tif"_s, u"image/tiff"_s},
        {u"tiff"_s, u"image/tiff"_s}, {u"emf"_s, u"image/x-emf"_s}, {u"wmf"_s, u"image/x-wmf"_s},
        {u"svg"_s, u"image/svg+xml"_s},
    };
    return types.value(extension.toLower());
}

// Only a template's headers and footers themselves are taken as header and
// footer parts: never its document, its styles or anything outside word/.
bool isHeaderOrFooterPart(const QString &part)
{
    static const QRegularExpression name(u"^word/(header|footer)[A-Za-z0-9_-]*\\.xml$"_s);
    return name.match(part).hasMatch();
}

// The picture a relationship of a template's header or footer names, as a
// part under word/media/, or empty. Anything else could reach outside the
// report when a client opens it (a UNC path hands the reader's Windows
// credentials to that host) or would put a second document or styles part
// into the package, so it is refused: external targets, absolute paths,
// backslashes, URL schemes, percent escapes and "..", and targets outside
// word/media/ or of no picture type.
QString templateMedia(const QDomElement &rel)
{
    const QString mode = rel.attribute(u"TargetMode"_s);
    const QString target = rel.attribute(u"Target"_s);
    if ((!mode.isEmpty() && mode != u"Internal"_s) || target.isEmpty() || target.startsWith(u'/') ||
        target.contains(u'\\') || target.contains(u':') || target.contains(u'%') || target.split(u'/').contains(u".."_s))
        return {};
    const QString part = QDir::cleanPath(u"word/"_s + target);
    if (!part.startsWith(u"word/media/"_s) || mediaType(QFileInfo(part).suffix()).isEmpty())
        return {};
    return part;
}

const QString NsOffice = u"urn:schemas-microsoft-com:office:office"_s;

// Whether an attribute names a relationship (r:id, r:embed, r:link, o:relid, ...).
bool isRelationshipReference(const QXmlStreamAttribute &attribute)
{
    return attribute.namespaceUri() == NsR ||
           attribute.namespaceUri() ==
               u"http://purl.oclc.org/ooxml/officeDocument/relationships"_s ||
           (attribute.namespaceUri() == NsOffice && attribute.name() == u"relid"_s);
}

// An attribute of a VML element (v:, o:, w10:, ...) that names a file or an
// address instead of a relationship: Word fetches the picture, fill or
// stroke from there when it shows the part, a UNC path with the reader's
// Windows credentials. Known ones by name, any other by its value.
bool vmlNamesOutside(const QXmlStreamReader &reader, const QXmlStreamAttribute &attribute)
{
    if (!reader.namespaceUri().startsWith(u"urn:schemas-microsoft-com:"_s))
        return false;
    static const QStringList names = {u"src"_s, u"href"_s, u"althref"_s};
    static const QRegularExpression address(
        u"^\\s*(?:[\\\\/]{2}|[a-z]:[\\\\/]|[a-z][a-z0-9+.-]*://|"
        u"(?:file|https?|ftp|mhtml|smb|ms-[a-z-]+|javascript|vbscript|data|res|its|mk):)"_s,
        QRegularExpression::CaseInsensitiveOption);
    return names.contains(attribute.name().toString(), Qt::CaseInsensitive) ||
           address.match(attribute.value()).hasMatch();
}

bool isFieldQuote(QChar c)
{
    return c == u'"' || c == QChar(0x201C) || c == QChar(0x201D);
}

// Whether a field instruction makes Word read a file or an address when it
// updates the field, which the report asks it to do on opening. The kind is
// the instruction's first word, quoted or not; any later word outside quotes
// counts as well, so that an instruction pieced together from tracked
// changes does not hide one. A quoted path or style name never does.
bool fieldFetchesOutside(const QString &instruction)
{
    static const QSet<QString> kinds = {u"INCLUDEPICTURE"_s, u"INCLUDETEXT"_s, u"INCLUDE"_s,
                                        u"LINK"_s,           u"DDE"_s,         u"DDEAUTO"_s,
                                        u"IMPORT"_s,         u"RD"_s,          u"DATABASE"_s};
    static const QRegularExpression nonLetters(u"[^A-Za-z]+"_s);
    bool first = true;
    for (qsizetype i = 0; i < instruction.size();) {
        if (instruction.at(i).isSpace()) {
            ++i;
            continue;
        }
        QString word;
        const bool quoted = isFieldQuote(instruction.at(i));
        if (quoted) {
            for (++i; i < instruction.size() && !isFieldQuote(instruction.at(i)); ++i) {
                if (instruction.at(i) == u'\\' && i + 1 < instruction.size())
                    ++i;
                word += instruction.at(i);
            }
            ++i;
        } else {
            for (; i < instruction.size() && !instruction.at(i).isSpace() &&
                   !isFieldQuote(instruction.at(i));
                 ++i)
                word += instruction.at(i);
        }
        if (first || !quoted) {
            const QStringList pieces = word.split(nonLetters, Qt::SkipEmptyParts);
            for (const QString &piece : pieces) {
                if (kinds.contains(piece.toUpper()))
                    return true;
            }
        }
        first = false;
    }
    return false;
}

// Elements that hold one picture or object as a whole, removed together
// when what they show is not carried over.
bool isPictureHolder(const QXmlStreamReader &reader)
{
    return reader.namespaceUri() == NsW &&
           (reader.name() == u"drawing"_s || reader.name() == u"pict"_s ||
            reader.name() == u"object"_s);
}

// A complex field (fldChar begin ... separate ... end) while its part is read.
struct OpenField
{
    QList<qint64> markers;     // its fldChar elements
    QList<qint64> instruction; // what runs hold between its begin and separate
    QString text;              // of its instruction
    bool inResult = false;
    bool computedKind = false; // a nested field comes before any instruction text
};

// A header or footer of a template, safe to show in the report:
// - Every reference to a relationship not in `kept` is taken out, so that no
//   reference is left dangling: a link (of text or on a picture) loses its
//   r:id and keeps what it is on, a picture that also embeds a kept one
//   loses its r:link, and anything else goes with the drawing, picture or
//   object holding it (or alone, outside one).
// - Fields that read a file or an address when Word updates them
//   (INCLUDEPICTURE, INCLUDETEXT, LINK, DDE, ...) become their last result as
//   plain runs: the instruction and the field markers go, simple or
//   complex. So does a field whose kind is made by a nested field.
// - VML attributes naming a file or an address go.
// Returns false when the part is no well-formed XML or has a document type
// declaration, which no Word part has. `out` is `xml` itself when nothing
// had to go.
bool safeTemplatePart(const QByteArray &xml, const QSet<QString> &kept, QByteArray *out)
{
    // First pass: which elements (counted in document order) go, which go
    // with their content kept, and which lose an attribute.
    QSet<qint64> dropElements;
    QSet<qint64> unwrapElements;
    QHash<qint64, QStringList> dropAttributes; // element -> qualified names
    {
        QXmlStreamReader reader(xml);
        QList<qint64> holders;
        QList<qint64> open;          // the elements read into
        QList<bool> runs;            // for each of them, whether it is a run
        QList<OpenField> fields;     // complex fields read into, innermost last
        qsizetype instructionAt = 0; // depth of the instrText read in, or 0
        const auto closeField = [&] {
            const OpenField field = fields.takeLast();
            if (field.computedKind || fieldFetchesOutside(field.text)) {
                for (const qint64 marker : field.markers)
                    dropElements << marker;
                for (const qint64 content : field.instruction)
                    dropElements << content;
            }
        };
        qint64 element = -1;
        while (!reader.atEnd()) {
            switch (reader.readNext()) {
            case QXmlStreamReader::DTD:
                return false;
            case QXmlStreamReader::StartElement: {
                ++element;
                const bool word = reader.namespaceUri() == NsW;
                // What a run holds inside a field's instruction goes with
                // the field (nested fields too); its run properties stay.
                if (!runs.isEmpty() && runs.last() && !(word && reader.name() == u"rPr"_s)) {
                    for (OpenField &field : fields) {
                        if (!field.inResult)
                            field.instruction << element;
                    }
                }
                if (word && reader.name() == u"fldChar"_s) {
                    const QStringView type = reader.attributes().value(NsW, u"fldCharType"_s);
                    if (type == u"begin"_s) {
                        if (!fields.isEmpty() && !fields.last().inResult &&
                            fields.last().text.trimmed().isEmpty())
                            fields.last().computedKind = true;
                        fields.append(OpenField{});
                        fields.last().markers << element;
                    } else if (!fields.isEmpty() && type == u"separate"_s) {
                        fields.last().markers << element;
                        fields.last().inResult = true;
                    } else if (!fields.isEmpty() && type == u"end"_s) {
                        fields.last().markers << element;
                        closeField();
                    }
                } else if (word && (reader.name() == u"instrText"_s ||
                                    reader.name() == u"delInstrText"_s)) {
                    if (!instructionAt)
                        instructionAt = open.size() + 1;
                } else if (word && reader.name() == u"fldSimple"_s) {
                    if (fieldFetchesOutside(reader.attributes().value(NsW, u"instr"_s).toString()))
                        unwrapElements << element;
                } else if (word && reader.name() == u"fldData"_s && !open.isEmpty() &&
                           unwrapElements.contains(open.last())) {
                    dropElements << element;
                }
                open << element;
                runs << (word && reader.name() == u"r"_s);
                if (isPictureHolder(reader))
                    holders << element;
                const QXmlStreamAttributes attributes = reader.attributes();
                bool keptEmbed = false;
                for (const QXmlStreamAttribute &attribute : attributes)
                    keptEmbed |= isRelationshipReference(attribute) &&
                                 attribute.name() == u"embed"_s &&
                                 kept.contains(attribute.value().toString());
                for (const QXmlStreamAttribute &attribute : attributes) {
                    if (!isRelationshipReference(attribute)) {
                        if (vmlNamesOutside(reader, attribute))
                            dropAttributes[element] << attribute.qualifiedName().toString();
                        continue;
                    }
                    if (kept.contains(attribute.value().toString()))
                        continue;
                    const bool link =
                        attribute.name() == u"id"_s &&
                        ((reader.namespaceUri() == NsW && reader.name() == u"hyperlink"_s) ||
                         (reader.namespaceUri() == NsA &&
                          (reader.name() == u"hlinkClick"_s || reader.name() == u"hlinkHover"_s)));
                    if (link || (attribute.name() == u"link"_s && keptEmbed))
                        dropAttributes[element] << attribute.qualifiedName().toString();
                    else
                        dropElements << (holders.isEmpty() ? element : holders.last());
                }
                break;
            }
            case QXmlStreamReader::Characters:
                if (instructionAt && !fields.isEmpty() && !fields.last().inResult)
                    fields.last().text += reader.text();
                break;
            case QXmlStreamReader::EndElement:
                if (open.size() == instructionAt)
                    instructionAt = 0;
                open.removeLast();
                runs.removeLast();
                if (isPictureHolder(reader))
                    holders.removeLast();
                break;
            default:
                break;
            }
        }
        if (reader.hasError())
            return false;
        // A field left open runs to the end of the part.
        while (!fields.isEmpty())
            closeField();
    }
    if (dropElements.isEmpty() && unwrapElements.isEmpty() && dropAttributes.isEmpty()) {
        *out = xml;
        return true;
    }

    // Second pass: the part again without them, namespace prefixes as they were.
    out->clear();
    QXmlStreamReader reader(xml);
    QXmlStreamWriter writer(out);
    qint64 element = -1;
    int skipping = 0;    // depth inside an element that goes
    QList<bool> written; // for each element read into outside those, whether its tags are written
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++element;
            if (skipping || dropElements.contains(element)) {
                ++skipping;
                continue;
            }
            written << !unwrapElements.contains(element);
            if (!written.last())
                continue;
        } else if (token == QXmlStreamReader::EndElement) {
            if (skipping) {
                --skipping;
                continue;
            }
            if (!written.takeLast())
                continue;
        }
        if (skipping)
            continue;
        switch (token) {
        case QXmlStreamReader::StartDocument:
            if (reader.isStandaloneDocument())
                writer.writeStartDocument(u"1.0"_s, true);
            else
                writer.writeStartDocument();
            break;
        case QXmlStreamReader::StartElement: {
            const QXmlStreamNamespaceDeclarations declarations = reader.namespaceDeclarations();
            for (const QXmlStreamNamespaceDeclaration &declaration : declarations) {
                if (declaration.prefix().isEmpty())
                    writer.writeDefaultNamespace(declaration.namespaceUri().toString());
                else
                    writer.writeNamespace(declaration.namespaceUri().toString(), declaration.prefix().toString());
            }
            if (reader.namespaceUri().isEmpty())
                writer.writeStartElement(reader.name().toString());
            else
                writer.writeStartElement(reader.namespaceUri().toString(), reader.name().toString());
            const QStringList dropped = dropAttributes.value(element);
            const QXmlStreamAttributes attributes = reader.attributes();
            for (const QXmlStreamAttribute &attribute : attributes) {
                if (dropped.contains(attribute.qualifiedName()))
                    continue;
                if (attribute.namespaceUri().isEmpty())
                    writer.writeAttribute(attribute.name().toString(), attribute.value().toString());
                else
                    writer.writeAttribute(attribute.namespaceUri().toString(), attribute.name().toString(),
                                          attribute.value().toString());
            }
            break;
        }
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        default:
            break;
        }
    }
    return !reader.hasError();
}

QString readTemplate(const QString &path, Template *out)
{
    const QString name = QFileInfo(path).fileName();
    out->name = name;
    // Read whole, from a regular file only, before the unzip sees a byte.
    files::FileRead read = files::readRegularFile(path, TemplateLimit);
    if (read.refusal.kind == files::Refusal::Missing)
        return u"The Word template %1 does not exist"_s.arg(path);
    if (!read.ok())
        return u"The Word template %1 %2"_s.arg(name, read.refusal.why());
    QBuffer packed(&read.data);
    packed.open(QIODevice::ReadOnly);
    QuaZip zip(&packed);
    if (!zip.open(QuaZip::mdUnzip))
        return u"The Word template %1 is not a .docx file"_s.arg(name);
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return u"The Word template %1 cannot be read"_s.arg(name);
        const QByteArray data = file.read(TemplateLimit - total + 1);
        total += data.size();
        if (total > TemplateLimit)
            return u"The Word template %1 is too large"_s.arg(name);
        out->files.insert(zip.getCurrentFileName(), data);
    }
    if (zip.getZipError() != UNZ_OK && zip.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        return u"The Word template %1 cannot be read"_s.arg(name);

    const QByteArray styles = out->files.value(u"word/styles.xml"_s);
    if (styles.isEmpty() || !out->styles.setContent(styles, true))
        return u"The Word template %1 has no readable styles"_s.arg(name);

    QDomDocument rels;
    if (rels.setContent(out->files.value(u"word/_rels/document.xml.rels"_s), true)) {
        const QDomNodeList list = rels.elementsByTagNameNS(NsRels, u"Relationship"_s);
        for (int i = 0; i < list.size(); ++i) {
            const QDomElement rel = list.at(i).toElement();
            if (rel.attribute(u"TargetMode"_s) != u"External"_s)
                out->rels.insert(rel.attribute(u"Id"_s),
                                 {rel.attribute(u"Type"_s), wordPart(rel.attribute(u"Target"_s))});
        }
    }
    QDomDocument document;
    if (document.setContent(out->files.value(u"word/document.xml"_s), true)) {
        const QDomElement body = document.documentElement().firstChildElement(u"body"_s);
        const QDomElement sectPr = body.lastChildElement(u"sectPr"_s);
        if (!sectPr.isNull() && sectPr.namespaceURI() == NsW)
            out->sectPr = sectPr;
    }
    return {};
}

// The template's styles with the report's own added where the template has
// no style of that id, so that every style the report names exists.
QByteArray mergedStyles(QDomDocument &styles)
{
    QSet<QString> present;
    QDomElement root = styles.documentElement();
    for (QDomElement style = root.firstChildElement(u"style"_s); !style.isNull();
         style = style.nextSiblingElement(u"style"_s))
        present.insert(style.attributeNS(NsW, u"styleId"_s));
    QDomDocument own;
    own.setContent(defaultStyles(), true);
    for (QDomElement style = own.documentElement().firstChildElement(u"style"_s); !style.isNull();
         style = style.nextSiblingElement(u"style"_s)) {
        if (!present.contains(style.attributeNS(NsW, u"styleId"_s)))
            root.appendChild(styles.importNode(style, true));
    }
    return styles.toByteArray(-1);
}

// An element tree of a template written into the streamed document.
void copyElement(QXmlStreamWriter &x, const QDomElement &element)
{
    x.writeStartElement(element.namespaceURI(), element.localName());
    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.size(); ++i) {
        const QDomAttr attribute = attributes.item(i).toAttr();
        if (attribute.namespaceURI().isEmpty())
            x.writeAttribute(attribute.localName().isEmpty() ? attribute.name() : attribute.localName(),
                             attribute.value());
        else
            x.writeAttribute(attribute.namespaceURI(), attribute.localName(), attribute.value());
    }
    for (QDomNode child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isElement())
            copyElement(x, child.toElement());
        else if (child.isText())
            x.writeCharacters(child.nodeValue());
    }
    x.writeEndElement();
}

struct Relationship
{
    QString id, type, target;
    bool external = false;
};

class DocxWriter
{
public:
    DocxWriter(const Document &document, package::Writer &zip, const Progress &progress, Template *tpl)
        : m_doc(document), m_zip(zip), m_x(zip.xml()), m_progress(document, progress, zip), m_tpl(tpl)
    {
    }

    QString write();

private:
    void prepare();
    void writeSectPr(bool cover);
    bool writeBlocks(const QList<Block> &blocks);
    void writeRunText(const QString &text);
    void writeRun(const Span &span, bool linkStyle);
    void writeSpans(const QList<Span> &spans);
    void writeParagraph(const QString &style, const QList<Span> &spans, const QString &bookmark = {},
                        int numId = 0, int level = 0);
    void writeTable(const Block &block);
    void writePicture(const Block &block);
    void writeTableOfContents(const Block &block);
    QString linkId(const QString &url);
    QByteArray headerXml(bool footer) const;
    QByteArray relsXml() const;
    QByteArray contentTypesXml() const;
    QByteArray coreXml() const;
    QString copyTemplatePart(const QString &source, const QString &part);

    const Document &m_doc;
    package::Writer &m_zip;
    QXmlStreamWriter &m_x;
    writing::BlockProgress m_progress;
    Template *m_tpl;

    QList<Relationship> m_rels;
    QHash<QString, QString> m_linkIds;
    QHash<const Image *, QString> m_imageIds; // image -> relationship id
    QHash<const Image *, QString> m_imageParts;
    QHash<const Block *, QString> m_bookmarks;
    QHash<QString, QString> m_anchorNames; // anchor of the model -> bookmark name
    QList<std::pair<const Block *, QString>> m_headings;
    QStringList m_headerRefs, m_footerRefs; // (type, id) pairs flattened
    QMap<QString, QString> m_overrides;      // part -> content type
    QSet<QString> m_extensions;
    QHash<QString, QString> m_templateParts; // relationship id -> part of the template
    QHash<QString, QString> m_templateIds;   // part of the template -> relationship id
    QHash<QString, QString> m_templateMedia; // picture of the template -> its part in the report
    QString m_themeSource, m_fontsSource;    // parts of the template
    QSet<const Block *> m_contentsTitles;
    int m_numberedLists = 0;
    bool m_inNumbered = false;
    int m_pictures = 0;
    double m_textWidthMm = 0;
};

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
    int heading = 0;
    for (const QList<Block> *blocks : {&m_doc.cover, &m_doc.body}) {
        bool afterContents = false;
        for (qsizetype i = 0; i < blocks->size(); ++i) {
            const Block &block = blocks->at(i);
            // The heading right before the contents is their title, outside
            // the outline, so the contents never list themselves.
            if (block.type == BlockType::Heading && i + 1 < blocks->size() &&
                blocks->at(i + 1).type == BlockType::TableOfContents)
                m_contentsTitles.insert(&block);
            if (block.type == BlockType::TableOfContents)
                afterContents = true;
            if (block.type == BlockType::Heading) {
                const QString name = u"_Toc"_s + QString::number(++heading);
                m_bookmarks.insert(&block, name);
                if (!block.anchor.isEmpty())
                    m_anchorNames.insert(block.anchor, name);
                if (blocks == &m_doc.body && afterContents && block.level <= 3)
                    m_headings << std::pair{&block, name};
            }
            if (block.type == BlockType::Picture && !block.image.png.isEmpty()) {
                ++m_pictures;
                QString name = writing::packageName(block.image.name);
                if (!name.endsWith(u".png"_s, Qt::CaseInsensitive))
                    name += u".png"_s;
                const QString part = u"media/report%1-%2"_s.arg(m_pictures).arg(name);
                const QString id = u"rIdImg"_s + QString::number(m_pictures);
                m_imageIds.insert(&block.image, id);
                m_imageParts.insert(&block.image, part);
                m_rels << Relationship{id, RelBase + u"image"_s, part};
            }
        }
    }

    // Headers and footers: the template's where it has them, else ours.
    // Each part once, however many references share it; references to
    // anything but a header or footer part of the template go.
    if (m_tpl && !m_tpl->sectPr.isNull()) {
        int copied = 0;
        for (QDomElement ref = m_tpl->sectPr.firstChildElement(); !ref.isNull();) {
            const QDomElement next = ref.nextSiblingElement();
            const bool header = ref.localName() == u"headerReference"_s;
            if (!header && ref.localName() != u"footerReference"_s) {
                ref = next;
                continue;
            }
            const auto rel = m_tpl->rels.value(ref.attributeNS(NsR, u"id"_s));
            if (rel.first != RelBase + (header ? u"header"_s : u"footer"_s) || !isHeaderOrFooterPart(rel.second) ||
                !m_tpl->files.contains(rel.second)) {
                m_tpl->sectPr.removeChild(ref);
                ref = next;
                continue;
            }
            QString id = m_templateIds.value(rel.second);
            if (id.isEmpty()) {
                id = u"rIdT"_s + QString::number(++copied);
                const QString part = u"word/t"_s + QFileInfo(rel.second).fileName();
                m_rels << Relationship{id, rel.first, part.mid(5)};
                m_templateParts.insert(id, rel.second);
                m_templateIds.insert(rel.second, id);
                m_overrides.insert(u"/"_s + part, header ? TypeHeader : TypeFooter);
            }
            (header ? m_headerRefs : m_footerRefs) << ref.attributeNS(NsW, u"type"_s, u"default"_s) << id;
            ref.setAttributeNS(NsR, u"r:id"_s, id);
            ref = next;
        }
    }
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
    if (m_tpl) {
        for (auto it = m_tpl->rels.cbegin(); it != m_tpl->rels.cend(); ++it) {
            const QString type = it.value().first;
            const QString part = it.value().second;
            if (!m_tpl->files.contains(part))
                continue;
            // Theme and fonts only from their own places, and one of each.
            static const QRegularExpression themePart(u"^word/theme/[A-Za-z0-9_-]+\\.xml$"_s);
            if (type == RelBase + u"theme"_s && m_themeSource.isEmpty() && themePart.match(part).hasMatch()) {
                m_themeSource = part;
                m_rels << Relationship{u"rIdTheme"_s, type, u"theme/theme1.xml"_s};
                m_overrides.insert(u"/word/theme/theme1.xml"_s,
                                   u"application/vnd.openxmlformats-officedocument.theme+xml"_s);
            } else if (type == RelBase + u"fontTable"_s && m_fontsSource.isEmpty() &&
                       part == u"word/fontTable.xml"_s) {
                m_fontsSource = part;
                m_rels << Relationship{u"rIdFonts"_s, type, u"fontTable.xml"_s};
                m_overrides.insert(u"/word/fontTable.xml"_s,
                                   u"application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"_s);
            }
        }
    }
    m_textWidthMm = writing::textWidthMm(m_doc.pageSize);
    if (m_tpl && !m_tpl->sectPr.isNull()) {
        const QDomElement size = m_tpl->sectPr.firstChildElement(u"pgSz"_s);
        const QDomElement margins = m_tpl->sectPr.firstChildElement(u"pgMar"_s);
        const double width = size.attributeNS(NsW, u"w"_s).toDouble() -
                             margins.attributeNS(NsW, u"left"_s).toDouble() -
                             margins.attributeNS(NsW, u"right"_s).toDouble();
        if (width > 1000)
            m_textWidthMm = width / TwipsPerMm;
    }
}

// The cover's section has no header or footer; the body's has them. With a
// template both take its page layout.
void DocxWriter::writeSectPr(bool cover)
{
    if (m_tpl && !m_tpl->sectPr.isNull()) {
        QDomElement sectPr = m_tpl->sectPr.cloneNode(true).toElement();
        for (QDomElement child = sectPr.firstChildElement(); !child.isNull();) {
            const QDomElement next = child.nextSiblingElement();
            const QString name = child.localName();
            const bool reference = name == u"headerReference"_s || name == u"footerReference"_s;
            // Unresolved references of the template go, and so does anything
            // else naming one of its relationships (printer settings): the
            // cover keeps none.
            if ((reference && (cover || !child.attributeNS(NsR, u"id"_s).startsWith(u"rIdT"_s))) ||
                (!reference && child.hasAttributeNS(NsR, u"id"_s)) || name == u"type"_s ||
                (cover && name == u"titlePg"_s))
                sectPr.removeChild(child);
            child = next;
        }
        if (!cover) {
            // References the template did not have come from the report.
            QDomElement first = sectPr.firstChildElement();
            auto addRef = [&](const QString &element, const QString &type, const QString &id) {
                QDomElement ref = sectPr.ownerDocument().createElementNS(NsW, u"w:"_s + element);
                ref.setAttributeNS(NsW, u"w:type"_s, type);
                ref.setAttributeNS(NsR, u"r:id"_s, id);
                sectPr.insertBefore(ref, first);
            };
            if (!m_headerRefs.at(1).startsWith(u"rIdT"_s))
                addRef(u"headerReference"_s, m_headerRefs.at(0), m_headerRefs.at(1));
            if (!m_footerRefs.at(1).startsWith(u"rIdT"_s))
                addRef(u"footerReference"_s, m_footerRefs.at(0), m_footerRefs.at(1));
        }
        copyElement(m_x, sectPr);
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
    const QString text = package::xmlSafe(raw);
    qsizetype start = 0;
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
    if (linkStyle || span.bold || span.italic || span.monospace || span.color.isValid() ||
        span.background.isValid()) {
        m_x.writeStartElement(u"w:rPr"_s);
        if (linkStyle || span.monospace) {
            m_x.writeEmptyElement(u"w:rStyle"_s);
            m_x.writeAttribute(u"w:val"_s, linkStyle ? u"Hyperlink"_s : u"VerbatimChar"_s);
        }
        if (linkStyle && span.monospace) {
            m_x.writeEmptyElement(u"w:rFonts"_s);
            m_x.writeAttribute(u"w:ascii"_s, u"Liberation Mono"_s);
            m_x.writeAttribute(u"w:hAnsi"_s, u"Liberation Mono"_s);
        }
        if (span.bold)
            m_x.writeEmptyElement(u"w:b"_s);
        if (span.italic)
            m_x.writeEmptyElement(u"w:i"_s);
        if (span.color.isValid()) {
            m_x.writeEmptyElement(u"w:color"_s);
            m_x.writeAttribute(u"w:val"_s, hex(span.color));
        }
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
            writeRun(span, false);
        }
    }
}

void DocxWriter::writeParagraph(const QString &style, const QList<Span> &spans, const QString &bookmark,
                                int numId, int level)
{
    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    m_x.writeEmptyElement(u"w:pStyle"_s);
    m_x.writeAttribute(u"w:val"_s, style);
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

void DocxWriter::writeTable(const Block &block)
{
    const int columns = writing::columnCount(block.table);
    if (columns == 0)
        return;
    const QList<double> widths = writing::columnWidths(block.table, columns);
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
    m_x.writeEmptyElement(u"w:tblW"_s);
    m_x.writeAttribute(u"w:w"_s, u"5000"_s);
    m_x.writeAttribute(u"w:type"_s, u"pct"_s);
    m_x.writeEmptyElement(u"w:tblLayout"_s);
    m_x.writeAttribute(u"w:type"_s, u"fixed"_s);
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
        const bool header = r == 0 && block.table.headerRow;
        const QList<Cell> &row = block.table.rows.at(r);
        m_x.writeStartElement(u"w:tr"_s);
        m_x.writeStartElement(u"w:trPr"_s);
        m_x.writeEmptyElement(u"w:cantSplit"_s);
        if (header)
            m_x.writeEmptyElement(u"w:tblHeader"_s);
        m_x.writeEndElement();
        for (int c = 0; c < columns; ++c) {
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
            writeParagraph(header ? u"TableHeading"_s : u"TableContents"_s, cell.spans);
            m_x.writeEndElement();
        }
        m_x.writeEndElement();
    }
    m_x.writeEndElement();
    // Two tables in a row would merge into one.
    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    m_x.writeEmptyElement(u"w:spacing"_s);
    m_x.writeAttribute(u"w:after"_s, u"0"_s);
    m_x.writeEndElement();
    m_x.writeEndElement();
}

void DocxWriter::writePicture(const Block &block)
{
    const QString id = m_imageIds.value(&block.image);
    if (id.isEmpty())
        return;
    const QSizeF size = writing::pictureSizeMm(block.image);
    const QString cx = QString::number(qRound64(size.width() * EmuPerMm));
    const QString cy = QString::number(qRound64(size.height() * EmuPerMm));
    const QString number = id.mid(6);
    const QString name = package::xmlSafe(block.image.name);
    const QString description = package::xmlSafe(block.image.description);

    m_x.writeStartElement(u"w:p"_s);
    m_x.writeStartElement(u"w:pPr"_s);
    m_x.writeEmptyElement(u"w:pStyle"_s);
    m_x.writeAttribute(u"w:val"_s, u"Figure"_s);
    m_x.writeEndElement();
    m_x.writeStartElement(u"w:r"_s);
    m_x.writeStartElement(u"w:drawing"_s);
    m_x.writeStartElement(u"wp:inline"_s);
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
    if (!block.spans.isEmpty())
        writeParagraph(u"TOCHeading"_s, block.spans);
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
    auto begin = [&]() {
        fieldChar(u"begin"_s);
        m_x.writeStartElement(u"w:r"_s);
        m_x.writeStartElement(u"w:instrText"_s);
        m_x.writeAttribute(u"xml:space"_s, u"preserve"_s);
        m_x.writeCharacters(u" TOC \\o \"1-3\" \\h \\z \\u "_s);
        m_x.writeEndElement();
        m_x.writeEndElement();
        fieldChar(u"separate"_s);
        begun = true;
    };
    for (const auto &[heading, bookmark] : std::as_const(m_headings)) {
        paragraphStart(u"TOC"_s + QString::number(qBound(1, heading->level, 3)));
        if (!begun)
            begin();
        m_x.writeStartElement(u"w:hyperlink"_s);
        m_x.writeAttribute(u"w:anchor"_s, bookmark);
        m_x.writeAttribute(u"w:history"_s, u"1"_s);
        m_x.writeStartElement(u"w:r"_s);
        writeRunText(writing::spansText(heading->spans));
        m_x.writeEndElement();
        m_x.writeEndElement();
        m_x.writeEndElement();
    }
    paragraphStart(u"TOC1"_s);
    if (!begun)
        begin();
    fieldChar(u"end"_s);
    m_x.writeEndElement();
}

bool DocxWriter::writeBlocks(const QList<Block> &blocks)
{
    m_inNumbered = false;
    for (const Block &block : blocks) {
        if (!m_progress.tick())
            return false;
        if (writing::isClosingBreak(blocks, block))
            break;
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
        case BlockType::Heading:
            writeParagraph(m_contentsTitles.contains(&block) ? u"TOCHeading"_s
                                                             : u"Heading"_s + QString::number(qBound(1, block.level, 3)),
                           block.spans, m_bookmarks.value(&block));
            break;
        case BlockType::BulletItem:
            writeParagraph(u"ListParagraph"_s, block.spans, {}, 1, qBound(0, block.level - 1, 8));
            break;
        case BlockType::NumberedItem:
            if (!m_inNumbered)
                ++m_numberedLists;
            m_inNumbered = true;
            writeParagraph(u"ListParagraph"_s, block.spans, {}, m_numberedLists + 1, qBound(0, block.level - 1, 8));
            break;
        case BlockType::Code: {
            const QStringList lines = writing::codeLines(block);
            for (const QString &line : lines) {
                Span span;
                span.text = line;
                writeParagraph(u"SourceCode"_s, {span});
            }
            break;
        }
        case BlockType::Table:
            writeTable(block);
            break;
        case BlockType::Picture:
            writePicture(block);
            break;
        case BlockType::TableOfContents:
            writeTableOfContents(block);
            break;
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
        text(u"Page "_s);
        field(u" PAGE "_s);
        text(u" of "_s);
        field(u" NUMPAGES "_s);
    } else {
        text(package::xmlSafe(writing::pageHeader(m_doc)));
    }
    x.writeEndDocument();
    return out;
}

QByteArray DocxWriter::relsXml() const
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeStartElement(u"Relationships"_s);
    x.writeDefaultNamespace(NsRels);
    for (const Relationship &rel : m_rels) {
        x.writeEmptyElement(u"Relationship"_s);
        x.writeAttribute(u"Id"_s, rel.id);
        x.writeAttribute(u"Type"_s, rel.type);
        x.writeAttribute(u"Target"_s, rel.target);
        if (rel.external)
            x.writeAttribute(u"TargetMode"_s, u"External"_s);
    }
    x.writeEndDocument();
    return out;
}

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

// A header or footer of the template as `part`, with only its relationships
// to pictures in word/media/ (each picture written once, however many parts
// show it, and never over one of the report's own).
QString DocxWriter::copyTemplatePart(const QString &source, const QString &part)
{
    QDomDocument rels;
    rels.setContent(m_tpl->files.value(u"word/_rels/"_s + QFileInfo(source).fileName() + u".rels"_s), true);
    QList<Relationship> kept;
    QSet<QString> keptIds;
    const QDomNodeList list = rels.elementsByTagNameNS(NsRels, u"Relationship"_s);
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement rel = list.at(i).toElement();
        const QString id = rel.attribute(u"Id"_s);
        const QString media = templateMedia(rel);
        if (id.isEmpty() || keptIds.contains(id) || media.isEmpty() || !m_tpl->files.contains(media))
            continue;
        QString target = m_templateMedia.value(media);
        if (target.isEmpty()) {
            QSet<QString> taken; // in lower case: Word compares part names so
            for (const QString &own : std::as_const(m_imageParts))
                taken << u"word/"_s.append(own).toLower();
            for (const QString &other : std::as_const(m_templateMedia))
                taken << other.toLower();
            target = media;
            for (int n = 1; taken.contains(target.toLower()); ++n)
                target = u"word/media/t%1-%2"_s.arg(n).arg(QFileInfo(media).fileName());
            m_templateMedia.insert(media, target);
            m_extensions << QFileInfo(target).suffix().toLower();
            if (!m_zip.add(target, m_tpl->files.value(media)))
                return m_zip.error();
        }
        kept << Relationship{id, rel.attribute(u"Type"_s), target.mid(5)};
        keptIds << id;
    }

    QByteArray xml;
    if (!safeTemplatePart(m_tpl->files.value(source), keptIds, &xml))
        return u"The Word template %1 has a header or footer that cannot be read (%2)"_s.arg(m_tpl->name, source);
    if (!m_zip.add(part, xml))
        return m_zip.error();
    if (kept.isEmpty())
        return {};
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeStartElement(u"Relationships"_s);
    x.writeDefaultNamespace(NsRels);
    for (const Relationship &rel : std::as_const(kept)) {
        x.writeEmptyElement(u"Relationship"_s);
        x.writeAttribute(u"Id"_s, rel.id);
        x.writeAttribute(u"Type"_s, rel.type);
        x.writeAttribute(u"Target"_s, rel.target);
    }
    x.writeEndDocument();
    if (!m_zip.add(u"word/_rels/"_s + QFileInfo(part).fileName() + u".rels"_s, out))
        return m_zip.error();
    return {};
}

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
    writeSectPr(true);
    m_x.writeEndElement();
    m_x.writeEndElement();
    if (!writeBlocks(m_doc.body))
        return m_progress.failure();
    writeSectPr(false);
    m_x.writeEndDocument();
    if (!m_zip.endPart())
        return m_zip.error();

    // What the template lends: header and footer parts with their own
    // pictures, theme and fonts.
    if (m_tpl) {
        for (const Relationship &rel : std::as_const(m_rels)) {
            if (!rel.id.startsWith(u"rIdT"_s))
                continue;
            const QString failure = copyTemplatePart(m_templateParts.value(rel.id), u"word/"_s + rel.target);
            if (!failure.isEmpty())
                return failure;
        }
        if ((!m_themeSource.isEmpty() && !m_zip.add(u"word/theme/theme1.xml"_s, m_tpl->files.value(m_themeSource))) ||
            (!m_fontsSource.isEmpty() && !m_zip.add(u"word/fontTable.xml"_s, m_tpl->files.value(m_fontsSource))))
            return m_zip.error();
    }

    for (auto it = m_imageParts.cbegin(); it != m_imageParts.cend(); ++it) {
        if (!m_zip.add(u"word/"_s + it.value(), it.key()->png, true))
            return m_zip.error();
    }
    const bool ownHeader = m_headerRefs.value(1) == u"rIdHeader"_s;
    const bool ownFooter = m_footerRefs.value(1) == u"rIdFooter"_s;
    if ((ownHeader && !m_zip.add(u"word/header1.xml"_s, headerXml(false))) ||
        (ownFooter && !m_zip.add(u"word/footer1.xml"_s, headerXml(true))) ||
        !m_zip.add(u"word/styles.xml"_s, m_tpl ? mergedStyles(m_tpl->styles) : defaultStyles()) ||
        !m_zip.add(u"word/numbering.xml"_s, numberingXml(m_numberedLists)) ||
        !m_zip.add(u"word/settings.xml"_s, settingsXml()) ||
        !m_zip.add(u"word/_rels/document.xml.rels"_s, relsXml()) ||
        !m_zip.add(u"docProps/core.xml"_s, coreXml()) ||
        !m_zip.add(u"_rels/.rels"_s,
                   R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/></Relationships>)") ||
        !m_zip.add(u"[Content_Types].xml"_s, contentTypesXml()))
        return m_zip.error();
    return m_progress.commit();
}

} // namespace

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
        const QString problem = readTemplate(wordTemplate, &tpl);
        if (!problem.isEmpty())
            return failed(problem);
    }
    package::Writer zip(file);
    DocxWriter writer(document, zip, progress, wordTemplate.isEmpty() ? nullptr : &tpl);
    const QString failure = writer.write();
    if (!failure.isEmpty())
        return failed(failure);
    if (error)
        error->clear();
    return true;
}

} // namespace report
