// Company report templates filled from a Selection: fields replaced in the
// run where the tag starts, blocks repeating paragraphs, table rows and
// parts of a paragraph, the rest of the package as the template has it, and
// the result opened by LibreOffice.
#include "report/templatecheck.h"
#include "report/templatefields.h"
#include "report/templatefill.h"
#include "report/templatereader.h"
#include "report/templatevalues.h"
#include "support/docxsupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

using namespace report::templates;
using namespace Qt::StringLiterals;

namespace {

// Names a value is hostile to XML with.
const QString Client = u"ACME <&> \"]]>\" Ünïcødé"_s;
// The title carries XML-special characters, including the CDATA terminator, so every test that
// prints or reads back titles also checks escaping; it sorts first because its finding is rated
// High.
const QString FirstTitle = u"SQL injection in <login> & ]]> straße"_s;
const QString SecondTitle = u"Weak TLS ciphers"_s;

// Builds one issue whose score follows from its severity: "High" gives 8.1 and any other severity
// gives 5.3. The tests compare these numbers against filled ratings such as "Rated High (8.1)".
store::Issue issue(const QString &title, const QString &severity, const QString &hosts,
                   const QString &impact)
{
    store::Issue row;
    row.title = title;
    row.severity = severity;
    row.score = severity == u"High"_s ? u"8.1"_s : u"5.3"_s;
    row.vector = u"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:N"_s;
    row.hosts = hosts;
    row.impact = impact;
    // The embedded newline lets the rich-field cases check that a break stays inside one paragraph
    // instead of splitting it.
    row.description = u"First line of "_s + severity + u"\nSecond line"_s;
    return row;
}

// Fills the report input every test starts from. withFindings false leaves titles empty, which the
// inverted-block and empty-table cases rely on.
report::ReportInput input(bool withFindings = true)
{
    report::ReportInput input;
    if (withFindings) {
        // The Medium issue is appended before the High one, so the filler has to reorder by rating
        // for "1." to be the High finding.
        for (const store::Issue &row :
             {issue(SecondTitle, u"Medium"_s, u"10.0.0.7 :443/tcp"_s, QString()),
              issue(FirstTitle, u"High"_s, u"10.0.0.5 :443/tcp\n10.0.0.6"_s, u"Data loss"_s)})
            input.data.titles.append({row.title, {row}});
    }
    input.data.clientName = Client;
    input.data.scope = u"10.0.0.5 :443/tcp\n10.0.0.6\n"_s;
    input.settings.author = u"Tess Ter"_s;
    input.engagement.testers = u"Ann\nBob"_s;
    // The header checks in filled() expect this date as year-month-day joined by dashes.
    input.date = QDate(2026, 12, 13);
    return input;
}

// A template written as a list of paragraphs: pieces split by '|' are runs
// of their own (every other one bold, as spell checking and formatting
// split a tag); "ROW:" lines are table rows, their cells split by ';'.
QByteArray escapedXml(const QString &text)
{
    // Escapes <, >, & and double quotes before text goes into a w:t or text:p, so Client and
    // FirstTitle are stored in the template as entities.
    return text.toHtmlEscaped().toUtf8();
}

// A line starting with '@' is numbered as Word numbers paragraphs and holds
// a bookmark.
QByteArray docxParagraph(QString line)
{
    // A plain paragraph starts with a revision id and a Normal style. The '@' form replaces that
    // whole opening, dropping the style, with a w14:paraId and an empty bookmark.
    // copiesNumberedOnce counts both.
    QByteArray xml = R"(<w:p w:rsidR="00D51A2C"><w:pPr><w:pStyle w:val="Normal"/></w:pPr>)";
    if (line.startsWith(u'@')) {
        line.remove(0, 1);
        xml =
            R"(<w:p w14:paraId="1A2B3C4D" w14:textId="77777777"><w:bookmarkStart w:id="0" w:name="here"/><w:bookmarkEnd w:id="0"/>)";
    }
    const QStringList pieces = line.split(u'|');
    for (int i = 0; i < pieces.size(); ++i)
        xml += (i % 2 ? "<w:r><w:rPr><w:b/></w:rPr><w:t>"_ba
                      : R"(<w:r w:rsidRPr="00AA"><w:t xml:space="preserve">)"_ba) +
               escapedXml(pieces.at(i)) + "</w:t></w:r>";
    return xml + "</w:p>";
}

QByteArray odtParagraph(const QString &line)
{
    // The ODT counterpart of docxParagraph: even pieces are bare text in the paragraph, and odd
    // pieces go into spans of the bold automatic style T1 that writeTemplate declares.
    QByteArray xml = R"(<text:p text:style-name="P1">)";
    const QStringList pieces = line.split(u'|');
    for (int i = 0; i < pieces.size(); ++i)
        xml += i % 2 ? R"(<text:span text:style-name="T1">)" + escapedXml(pieces.at(i)) +
                           "</text:span>"
                     : escapedXml(pieces.at(i));
    return xml + "</text:p>";
}

// Turns template lines into body XML for either format. Consecutive "ROW:" lines share one table
// that opens at the first row and closes at the next non-row line or at the end. A "LIST:" line is
// its own list in ODT but only a plain paragraph in DOCX.
QByteArray body(Format format, const QStringList &lines)
{
    const bool docx = format == Format::Docx;
    QByteArray xml;
    bool inTable = false;
    for (const QString &line : lines) {
        // A row line never hits the LIST check, since that check also requires !row.
        const bool row = line.startsWith(u"ROW:"_s);
        if (row && !inTable)
            xml +=
                docx
                    ? R"(<w:tbl><w:tblPr><w:tblW w:w="0" w:type="auto"/></w:tblPr>)"_ba
                    : R"(<table:table table:name="T"><table:table-column table:number-columns-repeated="3"/>)"_ba;
        // The table must be closed before a following paragraph is written, or the paragraph would
        // land inside w:tbl or table:table.
        if (!row && inTable)
            xml += docx ? "</w:tbl>"_ba : "</table:table>"_ba;
        // Tracking inTable here, before the branches, is what merges back-to-back rows into one
        // table.
        inTable = row;
        if (!row && line.startsWith(u"LIST:"_s)) { // an item of a list of its own
            // mid(5) strips the "LIST:" prefix. The ODT list wrapper is what refusedBlocks uses to
            // put a block opener at a different level from its closer.
            xml += docx ? docxParagraph(line.mid(5))
                        : "<text:list><text:list-item>" + odtParagraph(line.mid(5)) +
                              "</text:list-item></text:list>";
            continue;
        }
        if (!row) {
            xml += docx ? docxParagraph(line) : odtParagraph(line);
            continue;
        }
        xml += docx ? R"(<w:tr w:rsidR="00AB12CD">)"_ba : "<table:table-row>"_ba;
        // mid(4) strips "ROW:"; each ';'-separated cell becomes one paragraph inside its own cell.
        // The ODT table declares three columns whatever the cell count.
        for (const QString &cell : line.mid(4).split(u';'))
            xml += docx ? R"(<w:tc><w:tcPr><w:tcW w:w="3000" w:type="dxa"/></w:tcPr>)" +
                              docxParagraph(cell) + "</w:tc>"
                        : R"(<table:table-cell office:value-type="string">)" + odtParagraph(cell) +
                              "</table:table-cell>";
        xml += docx ? "</w:tr>"_ba : "</table:table-row>"_ba;
    }
    if (inTable)
        xml += docx ? "</w:tbl>"_ba : "</table:table>"_ba;
    return xml;
}

// w14 is declared because '@' paragraphs carry w14:paraId and w14:textId. r is needed for the
// header and footer references in sectPr.
const QByteArray WordNamespaces =
    R"(xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml")";

