// issueExists is the one lookup behind every "is this title already there"
// decision: it must match titles exactly and tell a failing database apart.
#include "app/scrivane.h"
#include "store/database.h"
#include "support/testsupport.h"

#include <QSqlDatabase>
#include <QTest>

using namespace testsupport;

// Each test builds its own WorkDir and Scrivane window, so issues.db and the log start fresh for
// every test function and every data row.
class TestStore : public QObject
{
    Q_OBJECT

private slots:
    // expected is what issueExists returns: 1 for a match, 0 for none and -1 when the query fails;
    // each percent and underscore pair sets a stored title beside a title that would match it only
    // as a LIKE wildcard, so the wildcard rows must answer 0.
    void answersByExactTitle_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("expected");
        QTest::newRow("present") << "issues" << "SSL" << 1;
        QTest::newRow("not a prefix") << "issues" << "SSL Weak" << 0;
        QTest::newRow("case matters") << "issues" << "ssl" << 0;
        QTest::newRow("quote") << "issues" << "Apache's \"mod_ssl\"" << 1;
        QTest::newRow("percent is literal") << "issues" << "100%" << 1;
        QTest::newRow("percent no wildcard") << "issues" << "%" << 0;
        QTest::newRow("underscore is literal") << "issues" << "a_c" << 1;
        QTest::newRow("underscore no wildcard") << "issues" << "abc" << 0;
        QTest::newRow("other table") << "selected" << "SSL" << 0;
        QTest::newRow("in selected") << "selected" << "100%" << 1;
        QTest::newRow("empty title") << "import" << "" << 0;
        QTest::newRow("missing table") << "nosuchtable" << "SSL" << -1;
    }
    void answersByExactTitle()
    {
        QFETCH(QString, table);
        QFETCH(QString, title);
        QFETCH(int, expected);
        WorkDir dir;
        Scrivane window;
        // The doubled quote is SQL escaping that stores Apache's "mod_ssl"; 'SSL Weak Cipher
        // Suites' makes "SSL Weak" the start of a longer title, and that row must still answer 0.
        QVERIFY(execSql("issues.db",
                        {"INSERT INTO issues (title) VALUES ('SSL')",
                         "INSERT INTO issues (title) VALUES ('SSL Weak Cipher Suites')",
                         "INSERT INTO issues (title) VALUES ('Apache''s \"mod_ssl\"')",
                         "INSERT INTO issues (title) VALUES ('100%')",
                         "INSERT INTO issues (title) VALUES ('a_c')",
                         "INSERT INTO selected (title) VALUES ('100%')"}));
        MessageLog log;
        QCOMPARE(window.issueExists(table, title), expected);
        // Whatever the result, the last logged line repeats it, e.g. "status: 0" for the "ssl"
        // row.
        QCOMPARE(log.lines().last(), QStringLiteral("status: %1").arg(expected));
        // On failure the line just before the status carries the database's own error text after
        // "exist: ".
        if (expected == -1) {
            QVERIFY(log.lines().size() >= 2);
            QVERIFY2(log.lines().at(log.lines().size() - 2).startsWith("exist: "),
                     qPrintable(log.lines().join('|')));
            QVERIFY2(log.lines().at(log.lines().size() - 2).contains("no such table"),
                     qPrintable(log.lines().join('|')));
        }
    }

    void databaseThatFailsToOpen()
    {
        WorkDir dir;
        Scrivane window;
        // issues.db that cannot be opened as a file at all
        QVERIFY(QFile::remove("issues.db"));
        QVERIFY(QDir().mkpath("issues.db/inner"));
        MessageLog log;
        QCOMPARE(window.issueExists("issues", "anything"), -1);
        QCOMPARE(log.lines().last(), QStringLiteral("status: -1"));
    }

    void connectionIsClosedAfterwards()
    {
        WorkDir dir;
        Scrivane window;
        // The result is ignored; only the connection's state afterwards is checked, and passing
        // false below looks it up without opening it.
        window.issueExists("issues", "x");
        // Nothing stays open between two actions.
        QVERIFY(!QSqlDatabase::database(QLatin1String(QSqlDatabase::defaultConnection), false)
                     .isOpen());
    }
};

QTEST_MAIN(TestStore)
#include "tst_store.moc"
