#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// The scope of the working folder: scope.txt and its journal in issues.db.
namespace scope {

// -- scope.txt ------------------------------------------------------------------
// The file is only ever replaced whole, through a temporary file renamed over
// it, so a crash leaves the old list or the new one, never a part of either.

inline const QString kScopeFile = QStringLiteral("scope.txt");
// scope.txt is read whole; a scope of some hundred thousand entries fits many
// times over.
inline constexpr qint64 kScopeFileLimit = 64 * 1024 * 1024;

// Entries added to the scope, as one line each.
QByteArray fileContent(const QStringList &entries);

// What adding `entries` to scope.txt does: the entries that are not lines of
// the file yet (nor earlier ones of the same batch, as if each were added on
// its own) and the file's content afterwards.
struct Addition
{
    QStringList added;
    QByteArray content;
};
Addition planAddition(const QStringList &entries);
// The same over a file content given as `stored`.
Addition additionTo(const QByteArray &stored, const QStringList &entries);

// Replaces scope.txt by `content`. False with the reason when it could not.
bool writeScopeFile(const QByteArray &content, QString *error = nullptr);

// A commit changes issues.db and scope.txt together. The new scope.txt is
// recorded in issues.db (table scopejournal) inside the commit's own
// transaction, and written out once that transaction is stored; the record
// goes when the file is in place. A crash in between leaves the record,
// and the next start of the program (window or command line) finishes the
// write with recoverScopeFile, so the two files always end up in step.
bool recordScopeFile(const QSqlDatabase &db, const QByteArray &content, QString *error = nullptr);
// Empties table scope of the working folder's database (Close Session).
bool clearScopeTable(const QSqlDatabase &db);

// Writes the recorded content to scope.txt and drops the record; true when
// nothing is left to do.
bool applyRecordedScopeFile(const QString &dbPath, QString *error = nullptr);

} // namespace scope
