// The OpenDocument and Word writers of the client report over a hand-built
// document: the packages are read back as zip files, as XML, through odt2txt
// and through LibreOffice rendering them to PDF.
#include "report/clientreport.h"
#include "report/package.h"
#include "support/docxsupport.h"
#include "support/testsupport.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

using namespace report;
using namespace Qt::StringLiterals;

namespace {

// A finding text that must come out as text: markup, a CDATA end, control
// characters (dropped, XML cannot carry them), a lone surrogate before a
// character outside the basic plane, and right-to-left text.
const QString kHostile = u"<b>not bold</b> & \"quoted\" ]]> <script>x</script>\x01\x07\x1b"_s + QChar(0xD800) +
                         u"😀 שלום עולם مرحبا"_s;
const QString kHostileClean = u"<b>not bold</b> & \"quoted\" ]]> <script>x</script>😀 שלום עולם مرحبا"_s;

Span span(const QString &text)
{
    Span s;
    s.text = text;
    return s;
}

Block block(BlockType type, const QString &text = {}, int level = 1)
{
    Block b;
    b.type = type;
    b.level = level;
    if (!text.isEmpty())
        b.spans << span(text);
    return b;
}

Block heading(const QString &text, int level, const QString &anchor)
{
    Block b = block(BlockType::Heading, text, level);
    b.anchor = anchor;
    return b;
}

QByteArray image(const QColor &colour, const char *format = "PNG")
{
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

Document sampleDocument(PageSize size = PageSize::A4)
{
    Document doc;
    doc.title = u"Penetration Test Report"_s;
    doc.client = u"Acme & Söhne"_s;
    doc.pageSize = size;

    Block logo = block(BlockType::Picture);
    logo.image = Image{image(Qt::darkBlue), QSizeF(30, 15), u"logo.png"_s, u"Company logo"_s};
    doc.cover << logo << block(BlockType::Title, doc.title) << block(BlockType::Subtitle, doc.client)
              << block(BlockType::Subtitle, u"Session 20240102-030405"_s) << block(BlockType::PageBreak);

    doc.body << heading(u"Contents"_s, 1, u"contents"_s) << block(BlockType::TableOfContents)
             << block(BlockType::PageBreak) << heading(u"Executive Summary"_s, 1, u"summary"_s);
    Block counts = block(BlockType::Table);
    counts.table.columnWidths = {3, 1};
    Cell critical;
    critical.spans << span(u"Critical"_s);
    critical.background = QColor(u"#7030a0"_s);
    counts.table.rows = {{Cell{{span(u"Rating"_s)}, {}}, Cell{{span(u"Findings"_s)}, {}}},
                         {critical, Cell{{span(u"1"_s)}, {}}}};
    Block chart = block(BlockType::Picture);
    chart.image = Image{image(Qt::red), QSizeF(120, 60), u"chart.png"_s, u"Findings per rating"_s};
    doc.body << counts << chart;

    doc.body << heading(u"1. Finding Alpha"_s, 2, u"finding-1"_s);
    Block rating = block(BlockType::Paragraph);
    Span badge = span(u" Critical "_s);
    badge.bold = true;
    badge.color = Qt::white;
    badge.background = QColor(u"#7030a0"_s);
    rating.spans << span(u"Rating: "_s) << badge;
    Block links = block(BlockType::Paragraph);
    Span web = span(u"CVE-2024-0001"_s);
    web.link = u"https://cve.example.org/CVE-2024-0001?a=1&b=2"_s;
    Span script = span(u"not a link"_s);
    script.link = u"javascript:alert(1)"_s;
    Span back = span(u"back to summary"_s);
    back.link = u"#summary"_s;
    links.spans << web << span(u" "_s) << script << span(u" "_s) << back;
    Block hosts = block(BlockType::Table);
    hosts.table.columnWidths = {3, 1, 1};
    hosts.table.rows = {{Cell{{span(u"Host"_s)}, {}}, Cell{{span(u"Port"_s)}, {}}, Cell{{span(u"Protocol"_s)}, {}}},
                        {Cell{{span(u"10.0.0.5"_s)}, {}}, Cell{{span(u"443"_s)}, {}}, Cell{{span(u"tcp"_s)}, {}}}};
    Block code = block(BlockType::Code);
    code.code = u"Plugin output line 1\n    indented <xml> line\n"_s + kHostile + u"\n"_s;
    doc.body << rating << block(BlockType::Paragraph, u"Description: "_s + kHostile) << links
             << block(BlockType::BulletItem, u"first bullet"_s) << block(BlockType::BulletItem, u"nested bullet"_s, 2)
             << block(BlockType::NumberedItem, u"first step"_s) << block(BlockType::NumberedItem, u"second step"_s)
             << heading(u"Affected Hosts"_s, 3, {}) << hosts << code << block(BlockType::PageBreak)
             << heading(u"2. Finding Beta"_s, 2, u"finding-2"_s)
             << block(BlockType::Paragraph, u"Beta text"_s);
    return doc;
}

QString format()
{
    return QString::fromLatin1(QTest::currentDataTag()).section(u'/', 0, 0);
}

bool writeFormat(const QString &kind, const Document &doc, const QString &file, QString *error,
                 const Progress &progress = {}, const QString &wordTemplate = {})
{
    if (kind == u"odt"_s)
        return writeOdt(doc, file, error, progress);
    if (kind == u"pdf"_s)
        return writePdf(doc, file, error, progress);
    return writeDocx(doc, file, wordTemplate, error, progress);
}

struct Package
{
    QStringList names; // in the order of the package
    QMap<QString, QByteArray> files;
    QMap<QString, int> methods;
};

Package readPackage(const QString &path)
{
    Package out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        file.open(QIODevice::ReadOnly);
        out.names << info.name;
        out.files.insert(info.name, file.readAll());
        out.methods.insert(info.name, info.method);
    }
    return out;
}

void writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &files)
{
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdCreate));
    for (const auto &[name, data] : files) {
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)));
        file.write(data);
        file.close();
    }
    zip.close();
}

// The text of a main document part: the characters of the text elements
// (w:t in Word, everything under office:text in OpenDocument).
QString documentText(const QByteArray &xml, const QString &kind, QString *error)
{
    QXmlStreamReader reader(xml);
    QString text;
    bool inText = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            if (kind == u"docx"_s)
                inText = reader.qualifiedName() == u"w:t"_s;
            else if (reader.qualifiedName() == u"office:text"_s)
                inText = true;
            else if (reader.qualifiedName() == u"text:p"_s || reader.qualifiedName() == u"text:h"_s)
                text += u'\n';
        } else if (reader.isEndElement() && kind == u"docx"_s) {
            inText = false;
        } else if (reader.isCharacters() && inText) {
            text += reader.text();
        }
    }
    *error = reader.hasError() ? reader.errorString() : QString();
    return text;
}

