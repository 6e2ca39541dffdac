// tessivar engagement: the engagement details of a working directory, printed
// and set.
#include "cli/cli.h"
#include "cli/workdir.h"

#include "store/database.h"
#include "store/engagement.h"
#include "store/workingfolder.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace cli {

namespace {

// The keys in engagementFields() order, for the error message of a bad --set.
QStringList fieldKeys()
{
    QStringList keys;
    for (const store::EngagementField &field : store::engagementFields())
        keys << field.key;
    return keys;
}

} // namespace

// Accepts any number of --set options and one --workdir, and no positional argument. It checks the
// keys, opens the directory, the working folder and the stored engagement, then checks and applies
// the values and saves once. Finally it prints every field.
int runEngagement(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption setOption(QStringLiteral("set"), QString(),
                                       QStringLiteral("KEY=VALUE"));
    const QCommandLineOption workdirOption(QStringLiteral("workdir"), QString(),
                                           QStringLiteral("DIR"));
    parser.addOptions({setOption, workdirOption});
    // "tessivar" is put in front because QCommandLineParser treats the first entry as the program
    // name.
    if (!parser.parse(QStringList{QStringLiteral("tessivar")} + arguments))
        return usageError(err, parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usageError(err, QStringLiteral("engagement: unexpected \"%1\"")
                                   .arg(parser.positionalArguments().first()));

    // Every assignment is checked before the folder is touched.
    QList<std::pair<const store::EngagementField *, QString>> assignments;
    for (const QString &assignment : parser.values(setOption)) {
        // The key is the text before the first '=', trimmed, and the value is everything after it,
        // so "KEY=a=b" gives the value "a=b". With no '=', equals is -1, no field is looked up,
        // and the result is a usage error.
        const qsizetype equals = assignment.indexOf(QLatin1Char('='));
        const QString key = assignment.left(equals).trimmed();
        const store::EngagementField *field = equals < 0 ? nullptr : store::engagementField(key);
        if (!field)
            return usageError(err, QStringLiteral("engagement: --set takes KEY=VALUE with KEY one "
                                                  "of %1, not \"%2\"")
                                       .arg(fieldKeys().join(QStringLiteral(", ")), assignment));
        // The value is stored untrimmed here. engagementValueProblem sees it untrimmed, and it is
        // trimmed only when assigned.
        assignments.append({field, assignment.mid(equals + 1)});
    }

    const WorkingDirectory workdir(parser.value(workdirOption));
    if (!workdir.isValid())
        return fail(err, kInputError, parser.value(workdirOption),
                    QStringLiteral("no such directory"));
    // The folder is opened only once the directory has passed its check. A failure here gives
    // kDatabaseError.
    const store::WorkingFolder folder = store::openWorkingFolder(store::FolderStart());
    if (!folder.ready)
        return fail(err, kDatabaseError, store::kIssueDbFile, folder.error);
    QString error;
    std::optional<store::Engagement> engagement = store::loadEngagement(store::kIssueDbFile, &error);
    if (!engagement)
        return fail(err, kDatabaseError, store::kIssueDbFile, error);
    if (!assignments.isEmpty()) {
        // Each value is checked and then written through the field's member pointer. The first bad
        // value returns before any save, so nothing is stored.
        for (const auto &[field, value] : assignments) {
            const QString problem = store::engagementValueProblem(*field, value);
            if (!problem.isEmpty())
                return fail(err, kInputError, QStringLiteral("--set ") + field->key, problem);
            (*engagement).*(field->member) = value.trimmed();
        }
        // This check runs on the whole engagement after every assignment, so it can judge the
        // fields together.
        const QString problem = store::engagementProblem(*engagement);
        if (!problem.isEmpty())
            return fail(err, kInputError, QStringLiteral("engagement"), problem);
        // A single save stores all the assignments.
        if (!store::saveEngagement(store::kIssueDbFile, *engagement, &error))
            return fail(err, kDatabaseError, store::kIssueDbFile, error);
    }
    // Every field is printed in table order, after any save, so the output shows what is now
    // stored.
    for (const store::EngagementField &field : store::engagementFields())
        out << field.key << ": " << (*engagement).*(field.member) << "\n";
    out.flush();
    return kDone;
}

} // namespace cli
