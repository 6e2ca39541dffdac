#pragma once

#include "import/stagefile.h"
#include "store/issuedb.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Committing staged findings, without a window: "I M P O R T" on the Import
// tab and `tessivar import --commit` both run commit().
namespace import {

// What happens to a staged title that the Issue DB already holds.
using Existing = store::Existing;

// The Issue DB step of a commit, in one place: titles new to the Issue DB
// become entries with the staged texts (read from table import of
// `stagingDb`), known ones are left alone, merged or overwritten by `rule`.
// The Issue DB is the local one in `stagingDb`'s transaction, or the server
// when one is chosen. False with the reason when it refused the write.
bool writeToIssueDb(const QSqlDatabase &stagingDb, const QStringList &titles, Existing rule,
                    QString *error);

struct CommitResult
{
    bool stored = false;    // the whole commit is in issues.db and scope.txt
    bool cancelled = false; // stopped by the progress callback; nothing moved
    QString error;          // why it was not stored
    QStringList inserted;   // titles that joined the Selection as new rows
    QStringList scopeAdded; // entries added to scope.txt
};

// Moves the staged `titles` of issues.db at `dbPath` into the Selection
// (addToSelection("import", ...) for each, scope included) and, when
// `toIssueDb` is set, into the Issue DB by that rule; each title then leaves
// table import. All of it happens, scope.txt included, or none of it.
// Progress counts titles.
CommitResult commit(const QString &dbPath, const QStringList &titles,
                    std::optional<Existing> toIssueDb, const Progress &progress = {});

} // namespace import