QString run(const QString &program, const QStringList &arguments, int timeoutMs = 30000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// LibreOffice renders `files` of `dir` to PDF in dir/pdf, as a client's word
// processor would lay them out; false when it fails.
bool convertWithOffice(const QString &dir, const QStringList &files)
{
    QProcess office;
    office.setWorkingDirectory(dir);
    office.start(QStandardPaths::findExecutable(u"soffice"_s),
                 QStringList{u"-env:UserInstallation=file://"_s + dir + u"/profile"_s, u"--headless"_s,
                             u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir + u"/pdf"_s} +
                     files);
    return office.waitForFinished(240000) && office.exitCode() == 0;
}

// The text of each page of a PDF as pdftotext reads it, without the page
// header (the document's title) and footer ("Page N of M") and blank lines.
QList<QStringList> pageLines(const QString &pdf, const QString &header)
{
    static const QRegularExpression footer(u"^Page \\d+ of \\d+$"_s);
    QList<QStringList> pages;
    for (const QString &page : run(u"pdftotext"_s, {pdf, u"-"_s}, 60000).split(u'\f')) {
        QStringList lines;
        for (const QString &line : page.split(u'\n')) {
            const QString text = line.trimmed();
            if (!text.isEmpty() && text != header && !footer.match(text).hasMatch())
                lines << text;
        }
        pages << lines;
    }
    while (!pages.isEmpty() && pages.last().isEmpty())
        pages.removeLast();
    return pages;
}

int pageCount(const QString &pdf)
{
    static const QRegularExpression pages(u"\nPages:\\s+(\\d+)"_s);
    return pages.match(u"\n"_s + run(u"pdfinfo"_s, {pdf})).captured(1).toInt();
}

// Sections whose heading falls ever lower on its page, one to six lines of
// text before each, and after each heading what must share its page: the first
// line of a text, a table's header row with a first row of four lines, a
// code block's first lines, a picture.
Document keepingDocument()
{
    Document doc;
    doc.title = u"Keeping"_s;
    doc.body << heading(u"Chapter"_s, 1, u"chapter"_s);
    const QStringList kinds{u"text"_s, u"table"_s, u"code"_s, u"picture"_s};
    for (int i = 0; i < 80; ++i) {
        QStringList filler;
        for (int line = 0; line <= i % 6; ++line)
            filler << u"Filler line %1 of section %2"_s.arg(line + 1).arg(i + 1);
        const QString kind = kinds.at(i % kinds.size());
        doc.body << block(BlockType::Paragraph, filler.join(u'\n'))
                 << heading(u"Kept %1 %2"_s.arg(i + 1).arg(kind), 3, {});
        if (kind == u"text"_s) {
            doc.body << block(BlockType::Paragraph, u"Text under the heading\nand its second line"_s);
        } else if (kind == u"table"_s) {
            Block table = block(BlockType::Table);
            table.table.columnWidths = {1, 3};
            table.table.rows = {{Cell{{span(u"Host"_s)}, {}}, Cell{{span(u"Evidence"_s)}, {}}},
                                {Cell{{span(u"10.0.0.%1"_s.arg(i))}, {}},
                                 Cell{{span(u"first\nsecond\nthird\nfourth"_s)}, {}}}};
            doc.body << table;
        } else if (kind == u"code"_s) {
            Block code = block(BlockType::Code);
            code.code = u"output one\noutput two\noutput three\noutput four\noutput five"_s;
            doc.body << code;
        } else {
            Block picture = block(BlockType::Picture);
            picture.image = Image{image(Qt::darkCyan), QSizeF(100, 45), u"keep.png"_s, u"Evidence"_s};
            doc.body << picture;
        }
    }
    return doc;
}

// A client report of 24 findings with every part a finding has.
Document clientReport()
{
    ReportInput input;
    input.data.clientName = u"ACME Corp"_s;
    input.data.sessionId = u"20260101-120000"_s;
    input.data.scope = u"10.0.0.5 :443/tcp\n10.0.0.6 :22/tcp\n"_s;
    input.date = QDate(2026, 12, 13);
    const QStringList ratings{u"Critical"_s, u"High"_s, u"Medium"_s, u"Low"_s, u"Info"_s};
    for (int i = 1; i <= 24; ++i) {
        store::Issue row;
        row.title = u"Finding number %1 on the web server"_s.arg(i);
        row.severity = ratings.at(i % ratings.size());
        row.score = QString::number(10.0 - i * 0.3, 'f', 1);
        row.vector = u"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"_s;
        QStringList paragraphs;
        for (int p = 0; p <= i % 4; ++p)
            paragraphs << u"The service answers requests in a way an attacker can use. "_s.repeated(4 + i % 5);
        row.description = paragraphs.join(u"\n\n"_s);
        row.recommendation = u"Update the service and restrict who may reach it. "_s.repeated(3);
        QStringList hosts, references, output;
        for (int h = 0; h <= i % 6; ++h)
            hosts << u"10.0.%1.%2 :443/tcp"_s.arg(i).arg(h + 1);
        for (int r = 0; r <= i % 3; ++r)
            references << u"https://example.org/advisory/%1-%2"_s.arg(i).arg(r);
        for (int o = 0; o <= i % 9; ++o)
            output << u"Plugin output line %1 : value %2"_s.arg(o).arg(i);
        row.hosts = hosts.join(u'\n');
        row.references = references.join(u'\n');
        row.additionalInfo = output.join(u'\n');
        input.data.titles.append({row.title, {row}});
    }
    return buildClientReport(input);
}

const QByteArray kTemplateStyles = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/><w:sz w:val="22"/></w:rPr></w:style><w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/><w:basedOn w:val="Normal"/><w:pPr><w:outlineLvl w:val="0"/></w:pPr><w:rPr><w:rFonts w:ascii="Liberation Serif" w:hAnsi="Liberation Serif"/><w:color w:val="C00000"/><w:sz w:val="44"/></w:rPr></w:style></w:styles>)";

// A company template: its own Normal and Heading 1, Letter pages with wide
// margins, a header with its logo and content that must never reach a report.
void writeTemplate(const QString &path)
{
    writeZip(path,
             {{u"[Content_Types].xml"_s,
               R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/><Override PartName="/word/header7.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml"/></Types>)"},
              {u"_rels/.rels"_s,
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)"},
              {u"word/_rels/document.xml.rels"_s,
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header7.xml"/></Relationships>)"},
              {u"word/document.xml"_s,
               R"(<?xml version="1.0" encoding="UTF-8"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body><w:p><w:r><w:t>TEMPLATE BODY TEXT</w:t></w:r></w:p><w:sectPr><w:headerReference w:type="default" r:id="rId9"/><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440" w:left="1800" w:header="708" w:footer="708" w:gutter="0"/></w:sectPr></w:body></w:document>)"},
              {u"word/header7.xml"_s,
               R"(<?xml version="1.0" encoding="UTF-8"?><w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture"><w:p><w:r><w:drawing><wp:inline><wp:extent cx="720000" cy="360000"/><wp:docPr id="100" name="logo"/><a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic><pic:nvPicPr><pic:cNvPr id="100" name="logo"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="720000" cy="360000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r><w:r><w:t>ACME Confidential</w:t></w:r></w:p></w:hdr>)"},
              {u"word/_rels/header7.xml.rels"_s,
               R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/image" Target="media/logo.jpeg"/></Relationships>)"},
              {u"word/media/logo.jpeg"_s, image(Qt::darkGreen, "JPEG")},
              {u"word/styles.xml"_s, kTemplateStyles}});
}

} // namespace

class TestClientDocs : public QObject
{
    Q_OBJECT

private slots:
    void packageIsSound_data();
    void packageIsSound();
    void textStaysText_data();
    void textStaysText();
    void odtReadsBack();
    void docxStructure();
    void pageSize_data();
    void pageSize();
    void templateRestylesDocx();
    void badTemplate_data();
    void badTemplate();
    void failureLeavesNothing_data();
    void failureLeavesNothing();
    void libreOfficeRenders();
    void headingNeverLastOnPage_data();
    void headingNeverLastOnPage();
    void pageCountsClose();
    void monospaceCellKeepsItsFace();
    void templateSharedPartsWrittenTwice();
    void templateExternalTargetsCarriedOver();
    void templateFieldsFetchOutside();
    void hostileTemplateReportDoesNotOpen_data();
    void hostileTemplateReportDoesNotOpen();
    void unpackedEntriesHaveNoMode_data();
    void unpackedEntriesHaveNoMode();
    void samePartWrittenTwice_data();
    void samePartWrittenTwice();
};

