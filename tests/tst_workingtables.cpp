// The reads of the working folder's tables tell three answers apart: a title
// that is not there, a statement that failed, and a read that stopped
// part-way after rows came. The commit, the Import tab's filter and the Selection
// each act differently on the three, so none may pass for another.
#include "store/database.h"
#include "store/workingtables.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QTest>

using namespace testsupport;

namespace {

// The working folder's tables as they were made before the impact column,
// each with a row.
const QStringList kOldTables{
    "CREATE TABLE issues (title TEXT NOT NULL, desc TEXT, recomm TEXT, refern TEXT, "
    "severity TEXT, cvssval TEXT, cvssstr TEXT, keywords TEXT)",
    "CREATE TABLE selected (title TEXT NOT NULL, descp TEXT, recomm TEXT, refern TEXT, "
    "severity TEXT, cvssval TEXT, cvssstr TEXT, affips TEXT, addlinfo TEXT)",
    "CREATE TABLE import (title TEXT NOT NULL, descp TEXT, recomm TEXT, refern TEXT, "
    "severity TEXT, cvssval TEXT, cvssstr TEXT, affips TEXT, addlinfo TEXT)",
    "CREATE TABLE scope (entry TEXT)",
    "INSERT INTO issues VALUES ('Kept', 'd', 'r', 'f', 'High', '7.5', 'AV:N', 'kw')",
    "INSERT INTO selected VALUES ('Chosen', 'd', 'r', 'f', 'High', '7.5', 'AV:N', '10.0.0.1', "
    "'info')",
    "INSERT INTO import VALUES ('Staged', 'sd', 'sr', '', 'Low', '2', '', '10.0.0.2', 'out')"};

} // namespace

class TestWorkingTables : public QObject
{
    Q_OBJECT

private slots:
    void unreadableTableIsNoMissingTitle_data()
    {
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<QString>("reason");
        // Damaged: the statement runs, then a page cannot be read.
        QTest::newRow("read stops part-way") << true << "database disk image is malformed";
        // Missing: the statement cannot run at all.
        QTest::newRow("table missing") << false << "no such table: selected";
    }
    void unreadableTableIsNoMissingTitle()
    {
        QFETCH(bool, damaged);
        QFETCH(QString, reason);
        WorkDir dir;
        if (damaged) {
            createDamagedSelection();
        } else {
            createIssueDb();
            QVERIFY(execSql("issues.db", {"DROP TABLE selected"}));
        }
        store::Connection connection(store::kIssueDbFile);
        QVERIFY(connection.isOpen());
        store::Selection selection(connection.database());
        // `stopped`: rows came before the failure. A lookup that meets the
        // damage before its first row fails in its first step, as one that
        // cannot run does.
        const auto check = [&](const char *what, bool failed, const QString &error, bool stopped) {
            QVERIFY2(failed, what);
            QVERIFY2(error.contains(reason), qPrintable(QStringLiteral("%1: %2").arg(what, error)));
            QVERIFY2(selection.readStopped() == (damaged && stopped), what);
        };

        QString error;
        check("hostsOf", !selection.hostsOf("Nowhere", &error), error, false);
        check("exists", selection.exists("Nowhere", &error) == -1, error, false);
        check("count", !selection.count(&error), error, false);
        check("rows", !selection.rows("Finding 0", false, &error), error, true);
        check("titles", !selection.titles(&error), error, true);
        // A flag left from the read before would make the next failure look
        // like a stopped read.
        check("hostsOf after", !selection.hostsOf("Nowhere", &error), error, false);
    }

    // A folder made before the impact column: each table gets it at its end,
    // every row keeps its values in their places, and the column then holds
    // what it is given. A table of another shape is not touched.
    void oldTablesGetTheImpactColumn()
    {
        WorkDir dir;
        QVERIFY(execSql("issues.db", kOldTables));
        QVERIFY(execSql("issues.db", {"DROP TABLE scope", "CREATE TABLE scope (host TEXT, port TEXT)"}));
        {
            store::Connection connection(store::kIssueDbFile);
            QString error;
            QVERIFY2(store::ensureIssueTables(connection.database(), &error), qPrintable(error));
            // Again: nothing more to add.
            QVERIFY2(store::ensureIssueTables(connection.database(), &error), qPrintable(error));
        }
        for (const char *table : {"issues", "selected", "import"})
            QCOMPARE(tableColumns("issues.db", table), store::columnsOf(table));
        QCOMPARE(tableColumns("issues.db", "scope"), QStringList({"host", "port"}));
        QCOMPARE(queryRows("issues.db", "SELECT * FROM issues"),
                 QList<QStringList>({{"Kept", "d", "r", "f", "High", "7.5", "AV:N", "kw", ""}}));
        QCOMPARE(queryRows("issues.db", "SELECT * FROM selected"),
                 QList<QStringList>(
                     {{"Chosen", "d", "r", "f", "High", "7.5", "AV:N", "10.0.0.1", "info", ""}}));

        store::Connection connection(store::kIssueDbFile);
        store::Selection selection(connection.database());
        const store::Issue chosen = selection.rows("Chosen", true)->value(0);
        QCOMPARE(chosen.additionalInfo, QStringLiteral("info"));
        QVERIFY(chosen.impact.isEmpty());
        QVERIFY(selection.setText("Chosen", store::TextColumn::Impact, "known now"));
        store::Issue fresh;
        fresh.title = QStringLiteral("Fresh");
        fresh.impact = QStringLiteral("fresh impact");
        QVERIFY2(selection.insert(fresh, false), qPrintable(selection.lastError()));
        QCOMPARE(selection.rows("Chosen", true)->value(0).impact, QStringLiteral("known now"));
        QCOMPARE(selection.rows("Fresh", true)->value(0).impact, QStringLiteral("fresh impact"));
        using Match = store::FindingRows::Match;
        QCOMPARE(selection.titlesMatching(Match::Impact, "now"), QStringList{"Chosen"});
    }

