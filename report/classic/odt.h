#pragma once

#include "report/reportdata.h"

// The OpenDocument text report: plain-text headings and scope lines, and the
// issue sections of the PDF report loaded as plain text, so their markup
// stands in the document as characters.
namespace report::classic {

QString documentText(const ReportData &data);

} // namespace report::classic
