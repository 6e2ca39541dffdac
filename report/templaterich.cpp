/*
 * Puts formatted text into a filled template's package. Each rich slot's blocks are rendered by
 * the built-in DOCX or ODT writer into a temporary package, each preceded by a marker paragraph.
 * The writer's body is then cut back into one XML piece per slot. First, its relationship ids,
 * bookmark and drawing ids, list numbers, style names and pictures are renamed or shifted clear of
 * the template's. The styles, numbering, relationships, content types or manifest entries the
 * pieces need are merged into the template's files. Each part holding slots then has its comment
 * markers replaced by the pieces; a contents slot stays a marker until the rest are in, then
 * becomes a table of contents of the headings after it.
 */
#include "report/templaterich.h"

#include "report/clientreport.h"
#include "report/package.h"
#include "report/wordtemplate.h"

#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <functional>
#include <limits>

using namespace Qt::StringLiterals;

namespace report::templates {

namespace {

// Drawing namespaces are declared on the drawing elements themselves, so a template part that
// lacks them still reads.
const QString NsWp = u"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"_s;
const QString NsPic = u"http://schemas.openxmlformats.org/drawingml/2006/picture"_s;
// These content types are used when a numbering or styles part has to be added to a package that
// links none.
const QString TypeNumbering =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"_s;
const QString TypeStyles =
    u"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"_s;

// The namespaces the built-in writers' XML uses, by the prefix it uses.
const QList<std::pair<QString, QString>> &odfNamespaces()
{
    // Built once as a function-local static. declareNamespaces adds each pair a part's root lacks
    // and refuses a part that binds one of these prefixes to another URI.
    static const QList<std::pair<QString, QString>> table{
        {u"office"_s, u"urn:oasis:names:tc:opendocument:xmlns:office:1.0"_s},
        {u"style"_s, u"urn:oasis:names:tc:opendocument:xmlns:style:1.0"_s},
        {u"text"_s, u"urn:oasis:names:tc:opendocument:xmlns:text:1.0"_s},
        {u"table"_s, u"urn:oasis:names:tc:opendocument:xmlns:table:1.0"_s},
        {u"draw"_s, u"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"_s},
        {u"fo"_s, u"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"_s},
        {u"xlink"_s, u"http://www.w3.org/1999/xlink"_s},
        {u"svg"_s, u"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0"_s},
        {u"loext"_s, u"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0"_s},
    };
    return table;
}

// An element among the children of another, as it stands in the source.
struct Child
{
    // Offsets are into the source string: `from` is at the child's '<' and `to` is just past its
    // end tag, or past "/>" for an empty element.
    qsizetype from = 0, to = 0;
    QString name; // qualified
};

// The element children of the first element named `container` (qualified
// name), with their place in `xml`; `inner` gets where the container's
// content starts and ends. Meant for XML without text between elements, as
// the writers write it and word processors save it.
QList<Child> childrenOf(const QString &xml, const QString &container,
                        std::pair<qsizetype, qsizetype> *inner = nullptr)
{
    QXmlStreamReader reader(xml);
    QList<Child> children;
    // `depth` counts open elements. `containerDepth` stays -1 until the first element with the
    // container's name opens, so only that element's children are collected and later same-named
    // elements are ignored.
    int depth = 0, containerDepth = -1;
    qsizetype at = 0;
    Child open;
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType type = reader.readNext();
        // characterOffset is the reader's position in the string after the token just read; start
        // offsets are found by searching back from it for '<'.
        at = reader.characterOffset();
        if (type == QXmlStreamReader::StartElement) {
            ++depth;
            if (containerDepth == -1 && reader.qualifiedName() == container) {
                containerDepth = depth;
                if (inner)
                    inner->first = inner->second = at;
            } else if (containerDepth > 0 && depth == containerDepth + 1) {
                // Text before an element: the reader has read on to its '<'.
                open.from = xml.lastIndexOf(u'<', at - 1);
                open.name = reader.qualifiedName().toString();
            }
        } else if (type == QXmlStreamReader::EndElement) {
            // Only direct children, one level below the container, are recorded; deeper elements
            // only move `depth`.
            if (containerDepth > 0 && depth == containerDepth + 1) {
                open.to = at;
                children << open;
            } else if (depth == containerDepth) {
                if (inner)
                    inner->second = xml.lastIndexOf(u'<', at - 1);
                break;
            }
            --depth;
        }
    }
    // On malformed XML the reader stops at the error, and the children found so far are returned.
    return children;
}

// `text` with every match of `pattern` replaced by what `by` makes of it.
QString replaced(const QString &text, const QRegularExpression &pattern,
                 const std::function<QString(const QRegularExpressionMatch &)> &by)
{
    // Text between matches is copied unchanged. When nothing matched, `at` stays 0 and the
    // original string is returned without a copy.
    QString out;
    qsizetype at = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(text).mid(at, match.capturedStart() - at);
        out += by(match);
        at = match.capturedEnd();
    }
    if (at == 0)
        return text;
    out += QStringView(text).mid(at);
    return out;
}

// Text or an attribute's value as XML writes it.
QString escaped(const QString &text)
{
    // xmlSafe runs first, then toHtmlEscaped turns &, <, > and the double quote into entities, so
    // the result fits both element text and double-quoted attribute values.
    return report::package::xmlSafe(text).toHtmlEscaped();
}

// The root element's start tag declares each prefix of `wanted` for its
// namespace, adding those it lacks. False when the part gives one of the
// prefixes to another namespace.
bool declareNamespaces(QString *xml, const QList<std::pair<QString, QString>> &wanted,
                       const QString &part, QString *error)
{
    // Reads only up to the root's start tag; characterOffset then stands just after that tag's
    // '>'.
    QXmlStreamReader reader(*xml);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    if (reader.hasError()) {
        *error = u"%1 cannot be read: %2"_s.arg(part, reader.errorString());
        return false;
    }
    QHash<QString, QString> declared;
    for (const QXmlStreamNamespaceDeclaration &d : reader.namespaceDeclarations())
        declared.insert(d.prefix().toString(), d.namespaceUri().toString());
    const qsizetype end = reader.characterOffset();
    const qsizetype close = xml->lastIndexOf(u'>', end - 1);
    // When the root is self-closing the declarations go before its '/'. For example, `<r/>`
    // becomes `<r xmlns:w="..."/>`; otherwise they go right before the '>'.
    const qsizetype insertAt = (close > 0 && xml->at(close - 1) == u'/') ? close - 1 : close;
    QString added;
    // A prefix already bound to the same URI is left as it is. One bound to a different URI stops
    // the insertion, since the pieces would then name the wrong namespace.
    for (const auto &[prefix, uri] : wanted) {
        const auto found = declared.constFind(prefix);
        if (found == declared.cend()) {
            added += u" xmlns:%1=\"%2\""_s.arg(prefix, uri);
        } else if (*found != uri) {
            *error = u"%1 uses the prefix %2 for another namespace than the one formatted text "
                     u"needs (%3)"_s.arg(part, prefix, uri);
            return false;
        }
    }
    xml->insert(insertAt, added);
    return true;
}

