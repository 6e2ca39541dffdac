// tessivar template: the tags a report template may use, a template checked
// against them, and a shipped template copied out for a designer to start from.
#include "cli/cli.h"

#include "report/templatecheck.h"
#include "report/templatefields.h"
#include "report/templatereader.h"
#include "report/templatereport.h"

#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

namespace cli {

namespace {

// Prints one row per entry of fields(), in that table's order: tag, kind, where it is valid and
// meaning.
void listFields(QTextStream &out)
{
    using namespace report::templates;
    for (const Field &entry : fields()) {
        const QString name = QString::fromLatin1(entry.name);
        QString written;
        // The tag form follows the kind: a Field named title is written {{title}}, a Rich one
        // {{{title}}}, and a Block or a Condition both open with {{#title}}, so the kind column
        // tells those two apart.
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
        // A null within means the tag is valid at any place in the template; otherwise the row
        // names the block it must stand in.
        const QString where = entry.within
                                  ? QStringLiteral("in %1").arg(QLatin1String(entry.within))
                                  : QStringLiteral("anywhere");
        // leftJustified pads to the width but does not cut a longer text, so a longer tag shifts
        // the rest of its row right.
        out << written.leftJustified(28) << " " << kindName(entry.kind).leftJustified(9) << " "
            << where.leftJustified(13) << " " << entry.meaning << "\n";
    }
}

// Reports either a one-line summary or one line per problem; an unreadable template fails before
// any check runs.
int checkFile(const QString &path, QTextStream &out, QTextStream &err)
{
    using namespace report::templates;
    Template tpl;
    const QString refusal = readTemplate(path, &tpl);
    // A non-empty string from readTemplate is the reason the file was refused.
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
    // truncated means checkTemplate stopped collecting at ProblemLimit, so the lines printed above
    // are not the whole list.
    if (check.truncated)
        out << path << ": more problems follow; the first " << ProblemLimit << " are shown\n";
    return kInputError;
}

// Writes the shipped template `name` in the format `file` names by its
// extension. An existing file is never overwritten: the designer's own
// template may stand there.
int copyShipped(const QString &name, const QString &file, QTextStream &out, QTextStream &err)
{
    using namespace report::templates;
    // The extension is lowered first, so report.DOCX is taken as DOCX; any other extension is
    // refused before any file is touched.
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix != QLatin1String("docx") && suffix != QLatin1String("odt"))
        return usageError(err, QStringLiteral("template --copy: %1 must end in .docx or .odt")
                                   .arg(file));
    const Format format = suffix == QLatin1String("docx") ? Format::Docx : Format::Odt;
    const QString shipped = shippedPath(name, format);
    if (shipped.isEmpty())
        return usageError(err, QStringLiteral("template --copy: no shipped template \"%1\" (%2)")
                                   .arg(name, shippedNames().join(QStringLiteral(", "))));
    QFile source(shipped);
    if (!source.open(QIODevice::ReadOnly))
        return fail(err, kInputError, shipped, source.errorString());
    // The source is read whole before the target is created, so a failure to read it never leaves
    // an empty file behind.
    const QByteArray data = source.readAll();
    // QFileInfo::exists follows a symbolic link and is false for a dangling one, so isSymLink also
    // refuses a link whose target does not exist yet.
    if (QFileInfo(file).exists() || QFileInfo(file).isSymLink())
        return fail(err, kInputError, file, QStringLiteral("exists already; it is not overwritten"));
    QFile target(file);
    // NewOnly: a file that appears after the test above is not overwritten either.
    if (!target.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return fail(err, kInputError, file, target.errorString());
    // A short write or failed flush removes the partial file; the error text is taken first, since
    // remove may replace it.
    if (target.write(data) != data.size() || !target.flush()) {
        const QString why = target.errorString();
        target.remove();
        return fail(err, kInputError, file, why);
    }
    target.close();
    out << file << ": shipped template " << name << " written (" << formatName(format) << ")\n";
    return kDone;
}

} // namespace

// Dispatches to exactly one of the three actions; --help wins over any other option and is checked
// before that count.
int runTemplate(const QStringList &arguments, QTextStream &out, QTextStream &err)
{
    QCommandLineParser parser;
    const QCommandLineOption listOption(QStringLiteral("list-fields"));
    const QCommandLineOption checkOption(QStringLiteral("check"), QString(),
                                         QStringLiteral("FILE"));
    const QCommandLineOption copyOption(QStringLiteral("copy"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("help"), QStringLiteral("h")});
    parser.addOptions({listOption, checkOption, copyOption, helpOption});
    // QCommandLineParser::parse takes the first element as the program name, so one is put in
    // front of the subcommand's own arguments.
    if (!parser.parse(QStringList{QStringLiteral("tessivar")} + arguments))
        return usageError(err, parser.errorText());
    if (parser.isSet(helpOption)) {
        out << "Usage: tessivar template --list-fields | --check FILE | --copy NAME FILE\n\n"
            << "  --list-fields  print every field and block a template may use: the tag,\n"
            << "                 its kind (field, rich, block, condition), where it is valid\n"
            << "                 and what it holds\n"
            << "  --check FILE   read a DOCX or ODT template and check its tags; prints\n"
            << "                 \"FILE: template OK: ...\" or one line per problem (exit 1)\n"
            << "  --copy NAME FILE  write the shipped template NAME (standard, plain) to FILE\n"
            << "                 as DOCX or ODT, as FILE's extension says; an existing FILE\n"
            << "                 is not overwritten\n";
        return kDone;
    }
    // Counting each set option as 1 rejects both none and a combination, e.g. --check with --copy
    // gives 2.
    const int chosen = int(parser.isSet(listOption)) + int(parser.isSet(checkOption)) +
                       int(parser.isSet(copyOption));
    if (chosen != 1)
        return usageError(err, QStringLiteral("template needs one of --list-fields, --check FILE "
                                              "or --copy NAME FILE"));
    const QStringList positional = parser.positionalArguments();
    // Only --copy takes a positional argument, the FILE to write; the other two accept none,
    // checked next.
    if (parser.isSet(copyOption)) {
        if (positional.size() != 1)
            return usageError(err, QStringLiteral("template --copy NAME needs one FILE to write"));
        return copyShipped(parser.value(copyOption), positional.first(), out, err);
    }
    if (!positional.isEmpty())
        return usageError(err, QStringLiteral("template: unexpected \"%1\"").arg(positional.first()));
    if (parser.isSet(listOption)) {
        listFields(out);
        return kDone;
    }
    return checkFile(parser.value(checkOption), out, err);
}

} // namespace cli
