#include "import/parsers/nmap.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"

#include <QDomNodeList>

namespace import {

namespace {

bool hostIsUp(const QDomElement &host)
{
    QDomElement status = childNamed(host, QStringLiteral("status"));
    if (status.isNull())
        status = host.firstChildElement();
    return status.attribute(QStringLiteral("state")) == QLatin1String("up");
}

// The IPv4 address when the host has one, else its IPv6 address.
QString hostAddress(const QDomElement &host)
{
    QString v6;
    for (QDomElement a = host.firstChildElement(QStringLiteral("address")); !a.isNull();
         a = a.nextSiblingElement(QStringLiteral("address"))) {
        const QString type = a.attribute(QStringLiteral("addrtype"));
        if (type == QLatin1String("ipv4"))
            return a.attribute(QStringLiteral("addr"));
        if (type == QLatin1String("ipv6") && v6.isEmpty())
            v6 = a.attribute(QStringLiteral("addr"));
    }
    return v6;
}

} // namespace

bool readNmap(QIODevice &device, const FindingSink &sink, QString *error)
{
    QDomDocument document;
    if (!loadXml(device, document, error))
        return false;
    const QDomNodeList hosts = document.documentElement().elementsByTagName(QStringLiteral("host"));
    for (int i = 0; i < hosts.size(); ++i) {
        const QDomElement host = hosts.at(i).toElement();
        if (host.isNull() || !hostIsUp(host))
            continue;
        const QString address = hostAddress(host);
        for (QDomElement ports = host.firstChildElement(QStringLiteral("ports")); !ports.isNull();
             ports = ports.nextSiblingElement(QStringLiteral("ports"))) {
            for (QDomElement port = ports.firstChildElement(QStringLiteral("port")); !port.isNull();
                 port = port.nextSiblingElement(QStringLiteral("port"))) {
                const QString entry = address + QStringLiteral(" :") +
                                      port.attribute(QStringLiteral("portid")) + QLatin1Char('/') +
                                      port.attribute(QStringLiteral("protocol"));
                for (QDomElement script = port.firstChildElement(QStringLiteral("script"));
                     !script.isNull();
                     script = script.nextSiblingElement(QStringLiteral("script"))) {
                    Finding f;
                    f.title = script.attribute(QStringLiteral("id"));
                    f.hostEntry = entry;
                    f.additionalInfo = script.attribute(QStringLiteral("output"));
                    sink(f);
                }
            }
        }
    }
    return true;
}

} // namespace import

void Scrivane::importFromNmap(const QString &file)
{
    importFile(import::FileType::Nmap, file);
}
