/*
 * Connects the tests to the server named by a connection string in the environment. parseConnInfo
 * reads that string into settings, and withServer opens a private QPSQL connection under a unique
 * name, hands it to a callback and removes it again. pgExec runs statements through it,
 * pgTestServer makes sure a per-program database exists and returns settings pointing at it, and
 * pgDropIssues uses pgExec to clear the issue tables before a case.
 */
#include "support/pgsupport.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

namespace testsupport {

namespace {

bool parseConnInfo(const QString &text, store::ServerSettings *server)
{
    // Pairs are split on spaces and then at the first "=", so "host=/tmp port=5433 user=t
    // dbname=d" fills four fields, and a value keeps any further "=". Unknown keys are ignored,
    // and a non-numeric port becomes 0.
    for (const QString &pair : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        const QString value = pair.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            server->host = value;
        else if (key == QLatin1String("port"))
            server->port = value.toInt();
        else if (key == QLatin1String("user"))
            server->user = value;
        else if (key == QLatin1String("dbname"))
            server->database = value;
    }
    // Port is not required; only host, user and database must be non-empty.
    return !server->host.isEmpty() && !server->user.isEmpty() && !server->database.isEmpty();
}

template <typename Work> bool withServer(const store::ServerSettings &server, Work work,
                                         QString *error)
{
    // A fresh name per call keeps this connection apart from any other connection the program
    // holds.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setDatabaseName(server.database);
        db.setUserName(server.user);
        if (!db.open()) {
            if (error)
                *error = db.lastError().text();
        } else {
            // The callback gets the open connection and the same error pointer, and its answer
            // becomes the result.
            ok = work(db, error);
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

bool pgExec(const store::ServerSettings &server, const QStringList &statements, QString *error)
{
    return withServer(
        server,
        [&](QSqlDatabase &db, QString *err) {
            QSqlQuery query(db);
            // Statements run in order and stop at the first failure, whose message is prefixed
            // with the statement; earlier statements stay applied.
            for (const QString &statement : statements) {
                if (!query.exec(statement)) {
                    if (err)
                        *err = statement + QStringLiteral(": ") + query.lastError().text();
                    return false;
                }
            }
            return true;
        },
        error);
}

bool pgTestServer(const QString &database, store::ServerSettings *server, QString *error)
{
    store::ServerSettings cluster;
    // The first connection goes to the database named in the variable, since the test's own
    // database may not exist yet.
    if (!parseConnInfo(qEnvironmentVariable(kTestPgVariable), &cluster)) {
        if (error)
            *error = QStringLiteral("TESSIVAR_TEST_PG holds no host, user and dbname");
        return false;
    }
    const bool made = withServer(
        cluster,
        [&](QSqlDatabase &db, QString *err) {
            QSqlQuery query(db);
            // A failed prepare returns false without setting an error text.
            if (!query.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?")))
                return false;
            query.addBindValue(database);
            if (!query.exec()) {
                if (err)
                    *err = query.lastError().text();
                return false;
            }
            // An existing database is used as it is, so a second run keeps its tables.
            if (query.next())
                return true;
            // A name of the test's own, made of letters, digits and "_".
            if (!query.exec(QStringLiteral("CREATE DATABASE ") + database)) {
                if (err)
                    *err = query.lastError().text();
                return false;
            }
            return true;
        },
        error);
    if (!made)
        return false;
    *server = cluster;
    server->database = database;
    server->sslMode = QStringLiteral("disable");
    return true;
}

bool pgDropIssues(const store::ServerSettings &server, QString *error)
{
    // The attachments table is dropped first, and CASCADE also removes objects that still depend
    // on issues.
    return pgExec(server,
                  {QStringLiteral("DROP TABLE IF EXISTS issue_attachments"),
                   QStringLiteral("DROP TABLE IF EXISTS issues CASCADE")},
                  error);
}

} // namespace testsupport
