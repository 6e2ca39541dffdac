#include "import/parsers/owaspzap.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

namespace import {

namespace {

// The alert's URL: its own `uri` (older reports) or the first instance's.
QString alertUrl(const QDomElement &item)
{
    const QDomElement uri = childNamed(item, QStringLiteral("uri"));
    if (!uri.isNull())
        return nodeText(uri);
    const QDomElement instance =
        childNamed(childNamed(item, QStringLiteral("instances")), QStringLiteral("instance"));
    return nodeText(childNamed(instance, QStringLiteral("uri")));
}

} // namespace

bool readOwaspZap(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    for (const QDomElement &site :
         outermostElements(document.documentElement(), QStringLiteral("site"))) {
        const QString entry = site.attribute(QStringLiteral("host")) + QStringLiteral(" :") +
                              site.attribute(QStringLiteral("port")) + QStringLiteral("/tcp");
        QDomElement alerts = childNamed(site, QStringLiteral("alerts"));
        if (alerts.isNull())
            alerts = site.firstChildElement();
        for (QDomElement item = alerts.firstChildElement(); !item.isNull();
             item = item.nextSiblingElement()) {
            Finding f;
            f.title = nodeText(childNamed(item, QStringLiteral("alert")));
            if (f.title.isEmpty())
                f.title = nodeText(childNamed(item, QStringLiteral("name")));
            f.description = nodeText(childNamed(item, QStringLiteral("desc")));
            f.recommendation = nodeText(childNamed(item, QStringLiteral("solution")));
            f.references = nodeText(childNamed(item, QStringLiteral("reference")));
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
    importFile(import::FileType::OwaspZap, file);
}