// Wraps content in a namespaced Word root element such as w:document, w:hdr or w:ftr, behind an
// XML declaration.
QByteArray wordPart(const char *root, const QByteArray &content)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:"_ba + root + " " +
           WordNamespaces + ">" + content + "</w:" + root + ">";
}

// The package content types: defaults for .rels and .xml parts, plus overrides that mark the
// document, header and footer parts.
const QByteArray ContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/header1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/>)"
    R"(<Override PartName="/word/footer1.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml"/>)"
    R"(</Types>)";

// A template of `lines` in the body and one line each in the page header and footer.
bool writeTemplate(Format format, const QString &path, const QStringList &lines,
                   const QString &header = u"Header"_s, const QString &footer = u"Footer"_s)
{
    // The body is built once and placed in document.xml or content.xml. Header and footer go
    // through the same paragraph builders, so tags in them are split into runs in the same way.
    const QByteArray content = body(format, lines);
    if (format == Format::Docx) {
        // A relationship template whose %1, %2 and %3 placeholders are replaced on a fresh
        // QByteArray copy each time, so the constant itself is never modified.
        const QByteArray rel =
            R"(<Relationship Id="%1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/%2" Target="%3"/>)";
        // The DOCX package holds the root relationship to word/document.xml. The document's sectPr
        // points at rId10 and rId11, which word/_rels/document.xml.rels maps to header1.xml and
        // footer1.xml.
        return docxsupport::writeZip(
            path,
            {{u"[Content_Types].xml"_s, ContentTypes},
             {u"_rels/.rels"_s,
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                  QByteArray(rel)
                      .replace("%1", "rId1")
                      .replace("%2", "officeDocument")
                      .replace("%3", "word/document.xml") +
                  "</Relationships>"},
             {u"word/document.xml"_s,
              wordPart(
                  "document",
                  "<w:body>" + content +
                      R"(<w:sectPr><w:headerReference w:type="default" r:id="rId10"/>)"
                      R"(<w:footerReference w:type="default" r:id="rId11"/></w:sectPr></w:body>)")},
             {u"word/_rels/document.xml.rels"_s,
              R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)" +
                  QByteArray(rel)
                      .replace("%1", "rId10")
                      .replace("%2", "header")
                      .replace("%3", "header1.xml") +
                  QByteArray(rel)
                      .replace("%1", "rId11")
                      .replace("%2", "footer")
                      .replace("%3", "footer1.xml") +
                  "</Relationships>"},
             {u"word/header1.xml"_s, wordPart("hdr", docxParagraph(header))},
             {u"word/footer1.xml"_s, wordPart("ftr", docxParagraph(footer))}});
    }
    // The ODT namespaces, shared by content.xml and styles.xml. fo is needed for the bold
    // font-weight of style T1.
    const QByteArray namespaces =
        R"(xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
        R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" )"
        R"(xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" )"
        R"(xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" )"
        R"(xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0")";
    // mimetype is the first entry given to writeZip. untouchedOutsideTags checks that the filled
    // package keeps it first and stored. Header and footer live in the Standard master page of
    // styles.xml, so that part's paragraph list is header then footer.
    return docxsupport::writeZip(
        path,
        {{u"mimetype"_s, "application/vnd.oasis.opendocument.text"},
         {u"META-INF/manifest.xml"_s,
          R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
          R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
          R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/>)"
          R"(<manifest:file-entry manifest:full-path="styles.xml" manifest:media-type="text/xml"/></manifest:manifest>)"},
         {u"content.xml"_s,
          R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content )" + namespaces +
              R"( office:version="1.3"><office:automatic-styles><style:style style:name="T1" style:family="text">)"
              R"(<style:text-properties fo:font-weight="bold"/></style:style></office:automatic-styles>)"
              R"(<office:body><office:text>)" +
              content + "</office:text></office:body></office:document-content>"},
         {u"styles.xml"_s,
          R"(<?xml version="1.0" encoding="UTF-8"?><office:document-styles )" + namespaces +
              R"( office:version="1.3"><office:automatic-styles><style:page-layout style:name="pm1"/></office:automatic-styles>)"
              R"(<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"><style:header>)" +
              odtParagraph(header) + "</style:header><style:footer>" + odtParagraph(footer) +
              "</style:footer></style:master-page></office:master-styles></"
              "office:document-styles>"}});
}