// A heading of the filled document, for the table of contents.
struct Heading
{
    // Level 1 is the top level; callers keep it between 1 and kContentsLevels.
    int level = 1;
    QString text;
};

// The built-in writer's output for every slot, cut back into one piece of
// XML per slot, and the package it came in (its styles, pictures, links).
struct Pieces
{
    // Holds one string per slot, indexed like the richSlots list. A slot whose marker is not found
    // keeps an empty string.
    QList<QString> xml;
    // Holds every file of the writer's temporary package, as unzipAll gave it.
    QMap<QString, QByteArray> files;
    QString body; // the whole body, renamed
};

// This is the text of the marker paragraph written before each slot's blocks. Key and number let
// cut tell slots apart; for example, key "ab" and slot 2 give "tsvrichab-2".
QString markerText(const QString &key, int slot)
{
    return u"tsvrich%1-%2"_s.arg(key).arg(slot);
}

// Builds one document holding, for each slot in order, a marker paragraph and then its blocks; a
// contents slot gets only its marker. It writes the document with the format's writer into a
// temporary folder, which QTemporaryDir removes when it goes out of scope. It then unzips the
// whole result into `pieces->files`; the body is read out by the caller.
bool render(Format format, const QString &key, const QList<RichSlot> &richSlots, Pieces *pieces,
            QString *error)
{
    report::Document document;
    for (int i = 0; i < richSlots.size(); ++i) {
        report::Block marker;
        report::Span span;
        span.text = markerText(key, i);
        marker.spans << span;
        document.body << marker;
        if (!richSlots.at(i).contents)
            document.body << richSlots.at(i).blocks;
    }
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = u"No temporary folder for formatted text: %1"_s.arg(dir.errorString());
        return false;
    }
    const QString file = dir.filePath(u"formatted"_s);
    const bool written = format == Format::Docx ? report::writeDocx(document, file, {}, error)
                                                : report::writeOdt(document, file, error);
    if (!written)
        return false;
    QFile packed(file);
    if (!packed.open(QIODevice::ReadOnly)) {
        *error = u"Formatted text cannot be read back: %1"_s.arg(packed.errorString());
        return false;
    }
    // The size and entry limits are set near their maximum because this package is the program's
    // own writer's output, not the template.
    if (report::package::unzipAll(packed.readAll(), std::numeric_limits<qint64>::max() / 4,
                                  std::numeric_limits<int>::max(),
                                  &pieces->files) != report::package::Unzipped::Ok) {
        *error = u"Formatted text cannot be read back"_s;
        return false;
    }
    return true;
}

// Cuts a renamed body into the richSlots' pieces: what follows each marker
// paragraph up to the next, without the section breaks the writer adds.
void cut(const QString &key, const QString &container, Pieces *pieces, int slotCount)
{
    // Sized to slotCount first, so every slot has a string even when nothing follows its marker.
    pieces->xml = QList<QString>(slotCount);
    // The number must run right up to the '<' that ends the marker's text element, so all its
    // digits are read and text that merely starts like a marker does not match.
    const QRegularExpression marker(u"tsvrich%1-(\\d+)<"_s.arg(key));
    int slot = -1;
    for (const Child &child : childrenOf(pieces->body, container)) {
        const QStringView source = QStringView(pieces->body).mid(child.from, child.to - child.from);
        // Only paragraphs can be markers. A match sets the slot for every following child, and the
        // marker paragraph itself is left out of the piece.
        if (child.name.endsWith(u":p"_s)) {
            const QRegularExpressionMatch match = marker.match(source);
            if (match.hasMatch()) {
                slot = match.captured(1).toInt();
                continue;
            }
        }
        // Skips children before the first marker, children with an out-of-range number, and
        // section properties. These are the writer's standalone `sectPr`, a paragraph carrying
        // one, and ODF sequence declarations.
        if (slot < 0 || slot >= slotCount || child.name.endsWith(u":sectPr"_s) ||
            child.name.endsWith(u":sequence-decls"_s) || source.contains(u"<w:sectPr"_s))
            continue;
        pieces->xml[slot] += source;
    }
}

// The parts the richSlots go into, in the order of the package.
QStringList partsOf(const QList<RichSlot> &richSlots)
{
    // Keeps each part once, in the order of the first slot that names it.
    QStringList parts;
    for (const RichSlot &slot : richSlots) {
        if (!parts.contains(slot.part))
            parts << slot.part;
    }
    return parts;
}

// Each marker of `part` replaced by its slot's piece.
QString placed(const QString &xml, const QString &key, const QList<QString> &pieces)
{
    // Markers are the comments richMarker writes. Each is replaced by pieces[n], or removed when n
    // is not a number or out of range. For example, `<!--tsvrichab-1-->` with two pieces becomes
    // pieces[1].
    const QString head = u"<!--tsvrich%1-"_s.arg(key);
    QString out;
    qsizetype at = 0;
    for (qsizetype found = xml.indexOf(head); found >= 0; found = xml.indexOf(head, at)) {
        const qsizetype number = found + head.size();
        const qsizetype end = xml.indexOf(u"-->"_s, number);
        // An unterminated marker ends the scan, and the rest of the text is kept as it is.
        if (end < 0)
            break;
        bool ok = false;
        const int slot = QStringView(xml).mid(number, end - number).toInt(&ok);
        out += QStringView(xml).mid(at, found - at);
        if (ok && slot >= 0 && slot < pieces.size())
            out += pieces.at(slot);
        // The 3 steps over "-->".
        at = end + 3;
    }
    if (at == 0)
        return xml;
    out += QStringView(xml).mid(at);
    return out;
}

// ---- Word ----