void TestClientDocs::packageIsSound_data()
{
    QTest::addColumn<QString>("dummy");
    QTest::newRow("odt") << QString();
    QTest::newRow("docx") << QString();
}

// Every XML part parses, every internal relationship or manifest entry names
// a part that is there, the progress runs up to its total, and the ODF
// mimetype is the first entry, uncompressed.
void TestClientDocs::packageIsSound()
{
    testsupport::WorkDir dir;
    const QString kind = format();
    const QString file = dir.filePath(u"report."_s + kind);
    QList<std::pair<qint64, qint64>> calls;
    QString error;
    QVERIFY2(writeFormat(kind, sampleDocument(), file, &error,
                         [&calls](qint64 done, qint64 total) {
                             calls << std::pair{done, total};
                             return true;
                         }),
             qPrintable(error));
    QVERIFY(error.isEmpty());
    QVERIFY(!calls.isEmpty());
    for (qsizetype i = 1; i < calls.size(); ++i)
        QVERIFY(calls.at(i).first >= calls.at(i - 1).first);
    QCOMPARE(calls.last().first, calls.last().second);

    const Package package = readPackage(file);
    QVERIFY(!package.names.isEmpty());
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it) {
        if (!it.key().endsWith(u".xml"_s) && !it.key().endsWith(u".rels"_s))
            continue;
        QXmlStreamReader reader(it.value());
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(), qPrintable(it.key() + u": "_s + reader.errorString()));
    }
    if (kind == u"odt"_s) {
        QCOMPARE(package.names.first(), u"mimetype"_s);
        QCOMPARE(package.methods.value(u"mimetype"_s), 0);
        QCOMPARE(package.files.value(u"mimetype"_s), QByteArray("application/vnd.oasis.opendocument.text"));
        const QString manifest = QString::fromUtf8(package.files.value(u"META-INF/manifest.xml"_s));
        const QRegularExpression entry(u"manifest:full-path=\"([^\"/][^\"]*)\""_s);
        int pictures = 0;
        for (const auto &match : entry.globalMatch(manifest)) {
            QVERIFY2(package.files.contains(match.captured(1)), qPrintable(match.captured(1)));
            pictures += match.captured(1).startsWith(u"Pictures/"_s);
        }
        QCOMPARE(pictures, 2);
    } else {
        const QString rels = QString::fromUtf8(package.files.value(u"word/_rels/document.xml.rels"_s));
        const QRegularExpression relation(u"<Relationship Id=\"([^\"]+)\" Type=\"[^\"]+\" Target=\"([^\"]+)\"( TargetMode)?"_s);
        QSet<QString> ids;
        for (const auto &match : relation.globalMatch(rels)) {
            ids << match.captured(1);
            if (match.captured(3).isEmpty())
                QVERIFY2(package.files.contains(u"word/"_s + match.captured(2)), qPrintable(match.captured(2)));
        }
        const QString document = QString::fromUtf8(package.files.value(u"word/document.xml"_s));
        const QRegularExpression reference(u"r:(?:id|embed)=\"([^\"]+)\""_s);
        for (const auto &match : reference.globalMatch(document))
            QVERIFY2(ids.contains(match.captured(1)), qPrintable(match.captured(1)));
        const QString types = QString::fromUtf8(package.files.value(u"[Content_Types].xml"_s));
        for (const QString &part : {u"word/document.xml"_s, u"word/styles.xml"_s, u"word/header1.xml"_s,
                                    u"word/footer1.xml"_s, u"word/numbering.xml"_s, u"word/settings.xml"_s}) {
            QVERIFY2(package.files.contains(part), qPrintable(part));
            QVERIFY2(types.contains(u"PartName=\"/"_s + part + u'"'), qPrintable(part));
        }
        QVERIFY(types.contains(u"Extension=\"png\""_s));
    }
}

void TestClientDocs::textStaysText_data()
{
    packageIsSound_data();
}

