#include "export/formats.h"

#include "report/classic/html.h"
#include "report/classic/odt.h"
#include "report/classic/pdf.h"
#include "files/savefile.h"
#include "report/classic/text.h"
#include "import/parsers/vulnxmlwriter.h"
#include "report/fonts.h"
#include "report/templatereport.h"
#include "sheets/spreadsheet.h"
#include "files/safefile.h"
#include "notes/notestore.h"
#include "store/attachments.h"
#include "store/database.h"
#include "store/engagement.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTextDocumentWriter>

#include <algorithm>

static void initReportResources()
{
    // The shipped report head lives in the core library; a static library
    // has to pull its resources in by hand.
    Q_INIT_RESOURCE(report);
}

namespace exporting {

using namespace report;

namespace {

// rhtml.hd is a head and some styles: anything larger is not one.
constexpr qint64 kHtmlHeadLimit = 1024 * 1024;

// The head of the HTML report: the working folder's rhtml.hd, else the one the
// program ships, so every report is a whole document with its charset and
// its Content-Security-Policy.
std::optional<QByteArray> htmlHead(QString *error)
{
    const QString name = QStringLiteral("rhtml.hd");
    files::Refusal refusal;
    if (std::optional<QByteArray> head = readUpToZero(name, kHtmlHeadLimit, &refusal))
        return head;
    if (refusal.kind != files::Refusal::Missing) {
        *error = name + QLatin1Char(' ') + refusal.why();
        return std::nullopt;
    }
    initReportResources();
    QFile shipped(QStringLiteral(":/report/rhtml.hd"));
    if (!shipped.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the shipped rhtml.hd is missing");
        return std::nullopt;
    }
    return shipped.readAll();
}

std::optional<QByteArray> renderHtml(const ReportData &data, QString *error)
{
    // The head goes in byte for byte, whatever its encoding.
    std::optional<QByteArray> head = htmlHead(error);
    if (!head)
        return std::nullopt;
    return *head + classic::htmlReport(data, std::nullopt).toLocal8Bit();
}

std::optional<QByteArray> renderText(const ReportData &data, QString *)
{
    return classic::textReport(data).toLocal8Bit();
}

std::optional<QByteArray> renderVulnXml(const ReportData &data, QString *)
{
    return import::vulnXml(data, QDateTime::currentDateTime().toString(Qt::TextDate));
}

// VulnXML with the attachments of the exported findings, read from the
// working folder's database after the rows.
WriteStatus writeVulnXml(const ReportData &data, const ReportRequest &request,
                         const QString &file, QString *error, const report::Progress &)
{
    import::AttachmentsByTitle attachments;
    if (data.databaseOpen) {
        store::Connection connection(request.databasePath);
        if (!connection.isOpen()) {
            *error = request.databasePath + QStringLiteral(": cannot be opened");
            return WriteStatus::Unreadable;
        }
        store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
        for (const report::ExportedTitle &exported : data.titles) {
            if (attachments.contains(exported.title))
                continue;
            QString reason;
            const std::optional<QList<store::Attachment>> found = rows.of(exported.title, &reason);
            if (!found) {
                // A file without them would pass for the whole finding.
                *error = reason;
                return WriteStatus::Unreadable;
            }
            attachments.insert(exported.title, *found);
        }
    }
    const QByteArray bytes =
        import::vulnXml(data, QDateTime::currentDateTime().toString(Qt::TextDate), attachments);
    return files::saveFile(file, bytes, error) ? WriteStatus::Written : WriteStatus::Failed;
}

std::optional<QByteArray> renderPdf(const ReportData &data, QString *error)
{
    // The printer writes only to a named file, and reports nothing when it
    // cannot: print into a private folder and read the result back.
    QTemporaryDir dir;
    if (!dir.isValid()) {
        *error = dir.errorString();
        return std::nullopt;
    }
    const QString path = dir.filePath(QStringLiteral("report.pdf"));
    if (!classic::writePdf(data, path, error))
        return std::nullopt;
    QFile printed(path);
    if (!printed.open(QIODevice::ReadOnly) || printed.size() == 0) {
        *error = QStringLiteral("the PDF could not be written");
        return std::nullopt;
    }
    return printed.readAll();
}

std::optional<QByteArray> renderDocument(const ReportData &data, QString *error)
{
    QTextDocument document;
    // A named font, never the application's, whose default depends on the
    // desktop and on whether a window runs: a report is the same file from
    // the window and from the command line.
    document.setDefaultFont(fonts::classicReport());
    document.setPlainText(classic::documentText(data));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QTextDocumentWriter writer(&buffer, "odf");
    if (!writer.write(&document)) {
        *error = QStringLiteral("the document could not be written");
        return std::nullopt;
    }
    return buffer.data();
}

// The day on the cover: today, or the day of SOURCE_DATE_EPOCH (seconds since
// 1970, UTC) when it is set, so that a pipeline makes the same report on any
// day.
QDate coverDate()
{
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok && epoch >= 0)
        return QDateTime::fromSecsSinceEpoch(epoch, Qt::UTC).date();
    return QDate::currentDate();
}

// When a spreadsheet is written, as its properties and summary give it: the
// cover's day (today, or the day of SOURCE_DATE_EPOCH), so that a pipeline,
// the window and the command line make the same file on a day.
QDateTime writtenAt()
{
    return coverDate().startOfDay(Qt::UTC);
}

// The client report: built from the rows, the user's report settings and the
// notes, and written by its own writer, which puts the file in place itself.
WriteStatus writeClientReport(const QString &name, const ReportData &data,
                              const ReportRequest &request, const QString &file, QString *error,
                              const Progress &progress)
{
    report::ReportInput input;
    input.data = data;
    input.settings =
        request.clientSettings ? *request.clientSettings : report::loadReportSettings();
    input.date = coverDate();
    QString readError;
    std::optional<store::Engagement> engagement =
        store::loadEngagement(request.databasePath, &readError);
    if (!engagement) {
        *error = readError;
        return WriteStatus::Unreadable;
    }
    input.engagement = std::move(*engagement);
    if (request.notes) {
        QString notesError;
        input.notes = request.notes(&notesError);
        if (!notesError.isEmpty()) {
            *error = notesError;
            return WriteStatus::Unreadable;
        }
    }
    const bool hasSummary =
        std::any_of(input.notes.cbegin(), input.notes.cend(), [](const report::ReportNote &note) {
            return note.section == report::NoteSection::ExecutiveSummary;
        });
    if (request.draftSummary && !hasSummary) {
        std::optional<report::ReportNote> drafted =
            storeDraftSummary(request.databasePath, input, error);
        if (!drafted)
            return WriteStatus::Unreadable;
        input.notes.append(*drafted);
    }
    // A company template chosen for the format takes the place of the
    // built-in layout.
    const bool docx = name == QLatin1String("report-docx");
    const QString chosen = docx                                  ? input.settings.docxTemplate
                           : name == QLatin1String("report-odt") ? input.settings.odtTemplate
                                                                 : QString();
    if (!chosen.isEmpty()) {
        const bool written = templates::writeTemplateReport(
            input, chosen, docx ? templates::Format::Docx : templates::Format::Odt, file, error);
        return written ? WriteStatus::Written : WriteStatus::Failed;
    }
    QString problem;
    const report::Document document = report::buildClientReport(input, &problem);
    if (!problem.isEmpty()) {
        *error = problem;
        return WriteStatus::Failed;
    }
    bool written = false;
    if (name == QLatin1String("report-odt"))
        written = report::writeOdt(document, file, error, progress);
    else if (name == QLatin1String("report-docx"))
        written = report::writeDocx(document, file, input.settings.wordTemplate, error, progress);
    else
        written = report::writePdf(document, file, error, progress);
    return written ? WriteStatus::Written : WriteStatus::Failed;
}

// The findings as a spreadsheet: one row per finding and host entry.
ReportFormat spreadsheetFormat(const QString &name, sheets::Format kind, const QString &button)
{
    ReportFormat format{name, {QLatin1Char('.') + name}, RowsWanted::FirstWithStatus, {}};
    format.write = [kind](const ReportData &data, const ReportRequest &request,
                          const QString &file, QString *error, const Progress &progress) {
        switch (sheets::writeSpreadsheet(kind, data, request.databasePath, writtenAt(), file,
                                         error, progress)) {
        case sheets::Outcome::Written:
            return WriteStatus::Written;
        case sheets::Outcome::Unreadable:
            return WriteStatus::Unreadable;
        case sheets::Outcome::Cancelled:
            return WriteStatus::Cancelled;
        case sheets::Outcome::Failed:
            break;
        }
        return WriteStatus::Failed;
    };
    format.button = button;
    format.doneMessage = QStringLiteral("Export to '%1' spreadsheet complete ...");
    format.openWhenDone = true;
    return format;
}

ReportFormat clientReportFormat(const QString &name, const QString &extension,
                                const QString &button)
{
    ReportFormat format{name, {extension}, RowsWanted::FirstWithEvidence, {}};
    format.write = [name](const ReportData &data, const ReportRequest &request,
                          const QString &file, QString *error, const Progress &progress) {
        return writeClientReport(name, data, request, file, error, progress);
    };
    format.button = button;
    format.doneMessage = QStringLiteral("Export to '%1' client report complete ...");
    format.openWhenDone = true;
    return format;
}

} // namespace

