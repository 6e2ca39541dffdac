/*
 * Reads a vulnerability XML export in two phases. During the stream each Vuln element becomes a
 * Finding indexed by its id, and each Host element yields entries that name a vulnerability id.
 * After the read, entries are grouped by the finding they name, and each finding is sent once per
 * host entry, or once with no hosts. Text fields may be Base64-encoded, which vulnXmlText undoes.
 * Attachments are decoded and checked, and a refused one is kept as a problem note on its finding
 * instead of dropping the finding.
 */
#include "import/parsers/vulnxml.h"

#include "import/parsers/readsupport.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QStringList>

#include <optional>

namespace import {

namespace {

// One Attachment element, checked as a stored one is; nullopt with why in
// `problem` when it is refused.
std::optional<store::Attachment> readAttachment(const xml::Node &element, QString *problem)
{
    store::Attachment attachment;
    const std::optional<store::Attachment::Kind> kind =
        store::kindFromName(element.attribute("kind"));
    QByteArray base64;
    qsizetype base64Size = 0;
    bool hasData = false;
    for (xml::Node child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (child.hasName("Name")) {
            // A file name only: a path in it is nowhere to write to.
            attachment.name = vulnXmlText(child);
            // Keeps what follows the last slash or backslash; with neither, lastIndexOf gives -1
            // and the whole name stays. For example "a/b\c.png" becomes "c.png".
            attachment.name = attachment.name.mid(
                qMax(attachment.name.lastIndexOf(QLatin1Char('/')),
                     attachment.name.lastIndexOf(QLatin1Char('\\'))) + 1);
        } else if (child.hasName("Caption")) {
            attachment.caption = vulnXmlText(child);
        } else if (child.hasName("Data")) {
            hasData = true;
            for (xml::Node part = child.firstChildElement("Chunk"); !part.isNull();
                 part = part.nextSiblingElement("Chunk")) {
                QByteArray piece = part.textUtf8();
                // Whitespace is stripped so that the count holds only Base64 characters, four of
                // which decode to three bytes.
                piece.replace(' ', "").replace('\n', "").replace('\r', "").replace('\t', "");
                // The size is estimated as characters / 4 * 3, so 8 characters count as 6 bytes;
                // chunks are kept while that estimate stays within the limit plus 3.
                base64Size += piece.size();
                // Past the limit the rest is only counted, for the message.
                if (base64Size / 4 * 3 <= store::kAttachmentLimit + 3)
                    base64 += piece;
            }
        }
    }
    const QString what = attachment.name.isEmpty() ? QStringLiteral("An attachment")
                                                   : QStringLiteral("\"%1\"").arg(attachment.name);
    // Kind is checked before data, so an element with both faults reports its kind.
    if (!kind) {
        *problem = QStringLiteral("%1 is of no known kind (\"%2\").")
                       .arg(what, element.attribute("kind").left(40));
        return std::nullopt;
    }
    attachment.kind = *kind;
    if (!hasData) {
        *problem = QStringLiteral("%1 has no data.").arg(what);
        return std::nullopt;
    }
    // The size check uses the full count, including chunks that were not kept, so an oversized
    // attachment is refused before any decoding.
    const QString tooLarge = store::attachmentSizeMessage(what, base64Size / 4 * 3);
    if (!tooLarge.isEmpty()) {
        *problem = tooLarge;
        return std::nullopt;
    }
    // Decoding stops at any invalid character instead of skipping it, unlike the text fields.
    QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        *problem = QStringLiteral("%1 holds no valid Base64 data.").arg(what);
        return std::nullopt;
    }
    attachment.data = std::move(decoded.decoded);
    // The added time is the moment of import, and the final stored-attachment check decides
    // acceptance; an empty message means accepted.
    attachment.added = QDateTime::currentDateTimeUtc();
    *problem = store::checkAttachment(attachment);
    if (!problem->isEmpty())
        return std::nullopt;
    return attachment;
}

Finding readVuln(const xml::Node &vuln)
{
    Finding f;
    QStringList problems;
    // Children match by name in any order. A repeated single field keeps its last value, while
    // each Attachments element adds to the list.
    for (xml::Node child = vuln.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.hasName("Title")) {
            // The title is taken raw, without the Base64 decoding or whitespace folding of the
            // text fields.
            f.title = child.text();
        } else if (child.hasName("Description")) {
            f.description = vulnXmlText(child);
        } else if (child.hasName("Recommendation")) {
            f.recommendation = vulnXmlText(child);
        } else if (child.hasName("Impact")) {
            f.impact = vulnXmlText(child);
        } else if (child.hasName("References")) {
            f.references.clear();
            // Each reference becomes one line ending in a line feed.
            for (xml::Node ref = child.firstChild(); !ref.isNull(); ref = ref.nextSibling())
                f.references += ref.text() + QLatin1Char('\n');
        } else if (child.hasName("CVSS")) {
            for (xml::Node part = child.firstChild(); !part.isNull(); part = part.nextSibling()) {
                if (part.hasName("OverallScore"))
                    f.score = part.text();
                else if (part.hasName("Vector"))
                    f.vector = part.text();
            }
        } else if (child.hasName("Severity")) {
            f.severity = child.text();
        } else if (child.hasName("Attachments")) {
            for (xml::Node item = child.firstChildElement("Attachment"); !item.isNull();
                 item = item.nextSiblingElement("Attachment")) {
                QString problem;
                if (std::optional<store::Attachment> attachment = readAttachment(item, &problem))
                    f.attachments << std::move(*attachment);
                else
                    problems << problem;
            }
        }
    }
    // The finding stays; only the refused attachments are left out.
    for (const QString &problem : std::as_const(problems)) {
        // Messages are built after the loop, so the title is known even when Title follows
        // Attachments; it is cut to 200 characters.
        f.attachmentProblems << QStringLiteral("An attachment of \"%1\" was left out: %2")
                                    .arg(f.title.left(200), problem);
    }
    return f;
}

