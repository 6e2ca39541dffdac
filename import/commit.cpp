// "I M P O R T": the ticked staged findings go to the Issue DB (when asked)
// and to the Selection, and leave the staging table.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "store/database.h"

#include <QDebug>
#include <QListWidgetItem>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QVariant>

namespace {

const QString kCommitConnection = QStringLiteral("tessivar-commit");

// A private connection with one transaction, committed when it goes away.
// Private, so that nothing reached through the default connection in between
// can close it.
class Transaction
{
public:
    explicit Transaction(const QString &file)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kCommitConnection);
        m_db.setDatabaseName(file);
        m_open = m_db.open() && m_db.transaction();
    }
    ~Transaction()
    {
        if (m_open && !m_db.commit()) {
            qDebug().noquote() << "commit: " + m_db.lastError().text();
            m_db.rollback();
        }
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kCommitConnection);
    }
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    bool isOpen() const { return m_open; }
    const QSqlDatabase &database() const { return m_db; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

QString quoted(const QSqlQuery &query, bool ok)
{
    return QLatin1Char('"') + (ok ? QString() : query.lastError().text()) + QLatin1Char('"');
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

    if (ui->cbImport2IssDb->isChecked()) {
        Transaction transaction(issueDbPath);
        // Whether each title is in the Issue DB, all asked before anything is
        // written; a lookup that fails counts as present.
        QList<int> answers;
        QStringList shown;
        {
            QSqlQuery query(transaction.database());
            for (const QString &title : std::as_const(commitList)) {
                int answer = -1;
                if (transaction.isOpen() &&
                    store::exec(query, QStringLiteral("SELECT title FROM issues WHERE title = ?"), {title}))
                    answer = query.next() ? 1 : 0;
                answers << answer;
                shown << QString::number(answer);
            }
        }
        qDebug().noquote() << "status list: " + shown.join(QStringLiteral(" + "));

        if (transaction.isOpen()) {
            QSqlQuery query(transaction.database());
            QSet<QString> inserted;
            for (int i = 0; i < commitList.size(); ++i) {
                const QString &title = commitList.at(i);
                QStringList staged(6);
                if (store::exec(query, QStringLiteral("SELECT * FROM import WHERE title = ?"), {title}) &&
                    query.next()) {
                    for (int column = 1; column <= 6; ++column)
                        staged[column - 1] = query.value(column).toString();
                }
                // A title listed twice (after a rename) is inserted once.
                const bool exists = answers.at(i) != 0 || inserted.contains(title);
                if (!exists) {
                    qDebug().noquote() << "in insert";
                    const bool ok = store::exec(
                        query,
                        QStringLiteral("INSERT INTO issues (title, desc, recomm, refern, severity, "
                                       "cvssval, cvssstr, keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                        {title, staged[0], staged[1], staged[2], staged[3], staged[4], staged[5],
                         QString()});
                    qDebug().noquote() << "insert2issdb: " + quoted(query, ok);
                    inserted.insert(title);
                } else if (ui->rbImportOwIssues->isChecked()) {
                    qDebug().noquote() << "in overwrite";
                    const bool ok = store::exec(
                        query,
                        QStringLiteral("UPDATE issues SET desc=?, recomm=?, refern=?, severity=?, "
                                       "cvssval=?, cvssstr=? WHERE title=?"),
                        {staged[0], staged[1], staged[2], staged[3], staged[4], staged[5], title});
                    qDebug().noquote() << "update2issdb: " + quoted(query, ok);
                } else if (ui->rbImportMrIssues->isChecked()) {
                    // The imported wording first, the Issue DB entry's own after it.
                    QStringList own(3);
                    if (store::exec(query,
                                    QStringLiteral("SELECT desc, recomm, refern FROM issues WHERE title = ?"),
                                    {title}) &&
                        query.next()) {
                        for (int column = 0; column < 3; ++column)
                            own[column] = query.value(column).toString();
                    }
                    qDebug().noquote() << "in merge";
                    const QChar nl = QLatin1Char('\n');
                    const bool ok = store::exec(
                        query,
                        QStringLiteral("UPDATE issues SET desc=?, recomm=?, refern=?, severity=?, "
                                       "cvssval=?, cvssstr=? WHERE title=?"),
                        {staged[0] + nl + own[0], staged[1] + nl + own[1], staged[2] + nl + own[2],
                         staged[3], staged[4], staged[5], title});
                    qDebug().noquote() << "merge2issdb: " + quoted(query, ok);
                }
            }
        }
    }

    // Each title joins the Selection while its staged row is still there; the
    // rows leave the staging table together afterwards.
    for (const QString &title : std::as_const(commitList)) {
        addToSelection(QStringLiteral("import"), title);
        importTitles.removeOne(title);
    }
    if (!commitList.isEmpty()) {
        Transaction transaction(issueDbPath);
        if (transaction.isOpen()) {
            QSqlQuery query(transaction.database());
            for (const QString &title : std::as_const(commitList))
                store::exec(query, QStringLiteral("DELETE FROM import WHERE title = ?"), {title});
        }
    }

    refreshImportList(importTitles, Qt::Unchecked);
    updateSelectionCounter();
    updateImportCounter();
}
