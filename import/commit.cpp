// "I M P O R T": the ticked staged findings go to the Issue DB (when asked)
// and to the Selection, and leave the staging table.
#include "import/commit.h"

#include "store/scope.h"
#include "store/database.h"
#include "store/workingtables.h"
#include "store/issuedb.h"
#include "base/logging.h"

#include <QFile>
#include <QListWidgetItem>
#include <QSet>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

const QString kCommitConnection = QStringLiteral("tessivar-commit");

// A private connection with one transaction, committed by commit() and
// rolled back when it goes away uncommitted. Private, so that nothing reached
// through the default connection in between can close it.
class Transaction
{
public:
    explicit Transaction(const QString &file)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCommitConnection);
        m_db.setDatabaseName(file);
        m_open = m_db.open() && m_db.transaction();
        if (!m_open)
            m_error = m_db.lastError().text();
    }
    ~Transaction()
    {
        if (m_open)
            m_db.rollback();
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kCommitConnection);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isOpen() const { return m_open; }
    const QSqlDatabase &database() const { return m_db; }
    // Whether everything written since the start is stored; error() says why not.
    bool commit()
    {
        if (!m_open)
            return false;
        if (!m_db.commit()) {
            m_error = m_db.lastError().text();
            qCDebug(lcTessivar).noquote() << "commit: " + m_error;
            return false;
        }
        m_open = false;
        return true;
    }
    QString error() const { return m_error; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
    QString m_error;
};

// addToSelection("import", title) for one title after another, in the
// commit's own transaction, each followed by the title's deletion from table
// import. Collects the titles that joined the Selection and the host entries
// that go to the scope, in order.
// False when the progress callback cancelled, or with the reason in `error`
// when the Selection could not be read.
bool selectionStep(const QSqlDatabase &db, const QStringList &titles, QStringList *inserted,
                   QStringList *toScope, const import::Progress &progress, QString *error)
{
    store::Selection selection(db);
    store::StagedFindings staged(db);
    qint64 done = 0;
    for (const QString &title : titles) {
        if (progress && !progress(done++, titles.size()))
            return false;
        // Asked inside the transaction, so a title inserted a moment ago by
        // this commit counts. Present also when the lookup itself fails.
        QString failed;
        const int found = selection.exists(title, &failed);
        // A title whose row could not be read would be added twice.
        if (found < 0 && selection.readStopped()) {
            *error = failed;
            return false;
        }
        const bool present = found != 0;
        if (selection.add(title, present, store::IssueSource::Staged, {}, toScope, error))
            *inserted << title;
        else if (!error->isEmpty())
            return false;
        staged.remove(title);
    }
    return !progress || progress(done, titles.size());
}

// The staged rows of the titles, in order, as the Issue DB takes them (no
// keywords). A title without a staged row brings empty texts.
// Empty with the reason in `error` when a staged row could not be read.
QList<store::IssueRow> stagedRows(store::StagedFindings &staging, const QStringList &titles,
                                  QString *error)
{
    QList<store::IssueRow> rows;
    for (const QString &title : titles) {
        QStringList staged(7);
        QString failed;
        const std::optional<QList<store::Issue>> found = staging.rows(title, true, &failed);
        if (!found && !staging.readStopped()) {
            // As before: a lookup that cannot run brings empty texts.
        } else if (!found) {
            *error = failed;
            return {};
        } else if (!found->isEmpty()) {
            const store::Issue &issue = found->first();
            staged = QStringList{issue.description, issue.recommendation, issue.references,
                                 issue.severity,    issue.score,          issue.vector,
                                 issue.impact};
        }
        store::IssueRow row;
        row.title = title;
        row.description = staged[0];
        row.recommendation = staged[1];
        row.references = staged[2];
        row.severity = staged[3];
        row.score = staged[4];
        row.vector = staged[5];
        row.impact = staged[6];
        row.keywords = QStringLiteral("");
        rows << row;
    }
    return rows;
}

} // namespace

namespace import {

bool writeToIssueDb(const QSqlDatabase &stagingDb, const QStringList &titles, Existing rule,
                    QString *error)
{
    QString readError;
    QList<store::IssueRow> rows;
    {
        store::StagedFindings staging(stagingDb);
        rows = stagedRows(staging, titles, &readError);
    }
    if (!readError.isEmpty()) {
        if (error)
            *error = readError;
        return false;
    }
    // The local Issue DB is written in the commit's own transaction; a
    // server's in one transaction of its own, before the commit's.
    store::ServerSettings server;
    store::IssueDb issueDb = store::currentServer(&server) ? store::IssueDb(server)
                                                           : store::IssueDb::onDatabase(stagingDb);
    return issueDb.importFindings(rows, rule, nullptr, error);
}

CommitResult commit(const QString &dbPath, const QStringList &titles,
                    std::optional<Existing> toIssueDb, const Progress &progress)
{
    CommitResult result;
    if (titles.isEmpty()) {
        result.stored = true;
        return result;
    }
    QStringList toScope;
    scope::Addition addition;
    {
        // One connection and one transaction for the whole commit.
        Transaction transaction(dbPath);
        if (!transaction.isOpen() && toIssueDb) {
            QStringList shown;
            for (int i = 0; i < titles.size(); ++i)
                shown << QStringLiteral("-1");
            qCDebug(lcTessivar).noquote() << "status list: " + shown.join(QStringLiteral(" + "));
        }
        bool complete = false;
        if (transaction.isOpen()) {
            // Titles whose local Issue DB step failed still join the
            // Selection; a server that refused the import stops the commit.
            bool issueDbWritten = true;
            if (toIssueDb)
                issueDbWritten =
                    writeToIssueDb(transaction.database(), titles, *toIssueDb, &result.error);
            if (issueDbWritten) {
                complete = selectionStep(transaction.database(), titles, &result.inserted,
                                         &toScope, progress, &result.error);
                result.cancelled = !complete && result.error.isEmpty();
            }
            if (complete) {
                // The scope file of after the commit is stored with it, so
                // the two cannot part (see scope::recordScopeFile).
                addition = scope::planAddition(toScope);
                QString error;
                if (!addition.added.isEmpty() &&
                    !scope::recordScopeFile(transaction.database(), addition.content, &error)) {
                    qCDebug(lcTessivar).noquote() << "commit: " + error;
                    complete = false;
                }
            }
        }
        result.stored = complete && transaction.commit();
        if (!result.stored && result.error.isEmpty())
            result.error = result.cancelled ? QStringLiteral("cancelled") : transaction.error();
    }
    if (!result.stored) {
        result.inserted.clear();
        return result;
    }
    if (!addition.added.isEmpty()) {
        // The database has it all: scope.txt follows, now or at the next start.
        QString error;
        if (scope::applyRecordedScopeFile(dbPath, &error))
            result.scopeAdded = addition.added;
        else
            qCDebug(lcTessivar).noquote() << "scope: " + error;
    }
    return result;
}

} // namespace import
