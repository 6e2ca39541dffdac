/*
 * Builds small test documents in the word-processing zip format from XML text assembled in memory,
 * then packs them with writeZip. The helpers nest: text and picture make runs, part wraps a body
 * in a namespaced root element, and rel and relationships make the relationship parts that tie a
 * part's r:id values to their targets. Each template writer lists every zip entry by name,
 * including content types and package relationships, so a template holds only the parts written
 * here. The two PNG byte arrays come from plain colour fills and can be compared byte for byte by
 * the tests.
 */
#include "support/docxsupport.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QImage>

namespace docxsupport {

namespace {

// A 30 by 10 image of one colour, encoded as PNG into memory through a QBuffer; different colours
// give different bytes, which lets a test tell the shared logo from the lookalike.
QByteArray png(Qt::GlobalColor colour)
{
    QImage image(30, 10, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The XML declaration and an opening root tag whose element name is the placeholder %1. It
// declares every prefix the parts below use, and mc:Ignorable lets a reader skip w14.
const QByteArray kPartStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    R"(<w:%1 xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" )"
    R"(xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" )"
    R"(xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" )"
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" )"
    R"(xmlns:pic="http://schemas.openxmlformats.org/drawingml/2006/picture" )"
    R"(xmlns:v="urn:schemas-microsoft-com:vml" xmlns:o="urn:schemas-microsoft-com:office:office" )"
    R"(xmlns:w14="http://schemas.microsoft.com/office/word/2010/wordml" )"
    R"(xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="w14">)";

QByteArray part(const char *element, const QByteArray &body)
{
    // The copy of kPartStart is edited, so the constant keeps its placeholder. For example,
    // part("ftr", "<w:p/>") opens with <w:ftr ...> and ends with <w:p/></w:ftr>.
    return QByteArray(kPartStart).replace("%1", element) + body + "</w:" + element + '>';
}

// A run with an inline picture whose a:blip has `blip` as attributes.
QByteArray picture(const QByteArray &blip)
{
    // The extent is 540000 by 180000 EMU (1.5 by 0.5 cm at 360000 EMU per cm), the same 3:1 shape
    // as the 30 by 10 PNG.
    return R"(<w:r><w:drawing><wp:inline><wp:extent cx="540000" cy="180000"/><wp:docPr id="1" name="logo"/>)"
           R"(<a:graphic><a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/picture"><pic:pic>)"
           R"(<pic:nvPicPr><pic:cNvPr id="1" name="logo"/><pic:cNvPicPr/></pic:nvPicPr><pic:blipFill><a:blip )" +
           blip +
           R"(/><a:stretch><a:fillRect/></a:stretch></pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/>)"
           R"(<a:ext cx="540000" cy="180000"/></a:xfrm><a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr>)"
           R"(</pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r>)";
}

QByteArray text(const QByteArray &value)
{
    // xml:space="preserve" keeps leading and trailing spaces such as those in " Page ". The value
    // goes in without escaping, so it must already be valid XML text.
    return "<w:r><w:t xml:space=\"preserve\">" + value + "</w:t></w:r>";
}

QByteArray relationships(const QList<QByteArray> &entries)
{
    // Each entry is the attribute text of one Relationship element, kept in list order; an empty
    // list gives an empty Relationships element.
    QByteArray out = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                     R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)";
    for (const QByteArray &entry : entries)
        out += "<Relationship " + entry + "/>";
    return out + "</Relationships>";
}

const QByteArray kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

QByteArray rel(const QByteArray &id, const QByteArray &type, const QByteArray &target, bool external = false)
{
    // For example, rel("rId10", "header", "header1.xml") gives Id="rId10", a Type of kRel followed
    // by header, and Target="header1.xml"; only external targets get TargetMode="External".
    return "Id=\"" + id + "\" Type=\"" + kRel + type + "\" Target=\"" + target + '"' +
           (external ? " TargetMode=\"External\"" : "");
}

// Default types for .rels, .xml and .png entries, with only word/document.xml overridden as the
// main document; headers and footers therefore fall under the xml default.
const QByteArray kContentTypes =
    R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/><Default Extension="png" ContentType="image/png"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)";

// A minimal styles part with a single default paragraph style, Normal.
const QByteArray kStyles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>)";

} // namespace

QByteArray templateLogo()
{
    return png(Qt::darkGreen);
}

QByteArray templateLookalike()
{
    return png(Qt::magenta);
}