QString extension(Format format)
{
    return format == Format::Docx ? u".docx"_s : u".odt"_s;
}

// The template at `path` filled from `input` into `out`: empty, or why not.
QString fillFile(const QString &path, const QString &out, const report::ReportInput &input)
{
    // Runs the whole pipeline in order: read the template, check it, fill it with values from the
    // input, then write the package. Only a read failure gets the "refused: " prefix, and nothing
    // is written unless fill returns parts.
    Template tpl;
    QString error = readTemplate(path, &tpl);
    if (!error.isEmpty())
        return u"refused: "_s + error;
    const Check check = checkTemplate(tpl);
    const auto parts = fill(tpl, check, templateValues(input), &error);
    if (!parts)
        return error;
    if (!writeFilled(tpl.format, *parts, out, &error))
        return error;
    return {};
}

// The text of each paragraph of a filled package's parts, read back.
QMap<QString, QStringList> paragraphs(const QString &path)
{
    // A package that cannot be read comes back as a single "refused" entry, which callers test for
    // before comparing texts.
    Template tpl;
    const QString refusal = readTemplate(path, &tpl);
    if (!refusal.isEmpty())
        return {{u"refused"_s, {refusal}}};
    QMap<QString, QStringList> texts;
    // Keys are part names, for example word/header1.xml, and each list keeps the part's paragraph
    // order.
    for (const TextPart &part : tpl.parts) {
        for (const Paragraph &paragraph : part.paragraphs)
            texts[part.name] << paragraph.text;
    }
    return texts;
}

QString bodyPart(Format format)
{
    return format == Format::Docx ? u"word/document.xml"_s : u"content.xml"_s;
}

// Every name of a value tree, however deep.
void namesOf(const Values &values, QSet<QString> *names)
{
    for (auto it = values.values.cbegin(); it != values.values.cend(); ++it) {
        names->insert(it.key());
        for (const Values &item : it.value().items)
            namesOf(item, names);
    }
}

// One fill scenario: template body lines, whether the input has findings, and the body paragraph
// texts expected after filling.
struct Case
{
    QString name;
    QStringList lines;
    bool withFindings;
    QStringList expected;
};

// Templates of every kind of tag and block, with the paragraphs they fill to.
QList<Case> cases()
{
    // Worked examples: "{{! a note }}" fills to nothing, and "{|{author}}" is a tag split after
    // its first brace. In "row loop over two rows" the block opens in row one and closes in row
    // two, so both rows repeat per scope entry: 2 entries × 2 rows × 3 cells = 12 cells. Block
    // markers alone in a paragraph leave no paragraph behind.
    return {
        {u"fields split over runs"_s,
         QStringList{
             u"Report for {{cli|ent}} by {|{author}}, {{! a note }}tested by {{engagement.testers}}"_s},
         true, QStringList{u"Report for "_s + Client + u" by Tess Ter, tested by Ann\nBob"_s}},
        {u"block over paragraphs"_s,
         QStringList{
             u"Findings:"_s, u"{{#findings}}"_s, u"{{finding.number}}. {{finding.|title}}"_s,
             u"Rated {{finding.rating}} ({{finding.score}})"_s, u"{{/findings}}"_s, u"End"_s},
         true,
         QStringList{u"Findings:"_s, u"1. "_s + FirstTitle, u"Rated High (8.1)"_s,
                     u"2. "_s + SecondTitle, u"Rated Medium (5.3)"_s, u"End"_s}},
        {u"row loop with hosts inside"_s,
         QStringList{
             u"ROW:No.;Title;Hosts"_s,
             u"ROW:{{#findings}}{{finding.number}};{{finding.title}};{{#hosts}}{{host.host}} {{/hosts}}{{/findings}}"_s,
             u"After"_s},
         true,
         QStringList{u"No."_s, u"Title"_s, u"Hosts"_s, u"1"_s, FirstTitle, u"10.0.0.5 10.0.0.6 "_s,
                     u"2"_s, SecondTitle, u"10.0.0.7 "_s, u"After"_s}},
        {u"row loop over two rows"_s,
         QStringList{u"ROW:{{#scope}}{{entry.host}};x;{{entry.port}}"_s, u"ROW:a;b;{{/scope}}"_s},
         true,
         QStringList{u"10.0.0.5"_s, u"x"_s, u"443"_s, u"a"_s, u"b"_s, QString(), u"10.0.0.6"_s,
                     u"x"_s, QString(), u"a"_s, u"b"_s, QString()}},
        {u"row loops over the same row"_s,
         QStringList{u"ROW:{{#findings}}{{#finding.cvss}}{{finding.title}};"
                     u"{{finding.rating}}{{/finding.cvss}}{{/findings}}"_s},
         true, QStringList{FirstTitle, u"High"_s, SecondTitle, u"Medium"_s}},
        {u"inline block"_s,
         QStringList{
             u"Seen: {{#findings}}{{finding.title}}{{^hosts}}-{{/hosts}}; {{/|findings}}end"_s},
         true, QStringList{u"Seen: "_s + FirstTitle + u"; "_s + SecondTitle + u"; end"_s}},
        {u"inverted block, no findings"_s,
         QStringList{u"{{^findings}}No findings{{/findings}}"_s, u"{{#findings}}"_s,
                     u"{{finding.title}}"_s, u"{{/findings}}"_s, u"{{^findings}}"_s,
                     u"Nothing to report for {{client}}."_s, u"{{/findings}}"_s},
         false, QStringList{u"No findings"_s, u"Nothing to report for "_s + Client + u"."_s}},
        {u"table of findings only, no findings"_s,
         QStringList{u"Before"_s, u"ROW:{{#findings}}{{finding.title}};x;y{{/findings}}"_s,
                     u"After"_s},
         false, QStringList{u"Before"_s, u"After"_s}},
        {u"inverted block with findings"_s,
         QStringList{u"{{^findings}}No findings{{/findings}}"_s, u"Total {{counts.total}}"_s,
                     u"{{#if engagement.contact}}Contact {{engagement.contact}}{{/if}}"_s,
                     u"ROW:{{#if engagement.contact}}kept in its cell{{/if}};x"_s},
         true,
         // A paragraph that is one block showing nothing goes, but for the
         // one a table cell keeps.
         QStringList{u"Total 2"_s, QString(), u"x"_s}},
        {u"if and rich fields"_s,
         QStringList{u"{{#findings}}"_s, u"{{finding.title}}"_s, u"{{#if finding.impact}}"_s,
                     u"Impact:"_s, u"{{{finding.impact}}}"_s, u"{{/if}}"_s,
                     u"{{{finding.description}}}"_s, u"{{/findings}}"_s},
         true,
         // Formatted as in the built-in report: a line break stays a break
         // inside one paragraph.
         QStringList{FirstTitle, u"Impact:"_s, u"Data loss"_s, u"First line of High\nSecond line"_s,
                     SecondTitle, u"First line of Medium\nSecond line"_s}},
        {u"findings inside ratings"_s,
         QStringList{u"{{#ratings}}"_s, u"{{rating.name}}: {{rating.count}}"_s, u"{{#findings}}"_s,
                     u"- {{finding.title}}"_s, u"{{/findings}}"_s, u"{{/ratings}}"_s},
         true,
         QStringList{u"High: 1"_s, u"- "_s + FirstTitle, u"Medium: 1"_s, u"- "_s + SecondTitle}},
    };
}