// Markup, "]]>", control characters and right-to-left text in a finding come
// out as the same text (less what XML cannot carry), never as markup.
void TestClientDocs::textStaysText()
{
    testsupport::WorkDir dir;
    const QString kind = format();
    const QString file = dir.filePath(u"report."_s + kind);
    QString error;
    QVERIFY2(writeFormat(kind, sampleDocument(), file, &error), qPrintable(error));
    const Package package = readPackage(file);
    const QByteArray xml = package.files.value(kind == u"odt"_s ? u"content.xml"_s : u"word/document.xml"_s);
    const QString text = documentText(xml, kind, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QVERIFY2(text.contains(u"Description: "_s + kHostileClean), qPrintable(text));
    QCOMPARE(text.count(kHostileClean), 2); // the description and the code line
    // No element of the finding's markup made it into the document as markup.
    QVERIFY(!xml.contains("<b>"));
    QVERIFY(!xml.contains("<script>"));
    QVERIFY(!xml.contains("]]>"));
    // Blanks at the start of a code line survive (OpenDocument collapses them
    // unless written as spaces elements).
    if (kind == u"odt"_s)
        QVERIFY(xml.contains("<text:s text:c=\"4\"/>indented &lt;xml&gt; line"));
    else
        QVERIFY(xml.contains("<w:t xml:space=\"preserve\">    indented &lt;xml&gt; line</w:t>"));
}

// odt2txt, a standard reader, sees the document in order; headings are real
// outline headings and only web addresses became links.
void TestClientDocs::odtReadsBack()
{
    if (QStandardPaths::findExecutable(u"odt2txt"_s).isEmpty())
        QSKIP("odt2txt is not installed");
    testsupport::WorkDir dir;
    const QString file = dir.filePath(u"report.odt"_s);
    QString error;
    QVERIFY2(writeOdt(sampleDocument(), file, &error), qPrintable(error));
    const QString text = run(u"odt2txt"_s, {u"--width=-1"_s, file});
    QStringList order = {u"Penetration Test Report"_s, u"Acme & Söhne"_s, u"Contents"_s,
                         u"Executive Summary"_s, u"Critical"_s, u"1. Finding Alpha"_s,
                         u"CVE-2024-0001"_s, u"first bullet"_s, u"nested bullet"_s, u"second step"_s,
                         u"10.0.0.5"_s, u"Plugin output line 1"_s, u"Beta text"_s};
    qsizetype at = 0;
    for (const QString &piece : std::as_const(order)) {
        const qsizetype found = text.indexOf(piece, at);
        QVERIFY2(found >= 0, qPrintable(piece + u" not in order in:\n"_s + text));
        at = found + piece.size();
    }
    QVERIFY(text.contains(u"<b>not bold</b>"_s));
    QVERIFY(!text.contains(u"<text:"_s));

    const QString content = QString::fromUtf8(readPackage(file).files.value(u"content.xml"_s));
    QVERIFY(content.contains(u"<text:h text:style-name=\"Heading_20_2\" text:outline-level=\"2\"><text:bookmark text:name=\"finding-1\"/>"_s));
    QVERIFY(content.contains(u"xlink:href=\"https://cve.example.org/CVE-2024-0001?a=1&amp;b=2\""_s));
    QVERIFY(content.contains(u"xlink:href=\"#summary\""_s));
    QVERIFY(!content.contains(u"javascript"_s));
    // The heading of the contents is no outline heading, so they do not list
    // themselves; they start out filled with the headings, linked to them.
    QVERIFY(content.contains(u"style:name=\"BodyStart\" style:family=\"paragraph\" style:parent-style-name=\"Contents_20_Heading\""_s));
    QVERIFY(content.contains(u"<text:p text:style-name=\"BodyStart\"><text:bookmark text:name=\"contents\"/>Contents</text:p>"_s));
    QVERIFY(!content.contains(u"xlink:href=\"#contents\""_s));
    QVERIFY(content.contains(u"<text:a xlink:type=\"simple\" xlink:href=\"#finding-2\">2. Finding Beta</text:a>"_s));
    // The contents list chapters and findings, not a finding's parts.
    QVERIFY(content.contains(u"<text:table-of-content-source text:outline-level=\"2\">"_s));
    QVERIFY(!content.contains(u"Affected Hosts</text:a>"_s));
    // A chapter starts a page by its style: the page break before one is
    // left out (it would leave a blank page); the one inside a chapter stays.
    QCOMPARE(content.count(u"text:style-name=\"PageBreak\""_s), 1);
    // The first lines of a code block stay together.
    QCOMPARE(content.count(u"<text:p text:style-name=\"CodeKept\">"_s), 2);
    const QString styles = QString::fromUtf8(readPackage(file).files.value(u"styles.xml"_s));
    const auto style = [&styles](const QString &name) {
        const QRegularExpression element(u"<style:style style:name=\""_s + name + u"\".*?</style:style>"_s);
        return element.match(styles).captured(0);
    };
    QVERIFY2(style(u"Heading"_s).contains(u"fo:keep-with-next=\"always\""_s), qPrintable(style(u"Heading"_s)));
    QVERIFY2(style(u"Heading_20_1"_s).contains(u"fo:break-before=\"page\""_s), qPrintable(style(u"Heading_20_1"_s)));
    QVERIFY(!style(u"Heading_20_2"_s).contains(u"fo:break-before"_s));
    QVERIFY(styles.contains(u"Penetration Test Report — Acme &amp; Söhne"_s));
    QVERIFY(styles.contains(u"<text:page-number text:select-page=\"current\">"_s));
    QVERIFY(styles.contains(u"<text:page-count>"_s));
}

// The Word package: named styles, a contents field Word updates, links as
// external relationships (web addresses only), bookmarks on headings, and a
// cover section without header and footer.
void TestClientDocs::docxStructure()
{
    testsupport::WorkDir dir;
    const QString file = dir.filePath(u"report.docx"_s);
    QString error;
    QVERIFY2(writeDocx(sampleDocument(), file, {}, &error), qPrintable(error));
    const Package package = readPackage(file);
    const QString styles = QString::fromUtf8(package.files.value(u"word/styles.xml"_s));
    for (const QString &id : {u"Normal"_s, u"Title"_s, u"Subtitle"_s, u"Heading1"_s, u"Heading2"_s, u"Heading3"_s,
                              u"SourceCode"_s, u"Hyperlink"_s, u"ReportTable"_s, u"TOC1"_s})
        QVERIFY2(styles.contains(u"w:styleId=\""_s + id + u'"'), qPrintable(id));
    QVERIFY(package.files.value(u"word/settings.xml"_s).contains("<w:updateFields w:val=\"true\"/>"));

    const QString document = QString::fromUtf8(package.files.value(u"word/document.xml"_s));
    QVERIFY(document.contains(u" TOC \\o &quot;1-2&quot; \\h \\z \\u "_s));
    QVERIFY(document.contains(u"<w:pStyle w:val=\"Heading2\"/><w:keepNext/></w:pPr><w:bookmarkStart w:id=\"3\" w:name=\"_Toc3\"/>"_s));
    QVERIFY(document.contains(u"<w:hyperlink w:anchor=\"_Toc2\" w:history=\"1\"><w:r><w:t xml:space=\"preserve\">back to summary"_s));
    // The heading of the contents is outside the outline and not listed.
    QVERIFY(document.contains(u"<w:pStyle w:val=\"TOCHeading\"/><w:keepNext/></w:pPr><w:bookmarkStart w:id=\"1\" w:name=\"_Toc1\"/>"_s));
    QVERIFY(!document.contains(u"w:anchor=\"_Toc1\""_s));
    QCOMPARE(document.count(u"<w:pStyle w:val=\"TOC1\"/>"_s), 2); // Executive Summary, the field's end
    QCOMPARE(document.count(u"<w:pStyle w:val=\"TOC2\"/>"_s), 2); // the two findings
    QCOMPARE(document.count(u"<w:pStyle w:val=\"TOC3\"/>"_s), 0); // never a finding's parts

    // Every heading keeps with what follows; a chapter (not the first block
    // of the body) starts a page, and the page break before it is left out.
    QCOMPARE(document.count(u"<w:pStyle w:val=\"Heading3\"/><w:keepNext/></w:pPr>"_s), 1);
    QVERIFY(document.contains(u"<w:pStyle w:val=\"Heading1\"/><w:keepNext/><w:pageBreakBefore/></w:pPr><w:bookmarkStart w:id=\"2\""_s));
    QCOMPARE(document.count(u"<w:pageBreakBefore/>"_s), 1);
    QCOMPARE(document.count(u"<w:br w:type=\"page\"/>"_s), 1);
    // A table's header row keeps with its first row (five header cells in
    // two tables), a code block's first two lines with the lines after them.
    QCOMPARE(document.count(u"<w:pStyle w:val=\"TableHeading\"/><w:keepNext/></w:pPr>"_s), 5);
    QCOMPARE(document.count(u"<w:pStyle w:val=\"SourceCode\"/><w:keepNext/></w:pPr>"_s), 2);
    QVERIFY(document.contains(u"<w:tblHeader/>"_s));
    QVERIFY(document.contains(u"<w:shd w:val=\"clear\" w:color=\"auto\" w:fill=\"7030A0\"/>"_s));
    QVERIFY(document.contains(u"<a:blip r:embed=\"rIdImg2\"/>"_s));

    const QString rels = QString::fromUtf8(package.files.value(u"word/_rels/document.xml.rels"_s));
    QVERIFY(rels.contains(u"Target=\"https://cve.example.org/CVE-2024-0001?a=1&amp;b=2\" TargetMode=\"External\""_s));
    QVERIFY(!rels.contains(u"javascript"_s));
    QVERIFY(!document.contains(u"javascript"_s));

    // Two sections: the first (the cover) refers to no header or footer.
    const qsizetype coverEnd = document.indexOf(u"<w:sectPr>"_s);
    QVERIFY(coverEnd > 0);
    const qsizetype bodySection = document.indexOf(u"<w:sectPr>"_s, coverEnd + 1);
    QVERIFY(bodySection > coverEnd);
    QVERIFY(document.indexOf(u"headerReference"_s) > bodySection);
    QVERIFY(document.indexOf(u"footerReference"_s) > bodySection);
    QVERIFY(document.indexOf(u"Penetration Test Report"_s) < coverEnd);

    QVERIFY(package.files.value(u"word/header1.xml"_s).contains("Penetration Test Report — Acme &amp; Söhne"));
    const QByteArray footer = package.files.value(u"word/footer1.xml"_s);
    QVERIFY(footer.contains("w:instr=\" PAGE \""));
    QVERIFY(footer.contains("w:instr=\" NUMPAGES \""));
}

void TestClientDocs::pageSize_data()
{
    QTest::addColumn<PageSize>("size");
    QTest::addColumn<QString>("expected");
    QTest::newRow("odt/A4") << PageSize::A4 << u"fo:page-width=\"210.00mm\" fo:page-height=\"297.00mm\""_s;
    QTest::newRow("odt/Letter") << PageSize::Letter << u"fo:page-width=\"215.90mm\" fo:page-height=\"279.40mm\""_s;
    QTest::newRow("docx/A4") << PageSize::A4 << u"<w:pgSz w:w=\"11906\" w:h=\"16838\"/>"_s;
    QTest::newRow("docx/Letter") << PageSize::Letter << u"<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"_s;
}

void TestClientDocs::pageSize()
{
    QFETCH(PageSize, size);
    QFETCH(QString, expected);
    testsupport::WorkDir dir;
    const QString kind = format();
    const QString file = dir.filePath(u"report."_s + kind);
    QString error;
    QVERIFY2(writeFormat(kind, sampleDocument(size), file, &error), qPrintable(error));
    const Package package = readPackage(file);
    const QString part = QString::fromUtf8(package.files.value(kind == u"odt"_s ? u"styles.xml"_s
                                                                                : u"word/document.xml"_s));
    QVERIFY2(part.contains(expected), qPrintable(expected));
    if (kind == u"docx"_s)
        QCOMPARE(part.count(expected), 2); // cover and body
}

// A company template lends its styles (its Heading 1 wins, styles it lacks
// come from the report), its page layout and its header; its text does not
// come along, and the report's own footer fills the place it left empty.
void TestClientDocs::templateRestylesDocx()
{
    testsupport::WorkDir dir;
    const QString tpl = dir.filePath(u"company.docx"_s);
    writeTemplate(tpl);
    const QString file = dir.filePath(u"report.docx"_s);
    QString error;
    QVERIFY2(writeDocx(sampleDocument(PageSize::A4), file, tpl, &error), qPrintable(error));
    const Package package = readPackage(file);

    const QString styles = QString::fromUtf8(package.files.value(u"word/styles.xml"_s));
    const QRegularExpression heading1(u"<w:style [^>]*w:styleId=\"Heading1\".*?</w:style>"_s);
    const QString ownHeading = heading1.match(styles).captured(0);
    QVERIFY2(ownHeading.contains(u"C00000"_s), qPrintable(ownHeading));
    QCOMPARE(styles.count(u"w:styleId=\"Heading1\""_s), 1);
    QVERIFY(styles.contains(u"w:styleId=\"SourceCode\""_s));

    const QString document = QString::fromUtf8(package.files.value(u"word/document.xml"_s));
    QVERIFY(!document.contains(u"TEMPLATE BODY TEXT"_s));
    const QRegularExpression letter(u"<w:pgSz (?=[^>]*w:w=\"12240\")(?=[^>]*w:h=\"15840\")[^>]*/>"_s);
    QCOMPARE(document.count(letter), 2); // cover and body
    QVERIFY(document.contains(u"w:left=\"1800\""_s));
    QVERIFY(package.files.value(u"word/theader7.xml"_s).contains("ACME Confidential"));
    QVERIFY(!package.files.contains(u"word/header1.xml"_s));
    QVERIFY(package.files.contains(u"word/footer1.xml"_s));
    const qsizetype coverEnd = document.indexOf(u"</w:sectPr>"_s);
    QVERIFY(document.indexOf(u"r:id=\"rIdT1\""_s) > coverEnd);
    QVERIFY(document.indexOf(u"r:id=\"rIdFooter\""_s) > coverEnd);
    const QString types = QString::fromUtf8(package.files.value(u"[Content_Types].xml"_s));
    QVERIFY(types.contains(u"/word/theader7.xml"_s));
    // The header's logo comes along with its relationship and content type.
    QVERIFY(package.files.value(u"word/_rels/theader7.xml.rels"_s).contains("media/logo.jpeg"));
    QVERIFY(package.files.value(u"word/media/logo.jpeg"_s).startsWith("\xff\xd8"));
    QVERIFY(types.contains(u"Extension=\"jpeg\" ContentType=\"image/jpeg\""_s));
}

void TestClientDocs::badTemplate_data()
{
    QTest::addColumn<QByteArray>("content"); // empty: no file at all
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QByteArray() << u"does not exist"_s;
    QTest::newRow("not a zip") << QByteArray("plain text, not a package") << u"is not a .docx file"_s;
    QTest::newRow("no styles") << QByteArray("zip") << u"has no readable styles"_s;
    // A header that declares an entity from a file of the reader's machine.
    QTest::newRow("header with doctype") << QByteArray("doctype header")
                                         << u"company.docx has a header or footer that cannot be read"_s;
}

// A template that cannot be used is named in a clear message and no report
// is written.
void TestClientDocs::badTemplate()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    testsupport::WorkDir dir;
    const QString tpl = dir.filePath(u"company.docx"_s);
    if (content == "zip")
        writeZip(tpl, {{u"word/document.xml"_s, "<w:document/>"}});
    else if (content == "doctype header")
        writeZip(tpl,
                 {{u"word/styles.xml"_s, kTemplateStyles},
                  {u"word/_rels/document.xml.rels"_s,
                   R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/header" Target="header1.xml"/></Relationships>)"},
                  {u"word/document.xml"_s,
                   R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><w:body><w:sectPr><w:headerReference w:type="default" r:id="rId9"/></w:sectPr></w:body></w:document>)"},
                  {u"word/header1.xml"_s,
                   R"(<!DOCTYPE w:hdr [<!ENTITY secret SYSTEM "file:///etc/hostname">]><w:hdr xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:p><w:r><w:t>&secret;</w:t></w:r></w:p></w:hdr>)"}});
    else if (!content.isEmpty())
        testsupport::writeFile(tpl, content);
    const QString file = dir.filePath(u"report.docx"_s);
    QString error;
    QVERIFY(!writeDocx(sampleDocument(), file, tpl, &error));
    QVERIFY2(error.contains(message), qPrintable(error));
    QVERIFY(!QFile::exists(file));
}

void TestClientDocs::failureLeavesNothing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("odt/cancelled") << true;
    QTest::newRow("docx/cancelled") << true;
    QTest::newRow("odt/unwritable") << false;
    QTest::newRow("docx/unwritable") << false;
}

// Cancelled part way, or unable to write, a writer leaves the earlier file
// (or none) in place and no temporary file behind.
void TestClientDocs::failureLeavesNothing()
{
    QFETCH(bool, cancel);
    testsupport::WorkDir dir;
    const QString kind = format();
    QString file = dir.filePath(u"report."_s + kind);
    QString error;
    if (cancel) {
        testsupport::writeFile(file, "earlier report");
        int calls = 0;
        QVERIFY(!writeFormat(kind, sampleDocument(), file, &error, [&calls](qint64, qint64) { return ++calls < 5; }));
        QCOMPARE(error, u"Cancelled"_s);
        QCOMPARE(testsupport::readFile(file), u"earlier report"_s);
    } else {
        file = dir.filePath(u"no-such-folder/report."_s + kind);
        QVERIFY(!writeFormat(kind, sampleDocument(), file, &error));
        QVERIFY2(error.contains(file), qPrintable(error));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
             cancel ? QStringList{u"report."_s + kind} : QStringList{});
}

// LibreOffice, as a client's word processor would, opens both packages (and
// one restyled by a template) and renders them; the PDF shows the texts,
// a header and footer on every page after the cover and none on the cover.
void TestClientDocs::libreOfficeRenders()
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty() || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("LibreOffice or pdftotext is not installed");
    testsupport::WorkDir dir;
    QString error;
    QVERIFY2(writeOdt(sampleDocument(), dir.filePath(u"report-odt.odt"_s), &error), qPrintable(error));
    QVERIFY2(writeDocx(sampleDocument(), dir.filePath(u"report-docx.docx"_s), {}, &error), qPrintable(error));
    writeTemplate(dir.filePath(u"company.docx"_s));
    QVERIFY2(writeDocx(sampleDocument(), dir.filePath(u"report-template.docx"_s), dir.filePath(u"company.docx"_s),
                       &error),
             qPrintable(error));

    QProcess office;
    office.setWorkingDirectory(dir.path());
    office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                           u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.filePath(u"pdf"_s),
                           u"report-odt.odt"_s, u"report-docx.docx"_s, u"report-template.docx"_s});
    QVERIFY(office.waitForFinished(240000));
    QCOMPARE(office.exitCode(), 0);

    for (const QString &name : {u"report-odt"_s, u"report-docx"_s, u"report-template"_s}) {
        const QString pdf = dir.filePath(u"pdf/"_s + name + u".pdf"_s);
        QVERIFY2(QFile::exists(pdf), qPrintable(name + u" was not converted: "_s +
                                                QString::fromUtf8(office.readAllStandardError())));
        const QString cover = run(u"pdftotext"_s, {u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, pdf, u"-"_s});
        const QString all = run(u"pdftotext"_s, {pdf, u"-"_s});
        QVERIFY2(cover.contains(u"Penetration Test Report"_s), qPrintable(name + u": "_s + cover));
        QVERIFY2(!cover.contains(u"Page 1 of"_s), qPrintable(name + u": "_s + cover));
        QVERIFY2(!cover.contains(u"ACME Confidential"_s), qPrintable(name + u": "_s + cover));
        QVERIFY2(all.contains(u"Page 2 of"_s), qPrintable(name + u": "_s + all));
        for (const QString &piece : {u"1. Finding Alpha"_s, u"2. Finding Beta"_s, u"<b>not bold</b>"_s,
                                     u"]]> <script>x</script>"_s, u"10.0.0.5"_s, u"CVE-2024-0001"_s})
            QVERIFY2(all.contains(piece), qPrintable(name + u": no "_s + piece + u" in\n"_s + all));
        if (name == u"report-template"_s)
            QVERIFY2(all.contains(u"ACME Confidential"_s), qPrintable(all));
        else
            QVERIFY2(all.contains(u"Penetration Test Report — Acme & Söhne"_s), qPrintable(name + u": "_s + all));
        QVERIFY(!all.contains(u"TEMPLATE BODY TEXT"_s));
    }
}