bool writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &files)
{
    QuaZip zip(path);
    // mdCreate writes a new archive at path. An entry that fails to open or writes fewer bytes
    // than its data returns false at once.
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &[name, data] : files) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(name)) || file.write(data) != data.size())
            return false;
        file.close();
    }
    zip.close();
    // Success is judged after close, so a failure while writing the archive's directory is also
    // reported.
    return zip.getZipError() == ZIP_OK;
}

bool writeHostileTemplate(const QString &path)
{
    // Each picture points at a different kind of target in header1's relationships: rId1 the
    // shared logo, rId2 an external file address, rId3 a UNC link beside the rId1 embed, rId4 an
    // http hyperlink, rId5 a header relationship whose target is document.xml, rId7 (through VML
    // imagedata) a path above word/, and rId9 the lookalike. rId6 and rId8 appear only in the
    // relationships part.
    const QByteArray header1 =
        part("hdr", "<w:p>" + text("ACME Header One") + picture(R"(r:embed="rId1")") +
                        picture(R"(r:embed="rId2")") + picture(R"(r:embed="rId1" r:link="rId3")") +
                        R"(<w:hyperlink r:id="rId4">)" + text("ACME Support") + "</w:hyperlink>" +
                        picture(R"(r:embed="rId5")") +
                        R"(<w:r><w:pict><v:shape style="width:20pt;height:10pt"><v:imagedata r:id="rId7"/></v:shape></w:pict></w:r>)" +
                        picture(R"(r:embed="rId9")") + "</w:p>");
    // Reuses the logo through its own rId1, so one media file is shown by two headers, and points
    // its VML picture at the same external file address as header1.
    const QByteArray header2 =
        part("hdr", "<w:p>" + text("ACME Header Two") + picture(R"(r:embed="rId1")") +
                        R"(<w:r><w:pict><v:shape style="width:20pt;height:10pt"><v:imagedata r:id="rId2"/></v:shape></w:pict></w:r>)" +
                        "</w:p>");
    const QByteArray footer1 = part("ftr", "<w:p>" + text("ACME Footer") + picture(R"(r:embed="rId1")") + "</w:p>");
    // Header1 is referenced twice (default and even), and header2 only as the first-page header,
    // which w:titlePg turns on. The even footer rId13 points at styles.xml. The page is 11906 by
    // 16838 twips (A4), with 1440-twip (one-inch) margins.
    const QByteArray document =
        part("document", "<w:body><w:p>" + text(kTemplateBodyText) +
                             R"(</w:p><w:sectPr><w:headerReference w:type="default" r:id="rId10"/>)"
                             R"(<w:headerReference w:type="first" r:id="rId11"/><w:headerReference w:type="even" r:id="rId10"/>)"
                             R"(<w:footerReference w:type="default" r:id="rId12"/><w:footerReference w:type="even" r:id="rId13"/>)"
                             R"(<w:pgSz w:w="11906" w:h="16838"/><w:pgMar w:top="1440" w:right="1440" w:bottom="1440" )"
                             R"(w:left="1440" w:header="708" w:footer="708" w:gutter="0"/><w:titlePg/></w:sectPr></w:body>)");
    return writeZip(
        path,
        {{QStringLiteral("[Content_Types].xml"), kContentTypes},
         {QStringLiteral("_rels/.rels"), relationships({rel("rId1", "officeDocument", "word/document.xml")})},
         {QStringLiteral("word/document.xml"), document},
         {QStringLiteral("word/styles.xml"), kStyles},
         {QStringLiteral("word/_rels/document.xml.rels"),
          relationships({rel("rId1", "styles", "styles.xml"), rel("rId10", "header", "header1.xml"),
                         rel("rId11", "header", "header2.xml"), rel("rId12", "footer", "footer1.xml"),
                         rel("rId13", "footer", "styles.xml"), rel("rId14", "theme", "document.xml")})},
         {QStringLiteral("word/header1.xml"), header1},
         {QStringLiteral("word/_rels/header1.xml.rels"),
          relationships({rel("rId1", "image", "media/logo.png"),
                         rel("rId2", "image", "file://///host/share/a.png", true),
                         rel("rId3", "image", "\\\\host\\share\\b.png", true),
                         rel("rId4", "hyperlink", "http://example.invalid/c.png", true),
                         rel("rId5", "header", "document.xml"), rel("rId6", "styles", "styles.xml"),
                         rel("rId7", "image", "../../outside.png"), rel("rId8", "image", "/word/media/logo.png"),
                         rel("rId9", "image", "media/report1-logo.png")})},
         {QStringLiteral("word/header2.xml"), header2},
         {QStringLiteral("word/_rels/header2.xml.rels"),
          relationships({rel("rId1", "image", "media/logo.png"),
                         rel("rId2", "image", "file://///host/share/a.png", true),
                         rel("rId3", "header", "document.xml"), rel("rId4", "styles", "styles.xml")})},
         {QStringLiteral("word/footer1.xml"), footer1},
         {QStringLiteral("word/_rels/footer1.xml.rels"),
          relationships({rel("rId1", "image", "http://example.invalid/c.png", true)})},
         {QStringLiteral("word/media/logo.png"), templateLogo()},
         {QStringLiteral("word/media/report1-logo.png"), templateLookalike()}});
}

