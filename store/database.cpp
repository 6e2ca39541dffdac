#include "store/database.h"
#include "store/evidence.h"
#include "store/issuedb.h"

#include "base/logging.h"

#include <QDebug>
#include <QSqlRecord>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace store {

QStringList issueTables()
{
    return {QStringLiteral("issues"), QStringLiteral("selected"), QStringLiteral("import"),
            QStringLiteral("scope")};
}

QStringList columnsOf(const QString &table)
{
    if (table == QLatin1String("issues"))
        return {"title",   "desc",    "recomm",   "refern", "severity",
                "cvssval", "cvssstr", "keywords", "impact"};
    if (table == QLatin1String("selected") || table == QLatin1String("import"))
        return {"title",   "descp",   "recomm", "refern",   "severity",
                "cvssval", "cvssstr", "affips", "addlinfo", "impact"};
    if (table == QLatin1String("scope"))
        return {"entry"};
    return {};
}

QString createTableStatement(const QString &table, bool ifNotExists)
{
    QStringList columns;
    for (const QString &column : columnsOf(table)) {
        columns << (column == QLatin1String("title") ? column + QLatin1String(" TEXT NOT NULL")
                                                     : column + QLatin1String(" TEXT"));
    }
    return QStringLiteral("CREATE TABLE %1%2 (%3)")
        .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), table,
             columns.join(QLatin1String(", ")));
}

QSqlDatabase openDatabase(const QString &file)
{
    // Re-pointing the existing default connection has the effect of registering
    // it anew, without Qt's warning about a replaced connection.
    QSqlDatabase db;
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name) &&
        QSqlDatabase::database(name, false).driverName() == QLatin1String("QSQLITE")) {
        db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            db.close();
    } else {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    }
    db.setDatabaseName(file);
    db.open();
    return db;
}

void closeDatabase()
{
    const QString name = QLatin1String(QSqlDatabase::defaultConnection);
    if (QSqlDatabase::contains(name))
        QSqlDatabase::database(name, false).close();
}

Connection::Connection(const QString &file) : m_db(openDatabase(file)), m_open(m_db.isOpen()) {}

Connection::~Connection()
{
    m_db.close();
}

bool exec(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

bool readFailed(const QSqlQuery &query)
{
    return query.lastError().type() != QSqlError::NoError;
}

QString readError(const QSqlQuery &query)
{
    // The database's own words ("database disk image is malformed") without
    // the driver's "Unable to fetch row" after them.
    const QSqlError error = query.lastError();
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column)
{
    return db.record(table).contains(column);
}

bool addMissingColumns(const QSqlDatabase &db, const QString &table, QString *error)
{
    const QStringList wanted = columnsOf(table);
    const QSqlRecord record = db.record(table);
    QStringList present;
    for (int i = 0; i < record.count(); ++i)
        present << record.fieldName(i);
    // Only a table whose columns begin as ours do is grown: a column added
    // after them keeps every earlier position. Any other table is not ours
    // to change.
    if (present.isEmpty() || present.size() >= wanted.size() ||
        present != wanted.mid(0, present.size()))
        return true;
    QSqlQuery query(db);
    for (const QString &column : wanted.mid(present.size())) {
        // Names from columnsOf() only; no value is part of the statement.
        if (!query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT").arg(table, column))) {
            if (error)
                *error = table + QStringLiteral(": ") + query.lastError().text();
            return false;
        }
    }
    return true;
}

int rowFound(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
             QString *error)
{
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!exec(query, statement, values)) {
        if (error)
            *error = query.lastError().text();
        return -1;
    }
    if (query.next())
        return 1;
    if (readFailed(query)) {
        if (error)
            *error = readError(query);
        return -1;
    }
    return 0;
}

bool ensureIssueTables(const QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    for (const QString &table : issueTables()) {
        if (!query.exec(createTableStatement(table, true))) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    for (const QString &table : issueTables()) {
        QString why;
        // A file that cannot be written (read-only, locked by another
        // program) keeps its tables as they are: reads do not need the new
        // columns, and the writes check for them (FindingRows, IssueDb).
        if (!addMissingColumns(db, table, &why))
            qCDebug(lcTessivar).noquote() << "columns not added: " + why;
    }
    return true;
}

void createNewDatabase(const QString &file)
{
    Connection connection(file);
    QSqlQuery query(connection.database());
    bool made = false;
    for (const QString &table :
         {QStringLiteral("issues"), QStringLiteral("selected"), QStringLiteral("import")})
        made = query.exec(createTableStatement(table, false)) || made;
    // An existing database stays as it was.
    if (made)
        ensureEvidenceTable(connection.database());
}

bool execSchema(const QSqlDatabase &db, const QStringList &statements, QString *error)
{
    QSqlQuery query(db);
    for (const QString &statement : statements) {
        if (!query.exec(statement)) {
            if (error)
                *error = query.lastError().text();
            return false;
        }
    }
    return true;
}

} // namespace store
