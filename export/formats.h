#pragma once

#include "report/clientreport.h"
#include "report/reportdata.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Writing the Selection out, without a window: the Export tab and
// `tessivar export` both go through writeReport, with a format from the table
// below. A new format is one more entry of reportFormats() and its writer:
// the original layout and the client report (report/), the VulnXML exchange
// file (import/parsers/).
namespace exporting {

enum class WriteStatus {
    Written,
    Failed,
    Cancelled,
    Unreadable, // the working folder's database could not be read whole
};

// What a report is written from: the titles of the export list (repeats
// included) as the working folder's database holds them, the session, the
// client and, for the client report, the engagement's notes.
struct ReportRequest
{
    QString databasePath;
    QStringList titles;
    QString sessionId;
    QString clientName;
    // Reads the notes the client report takes; none when unset. A reader that
    // cannot read them all says why in `error`.
    std::function<QList<report::ReportNote>(QString *error)> notes = {};
    // The client report: without a note in the executive summary, one is
    // drafted from the findings and the engagement, stored among the notes of
    // `databasePath` for the tester to edit, and printed.
    bool draftSummary = false;
    // The client report's settings for this write; the saved ones when unset.
    std::optional<report::ReportSettings> clientSettings = {};
};

struct ReportFormat
{
    QString name;          // as the command line names it: "html", "pdf", ...
    QStringList extensions; // the first one is added to a name that has none
    report::RowsWanted rows;
    // The whole file; nullopt with the reason when it cannot be made.
    std::function<std::optional<QByteArray>(const report::ReportData &, QString *error)> render;
    // For a writer that puts the file in place itself (through a temporary
    // file, leaving nothing behind on failure or cancel): used instead of
    // render when set. Anything but Written comes with the reason in `error`.
    std::function<WriteStatus(const report::ReportData &, const ReportRequest &,
                              const QString &file, QString *error,
                              const report::Progress &progress)>
        write = {};
    // The Export tab: the radio button that picks the format (none: the
    // command line only), the status-bar text once written ("%1" the file)
    // and whether the file is then handed to the desktop.
    QString button = {};
    QString doneMessage = {};
    bool openWhenDone = false;
};

const QList<ReportFormat> &reportFormats();
const ReportFormat *reportFormat(const QString &name);

// The client name the Export tab and the command line hand to the writers:
// the placeholder "_client_" stays in place while none is given.
QString reportClientName(const QString &clientName);

// Drafts the executive summary of the report `input` would make as a note
// with that role, stores it in the notes of `databasePath` (under
// report::kSummaryNoteTitle, or that title numbered when it is taken) and
// answers it; none, with the reason in `error`, when it could not be stored.
std::optional<report::ReportNote> storeDraftSummary(const QString &databasePath,
                                                    const report::ReportInput &input,
                                                    QString *error);

// Reads the rows of the request's titles from its database and scope.txt,
// renders the report and puts it at `file` (extension as given) through a
// temporary file renamed into place: a failed or cancelled write leaves no
// partial file (an older report of that name stays as it was). Rows or notes
// that cannot be read whole write nothing (Unreadable, the reason in
// `error`). `progress` counts titles looked up, then the writer's steps.
WriteStatus writeReport(const ReportFormat &format, const ReportRequest &request,
                        const QString &file, QString *error,
                        const report::Progress &progress = {});

} // namespace exporting
