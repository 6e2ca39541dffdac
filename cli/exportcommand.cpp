// tessivar export: the Selection of a working directory as a report, with
// the writers of the Export tab.
#include "cli/cli.h"
#include "cli/workdir.h"

#include "export/formats.h"
#include "notes/notestore.h"
#include "report/clientreport.h"
#include "report/templatereport.h"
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

// The export format names in reportFormats() order, for error messages.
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
    // The connection is opened on the issue database by its relative file name. If it fails, the
    // driver's last error becomes the message.
    store::Connection connection(store::kIssueDbFile);
    if (!connection.isOpen()) {
        *error = connection.database().lastError().text();
        return false;
    }
    // The error pointer is passed on to titles(), and a nullopt result ends the call with false.
    std::optional<QStringList> read = store::Selection(connection.database()).titles(error);
    if (!read)
        return false;
    *titles = std::move(*read);
    return true;
}

// The options that choose what goes into the client report for this run,
// over the saved settings.
struct ContentOptions
{
    // These five options take a value, while omitFalsePositives and retest are plain flags.
    QCommandLineOption minRating{QStringLiteral("min-rating"), QString(), QStringLiteral("RATING")};
    QCommandLineOption below{QStringLiteral("below"), QString(), QStringLiteral("WHAT")};
    QCommandLineOption maxReferences{QStringLiteral("max-references"), QString(),
                                     QStringLiteral("N")};
    QCommandLineOption scannerOutput{QStringLiteral("scanner-output"), QString(),
                                     QStringLiteral("on|off")};
    QCommandLineOption outputLines{QStringLiteral("output-lines"), QString(), QStringLiteral("N")};
    QCommandLineOption omitFalsePositives{QStringLiteral("omit-false-positives")};
    QCommandLineOption retest{QStringLiteral("retest")};

    // Both the parser registration and given() use this order.
    QList<QCommandLineOption> all() const
    {
        return {minRating, below, maxReferences, scannerOutput, outputLines, omitFalsePositives,
                retest};
    }

    // The names of those given, in the order above.
    QStringList given(const QCommandLineParser &parser) const
    {
        // The first name of each option set is collected, so error messages can name the first
        // option that does not fit.
        QStringList names;
        for (const QCommandLineOption &option : all()) {
            if (parser.isSet(option))
                names << option.names().first();
        }
        return names;
    }
};

// A whole number from 1 to `limit`, or nullopt.
std::optional<int> countOf(const QString &text, int limit)
{
    bool ok = false;
    const int value = text.toInt(&ok);
    // The bounds are inclusive. With a limit of 1000, "1000" is kept, while "0", "1001" and "ten"
    // all give nullopt.
    return ok && value >= 1 && value <= limit ? std::optional<int>(value) : std::nullopt;
}

