// "I M P O R T": the ticked staged findings go to the Issue DB (when asked)
// and to the Selection, and leave the staging table.
#include "import/commit.h"

#include "app/busycursor.h"
#include "app/progressdialog.h"
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "editor/scope.h"
#include "editor/selection.h"
#include "store/database.h"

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

QString quoted(const QSqlQuery &query, bool ok)
{
    return QLatin1Char('"') + (ok ? QString() : query.lastError().text()) + QLatin1Char('"');
}

// addToSelection("import", title) for one title after another, in the
// commit's own transaction, each followed by the title's deletion from table
// import. Collects the titles that joined the Selection and the host entries
// that go to the scope, in order.
// False when the progress callback cancelled.
bool selectionStep(const QSqlDatabase &db, const QStringList &titles, QStringList *inserted,
                   QStringList *toScope, const import::Progress &progress)
{
    QSqlQuery query(db);
    qint64 done = 0;
    for (const QString &title : titles) {
        if (progress && !progress(done++, titles.size()))
            return false;
        // Asked inside the transaction, so a title inserted a moment ago by
        // this commit counts. Present also when the lookup itself fails.
        bool present = true;
        if (store::exec(query, QStringLiteral("SELECT * FROM selected WHERE title = ?"), {title}))
            present = query.next();
        if (selection::writeRow(db, QStringLiteral("import"), title, present, {}, toScope))
            *inserted << title;
        store::exec(query, QStringLiteral("DELETE FROM import WHERE title = ?"), {title});
    }
    return !progress || progress(done, titles.size());
}

// The Issue DB step: new titles become entries, known ones are left alone,
// merged or overwritten. Whether each title is known is asked for all of them
// before anything is written; a lookup that fails counts as known.
} // namespace

namespace import {

void writeToIssueDb(const QSqlDatabase &stagingDb, const QSqlDatabase &issueDb,
                    const QStringList &titles, Existing choice)
{
    QSqlQuery query(issueDb);
    QSqlQuery staging(stagingDb);
    QList<int> answers;
    QStringList shown;
    for (const QString &title : titles) {
        int answer = -1;
        if (store::exec(query, QStringLiteral("SELECT title FROM issues WHERE title = ?"), {title}))
            answer = query.next() ? 1 : 0;
        answers << answer;
        shown << QString::number(answer);
    }
    qDebug().noquote() << "status list: " + shown.join(QStringLiteral(" + "));

    const QString update = QStringLiteral("UPDATE issues SET desc=?, recomm=?, refern=?, severity=?, "
                                          "cvssval=?, cvssstr=? WHERE title=?");
    // A title listed twice (after a rename onto another staged title) is
    // written once: a second insert would duplicate the entry, a second merge
    // would repeat the staged text in it.
    QSet<QString> written;
    for (int i = 0; i < titles.size(); ++i) {
        const QString &title = titles.at(i);
        if (written.contains(title))
            continue;
        written.insert(title);
        QStringList staged(6);
        if (store::exec(staging, QStringLiteral("SELECT * FROM import WHERE title = ?"), {title}) &&
            staging.next()) {
            for (int column = 1; column <= 6; ++column)
                staged[column - 1] = staging.value(column).toString();
        }
        staging.finish();
        if (answers.at(i) == 0) {
            qDebug().noquote() << "in insert";
            const bool ok = store::exec(
                query,
                QStringLiteral("INSERT INTO issues (title, desc, recomm, refern, severity, cvssval, "
                               "cvssstr, keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {title, staged[0], staged[1], staged[2], staged[3], staged[4], staged[5],
                 QString(QLatin1String(""))});
            qDebug().noquote() << "insert2issdb: " + quoted(query, ok);
        } else if (choice == Existing::Overwrite) {
            qDebug().noquote() << "in overwrite";
            const bool ok = store::exec(query, update,
                                        {staged[0], staged[1], staged[2], staged[3], staged[4],
                                         staged[5], title});
            qDebug().noquote() << "update2issdb: " + quoted(query, ok);
        } else if (choice == Existing::Merge) {
            // The imported wording first, the Issue DB entry's own after it.
            QStringList own(3);
            if (store::exec(query, QStringLiteral("SELECT desc, recomm, refern FROM issues WHERE title = ?"),
                            {title}) &&
                query.next()) {
                for (int column = 0; column < 3; ++column)
                    own[column] = query.value(column).toString();
            }
            qDebug().noquote() << "in merge";
            const QChar nl = QLatin1Char('\n');
            const bool ok = store::exec(query, update,
                                        {staged[0] + nl + own[0], staged[1] + nl + own[1],
                                         staged[2] + nl + own[2], staged[3], staged[4], staged[5],
                                         title});
            qDebug().noquote() << "merge2issdb: " + quoted(query, ok);
        }
    }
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
            qDebug().noquote() << "status list: " + shown.join(QStringLiteral(" + "));
        }
        bool complete = false;
        if (transaction.isOpen()) {
            if (toIssueDb)
                writeToIssueDb(transaction.database(), transaction.database(), titles, *toIssueDb);
            // Titles whose Issue DB step failed still join the Selection.
            complete = selectionStep(transaction.database(), titles, &result.inserted, &toScope,
                                     progress);
            result.cancelled = !complete;
            if (complete) {
                // The scope file of after the commit is stored with it, so
                // the two cannot part (see scope::recordScopeFile).
                addition = scope::planAddition(toScope);
                QString error;
                if (!addition.added.isEmpty() &&
                    !scope::recordScopeFile(transaction.database(), addition.content, &error)) {
                    qDebug().noquote() << "commit: " + error;
                    complete = false;
                }
            }
        }
        result.stored = complete && transaction.commit();
        if (!result.stored)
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
            qDebug().noquote() << "scope: " + error;
    }
    return result;
}

} // namespace import

