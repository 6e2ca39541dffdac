// tessivar export: the Selection of a working directory as a report, with
// the writers of the Export tab.
#include "cli/cli.h"
#include "cli/workdir.h"

#include "export/formats.h"
#include "notes/notestore.h"
#include "store/database.h"
#include "store/engagement.h"
#include "store/workingtables.h"
#include "store/workingfolder.h"

#include <QCommandLineParser>
#include <QDir>
#include <QSqlError>
#include <QTextStream>

namespace cli {

namespace {

QStringList formatNames()
{
    QStringList names;
    for (const exporting::ReportFormat &format : exporting::reportFormats())
        names << format.name;
    return names;
}

// The titles of the Selection in the order the window lists them.
bool selectionTitles(QStringList *titles, QString *error)
{
    store::Connection connection(store::kIssueDbFile);
    if (!connection.isOpen()) {
        *error = connection.database().lastError().text();
        return false;
    }
    std::optional<QStringList> read = store::Selection(connection.database()).titles(error);
    if (!read)
        return false;
    *titles = std::move(*read);
    return true;
}

} // namespace

int runExport(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption formatOption(QStringLiteral("format"), QString(),
                                          QStringLiteral("FORMAT"));
    const QCommandLineOption clientOption(QStringLiteral("client"), QString(),
                                          QStringLiteral("NAME"));
    const QCommandLineOption workdirOption(QStringLiteral("workdir"), QString(),
                                           QStringLiteral("DIR"));
    const QCommandLineOption outputOption(QStringLiteral("o"), QString(), QStringLiteral("FILE"));
    parser.addOptions({formatOption, clientOption, workdirOption, outputOption});
    if (!parser.parse(QStringList{QStringLiteral("tessivar")} + arguments))
        return usageError(err, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(err, QStringLiteral("export: unexpected \"%1\"")
                                   .arg(parser.positionalArguments().first()));
    if (!parser.isSet(formatOption))
        return usageError(err, QStringLiteral("export: --format is required (one of %1)")
                                   .arg(formatNames().join(QStringLiteral(", "))));
    const exporting::ReportFormat *format = exporting::reportFormat(parser.value(formatOption));
    if (!format)
        return usageError(err, QStringLiteral("export: unknown format \"%1\" (one of %2)")
                                   .arg(parser.value(formatOption),
                                        formatNames().join(QStringLiteral(", "))));

    // The report is named from where the command was given, not from DIR.
    const QString given = parser.isSet(outputOption) ? parser.value(outputOption)
                                                     : QStringLiteral("report");
    const QString named = report::withExtension(given, format->extensions);
    const QString file = QDir::current().absoluteFilePath(named);

    const WorkingDirectory workdir(parser.value(workdirOption));
    if (!workdir.isValid())
        return fail(err, kInputError, parser.value(workdirOption), QStringLiteral("no such directory"));
    const store::WorkingFolder folder = store::openWorkingFolder(store::FolderStart());
    if (!folder.ready)
        return fail(err, kDatabaseError, store::kIssueDbFile, folder.error);
    QString error;
    QStringList titles;
    if (!selectionTitles(&titles, &error))
        return fail(err, kDatabaseError, store::kIssueDbFile, error);

    // The client is the engagement's unless --client names another for this run.
    QString client = parser.value(clientOption);
    if (!parser.isSet(clientOption)) {
        const std::optional<store::Engagement> engagement =
            store::loadEngagement(store::kIssueDbFile, &error);
        if (!engagement)
            return fail(err, kDatabaseError, store::kIssueDbFile, error);
        client = engagement->client;
    }
    TerminalProgress progress(named);
    exporting::ReportRequest request{store::kIssueDbFile, titles, folder.sessionId,
                                     exporting::reportClientName(client)};
    request.draftSummary = true;
    // The client report takes the engagement's notes, as from the window.
    request.notes = [db = QDir::current().absoluteFilePath(store::kIssueDbFile)](
                        QString *notesError) { return notes::reportNotes(db, notesError); };
    const exporting::WriteStatus status = exporting::writeReport(
        *format, request, file, &error,
        [&progress](qint64 done, qint64 total) { return progress.update(done, total); });
    if (status == exporting::WriteStatus::Unreadable)
        return fail(err, kDatabaseError, store::kIssueDbFile, error);
    if (status != exporting::WriteStatus::Written)
        return fail(err, kInputError, named, error);
    out << named << ": " << titles.size() << " issues written" << Qt::endl;
    return kDone;
}

} // namespace cli