// What one read gathers: the listed vulnerabilities by id, and the host
// entries, tied to them once the whole file is read (an entry may name a
// vulnerability listed after it).
struct VulnList
{
    QList<Finding> findings;
    // A repeated id keeps the index of its first finding, so later duplicates are still sent, but
    // without hosts.
    QHash<QString, int> byId;
    struct Entry
    {
        QString id;
        QString text;
    };
    // Entries stay in document order, and each text is the host name, " :", then the entry's first
    // child text; "web1" with "443" gives "web1 :443".
    QList<Entry> entries;

    void addVuln(const xml::Node &vuln)
    {
        const QString id = vuln.attribute("id");
        if (!byId.contains(id))
            byId.insert(id, int(findings.size()));
        findings << readVuln(vuln);
    }

    // A host and every host inside it, in document order.
    void addHosts(const xml::Node &outer)
    {
        addHost(outer);
        for (const xml::Node &inner : outer.elementsNamed("Host"))
            addHost(inner);
    }

    void addHost(const xml::Node &host)
    {
        const QString hostname = host.attribute("hostname");
        // Entries come from the Vulns child, or from the first child element when there is none.
        xml::Node list = host.firstChildElement("Vulns");
        if (list.isNull())
            list = host.firstChildElement();
        for (xml::Node entry = list.firstChildElement("Vuln"); !entry.isNull();
             entry = entry.nextSiblingElement("Vuln"))
            entries << Entry{entry.attribute("id"),
                             hostname + QStringLiteral(" :") + entry.firstChild().text()};
    }
};

} // namespace

QString vulnXmlText(const xml::Node &element)
{
    const QString text = element.text();
    // Only the exact value "Base64" triggers decoding; other text has its whitespace runs folded
    // to single spaces and its ends trimmed.
    if (element.attribute("encoding") != QLatin1String("Base64"))
        return text.simplified();
    // This decoding mode skips invalid characters rather than failing.
    QByteArray bytes = QByteArray::fromBase64(text.trimmed().toLatin1());
    // Everything from the first zero byte on is dropped before the UTF-8 conversion.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

bool readVulnXml(QIODevice &device, const FindingSink &sink, QString *error)
{
    VulnList list;
    const bool ok = xml::forEachEntry(
        device, {QByteArrayLiteral("Vuln"), QByteArrayLiteral("Host")},
        [&list](const xml::Node &outer) {
            // A top-level Host only adds entries.
            if (outer.hasName("Host")) {
                list.addHosts(outer);
                return;
            }
            // A vulnerability with those nested in it; a host inside it is
            // a host entry, and what is inside that host is not listed.
            list.addVuln(outer);
            // Returning false keeps the walk out of a Host that addHosts has already taken, so its
            // contents are not read twice.
            outer.walkElements([&list](const xml::Node &n) {
                if (n.hasName("Host")) {
                    list.addHosts(n);
                    return false;
                }
                if (n.hasName("Vuln"))
                    list.addVuln(n);
                return true;
            });
        },
        error);
    // A failed read sends nothing, because findings are only sent once the whole file has been
    // read.
    if (!ok)
        return false;

    // hostsOf[i] collects the entry texts for findings[i]; an entry naming an unknown id is
    // dropped.
    QList<QStringList> hostsOf(list.findings.size());
    for (const VulnList::Entry &entry : std::as_const(list.entries)) {
        const auto found = list.byId.constFind(entry.id);
        if (found != list.byId.constEnd())
            hostsOf[*found] << entry.text;
    }
    for (int i = 0; i < list.findings.size(); ++i) {
        Finding f = list.findings.at(i);
        // A finding that no entry names is still sent once, with empty hosts.
        if (hostsOf.at(i).isEmpty()) {
            sink(f);
            continue;
        }
        for (const QString &entry : hostsOf.at(i)) {
            // Each send carries exactly one entry, so a finding named by two hosts reaches the
            // sink twice.
            f.hosts = entry;
            sink(f);
            // The attachments and their problems once, with the first entry.
            f.attachments.clear();
            f.attachmentProblems.clear();
        }
    }
    return true;
}

} // namespace import
