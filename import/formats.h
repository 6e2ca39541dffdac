#pragma once

#include "import/detect.h"

#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

// Every import format in one table: what the command line, the type dialog,
// the Import tab's buttons and the staging of a file know about it. A new
// format is one more row and its reader.
namespace import {

struct Staging;

// Reads `device` as the format, staging each finding into `staging` and the
// import title list `titles`. False, with the reader's text in `error` when it
// has one, when the file is not well-formed.
using Reader = bool (*)(QIODevice &device, Staging &staging, QStringList &titles, QString *error);

struct ImportFormat
{
    FileType type;
    // Its name after --type; empty: not offered on the command line.
    QString name;
    // Its name in the type dialog and in the dialog's message.
    QString shownName;
    // Its place in the type dialog's list; -1: not in the list.
    int dialogPosition;
    // The object name of its radio button on the Import tab; empty: none.
    QString radioButton;
    // The ends its file name may have (one of them), and the status text when
    // it has none of them.
    QStringList suffixes;
    QString wrongNameMessage;
    // Null: the file is checked, but nothing is read from it.
    Reader read;
};

// Every row, in the order the command line lists the formats.
const QList<ImportFormat> &importFormats();
// The row of a --type name (rows without one never match), or of a type.
const ImportFormat *formatNamed(const QString &name);
const ImportFormat *formatOf(FileType type);
// The --type names in the command line's order.
QStringList commandLineNames();
// The rows of the type dialog, in its order.
QList<const ImportFormat *> dialogFormats();

} // namespace import
