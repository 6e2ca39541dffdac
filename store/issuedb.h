#pragma once

#include "store/attachments.h"
#include "store/issue.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

// The Issue DB (table `issues`) on either of its two homes: the working
// folder's SQLite file or a PostgreSQL server the whole team shares. The same
// bound-value statements run on both; the few that differ by dialect are
// chosen here and nowhere else. Local tables (selected, import, scope) never
// go through this layer.
namespace store {

// Where a PostgreSQL Issue DB is. The password is not part of it: it comes
// from libpq's own sources or is asked once per run and kept in memory.
struct ServerSettings
{
    QString host;
    int port = 5432;
    QString database;
    QString user;
    QString sslMode = QStringLiteral("prefer");

    // "PostgreSQL server USER@HOST:PORT/DATABASE", for messages.
    QString describe() const;
    bool operator==(const ServerSettings &other) const;
};

// The SSL modes libpq knows, in the order the Settings tab lists them.
QStringList sslModes();

// Reads "postgresql://USER@HOST:PORT/DATABASE" (port optional, 5432). A
// password in the URL is refused: it would end up in shell history.
bool parseServerUrl(const QString &url, ServerSettings *server, QString *error);

// The remembered choice (QSettings keys issuedb/...), never a password.
bool serverChosen();
ServerSettings savedServer();
void saveChoice(bool useServer, const ServerSettings &server);

// Selects the server named by `url` for the rest of this run, whatever the
// Settings tab remembers; nothing is written to the user's settings.
bool useServerForRun(const QString &url, QString *error);
// Keeps this run to the working folder's issues.db, whatever the Settings tab
// remembers (the command line without --issue-db).
void useLocalForRun();
// Back to the remembered choice (used by tests).
void clearRunOverride();
// The server to use now, when one is chosen (run override first).
bool currentServer(ServerSettings *server);

// Asked for the password when libpq's sources gave none and the server wants
// one; answers false when the user cancels. Set by the window.
using PasswordPrompt = std::function<bool(const QString &where, QString *password)>;
void setPasswordPrompt(PasswordPrompt prompt);
// Forgets the password kept for this run (tests, a changed server).
void forgetPassword();

// A row of table `issues`: the issue's texts in their columns (desc, recomm,
// refern, severity, cvssval, cvssstr, impact) and the keywords. The table has
// no host or additional information columns: `hosts` and `additionalInfo`
// stay empty and are never written.
struct IssueRow : Issue
{
    QString keywords;
    // Server only: who changed the row last, when, and its version, which an
    // update must still find to write.
    QString changedBy;
    QDateTime changedAt;
    qint64 version = 0;
};

enum class Existing { Discard, Merge, Overwrite };

struct ImportCounts
{
    int added = 0;
    int merged = 0;
    int overwritten = 0;
    int skipped = 0;
};

enum class WriteResult {
    Done,
    Exists,   // add: the title is already there (maybe added by a colleague meanwhile)
    Conflict, // update: the row changed since it was loaded; `current` holds it now
    Missing,  // update: no row with that title
    Failed    // the statement or the connection failed; error says why
};

enum class SearchField { Title, Keywords, Description, Recommendation, Impact };

class IssueDb
{
public:
    // The Issue DB as configured now: the server when one is chosen, else
    // `localFile`.
    static IssueDb current(const QString &localFile);

    // The Issue DB in a local SQLite file, opened on a private connection.
    explicit IssueDb(const QString &localFile);
    // The Issue DB on a server, on the named connection; the connection stays
    // open between actions and is checked (and reopened) on each open().
    explicit IssueDb(const ServerSettings &server,
                     const QString &connectionName = QStringLiteral("tessivar-issuedb-server"));
    // The Issue DB inside a SQLite connection the caller opened (and whose
    // transaction it owns).
    static IssueDb onDatabase(const QSqlDatabase &db);
    ~IssueDb();
    IssueDb(IssueDb &&other) noexcept;
    IssueDb(const IssueDb &) = delete;
    IssueDb &operator=(const IssueDb &) = delete;
    IssueDb &operator=(IssueDb &&) = delete;

    bool isServer() const { return m_server; }
    // The local file or "PostgreSQL server USER@HOST:PORT/DATABASE".
    QString describe() const;
    QSqlDatabase database() const { return m_db; }

    // Connects (asking for the password when needed) and creates the table
    // when it is missing. A table made before the impact column is given it
    // (at its end); rows and other columns are never altered.
    bool open(QString *error = nullptr);
    // Whether the table has the impact column, known once open() found the
    // table. Without it (a server that does not let this user alter its
    // table) rows read and write without an impact, and a write that carries
    // an impact text is refused whole, with the reason, rather than lose it.
    bool hasImpactColumn() const;