// The saved settings with the options given; nullopt with the message of the
// first bad value in `error`.
std::optional<report::ReportSettings> contentSettings(const QCommandLineParser &parser,
                                                      const ContentOptions &options, QString *error)
{
    // The saved settings are the starting point, so each option changes only its own field.
    report::ReportSettings settings = report::loadReportSettings();
    // The lambda sets the message and returns nullopt, which becomes an empty
    // optional<ReportSettings>. An example message: export: --below must be appendix or omit, not
    // "x".
    auto bad = [&parser, error](const QCommandLineOption &option, const QString &wanted) {
        *error = QStringLiteral("export: --%1 must be %2, not \"%3\"")
                     .arg(option.names().first(), wanted, parser.value(option));
        return std::nullopt;
    };
    if (parser.isSet(options.minRating)) {
        // The ratings are compared in lower case, so "HIGH" and "high" both match.
        QStringList names;
        for (const QString &rating : report::sectionRatings())
            names << rating.toLower();
        QString given = parser.value(options.minRating).toLower();
        // Nessus rates its informational findings None: one level with Info.
        if (given == QLatin1String("none"))
            given = QStringLiteral("info");
        if (!names.contains(given))
            return bad(options.minRating,
                       QStringLiteral("one of ") + names.join(QStringLiteral(", ")));
        // names was built from sectionRatings() in the same order, so the index found in one
        // applies to the other.
        settings.lowestSectionRating = report::sectionRatings().at(names.indexOf(given));
    }
    if (parser.isSet(options.below)) {
        const QString given = parser.value(options.below);
        if (given != QLatin1String("appendix") && given != QLatin1String("omit"))
            return bad(options.below, QStringLiteral("appendix or omit"));
        // Only "appendix" or "omit" can reach this line, so anything other than omit means
        // Appendix.
        settings.belowLowest = given == QLatin1String("omit") ? report::BelowLowest::Omit
                                                              : report::BelowLowest::Appendix;
    }
    if (parser.isSet(options.maxReferences)) {
        const std::optional<int> count =
            countOf(parser.value(options.maxReferences), report::kMaxReferencesLimit);
        if (!count)
            return bad(options.maxReferences,
                       QStringLiteral("a number from 1 to %1").arg(report::kMaxReferencesLimit));
        settings.maxReferences = *count;
    }
    if (parser.isSet(options.scannerOutput)) {
        const QString given = parser.value(options.scannerOutput);
        if (given != QLatin1String("on") && given != QLatin1String("off"))
            return bad(options.scannerOutput, QStringLiteral("on or off"));
        settings.includeScannerOutput = given == QLatin1String("on");
    }
    if (parser.isSet(options.outputLines)) {
        const std::optional<int> count =
            countOf(parser.value(options.outputLines), report::kOutputLinesLimit);
        if (!count)
            return bad(options.outputLines,
                       QStringLiteral("a number from 1 to %1").arg(report::kOutputLinesLimit));
        settings.outputLines = *count;
    }
    // This option can only turn the setting on; without it, the saved value stays.
    if (parser.isSet(options.omitFalsePositives))
        settings.omitFalsePositives = true;
    // Unlike the other options, retest is always set from the flag, so leaving out --retest turns
    // it off whatever is saved.
    settings.retest = parser.isSet(options.retest);
    return settings;
}

} // namespace