const QList<ReportFormat> &reportFormats()
{
    static const QList<ReportFormat> formats{
        {QStringLiteral("html"), {QStringLiteral(".html"), QStringLiteral(".htm")}, RowsWanted::First,
         renderHtml, {}, QStringLiteral("rbExportHtml"),
         QStringLiteral("Export to '%1' html file complete ..."), true},
        {QStringLiteral("txt"), {QStringLiteral(".txt")}, RowsWanted::All, renderText, {},
         QStringLiteral("rbExportTxt"), QStringLiteral("Export to '%1' text file complete ..."),
         true},
        {QStringLiteral("xml"), {QStringLiteral(".xml")}, RowsWanted::All, renderVulnXml, writeVulnXml,
         QStringLiteral("rbExportXml"), QStringLiteral("Export to %1 complete ..."), false},
        {QStringLiteral("pdf"), {QStringLiteral(".pdf")}, RowsWanted::First, renderPdf, {},
         QStringLiteral("rbExportPdf"), QStringLiteral("Export to '%1' PDF file complete ..."),
         false},
        // The original layout as OpenDocument text: the command line only; the
        // Export tab's Document button writes the client report.
        {QStringLiteral("odt"), {QStringLiteral(".odt")}, RowsWanted::First, renderDocument},
        clientReportFormat(QStringLiteral("report-pdf"), QStringLiteral(".pdf"),
                           QStringLiteral("rbExportReportPdf")),
        clientReportFormat(QStringLiteral("report-odt"), QStringLiteral(".odt"),
                           QStringLiteral("rbExportDoc")),
        clientReportFormat(QStringLiteral("report-docx"), QStringLiteral(".docx"),
                           QStringLiteral("rbExportDocx")),
        spreadsheetFormat(QStringLiteral("ods"), sheets::Format::Ods, QStringLiteral("rbExportExl")),
        spreadsheetFormat(QStringLiteral("xlsx"), sheets::Format::Xlsx,
                          QStringLiteral("rbExportXlsx")),
        // CSV: the command line, and the Spreadsheet button given a .csv name.
        spreadsheetFormat(QStringLiteral("csv"), sheets::Format::Csv, QString()),
    };
    return formats;
}

