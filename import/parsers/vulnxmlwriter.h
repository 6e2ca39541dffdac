#pragma once

#include "report/reportdata.h"

#include <QByteArray>

// The VulnXML exchange file: one Vuln element per exported row, then one Host
// block per distinct affected host naming the Vuln ids and the port. The
// VulnXML importer reads this format back.
namespace exporting {

// `date` fills the Date attribute of the root element. The result is UTF-8.
QByteArray vulnXml(const ReportData &data, const QString &date);

} // namespace exporting