// A PNG of `color`, `width` pixels wide, as a tester's screenshot would be.
QByteArray pngOf(QColor color, int width)
{
    // The height is half the width, so 300 gives 300×150. The two colours and sizes make the red
    // and blue PNGs differ byte for byte, which attachmentsFilled relies on to tell them apart.
    QImage image(width, width / 2, QImage::Format_RGB32);
    image.fill(color);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Writes PNG bytes into png through the buffer; png is returned after the buffer goes out of
    // use.
    image.save(&buffer, "PNG");
    return png;
}

store::Attachment attachment(store::Attachment::Kind kind, const QString &caption,
                             const QByteArray &data)
{
    store::Attachment item;
    item.kind = kind;
    item.caption = caption;
    item.data = data;
    return item;
}

} // namespace

// Each slot ending in _data feeds rows to the slot of the same name without the suffix. Slots that
// touch files create a testsupport::WorkDir first and use relative names such as "in.docx" inside
// it.
class TestTemplateFill : public QObject
{
    Q_OBJECT

private slots:
    void valuesMatchCatalogue();
    void valuesFollowClientReport();
    void filled_data();
    void filled();
    void untouchedOutsideTags_data();
    void untouchedOutsideTags();
    void keepsRunFormatting_data();
    void keepsRunFormatting();
    void copiesNumberedOnce();
    void refusedBlocks_data();
    void refusedBlocks();
    void openedByLibreOffice();
    void formattedFields_data();
    void formattedFields();
    void attachmentsFilled_data();
    void attachmentsFilled();
};

void TestTemplateFill::valuesMatchCatalogue()
{
    // Adds a note, references, evidence and a text attachment so optional values that depend on
    // them also appear among the names.
    report::ReportInput full = input();
    full.notes << report::ReportNote{
        u"Summary"_s, report::NoteSection::ExecutiveSummary, u"<p>All well</p>"_s, {}};
    full.data.titles.first().rows.first().references = u"https://example.com/a\nCVE-2024-0001"_s;
    full.data.titles.first().evidence.items << store::Evidence{};
    full.data.titles.first().evidence.total = 1;
    full.data.titles.last().attachments
        << attachment(store::Attachment::Kind::Text, u"Response"_s, "HTTP/1.1 200 OK");
    QSet<QString> names;
    namesOf(templateValues(full), &names);
    QSet<QString> catalogue;
    for (const Field &entry : fields())
        catalogue << QString::fromLatin1(entry.name);
    // Both set differences must be empty: no value without a catalogue entry, and no catalogue
    // entry the values never produce.
    QCOMPARE(names - catalogue, QSet<QString>());
    QCOMPARE(catalogue - names, QSet<QString>());
}

