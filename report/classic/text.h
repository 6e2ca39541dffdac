#pragma once

#include "report/reportdata.h"

// The plain-text report: banners, the session, the scope file as it is, one
// section per row of every exported title, a separator and the footer. Texts
// are written as stored: no escaping, no client name.
namespace report::classic {

QString textReport(const ReportData &data);

// `text` between asterisks: padded on the left to 60 characters, then on the
// right to 100; never cut.
QString starBanner(const QString &text);

} // namespace report::classic
