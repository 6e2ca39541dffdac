#include "report/clientexport.h"

namespace report {

namespace {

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

void setNotesSource(NotesSource source)
{
    notesSource() = std::move(source);
}

bool writeClientReport(const QString &format, const exporting::ReportData &data,
                       const QString &file, QString *error, const Progress &progress)
{
    if (!clientReportFormats().contains(format)) {
        *error = QStringLiteral("unknown report format '%1'").arg(format);
        return false;
    }
    ReportInput input;
    input.data = data;
    input.settings = loadReportSettings();
    input.date = QDate::currentDate();
    if (notesSource())
        input.notes = notesSource()();
    QString problem;
    const Document document = buildClientReport(input, &problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return false;
    }
    if (format == QLatin1String("report-odt"))
        return writeOdt(document, file, error, progress);
    if (format == QLatin1String("report-docx"))
        return writeDocx(document, file, input.settings.wordTemplate, error, progress);
    return writePdf(document, file, error, progress);
}

bool exportClientReport(const QString &format, const QStringList &titles, const QString &clientName,
                        const QString &sessionId, const QString &file, QString *error,
                        const Progress &progress, const QString &databasePath)
{
    if (!clientReportFormats().contains(format)) {
        *error = QStringLiteral("unknown report format '%1'").arg(format);
        return false;
    }
    return writeClientReport(format,
                             exporting::collect(databasePath, titles, exporting::RowsWanted::First,
                                                sessionId, clientName),
                             file, error, progress);
}

} // namespace report
