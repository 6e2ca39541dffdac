#pragma once

#include "import/stagefile.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Committing staged findings, without a window: "I M P O R T" on the Import
// tab and `tessivar import --commit` both run commit().
namespace import {

// What happens to a staged title that the Issue DB already holds.
enum class Existing { Discard, Merge, Overwrite };

// The Issue DB step of a commit, in one place: titles new to table `issues`
// of `issueDb` become entries with the staged texts (read from table import
// of `stagingDb`), known ones are left alone, merged or overwritten by
// `rule`. Both may be the same connection, as for the local issues.db.
void writeToIssueDb(const QSqlDatabase &stagingDb, const QSqlDatabase &issueDb,
                    const QStringList &titles, Existing rule);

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
