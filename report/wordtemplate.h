#pragma once

#include "report/package.h"

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QXmlStreamWriter>

#include <utility>

// A user's Word template: read whole from a regular file, checked, and taken
// apart into what a report may borrow (styles, page layout, headers and
// footers with their pictures), cleaned of anything that would reach outside
// the report when a client opens it.
namespace report::word {

inline const QString NsW =
    QStringLiteral("http://schemas.openxmlformats.org/wordprocessingml/2006/main");
inline const QString NsR =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
inline const QString NsA = QStringLiteral("http://schemas.openxmlformats.org/drawingml/2006/main");
inline const QString NsRels =
    QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
inline const QString RelBase =
    QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// The parts of a Word template the report takes over.
struct Template
{
    QString name; // of the file, for messages
    QMap<QString, QByteArray> files; // every part, by name in the package
    QDomDocument styles;
    QDomElement sectPr; // of the template's last section
    QHash<QString, std::pair<QString, QString>> rels; // id -> (type, target) of document.xml
};

struct Relationship
{
    QString id, type, target;
    bool external = false;
};

// A part's relationships (a .rels part).
QByteArray relationshipsXml(const QList<Relationship> &relationships);

// Reads the template at `path` into `out`: empty on success, else why not.
QString readTemplate(const QString &path, Template *out);

// Whether a field instruction makes Word read a file or an address when it
// updates the field, which the report asks it to do on opening. The kind is
// the instruction's first word, quoted or not; any later word outside quotes
// counts as well, so that an instruction pieced together from tracked
// changes does not hide one. A quoted path or style name never does.
bool fieldFetchesOutside(const QString &instruction);

// Content type of a picture by its extension; empty for anything else.
QString mediaType(const QString &extension);

// Only a template's headers and footers themselves are taken as header and
// footer parts: never its document, its styles or anything outside word/.
bool isHeaderOrFooterPart(const QString &part);

// The template's styles with the report's own added where the template has
// no style of that id, so that every style the report names exists.
QByteArray mergedStyles(QDomDocument &styles, const QByteArray &own);

// An element tree of a template written into the streamed document.
void copyElement(QXmlStreamWriter &x, const QDomElement &element);

// Relationships of the report whose id starts so are the template's header
// and footer parts.
inline const QString TemplatePartId = QStringLiteral("rIdT");

// What a report borrows of a template beside its styles: the header and
// footer parts its last section refers to, its theme and its fonts.
struct Borrowed
{
    QList<Relationship> headersAndFooters; // TemplatePartId<n> -> t<name of the part>, one per part
    QHash<QString, QString> sources;       // relationship id -> part of the template
    QStringList headerRefs, footerRefs;    // (type, id) pairs flattened
    QList<Relationship> themeAndFonts;     // rIdTheme, rIdFonts, in the template's order
    QString themeSource, fontsSource;      // parts of the template
};

// Each header or footer part once, however many references share it; the
// references of the template's last section to anything but a header or
// footer part of it go, the others name the part's new id.
Borrowed borrowParts(Template &tpl);

// The template's last section for the cover or the body: the cover without
// header or footer, the body with the borrowed ones and, where the template
// had none, the report's own (`headerRefs`, `footerRefs`).
QDomElement templateSection(const Template &tpl, bool cover, const QStringList &headerRefs,
                            const QStringList &footerRefs);

// The template's pictures taken into the report so far.
struct CopiedMedia
{
    QStringList reportParts;       // the report's own pictures: never written over
    QHash<QString, QString> parts; // picture of the template -> its part in the report
};

// A header or footer of the template as `part`, with only its relationships
// to pictures in word/media/ (each picture written once, however many parts
// show it, and never over one of the report's own).
QString copyTemplatePart(const Template &tpl, package::Writer &zip, const QString &source,
                         const QString &part, CopiedMedia *media);

} // namespace report::word
