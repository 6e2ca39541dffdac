#include "import/parsers/nmap.h"

#include "app/scrivane.h"
#include "import/parsers/readsupport.h"


namespace import {

namespace {

bool hostIsUp(const xml::Node &host)
{
    xml::Node status = host.firstChildElement("status");
    if (status.isNull())
        status = host.firstChildElement();
    return status.attribute("state") == QLatin1String("up");
}

// The IPv4 address when the host has one, else its IPv6 address.
QString hostAddress(const xml::Node &host)
{
    QString v6;
    for (xml::Node a = host.firstChildElement("address"); !a.isNull();
         a = a.nextSiblingElement("address")) {
        const QString type = a.attribute("addrtype");
        if (type == QLatin1String("ipv4"))
            return a.attribute("addr");
        if (type == QLatin1String("ipv6") && v6.isEmpty())
            v6 = a.attribute("addr");
    }
    return v6;
}

} // namespace

void nmapHostFindings(const xml::Node &host, const FindingSink &sink)
{
    if (!hostIsUp(host))
        return;
    const QString address = hostAddress(host);
    for (xml::Node ports = host.firstChildElement("ports"); !ports.isNull();
         ports = ports.nextSiblingElement("ports")) {
        for (xml::Node port = ports.firstChildElement("port"); !port.isNull();
             port = port.nextSiblingElement("port")) {
            const QString entry = address + QStringLiteral(" :") + port.attribute("portid") +
                                  QLatin1Char('/') + port.attribute("protocol");
            for (xml::Node script = port.firstChildElement("script"); !script.isNull();
                 script = script.nextSiblingElement("script")) {
                Finding f;
                f.title = script.attribute("id");
                f.hostEntry = entry;
                f.additionalInfo = script.attribute("output");
                sink(f);
            }
        }
    }
}

bool readNmap(QIODevice &device, const FindingSink &sink, QString *error)
{
    // A host inside another host (no scanner writes one) is read too, after
    // the outer one, as a list of every host element would give it.
    return xml::forEachEntry(
        device, {QByteArrayLiteral("host")},
        [&sink](const xml::Node &outer) {
            nmapHostFindings(outer, sink);
            for (const xml::Node &inner : outer.elementsNamed("host"))
                nmapHostFindings(inner, sink);
        },
        error);
}

} // namespace import

void Scrivane::importFromNmap(const QString &file)
{
    import::StageVariant variant;
    importXmlFile(file, QStringLiteral("Import file is not an XML file. Select Nmap .xml file ..."),
                  import::readNmap, [this, &variant](const import::Finding &finding) {
                      stageFinding(finding, variant);
                  });
}
