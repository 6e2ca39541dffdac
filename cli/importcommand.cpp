// tessivar import: stages scanner files as "P A R S E" does, and with
// --commit moves them on as "Select All" and "I M P O R T" do.
#include "cli/cli.h"
#include "cli/workdir.h"

#include "files/safefile.h"

#include "import/commit.h"
#include "import/detect.h"
#include "import/formats.h"
#include "import/retest.h"
#include "import/stagefile.h"
#include "store/database.h"
#include "store/issuedb.h"
#include "store/workingfolder.h"

#include <QCommandLineParser>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QTextStream>

namespace cli {

namespace {

// The type of a file given without --type, from its name and content; only
// a regular file is read for it.
import::FileType detectedType(const QString &path, files::Refusal *refusal)
{
    QFile device(path);
    *refusal = files::openRegularFile(device);
    return import::detectFileType(path, *refusal ? nullptr : &device);
}

// "N still present, N fixed, N new, N not rescanned".
QString countsText(const import::RetestCounts &counts)
{
    return QStringLiteral("%1 still present, %2 fixed, %3 new, %4 not rescanned")
        .arg(counts.stillPresent)
        .arg(counts.notFound)
        .arg(counts.added)
        .arg(counts.notRescanned);
}

// The retest of the Selection with the files, whose types are known.
int runRetest(const QList<import::RetestFile> &files, QTextStream &out, QTextStream &err)
{
    TerminalProgress progress(QStringLiteral("retest"));
    const import::RetestResult result = import::retest(
        store::kIssueDbFile, files, QDate::currentDate(),
        [&progress](qint64 done, qint64 total) { return progress.update(done, total); });
    switch (result.failure) {
    case import::RetestResult::Failure::None:
        break;
    case import::RetestResult::Failure::NoSelection:
        return fail(err, kInputError, QStringLiteral("import --retest"), result.error);
    case import::RetestResult::Failure::Input:
        return fail(err, kInputError, result.failedFile, result.error);
    case import::RetestResult::Failure::Database:
        return fail(err, kDatabaseError, store::kIssueDbFile, result.error);
    }
    for (int i = 0; i < files.size() && i < result.parsed.size(); ++i) {
        const import::ParseResult &parsed = result.parsed.at(i);
        out << files.at(i).shownName << ": " << import::formatOf(files.at(i).type)->name << ", "
            << parsed.titles << " findings, " << parsed.hosts << " host entries staged"
            << Qt::endl;
    }
    // Host entries are what a retest looks at; a finding counts as fixed
    // when none of its entries was found again on a host the scan covered.
    out << "Retest: " << countsText(result.entries) << Qt::endl;
    out << "Findings: " << countsText(result.findings) << Qt::endl;
    return kDone;
}

} // namespace

int runImport(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption typeOption(QStringLiteral("type"), QString(), QStringLiteral("TYPE"));
    const QCommandLineOption commitOption(QStringLiteral("commit"));
    const QCommandLineOption issueDbOption(QStringLiteral("to-issue-db"), QString(),
                                           QStringLiteral("RULE"));
    const QCommandLineOption workdirOption(QStringLiteral("workdir"), QString(),
                                           QStringLiteral("DIR"));
    const QCommandLineOption serverOption(QStringLiteral("issue-db"), QString(),
                                          QStringLiteral("URL"));
    const QCommandLineOption retestOption(QStringLiteral("retest"));
    parser.addOptions(
        {typeOption, commitOption, issueDbOption, workdirOption, serverOption, retestOption});
    if (!parser.parse(QStringList{QStringLiteral("tessivar")} + arguments))
        return usageError(err, parser.errorText());
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty())
        return usageError(err, QStringLiteral("import: no FILE given"));

    const bool retesting = parser.isSet(retestOption);
    if (retesting && parser.isSet(commitOption))
        return usageError(err, QStringLiteral("import: --retest commits itself; not with --commit"));

