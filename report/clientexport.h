#pragma once

#include "report/clientreport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Writing a client report for the working directory, without a window: the
// Export tab and the command line both come through here.
namespace report {

// The formats by name: "report-pdf", "report-odt", "report-docx".
QStringList clientReportFormats();
// The extensions a file of the format may end in; the first is the one added.
QStringList clientReportExtensions(const QString &format);

// Where the notes of the report come from; by default there are none.
using NotesSource = std::function<QList<ReportNote>()>;
void setNotesSource(NotesSource source);

// Collects the first row of every title from table selected of the database,
// scope.txt and the user's report settings, builds the report and writes it
// to `file` (taken as given; no extension is added). False with the reason
// in `error` for an unknown format, a file that cannot be written, or a
// cancel ("Cancelled"); nothing is left at `file` then.
bool exportClientReport(const QString &format, const QStringList &titles, const QString &clientName,
                        const QString &sessionId, const QString &file, QString *error,
                        const Progress &progress = {},
                        const QString &databasePath = QStringLiteral("issues.db"));

} // namespace report
