/*
 * Resolves the template name or file, then runs it through a fixed chain: read the package,
 * compare its real format with the one asked for, check it, fill it from the input's values, and
 * write the result. Each stage ends the chain on failure and leaves its reason in `error`. The
 * check's problems are joined one per line, with a closing note when the check stopped early.
 */
#include "report/templatereport.h"

#include "report/templatecheck.h"
#include "report/templatefill.h"
#include "report/templatevalues.h"

#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace report::templates {

QStringList shippedNames()
{
    return {u"standard"_s, u"plain"_s};
}

QString shippedPath(const QString &name, Format format)
{
    if (!shippedNames().contains(name))
        return {};
    // For example, "plain" with Odt gives ":/templates/plain.odt". Any name not in shippedNames
    // gives an empty string, so templatePath treats the argument as a file path instead.
    return u":/templates/%1.%2"_s.arg(name, format == Format::Docx ? u"docx"_s : u"odt"_s);
}

QString templatePath(const QString &nameOrFile, Format format)
{
    const QString shipped = shippedPath(nameOrFile, format);
    return shipped.isEmpty() ? nameOrFile : shipped;
}

bool writeTemplateReport(const ReportInput &input, const QString &templateFile, Format format,
                         const QString &file, QString *error)
{
    const QString path = templatePath(templateFile, format);
    Template tpl;
    if (const QString refusal = readTemplate(path, &tpl); !refusal.isEmpty()) {
        *error = u"The template %1 %2"_s.arg(templateFile, refusal);
        return false;
    }
    // The reader tells the format from the file's content, so a file whose extension or name
    // suggests the other format is caught here.
    if (tpl.format != format) {
        const auto named = [](Format f) {
            return f == Format::Odt ? u"an ODT"_s : u"a DOCX"_s;
        };
        *error = u"The template %1 is %2 file; %3 report needs %3 template"_s.arg(
            templateFile, named(tpl.format), named(format));
        return false;
    }
    const Check check = checkTemplate(tpl);
    if (!check.problems.isEmpty()) {
        QStringList lines;
        for (const Problem &problem : check.problems)
            lines << problem.text();
        // Only the first ProblemLimit problems are listed; `truncated` adds a line saying more
        // exist.
        if (check.truncated)
            lines << u"more problems follow; the first %1 are shown"_s.arg(ProblemLimit);
        *error = u"The template %1 has problems:\n%2"_s.arg(templateFile, lines.join(u'\n'));
        return false;
    }
    const std::optional<QMap<QString, QByteArray>> parts =
        fill(tpl, check, templateValues(input), error);
    // fill writes its own reason into `error`, so nothing more is set here.
    if (!parts)
        return false;
    return writeFilled(format, *parts, file, error);
}

} // namespace report::templates
