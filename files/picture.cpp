#include "files/picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <limits>
#include <memory>

namespace files {

namespace {

// Compares the local name: a prefix libxml2 could not resolve stays in the
// name, and a reader that resolves it otherwise must not see more than here.
bool named(const xmlChar *name, const char *wanted)
{
    if (!name)
        return false;
    for (const xmlChar *c = name; *c; ++c) {
        if (*c == ':')
            name = c + 1;
    }
    return xmlStrcasecmp(name, reinterpret_cast<const xmlChar *>(wanted)) == 0;
}

QByteArray text(const xmlChar *value)
{
    return value ? QByteArray(reinterpret_cast<const char *>(value)) : QByteArray();
}

// A data: address whose content is a PNG or JPEG. Anything else in one
// (an SVG above all) would be read by Qt without passing here.
bool isRasterDataAddress(const QByteArray &href)
{
    const QByteArray trimmed = href.trimmed();
    if (!trimmed.left(5).toLower().startsWith("data:"))
        return false;
    const qsizetype comma = trimmed.indexOf(',');
    if (comma < 0)
        return false;
    const QByteArray header = trimmed.mid(5, comma - 5).toLower();
    const QByteArray payload = trimmed.mid(comma + 1);
    const QByteArray bytes = header.endsWith(";base64")
                                 ? QByteArray::fromBase64(payload.simplified().replace(' ', ""))
                                 : QByteArray::fromPercentEncoding(payload);
    return bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("\xff\xd8\xff");
}

// Whether a reference stays inside the document.
bool isInside(const QByteArray &href)
{
    return href.trimmed().startsWith('#');
}

// CSS text naming anything outside: an @import, or a url() that is not an
// in-document "#id".
bool cssReachesOut(const QByteArray &css)
{
    const QByteArray lower = css.toLower();
    if (lower.contains("@import"))
        return true;
    for (qsizetype at = lower.indexOf("url("); at >= 0; at = lower.indexOf("url(", at + 4)) {
        qsizetype i = at + 4;
        while (i < lower.size() && (lower.at(i) == ' ' || lower.at(i) == '\t' ||
                                    lower.at(i) == '\n' || lower.at(i) == '\r' ||
                                    lower.at(i) == '"' || lower.at(i) == '\''))
            ++i;
        if (i >= lower.size() || lower.at(i) != '#')
            return true;
    }
    // A backslash escape could spell either of the above in a way the checks
    // do not see.
    return lower.contains('\\');
}

// Cleans the children of `parent`, removing what reaches outside.
void clean(xmlNodePtr parent)
{
    xmlNodePtr node = parent->children;
    while (node) {
        xmlNodePtr next = node->next;
        bool drop = false;
        switch (node->type) {
        case XML_ELEMENT_NODE: {
            const xmlChar *name = node->name;
            if (named(name, "script") || named(name, "foreignObject") || named(name, "handler") ||
                named(name, "iframe") || named(name, "audio") || named(name, "video")) {
                drop = true;
                break;
            }
            if (named(name, "style")) {
                xmlChar *content = xmlNodeGetContent(node);
                drop = cssReachesOut(text(content));
                xmlFree(content);
                if (drop)
                    break;
            }
            const bool picture = named(name, "image");
            const bool reuse = named(name, "use");
            for (xmlAttrPtr attr = node->properties; attr && !drop;) {
                xmlAttrPtr nextAttr = attr->next;
                xmlChar *raw = xmlNodeListGetString(node->doc, attr->children, 1);
                const QByteArray value = text(raw);
                xmlFree(raw);
                bool remove = false;
                if (named(attr->name, "href")) {
                    // Qt reads an <image> target that is not a data: address
                    // as a file name, "#id" included.
                    const bool allowed = picture ? isRasterDataAddress(value) : isInside(value);
                    if (!allowed) {
                        if (picture || reuse)
                            drop = true;
                        else
                            remove = true;
                    }
                } else if (named(attr->name, "base")) {
                    remove = true; // xml:base only re-roots other references
                } else if (value.toLower().contains("url(") || named(attr->name, "style")) {
                    remove = cssReachesOut(value);
                }
                if (remove)
                    xmlRemoveProp(attr);
                attr = nextAttr;
            }
            // An <image> or <use> without any target draws nothing; Qt
            // warns about it, so it goes as well.
            if (!drop && (picture || reuse)) {
                bool target = false;
                for (xmlAttrPtr attr = node->properties; attr; attr = attr->next)
                    target = target || named(attr->name, "href");
                drop = !target;
            }
            if (!drop)
                clean(node);
            break;
        }
        case XML_PI_NODE:         // <?xml-stylesheet href=...?> is read by Qt
        case XML_DTD_NODE:
        case XML_ENTITY_REF_NODE: // entities are refused before; nothing stays to expand
        case XML_XINCLUDE_START:
        case XML_XINCLUDE_END:
            drop = true;
            break;
        default:
            break;
        }
        if (drop) {
            xmlUnlinkNode(node);
            xmlFreeNode(node);
        }
        node = next;
    }
}

struct DocFree
{
    void operator()(xmlDocPtr doc) const { xmlFreeDoc(doc); }
};

bool isCompressed(const QByteArray &data)
{
    return data.startsWith("\x1f\x8b");
}

// Whether Qt could take the bytes for an SVG: what its reader detects, or
// anything that starts like markup.
bool mayBeSvg(const QByteArray &data, const QByteArray &detected)
{
    if (detected == "svg" || detected == "svgz")
        return true;
    for (const char c : data.left(1024)) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r')
            continue;
        return c == '<' || c == '\xef'; // markup, or a UTF-8 byte order mark before it
    }
    return false;
}

} // namespace

