#pragma once

#include "report/reportdata.h"
#include "files/offlinedocument.h"
#include "report/fonts.h"

#include <QFont>
#include <QTextDocument>

// The PDF report: a self-contained HTML text, close to the HTML report, that
// a rich-text document prints to PDF. The OpenDocument text report carries the
// same issue sections.
namespace report::classic {

QString pdfHtml(const ReportData &data);

// A rich-text document that loads nothing from outside itself: an image or
// style sheet named by a file or network address stays empty.
using OfflineDocument = files::OfflineDocument;

// Gives `document`, set up for pages (page size, paint device, margins) and
// still empty, the content setHtml(html) gives, laid out in a single pass.
void setPagedHtml(OfflineDocument &document, const QString &html);

// Prints the PDF report into `file`, replacing it. False with the reason in
// `error` when the file cannot be written.
bool writePdf(const ReportData &data, const QString &file, QString *error,
              const QFont &font = fonts::classicReport());

// The table of one exported title, with the first row's details when there is
// one; the score as stored. The document report, which shows the markup as
// plain text, keeps the title, additional information and hosts as stored
// (`escapeScannerText` false).
QString pdfIssueSection(const ExportedTitle &exported, const QString &clientName,
                        bool escapeScannerText = true);

} // namespace report::classic
