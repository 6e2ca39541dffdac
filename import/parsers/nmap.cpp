/*
 * Reads Nmap XML in two ways. readNmap turns every script result on a port of a host that is up
 * into a finding, and nmapScopeEntries lists "address :port/protocol" entries for the ports of
 * hosts that are up. Both take the first IPv4 address, else the first IPv6 one, and both also read
 * hosts nested inside a host, after it. Findings look at every ports element and accept a host
 * without a status element when its first child element says up. Scope entries use only the last
 * ports element and need a status element.
 */
#include "import/parsers/nmap.h"

#include "import/parsers/readsupport.h"

#include <QStringList>

namespace import {

namespace {

bool hostIsUp(const xml::Node &host)
{
    // Without a status element, the first child element stands in and its state attribute decides.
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
                f.hosts = entry;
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

namespace {

// The scope entries of one host: every port of its last port list on its
// first IPv4 address, else its first IPv6 address.
void scopeHostEntries(const xml::Node &host, QStringList &entries)
{
    if (host.firstChildElement("status").attribute("state") != QLatin1String("up"))
        return;
    QString ipv4;
    QString ipv6;
    for (xml::Node address = host.firstChildElement("address"); !address.isNull();
         address = address.nextSiblingElement("address")) {
        const QString type = address.attribute("addrtype");
        if (type == QLatin1String("ipv4") && ipv4.isEmpty())
            ipv4 = address.attribute("addr");
        else if (type == QLatin1String("ipv6") && ipv6.isEmpty())
            ipv6 = address.attribute("addr");
    }
    const QString address = ipv4.isEmpty() ? ipv6 : ipv4;
    if (address.isEmpty())
        return;
    xml::Node ports;
    // Ends on the last ports element; with none, ports stays null and no entries are added.
    for (xml::Node p = host.firstChildElement("ports"); !p.isNull(); p = p.nextSiblingElement("ports"))
        ports = p;
    for (xml::Node port = ports.firstChildElement("port"); !port.isNull();
         port = port.nextSiblingElement("port"))
        entries << address + QLatin1String(" :") + port.attribute("portid") + QLatin1Char('/') +
                       port.attribute("protocol");
}

} // namespace

QStringList nmapScopeEntries(QIODevice &device, QString *error)
{
    xml::Reader reader(device);
    xml::Tree tree;
    QStringList entries;
    for (;;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement:
            // Only the root element is checked: any other root name stops the read, returning an
            // empty list and the message.
            if (reader.depth() == 1 && !reader.hasName("nmaprun")) {
                if (error)
                    *error = QStringLiteral("no Nmap report (its first element is <%1>)")
                                 .arg(QString::fromUtf8(reader.name()));
                return {};
            }
            if (reader.depth() >= 2 && reader.hasName("host")) {
                // The whole host element, nested hosts included, goes into the tree, so those
                // nested hosts are handled from the tree just below; a failed read breaks out of
                // the switch to the error report.
                if (!reader.readElement(tree))
                    break;
                const xml::Node host(&tree, 0);
                scopeHostEntries(host, entries);
                for (const xml::Node &inner : host.elementsNamed("host"))
                    scopeHostEntries(inner, entries);
            }
            continue;
        case xml::Reader::Token::End:
            return entries;
        case xml::Reader::Token::Error:
            // Leaves the switch, not the loop, to reach the error handling after it; every other
            // case continues or returns before that point.
            break;
        default:
            continue;
        }
        if (error)
            *error = reader.errorString();
        return {};
    }
}

} // namespace import