// The same findings in the same order as the built-in report: by rating,
// numbered from 1, findings below the lowest rating left out when the
// settings say so.
void TestTemplateFill::valuesFollowClientReport()
{
    report::ReportInput in = input();
    Values values = templateValues(in);
    // The High finding, appended second by input(), comes first and gets number 1. Its hosts
    // string has two lines, so two host items.
    const QList<Values> findings = values.values.value(u"findings"_s).items;
    QCOMPARE(findings.size(), 2);
    QCOMPARE(findings.at(0).values.value(u"finding.title"_s).text, FirstTitle);
    QCOMPARE(findings.at(0).values.value(u"finding.number"_s).text, u"1"_s);
    QCOMPARE(findings.at(0).values.value(u"hosts"_s).items.size(), 2);
    QCOMPARE(values.values.value(u"counts.high"_s).text, u"1"_s);
    QCOMPARE(values.values.value(u"hosts.count"_s).text, u"2"_s);
    QCOMPARE(values.values.value(u"ratings"_s).items.size(), 2);

    // With High as the lowest section rating and Omit, the Medium finding drops out of both the
    // list and the counts.
    in.settings.lowestSectionRating = u"High"_s;
    in.settings.belowLowest = report::BelowLowest::Omit;
    values = templateValues(in);
    QCOMPARE(values.values.value(u"findings"_s).items.size(), 1);
    QCOMPARE(values.values.value(u"counts.total"_s).text, u"1"_s);
}

void TestTemplateFill::filled_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("withFindings");
    QTest::addColumn<QStringList>("expected");
    // Each case name becomes the row name, so a failure reports which template failed.
    for (const Case &c : cases())
        QTest::newRow(qPrintable(c.name)) << c.lines << c.withFindings << c.expected;
}

void TestTemplateFill::filled()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, withFindings);
    QFETCH(QStringList, expected);
    testsupport::WorkDir dir;
    // The same lines are filled as DOCX and as ODT, and both must give the same texts. The
    // header's date tag is split over two runs.
    for (const Format format : {Format::Docx, Format::Odt}) {
        const QString in = u"in"_s + extension(format), out = u"out"_s + extension(format);
        QVERIFY(writeTemplate(format, in, lines, u"{{client}} — {{da|te}}"_s,
                              u"Page foot {{title}}"_s));
        const QString error = fillFile(in, out, input(withFindings));
        QVERIFY2(error.isEmpty(), qPrintable(formatName(format) + u": "_s + error));
        // Word and LibreOffice want a row in every table.
        Template filled;
        QCOMPARE(readTemplate(out, &filled), QString());
        // Matches a table element with no w:tr or table:table-row between its start and end tag. A
        // row-only block with no findings must remove the table too, not leave it empty.
        static const QRegularExpression emptyTable(
            u"<(w:tbl|table:table)[ >](?:(?!<w:tr|<table:table-row).)*</(w:tbl|table:table)>"_s);
        QVERIFY(
            !emptyTable.match(QString::fromUtf8(filled.files.value(bodyPart(format)))).hasMatch());
        const QMap<QString, QStringList> texts = paragraphs(out);
        QVERIFY2(!texts.contains(u"refused"_s), qPrintable(texts.value(u"refused"_s).join(u' ')));
        QCOMPARE(texts.value(bodyPart(format)), expected);
        // The footer's {{title}} fills to the fixed report title, and the header's date is the
        // input date.
        const QString header = Client + u" — 2026-12-13"_s;
        const QString footer = u"Page foot Penetration Test Report"_s;
        if (format == Format::Docx) {
            QCOMPARE(texts.value(u"word/header1.xml"_s), QStringList{header});
            QCOMPARE(texts.value(u"word/footer1.xml"_s), QStringList{footer});
        } else {
            // ODT keeps header and footer in one part, styles.xml, so both appear in one list,
            // header first.
            QCOMPARE(texts.value(u"styles.xml"_s), (QStringList{header, footer}));
        }
    }
}

void TestTemplateFill::untouchedOutsideTags_data()
{
    QTest::addColumn<int>("formatNumber");
    QTest::newRow("docx") << int(Format::Docx);
    QTest::newRow("odt") << int(Format::Odt);
}

// Without tags the parts come out as they went in, byte for byte, and the
// package keeps its form: content types untouched, the ODF mimetype first
// and stored.
void TestTemplateFill::untouchedOutsideTags()
{
    QFETCH(int, formatNumber);
    const Format format = Format(formatNumber);
    testsupport::WorkDir dir;
    const QString in = u"in"_s + extension(format), out = u"out"_s + extension(format);
    // The template has bold runs, escaped characters and a table but no tag, so the filler has
    // nothing to change.
    QVERIFY(writeTemplate(format, in, {u"Plain | text & <more>"_s, u"ROW:a;b;c"_s}));
    QCOMPARE(fillFile(in, out, input()), QString());
    Template before, after;
    QCOMPARE(readTemplate(in, &before), QString());
    QCOMPARE(readTemplate(out, &after), QString());
    // Same set of parts, and each part byte-identical to the template's.
    QCOMPARE(after.files.keys(), before.files.keys());
    for (auto it = before.files.cbegin(); it != before.files.cend(); ++it)
        QVERIFY2(after.files.value(it.key()) == it.value(), qPrintable(it.key()));

    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // A ZIP local file header is 30 bytes before the file name, so the first entry's name starts
    // at offset 30. Bytes 8 and 9 hold the little-endian compression method, where 0 means stored.
    const QByteArray head = file.read(64);
    const QByteArray firstName = format == Format::Odt ? "mimetype"_ba : "[Content_Types].xml"_ba;
    QCOMPARE(head.mid(30, firstName.size()), firstName);
    if (format == Format::Odt)
        QCOMPARE(int(head.at(8)) | int(head.at(9)) << 8, 0); // stored
}

