#include "store/database.h"
#include "store/evidence.h"
#include "store/issuedb.h"

#include <QDebug>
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
        return {"title", "desc", "recomm", "refern", "severity", "cvssval", "cvssstr", "keywords"};
    if (table == QLatin1String("selected") || table == QLatin1String("import"))
        return {"title",    "descp",   "recomm", "refern",  "severity",
                "cvssval", "cvssstr", "affips", "addlinfo"};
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

} // namespace store
