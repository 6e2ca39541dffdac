#include "import/parsers/burp.h"

#include "import/parsers/readsupport.h"

#include <QDebug>
#include <QStringList>

#include <cstring>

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

namespace {

// The children of an issue that give its finding; requests and responses,
// the bulk of an export, are stepped over unread.
bool burpIssuePart(const char *name)
{
    for (const char *part : {"name", "host", "path", "severity", "issueBackground", "issueDetail",
                             "remediationBackground"}) {
        if (std::strcmp(name, part) == 0)
            return true;
    }
    return false;
}

} // namespace

Finding burpFinding(const xml::Node &issue)
{
    const xml::Node host = issue.firstChildElement("host");
    const QString hostText = host.text();
    const QString url = hostText + issue.firstChildElement("path").text();

    Finding f;
    f.title = issue.firstChildElement("name").text();
    QStringList description;
    for (const char *part : {"issueBackground", "issueDetail"}) {
        const QString text = issue.firstChildElement(part).text();
        if (!text.isEmpty())
            description << text;
    }
    f.description = description.join(QStringLiteral("\n\n"));
    f.recommendation = issue.firstChildElement("remediationBackground").text();
    severityFromRating(issue.firstChildElement("severity").text(), &f.severity, &f.score);
    f.hosts = burpHostEntry(host.attribute("ip"), hostText);
    if (!url.isEmpty())
        f.additionalInfo = QStringLiteral("\n\nAffected URLs:\n") + url;
    return f;
}

bool readBurp(QIODevice &device, const FindingSink &sink, QString *error)
{
    return xml::forEachEntry(
        device, {QByteArrayLiteral("issue")},
        [&sink](const xml::Node &issue) { sink(burpFinding(issue)); }, error, burpIssuePart);
}

} // namespace import
