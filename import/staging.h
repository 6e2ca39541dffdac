#pragma once

#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Status-bar messages shared by every parser, and the state of one parse.
namespace import {

inline const QString kFileNotPresent = QStringLiteral("Import file not present ...");
inline const QString kCannotOpenXml = QStringLiteral("Unable to open xml document. Returning ...");
inline const QString kMalformedXml =
    QStringLiteral("Unable to load xml document for reading. Returning ...");

// True when every non-empty line of `hostEntry` is already one of `entries`
// (whole-entry, case-sensitive). An empty host entry counts as present.
bool hostEntryPresent(const QSet<QString> &entries, const QString &hostEntry);

// What a parse knows about one staged title, so that merging a host needs
// neither a read nor a re-split of the whole host list.
struct StagedRow
{
    bool exists = false;       // a row with this title is in table import
    bool known = false;        // the title is on the import title list
    QString affips;            // host list as it stands (or will once written)
    QString addlinfo;          // additional information as read
    QSet<QString> entries;     // affips split at "\n"
    bool dirty = false;        // affips changed since it was read or inserted
    bool writeAddlinfo = false; // write addlinfo back beside affips
};

// One parse: a private connection with one open transaction, the title list as
// it was before the parse, and the index of staged titles.
struct Staging
{
    QString connectionName;
    QSqlDatabase db;
    bool open = false;
    QStringList titlesBefore;
    QSet<QString> known;            // titles of the import title list
    QHash<QString, StagedRow> rows; // titles read or staged during the parse
    QStringList dirtyTitles;        // in the order they first changed
};

} // namespace import
