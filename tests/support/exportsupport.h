#pragma once

#include "report/reportdata.h"

#include <QString>

// One small Selection that every report writer is checked against: three
// titles in the export list, the second of which has no row left in
// selected, a scope of four entries, markup and "_client_" in the texts, a
// non-ASCII title holding "]]>", a host shared by two issues, a bare address
// and a web address among the affected hosts.
namespace exportsupport {

inline const QString kSessionId = QStringLiteral("20130415-093012");
inline const QString kClient = QStringLiteral("ACME Corp");

// The rows of selected, in table order; the second is removed again once the
// window has listed it.
QList<store::Issue> fixtureRows();
QString fixtureScope();
// The fixture as the writers get it.
report::ReportData fixtureReport();

// Lays the fixture into the working directory: issues.db with the rows in
// selected, scope.txt and session.id.
void installFixture();

// Content of tests/data/export/<name>, as bytes.
QByteArray expectedFile(const QString &name);

} // namespace exportsupport
