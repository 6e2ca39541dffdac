/*
 * Turns typed or chosen input into scope entries of the form "address :port/protocol": one
 * address-list line, an IPv4 range that varies only in its last section, or an Nmap XML report
 * read by the import parser. Each function works alone and returns entries. The range check relies
 * on ipv4Sections to validate both ends before expanding.
 */
#include "import/scopeentries.h"

#include "import/parsers/nmap.h"

#include <QBuffer>
#include <QList>

namespace scope {

namespace {

const QString kDefaultPort = QStringLiteral(" :443/tcp");

// Sections of a dotted IPv4 address as numbers, or an empty list.
QList<int> ipv4Sections(const QString &address)
{
    const QStringList parts = address.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    QList<int> sections;
    for (const QString &part : parts) {
        // Digits only: no sign, no blanks inside the address.
        if (part.isEmpty())
            return {};
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        }
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        // "256" is refused, while a leading zero passes, so "010" counts as 10.
        if (!ok || value > 255)
            return {};
        sections << value;
    }
    return sections;
}

} // namespace

QString listLineEntry(const QByteArray &line)
{
    QByteArray bytes = line.trimmed();
    // Anything after an embedded NUL byte is dropped before decoding.
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString entry = QString::fromLocal8Bit(bytes);
    // After trimming, a line of three characters or fewer gives no entry.
    if (entry.size() <= 3)
        return {};
    // "host" gets the default port, and "tcp" is then present, so no second suffix is added. "host
    // :80" gets only "/tcp".
    if (!entry.contains(QLatin1Char(':')) && !entry.contains(QLatin1Char(',')))
        entry += kDefaultPort;
    if (!entry.contains(QLatin1String("tcp")) && !entry.contains(QLatin1String("udp")))
        entry += QLatin1String("/tcp");
    return entry;
}

QStringList rangeEntries(const QString &start, const QString &end, const QString &port,
                         const QString &protocol, QString *error)
{
    const QList<int> first = ipv4Sections(start);
    const QList<int> last = ipv4Sections(end);
    QString problem;
    if (first.isEmpty())
        problem = QStringLiteral("Range not added: the start address \"%1\" is not four numbers "
                                 "from 0 to 255")
                      .arg(start);
    else if (last.isEmpty())
        problem = QStringLiteral("Range not added: the end address \"%1\" is not four numbers "
                                 "from 0 to 255")
                      .arg(end);
    else if (first.mid(0, 3) != last.mid(0, 3))
        problem = QStringLiteral("Range not added: %1 and %2 differ in their first three "
                                 "sections")
                      .arg(start, end);
    else if (first.at(3) > last.at(3))
        problem = QStringLiteral("Range not added: the end address %1 comes before the start "
                                 "address %2")
                      .arg(end, start);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return {};
    }

    // The network part is written as the user typed it; only the last
    // section is counted.
    const QString prefix = start.trimmed().section(QLatin1Char('.'), 0, 2);
    QStringList entries;
    for (int n = first.at(3); n <= last.at(3); ++n)
        entries << prefix + QLatin1Char('.') + QString::number(n) + QLatin1String(" :") + port +
                       QLatin1Char('/') + protocol;
    return entries;
}

QStringList nmapEntries(const QByteArray &xml, QString *error)
{
    // QBuffer needs a non-const array, so the input is copied.
    QByteArray bytes = xml;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return import::nmapScopeEntries(device, error);
}

QString withDefaultPort(const QString &text)
{
    // Unlike listLineEntry, this adds no protocol, and a comma does not count as a port.
    return text.contains(QLatin1Char(':')) ? text : text + kDefaultPort;
}

} // namespace scope