QString relsPartOf(const QString &part)
{
    // For example, "word/header1.xml" gives "word/_rels/header1.xml.rels". A part with no slash
    // gets "_rels/" at its start, since lastIndexOf then returns -1.
    const qsizetype slash = part.lastIndexOf(u'/');
    return part.left(slash + 1) + u"_rels/"_s + part.mid(slash + 1) + u".rels"_s;
}

struct Rel
{
    QString id, type, target;
    // True only for TargetMode="External"; a missing or other mode counts as internal.
    bool external = false;
};

// Finds Relationship elements by local name. A missing Id, Type or Target reads as an empty
// string.
QList<Rel> relsOf(const QByteArray &xml)
{
    QList<Rel> rels;
    QXmlStreamReader reader(xml);
    while (!reader.atEnd()) {
        if (reader.readNext() == QXmlStreamReader::StartElement &&
            reader.name() == u"Relationship"_s) {
            const QXmlStreamAttributes a = reader.attributes();
            rels << Rel{a.value(u"Id"_s).toString(), a.value(u"Type"_s).toString(),
                        a.value(u"Target"_s).toString(),
                        a.value(u"TargetMode"_s) == u"External"_s};
        }
    }
    return rels;
}

QString relsXml(const QList<Rel> &rels)
{
    QString out;
    for (const Rel &rel : rels) {
        // Every value is escaped, since hyperlink targets can hold '&' or quotes.
        out += u"<Relationship Id=\"%1\" Type=\"%2\" Target=\"%3\"%4/>"_s.arg(
            escaped(rel.id), escaped(rel.type), escaped(rel.target),
            rel.external ? u" TargetMode=\"External\""_s : QString());
    }
    return out;
}

void addRels(QMap<QString, QByteArray> *files, const QString &part, const QList<Rel> &rels)
{
    // An empty list leaves the package untouched, so parts without links or pictures get no rels
    // file.
    if (rels.isEmpty())
        return;
    const QString relsPart = relsPartOf(part);
    QString xml = QString::fromUtf8(files->value(relsPart));
    const qsizetype end = xml.lastIndexOf(u"</Relationships>"_s);
    // When the rels file is missing or has no closing tag, a fresh one holding only these
    // relationships is written; ids are used as given.
    if (end < 0) {
        xml = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
              u"xmlns=\"%1\">%2</Relationships>"_s.arg(report::word::NsRels, relsXml(rels));
    } else {
        xml.insert(end, relsXml(rels));
    }
    (*files)[relsPart] = xml.toUtf8();
}

void addContentType(QMap<QString, QByteArray> *files, const QString &entry)
{
    QString xml = QString::fromUtf8(files->value(u"[Content_Types].xml"_s));
    const qsizetype end = xml.lastIndexOf(u"</Types>"_s);
    // A content-types file without a closing `</Types>` is left unchanged, and the entry is not
    // added.
    if (end >= 0) {
        xml.insert(end, entry);
        (*files)[u"[Content_Types].xml"_s] = xml.toUtf8();
    }
}

// The largest number in the attribute `attribute` of `xml`, 0 for none.
int largest(const QString &xml, const QString &attribute)
{
    // The attribute name is escaped for the pattern. For example, "w:numId" over `w:numId="3"` and
    // `w:numId="7"` gives 7.
    int most = 0;
    const QRegularExpression pattern(u"%1=\"(\\d+)\""_s.arg(QRegularExpression::escape(attribute)));
    for (auto it = pattern.globalMatch(xml); it.hasNext();)
        most = std::max(most, it.next().captured(1).toInt());
    return most;
}

// The numbering of the formatted lists added to the template's; what the
// list numbers of the pieces move by.
bool mergeNumbering(QMap<QString, QByteArray> *files, const Pieces &pieces, int *numShift,
                    QString *error)
{
    // Finds the template's numbering part through the document's relationships. Without one, the
    // writer's numbering is added whole as a new part, with its own relationship and content type,
    // and no shift is needed. Otherwise the writer's abstract numberings and numberings are
    // renumbered past the template's largest ids and spliced in.
    const QString own = QString::fromUtf8(pieces.files.value(u"word/numbering.xml"_s));
    QString target;
    for (const Rel &rel : relsOf(files->value(u"word/_rels/document.xml.rels"_s))) {
        if (rel.type.endsWith(u"/numbering"_s) && !rel.external)
            target = u"word/"_s + rel.target;
    }
    // A target named in the rels but absent from the package counts as none. An unlinked
    // word/numbering.xml already in the package is not overwritten; the new part takes another
    // name.
    if (target.isEmpty() || !files->contains(target)) {
        *numShift = 0;
        QString name = u"word/numbering.xml"_s;
        if (files->contains(name))
            name = u"word/numbering-tessivar.xml"_s;
        (*files)[name] = own.toUtf8();
        addRels(files, u"word/document.xml"_s,
                {Rel{u"rIdTsvNumbering"_s, report::word::RelBase + u"numbering"_s,
                     name.mid(5), false}});
        addContentType(files, u"<Override PartName=\"/%1\" ContentType=\"%2\"/>"_s.arg(
                                  name, TypeNumbering));
        return true;
    }
    QString xml = QString::fromUtf8(files->value(target));
    std::pair<qsizetype, qsizetype> inner;
    const QList<Child> theirs = childrenOf(xml, u"w:numbering"_s, &inner);
    if (inner.second <= 0) {
        *error = u"%1 cannot take the numbering of lists"_s.arg(target);
        return false;
    }
    // Abstract ids start past the template's largest: with a largest of 4 the shift is 5, so the
    // writer's 0 becomes 5. Number ids shift by the largest itself: with a largest of 3, the
    // writer's 1 becomes 4.
    const int abstractShift = largest(xml, u"w:abstractNumId"_s) + 1;
    *numShift = largest(xml, u"w:numId"_s);
    // Matches both the abstract numbering's own attribute and the `w:abstractNumId w:val`
    // reference inside a number, so definitions and references move together.
    const QRegularExpression abstractId(u"(w:abstractNumId(?: w:val)?=\")(\\d+)\""_s);
    const QRegularExpression numId(u"(w:numId=\")(\\d+)\""_s);
    QString abstracts, nums;
    for (const Child &child : childrenOf(own, u"w:numbering"_s)) {
        QString source = own.mid(child.from, child.to - child.from);
        source = replaced(source, abstractId, [&](const QRegularExpressionMatch &m) {
            return m.captured(1) + QString::number(m.captured(2).toInt() + abstractShift) + u'"';
        });
        source = replaced(source, numId, [&](const QRegularExpressionMatch &m) {
            return m.captured(1) + QString::number(m.captured(2).toInt() + *numShift) + u'"';
        });
        (child.name == u"w:abstractNum"_s ? abstracts : nums) += source;
    }
    // Every abstract numbering comes before the first number in the schema.
    qsizetype firstNum = inner.second;
    // With no number in the template, `firstNum` stays at the container's end, and the abstracts
    // land there ahead of the new numbers.
    for (const Child &child : theirs) {
        if (child.name == u"w:num"_s || child.name == u"w:numIdMacAtCleanup"_s) {
            firstNum = child.from;
            break;
        }
    }
    // Inserting at the later offset first keeps the earlier one valid; `firstNum` is never after
    // `inner.second`.
    xml.insert(inner.second, nums);
    xml.insert(firstNum, abstracts);
    (*files)[target] = xml.toUtf8();
    return true;
}

