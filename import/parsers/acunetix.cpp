// Acunetix XML export (ScanGroup) import, read as a stream: each scan's
// start URL gives the host entry of its report items, and each report item
// is read on its own as a small tree.
#include "import/parsers/acunetix.h"

#include "import/evidence.h"
#include "import/parsers/xmlstream.h"
#include "import/ratings.h"
#include "import/references.h"
#include "richtext/richtext.h"

#include <QHash>
#include <QUrl>

#include <cstring>

namespace import {

namespace {

using Token = xml::Reader::Token;

// The scanned site: its host, and the host entry of everything found on it.
struct Site
{
    QString host;
    QString entry;
};

// A start URL's host and port ("https://a.example/" is a.example :443/tcp);
// one without a scheme ("example.co.id:9000") is taken as http.
Site siteOf(const QString &startUrl)
{
    QString text = startUrl.trimmed();
    if (text.isEmpty())
        return {};
    if (!text.contains(QLatin1String("://")))
        text.prepend(QLatin1String("http://"));
    const QUrl url(text);
    const QString host = url.host();
    if (host.isEmpty())
        return {};
    const int port = url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
    return {host, host + QStringLiteral(" :") + QString::number(port) + QStringLiteral("/tcp")};
}

// Acunetix's severity words as the program's ratings.
QString ratingOf(const QString &severity)
{
    const QString rating = ratingWord(severity);
    return rating.isEmpty() ? severity.trimmed() : rating;
}

// The formatted text made of each scanner text, kept for the items that
// repeat it: the items of one check share their description, impact and
// recommendation, and a large export has thousands of them.
class TextCache
{
public:
    QString formatted(const QByteArray &text)
    {
        const auto found = m_texts.constFind(text);
        if (found != m_texts.cend())
            return found.value();
        const QString formatted = richtext::fromScannerText(QString::fromUtf8(text));
        // Bounded: an export of ever new texts starts the cache again.
        if (m_bytes > kMaxBytes) {
            m_texts.clear();
            m_bytes = 0;
        }
        m_bytes += text.size() + formatted.size() * qsizetype(sizeof(QChar));
        m_texts.insert(text, formatted);
        return formatted;
    }

private:
    static constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;
    QHash<QByteArray, QString> m_texts;
    qsizetype m_bytes = 0;
};

// Requests and responses are kept only as far as evidence shows them.
constexpr qsizetype kMessageKept = 2 * kMessageShown;

qsizetype itemTextLimit(const char *element)
{
    return std::strcmp(element, "Request") == 0 || std::strcmp(element, "Response") == 0
               ? kMessageKept
               : -1;
}

// The children a finding takes; the others (the attack details, the AOP
// source details, Acunetix's category) are stepped over unread.
bool itemPart(const char *name)
{
    return std::strncmp(name, "AOP_", 4) != 0 && std::strcmp(name, "Details") != 0 &&
           std::strcmp(name, "Type") != 0;
}

QString childText(const xml::Node &item, const char *name)
{
    return item.firstChildElement(name).text().trimmed();
}

QString messageOf(const xml::Node &message)
{
    if (message.isNull() || message.textSize() == 0 || message.text().trimmed().isEmpty())
        return {};
    return messageText(message.textUtf8(), message.textSize());
}

QString referencesOf(const xml::Node &item)
{
    QStringList lines;
    for (xml::Node reference = item.firstChildElement("References").firstChildElement("Reference");
         !reference.isNull(); reference = reference.nextSiblingElement("Reference")) {
        const QString database = childText(reference, "Database");
        const QString url = childText(reference, "URL");
        if (database.isEmpty() || url.isEmpty())
            lines << database + url;
        else
            lines << database + QStringLiteral(": ") + url;
    }
    for (xml::Node cwe = item.firstChildElement("CWEList").firstChildElement("CWE"); !cwe.isNull();
         cwe = cwe.nextSiblingElement("CWE")) {
        QString number = cwe.attribute("id").trimmed();
        if (number.isEmpty())
            number = cwe.text().trimmed().remove(QLatin1String("CWE-"), Qt::CaseInsensitive);
        if (!number.isEmpty())
            lines << references::cweDefinition(number);
    }
    for (xml::Node cve = item.firstChildElement("CVEList").firstChildElement("CVE"); !cve.isNull();
         cve = cve.nextSiblingElement("CVE")) {
        const QString id = cve.text().trimmed();
        if (!id.isEmpty())
            lines << references::cveEntry(id);
    }
    lines.removeAll(QString());
    return lines.join(QLatin1Char('\n'));
}

// The item's check: its module, else a type id where the export has one,
// else its name.
QString scannerIdOf(const xml::Node &item)
{
    QString id = childText(item, "ModuleName");
    for (const char *name : {"typeid", "TypeId", "TypeID", "type_id"}) {
        if (!id.isEmpty())
            break;
        id = item.attribute(name).trimmed();
        if (id.isEmpty())
            id = childText(item, name);
    }
    return id.isEmpty() ? childText(item, "Name") : id;
}

Finding acunetixFinding(const xml::Node &item, const QString &hostEntry, TextCache &texts)
{
    Finding f;
    f.title = childText(item, "Name");
    f.scanner = QStringLiteral("acunetix");
    f.scannerId = scannerIdOf(item);
    f.severity = ratingOf(childText(item, "Severity"));
    f.falsePositive =
        childText(item, "IsFalsePositive").compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // The description, then the detailed information that explains it further.
    QByteArray description = item.firstChildElement("Description").textUtf8();
    const QByteArray detailed = item.firstChildElement("DetailedInformation").textUtf8();
    if (!detailed.trimmed().isEmpty())
        description += "<br/><br/>" + detailed;
    f.description = texts.formatted(description);
    f.impact = texts.formatted(item.firstChildElement("Impact").textUtf8());
    f.recommendation = texts.formatted(item.firstChildElement("Recommendation").textUtf8());
    f.references = referencesOf(item);
    // The CVSS 3 descriptor where the item has one, else the version 2 one.
    for (const char *group : {"CVSS3", "CVSS"}) {
        const xml::Node cvss = item.firstChildElement(group);
        const QString vector = childText(cvss, "Descriptor");
        if (vector.isEmpty())
            continue;
        f.vector = vector;
        f.score = childText(cvss, "Score");
        break;
    }
    f.hosts = hostEntry;

    EvidenceParts parts;
    parts.url = childText(item, "Affects");
    parts.parameter = childText(item, "Parameter");
    // Acunetix writes "<empty>" for an item without a parameter.
    if (parts.parameter == QLatin1String("<empty>"))
        parts.parameter.clear();
    const QString request =
        messageOf(item.firstChildElement("TechnicalDetails").firstChildElement("Request"));
    if (!request.isEmpty())
        parts.exchanges << EvidenceParts::Exchange{request, QString()};
    const QString detail = evidenceDetail(parts);
    if (!detail.isEmpty())
        f.evidence << EvidenceItem{QString(), detail};
    return f;
}

} // namespace

bool readAcunetix(QIODevice &device, const FindingSink &sink, QString *error,
                  const HostSink &hostListed)
{
    xml::Reader reader(device);
    xml::Tree tree;
    Site site;
    TextCache texts;
    int scanDepth = 0; // of the Scan being read, 0 outside one
    const auto listSite = [&](const QString &url) {
        site = siteOf(url);
        if (hostListed && !site.host.isEmpty())
            hostListed(site.host);
    };
    for (;;) {
        const Token token = reader.next();
        if (token == Token::End)
            return true;
        if (token == Token::Error)
            break;
        if (token == Token::EndElement && reader.depth() == scanDepth)
            scanDepth = 0;
        if (token != Token::StartElement)
            continue;
        const int depth = reader.depth();
        if (depth == 1) {
            if (reader.hasName("ScanGroup"))
                continue;
            if (error)
                *error = QStringLiteral("Not an Acunetix report: its root element is <%1>, not "
                                        "<ScanGroup>")
                             .arg(QString::fromUtf8(reader.name()));
            return false;
        }
        if (scanDepth == 0) {
            if (reader.hasName("Scan")) {
                scanDepth = depth;
                site = {};
            }
            continue;
        }
        bool ok = true;
        if (depth == scanDepth + 1 && reader.hasName("StartURL")) {
            ok = reader.readElement(tree);
            if (ok)
                listSite(xml::Node(&tree, 0).text());
        } else if (depth == scanDepth + 1 && reader.hasName("Crawler")) {
            // Its start URL stands in for a missing StartURL; its list of the
            // site's files is not needed.
            if (site.host.isEmpty())
                listSite(QString::fromUtf8(reader.attributeView("StartUrl")));
            ok = reader.skipElement();
        } else if (reader.hasName("ReportItem")) {
            ok = reader.readElement(tree, itemPart, itemTextLimit);
            if (ok)
                sink(acunetixFinding(xml::Node(&tree, 0), site.entry, texts));
        }
        if (!ok)
            break;
    }
    if (error)
        *error = reader.errorString();
    return false;
}

} // namespace import