// Checks the arguments and format, builds the client settings, and fixes the output path from the
// directory the command was given in. Then it opens the working directory, reads the Selection's
// titles and the client, and writes the report with terminal progress. Usage problems return 2,
// database problems 3, and other failures 1.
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
    const QCommandLineOption templateOption(QStringLiteral("template"), QString(),
                                            QStringLiteral("NAME|FILE"));
    const ContentOptions content;
    parser.addOptions({formatOption, clientOption, workdirOption, outputOption, templateOption});
    parser.addOptions(content.all());
    if (!parser.parse(QStringList{QStringLiteral("tessivar")} + arguments))
        return usageError(err, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(err, QStringLiteral("export: unexpected \"%1\"")
                                   .arg(parser.positionalArguments().first()));
    // The format is required because no default is chosen.
    if (!parser.isSet(formatOption))
        return usageError(err, QStringLiteral("export: --format is required (one of %1)")
                                   .arg(formatNames().join(QStringLiteral(", "))));
    const exporting::ReportFormat *format = exporting::reportFormat(parser.value(formatOption));
    if (!format)
        return usageError(err, QStringLiteral("export: unknown format \"%1\" (one of %2)")
                                   .arg(parser.value(formatOption),
                                        formatNames().join(QStringLiteral(", "))));
    // docx decides whether --template fills the Word template or the OpenDocument template.
    const bool docx = format->name == QLatin1String("report-docx");
    if (parser.isSet(templateOption) && !docx && format->name != QLatin1String("report-odt"))
        return usageError(err, QStringLiteral("export: --template is for the Word and OpenDocument "
                                              "client reports (report-docx, report-odt)"));
    std::optional<report::ReportSettings> clientSettings;
    // Content options are checked for the format before their values are read, so a wrong format
    // is reported first.
    const QStringList contentGiven = content.given(parser);
    if (!contentGiven.isEmpty() && !format->name.startsWith(QLatin1String("report-")))
        return usageError(err, QStringLiteral("export: --%1 is for the client report formats "
                                              "(report-pdf, report-odt, report-docx)")
                                   .arg(contentGiven.first()));
    // The settings are read only when some option changes them; otherwise clientSettings stays
    // empty in the request.
    if (!contentGiven.isEmpty() || parser.isSet(templateOption)) {
        QString error;
        clientSettings = contentSettings(parser, content, &error);
        if (!clientSettings)
            return usageError(err, error);
    }
    if (parser.isSet(templateOption)) {
        // A file is named from where the command was given, not from DIR; a
        // shipped template's name stays a name, and an empty value is the
        // built-in layout.
        QString chosen = parser.value(templateOption);
        // For example, "mine.docx" becomes a path in the current directory, while a shipped name
        // or "" is kept as given.
        if (!chosen.isEmpty() && !report::templates::shippedNames().contains(chosen))
            chosen = QDir::current().absoluteFilePath(chosen);
        (docx ? clientSettings->docxTemplate : clientSettings->odtTemplate) = chosen;
    }

    // The report is named from where the command was given, not from DIR.
    const QString given = parser.isSet(outputOption) ? parser.value(outputOption)
                                                     : QStringLiteral("report");
    // report::withExtension is given "report" when -o is left out.
    const QString named = report::withExtension(given, format->extensions);
    // The path is made absolute before the working directory is opened.
    const QString file = QDir::current().absoluteFilePath(named);

    // The directory is checked only after every usage error has been reported.
    const WorkingDirectory workdir(parser.value(workdirOption));
    if (!workdir.isValid())
        return fail(err, kInputError, parser.value(workdirOption), QStringLiteral("no such directory"));
    const store::WorkingFolder folder = store::openWorkingFolder(store::FolderStart());
    if (!folder.ready)
        return fail(err, kDatabaseError, store::kIssueDbFile, folder.error);
    QString error;
    QStringList titles;
    // A failure to read the titles gives kDatabaseError, just like a failed folder.
    if (!selectionTitles(&titles, &error))
        return fail(err, kDatabaseError, store::kIssueDbFile, error);

    // The client is the engagement's unless --client names another for this run.
    QString client = parser.value(clientOption);
    // A --client given, even as an empty value, replaces the engagement's client, and the
    // engagement is then not read.
    if (!parser.isSet(clientOption)) {
        const std::optional<store::Engagement> engagement =
            store::loadEngagement(store::kIssueDbFile, &error);
        if (!engagement)
            return fail(err, kDatabaseError, store::kIssueDbFile, error);
        client = engagement->client;
    }
    // The progress display is labelled with the report's name as given, not its absolute path.
    TerminalProgress progress(named);
    exporting::ReportRequest request{store::kIssueDbFile, titles, folder.sessionId,
                                     exporting::reportClientName(client)};
    request.draftSummary = true;
    // The client report takes the engagement's notes, as from the window.
    request.clientSettings = clientSettings;
    // The lambda captures the database's absolute path now; the writer calls it later with its own
    // error pointer.
    request.notes = [db = QDir::current().absoluteFilePath(store::kIssueDbFile)](
                        QString *notesError) { return notes::reportNotes(db, notesError); };
    // The writer gets back whatever progress.update returns for each step.
    const exporting::WriteStatus status = exporting::writeReport(
        *format, request, file, &error,
        [&progress](qint64 done, qint64 total) { return progress.update(done, total); });
    // An unreadable database gives status 3, and every other failure to write gives status 1.
    if (status == exporting::WriteStatus::Unreadable)
        return fail(err, kDatabaseError, store::kIssueDbFile, error);
    if (status != exporting::WriteStatus::Written)
        return fail(err, kInputError, named, error);
    // The count printed is the number of Selection titles passed to the writer.
    out << named << ": " << titles.size() << " issues written" << Qt::endl;
    return kDone;
}

} // namespace cli
