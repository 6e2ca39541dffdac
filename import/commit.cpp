// "I M P O R T": the ticked staged findings go to the Issue DB (when asked)
// and to the Selection, and leave the staging table.
#include "app/busycursor.h"
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "editor/selection.h"
#include "store/database.h"
#include "store/issuedb.h"

#include <QDebug>
#include <QFile>
#include <QListWidgetItem>
#include <QSet>
#include <QSignalBlocker>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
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
            qDebug().noquote() << "commit: " + m_error;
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
void selectionStep(const QSqlDatabase &db, const QStringList &titles, QStringList *inserted,
                   QStringList *toScope)
{
    QSqlQuery query(db);
    for (const QString &title : titles) {
        // Asked inside the transaction, so a title inserted a moment ago by
        // this commit counts. Present also when the lookup itself fails.
        bool present = true;
        if (store::exec(query, QStringLiteral("SELECT * FROM selected WHERE title = ?"), {title}))
            present = query.next();
        if (selection::writeRow(db, QStringLiteral("import"), title, present, {}, toScope))
            *inserted << title;
        store::exec(query, QStringLiteral("DELETE FROM import WHERE title = ?"), {title});
    }
}

// The staged rows of the titles, in order, as the Issue DB takes them (no
// keywords). A title without a staged row brings empty texts.
QList<store::IssueRow> stagedRows(QSqlQuery &query, const QStringList &titles)
{
    QList<store::IssueRow> rows;
    for (const QString &title : titles) {
        QStringList staged(6);
        if (store::exec(query, QStringLiteral("SELECT * FROM import WHERE title = ?"), {title}) &&
            query.next()) {
            for (int column = 1; column <= 6; ++column)
                staged[column - 1] = query.value(column).toString();
        }
        store::IssueRow row;
        row.title = title;
        row.desc = staged[0];
        row.recomm = staged[1];
        row.refern = staged[2];
        row.severity = staged[3];
        row.cvssval = staged[4];
        row.cvssstr = staged[5];
        row.keywords = QStringLiteral("");
        rows << row;
    }
    return rows;
}

} // namespace

void Scrivane::on_btImportMain_clicked()
{
    QStringList commitList;
    for (int i = 0; i < ui->listParseIssue->count(); ++i) {
        const QListWidgetItem *item = ui->listParseIssue->item(i);
        if (item->checkState() != Qt::Unchecked)
            commitList << item->text();
    }

    // One connection and one transaction for the whole commit; the window
    // follows once it is written.
    QStringList inserted;
    QStringList toScope;
    // Nothing of the commit is stored unless the whole transaction is; the
    // findings then stay staged and listed for another try.
    bool stored = true;
    QString failure;
    if (!commitList.isEmpty()) {
        const BusyCursor busy;
        Transaction transaction(issueDbPath);
        if (!transaction.isOpen() && ui->cbImport2IssDb->isChecked()) {
            QStringList shown;
            for (int i = 0; i < commitList.size(); ++i)
                shown << QStringLiteral("-1");
            qDebug().noquote() << "status list: " + shown.join(QStringLiteral(" + "));
        }
        if (transaction.isOpen()) {
            QSqlQuery query(transaction.database());
            bool issueDbWritten = true;
            if (ui->cbImport2IssDb->isChecked()) {
                using store::Existing;
                const Existing choice = ui->rbImportOwIssues->isChecked()   ? Existing::Overwrite
                                        : ui->rbImportMrIssues->isChecked() ? Existing::Merge
                                                                            : Existing::Discard;
                // The local Issue DB is written in this commit's transaction;
                // a server's in one transaction of its own, before this one.
                store::ServerSettings server;
                const bool onServer = store::currentServer(&server);
                store::IssueDb issueDb = onServer ? store::IssueDb(server)
                                                  : store::IssueDb::onDatabase(transaction.database());
                issueDbWritten = issueDb.importFindings(stagedRows(query, commitList), choice,
                                                        nullptr, &failure);
            }
            // Titles whose local Issue DB step failed still join the Selection;
            // a server that refused the import stops the whole commit.
            if (issueDbWritten)
                selectionStep(transaction.database(), commitList, &inserted, &toScope);
            stored = issueDbWritten && transaction.commit();
        } else {
            stored = transaction.commit();
        }
        if (!stored) {
            if (failure.isEmpty())
                failure = transaction.error();
            inserted.clear();
            toScope.clear();
        }
    }

    addEntriesToScope(toScope);
    {
        // A new viewer row shows its issue as it is added; of a whole import
        // only the last one stays on screen, so render just that one.
        const QSignalBlocker blocker(ui->treeViewerIssues);
        for (const QString &title : std::as_const(inserted)) {
            selectionTitles << title;
            ui->listExportIssue->addItem(title);
            addViewerRow(title);
        }
    }
    if (!inserted.isEmpty())
        renderIssue(inserted.last());
    if (!inserted.isEmpty())
        statusBar()->showMessage(QStringLiteral("Added issue: '") + inserted.last() +
                                 QStringLiteral("' to selection ..."));
    if (stored) {
        for (const QString &title : std::as_const(commitList))
            importTitles.removeOne(title);
    } else {
        statusBar()->showMessage(QStringLiteral("Import to selection failed: ") + failure);
    }

    refreshImportList(importTitles, Qt::Unchecked);
    updateSelectionCounter();
    updateImportCounter();
}
