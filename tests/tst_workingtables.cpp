// The reads of the working folder's tables tell three answers apart: a title
// that is not there, a statement that failed, and a read that stopped
// part-way after rows came. The commit, the Import tab's filter and the Selection
// each act differently on the three, so none may pass for another.
#include "store/database.h"
#include "store/workingtables.h"
#include "support/testsupport.h"

#include <QTest>

using namespace testsupport;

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
