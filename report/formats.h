#pragma once

#include "report/reportdata.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// Writing a report file, without a window: the Export tab and
// `tessivar export` both go through writeReport, with a format from the table
// below. A new writer is one more entry of reportFormats().
namespace exporting {

enum class WriteStatus {
    Written,
    Failed,
    Cancelled,
    Unreadable, // the working folder's database could not be read whole
};

struct ReportFormat
{
    QString name;          // as the command line names it: "html", "pdf", ...
    QStringList extensions; // the first one is added to a name that has none
    RowsWanted rows;
    // The whole file; nullopt with the reason when it cannot be made.
    std::function<std::optional<QByteArray>(const ReportData &, QString *error)> render;
    // For a writer that puts the file in place itself (through a temporary
    // file, leaving nothing behind on failure or cancel): used instead of
    // render when set. Anything but Written comes with the reason in `error`.
    std::function<WriteStatus(const ReportData &, const QString &file, QString *error,
                              const Progress &progress)>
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

// Reads the rows of `titles` from the issue database at `dbPath` and
// scope.txt, renders the report and puts it at `file` (extension as given)
// through a temporary file renamed into place: a failed or cancelled write
// leaves no partial file (an older report of that name stays as it was).
// Rows that cannot be read whole write nothing (Unreadable, the database's
// reason in `error`). `progress` counts titles looked up.
WriteStatus writeReport(const ReportFormat &format, const QString &dbPath,
                        const QStringList &titles, const QString &sessionId,
                        const QString &clientName, const QString &file, QString *error,
                        const Progress &progress = {});

} // namespace exporting