void TestClientDocs::headingNeverLastOnPage_data()
{
    QTest::addColumn<QString>("dummy");
    QTest::newRow("pdf") << QString();
    QTest::newRow("odt") << QString();
    QTest::newRow("docx") << QString();
}

// No page ends with a heading: what follows it starts on its page, as our
// PDF lays it out and as LibreOffice lays out the word processor files.
void TestClientDocs::headingNeverLastOnPage()
{
    const QString kind = format();
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdfimages"_s).isEmpty() ||
        (kind != u"pdf"_s && QStandardPaths::findExecutable(u"soffice"_s).isEmpty()))
        QSKIP("LibreOffice, pdftotext or pdfimages is not installed");
    testsupport::WorkDir dir;
    const Document doc = keepingDocument();
    QString error;
    QVERIFY2(writeFormat(kind, doc, dir.filePath(u"keep."_s + kind), &error), qPrintable(error));
    QString pdf = dir.filePath(u"keep.pdf"_s);
    if (kind != u"pdf"_s) {
        QVERIFY(convertWithOffice(dir.path(), {u"keep."_s + kind}));
        pdf = dir.filePath(u"pdf/keep.pdf"_s);
    }
    const QList<QStringList> pages = pageLines(pdf, doc.title);
    QVERIFY(pages.size() > 10);
    // Pictures have no text: each page shows as many of them as it has
    // headings of pictures (pdfimages lists each picture drawn, by page).
    QList<int> pictures(pages.size(), 0);
    static const QRegularExpression imageLine(u"^\\s*(\\d+)\\s+\\d+\\s+image\\b"_s,
                                              QRegularExpression::MultilineOption);
    for (const auto &match : imageLine.globalMatch(run(u"pdfimages"_s, {u"-list"_s, pdf})))
        ++pictures[qBound(0, match.captured(1).toInt() - 1, int(pages.size()) - 1)];
    int headings = 0;
    for (int i = 0; i < pages.size(); ++i) {
        int pictureHeadings = 0;
        for (const QString &line : pages.at(i)) {
            headings += line.startsWith(u"Kept "_s);
            pictureHeadings += line.startsWith(u"Kept "_s) && line.endsWith(u" picture"_s);
        }
        QCOMPARE(pictures.at(i), pictureHeadings);
        const QString last = pages.at(i).value(pages.at(i).size() - 1);
        QVERIFY2(!last.startsWith(u"Kept "_s) || last.endsWith(u" picture"_s),
                 qPrintable(u"page %1 ends with %2"_s.arg(i + 1).arg(last)));
    }
    QCOMPARE(headings, 80);
}

