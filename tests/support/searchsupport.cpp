/*
 * Seeds SQLite files for the search tests and reads back the texts of a list widget. Both table
 * builders go through one helper that opens its own uniquely named connection, runs any setup
 * statements, then inserts every row with positional bind values inside one transaction before
 * closing and removing that connection. createLibraryDb creates its table first, while addIssues
 * relies on issues.db already holding table issues.
 */
#include "support/searchsupport.h"

#include <QListWidget>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QVariant>

namespace searchsupport {

namespace {

void insertRows(const QString &file, const QStringList &setup, const QString &insert,
                const QList<QStringList> &rows)
{
    // A fresh UUID as the connection name keeps this connection apart from the default one and
    // from any other connection open at the same time.
    const QString name = QUuid::createUuid().toString();
    {
        // The inner block destroys db and query before removeDatabase runs below, since Qt warns
        // when a connection that is still in use is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.open();
        QSqlQuery query(db);
        for (const QString &statement : setup)
            query.exec(statement);
        db.transaction();
        query.prepare(insert);
        // Each row's strings bind in order to the ? placeholders, so every row needs exactly as
        // many values as the insert has placeholders.
        for (const QStringList &row : rows) {
            for (const QString &value : row)
                query.addBindValue(value);
            query.exec();
        }
        db.commit();
        query.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

} // namespace

void createLibraryDb(const QList<QStringList> &entries, const QString &file)
{
    insertRows(file, {QStringLiteral("CREATE TABLE issues (title TEXT NOT NULL, text TEXT, refurl TEXT)")},
               QStringLiteral("INSERT INTO issues (title, text, refurl) VALUES (?, ?, ?)"), entries);
}

void addIssues(const QList<QStringList> &issues)
{
    insertRows(QStringLiteral("issues.db"), {},
               QStringLiteral("INSERT INTO issues (title, desc, recomm, keywords) VALUES (?, ?, ?, ?)"),
               issues);
}

QStringList itemTexts(QWidget *listWidget)
{
    QStringList texts;
    // A widget that is not a QListWidget, including a null one, yields an empty list.
    if (auto *list = qobject_cast<QListWidget *>(listWidget)) {
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
    }
    return texts;
}

} // namespace searchsupport
