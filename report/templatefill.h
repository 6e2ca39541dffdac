#pragma once

#include "report/templatecheck.h"
#include "report/templatereader.h"
#include "report/templatevalues.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// A checked report template filled from the report's values, on the word
// processor's own XML: a tag's characters replaced in the run where it
// starts (keeping that run's look), blocks repeating the paragraphs or table
// rows they wrap, everything outside the tags kept as the template has it.
namespace report::templates {

// Every part of the template's package, the text parts filled; nullopt with
// why in `error` when the template has problems or a block cannot be
// repeated where it stands.
//
// Formatted fields ({{{name}}}) are filled for now as plain paragraphs of
// the value's text, one per line, in the style of the tag's paragraph.
std::optional<QMap<QString, QByteArray>> fill(const Template &tpl, const Check &check,
                                              const Values &values, QString *error);

// The filled parts written as a package to `file` (through a temporary
// file: nothing is left at `file` on failure). An OpenDocument package
// starts with its mimetype, stored; a Word package with its content types.
bool writeFilled(Format format, const QMap<QString, QByteArray> &parts, const QString &file,
                 QString *error);

} // namespace report::templates
