// tessivar template: the tags a report template may use, and a template
// checked against them.
#include "cli/cli.h"

#include "report/templatecheck.h"
#include "report/templatefields.h"
#include "report/templatereader.h"

#include <QCommandLineParser>
#include <QTextStream>

namespace cli {

namespace {

void listFields(QTextStream &out)
{
    using namespace report::templates;
    for (const Field &entry : fields()) {
        const QString name = QString::fromLatin1(entry.name);
        QString written;
        switch (entry.kind) {
        case FieldKind::Field:
            written = QStringLiteral("{{%1}}").arg(name);
            break;
        case FieldKind::Rich:
            written = QStringLiteral("{{{%1}}}").arg(name);
            break;
        case FieldKind::Block:
        case FieldKind::Condition:
            written = QStringLiteral("{{#%1}}").arg(name);
            break;
        }
        const QString where = entry.within
                                  ? QStringLiteral("in %1").arg(QLatin1String(entry.within))
                                  : QStringLiteral("anywhere");
        out << written.leftJustified(28) << " " << kindName(entry.kind).leftJustified(9) << " "
            << where.leftJustified(13) << " " << entry.meaning << "\n";
    }
}

int checkFile(const QString &path, QTextStream &out, QTextStream &err)
{
    using namespace report::templates;
    Template tpl;
    const QString refusal = readTemplate(path, &tpl);
    if (!refusal.isEmpty())
        return fail(err, kInputError, path, refusal);
    const Check check = checkTemplate(tpl);
    if (check.problems.isEmpty()) {
        out << path << ": template OK: " << check.fieldCount << " fields, " << check.blockCount
            << " blocks (" << formatName(tpl.format) << ")\n";
        return kDone;
    }
    for (const Problem &problem : check.problems)
        out << path << ": " << problem.text() << "\n";
    if (check.truncated)
        out << path << ": more problems follow; the first " << ProblemLimit << " are shown\n";
    return kInputError;
}

} // namespace

int runTemplate(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption listOption(QStringLiteral("list-fields"));
    const QCommandLineOption checkOption(QStringLiteral("check"), QString(),
                                         QStringLiteral("FILE"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    parser.addOptions({listOption, checkOption, helpOption});
    if (!parser.parse(QStringList{QStringLiteral("tessivar")} + arguments))
        return usageError(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        out << "Usage: tessivar template --list-fields | --check FILE\n\n"
            << "  --list-fields  print every field and block a template may use: the tag,\n"
            << "                 its kind (field, rich, block, condition), where it is valid\n"
            << "                 and what it holds\n"
            << "  --check FILE   read a DOCX or ODT template and check its tags; prints\n"
            << "                 \"FILE: template OK: ...\" or one line per problem (exit 1)\n";
        return kDone;
    }
    if (!parser.positionalArguments().isEmpty())
        return usageError(err, QStringLiteral("template: unexpected \"%1\"")
                                   .arg(parser.positionalArguments().first()));
    if (parser.isSet(listOption) == parser.isSet(checkOption))
        return usageError(err,
                          QStringLiteral("template needs either --list-fields or --check FILE"));
    if (parser.isSet(listOption)) {
        listFields(out);
        return kDone;
    }
    return checkFile(parser.value(checkOption), out, err);
}

} // namespace cli
