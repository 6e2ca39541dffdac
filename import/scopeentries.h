#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Building scope entries ("10.0.0.1 :443/tcp") from what the user types or
// chooses: an address list file, an IPv4 range, an Nmap XML report. Each step
// takes text and returns entries; the window adds them to the scope.
namespace scope {

// An entry for one line of an address list file, or an empty text when the
// line is too short to be an address. A bare host gets " :443/tcp", a line
// with a port but no protocol gets "/tcp".
QString listLineEntry(const QByteArray &line);

// One entry per address from start to end, which must be IPv4 addresses that
// share their first three sections. On bad input the result is empty and
// `error` says what is wrong; an end below the start also yields an error.
QStringList rangeEntries(const QString &start, const QString &end, const QString &port,
                         const QString &protocol, QString *error);

// One entry per port listed for each host that is up in an Nmap XML report,
// in document order, the host's IPv4 address preferred over its IPv6 one.
// Not well-formed XML, or another kind of document, gives no entries and an
// error text.
QStringList nmapEntries(const QByteArray &xml, QString *error);

// A replacement typed without a port gets the default " :443/tcp".
QString withDefaultPort(const QString &text);

} // namespace scope