void TestTemplateFill::keepsRunFormatting_data()
{
    QTest::addColumn<int>("formatNumber");
    QTest::addColumn<QByteArray>("bold");
    QTest::addColumn<QByteArray>("plain");
    // DOCX: the client's tag is in the bold run, so the escaped value must follow that run's bold
    // properties. The date tag starts in the plain run, so the value lands there, and the bold run
    // that held "te}}" stays with empty text.
    QTest::newRow("docx")
        << int(Format::Docx)
        << R"(<w:rPr><w:b/></w:rPr><w:t xml:space="preserve">ACME &lt;&amp;&gt; "]]&gt;")"_ba
        << R"(<w:t xml:space="preserve">Dated 2026-12-13</w:t></w:r><w:r><w:rPr><w:b/></w:rPr><w:t xml:space="preserve"></w:t>)"_ba;
    // ODT: the client value goes inside the bold T1 span, and the span that held the date tag's
    // tail stays, emptied.
    QTest::newRow("odt") << int(Format::Odt)
                         << R"(<text:span text:style-name="T1">ACME &lt;&amp;&gt; "]]&gt;")"_ba
                         << R"(Dated 2026-12-13<text:span text:style-name="T1"></text:span>)"_ba;
}

// The value goes into the run where its tag starts, with that run's look;
// the pieces of the tag in other runs go, the runs stay.
void TestTemplateFill::keepsRunFormatting()
{
    QFETCH(int, formatNumber);
    QFETCH(QByteArray, bold);
    QFETCH(QByteArray, plain);
    const Format format = Format(formatNumber);
    testsupport::WorkDir dir;
    const QString in = u"in"_s + extension(format), out = u"out"_s + extension(format);
    // The first line puts a whole tag in the bold middle piece. The second splits the date tag
    // across a plain and a bold run.
    QVERIFY(writeTemplate(format, in, {u"For |{{client}}| now"_s, u"Dated {{da|te}}"_s}));
    QCOMPARE(fillFile(in, out, input()), QString());
    Template filled;
    QCOMPARE(readTemplate(out, &filled), QString());
    const QByteArray xml = filled.files.value(bodyPart(format));
    QVERIFY2(xml.contains(bold), xml.constData());
    QVERIFY2(xml.contains(plain), xml.constData());
}

// What Word keeps once per document (a paragraph's number, a bookmark) is
// not repeated with the paragraph that holds it.
void TestTemplateFill::copiesNumberedOnce()
{
    testsupport::WorkDir dir;
    // Both paragraphs inside the block are '@' paragraphs with a paraId and a bookmark, and the
    // block repeats once per finding.
    QVERIFY(writeTemplate(Format::Docx, u"in.docx"_s,
                          {u"{{#findings}}"_s, u"@{{finding.title}}"_s,
                           u"@{{{finding.description}}}"_s, u"{{/findings}}"_s}));
    QCOMPARE(fillFile(u"in.docx"_s, u"out.docx"_s, input()), QString());
    Template filled;
    QCOMPARE(readTemplate(u"out.docx"_s, &filled), QString());
    const QByteArray xml = filled.files.value(u"word/document.xml"_s);
    // As many as the template has: the title's paragraph holds one (the
    // formatted field's paragraph is replaced by the formatted text's own).
    QCOMPARE(xml.count(R"(w14:paraId="1A2B3C4D")"), 1);
    QCOMPARE(xml.count("<w:bookmarkStart "), 1);
    // Two findings × (title paragraph + description paragraph) = 4. Matching "<w:p " and "<w:p>"
    // skips w:pPr and w:pStyle, and the block marker paragraphs are gone.
    QCOMPARE(xml.count("<w:p ") + xml.count("<w:p>"), 4);
}

void TestTemplateFill::refusedBlocks_data()
{
    QTest::addColumn<int>("formatNumber");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("message");
    // "{{/findings}}{{#scope}}" puts one block's close and another's open in the third paragraph,
    // which the message must name.
    QTest::newRow("blocks sharing a paragraph")
        << int(Format::Docx)
        << QStringList{u"{{#findings}}"_s, u"x"_s, u"{{/findings}}{{#scope}}"_s, u"y"_s,
                       u"{{/scope}}"_s}
        << u"{{/findings}} and {{#scope}} share word/document.xml, paragraph 3"_s;
    // The opener sits in a list item while its closer is a body paragraph, so the two stand at
    // different depths of content.xml.
    QTest::newRow("opened in a list item, closed outside")
        << int(Format::Odt) << QStringList{u"LIST:{{#findings}}"_s, u"x"_s, u"{{/findings}}"_s}
        << u"{{#findings}} (content.xml, paragraph 1) and {{/findings}} (content.xml, paragraph "
           u"3) stand in paragraphs at different levels"_s;
}

// Blocks the filler cannot repeat as a whole are refused with where they
// stand, and nothing is written.
void TestTemplateFill::refusedBlocks()
{
    QFETCH(int, formatNumber);
    QFETCH(QStringList, lines);
    QFETCH(QString, message);
    const Format format = Format(formatNumber);
    testsupport::WorkDir dir;
    const QString in = u"in"_s + extension(format), out = u"out"_s + extension(format);
    QVERIFY(writeTemplate(format, in, lines));
    const QString error = fillFile(in, out, input());
    // contains() leaves room for text before the message, such as the "refused: " prefix.
    QVERIFY2(error.contains(message), qPrintable(error));
    // A refused fill must leave no partial package at the output path.
    QVERIFY(!QFile::exists(out));
}

