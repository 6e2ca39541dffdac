// The session survives restarts through session.id, table selected and
// scope.txt, and "Close Session" empties all three.
#include "app/scrivane.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QDir>
#include <QListWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>

using namespace testsupport;
using namespace editorsupport;

namespace {

// Finds the status bar label by object name and returns its whole text, so the tests compare
// strings such as "| Selection: 3" including the leading bar.
QString counter(Scrivane &window)
{
    return window.statusBar()->findChild<QLabel *>(QStringLiteral("lbSelectionCounter"))->text();
}

// Anchored pattern for a generated session identifier: exactly eight digits, a dash and six
// digits, so an empty file or an identifier left unchanged in some other form fails the match.
const QRegularExpression kSessionIdForm(QStringLiteral("^\\d{8}-\\d{6}$"));

} // namespace

class TestSession : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; any Qt warning matching "No matching signal" becomes a
    // failure, which catches a window slot whose name-based auto-connection finds no signal.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // With rows in the selected table and an existing session.id, startup resumes that session:
    // the identifier is kept in the file and the tree header, and every selected title reaches the
    // tree, the export list and the counter.
    void resumesSelectionScopeAndIdentifier()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"Weak Ciphers", "first"});
        // The quote in this title checks that such a title loads into both lists unchanged.
        insertRow("selected", {"Bob's Login", "second"});
        // Values fill the selected columns in order, so the eighth value is the affected host that
        // later appears in the editor's affected list.
        insertRow("selected",
                  {"Open Redirect", "third", "", "", "High", "6.1", "", "10.0.0.9 :80/tcp"});
        writeFile("session.id", "20130415-093012");
        // The three lines carry a double space, an empty line and leading spaces; the expected
        // list below keeps the empty line as an empty item sorted first, collapses and trims the
        // spacing, and gets no extra item from the final newline.
        writeFile("scope.txt", "10.0.0.2  :80/tcp\n\n  10.0.0.1 :443/tcp\n");

        // Created before the window so that messages written during startup are captured.
        MessageLog log;
        Scrivane window;

        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Session"));
        QCOMPARE(tree->headerItem()->text(1), QStringLiteral("20130415-093012"));
        QCOMPARE(readFile("session.id"), QStringLiteral("20130415-093012"));
        const QStringList titles{"Weak Ciphers", "Bob's Login", "Open Redirect"};
        QCOMPARE(treeTitles(tree), titles);
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listExportIssue")), titles);
        QCOMPARE(counter(window), QStringLiteral("| Selection: 3"));
        QVERIFY(log.contains("old session"));
        QVERIFY(!log.contains("new session"));

        // The last issue stands in the viewer and in the editor.
        QVERIFY(widget<QTextEdit>(window, "txtViewerIssue")->toPlainText().contains("third"));
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QStringLiteral("Open Redirect"));
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listEdtAffected")),
                 QStringList{"10.0.0.9 :80/tcp"});

        // Every line of scope.txt is an unticked item, blank ones too, its
        // spacing tidied, in sorted order.
        auto *scope = widget<QListWidget>(window, "listEdtScope");
        QCOMPARE(itemTexts(scope), QStringList({"", "10.0.0.1 :443/tcp", "10.0.0.2 :80/tcp"}));
        QCOMPARE(itemStates(scope), QList<Qt::CheckState>(3, Qt::Unchecked));
        // Only the second item is checked for the checkable flag; the first item is the empty
        // line.
        QVERIFY(scope->item(1)->flags() & Qt::ItemIsUserCheckable);

        QVERIFY(widget<QRadioButton>(window, "rbEdtImpNmap")->isChecked());
        const QString path = QDir::currentPath() + "/issues.db";
        QCOMPARE(widget<QLabel>(window, "lbSetIssDbVal")->text(), path);
        QCOMPARE(widget<QLabel>(window, "lbSetIssDbVal")->toolTip(), path);
        QCOMPARE(widget<QLabel>(window, "lbSetIssDb")->toolTip(), path);
    }

    // An existing session.id with an empty selected table is not resumed: a fresh identifier
    // replaces it in the file and the header, and nothing is listed.
    void emptySelectionBeginsNewSession()
    {
        WorkDir dir;
        createIssueDb();
        writeFile("session.id", "20130415-093012");

        MessageLog log;
        Scrivane window;

        const QString id = readFile("session.id");
        QVERIFY2(kSessionIdForm.match(id).hasMatch(), qPrintable(id));
        QVERIFY(id != QStringLiteral("20130415-093012"));
        QCOMPARE(widget<QTreeWidget>(window, "treeViewerIssues")->headerItem()->text(1), id);
        QVERIFY(log.contains("new session"));
        QVERIFY(!log.contains("old session"));
        QCOMPARE(widget<QTreeWidget>(window, "treeViewerIssues")->topLevelItemCount(), 0);
        QCOMPARE(widget<QListWidget>(window, "listEdtScope")->count(), 0);
        QCOMPARE(counter(window), QStringLiteral("| Selection: 0"));
    }

    // Rows in selected make startup resume the session, so both titles load, yet the empty
    // identifier file still gets a generated identifier; the log therefore carries both the old
    // and the new session messages.
    void emptySessionFileGetsNewIdentifier()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"One"});
        insertRow("selected", {"Two"});
        writeFile("session.id", "");

        MessageLog log;
        Scrivane window;

        QCOMPARE(log.lines().count("old session"), 2);
        QVERIFY(log.contains("new session"));
        const QString id = readFile("session.id");
        QVERIFY2(kSessionIdForm.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(widget<QTreeWidget>(window, "treeViewerIssues")->headerItem()->text(1), id);
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")),
                 QStringList({"One", "Two"}));
    }

    // A scope.txt that is no regular file (here a FIFO nobody writes to)
    // is not opened: the window starts, says why, and lists no scope.
    void scopeFileThatIsNoFileDoesNotHangTheStart()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"One"});
        // Opening a FIFO for reading blocks until a writer appears, so this would stall startup if
        // the window opened scope.txt without first checking its file type.
        QCOMPARE(::mkfifo("scope.txt", 0600), 0);

        Scrivane window;

        QCOMPARE(widget<QListWidget>(window, "listEdtScope")->count(), 0);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("scope.txt is not a regular file"));
        // The scope failure does not stop the selection from loading.
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")), QStringList({"One"}));
    }

    void closeSessionEmptiesEverything()
    {
        WorkDir dir;
        createIssueDb();
        for (const char *title : {"A", "B", "C", "D", "E"})
            insertRow("selected", {title, "text"});
        insertRow("import", {"Staged"});
        insertRow("issues", {"Library entry"});
        QVERIFY(execSql("issues.db", {"INSERT INTO scope VALUES ('10.0.0.1 :443/tcp')"}));
        writeFile("session.id", "20130415-093012");
        writeFile("scope.txt", "10.0.0.1 :443/tcp\n");

        Scrivane window;
        // Startup empties the import table, so the row is inserted again after construction to
        // show that closing the session leaves it alone.
        insertRow("import", {"Staged"}); // the start empties import
        QCOMPARE(counter(window), QStringLiteral("| Selection: 5"));

        // Created after startup so that the check below sees only messages from closing.
        MessageLog log;
        widget<QPushButton>(window, "btViewerSessClose")->click();

        QVERIFY(log.contains("Clear selected table"));
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        QCOMPARE(tree->topLevelItemCount(), 0);
        QCOMPARE(widget<QListWidget>(window, "listExportIssue")->count(), 0);
        QCOMPARE(widget<QListWidget>(window, "listEdtScope")->count(), 0);
        QCOMPARE(widget<QTextEdit>(window, "txtViewerIssue")->toPlainText(),
                 QStringLiteral("Session closed. Select new issues to load."));
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QString());
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), QString());
        QCOMPARE(counter(window), QStringLiteral("| Selection: 0"));
        // Closing removes scope.txt, empties the selected and scope tables and writes a new
        // identifier, while the import and issues tables keep their rows.
        QVERIFY(!QFile::exists("scope.txt"));

        const QString id = readFile("session.id");
        QVERIFY2(kSessionIdForm.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(tree->headerItem()->text(1), id);

        QCOMPARE(titlesOf("selected"), QStringList());
        QCOMPARE(queryRows("issues.db", "SELECT * FROM scope"), QList<QStringList>());
        QCOMPARE(titlesOf("import"), QStringList{"Staged"});
        QCOMPARE(titlesOf("issues"), QStringList{"Library entry"});

        // The next start finds an empty session.
        Scrivane again;
        QCOMPARE(widget<QTreeWidget>(again, "treeViewerIssues")->topLevelItemCount(), 0);
        QCOMPARE(widget<QListWidget>(again, "listEdtScope")->count(), 0);
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
