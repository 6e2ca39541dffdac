#pragma once

#include "store/issuedb.h"

#include <QString>
#include <QStringList>

// The PostgreSQL cluster of a test run (scripts/pg-test-cluster.sh), named by
// TESSIVAR_TEST_PG ("host=... port=... user=... dbname=...").
namespace testsupport {

inline constexpr const char *kTestPgVariable = "TESSIVAR_TEST_PG";

// The cluster's settings with a database of the test program's own (created
// when missing), so test programs running side by side never share a table.
// False when the variable is not set or the database cannot be made.
bool pgTestServer(const QString &database, store::ServerSettings *server, QString *error = nullptr);

// Runs statements on the test server through a private connection.
bool pgExec(const store::ServerSettings &server, const QStringList &statements,
            QString *error = nullptr);

// Drops table issues and its attachments on the test server (a fresh start
// for each case).
bool pgDropIssues(const store::ServerSettings &server, QString *error = nullptr);

} // namespace testsupport

// Skips the current case when no server is there; names the variable.
#define PG_SERVER_OR_SKIP(database, server)                                                        \
    do {                                                                                           \
        QString pgError_;                                                                          \
        if (!qEnvironmentVariableIsSet(testsupport::kTestPgVariable))                              \
            QSKIP("TESSIVAR_TEST_PG is not set (scripts/test.sh starts a cluster)");               \
        QVERIFY2(testsupport::pgTestServer(database, &server, &pgError_), qPrintable(pgError_));   \
    } while (false)
