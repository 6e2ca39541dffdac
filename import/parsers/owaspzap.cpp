#include "import/parsers/owaspzap.h"

#include "import/evidence.h"
#include "import/parsers/readsupport.h"
#include "import/ratings.h"
#include "richtext/richtext.h"

namespace import {

namespace {

// The alert's URL: its own `uri` (older reports) or the first instance's.
QString alertUrl(const xml::Node &item)
{
    const xml::Node uri = item.firstChildElement("uri");
    if (!uri.isNull())
        return uri.text();
    const xml::Node instance =
        item.firstChildElement("instances").firstChildElement("instance");
    return instance.firstChildElement("uri").text();
}

// The evidence of an instance, or of an alert of an older report that has
// its URL, parameter, attack and evidence on the alert itself.
EvidenceItem instanceEvidence(const xml::Node &node, bool withOtherInfo)
{
    EvidenceParts parts;
    parts.url = node.firstChildElement("uri").text();
    parts.method = node.firstChildElement("method").text();
    parts.parameter = node.firstChildElement("param").text();
    parts.attack = node.firstChildElement("attack").text();
    parts.evidence = node.firstChildElement("evidence").text();
    if (withOtherInfo)
        parts.otherInfo = node.firstChildElement("otherinfo").text();
    return {QString(), evidenceDetail(parts)};
}

} // namespace

Finding owaspZapFinding(const xml::Node &item, const QString &hostEntry)
{
    Finding f;
    f.title = item.firstChildElement("alert").text();
    if (f.title.isEmpty())
        f.title = item.firstChildElement("name").text();
    // ZAP writes its texts as HTML: made the program's own formatted text.
    f.description = richtext::fromScannerText(item.firstChildElement("desc").text());
    f.recommendation = richtext::fromScannerText(item.firstChildElement("solution").text());
    f.references = richtext::referenceLines(item.firstChildElement("reference").text());
    // The scanner's own rating: riskcode, else the word riskdesc starts with
    // ("Medium (High)": rating, then confidence in brackets).
    f.severity = zapRating(item.firstChildElement("riskcode").text());
    if (f.severity.isEmpty()) {
        const QString word =
            item.firstChildElement("riskdesc").text().section(QLatin1Char(' '), 0, 0);
        if (severityRank(word) >= 0)
            f.severity = severityRank(word) == 1 ? QStringLiteral("Info") : word;
    }
    // Confidence 0 is how a tester marks an alert a false positive.
    f.falsePositive = item.firstChildElement("confidence").text().trimmed() == QLatin1String("0");
    f.hosts = hostEntry;
    f.scanner = QStringLiteral("zap");
    f.scannerId = item.firstChildElement("pluginid").text().trimmed();
    const QString url = alertUrl(item);
    if (!url.isEmpty())
        f.additionalInfo = QStringLiteral("\n\nAffected URLs:\n") + url;
    const xml::Node instances = item.firstChildElement("instances");
    for (xml::Node instance = instances.firstChildElement("instance"); !instance.isNull();
         instance = instance.nextSiblingElement("instance"))
        f.evidence << instanceEvidence(instance, true);
    if (instances.isNull() && !url.isEmpty())
        f.evidence << instanceEvidence(item, false);
    return f;
}

bool readOwaspZap(QIODevice &device, const FindingSink &sink, QString *error)
{
    return xml::forEachEntry(
        device, {QByteArrayLiteral("site")},
        [&sink](const xml::Node &site) {
            const QString entry = site.attribute("host") + QStringLiteral(" :") +
                                  site.attribute("port") + QStringLiteral("/tcp");
            xml::Node alerts = site.firstChildElement("alerts");
            if (alerts.isNull())
                alerts = site.firstChildElement();
            for (xml::Node item = alerts.firstChildElement(); !item.isNull();
                 item = item.nextSiblingElement())
                sink(owaspZapFinding(item, entry));
        },
        error);
}

} // namespace import
