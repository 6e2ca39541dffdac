#pragma once

#include "import/detect.h"
#include "import/stagefile.h"
#include "store/findingstatus.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

// A retest: a later scan imported into a working folder whose Selection is
// committed. Each finding and host entry of the Selection is matched with the
// findings the scan stages (by title, or by the scanner's own id so that a
// renamed write-up is still found) and marked: Still present, Not found
// (status Fixed, unless the tester has set a status other than Open), Not
// rescanned (its host is not in the scan: left as it was) or New (what the
// Selection did not have: committed as any import is, status Open). Nothing
// is deleted; earlier statuses stay as history. The window and
// `tessivar import --retest` both run retest().
namespace import {

struct RetestFile
{
    FileType type;
    QString path;
    QString shownName; // as the user named it, for messages
};

// How many were marked so.
struct RetestCounts
{
    int stillPresent = 0;
    int notFound = 0;
    int added = 0;
    int notRescanned = 0;
};

struct RetestResult
{
    enum class Failure { None, NoSelection, Input, Database };
    Failure failure = Failure::None;
    QString failedFile; // the file (Input) or database (Database) that failed
    QString error;
    QList<ParseResult> parsed;      // one per file, in order
    RetestCounts entries;           // host entries (a finding without any counts once)
    RetestCounts findings;          // findings as a whole
    QList<store::StatusEntry> marks; // every entry marked, finding-wide ones host empty
};

// Stages `files` into the emptied table import of `dbPath`, matches, commits
// what is new and sets the statuses dated `date`. Without a committed
// Selection it refuses and stages nothing; a file that cannot be staged
// leaves the staging table empty and the Selection as it was.
RetestResult retest(const QString &dbPath, const QList<RetestFile> &files, const QDate &date,
                    const Progress &progress = {});

} // namespace import