// Mirrors the numbering merge. With no styles part linked from the document, the writer's styles
// go in as a new part. Otherwise the template's styles are parsed with namespaces, and
// mergedStyles produces the combined part.
bool mergeStyles(QMap<QString, QByteArray> *files, const Pieces &pieces, QString *error)
{
    const QByteArray own = pieces.files.value(u"word/styles.xml"_s);
    QString target;
    for (const Rel &rel : relsOf(files->value(u"word/_rels/document.xml.rels"_s))) {
        if (rel.type.endsWith(u"/styles"_s) && !rel.external)
            target = u"word/"_s + rel.target;
    }
    if (target.isEmpty() || !files->contains(target)) {
        (*files)[u"word/styles-tessivar.xml"_s] = own;
        addRels(files, u"word/document.xml"_s,
                {Rel{u"rIdTsvStyles"_s, report::word::RelBase + u"styles"_s,
                     u"styles-tessivar.xml"_s, false}});
        addContentType(files, u"<Override PartName=\"/word/styles-tessivar.xml\" "
                              u"ContentType=\"%1\"/>"_s.arg(TypeStyles));
        return true;
    }
    QDomDocument styles;
    if (!styles.setContent(files->value(target), true)) {
        *error = u"%1 cannot be read"_s.arg(target);
        return false;
    }
    (*files)[target] = report::word::mergedStyles(styles, own);
    return true;
}

// Paragraph styles that Word lists in the contents, by their level: those
// with an outline level, and those named "heading N".
QHash<QString, int> headingStyles(const QByteArray &styles)
{
    // Reads the styles in order, keeping the id of the current paragraph style; each following
    // name or outlineLvl applies to it. outlineLvl is 0-based, so 0 gives level 1, and it replaces
    // a level taken from the name. A name never replaces a level already set.
    QHash<QString, int> levels;
    QXmlStreamReader reader(styles);
    QString id;
    static const QRegularExpression headingName(u"^heading ([1-9])$"_s,
                                                QRegularExpression::CaseInsensitiveOption);
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString name = reader.name().toString();
        const QXmlStreamAttributes a = reader.attributes();
        if (name == u"style"_s) {
            // Character, table and numbering styles clear `id`, so their children are ignored.
            id = a.value(u"w:type"_s) == u"paragraph"_s ? a.value(u"w:styleId"_s).toString()
                                                        : QString();
        } else if (!id.isEmpty() && name == u"name"_s) {
            const QRegularExpressionMatch m = headingName.match(a.value(u"w:val"_s).toString());
            if (m.hasMatch() && !levels.contains(id))
                levels.insert(id, m.captured(1).toInt());
        } else if (!id.isEmpty() && name == u"outlineLvl"_s) {
            levels.insert(id, a.value(u"w:val"_s).toInt() + 1);
        }
    }
    return levels;
}

// The text of markup: its elements' text, tabs as spaces, entities read.
QString markupText(QStringView xml)
{
    // Tab, space, line-break and br elements of any prefix become spaces before the other tags are
    // removed. `&amp;` is decoded last, so "&amp;lt;" ends up as "&lt;" rather than "<".
    // simplified() then trims and collapses the whitespace.
    static const QRegularExpression space(u"<(?:\\w+:)?(?:tab|s|line-break|br)\\b[^>]*>"_s);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    QString text = xml.toString();
    text.replace(space, u" "_s).remove(tag);
    return text.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&apos;"_s, u"'"_s)
        .replace(u"&amp;"_s, u"&"_s)
        .simplified();
}

// The headings after `from` in a Word part: paragraphs whose style or own
// properties give them an outline level. Found by their properties rather
// than by reading the whole part, which would take longer than the report.
QList<Heading> wordHeadings(const QString &xml, qsizetype from, const QHash<QString, int> &styles)
{
    // Only the styles that are headings match: every paragraph names a style.
    QStringList names;
    for (auto it = styles.cbegin(); it != styles.cend(); ++it) {
        if (it.value() >= 1 && it.value() <= report::kContentsLevels)
            names << QRegularExpression::escape(it.key());
    }
    // Matches a pStyle naming one of those styles, or a direct outlineLvl. With no heading styles
    // the style branch is `(?!)`, which never matches, so only outline levels are found.
    const QRegularExpression property(
        u"<w:(?:(pStyle) w:val=\"(%1)\"|(outlineLvl) w:val=\"(\\d+)\")\\s*/>"_s.arg(
            names.isEmpty() ? u"(?!)"_s : names.join(u'|')));
    QList<Heading> headings;
    qsizetype lastParagraph = -1;
    for (auto it = property.globalMatch(xml, from); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        // Group 1 is set only for a pStyle match. An outlineLvl of 0 gives level 1, and of 2 gives
        // level 3.
        const int level = m.capturedLength(1) > 0 ? styles.value(m.captured(2))
                                                  : m.captured(4).toInt() + 1;
        if (level < 1 || level > report::kContentsLevels)
            continue;
        const qsizetype at = m.capturedStart();
        // The paragraph it stands in: the nearest "<w:p" that is not "<w:pPr".
        qsizetype start = at;
        // Steps back over `<w:pPr`, `<w:pStyle` and other names that begin the same way. The
        // paragraph's own start tag is `<w:p` followed by '>' or whitespace.
        while ((start = xml.lastIndexOf(u"<w:p"_s, start - 1)) >= 0 &&
               xml.at(start + 4) != u'>' && !xml.at(start + 4).isSpace()) {
        }
        const qsizetype end = xml.indexOf(u"</w:p>"_s, at);
        // A paragraph with both a heading style and an outline level is matched twice.
        // `lastParagraph` keeps it to one heading, whose level comes from its first match.
        if (start < 0 || end < 0 || start == lastParagraph)
            continue;
        lastParagraph = start;
        // The text of its runs, without the properties and field codes.
        QString text;
        // Only `w:t` text and tabs are taken, so field instructions in `w:instrText` stay out of
        // the heading.
        static const QRegularExpression runText(u"<w:t(?:\\s[^>]*)?>([^<]*)</w:t>|<w:tab/>"_s);
        for (auto t = runText.globalMatch(QStringView(xml).mid(start, end - start)); t.hasNext();) {
            const QRegularExpressionMatch piece = t.next();
            text += piece.capturedLength(1) > 0 ? piece.captured(1) : u" "_s;
        }
        // markupText decodes entities and collapses spaces; a paragraph of only spaces gives no
        // heading.
        text = markupText(text);
        if (!text.isEmpty())
            headings << Heading{level, text};
    }
    return headings;
}

