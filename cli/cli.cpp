/*
 * The command line's shared parts: the command table, the usage text, the error helpers, and main
 * with its dispatcher. main puts Qt on the offscreen platform if none is chosen, lets only
 * critical and fatal Qt messages through, makes the GUI application object, wraps stdout and
 * stderr in TerminalSafeDevice text streams, and hands the arguments after the program name to
 * dispatch. dispatch answers --help and --version itself; for anything else it looks the first
 * argument up in commands() and passes the rest to that command's run function. Its return value
 * is the exit status, one of Status.
 */
#include "cli/cli.h"

#include "base/appinfo.h"
#include "cli/terminal.h"
#include "cvss/cvsscommand.h"
#include "import/formats.h"
#include "report/templatereport.h"
#include "store/engagement.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QTextStream>

#include <cstdio>

namespace cli {

namespace {

// Trace lines are for the window's developer: a command line keeps standard
// error for its own messages.
void quietMessages(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Debug, info and warning messages are dropped. Critical and fatal text passes through
    // printableUtf8 before it reaches standard error.
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", printableUtf8(text.toUtf8()).constData());
}

// An empty vector list is a usage error before cvss::runCommand is reached; otherwise that
// function's status is passed back as it is.
int runCvss(const QStringList &vectors, QTextStream &out, QTextStream &err)
{
    if (vectors.isEmpty())
        return usageError(err, QStringLiteral("cvss needs at least one vector"));
    return cvss::runCommand(vectors, out, err);
}

} // namespace

// The table is built on the first call and the same one is returned after that. Its order is the
// order of the usage and --help lines. The synopsis continuation lines are padded with spaces so
// they line up under the arguments of the usage line.
const QList<Command> &commands()
{
    static const QList<Command> table{
        {QStringLiteral("import"),
         QStringLiteral("[--type TYPE] [--commit [--to-issue-db overwrite|merge|discard "
                        "[--issue-db postgresql://USER@HOST:PORT/DATABASE]] | --retest]\n"
                        "                       [--workdir DIR] FILE..."),
         QStringLiteral("stage scanner files (and commit them to the Selection, or retest "
                        "the Selection with a later scan)"),
         runImport},
        {QStringLiteral("export"),
         QStringLiteral("--format FORMAT [--client NAME] [--workdir DIR] [-o FILE]\n"
                        "                       [--min-rating critical|high|medium|low|info]\n"
                        "                       [--below appendix|omit] [--max-references N]\n"
                        "                       [--scanner-output on|off] [--output-lines N]\n"
                        "                       [--omit-false-positives] [--retest]\n"
                        "                       [--template NAME|FILE]"),
         QStringLiteral("write the Selection as a report"), runExport},
        {QStringLiteral("engagement"), QStringLiteral("[--set KEY=VALUE]... [--workdir DIR]"),
         QStringLiteral("print (and set) the engagement details the client report shows"),
         runEngagement},
        {QStringLiteral("template"), QStringLiteral("--list-fields | --check FILE | --copy NAME FILE"),
         QStringLiteral("list the fields of report templates, check a template, or copy a shipped one"),
         runTemplate},
        {QStringLiteral("cvss"), QStringLiteral("VECTOR..."),
         QStringLiteral("print the score, rating and CVSS version of each vector"),
         runCvss},
    };
    return table;
}

QStringList importTypeNames()
{
    // "auto" goes after the importers' own names, so it is always last.
    return import::commandLineNames() << QStringLiteral("auto");
}

QString usage()
{
    // The first line is the form with no command; the table adds one line per command, and a last
    // line covers --help and --version.
    QString text = QStringLiteral("Usage: tessivar                 open the window\n");
    for (const Command &command : commands())
        text += QStringLiteral("       tessivar %1 %2\n").arg(command.name, command.synopsis);
    text += QStringLiteral("       tessivar --help | --version\n");
    return text;
}

int fail(QTextStream &err, int status, const QString &what, const QString &reason)
{
    // Qt::endl also flushes `err`, so the message is out before the caller returns its status.
    err << "tessivar: " << what << ": " << reason << Qt::endl;
    return status;
}

int usageError(QTextStream &err, const QString &message)
{
    err << "tessivar: " << message << "\n" << usage();
    // Flushed here because callers return this status directly as the exit status.
    err.flush();
    return kUsageError;
}

int dispatch(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    // An empty list, after main has dropped the program name, is reported as a usage error with
    // status 2.
    if (arguments.isEmpty())
        return usageError(err, QStringLiteral("no command given"));
    const QString first = arguments.first();
    // Help prints the usage, then each command's name padded to 11 columns with its summary, then
    // the import types, export formats, content options and engagement keys. It returns kDone
    // without running any command.
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        out << usage() << "\nCommands:\n";
        for (const Command &command : commands())
            out << "  " << command.name.leftJustified(11) << command.summary << "\n";
        out << "\nImport types: " << importTypeNames().join(QStringLiteral(", ")) << "\n"
            << "Export formats: html, txt, xml, pdf, odt, report-pdf, report-odt, report-docx,\n"
            << "                ods, xlsx, csv (the findings as a spreadsheet)\n"
            << "\nWhat goes into the client report (report-* formats only; each option\n"
            << "replaces the Settings tab's choice for this run):\n"
            << "  --min-rating RATING     lowest rating with a section of its own (info, the\n"
            << "                          default, gives every finding one; none is info)\n"
            << "  --below appendix|omit   the findings rated lower: one table in an appendix\n"
            << "                          (default), or left out, which the executive summary\n"
            << "                          says in one line\n"
            << "  --max-references N      distinct references per finding, then \"and N more\"\n"
            << "                          (1 to 1000, default 10)\n"
            << "  --scanner-output on|off scanner output and evidence of each finding\n"
            << "  --output-lines N        lines of each output or evidence text before it is cut\n"
            << "                          (1 to 10000, default 60)\n"
            << "  --omit-false-positives  leave out the findings whose status is False positive\n"
            << "                          (counted in the executive summary's line)\n"
            << "  --retest                the retest report: what was fixed since the last\n"
            << "                          status, every finding's status before and now, and\n"
            << "                          sections only for what is still open or new\n"
            << "  --template NAME|FILE    report-docx and report-odt only: fill this company\n"
            << "                          template (a DOCX or ODT file of the format, or a\n"
            << "                          shipped one: "
            << report::templates::shippedNames().join(QStringLiteral(", ")) << ") instead of\n"
            << "                          the built-in layout; \"\" is the built-in layout\n"
            << "\nEngagement keys: ";
        // The keys are joined with ", " and the last one ends the line; the last field is found by
        // comparing its address with that of constLast().
        for (const store::EngagementField &field : store::engagementFields())
            out << field.key << (field.isDate ? " (YYYY-MM-DD)" : "")
                << (&field == &store::engagementFields().constLast() ? "\n" : ", ");
        out.flush();
        return kDone;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        // TESSIVAR_VERSION is a build-time macro; it is printed as it is, and the run returns
        // kDone.
        out << "tessivar " << QStringLiteral(TESSIVAR_VERSION) << Qt::endl;
        return kDone;
    }
    // The name must match exactly, case included. The command gets every argument after its name.
    for (const Command &command : commands()) {
        if (command.name == first) {
            const int status = command.run(arguments.mid(1), out, err);
            // Both streams are flushed so that all output is out before the status becomes the
            // exit code.
            out.flush();
            err.flush();
            return status;
        }
    }
    // Reached only when no table entry matches the first argument.
    return usageError(err, QStringLiteral("unknown command \"%1\"").arg(first));
}

int main(int argc, char *argv[])
{
    // No window is ever made, but the PDF writer needs a GUI application
    // object: on the offscreen platform it needs no display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The handler is installed before the application object exists, so messages from its startup
    // are filtered too.
    qInstallMessageHandler(quietMessages);
    QGuiApplication application(argc, argv);
    app::setApplicationIdentity();
    // All output of every command goes through these two devices.
    TerminalSafeDevice outDevice(stdout), errDevice(stderr);
    QTextStream out(&outDevice);
    QTextStream err(&errDevice);
    // mid(1) drops the program name; dispatch expects the command name first.
    return dispatch(QCoreApplication::arguments().mid(1), out, err);
}

} // namespace cli