// The three formats of one client report paginate alike: each chapter on a
// new page, contents of the same length. LibreOffice sets the word
// processor files in its own way (line spacing, table padding), so their
// page counts may differ from the PDF's by a tenth and a page.
void TestClientDocs::pageCountsClose()
{
    if (QStandardPaths::findExecutable(u"soffice"_s).isEmpty() ||
        QStandardPaths::findExecutable(u"pdfinfo"_s).isEmpty())
        QSKIP("LibreOffice or pdfinfo is not installed");
    testsupport::WorkDir dir;
    const Document doc = clientReport();
    for (const QString &kind : {u"pdf"_s, u"odt"_s, u"docx"_s}) {
        QString error;
        QVERIFY2(writeFormat(kind, doc, dir.filePath(u"report-"_s + kind + u'.' + kind), &error),
                 qPrintable(error));
    }
    QVERIFY(convertWithOffice(dir.path(), {u"report-odt.odt"_s, u"report-docx.docx"_s}));
    const int pdf = pageCount(dir.filePath(u"report-pdf.pdf"_s));
    QVERIFY(pdf > 20);
    for (const QString &kind : {u"odt"_s, u"docx"_s}) {
        const int pages = pageCount(dir.filePath(u"pdf/report-"_s + kind + u".pdf"_s));
        QVERIFY2(std::abs(pages - pdf) <= pdf / 10 + 1,
                 qPrintable(u"%1: %2 pages, the PDF %3"_s.arg(kind).arg(pages).arg(pdf)));
    }
}

