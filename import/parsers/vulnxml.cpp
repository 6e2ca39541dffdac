#include "import/parsers/vulnxml.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

#include <QDomNodeList>
#include <QHash>
#include <QList>
#include <QStringList>

namespace import {

namespace {

// Every Vuln element below `root` that is not inside a Host, in document
// order. One walk that steps over Host subtrees: asking each Vuln for its
// ancestors would cost the nesting depth for every one of them.
QList<QDomElement> listedVulns(const QDomElement &root)
{
    QList<QDomElement> vulns;
    if (root.nodeName() == QLatin1String("Host"))
        return vulns;
    walkBelow(root, [&vulns](const QDomNode &n) {
        if (!n.isElement())
            return false;
        const QString name = n.nodeName();
        if (name == QLatin1String("Vuln"))
            vulns << n.toElement();
        return name != QLatin1String("Host");
    });
    return vulns;
}

Finding readVuln(const QDomElement &vuln)
{
    Finding f;
    for (QDomNode child = vuln.firstChild(); !child.isNull(); child = child.nextSibling()) {
        const QString name = child.nodeName();
        if (name == QLatin1String("Title")) {
            f.title = nodeText(child);
        } else if (name == QLatin1String("Description")) {
            f.description = vulnXmlText(child.toElement());
        } else if (name == QLatin1String("Recommendation")) {
            f.recommendation = vulnXmlText(child.toElement());
        } else if (name == QLatin1String("References")) {
            f.references.clear();
            for (QDomNode ref = child.firstChild(); !ref.isNull(); ref = ref.nextSibling())
                f.references += nodeText(ref) + QLatin1Char('\n');
        } else if (name == QLatin1String("CVSS")) {
            for (QDomNode part = child.firstChild(); !part.isNull(); part = part.nextSibling()) {
                if (part.nodeName() == QLatin1String("OverallScore"))
                    f.score = nodeText(part);
                else if (part.nodeName() == QLatin1String("Vector"))
                    f.vector = nodeText(part);
            }
        } else if (name == QLatin1String("Severity")) {
            f.severity = nodeText(child);
        }
    }
    return f;
}

} // namespace

QString vulnXmlText(const QDomElement &element)
{
    const QString text = nodeText(element);
    if (element.attribute(QStringLiteral("encoding")) != QLatin1String("Base64"))
        return text.simplified();
    QByteArray bytes = QByteArray::fromBase64(text.trimmed().toLatin1());
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

bool readVulnXml(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    const QDomElement root = document.documentElement();

    // The vulnerability list: every Vuln that is not a host's entry.
    QList<Finding> findings;
    QList<QStringList> hostsOf;
    QHash<QString, int> byId;
    for (const QDomElement &vuln : listedVulns(root)) {
        const QString id = vuln.attribute(QStringLiteral("id"));
        if (!byId.contains(id))
            byId.insert(id, findings.size());
        findings << readVuln(vuln);
        hostsOf << QStringList();
    }

    // Host entries, tied to the vulnerability whose id they name.
    const QDomNodeList hosts = root.elementsByTagName(QStringLiteral("Host"));
    for (int i = 0; i < hosts.size(); ++i) {
        const QDomElement host = hosts.at(i).toElement();
        const QString hostname = host.attribute(QStringLiteral("hostname"));
        QDomElement entries = childNamed(host, QStringLiteral("Vulns"));
        if (entries.isNull())
            entries = host.firstChildElement();
        for (QDomElement entry = entries.firstChildElement(QStringLiteral("Vuln")); !entry.isNull();
             entry = entry.nextSiblingElement(QStringLiteral("Vuln"))) {
            const auto found = byId.constFind(entry.attribute(QStringLiteral("id")));
            if (found == byId.constEnd())
                continue;
            hostsOf[*found] << hostname + QStringLiteral(" :") + nodeText(entry.firstChild());
        }
    }

    for (int i = 0; i < findings.size(); ++i) {
        Finding f = findings.at(i);
        if (hostsOf.at(i).isEmpty()) {
            sink(f);
            continue;
        }
        for (const QString &entry : hostsOf.at(i)) {
            f.hostEntry = entry;
            sink(f);
        }
    }
    return true;
}

} // namespace import

void Scrivane::importFromVulnXml(const QString &file)
{
    importFile(import::FileType::VulnXml, file);
}
