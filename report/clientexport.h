#pragma once

#include "report/formats.h"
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

// Where the notes of the report come from; by default there are none. A
// source that cannot read them all says why in `error`.
using NotesSource = std::function<QList<ReportNote>(QString *error)>;
void setNotesSource(NotesSource source);

// Builds the client report of rows already collected (first row of every
// title, scope, session, client) with the user's report settings and the
// notes, and writes it to `file` in the format. Not Written: the reason as
// for exportClientReport.
exporting::WriteStatus writeClientReport(const QString &format, const exporting::ReportData &data,
                                         const QString &file, QString *error,
                                         const Progress &progress = {});

// Collects the first row of every title from table selected of the database,
// scope.txt and the user's report settings, builds the report and writes it
// to `file` (taken as given; no extension is added). Failed with the reason
// in `error` for an unknown format, a file that cannot be written, or a
// cancel ("Cancelled"); Unreadable when the rows or the notes could not be
// read whole. Nothing is left at `file` then.
exporting::WriteStatus exportClientReport(const QString &format, const QStringList &titles,
                                          const QString &clientName, const QString &sessionId,
                                          const QString &file, QString *error,
                                          const Progress &progress = {},
                                          const QString &databasePath = QStringLiteral("issues.db"));

} // namespace report