// A monospaced run in a table cell (the evidence tables) is set in the mono
// face when LibreOffice opens the Word file: it once let the table style's
// font win over the character style, and printed the evidence in Sans.
void TestClientDocs::monospaceCellKeepsItsFace()
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty() || QStandardPaths::findExecutable(u"pdffonts"_s).isEmpty())
        QSKIP("LibreOffice or pdffonts is not installed");
    testsupport::WorkDir dir;
    Document doc;
    doc.title = u"T"_s;
    Block table;
    table.type = BlockType::Table;
    table.table.columnWidths = {1, 3};
    Span mono;
    mono.text = u"GET /login HTTP/1.1"_s;
    mono.monospace = true;
    Cell host;
    host.spans = {Span{u"10.0.0.5"_s}};
    Cell evidence;
    evidence.spans = {mono};
    Cell head;
    head.spans = {Span{u"Host"_s}};
    table.table.rows = {{head, head}, {host, evidence}};
    doc.body = {table};
    QString error;
    QVERIFY2(writeDocx(doc, dir.filePath(u"cell.docx"_s), {}, &error), qPrintable(error));

    QProcess office;
    office.setWorkingDirectory(dir.path());
    office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                           u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.filePath(u"pdf"_s), u"cell.docx"_s});
    QVERIFY(office.waitForFinished(240000));
    const QString fonts = run(u"pdffonts"_s, {dir.filePath(u"pdf/cell.pdf"_s)});
    QVERIFY2(fonts.contains(u"LiberationMono"_s), qPrintable(fonts));
}

// A template whose headers share a logo, point back at its document and
// styles and at a picture named as the report's own: every entry is written
// once, the document and styles are the report's, and nothing of the
// template's document comes along under another name.
void TestClientDocs::templateSharedPartsWrittenTwice()
{
    testsupport::WorkDir dir;
    QVERIFY(docxsupport::writeHostileTemplate(dir.filePath(u"company.docx"_s)));
    const QString file = dir.filePath(u"report.docx"_s);
    QString error;
    QVERIFY2(writeDocx(sampleDocument(), file, dir.filePath(u"company.docx"_s), &error), qPrintable(error));
    const Package package = readPackage(file);

    QSet<QString> seen;
    for (const QString &name : package.names) {
        QVERIFY2(!seen.contains(name.toLower()), qPrintable(name));
        seen << name.toLower();
    }
    QCOMPARE(package.names.size(), package.files.size());
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it)
        QVERIFY2(!it.value().contains(docxsupport::kTemplateBodyText), qPrintable(it.key()));
    QVERIFY(package.files.value(u"word/document.xml"_s).contains("Penetration Test Report"));
    QVERIFY(package.files.value(u"word/styles.xml"_s).contains("w:styleId=\"SourceCode\""));
    QCOMPARE(QStringList(package.files.keys()).filter(u"header"_s),
             QStringList({u"word/_rels/theader1.xml.rels"_s, u"word/_rels/theader2.xml.rels"_s,
                          u"word/theader1.xml"_s, u"word/theader2.xml"_s}));
    QVERIFY(package.files.contains(u"word/tfooter1.xml"_s));
    QVERIFY(!package.files.contains(u"word/footer1.xml"_s));

    // The shared logo once; the report's own first picture stays its own and
    // the template's picture of that name comes along under another.
    QCOMPARE(package.files.value(u"word/media/logo.png"_s), docxsupport::templateLogo());
    QCOMPARE(package.files.value(u"word/media/report1-logo.png"_s), image(Qt::darkBlue));
    const QStringList lookalike = QStringList(package.files.keys()).filter(u"word/media/t"_s);
    QCOMPARE(lookalike.size(), 1);
    QCOMPARE(package.files.value(lookalike.first()), docxsupport::templateLookalike());
    QVERIFY(package.files.value(u"word/_rels/theader1.xml.rels"_s).contains(lookalike.first().mid(5).toUtf8()));

    // One relationship per header part, however many references share it.
    const QString rels = QString::fromUtf8(package.files.value(u"word/_rels/document.xml.rels"_s));
    QCOMPARE(rels.count(u"Target=\"theader1.xml\""_s), 1);
    const QString document = QString::fromUtf8(package.files.value(u"word/document.xml"_s));
    QCOMPARE(document.count(u"<w:headerReference "_s), 3);
    QCOMPARE(document.count(u"<w:footerReference "_s), 1);
}

// No relationship of a part taken from a template reaches outside the
// package (file://, UNC, http, absolute or "..": a UNC picture hands the
// reader's Windows credentials to that host), and nothing in the part names
// a relationship that is gone: links keep their text, pictures go.
void TestClientDocs::templateExternalTargetsCarriedOver()
{
    testsupport::WorkDir dir;
    QVERIFY(docxsupport::writeHostileTemplate(dir.filePath(u"company.docx"_s)));
    const QString file = dir.filePath(u"report.docx"_s);
    QString error;
    QVERIFY2(writeDocx(sampleDocument(), file, dir.filePath(u"company.docx"_s), &error), qPrintable(error));
    const Package package = readPackage(file);

    const QRegularExpression relation(u"<Relationship ([^>]*)/>"_s);
    const QRegularExpression target(u"Target=\"([^\"]*)\""_s);
    const QRegularExpression reference(u"r:(?:id|embed|link)=\"([^\"]*)\""_s);
    int parts = 0;
    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it) {
        const QString text = QString::fromUtf8(it.value());
        for (const QString &leak : {u"//host"_s, u"\\host"_s, u"example.invalid"_s, u"outside.png"_s})
            QVERIFY2(!text.contains(leak), qPrintable(it.key() + u": "_s + text));
        if (!it.key().startsWith(u"word/t"_s) || !it.key().endsWith(u".xml"_s))
            continue;
        ++parts;
        const QString relsName = u"word/_rels/"_s + it.key().mid(5) + u".rels"_s;
        const QString rels = QString::fromUtf8(package.files.value(relsName));
        QSet<QString> ids;
        for (const auto &match : relation.globalMatch(rels)) {
            QVERIFY2(!match.captured(1).contains(u"TargetMode"_s), qPrintable(relsName + u": "_s + rels));
            const QString to = target.match(match.captured(1)).captured(1);
            QVERIFY2(to.startsWith(u"media/"_s) && package.files.contains(u"word/"_s + to),
                     qPrintable(relsName + u": "_s + to));
            ids << QRegularExpression(u"Id=\"([^\"]*)\""_s).match(match.captured(1)).captured(1);
        }
        for (const auto &match : reference.globalMatch(text))
            QVERIFY2(ids.contains(match.captured(1)), qPrintable(it.key() + u": "_s + match.captured(0)));
        QXmlStreamReader reader(it.value());
        while (!reader.atEnd())
            reader.readNext();
        QVERIFY2(!reader.hasError(), qPrintable(it.key() + u": "_s + reader.errorString()));
    }
    QCOMPARE(parts, 3);

    const QByteArray header1 = package.files.value(u"word/theader1.xml"_s);
    QVERIFY(header1.contains("ACME Header One"));
    QVERIFY(header1.contains("<w:hyperlink><w:r><w:t xml:space=\"preserve\">ACME Support</w:t></w:r></w:hyperlink>"));
    QCOMPARE(header1.count("<w:drawing>"), 3); // the logo twice (one lost its link) and the look-alike
    QVERIFY(!header1.contains("<w:pict>"));
    QVERIFY(header1.contains("mc:Ignorable=\"w14\""));
    QVERIFY(header1.contains("xmlns:w14="));
    const QByteArray header2 = package.files.value(u"word/theader2.xml"_s);
    QVERIFY(header2.contains("ACME Header Two"));
    QCOMPARE(header2.count("<w:drawing>"), 1);
    QVERIFY(!header2.contains("<w:pict>"));
    const QByteArray footer = package.files.value(u"word/tfooter1.xml"_s);
    QVERIFY(footer.contains("ACME Footer"));
    QVERIFY(!footer.contains("<w:drawing>"));
    QVERIFY(!package.files.contains(u"word/_rels/tfooter1.xml.rels"_s));
}