void Scrivane::on_btImportMain_clicked()
{
    QStringList commitList;
    for (int i = 0; i < ui->listParseIssue->count(); ++i) {
        const QListWidgetItem *item = ui->listParseIssue->item(i);
        if (item->checkState() != Qt::Unchecked)
            commitList << item->text();
    }

    std::optional<import::Existing> toIssueDb;
    if (ui->cbImport2IssDb->isChecked()) {
        toIssueDb = ui->rbImportOwIssues->isChecked()   ? import::Existing::Overwrite
                    : ui->rbImportMrIssues->isChecked() ? import::Existing::Merge
                                                        : import::Existing::Discard;
    }
    import::CommitResult result;
    {
        const BusyCursor busy;
        WorkProgress progress(this, QStringLiteral("Importing the ticked findings ..."));
        result = import::commit(issueDbPath, commitList, toIssueDb, progress.callback());
    }

    for (const QString &entry : std::as_const(result.scopeAdded))
        editor::addTickable(ui->listEdtScope, entry, Qt::Unchecked);
    {
        // A new viewer row shows its issue as it is added; of a whole import
        // only the last one stays on screen, so render just that one.
        const QSignalBlocker blocker(ui->treeViewerIssues);
        for (const QString &title : std::as_const(result.inserted)) {
            selectionTitles << title;
            ui->listExportIssue->addItem(title);
            addViewerRow(title);
        }
    }
    if (!result.inserted.isEmpty())
        renderIssue(result.inserted.last());
    if (!result.inserted.isEmpty())
        statusBar()->showMessage(QStringLiteral("Added issue: '") + result.inserted.last() +
                                 QStringLiteral("' to selection ..."));
    if (result.stored) {
        for (const QString &title : std::as_const(commitList))
            importTitles.removeOne(title);
    } else if (result.cancelled) {
        // Nothing moved: the findings stay staged, ticked as they were.
        statusBar()->showMessage(QStringLiteral("Import to selection cancelled: nothing moved"));
        return;
    } else {
        statusBar()->showMessage(QStringLiteral("Import to selection failed: ") + result.error);
    }

    refreshImportList(importTitles, Qt::Unchecked);
    updateSelectionCounter();
    updateImportCounter();
}
