#include "report/wordtemplate.h"

#include "files/safefile.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>

using namespace Qt::StringLiterals;

namespace report::word {

namespace {

using package::TemplateLimit;

// Path of a relationship target of word/document.xml inside the package.
QString wordPart(const QString &target)
{
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QDir::cleanPath(u"word/"_s + target);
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

} // namespace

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

bool isHeaderOrFooterPart(const QString &part)
{
    static const QRegularExpression name(u"^word/(header|footer)[A-Za-z0-9_-]*\\.xml$"_s);
    return name.match(part).hasMatch();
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
    switch (package::unzipAll(read.data, TemplateLimit, 0, &out->files)) {
    case package::Unzipped::Ok:
        break;
    case package::Unzipped::NotZip:
        return u"The Word template %1 is not a .docx file"_s.arg(name);
    case package::Unzipped::TooLarge:
        return u"The Word template %1 is too large"_s.arg(name);
    case package::Unzipped::Unreadable:
    case package::Unzipped::TooManyEntries:
        return u"The Word template %1 cannot be read"_s.arg(name);
    }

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

QByteArray mergedStyles(QDomDocument &styles, const QByteArray &own)
{
    QSet<QString> present;
    QDomElement root = styles.documentElement();
    for (QDomElement style = root.firstChildElement(u"style"_s); !style.isNull();
         style = style.nextSiblingElement(u"style"_s))
        present.insert(style.attributeNS(NsW, u"styleId"_s));
    QDomDocument ownStyles;
    ownStyles.setContent(own, true);
    for (QDomElement style = ownStyles.documentElement().firstChildElement(u"style"_s); !style.isNull();
         style = style.nextSiblingElement(u"style"_s)) {
        if (!present.contains(style.attributeNS(NsW, u"styleId"_s)))
            root.appendChild(styles.importNode(style, true));
    }
    return styles.toByteArray(-1);
}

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

QString copyTemplatePart(const Template &tpl, package::Writer &zip, const QString &source, const QString &part,
                         CopiedMedia *media)
{
    QDomDocument rels;
    rels.setContent(tpl.files.value(u"word/_rels/"_s + QFileInfo(source).fileName() + u".rels"_s), true);
    QList<Relationship> kept;
    QSet<QString> keptIds;
    const QDomNodeList list = rels.elementsByTagNameNS(NsRels, u"Relationship"_s);
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement rel = list.at(i).toElement();
        const QString id = rel.attribute(u"Id"_s);
        const QString picture = templateMedia(rel);
        if (id.isEmpty() || keptIds.contains(id) || picture.isEmpty() || !tpl.files.contains(picture))
            continue;
        QString target = media->parts.value(picture);
        if (target.isEmpty()) {
            QSet<QString> taken; // in lower case: Word compares part names so
            for (const QString &own : std::as_const(media->reportParts))
                taken << own.toLower();
            for (const QString &other : std::as_const(media->parts))
                taken << other.toLower();
            target = picture;
            for (int n = 1; taken.contains(target.toLower()); ++n)
                target = u"word/media/t%1-%2"_s.arg(n).arg(QFileInfo(picture).fileName());
            media->parts.insert(picture, target);
            if (!zip.add(target, tpl.files.value(picture)))
                return zip.error();
        }
        kept << Relationship{id, rel.attribute(u"Type"_s), target.mid(5)};
        keptIds << id;
    }

    QByteArray xml;
    if (!safeTemplatePart(tpl.files.value(source), keptIds, &xml))
        return u"The Word template %1 has a header or footer that cannot be read (%2)"_s.arg(tpl.name, source);
    if (!zip.add(part, xml))
        return zip.error();
    if (kept.isEmpty())
        return {};
    if (!zip.add(u"word/_rels/"_s + QFileInfo(part).fileName() + u".rels"_s,
                 relationshipsXml(kept)))
        return zip.error();
    return {};
}

QByteArray relationshipsXml(const QList<Relationship> &relationships)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.writeStartDocument(u"1.0"_s, true);
    x.writeStartElement(u"Relationships"_s);
    x.writeDefaultNamespace(NsRels);
    for (const Relationship &rel : relationships) {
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

Borrowed borrowParts(Template &tpl)
{
    Borrowed borrowed;
    if (!tpl.sectPr.isNull()) {
        QHash<QString, QString> ids; // part of the template -> relationship id
        int copied = 0;
        for (QDomElement ref = tpl.sectPr.firstChildElement(); !ref.isNull();) {
            const QDomElement next = ref.nextSiblingElement();
            const bool header = ref.localName() == u"headerReference"_s;
            if (!header && ref.localName() != u"footerReference"_s) {
                ref = next;
                continue;
            }
            const auto rel = tpl.rels.value(ref.attributeNS(NsR, u"id"_s));
            if (rel.first != RelBase + (header ? u"header"_s : u"footer"_s) || !isHeaderOrFooterPart(rel.second) ||
                !tpl.files.contains(rel.second)) {
                tpl.sectPr.removeChild(ref);
                ref = next;
                continue;
            }
            QString id = ids.value(rel.second);
            if (id.isEmpty()) {
                id = TemplatePartId + QString::number(++copied);
                borrowed.headersAndFooters << Relationship{id, rel.first, u"t"_s + QFileInfo(rel.second).fileName()};
                borrowed.sources.insert(id, rel.second);
                ids.insert(rel.second, id);
            }
            (header ? borrowed.headerRefs : borrowed.footerRefs) << ref.attributeNS(NsW, u"type"_s, u"default"_s) << id;
            ref.setAttributeNS(NsR, u"r:id"_s, id);
            ref = next;
        }
    }
    for (auto it = tpl.rels.cbegin(); it != tpl.rels.cend(); ++it) {
        const QString type = it.value().first;
        const QString part = it.value().second;
        if (!tpl.files.contains(part))
            continue;
        // Theme and fonts only from their own places, and one of each.
        static const QRegularExpression themePart(u"^word/theme/[A-Za-z0-9_-]+\\.xml$"_s);
        if (type == RelBase + u"theme"_s && borrowed.themeSource.isEmpty() && themePart.match(part).hasMatch()) {
            borrowed.themeSource = part;
            borrowed.themeAndFonts << Relationship{u"rIdTheme"_s, type, u"theme/theme1.xml"_s};
        } else if (type == RelBase + u"fontTable"_s && borrowed.fontsSource.isEmpty() &&
                   part == u"word/fontTable.xml"_s) {
            borrowed.fontsSource = part;
            borrowed.themeAndFonts << Relationship{u"rIdFonts"_s, type, u"fontTable.xml"_s};
        }
    }
    return borrowed;
}

QDomElement templateSection(const Template &tpl, bool cover, const QStringList &headerRefs,
                            const QStringList &footerRefs)
{
    QDomElement sectPr = tpl.sectPr.cloneNode(true).toElement();
    for (QDomElement child = sectPr.firstChildElement(); !child.isNull();) {
        const QDomElement next = child.nextSiblingElement();
        const QString name = child.localName();
        const bool reference = name == u"headerReference"_s || name == u"footerReference"_s;
        // Unresolved references of the template go, and so does anything
        // else naming one of its relationships (printer settings): the
        // cover keeps none.
        if ((reference && (cover || !child.attributeNS(NsR, u"id"_s).startsWith(TemplatePartId))) ||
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
        if (!headerRefs.at(1).startsWith(TemplatePartId))
            addRef(u"headerReference"_s, headerRefs.at(0), headerRefs.at(1));
        if (!footerRefs.at(1).startsWith(TemplatePartId))
            addRef(u"footerReference"_s, footerRefs.at(0), footerRefs.at(1));
    }
    return sectPr;
}

} // namespace report::word