// Every template of cases() filled in both formats opens in LibreOffice and
// prints each finding title and the client's name.
void TestTemplateFill::openedByLibreOffice()
{
    // Both conversion to PDF and text extraction are needed, so either tool missing skips the test
    // rather than failing it.
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty() || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("LibreOffice or pdftotext is not installed");
    testsupport::WorkDir dir;
    QStringList outputs;
    QList<bool> titled; // whether the case prints the findings' titles
    const QList<Case> all = cases();
    for (int i = 0; i < all.size(); ++i) {
        for (const Format format : {Format::Docx, Format::Odt}) {
            const QString in = u"in%1"_s.arg(i) + extension(format);
            // The format appears in the base name, for example filled3-docx.docx, so the DOCX and
            // ODT of one case do not convert to the same PDF name.
            const QString out =
                u"filled%1-"_s.arg(i) + extension(format).mid(1) + extension(format);
            // Every template gets "{{client}}" as header, so the client's name is expected in
            // every PDF.
            QVERIFY(writeTemplate(format, in, all.at(i).lines, u"{{client}}"_s));
            QCOMPARE(fillFile(in, out, input(all.at(i).withFindings)), QString());
            outputs << out;
            // The first title appears in expected exactly for the cases that print titles, and
            // each of those also prints the second title.
            titled << all.at(i).expected.join(u'\n').contains(FirstTitle);
        }
    }
    QProcess office;
    // A separate profile under the work directory keeps headless LibreOffice away from the user's
    // own profile. All packages are converted in one run.
    office.start(soffice,
                 QStringList{u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s),
                             u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s,
                             dir.filePath(u"pdf"_s)} +
                     outputs);
    // Four minutes for the whole batch, since one process converts every case.
    QVERIFY(office.waitForFinished(240000));
    QCOMPARE(office.exitCode(), 0);
    // stderr is read once and shown for any PDF that is missing.
    const QString errors = QString::fromUtf8(office.readAllStandardError());
    for (int i = 0; i < outputs.size(); ++i) {
        const QString &out = outputs.at(i);
        const QString pdf = dir.filePath(u"pdf/"_s + QFileInfo(out).completeBaseName() + u".pdf"_s);
        QVERIFY2(QFile::exists(pdf), qPrintable(out + u" was not converted: "_s + errors));
        QProcess text;
        text.start(u"pdftotext"_s, {u"-raw"_s, pdf, u"-"_s});
        QVERIFY(text.waitForFinished(60000));
        // simplified() collapses line breaks and runs of spaces, so values that wrap in the PDF
        // still match as one string.
        const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
        QStringList pieces{Client};
        if (titled.at(i))
            pieces << FirstTitle << SecondTitle;
        for (const QString &piece : std::as_const(pieces))
            QVERIFY2(printed.contains(piece),
                     qPrintable(out + u": no "_s + piece + u" in\n"_s + printed));
    }
}

void TestTemplateFill::formattedFields_data()
{
    QTest::addColumn<int>("formatNumber");
    QTest::addColumn<QStringList>("expected"); // pieces of the part's XML
    // Pieces DOCX must contain: list numbering, a table, a drawing for the chart, a TOC field, a
    // hyperlink whose relationship id starts with "rIdTsv", and the note's heading listed at
    // contents level two.
    QTest::newRow("docx") << int(Format::Docx)
                          << QStringList{u"<w:numPr>"_s, u"<w:tbl>"_s, u"<w:drawing>"_s,
                                         u" TOC \\o"_s, u"<w:hyperlink r:id=\"rIdTsv"_s,
                                         u"<w:pStyle w:val=\"Normal\"/>"_s,
                                         u"<w:pStyle w:val=\"TOC2\"/></w:pPr><w:r><w:fldChar "_s,
                                         u"<w:t xml:space=\"preserve\">Posture</w:t>"_s};
    // The ODT equivalents: list, table, image, table-of-content element, the advisory link as an
    // xlink:href, and a contents entry at level two for the note's heading.
    QTest::newRow("odt") << int(Format::Odt)
                         << QStringList{u"<text:list "_s, u"<table:table "_s, u"<draw:image "_s,
                                        u"<text:table-of-content "_s,
                                        u"xlink:href=\"https://example.com/advisory\""_s,
                                        u"<text:p text:style-name=\"Contents_20_2\">Posture<"_s};
}

