#pragma once

#include "report/clientreport.h"
#include "report/templatereader.h"

#include <QString>
#include <QStringList>

// A client report written from a company's template: the template read as
// a hostile file, checked, filled from the report's values and written as a
// package of its own format.
namespace report::templates {

// The templates that come with the program, by name: "standard" gives the
// built-in report's layout, "plain" a plainer one with a table per finding.
QStringList shippedNames();
// The shipped template `name` of `format` (a resource path), or empty.
QString shippedPath(const QString &name, Format format);
// A shipped template's name, or else the file as given.
QString templatePath(const QString &nameOrFile, Format format);

// Writes the report from the template at `templateFile` (a file, or a
// shipped template's name) to `file`, which must be of the template's
// format `format`. On failure nothing is left at `file` and `error` says
// why: the template's problems, each with where it stands, or the writing's.
bool writeTemplateReport(const ReportInput &input, const QString &templateFile, Format format,
                         const QString &file, QString *error);

} // namespace report::templates
