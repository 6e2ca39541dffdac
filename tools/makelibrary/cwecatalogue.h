#pragma once

#include <QList>
#include <QString>

class QIODevice;

// Turns the Common Weakness Enumeration catalogue (its XML form) into the
// entries of the reference Library, library.db.
namespace cwe {

struct Entry
{
    QString id;     // the weakness number, e.g. 89
    QString title;  // "CWE-89: <name>"
    QString text;   // description, extended description, consequences, mitigations
    QString refurl; // the weakness's definition page
};

// One entry per Weakness of the catalogue, in catalogue order. Categories and
// views are not weaknesses and are left out. On malformed XML the result is
// empty and error says why.
QList<Entry> readCatalogue(QIODevice *device, QString *error = nullptr);

// Writes the entries into a new library.db at `file` (table issues with
// title, text and refurl), replacing whatever was there. The file appears
// only once complete.
bool writeLibrary(const QString &file, const QList<Entry> &entries, QString *error = nullptr);

} // namespace cwe
