#include "import/parsers/vulnxmlwriter.h"

#include <QDateTime>
#include <QDebug>
#include <QHash>
#include <QSet>

namespace import {

namespace {

// Characters XML 1.0 does not allow anywhere, not even inside CDATA.
QString dropForbiddenCharacters(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += c;
            out += text.at(++i);
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
            (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D))
            continue;
        out += c;
    }
    return out;
}

// Text for a CDATA section: "]]>" would end the section early, so it is split
// over two sections.
QString cdata(const QString &text)
{
    return dropForbiddenCharacters(text).replace(QLatin1String("]]>"),
                                                 QLatin1String("]]]]><![CDATA[>"));
}

// Text written outside CDATA, in an element or an attribute.
QString escaped(const QString &text)
{
    QString out = dropForbiddenCharacters(text);
    out.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    out.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    out.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    out.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    out.replace(QLatin1Char('\''), QLatin1String("&apos;"));
    return out;
}

QString base64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64());
}

// The text between the first occurrence of `separator` and the next one (to
// the end when there is no next one); empty when there is no first one.
QString afterFirst(const QString &text, QChar separator, QChar until)
{
    const qsizetype start = text.indexOf(separator);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(until, start + 1);
    return end < 0 ? text.mid(start + 1) : text.mid(start + 1, end - start - 1);
}

// The Attachments element of a title (nothing when it has none).
QString attachmentsElement(const QList<store::Attachment> &attachments)
{
    if (attachments.isEmpty())
        return {};
    QString out = QStringLiteral("<Attachments>\n");
    for (const store::Attachment &attachment : attachments) {
        out += QLatin1String("<Attachment kind=\"") + store::kindName(attachment.kind) +
               QLatin1String("\">\n");
        out += QLatin1String("<Name encoding=\"Base64\">") + base64(attachment.name) +
               QLatin1String("</Name>\n");
        out += QLatin1String("<Caption encoding=\"Base64\">") + base64(attachment.caption) +
               QLatin1String("</Caption>\n");
        out += QLatin1String("<Data encoding=\"Base64\">\n");
        const QByteArray data = attachment.data.toBase64();
        for (qsizetype at = 0; at < data.size(); at += kAttachmentChunkSize) {
            out += QLatin1String("<Chunk>") + QLatin1String(data.mid(at, kAttachmentChunkSize)) +
                   QLatin1String("</Chunk>\n");
        }
        out += QLatin1String("</Data>\n</Attachment>\n");
    }
    out += QLatin1String("</Attachments>\n");
    return out;
}

QString vulnElement(const store::Issue &row, int id, const QList<store::Attachment> &attachments)
{
    QString out;
    out += QLatin1String("<Vuln group=\"\" id=\"") + QString::number(id) + QLatin1String("\">\n");
    out += QLatin1String("<Title><![CDATA[") + cdata(row.title) + QLatin1String("]]></Title>\n");
    out += QLatin1String("<Description encoding=\"Base64\">\n<![CDATA[") + base64(row.description) +
           QLatin1String("]]>\n</Description>\n");
    // An element of this program's own, written only when there is an
    // impact: a reader that does not know it passes over it, and a row
    // without one is written as it always was.
    if (!row.impact.isEmpty()) {
        out += QLatin1String("<Impact encoding=\"Base64\">\n<![CDATA[") + base64(row.impact) +
               QLatin1String("]]>\n</Impact>\n");
    }
    out += QLatin1String("<Recommendation encoding=\"Base64\">\n<![CDATA[") +
           base64(row.recommendation) + QLatin1String("]]>\n</Recommendation>\n");
    out += QLatin1String("<References>\n");
    if (row.references.isEmpty()) {
        out += QLatin1String("<Ref/>\n");
    } else {
        // One Ref per line, empty lines included.
        out += QLatin1String("<Ref><![CDATA[") +
               cdata(row.references)
                   .replace(QLatin1Char('\n'), QLatin1String("]]></Ref>\n<Ref><![CDATA[")) +
               QLatin1String("]]></Ref>\n");
    }
    out += QLatin1String("</References>\n<Category/>\n<Patches/>\n<CVSS>\n");
    out +=
        QLatin1String("<OverallScore>") + escaped(row.score) + QLatin1String("</OverallScore>\n");
    if (row.vector.isEmpty())
        out += QLatin1String("<Vector/>\n");
    else
        out += QLatin1String("<Vector>") + escaped(row.vector) + QLatin1String("</Vector>\n");
    out += QLatin1String("</CVSS>\n");
    out += QLatin1String("<Severity>") + escaped(row.severity) + QLatin1String("</Severity>\n");
    out += attachmentsElement(attachments);
    out += QLatin1String("</Vuln>\n");
    return out;
}