const ReportFormat *reportFormat(const QString &name)
{
    for (const ReportFormat &format : reportFormats()) {
        if (format.name == name)
            return &format;
    }
    return nullptr;
}

std::optional<report::ReportNote> storeDraftSummary(const QString &databasePath,
                                                    const report::ReportInput &input,
                                                    QString *error)
{
    QString reason;
    const QStringList titles = notes::noteTitles(databasePath, &reason);
    if (!reason.isEmpty()) {
        *error = QStringLiteral("the drafted executive summary could not be stored: ") + reason;
        return std::nullopt;
    }
    notes::Note note;
    note.title = report::kSummaryNoteTitle;
    for (int n = 2; titles.contains(note.title); ++n)
        note.title = QStringLiteral("%1 %2").arg(report::kSummaryNoteTitle).arg(n);
    note.section = report::NoteSection::ExecutiveSummary;
    note.html = report::draftExecutiveSummary(input);
    if (!notes::saveNote(databasePath, note, &reason)) {
        *error = QStringLiteral("the drafted executive summary could not be stored: ") + reason;
        return std::nullopt;
    }
    return report::ReportNote{note.title, note.section, note.html, {}};
}

QString reportClientName(const QString &clientName)
{
    return clientName.isEmpty() ? QStringLiteral("_client_") : clientName;
}

WriteStatus writeReport(const ReportFormat &format, const ReportRequest &request,
                        const QString &file, QString *error, const Progress &progress)
{
    bool cancelled = false;
    const Progress watched = [&](qint64 done, qint64 total) {
        cancelled = progress && !progress(done, total);
        return !cancelled;
    };
    const ReportData data =
        collect(request.databasePath, request.titles, format.rows, request.sessionId,
                request.clientName, watched);
    if (!data.readError.isEmpty()) {
        *error = data.readError;
        return WriteStatus::Unreadable;
    }
    if (!data.fileError.isEmpty()) {
        *error = data.fileError;
        return WriteStatus::Failed;
    }
    if (cancelled || (progress && !progress(request.titles.size(), request.titles.size())))
        return WriteStatus::Cancelled;
    if (format.write) {
        const WriteStatus status = format.write(data, request, file, error, watched);
        return status == WriteStatus::Failed && cancelled ? WriteStatus::Cancelled : status;
    }
    const std::optional<QByteArray> bytes = format.render(data, error);
    if (!bytes)
        return WriteStatus::Failed;
    return files::saveFile(file, *bytes, error) ? WriteStatus::Written : WriteStatus::Failed;
}

} // namespace exporting
