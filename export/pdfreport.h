#pragma once

#include "export/exporting.h"

// The PDF report: a self-contained HTML text, close to the HTML report, that
// a rich-text document prints to PDF. The OpenDocument text report carries the
// same issue sections.
namespace exporting {

QString pdfHtml(const ReportData &data);

// The table of one exported title, with the first row's details when there is
// one; the score as stored. The document report, which shows the markup as
// plain text, keeps the title, additional information and hosts as stored
// (`escapeScannerText` false).
QString pdfIssueSection(const ExportedTitle &exported, const QString &clientName,
                        bool escapeScannerText = true);

} // namespace exporting