std::optional<QByteArray> selfContainedSvg(const QByteArray &svg)
{
    if (svg.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    // No network, no DTD loaded, no entity substituted, no XInclude; errors
    // are the caller's to see as a refusal, not lines on the terminal.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOXINCNODE;
    std::unique_ptr<xmlDoc, DocFree> doc(
        xmlReadMemory(svg.constData(), int(svg.size()), "picture.svg", nullptr, options));
    if (!doc)
        return std::nullopt;
    if (xmlDtdPtr dtd = xmlGetIntSubset(doc.get()); dtd && (dtd->entities || dtd->pentities))
        return std::nullopt;
    xmlNodePtr root = xmlDocGetRootElement(doc.get());
    if (!root || !named(root->name, "svg"))
        return std::nullopt;
    clean(reinterpret_cast<xmlNodePtr>(doc.get()));
    xmlChar *out = nullptr;
    int size = 0;
    xmlDocDumpMemory(doc.get(), &out, &size);
    if (!out)
        return std::nullopt;
    QByteArray cleaned(reinterpret_cast<const char *>(out), size);
    xmlFree(out);
    return cleaned;
}

QImage decodePicture(const QByteArray &data, double vectorWidth, bool autoTransform)
{
    if (isCompressed(data))
        return {};
    QByteArray bytes = data;
    QByteArray format;
    {
        QBuffer probe(&bytes);
        probe.open(QIODevice::ReadOnly);
        format = QImageReader::imageFormat(&probe);
    }
    if (mayBeSvg(bytes, format)) {
        std::optional<QByteArray> cleaned = selfContainedSvg(bytes);
        if (!cleaned)
            return {};
        bytes = *cleaned;
        format = "svg";
    }
    if (format.isEmpty())
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The format is settled: no other reader gets a try at the bytes.
    QImageReader reader(&buffer, format);
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(autoTransform);
    if (format == "svg" && vectorWidth > 0) {
        const QSize size = reader.size();
        if (size.isEmpty())
            return {};
        reader.setScaledSize((QSizeF(size) * (vectorWidth / size.width())).toSize());
    }
    return reader.read();
}

QString pictureMime(const QByteArray &data)
{
    const QString mime = QMimeDatabase().mimeTypeForData(data).name();
    if (mime == QLatin1String("image/png") || mime == QLatin1String("image/jpeg") ||
        mime == QLatin1String("image/svg+xml"))
        return mime;
    return {};
}

bool isEvidencePicture(const QByteArray &data)
{
    return !pictureMime(data).isEmpty() && !decodePicture(data, 0, true).isNull();
}

QByteArray pngOf(const QImage &image)
{
    QByteArray data;
    if (image.isNull())
        return data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        data.clear();
    return data;
}

} // namespace files
