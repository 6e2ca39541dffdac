#include "import/parsers/burp.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

#include <QDebug>
#include <QStringList>

namespace import {

QString burpHostEntry(const QString &ip, const QString &siteAddress)
{
    QString rest = siteAddress.trimmed();
    QString scheme;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        scheme = rest.left(schemeEnd).toLower();
        rest = rest.mid(schemeEnd + 3);
    }
    qsizetype authorityEnd = rest.size();
    for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const QString authority = rest.left(authorityEnd);

    QString host = authority;
    QString port;
    if (authority.startsWith(QLatin1Char('['))) {
        // [v6 address] with an optional :port behind it
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close > 0) {
            host = authority.mid(1, close - 1);
            if (authority.mid(close + 1).startsWith(QLatin1Char(':')))
                port = authority.mid(close + 2);
        }
    } else if (authority.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        host = authority.left(colon);
        port = authority.mid(colon + 1);
    }
    bool numeric = false;
    port.toUInt(&numeric);
    if (!numeric)
        port = scheme == QLatin1String("http") ? QStringLiteral("80") : QStringLiteral("443");

    const QString address = ip.trimmed().isEmpty() ? host : ip.trimmed();
    return address + QStringLiteral(" :") + port + QStringLiteral("/tcp");
}

bool readBurp(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    for (const QDomElement &issue :
         outermostElements(document.documentElement(), QStringLiteral("issue"))) {
        const QDomElement host = childNamed(issue, QStringLiteral("host"));
        const QString hostText = nodeText(host);
        const QString url = hostText + nodeText(childNamed(issue, QStringLiteral("path")));

        Finding f;
        f.title = nodeText(childNamed(issue, QStringLiteral("name")));
        QStringList description;
        for (const char *part : {"issueBackground", "issueDetail"}) {
            const QString text = nodeText(childNamed(issue, QString::fromLatin1(part)));
            if (!text.isEmpty())
                description << text;
        }
        f.description = description.join(QStringLiteral("\n\n"));
        f.recommendation = nodeText(childNamed(issue, QStringLiteral("remediationBackground")));
        severityFromRating(nodeText(childNamed(issue, QStringLiteral("severity"))), &f.severity,
                           &f.score);
        f.hostEntry = burpHostEntry(host.attribute(QStringLiteral("ip")), hostText);
        if (!url.isEmpty())
            f.additionalInfo = QStringLiteral("\n\nAffected URLs:\n") + url;
        sink(f);
    }
    return true;
}

} // namespace import

void Scrivane::importFromBurp(const QString &file)
{
    importFile(import::FileType::Burp, file);
}
