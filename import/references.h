#pragma once

#include <QString>

// Links to the public vulnerability pages that write-ups cite. The editor's
// "Translate and Add" and the Nessus importers build their references here.
namespace references {

QString cveEntry(const QString &id);     // MITRE CVE entry page
QString cveDetails(const QString &id);   // CVE Details page
QString cweDefinition(const QString &number);
QString bugtraq(const QString &number);  // SecurityFocus Bugtraq ID
QString msBulletin(const QString &id);   // Microsoft security bulletin
QString osvdb(const QString &number);
QString exploit(const QString &value);   // Exploit Database entry
QString owaspTestingGuide();             // OWASP Testing Guide v3 contents
QString ciscoAdvisory(const QString &id);
QString ciscoBug(const QString &id);
QString cert(const QString &id);         // CERT/CC vulnerability note

// The link (or two, one per line) for a reference identifier typed by the
// user: CVE-2012-0002, CWE-79, BID-12345 / BID 12345 / BID12345, MS12-020,
// OSVDB 1234, in either letter case. Markers are searched anywhere and the
// last kind that matches wins; text that matches none comes back unchanged.
QString translate(const QString &id);

} // namespace references
