#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class QSqlDatabase;

// Building scope entries ("10.0.0.1 :443/tcp") from what the user types or
// chooses. Each step takes text and returns entries; the window adds them.
namespace scope {

// An entry for one line of an address list file, or an empty text when the
// line is too short to be an address. A bare host gets " :443/tcp", a line
// with a port but no protocol gets "/tcp".
QString listLineEntry(const QByteArray &line);

// One entry per address from start to end, which must be IPv4 addresses that
// share their first three sections. On bad input the result is empty and
// `error` says what is wrong; an end below the start also yields an error.
QStringList rangeEntries(const QString &start, const QString &end, const QString &port,
                         const QString &protocol, QString *error);

// One entry per port listed for each host that is up in an Nmap XML report,
// in document order, the host's IPv4 address preferred over its IPv6 one.
// Not well-formed XML, or another kind of document, gives no entries and an
// error text.
QStringList nmapEntries(const QByteArray &xml, QString *error);

// A replacement typed without a port gets the default " :443/tcp".
QString withDefaultPort(const QString &text);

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