// A contents field that Word fills again when the document opens; until
// then it lists the headings.
QString wordContents(const QList<Heading> &headings)
{
    const auto paragraph = [](const QString &style, const QString &runs) {
        return u"<w:p><w:pPr><w:pStyle w:val=\"%1\"/></w:pPr>%2</w:p>"_s.arg(style, runs);
    };
    const QString begin =
        u"<w:r><w:fldChar w:fldCharType=\"begin\" w:dirty=\"true\"/></w:r><w:r><w:instrText "
        u"xml:space=\"preserve\"> TOC \\o \"1-%1\" \\h \\z \\u </w:instrText></w:r><w:r><w:fldChar "
        u"w:fldCharType=\"separate\"/></w:r>"_s.arg(report::kContentsLevels);
    QString out;
    bool begun = false;
    for (const Heading &heading : headings) {
        const QString run = u"<w:r><w:t xml:space=\"preserve\">%1</w:t></w:r>"_s.arg(
            escaped(heading.text));
        out += paragraph(u"TOC%1"_s.arg(heading.level), (begun ? QString() : begin) + run);
        begun = true;
    }
    return out + paragraph(u"TOC1"_s, (begun ? QString() : begin) +
                                          u"<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>"_s);
}

// Word fills the contents on opening only when the settings ask it to.
void askToUpdateFields(QMap<QString, QByteArray> *files)
{
    // Finds the settings part through the document's relationships. A missing part, or one already
    // holding updateFields whatever its value, is left alone.
    QString target;
    for (const Rel &rel : relsOf(files->value(u"word/_rels/document.xml.rels"_s))) {
        if (rel.type.endsWith(u"/settings"_s) && !rel.external)
            target = u"word/"_s + rel.target;
    }
    if (target.isEmpty() || !files->contains(target))
        return;
    QString xml = QString::fromUtf8(files->value(target));
    if (xml.contains(u"w:updateFields"_s))
        return;
    std::pair<qsizetype, qsizetype> inner;
    const QList<Child> children = childrenOf(xml, u"w:settings"_s, &inner);
    if (inner.second <= 0)
        return;
    // Where the schema puts it: before the first of the elements after it.
    static const QStringList after{
        u"hdrShapeDefaults"_s, u"footnotePr"_s,         u"endnotePr"_s,     u"compat"_s,
        u"docVars"_s,          u"rsids"_s,              u"mathPr"_s,        u"attachedSchema"_s,
        u"themeFontLang"_s,    u"clrSchemeMapping"_s,   u"doNotIncludeSubdocsInStats"_s,
        u"doNotAutoCompressPictures"_s, u"forceUpgrade"_s, u"captions"_s,
        u"readModeInkLockDown"_s, u"smartTagType"_s,   u"schemaLibrary"_s, u"shapeDefaults"_s,
        u"doNotEmbedSmartTags"_s, u"decimalSymbol"_s,  u"listSeparator"_s};
    // When none of the later elements is present, the setting goes at the end of `w:settings`.
    qsizetype at = inner.second;
    for (const Child &child : children) {
        if (after.contains(child.name.section(u':', -1))) {
            at = child.from;
            break;
        }
    }
    xml.insert(at, u"<w:updateFields w:val=\"true\"/>"_s);
    (*files)[target] = xml.toUtf8();
}