// A template's header whose fields or VML pictures make Word read a UNC
// path, an http address or a local file (it updates fields on opening, and
// a UNC path hands it the reader's Windows credentials): those fields become
// their last result as plain text, without instruction or markers, the VML
// picture loses the file it names, and ordinary fields stay as they were.
void TestClientDocs::templateFieldsFetchOutside()
{
    testsupport::WorkDir dir;
    QVERIFY(docxsupport::writeFieldTemplate(dir.filePath(u"company.docx"_s)));
    const QString file = dir.filePath(u"report.docx"_s);
    QString error;
    QVERIFY2(writeDocx(sampleDocument(), file, dir.filePath(u"company.docx"_s), &error), qPrintable(error));
    const Package package = readPackage(file);

    for (auto it = package.files.cbegin(); it != package.files.cend(); ++it) {
        const QString text = QString::fromUtf8(it.value());
        for (const QString &leak : {u"\\host"_s, u"example.invalid"_s, u"/etc/passwd"_s, u"INCLUDE"_s})
            QVERIFY2(!text.contains(leak, Qt::CaseInsensitive), qPrintable(it.key() + u": "_s + text));
    }
    const QByteArray header = package.files.value(u"word/theader1.xml"_s);
    QXmlStreamReader reader(header);
    while (!reader.atEnd())
        reader.readNext();
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    for (const char *kept : {"ACME Header One", "Simple Logo Result", "Complex Logo Result", "<v:imagedata/>"})
        QVERIFY2(header.contains(kept), kept);
    // Only the PAGE field's markers and instruction are left, and NUMPAGES.
    QCOMPARE(header.count("w:fldCharType=\"begin\""), 1);
    QCOMPARE(header.count("w:fldCharType=\"separate\""), 1);
    QCOMPARE(header.count("w:fldCharType=\"end\""), 1);
    QCOMPARE(header.count("<w:instrText"), 1);
    QVERIFY(header.contains("<w:instrText xml:space=\"preserve\"> PAGE </w:instrText>"));
    QCOMPARE(header.count("<w:fldSimple "), 1);
    QVERIFY(header.contains("<w:fldSimple w:instr=\" NUMPAGES \">"));
}

void TestClientDocs::hostileTemplateReportDoesNotOpen_data()
{
    QTest::addColumn<bool>("fields");
    QTest::newRow("outside relationships") << false;
    QTest::newRow("outside fields") << true;
}

// LibreOffice opens the report written with those templates and shows the
// report with the template's headers and footer.
void TestClientDocs::hostileTemplateReportDoesNotOpen()
{
    QFETCH(bool, fields);
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty() || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("LibreOffice or pdftotext is not installed");
    testsupport::WorkDir dir;
    QVERIFY(fields ? docxsupport::writeFieldTemplate(dir.filePath(u"company.docx"_s))
                   : docxsupport::writeHostileTemplate(dir.filePath(u"company.docx"_s)));
    QString error;
    QVERIFY2(writeDocx(sampleDocument(), dir.filePath(u"report.docx"_s), dir.filePath(u"company.docx"_s), &error),
             qPrintable(error));
    QProcess office;
    office.setWorkingDirectory(dir.path());
    office.start(soffice, {u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s), u"--headless"_s,
                           u"--convert-to"_s, u"pdf"_s, u"--outdir"_s, dir.filePath(u"pdf"_s), u"report.docx"_s});
    QVERIFY(office.waitForFinished(240000));
    QCOMPARE(office.exitCode(), 0);
    const QString all = run(u"pdftotext"_s, {dir.filePath(u"pdf/report.pdf"_s), u"-"_s});
    for (const QString &piece : {u"Penetration Test Report"_s, u"1. Finding Alpha"_s, u"2. Finding Beta"_s,
                                 u"ACME Header One"_s, u"ACME Footer"_s})
        QVERIFY2(all.contains(piece), qPrintable(u"no "_s + piece + u" in\n"_s + all));
    QVERIFY(!all.contains(QLatin1String(docxsupport::kTemplateBodyText)));
}

void TestClientDocs::unpackedEntriesHaveNoMode_data()
{
    QTest::addColumn<bool>("withTemplate");
    QTest::newRow("odt") << false;
    QTest::newRow("docx") << false;
    QTest::newRow("docx/template") << true;
}

// Every entry is made by Unix with the mode rw-r--r--, so that unzip makes
// readable files of them (without a mode it makes them 000).
void TestClientDocs::unpackedEntriesHaveNoMode()
{
    QFETCH(bool, withTemplate);
    testsupport::WorkDir dir;
    const QString kind = format();
    const QString file = dir.filePath(u"report."_s + kind);
    if (withTemplate)
        QVERIFY(docxsupport::writeHostileTemplate(dir.filePath(u"company.docx"_s)));
    QString error;
    QVERIFY2(writeFormat(kind, sampleDocument(), file, &error, {},
                         withTemplate ? dir.filePath(u"company.docx"_s) : QString()),
             qPrintable(error));

    QuaZip zip(file);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    int entries = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile(), ++entries) {
        QuaZipFileInfo64 info;
        QVERIFY(zip.getCurrentFileInfo(&info));
        QCOMPARE(info.versionCreated >> 8, 3); // Unix
        QCOMPARE(info.externalAttr >> 16, 0100644u);
    }
    QVERIFY(entries > 5);

    if (QStandardPaths::findExecutable(u"zipinfo"_s).isEmpty())
        return;
    const QStringList lines = run(u"zipinfo"_s, {u"-l"_s, file}).split(u'\n', Qt::SkipEmptyParts);
    const QStringList listed = lines.filter(QRegularExpression(u"^[-d]"_s));
    QCOMPARE(listed.size(), entries);
    for (const QString &line : listed)
        QVERIFY2(line.startsWith(u"-rw-r--r--"_s) && line.contains(u" unx "_s), qPrintable(line));
}

void TestClientDocs::samePartWrittenTwice_data()
{
    QTest::addColumn<bool>("streamed");
    QTest::newRow("whole") << false;
    QTest::newRow("streamed") << true;
}

// A second part of a name already in the package (in any case, as Word
// compares them) fails the package, naming the part, and leaves no file.
void TestClientDocs::samePartWrittenTwice()
{
    QFETCH(bool, streamed);
    testsupport::WorkDir dir;
    const QString file = dir.filePath(u"out.docx"_s);
    package::Writer zip(file);
    QVERIFY(zip.open());
    QVERIFY(zip.add(u"word/media/logo.png"_s, "first"));
    QVERIFY(zip.add(u"word/media/other.png"_s, "other"));
    if (streamed)
        QVERIFY(!zip.beginPart(u"word/media/LOGO.png"_s));
    else
        QVERIFY(!zip.add(u"word/media/LOGO.png"_s, "second"));
    QVERIFY2(zip.error().contains(u"word/media/LOGO.png"_s) && zip.error().contains(u"twice"_s),
             qPrintable(zip.error()));
    QVERIFY(!zip.commit());
    QVERIFY(!QFile::exists(file));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

QTEST_MAIN(TestClientDocs)
#include "tst_clientdocs.moc"