// The host index holds "id|line" for every line of every exported row's
// affected hosts. Each distinct host (the text after the first "|" up to a
// further "|") gets the ids of every index string whose text after the first
// "|", up to a ",", equals the host up to its first ",".
QString hostBlocks(const QStringList &hostIndex)
{
    QStringList hosts;
    QSet<QString> seen;
    for (const QString &entry : hostIndex) {
        const QString host = afterFirst(entry, QLatin1Char('|'), QLatin1Char('|'));
        if (!host.isEmpty() && !seen.contains(host)) {
            seen.insert(host);
            hosts.append(host);
        }
    }

    // Hosts by the key they are matched on, each with the pieces that follow
    // the host text: its own text after a "," and then ids.
    QList<QStringList> tails(hosts.size());
    QHash<QString, QList<qsizetype>> byKey;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString &host = hosts.at(i);
        const qsizetype comma = host.indexOf(QLatin1Char(','));
        byKey[comma < 0 ? host : host.left(comma)].append(i);
        if (comma >= 0)
            tails[i] = host.mid(comma + 1).split(QLatin1Char(','));
    }
    for (const QString &entry : hostIndex) {
        const qsizetype bar = entry.indexOf(QLatin1Char('|'));
        const qsizetype comma = entry.indexOf(QLatin1Char(','), bar + 1);
        const QString key = comma < 0 ? entry.mid(bar + 1) : entry.mid(bar + 1, comma - bar - 1);
        const auto found = byKey.constFind(key);
        if (found == byKey.constEnd())
            continue;
        const QString id = entry.left(bar);
        for (qsizetype i : *found)
            tails[i].append(id);
    }

    QString out = QStringLiteral("<Hosts>\n");
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QString &full = hosts.at(i);
        const qsizetype comma = full.indexOf(QLatin1Char(','));
        const QString host = comma < 0 ? full : full.left(comma);
        const qsizetype colon = host.indexOf(QLatin1Char(':'));
        const QString address = escaped((colon < 0 ? host : host.left(colon)).simplified());
        const QString portPiece =
            colon < 0 ? QStringLiteral("<Data Type=\"afh:Port(s)\" encoding=\"\">443/tcp</Data>\n")
                      : QLatin1String("<Data Type=\"afh:Port(s)\" encoding=\"\">") +
                            escaped(afterFirst(host, QLatin1Char(':'), QLatin1Char(':'))) +
                            QLatin1String("</Data>");
        out += QLatin1String("<Host dnsname=\"") + address + QLatin1String("\" hostname=\"") +
               address + QLatin1String("\" ipv4=\"") + address +
               QLatin1String("\" ipv6=\"\" mac-address=\"\" netbios-name=\"\" os=\"\">\n");
        out += QLatin1String("<Vulns>\n");
        for (const QString &id : std::as_const(tails[i])) {
            out += QLatin1String("<Vuln TestPhase=\"\" id=\"") + escaped(id) +
                   QLatin1String("\">\n") + portPiece + QLatin1String("</Vuln>\n");
        }
        out += QLatin1String("</Vulns>\n</Host>\n");
    }
    out += QLatin1String("</Hosts>\n");
    return out;
}

} // namespace

QByteArray vulnXml(const report::ReportData &data, const QString &date,
                   const AttachmentsByTitle &attachments)
{
    QString out = QLatin1String("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Results Date=\"") +
                  escaped(date) + QLatin1String("\" Tool=\"Scrivane\">\n");
    out += QLatin1String("<Vulns>\n");
    QStringList hostIndex;
    // A title's attachments once, with its first row: the reader gathers
    // the rows of a title into one finding.
    QSet<QString> withAttachments;
    if (data.databaseOpen) {
        for (qsizetype id = 0; id < data.titles.size(); ++id) {
            for (const store::Issue &row : data.titles.at(id).rows) {
                const bool first = !withAttachments.contains(row.title);
                withAttachments.insert(row.title);
                out += vulnElement(row, int(id),
                                   first ? attachments.value(row.title) : QList<store::Attachment>());
                const QString prefix = QString::number(id) + QLatin1Char('|');
                for (const QString &line : row.hosts.split(QLatin1Char('\n')))
                    hostIndex.append(prefix + line);
            }
        }
    }
    out += QLatin1String("</Vulns>\n");
    out += hostIndex.isEmpty() ? QStringLiteral("<Hosts/>\n") : hostBlocks(hostIndex);
    out += QLatin1String("<Groups/>\n</Results>\n");
    return out.toUtf8();
}

} // namespace import