// The order of steps matters. Relationships are renamed first so the body can be rewritten with
// the new ids. Numbering is merged before the body is rewritten because it sets the list shift.
// cut comes only after all renaming, so each piece already carries ids clear of the template's.
bool insertDocx(const QString &key, const QList<RichSlot> &richSlots, QMap<QString, QByteArray> *files,
                QString *error)
{
    Pieces pieces;
    if (!render(Format::Docx, key, richSlots, &pieces, error))
        return false;
    pieces.body = QString::fromUtf8(pieces.files.value(u"word/document.xml"_s));

    // Links and pictures under relationships of their own.
    QHash<QString, Rel> rels; // old id -> the new relationship
    int pictures = 0;
    for (const Rel &rel : relsOf(pieces.files.value(u"word/_rels/document.xml.rels"_s))) {
        Rel moved = rel;
        // Ids are numbered by how many relationships have been kept so far; for example, key "ab"
        // gives rIdTsvabx1, rIdTsvabx2 and so on.
        moved.id = u"rIdTsv%1x%2"_s.arg(key).arg(rels.size() + 1);
        // Pictures are copied under the first free numbered name with a png extension, which is
        // why a png default content type is added later. Hyperlinks keep their targets and
        // external mode. Any other kind of the writer's relationships is not carried over.
        if (rel.type.endsWith(u"/image"_s)) {
            QString name;
            do {
                name = u"media/tessivar-%1.png"_s.arg(++pictures);
            } while (files->contains(u"word/"_s + name));
            (*files)[u"word/"_s + name] = pieces.files.value(u"word/"_s + rel.target);
            moved.target = name;
        } else if (!rel.type.endsWith(u"/hyperlink"_s)) {
            continue;
        }
        rels.insert(rel.id, moved);
    }
    int numShift = 0;
    // Numbering is merged only when some paragraph of the pieces is in a list; otherwise
    // `numShift` stays 0.
    const bool lists = pieces.body.contains(u"<w:numPr>"_s);
    if (lists && !mergeNumbering(files, pieces, &numShift, error))
        return false;
    if (!mergeStyles(files, pieces, error))
        return false;

    // Ids that are one to a document move out of the template's way.
    static const QRegularExpression relId(u"(r:(?:id|embed)=\")([^\"]+)\""_s);
    // Bookmark and drawing ids are raised by the same fixed amount, so they stay distinct from
    // each other as before.
    static const QRegularExpression bookmarkId(u"(<w:bookmark(?:Start|End) w:id=\")(\\d+)\""_s);
    static const QRegularExpression bookmarkName(u"(w:(?:name|anchor)=\")_Toc(\\d+)\""_s);
    static const QRegularExpression drawingId(u"(<(?:wp:docPr|pic:cNvPr) id=\")(\\d+)\""_s);
    static const QRegularExpression numberId(u"(<w:numId w:val=\")(\\d+)\""_s);
    // For example, with key "abcdef", `_Toc12` becomes `_Tsvabcd12`, in bookmark names and in the
    // anchors that point to them alike.
    const QString bookmarkPrefix = u"_Tsv"_s + key.left(4);
    QString body = replaced(pieces.body, relId, [&](const QRegularExpressionMatch &m) {
        const auto moved = rels.constFind(m.captured(2));
        return m.captured(1) + (moved == rels.cend() ? m.captured(2) : moved->id) + u'"';
    });
    body = replaced(body, bookmarkId, [](const QRegularExpressionMatch &m) {
        return m.captured(1) + QString::number(m.captured(2).toLongLong() + 900000000) + u'"';
    });
    body = replaced(body, bookmarkName, [&](const QRegularExpressionMatch &m) {
        return m.captured(1) + bookmarkPrefix + m.captured(2) + u'"';
    });
    body = replaced(body, drawingId, [](const QRegularExpressionMatch &m) {
        return m.captured(1) + QString::number(m.captured(2).toLongLong() + 900000000) + u'"';
    });
    // List references follow the number shift mergeNumbering computed.
    if (numShift)
        body = replaced(body, numberId, [&](const QRegularExpressionMatch &m) {
            return m.captured(1) + QString::number(m.captured(2).toInt() + numShift) + u'"';
        });
    // Drawing namespaces where they are used: a template need not declare them.
    body.replace(u"<wp:inline "_s,
                 u"<wp:inline xmlns:wp=\"%1\" xmlns:a=\"%2\" xmlns:pic=\"%3\" "_s.arg(
                     NsWp, report::word::NsA, NsPic));
    // Only the plain start tags are matched, as the writer emits them; each gets its namespace
    // declared in place.
    body.replace(u"<a:graphic>"_s, u"<a:graphic xmlns:a=\"%1\">"_s.arg(report::word::NsA));
    body.replace(u"<pic:pic>"_s, u"<pic:pic xmlns:pic=\"%1\">"_s.arg(NsPic));
    pieces.body = body;
    cut(key, u"w:body"_s, &pieces, int(richSlots.size()));

    static const QRegularExpression usedRel(u"r:(?:id|embed)=\"([^\"]+)\""_s);
    for (int i = 0; i < richSlots.size(); ++i) {
        const RichSlot &slot = richSlots.at(i);
        QString &piece = pieces.xml[i];
        // The slot's style replaces the writer's Normal paragraph style in its piece. It is
        // escaped because it ends up in an attribute.
        if (!slot.style.isEmpty())
            piece.replace(u"<w:pStyle w:val=\"Normal\"/>"_s,
                          u"<w:pStyle w:val=\"%1\"/>"_s.arg(escaped(slot.style)));
        // A table cell must end with a paragraph. A cell piece that ends with a table, or is
        // empty, gets an empty paragraph styled like the slot.
        if (slot.inCell && !piece.endsWith(u"</w:p>"_s) && !piece.endsWith(u"<w:p/>"_s))
            piece += slot.style.isEmpty()
                         ? u"<w:p/>"_s
                         : u"<w:p><w:pPr><w:pStyle w:val=\"%1\"/></w:pPr></w:p>"_s.arg(
                               escaped(slot.style));
    }

    bool contents = false, pictured = pictures > 0;
    QHash<QString, Rel> relsById;
    for (const Rel &rel : std::as_const(rels))
        relsById.insert(rel.id, rel);
    for (const QString &part : partsOf(richSlots)) {
        QString xml = QString::fromUtf8(files->value(part));
        // The pieces use the w: and r: prefixes, so a part such as a header that lacks them gets
        // them on its root.
        if (!declareNamespaces(&xml, {{u"w"_s, report::word::NsW}, {u"r"_s, report::word::NsR}},
                               part, error))
            return false;
        QList<Rel> partRels;
        QSet<QString> seen;
        // Sized to all slots so placed can index by slot number; slots of other parts stay empty.
        QList<QString> piecesHere(richSlots.size());
        for (int i = 0; i < richSlots.size(); ++i) {
            if (richSlots.at(i).part != part)
                continue;
            // The contents wait for the headings around them to be in.
            piecesHere[i] = richSlots.at(i).contents ? richMarker(key, i) : pieces.xml.at(i);
            contents |= richSlots.at(i).contents;
            // Only relationships that this part's pieces actually use go into its rels file, each
            // once, since relationship ids are per part.
            for (auto it = usedRel.globalMatch(pieces.xml.at(i)); it.hasNext();) {
                const QString id = it.next().captured(1);
                if (seen.contains(id))
                    continue;
                seen.insert(id);
                if (const auto rel = relsById.constFind(id); rel != relsById.cend())
                    partRels << *rel;
            }
        }
        xml = placed(xml, key, piecesHere);
        // The contents list the headings after them, as they stand now.
        for (int i = 0; i < richSlots.size(); ++i) {
            if (richSlots.at(i).part != part || !richSlots.at(i).contents)
                continue;
            const QString marker = richMarker(key, i);
            const qsizetype at = xml.indexOf(marker);
            if (at < 0)
                continue;
            // Heading styles come from the template's word/styles.xml, or the writer's when the
            // template has none at that name. They are read again for each contents slot.
            const QHash<QString, int> styles =
                headingStyles(files->value(u"word/styles.xml"_s, pieces.files.value(u"word/styles.xml"_s)));
            // Only headings after the marker are listed, so a contents slot at the end of its part
            // lists none.
            xml.replace(at, marker.size(), wordContents(wordHeadings(xml, at + marker.size(), styles)));
        }
        (*files)[part] = xml.toUtf8();
        addRels(files, part, partRels);
    }
    // The png default is added only when pictures came in and no png extension is registered yet.
    if (pictured &&
        !QString::fromUtf8(files->value(u"[Content_Types].xml"_s))
             .contains(u"Extension=\"png\""_s, Qt::CaseInsensitive))
        addContentType(files, u"<Default Extension=\"png\" ContentType=\"image/png\"/>"_s);
    // Only when a contents field was written is the settings part asked to update fields on
    // opening.
    if (contents)
        askToUpdateFields(files);
    return true;
}