// Formatted fields come out as the built-in report writes them, lists,
// tables, links and pictures with what they need in the package, and the
// result opens in LibreOffice with all of it printed.
void TestTemplateFill::formattedFields()
{
    QFETCH(int, formatNumber);
    QFETCH(QStringList, expected);
    const Format format = Format(formatNumber);
    testsupport::WorkDir dir;
    report::ReportInput in = input();
    store::Issue &row = in.data.titles.first().rows.first();
    // Markdown-style text with bold, a two-item list, a one-row table and a link exercises each
    // kind of formatted output in one field.
    row.description = u"Intro with **bold** words.\n\n- first item\n- second item\n\n"
                      u"| Name | Value |\n|---|---|\n| cellone | celltwo |\n\n"
                      u"See [the advisory](https://example.com/advisory)."_s;
    row.references = u"https://example.com/ref\nCVE-2024-0001"_s;
    // A note under a heading of its own, which the contents list.
    in.notes << report::ReportNote{u"Posture"_s, report::NoteSection::ExecutiveSummary,
                                   u"<p>Fair overall.</p>"_s, {}};
    const QString tpl = u"in"_s + extension(format), out = u"out"_s + extension(format);
    QVERIFY(writeTemplate(format, tpl,
                          {u"{{{contents}}}"_s, u"{{{summary}}}"_s, u"{{{chart}}}"_s,
                           u"{{#findings}}"_s,
                           u"{{finding.title}}"_s, u"{{{finding.description}}}"_s,
                           u"{{{finding.references}}}"_s, u"{{/findings}}"_s, u"End"_s}));
    QCOMPARE(fillFile(tpl, out, in), QString());
    Template filled;
    QCOMPARE(readTemplate(out, &filled), QString());
    const QString xml = QString::fromUtf8(filled.files.value(bodyPart(format)));
    for (const QString &piece : std::as_const(expected))
        QVERIFY2(xml.contains(piece), qPrintable(piece + u" not in\n"_s + xml));
    // "tsvrich" must not survive into the output.
    QVERIFY2(!xml.contains(u"tsvrich"_s), "a marker was left");
    // Every picture and link the text names is in the package.
    static const QRegularExpression named(u"(?:r:embed|r:id|xlink:href)=\"([^\"#]+)\""_s);
    const QString rels = QString::fromUtf8(filled.files.value(u"word/_rels/document.xml.rels"_s));
    for (auto it = named.globalMatch(xml); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (format == Format::Docx)
            QVERIFY2(rels.contains(u"Id=\"%1\""_s.arg(name)), qPrintable(name));
        else if (!name.startsWith(u"http"_s))
            QVERIFY2(filled.files.contains(name), qPrintable(name));
    }

    // The XML checks above still run when the tools are missing; only the rendering part is
    // skipped.
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty() || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("LibreOffice or pdftotext is not installed");
    QProcess office;
    // With no --outdir, LibreOffice writes out.pdf into the current directory, which is where
    // pdftotext and pdfimages look for it.
    office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s),
                           u"--headless"_s, u"--convert-to"_s, u"pdf"_s, out});
    QVERIFY(office.waitForFinished(240000));
    QCOMPARE(office.exitCode(), 0);
    QProcess text;
    text.start(u"pdftotext"_s, {u"-raw"_s, u"out.pdf"_s, u"-"_s});
    QVERIFY(text.waitForFinished(60000));
    const QString printed = QString::fromUtf8(text.readAllStandardOutput()).simplified();
    // The bold markup must be gone from the printed text. The second finding's title confirms the
    // block repeated past the reformatted first finding.
    for (const QString &piece : {u"Intro with bold words."_s, u"first item"_s, u"second item"_s,
                                 u"cellone"_s, u"celltwo"_s, u"the advisory"_s,
                                 u"https://example.com/ref"_s, u"CVE-2024-0001"_s, SecondTitle})
        QVERIFY2(printed.contains(piece), qPrintable(piece + u" not in\n"_s + printed));
    QProcess images;
    // pdfimages -list prints two header lines, then one line per embedded image.
    images.start(u"pdfimages"_s, {u"-list"_s, u"out.pdf"_s});
    QVERIFY(images.waitForFinished(60000));
    // The header lines, then one line per picture: the chart.
    QVERIFY2(QString::fromUtf8(images.readAllStandardOutput()).trimmed().split(u'\n').size() >= 3,
             "the chart is not in the PDF");
}


// Runs attachmentsFilled once per format.
void TestTemplateFill::attachmentsFilled_data()
{
    QTest::addColumn<int>("formatNumber");
    QTest::newRow("docx") << int(Format::Docx);
    QTest::newRow("odt") << int(Format::Odt);
}

// The tester's pictures and texts of each finding, numbered through the
// report in its order (the High finding first), each picture in the package
// as it was stored.
void TestTemplateFill::attachmentsFilled()
{
    QFETCH(int, formatNumber);
    const Format format = Format(formatNumber);
    testsupport::WorkDir dir;
    // Red goes to the High finding and blue to the Medium one, so their order among the captions
    // shows the report order.
    const QByteArray red = pngOf(Qt::red, 300), blue = pngOf(Qt::blue, 200);
    report::ReportInput in = input();
    // input() lists the Medium finding first; the report puts it second.
    in.data.titles[0].attachments << attachment(store::Attachment::Kind::Picture, u"Cipher list"_s, blue);
    // titles[1] is the High finding: its picture and text are numbered 1 and 2, before the Medium
    // finding's picture as 3.
    in.data.titles[1].attachments
        << attachment(store::Attachment::Kind::Picture, u"Login <page>"_s, red)
        << attachment(store::Attachment::Kind::Text, u"Request"_s, "GET / HTTP/1.1\nHost: a");
    const QString tpl = u"in"_s + extension(format), out = u"out"_s + extension(format);
    QVERIFY(writeTemplate(format, tpl,
                          {u"{{#findings}}"_s, u"{{finding.title}}"_s, u"{{#attachments}}"_s,
                           u"{{{attachment.content}}}"_s,
                           u"Figure {{attachment.number}}: {{attachment.caption}} ({{attachment.kind}})"_s,
                           u"{{/attachments}}"_s, u"{{/findings}}"_s}));
    const QString error = fillFile(tpl, out, in);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QStringList captions;
    // Only caption paragraphs are kept. The caption's "<page>" comes back unescaped because
    // paragraphs() returns text, not XML.
    for (const QString &line : paragraphs(out).value(bodyPart(format))) {
        if (line.startsWith(u"Figure"_s))
            captions << line;
    }
    QCOMPARE(captions, (QStringList{u"Figure 1: Login <page> (picture)"_s,
                                    u"Figure 2: Request (text)"_s,
                                    u"Figure 3: Cipher list (picture)"_s}));
    Template filled;
    QCOMPARE(readTemplate(out, &filled), QString());
    QList<QByteArray> pictures;
    // Picture parts are found by their .png names in any folder, since DOCX and ODT store media in
    // different places.
    for (auto it = filled.files.cbegin(); it != filled.files.cend(); ++it) {
        if (it.key().endsWith(u".png"_s))
            pictures << it.value();
    }
    // Exactly the two stored PNGs, byte for byte. The text attachment adds no picture part.
    QCOMPARE(pictures.size(), 2);
    QVERIFY(pictures.contains(red));
    QVERIFY(pictures.contains(blue));
    // The text attachment's second line appears in the body.
    QVERIFY(QString::fromUtf8(filled.files.value(bodyPart(format))).contains(u"Host: a"_s));
}

// Expands to the main() that runs every private slot of TestTemplateFill under QTest.
QTEST_MAIN(TestTemplateFill)
#include "tst_templatefill.moc"
