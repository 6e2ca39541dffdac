/*
 * Turns a report format name into a written client report. It checks the format, takes rows
 * already collected or collects them from the database, and adds the user's settings, the cover
 * date and the notes. It then builds the document and hands it to the writer of that format. Each
 * step stops at its first failure and reports it through the same status and error text. Notes
 * come from a source set beforehand with setNotesSource; until one is set the report has none.
 */
#include "report/clientexport.h"

#include <QDateTime>

namespace report {

namespace {

// The day on the cover: today, or the day of SOURCE_DATE_EPOCH (seconds since
// 1970, UTC) when it is set, so that a pipeline makes the same report on any
// day.
QDate coverDate()
{
    // Only a value that parses as a whole number and is not negative counts; anything else falls
    // back to today.
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok && epoch >= 0)
        return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).date();
    return QDate::currentDate();
}

// A function-local static, so the source exists before first use and one setting holds for every
// later export. A default-constructed function is empty, which writeClientReport takes as no
// notes.
NotesSource &notesSource()
{
    static NotesSource source;
    return source;
}

} // namespace

QStringList clientReportFormats()
{
    return {QStringLiteral("report-pdf"), QStringLiteral("report-odt"), QStringLiteral("report-docx")};
}

QStringList clientReportExtensions(const QString &format)
{
    if (format == QLatin1String("report-pdf"))
        return {QStringLiteral(".pdf")};
    if (format == QLatin1String("report-odt"))
        return {QStringLiteral(".odt")};
    if (format == QLatin1String("report-docx"))
        return {QStringLiteral(".docx")};
    return {};
}

// Replaces any earlier source; an empty function turns the notes off again.
void setNotesSource(NotesSource source)
{
    notesSource() = std::move(source);
}

// `error` must point to a string: every failing path writes through it.
exporting::WriteStatus writeClientReport(const QString &format, const exporting::ReportData &data,
                                         const QString &file, QString *error,
                                         const Progress &progress)
{
    using exporting::WriteStatus;
    // The format is checked first, before the collected data is looked at.
    if (!clientReportFormats().contains(format)) {
        *error = QStringLiteral("unknown report format '%1'").arg(format);
        return WriteStatus::Failed;
    }
    // A read error of the collected data wins over a file error. Both are found before the
    // settings, notes or document are touched.
    if (!data.readError.isEmpty()) {
        *error = data.readError;
        return WriteStatus::Unreadable;
    }
    if (!data.fileError.isEmpty()) {
        *error = data.fileError;
        return WriteStatus::Failed;
    }
    ReportInput input;
    input.data = data;
    input.settings = loadReportSettings();
    input.date = coverDate();
    // A source that fills its error makes the result Unreadable, like unreadable rows; notes that
    // fail leave nothing written.
    if (notesSource()) {
        QString notesError;
        input.notes = notesSource()(&notesError);
        if (!notesError.isEmpty()) {
            *error = notesError;
            return WriteStatus::Unreadable;
        }
    }
    // Only the logo can fill the build's problem; a problem means Failed, and the writers are
    // never called.
    QString problem;
    const Document document = buildClientReport(input, &problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return WriteStatus::Failed;
    }
    bool written = false;
    // PDF is the remaining case, since the check at the top leaves only the three names. Only DOCX
    // also takes the Word template from the settings.
    if (format == QLatin1String("report-odt"))
        written = writeOdt(document, file, error, progress);
    else if (format == QLatin1String("report-docx"))
        written = writeDocx(document, file, input.settings.wordTemplate, error, progress);
    else
        written = writePdf(document, file, error, progress);
    return written ? WriteStatus::Written : WriteStatus::Failed;
}

exporting::WriteStatus exportClientReport(const QString &format, const QStringList &titles,
                                          const QString &clientName, const QString &sessionId,
                                          const QString &file, QString *error,
                                          const Progress &progress, const QString &databasePath)
{
    // An unknown name fails here without collecting anything.
    if (!clientReportFormats().contains(format)) {
        *error = QStringLiteral("unknown report format '%1'").arg(format);
        return exporting::WriteStatus::Failed;
    }
    // RowsWanted::First: only the first row of each title is collected, the one the report uses.
    return writeClientReport(format,
                             exporting::collect(databasePath, titles, exporting::RowsWanted::First,
                                                sessionId, clientName),
                             file, error, progress);
}

} // namespace report