bool writeFieldTemplate(const QString &path)
{
    // A complex field's runs: begin, the instruction in `pieces`, then the
    // separator and `result` where there is one, and end.
    const auto field = [](const QList<QByteArray> &pieces, const QByteArray &result) {
        QByteArray runs = R"(<w:r><w:fldChar w:fldCharType="begin"/></w:r>)";
        for (const QByteArray &piece : pieces)
            runs += R"(<w:r><w:instrText xml:space="preserve">)" + piece + "</w:instrText></w:r>";
        // A null result, as QByteArray() gives, leaves out both the separator and the result text;
        // an empty but non-null result would still add them.
        if (!result.isNull())
            runs += R"(<w:r><w:fldChar w:fldCharType="separate"/></w:r>)" + text(result);
        return runs + R"(<w:r><w:fldChar w:fldCharType="end"/></w:r>)";
    };
    // The complex INCLUDEPICTURE is split over three instrText runs, so its field name and UNC
    // path only show up once the pieces are joined. The VML picture names its file through o:href
    // rather than a relationship. PAGE and NUMPAGES sit in the same paragraph, and their results
    // are "1".
    const QByteArray header = part(
        "hdr", "<w:p>" + text("ACME Header One") +
                   R"(<w:fldSimple w:instr=" INCLUDEPICTURE &quot;\\\\host\\share\\a.png&quot; \d ">)" +
                   text("Simple Logo Result") + "</w:fldSimple>" +
                   field({" INCLUDEPIC", R"(TURE "\\\\ho)", R"(st\\share\\a.png" \d )"}, "Complex Logo Result") +
                   field({R"( INCLUDETEXT "http://example.invalid/x.docx" )"}, QByteArray()) +
                   R"(<w:r><w:pict><v:shape style="width:20pt;height:10pt"><v:imagedata o:href="file:///etc/passwd"/>)"
                   R"(</v:shape></w:pict></w:r>)" +
                   text(" Page ") + field({" PAGE "}, "1") + text(" of ") +
                   R"(<w:fldSimple w:instr=" NUMPAGES ">)" + text("1") + "</w:fldSimple></w:p>");
    const QByteArray footer = part("ftr", "<w:p>" + text("ACME Footer") + "</w:p>");
    const QByteArray document =
        part("document", "<w:body><w:p>" + text(kTemplateBodyText) +
                             R"(</w:p><w:sectPr><w:headerReference w:type="default" r:id="rId10"/>)"
                             R"(<w:footerReference w:type="default" r:id="rId12"/><w:pgSz w:w="11906" w:h="16838"/>)"
                             R"(<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="708" )"
                             R"(w:footer="708" w:gutter="0"/></w:sectPr></w:body>)");
    // Unlike the first template, no header or footer has a relationships part, and the document's
    // relationships list only styles, the one header and the one footer.
    return writeZip(path, {{QStringLiteral("[Content_Types].xml"), kContentTypes},
                           {QStringLiteral("_rels/.rels"), relationships({rel("rId1", "officeDocument", "word/document.xml")})},
                           {QStringLiteral("word/document.xml"), document},
                           {QStringLiteral("word/styles.xml"), kStyles},
                           {QStringLiteral("word/_rels/document.xml.rels"),
                            relationships({rel("rId1", "styles", "styles.xml"), rel("rId10", "header", "header1.xml"),
                                           rel("rId12", "footer", "footer1.xml")})},
                           {QStringLiteral("word/header1.xml"), header},
                           {QStringLiteral("word/footer1.xml"), footer}});
}

} // namespace docxsupport
