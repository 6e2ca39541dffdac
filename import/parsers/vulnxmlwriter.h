#pragma once

#include "report/reportdata.h"

#include <QByteArray>

// The VulnXML exchange file: one Vuln element per exported row, then one Host
// block per distinct affected host naming the Vuln ids and the port. The
// VulnXML importer reads this format back. A row's impact is an Impact
// element of this program's own (Base64, as Description), only when there is one.
namespace import {

// `date` fills the Date attribute of the root element. The result is UTF-8.
QByteArray vulnXml(const report::ReportData &data, const QString &date);

} // namespace import
