#include "import/parsers/owaspzap.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

#include <QDomNodeList>

namespace import {

namespace {

// The alert's URL: its own `uri` (older reports) or the first instance's.
QString alertUrl(const QDomElement &item)
{
    const QDomElement uri = childNamed(item, QStringLiteral("uri"));
    if (!uri.isNull())
        return uri.text();
    const QDomElement instance =
        childNamed(childNamed(item, QStringLiteral("instances")), QStringLiteral("instance"));
    return childNamed(instance, QStringLiteral("uri")).text();
}

} // namespace

bool readOwaspZap(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    const QDomNodeList sites = document.documentElement().elementsByTagName(QStringLiteral("site"));
    for (int i = 0; i < sites.size(); ++i) {
        const QDomElement site = sites.at(i).toElement();
        if (site.isNull())
            continue;
        const QString entry = site.attribute(QStringLiteral("host")) + QStringLiteral(" :") +
                              site.attribute(QStringLiteral("port")) + QStringLiteral("/tcp");
        QDomElement alerts = childNamed(site, QStringLiteral("alerts"));
        if (alerts.isNull())
            alerts = site.firstChildElement();
        for (QDomElement item = alerts.firstChildElement(); !item.isNull();
             item = item.nextSiblingElement()) {
            Finding f;
            f.title = childNamed(item, QStringLiteral("alert")).text();
            if (f.title.isEmpty())
                f.title = childNamed(item, QStringLiteral("name")).text();
            f.description = childNamed(item, QStringLiteral("desc")).text();
            f.recommendation = childNamed(item, QStringLiteral("solution")).text();
            f.references = childNamed(item, QStringLiteral("reference")).text();
            f.hostEntry = entry;
            const QString url = alertUrl(item);
            if (!url.isEmpty())
                f.additionalInfo = QStringLiteral("\n\nAffected URLs:\n") + url;
            sink(f);
        }
    }
    return true;
}

} // namespace import

void Scrivane::importFromOwaspZap(const QString &file)
{
    import::StageVariant variant;
    importXmlFile(
        file, QStringLiteral("Import file is not an XML file. Select OWASP ZAP .xml file ..."),
        import::readOwaspZap,
        [this, &variant](const import::Finding &finding) { stageFinding(finding, variant); });
}