// ---- OpenDocument ----

QString styleNameOf(QStringView element)
{
    // Reads style:name from the element's start tag only, since `[^>]*?` cannot pass its first
    // '>'. The result is empty when there is none.
    static const QRegularExpression name(u"^<[^>]*?\\sstyle:name=\"([^\"]*)\""_s);
    const QRegularExpressionMatch m = name.match(element);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The outline headings after `from` in an OpenDocument part.
QList<Heading> odfHeadings(const QString &xml, qsizetype from)
{
    // `/?` catches self-closing headings, which have no text and are skipped. A heading without an
    // outline level counts as level 1, and its text runs to the next `</text:h>`.
    static const QRegularExpression heading(
        u"<text:h\\b([^>]*?)(/?)>"_s);
    static const QRegularExpression outline(u"text:outline-level=\"(\\d+)\""_s);
    QList<Heading> headings;
    for (auto it = heading.globalMatch(xml, from); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (!m.captured(2).isEmpty())
            continue; // empty
        const QRegularExpressionMatch level = outline.match(m.captured(1));
        const int number = level.hasMatch() ? level.captured(1).toInt() : 1;
        const qsizetype end = xml.indexOf(u"</text:h>"_s, m.capturedEnd());
        if (number < 1 || number > report::kContentsLevels || end < 0)
            continue;
        const QString text = markupText(QStringView(xml).mid(m.capturedEnd(), end - m.capturedEnd()));
        if (!text.isEmpty())
            headings << Heading{number, text};
    }
    return headings;
}

// A contents index that LibreOffice can update, filled with the headings.
QString odfContents(const QList<Heading> &headings)
{
    // Writes an index with one entry template per level, each linking to its heading with a dotted
    // right tab and a page number. The body lists the headings as they stand, without page
    // numbers, for the word processor to refresh. An empty list still gets one empty Contents_20_1
    // paragraph.
    QString out = u"<text:table-of-content text:style-name=\"Contents\" text:protected=\"true\" "
                  u"text:name=\"Table of Contents\"><text:table-of-content-source "
                  u"text:outline-level=\"%1\">"_s.arg(report::kContentsLevels);
    for (int level = 1; level <= report::kContentsLevels; ++level) {
        out += u"<text:table-of-content-entry-template text:outline-level=\"%1\" "
               u"text:style-name=\"Contents_20_%1\"><text:index-entry-link-start/>"
               u"<text:index-entry-text/><text:index-entry-tab-stop style:type=\"right\" "
               u"style:leader-char=\".\"/><text:index-entry-page-number/>"
               u"<text:index-entry-link-end/></text:table-of-content-entry-template>"_s.arg(level);
    }
    out += u"</text:table-of-content-source><text:index-body>"_s;
    for (const Heading &heading : headings)
        out += u"<text:p text:style-name=\"Contents_20_%1\">%2</text:p>"_s.arg(heading.level).arg(
            escaped(heading.text));
    if (headings.isEmpty())
        out += u"<text:p text:style-name=\"Contents_20_1\"/>"_s;
    return out + u"</text:index-body></text:table-of-content>"_s;
}

// `automatic` put among the part's automatic styles, making the element
// where the part has none.
void addAutomaticStyles(QString *xml, const QString &automatic)
{
    // Tries, in order: an existing closing tag, an empty self-closed element, then a new element
    // before the body or the master styles. A part with none of these is left unchanged.
    const qsizetype close = xml->indexOf(u"</office:automatic-styles>"_s);
    if (close >= 0) {
        xml->insert(close, automatic);
        return;
    }
    const qsizetype empty = xml->indexOf(u"<office:automatic-styles/>"_s);
    const QString element = u"<office:automatic-styles>%1</office:automatic-styles>"_s.arg(automatic);
    if (empty >= 0) {
        xml->replace(empty, qsizetype(u"<office:automatic-styles/>"_s.size()), element);
        return;
    }
    for (const QString &next : {u"<office:body"_s, u"<office:master-styles"_s}) {
        const qsizetype at = xml->indexOf(next);
        if (at >= 0) {
            xml->insert(at, element);
            return;
        }
    }
}

// Follows the same path as the DOCX version. The writer's automatic styles and style references
// get a prefix, pictures get free names and manifest entries, and common styles the template lacks
// are appended. The body is then cut, each piece restyled, and every part with slots gets the
// namespaces, the automatic styles and its pieces, with contents markers filled last.
bool insertOdt(const QString &key, const QList<RichSlot> &richSlots, QMap<QString, QByteArray> *files,
               QString *error)
{
    Pieces pieces;
    if (!render(Format::Odt, key, richSlots, &pieces, error))
        return false;
    const QString content = QString::fromUtf8(pieces.files.value(u"content.xml"_s));

    // Automatic styles under names of their own.
    QString automatic;
    QSet<QString> automaticNames;
    // The writer's automatic styles are collected with their names, since only those names are
    // renamed in the body.
    for (const Child &child : childrenOf(content, u"office:automatic-styles"_s)) {
        const QStringView source = QStringView(content).mid(child.from, child.to - child.from);
        automaticNames.insert(styleNameOf(source));
        automatic += source;
    }
    // For example, key "abcdef" turns the automatic style P1 into Tsvabcd_P1.
    const QString stylePrefix = u"Tsv%1_"_s.arg(key.left(4));
    // Covers every style-naming attribute in the text, table, draw and style namespaces,
    // style:name included, so definitions and references are renamed together. Names that are not
    // automatic styles, such as Text_20_body, keep theirs.
    static const QRegularExpression styleReference(
        u"((?:text|table|draw|style):(?:style-name|list-style-name|parent-style-name|"
        u"cond-style-name|visited-style-name|name)=\")([^\"]*)\""_s);
    const auto rename = [&](const QString &xml) {
        return replaced(xml, styleReference, [&](const QRegularExpressionMatch &m) {
            const QString name = m.captured(2);
            return m.captured(1) + (automaticNames.contains(name) ? stylePrefix + name : name) +
                   u'"';
        });
    };
    automatic = rename(automatic);

    // The whole content part is renamed; cut takes the slots out of it later.
    pieces.body = rename(content);

    // Pictures under names of their own.
    QString manifestEntries;
    int pictures = 0;
    // Each picture of the writer's package gets the first free numbered name. The body's
    // references follow it: xlink:href by full path, and draw:name by file name.
    for (auto it = pieces.files.cbegin(); it != pieces.files.cend(); ++it) {
        if (!it.key().startsWith(u"Pictures/"_s))
            continue;
        QString name;
        do {
            name = u"Pictures/tessivar-%1.png"_s.arg(++pictures);
        } while (files->contains(name));
        (*files)[name] = it.value();
        pieces.body.replace(u"xlink:href=\"%1\""_s.arg(it.key()),
                            u"xlink:href=\"%1\""_s.arg(name));
        pieces.body.replace(u"draw:name=\"%1\""_s.arg(it.key().section(u'/', 1)),
                            u"draw:name=\"%1\""_s.arg(name.section(u'/', 1)));
        manifestEntries += u"<manifest:file-entry manifest:full-path=\"%1\" "
                           u"manifest:media-type=\"image/png\"/>"_s.arg(name);
    }
    if (!manifestEntries.isEmpty()) {
        QString manifest = QString::fromUtf8(files->value(u"META-INF/manifest.xml"_s));
        const qsizetype end = manifest.lastIndexOf(u"</manifest:manifest>"_s);
        // A manifest without its closing tag cannot list the new pictures, so the insertion fails
        // instead of leaving them unlisted.
        if (end < 0) {
            *error = u"META-INF/manifest.xml cannot take the pictures of formatted text"_s;
            return false;
        }
        manifest.insert(end, manifestEntries);
        (*files)[u"META-INF/manifest.xml"_s] = manifest.toUtf8();
    }

    // The styles the formatted text names that the template lacks.
    if (files->contains(u"styles.xml"_s)) {
        QString styles = QString::fromUtf8(files->value(u"styles.xml"_s));
        const QString ownStyles = QString::fromUtf8(pieces.files.value(u"styles.xml"_s));
        std::pair<qsizetype, qsizetype> commonAt;
        QSet<QString> present;
        // Common styles are keyed by element name and style:name, such as "style:style
        // Heading_20_1". A style the template defines is kept as the template has it.
        for (const Child &child : childrenOf(styles, u"office:styles"_s, &commonAt))
            present.insert(child.name + u' ' +
                           styleNameOf(QStringView(styles).mid(child.from, child.to - child.from)));
        // A styles.xml without office:styles is left unchanged.
        if (commonAt.second > 0) {
            QString missing;
            for (const Child &child : childrenOf(ownStyles, u"office:styles"_s)) {
                const QStringView source =
                    QStringView(ownStyles).mid(child.from, child.to - child.from);
                const QString name = styleNameOf(source);
                // The writer's styles without a name, such as default styles, are never copied;
                // the missing ones go at the end of office:styles.
                if (!name.isEmpty() && !present.contains(child.name + u' ' + name))
                    missing += source;
            }
            styles.insert(commonAt.second, missing);
            (*files)[u"styles.xml"_s] = styles.toUtf8();
        }
    }

    cut(key, u"office:text"_s, &pieces, int(richSlots.size()));
    // The slot's style replaces only the writer's body-text paragraph style; headings and other
    // paragraph styles stay as written.
    static const QRegularExpression bodyParagraph(u"(<text:p text:style-name=\")Text_20_body\""_s);
    for (int i = 0; i < richSlots.size(); ++i) {
        const RichSlot &slot = richSlots.at(i);
        QString &piece = pieces.xml[i];
        if (!slot.style.isEmpty())
            piece = replaced(piece, bodyParagraph, [&](const QRegularExpressionMatch &m) {
                return m.captured(1) + escaped(slot.style) + u'"';
            });
        // An empty piece in a cell gets one paragraph, so the cell keeps content.
        if (slot.inCell && piece.isEmpty())
            piece = u"<text:p text:style-name=\"%1\"/>"_s.arg(escaped(slot.style));
    }

    for (const QString &part : partsOf(richSlots)) {
        QString xml = QString::fromUtf8(files->value(part));
        // Declares on the part's root every namespace the writer's XML uses.
        if (!declareNamespaces(&xml, odfNamespaces(), part, error))
            return false;
        QList<QString> piecesHere(richSlots.size());
        for (int i = 0; i < richSlots.size(); ++i) {
            if (richSlots.at(i).part == part)
                piecesHere[i] = richSlots.at(i).contents ? richMarker(key, i) : pieces.xml.at(i);
        }
        // The automatic styles go into every part that has slots, whichever of them that part
        // uses.
        addAutomaticStyles(&xml, automatic);
        xml = placed(xml, key, piecesHere);
        for (int i = 0; i < richSlots.size(); ++i) {
            if (richSlots.at(i).part != part || !richSlots.at(i).contents)
                continue;
            const QString marker = richMarker(key, i);
            const qsizetype at = xml.indexOf(marker);
            // Contents markers are replaced after all pieces are placed, so they list the headings
            // that now follow them.
            if (at >= 0)
                xml.replace(at, marker.size(), odfContents(odfHeadings(xml, at + marker.size())));
        }
        (*files)[part] = xml.toUtf8();
    }
    return true;
}

} // namespace

QString richMarker(const QString &key, int slot)
{
    // placed finds this comment by its `<!--tsvrich` head plus the key; for example, key "ab" and
    // slot 3 give `<!--tsvrichab-3-->`.
    return u"<!--tsvrich%1-%2-->"_s.arg(key).arg(slot);
}

bool insertRich(Format format, const QString &key, const QList<RichSlot> &richSlots,
                QMap<QString, QByteArray> *files, QString *error)
{
    // With no slots nothing is rendered, and the package is left as it is.
    if (richSlots.isEmpty())
        return true;
    return format == Format::Docx ? insertDocx(key, richSlots, files, error)
                                  : insertOdt(key, richSlots, files, error);
}

} // namespace report::templates