    // 1 present, 0 absent, -1 failure.
    int exists(const QString &title, QString *error = nullptr);
    // false with an empty error: no such title.
    bool fetch(const QString &title, IssueRow *row, QString *error = nullptr);
    WriteResult add(const IssueRow &row, QString *error = nullptr);
    // Writes every text column but the title. With `expectedVersion` > 0 (the
    // server) only when the row still has that version; `current` then gets
    // the row as it is now.
    WriteResult update(const IssueRow &row, qint64 expectedVersion, IssueRow *current,
                       QString *error = nullptr);
    // Some columns (desc, recomm, refern, cvssval, impact, ...), same rule as
    // update.
    WriteResult updateColumns(const QString &title, const QList<QPair<QString, QString>> &values,
                              qint64 expectedVersion, IssueRow *current, QString *error = nullptr);
    WriteResult updateColumn(const QString &title, const QString &column, const QString &text,
                             qint64 expectedVersion, IssueRow *current, QString *error = nullptr)
    {
        return updateColumns(title, {{column, text}}, expectedVersion, current, error);
    }
    // The write-up and its attachments.
    bool remove(const QString &title, QString *error = nullptr);

    // The evidence kept with a write-up (table issue_attachments, tied to
    // the write-up by its title), in order; none without the table.
    std::optional<QList<Attachment>> attachments(const QString &title, QString *error = nullptr);
    // Replaces the write-up's attachments with `attachments`, all or none;
    // each is checked first (checkAttachment). The write-up must be there.
    bool setAttachments(const QString &title, const QList<Attachment> &attachments,
                        QString *error = nullptr);
    // Titles whose field matches `text` anywhere, as SQLite's LIKE does: ASCII
    // letters fold case, "%" and "_" are wildcards, everything else literal.
    QStringList search(SearchField field, const QString &text, bool *ok,
                       QString *error = nullptr);
    // Writes `rows` by title in one transaction (or in the caller's, see
    // onDatabase): new titles are added, known ones merged, overwritten or
    // left as the rule says. Nothing is written unless everything is.
    bool importFindings(const QList<IssueRow> &rows, Existing rule, ImportCounts *counts,
                        QString *error = nullptr);
    QList<IssueRow> rows(bool *ok, QString *error = nullptr);
    // Every write-up and every attachment.
    bool clear(QString *error = nullptr);
    // Writes every row, with its attachments, into a new SQLite file (table
    // issues as a working folder's); fails when the file exists already.
    bool backupTo(const QString &file, QString *error = nullptr);
    // backupTo, then clear, in one transaction that keeps everybody else's
    // writes out in between: nothing is cleared that is not in the file.
    bool backupAndClear(const QString &file, QString *error = nullptr);

private:
    IssueDb() = default;
    QString failure(const QString &reason) const;
    bool connectServer(QString *error);
    bool ensureTable(QString *error);
    bool ensureAttachmentTable(QString *error);
    bool hasAttachmentTable() const;
    // Runs `work` in a transaction of its own, or in the caller's (onDatabase).
    bool inTransaction(const std::function<bool(QString *reason)> &work, QString *error);
    void addSearchIndexes();
    void checkImpactColumn();
    bool addServerImpactColumn(QString *why);

    QSqlDatabase m_db;
    QString m_connectionName;
    QString m_localFile;
    ServerSettings m_serverSettings;
    bool m_server = false;
    bool m_ownsConnection = false; // a private local connection removed afterwards
    bool m_borrowed = false;       // the caller's connection and transaction
    int m_impact = -1;             // the impact column: 1 there, 0 not, -1 not asked yet
};

// Copies every row of `from` into `to` in one transaction of `to`, merging by
// title with the rule, each with its attachments (merged by the same rule).
// Both must be open.
bool copyIssues(IssueDb &from, IssueDb &to, Existing rule, ImportCounts *counts, QString *error);

// Saving a finding as a write-up: the attachments of `title` in the working
// folder's Selection (else among the staged findings) replace those of the
// write-up in `db`. A title in neither leaves the write-up's as they are.
bool saveFindingAttachments(IssueDb &db, const QSqlDatabase &folder, const QString &title,
                            QString *error = nullptr);

// "issues-backup-yyyyMMdd-hhmmss.db" for the time given.
QString backupFileName(const QDateTime &when);

} // namespace store