    const QString typeName = parser.value(typeOption);
    const import::ImportFormat *forced = nullptr;
    if (parser.isSet(typeOption) && typeName != QLatin1String("auto")) {
        forced = import::formatNamed(typeName);
        if (!forced)
            return usageError(err, QStringLiteral("import: unknown type \"%1\" (one of %2)")
                                       .arg(typeName, importTypeNames().join(QStringLiteral(", "))));
    }
    std::optional<import::Existing> toIssueDb;
    if (parser.isSet(issueDbOption)) {
        const QString rule = parser.value(issueDbOption);
        if (!parser.isSet(commitOption))
            return usageError(err, QStringLiteral("import: --to-issue-db needs --commit"));
        if (rule == QLatin1String("overwrite"))
            toIssueDb = import::Existing::Overwrite;
        else if (rule == QLatin1String("merge"))
            toIssueDb = import::Existing::Merge;
        else if (rule == QLatin1String("discard"))
            toIssueDb = import::Existing::Discard;
        else
            return usageError(
                err, QStringLiteral("import: --to-issue-db is overwrite, merge or discard, not \"%1\"")
                         .arg(rule));
    }

    // The Issue DB is the working folder's unless --issue-db names a server;
    // the password comes from libpq's own sources, never from a prompt.
    if (parser.isSet(serverOption)) {
        if (!toIssueDb)
            return usageError(err, QStringLiteral("import: --issue-db needs --to-issue-db"));
        QString urlError;
        if (!store::useServerForRun(parser.value(serverOption), &urlError))
            return usageError(err, QStringLiteral("import: --issue-db: ") + urlError);
    } else {
        store::useLocalForRun();
    }

    // Files are named from where the command was given, not from DIR.
    QStringList paths;
    for (const QString &file : files)
        paths << QDir::current().absoluteFilePath(file);
    const WorkingDirectory workdir(parser.value(workdirOption));
    if (!workdir.isValid())
        return fail(err, kInputError, parser.value(workdirOption), QStringLiteral("no such directory"));
    // The staging table starts empty, as the window's does when it starts.
    store::FolderStart start;
    start.emptyStaging = true;
    const store::WorkingFolder folder = store::openWorkingFolder(start);
    if (!folder.ready)
        return fail(err, kDatabaseError, store::kIssueDbFile, folder.error);

    // A retest stages nothing before it has seen a committed Selection, so
    // every file's type is known first.
    QList<import::RetestFile> retestFiles;
    QStringList titles;
    for (int i = 0; i < files.size(); ++i) {
        const QString &file = files.at(i);
        const import::ImportFormat *format = forced;
        if (!format) {
            if (!QFile::exists(paths.at(i)))
                return fail(err, kInputError, file, QStringLiteral("no such file"));
            files::Refusal refusal;
            format = import::formatOf(detectedType(paths.at(i), &refusal));
            if (refusal)
                return fail(err, kInputError, file, refusal.reason());
            if (!format)
                return fail(err, kInputError, file,
                            QStringLiteral("unknown file type (give --type, one of %1)")
                                .arg(importTypeNames().join(QStringLiteral(", "))));
        }
        if (retesting) {
            retestFiles << import::RetestFile{format->type, paths.at(i), file};
            continue;
        }
        TerminalProgress progress(file);
        const import::ParseResult result = import::stageFile(
            format->type, paths.at(i), store::kIssueDbFile, titles,
            [&progress](qint64 done, qint64 total) { return progress.update(done, total); });
        if (result.status != import::ParseStatus::Done)
            return fail(err, kInputError, file, result.reason);
        if (!result.stored)
            return fail(err, kDatabaseError, store::kIssueDbFile, result.databaseError);
        out << file << ": " << format->name << ", " << result.titles << " findings, "
            << result.hosts << " host entries staged";
        if (result.falsePositives > 0)
            out << "; " << import::falsePositivesMessage(result.falsePositives);
        out << Qt::endl;
        for (const QString &notice : result.notices)
            err << file << ": " << notice << Qt::endl;
    }
    if (retesting)
        return runRetest(retestFiles, out, err);
    if (!parser.isSet(commitOption))
        return kDone;

    titles.removeDuplicates();
    TerminalProgress progress(QStringLiteral("commit"));
    const import::CommitResult committed = import::commit(
        store::kIssueDbFile, titles, toIssueDb,
        [&progress](qint64 done, qint64 total) { return progress.update(done, total); });
    if (!committed.stored)
        return fail(err, kDatabaseError, store::kIssueDbFile, committed.error);
    out << titles.size() << " findings committed, " << committed.inserted.size()
        << " new in the Selection, " << committed.scopeAdded.size() << " scope entries added"
        << Qt::endl;
    return kDone;
}

} // namespace cli
