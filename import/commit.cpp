// "I M P O R T": the ticked staged findings go to the Issue DB (when asked)
// and to the Selection, and leave the staging table.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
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

// What addToSelection("import", title) does in the database for one title
// after another, each followed by the title's deletion from table import.
// Collects the titles that joined the Selection and the host entries that go
// to the scope, in order.
void selectionStep(QSqlQuery &query, const QStringList &titles, QStringList *inserted,
                   QStringList *toScope)
{
    auto hostsAndInfo = [&](const QString &table, const QString &title, bool *found) {
        *found = store::exec(query,
                             QLatin1String("SELECT affips, addlinfo FROM ") + table +
                                 QLatin1String(" WHERE title = ?"),
                             {title}) &&
                 query.next();
        return *found ? QStringList{query.value(0).toString(), query.value(1).toString()}
                      : QStringList{QString(), QString()};
    };
    for (const QString &title : titles) {
        // Present when found, or when the lookup itself fails.
        bool present = true;
        if (store::exec(query, QStringLiteral("SELECT * FROM selected WHERE title = ?"), {title}))
            present = query.next();
        if (present) {
            qDebug().noquote() << "present in selection. updating";
            bool found = false;
            const QStringList stored = hostsAndInfo(QStringLiteral("selected"), title, &found);
            QString hosts = stored.at(0);
            QString info = stored.at(1);
            const QStringList staged = hostsAndInfo(QStringLiteral("import"), title, &found);
            if (found) {
                info = staged.at(1);
                const QStringList entries = hosts.split(QLatin1Char('\n'));
                const QSet<QString> known(entries.begin(), entries.end());
                const QStringList lines = staged.at(0).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                const bool allKnown = std::all_of(lines.cbegin(), lines.cend(), [&](const QString &line) {
                    return known.contains(line);
                });
                if (!allKnown) {
                    hosts += QLatin1Char('\n') + staged.at(0);
                    *toScope << lines;
                }
            }
            store::exec(query, QStringLiteral("UPDATE selected SET affips=?, addlinfo=? WHERE title=?"),
                        {hosts, info, title});
        } else {
            QVariantList values{title};
            for (int i = 0; i < 8; ++i)
                values << QString();
            if (store::exec(query, QStringLiteral("SELECT * FROM import WHERE title = ?"), {title}) &&
                query.next()) {
                for (int i = 1; i <= 8; ++i)
                    values[i] = query.value(i).toString();
            }
            *toScope << values.at(7).toString().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            store::exec(query,
                        QStringLiteral("INSERT INTO selected (title, descp, recomm, refern, severity, "
                                       "cvssval, cvssstr, affips, addlinfo) VALUES (?, ?, ?, ?, ?, ?, "
                                       "?, ?, ?)"),
                        values);
            *inserted << title;
        }
        store::exec(query, QStringLiteral("DELETE FROM import WHERE title = ?"), {title});
    }
}

enum class Existing { Discard, Merge, Overwrite };

// The Issue DB step: new titles become entries, known ones are left alone,
// merged or overwritten. Whether each title is known is asked for all of them
// before anything is written; a lookup that fails counts as known.
void issueDbStep(QSqlQuery &query, const QStringList &titles, Existing choice)
{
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
    QSet<QString> inserted;
    for (int i = 0; i < titles.size(); ++i) {
        const QString &title = titles.at(i);
        QStringList staged(6);
        if (store::exec(query, QStringLiteral("SELECT * FROM import WHERE title = ?"), {title}) &&
            query.next()) {
            for (int column = 1; column <= 6; ++column)
                staged[column - 1] = query.value(column).toString();
        }
        // A title listed twice (after a rename) is inserted once.
        if (answers.at(i) == 0 && !inserted.contains(title)) {
            qDebug().noquote() << "in insert";
            const bool ok = store::exec(
                query,
                QStringLiteral("INSERT INTO issues (title, desc, recomm, refern, severity, cvssval, "
                               "cvssstr, keywords) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                {title, staged[0], staged[1], staged[2], staged[3], staged[4], staged[5], QString()});
            qDebug().noquote() << "insert2issdb: " + quoted(query, ok);
            inserted.insert(title);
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

} // namespace

// addToScope for each entry in order, with the scope file read once.
void Scrivane::addToScopeAll(const QStringList &entries)
{
    if (entries.isEmpty())
        return;
    QSet<QString> inScope;
    {
        QFile file(QStringLiteral("scope.txt"));
        if (file.open(QIODevice::ReadOnly)) {
            QByteArray bytes = file.readAll();
            const int zero = bytes.indexOf('\0');
            if (zero >= 0)
                bytes.truncate(zero);
            for (const QString &line : QString::fromLocal8Bit(bytes).split(QLatin1Char('\n')))
                inScope.insert(line.simplified());
        }
    }
    QStringList added;
    for (const QString &entry : entries) {
        const QString key = entry.simplified();
        if (key.isEmpty())
            continue;
        if (inScope.contains(key)) {
            qDebug().noquote() << "Already in scope";
            continue;
        }
        inScope.insert(key);
        added << entry;
    }
    if (added.isEmpty())
        return;
    QFile file(QStringLiteral("scope.txt"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        QByteArray bytes;
        for (const QString &entry : std::as_const(added))
            bytes += entry.toLocal8Bit() + '\n';
        file.write(bytes);
    }
    // The list keeps itself sorted: sort once, after all items are in.
    QListWidget *list = ui->listEdtScope;
    const bool sorting = list->isSortingEnabled();
    list->setSortingEnabled(false);
    list->setUpdatesEnabled(false);
    for (const QString &entry : std::as_const(added))
        editor::addTickable(list, entry, Qt::Unchecked);
    if (sorting) {
        list->sortItems(Qt::AscendingOrder);
        list->setSortingEnabled(true);
    }
    list->setUpdatesEnabled(true);
}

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
    if (!commitList.isEmpty()) {
        Transaction transaction(issueDbPath);
        if (!transaction.isOpen() && ui->cbImport2IssDb->isChecked()) {
            QStringList shown;
            for (int i = 0; i < commitList.size(); ++i)
                shown << QStringLiteral("-1");
            qDebug().noquote() << "status list: " + shown.join(QStringLiteral(" + "));
        }
        if (transaction.isOpen()) {
            QSqlQuery query(transaction.database());
            if (ui->cbImport2IssDb->isChecked()) {
                const Existing choice = ui->rbImportOwIssues->isChecked()   ? Existing::Overwrite
                                        : ui->rbImportMrIssues->isChecked() ? Existing::Merge
                                                                            : Existing::Discard;
                issueDbStep(query, commitList, choice);
            }
            // Titles whose Issue DB step failed still join the Selection.
            selectionStep(query, commitList, &inserted, &toScope);
        }
    }

    addToScopeAll(toScope);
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
    for (const QString &title : std::as_const(commitList))
        importTitles.removeOne(title);

    refreshImportList(importTitles, Qt::Unchecked);
    updateSelectionCounter();
    updateImportCounter();
}