    // A folder whose file could not be altered when it was opened (read-only,
    // or locked by another program): the start does not fail for the column,
    // rows are read and written without an impact, and a row or text that
    // carries an impact is refused rather than stored without it.
    void tableWithoutTheColumnRefusesOnlyAnImpact()
    {
        WorkDir dir;
        QVERIFY(execSql("issues.db", kOldTables));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "read-only");
            db.setDatabaseName("issues.db");
            db.setConnectOptions("QSQLITE_OPEN_READONLY");
            QVERIFY(db.open());
            QString error;
            QVERIFY2(store::ensureIssueTables(db, &error), qPrintable(error));
            store::Selection selection(db);
            const std::optional<QList<store::Issue>> rows = selection.rows("Chosen", false, &error);
            QVERIFY2(rows && rows->size() == 1, qPrintable(error));
            QCOMPARE(rows->first().additionalInfo, QStringLiteral("info"));
            QVERIFY(rows->first().impact.isEmpty());
            db.close();
        }
        QSqlDatabase::removeDatabase("read-only");
        QCOMPARE(tableColumns("issues.db", "selected").size(), 9);

        store::Connection connection(store::kIssueDbFile);
        store::Selection selection(connection.database());
        store::Issue plain;
        plain.title = QStringLiteral("Plain");
        QVERIFY2(selection.insert(plain), qPrintable(selection.lastError()));
        store::Issue withImpact = plain;
        withImpact.title = QStringLiteral("With impact");
        withImpact.impact = QStringLiteral("lost?");
        QVERIFY(!selection.insert(withImpact));
        QVERIFY2(selection.lastError().contains("no impact column"), qPrintable(selection.lastError()));
        QCOMPARE(selection.exists("With impact"), 0);

        QVERIFY(selection.setText("Chosen", store::TextColumn::Impact, QString()));
        QVERIFY(!selection.setText("Chosen", store::TextColumn::Impact, "text"));
        QVERIFY(selection.lastError().contains("no impact column"));
        QVERIFY(selection.setText("Chosen", store::TextColumn::Description, "still written"));
        QCOMPARE(selection.rows("Chosen", true)->value(0).description, QStringLiteral("still written"));
        using Match = store::FindingRows::Match;
        QCOMPARE(selection.titlesMatching(Match::Impact, ""), QStringList());

        // Joining the Selection from the editor says why it did not.
        QStringList toScope;
        QString error;
        QVERIFY(!selection.add("Typed", false, store::IssueSource::Editor, withImpact, &toScope,
                               &error));
        QVERIFY2(error.contains("no impact column"), qPrintable(error));
        QCOMPARE(selection.exists("Typed"), 0);
        QVERIFY(selection.add("Typed", false, store::IssueSource::Editor, plain, &toScope, &error));
        QCOMPARE(selection.exists("Typed"), 1);
    }

    void absentTitleIsNoFailure()
    {
        WorkDir dir;
        createIssueDb();
        QVERIFY(execSql("issues.db", {"INSERT INTO selected (title) VALUES ('Bare')"}));
        store::Connection connection(store::kIssueDbFile);
        store::Selection selection(connection.database());
        QString error = QStringLiteral("stale");
        QVERIFY(!selection.hostsOf("Nowhere", &error));
        QCOMPARE(error, QString());
        QVERIFY(!selection.readStopped());

        // NULL columns come back as empty texts: written back, they stay texts.
        const std::optional<store::Issue> bare = selection.hostsOf("Bare", &error);
        QVERIFY(bare);
        QVERIFY(!bare->hosts.isNull() && bare->hosts.isEmpty());
        QVERIFY(!bare->additionalInfo.isNull() && bare->additionalInfo.isEmpty());
    }
};

QTEST_MAIN(TestWorkingTables)
#include "tst_workingtables.moc"
