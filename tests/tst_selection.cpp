// Adding issues to the Selection: a new title is inserted from its source, a
// known one gets its hosts merged; the tree, the export list and the counter
// follow.
#include "app/scrivane.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;
using namespace editorsupport;

namespace {

// The issue title used by most tests here; mergesTickedHosts uses "SSL" instead.
const QString kTitle = QStringLiteral("Weak TLS");

// The editor with the form filled and two hosts, one of them ticked.
void fillEditor(Scrivane &window)
{
    widget<QLineEdit>(window, "lnEdtTitle")->setText(kTitle);
    widget<QTextEdit>(window, "txtEdtDesc")->setPlainText("editor desc");
    widget<QTextEdit>(window, "txtEdtImpact")->setPlainText("editor impact");
    widget<QTextEdit>(window, "txtEdtRecomm")->setPlainText("editor recomm");
    widget<QTextEdit>(window, "txtEdtRef")->setPlainText("editor ref");
    // Index 2 is stored as "Medium" in the editor row of insertsFromEachSource.
    widget<QComboBox>(window, "cbEdtSeverity")->setCurrentIndex(2);
    widget<QDoubleSpinBox>(window, "sbEdtCvssVal")->setValue(7.5);
    widget<QLineEdit>(window, "lnEdtCvssString")->setText("AV:N");
    auto *affected = widget<QListWidget>(window, "listEdtAffected");
    for (const char *host : {"10.0.0.1 :443/tcp", "10.0.0.2 :443/tcp", "10.0.0.1 :443/tcp"})
        affected->addItem(host);
    for (int i = 0; i < affected->count(); ++i)
        affected->item(i)->setCheckState(i == 1 ? Qt::Unchecked : Qt::Checked);
}

QStringList selectedRow(const QString &title)
{
    // Returns the first matching row of selected with every column. When the title is absent it
    // returns an empty list, since QList::value gives a default value out of range.
    return queryRows("issues.db", "SELECT * FROM selected WHERE title = ?", {title}).value(0);
}

QString counter(Scrivane &window)
{
    // Text of the status bar label that counts the Selection.
    return window.statusBar()->findChild<QLabel *>("lbSelectionCounter")->text();
}

} // namespace

class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    // The same warning guard as in the other test classes.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    void insertsFromEachSource_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QStringList>("scope");
        // Expected rows follow the selected table's columns: title, description, recommendation,
        // references, severity, score, vector, hosts, added info, impact. From issues the keywords
        // "kw" are not carried over, and hosts and added info stay empty.
        QTest::newRow("issues") << "issues"
                                << QStringList{kTitle, "db desc", "db recomm", "db ref", "High",
                                               "7",    "AV:L",    "",          "",     "db impact"}
                                << QStringList();
        // From import the hosts text is stored as is, blank line included, while the scope file
        // gets the two hosts without the blank line.
        QTest::newRow("import") << "import"
                                << QStringList{kTitle,      "staged desc",
                                               "",          "",
                                               "Low",       "3.1",
                                               "",          "10.0.0.7 :80/tcp\n\n10.0.0.8 :80/tcp",
                                               "plugin out", "staged impact"}
                                << QStringList{"10.0.0.7 :80/tcp", "10.0.0.8 :80/tcp"};
        QTest::newRow("editor")
            << "" << QStringList{kTitle,   "editor desc", "editor recomm", "editor ref",
                                 "Medium", "7.5",         "AV:N",          "10.0.0.1 :443/tcp",
                                 "",       "editor impact"}
            << QStringList();
        // A source that is no table still inserts the title, with every other column empty.
        QTest::newRow("unknown source")
            << "nowhere" << QStringList{kTitle, "", "", "", "", "", "", "", "", ""} << QStringList();
    }
    void insertsFromEachSource()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, row);
        QFETCH(QStringList, scope);
        WorkDir dir;
        createIssueDb();
        // A row already in the selection, so the tree and the export list must show it before the
        // new title.
        insertRow("selected", {"Already there"});
        insertRow("issues",
                  {kTitle, "db desc", "db recomm", "db ref", "High", "7", "AV:L", "kw", "db impact"});
        // A title that begins with kTitle. The lookup must match the whole title and not take this
        // row's "wrong row".
        insertRow("issues", {kTitle + " Extended", "wrong row"});
        Scrivane window;
        insertRow("import", {kTitle, "staged desc", "", "", "Low", "3.1", "",
                             "10.0.0.7 :80/tcp\n\n10.0.0.8 :80/tcp", "plugin out",
                             "staged impact"});
        fillEditor(window);

        window.addToSelection(source, kTitle);

        QCOMPARE(selectedRow(kTitle), row);
        // Texts are stored empty, never as NULL.
        const QList<QStringList> nulls = queryRows(
            "issues.db",
            "SELECT count(*) FROM selected WHERE title = ? AND (descp IS NULL OR recomm IS NULL "
            "OR refern IS NULL OR severity IS NULL OR cvssval IS NULL OR cvssstr IS NULL "
            "OR affips IS NULL OR addlinfo IS NULL OR impact IS NULL)",
            {kTitle});
        QCOMPARE(nulls, QList<QStringList>{QStringList{"0"}});
        // Of these sources, only import writes hosts to the scope file.
        QCOMPARE(scopeFileLines(), scope);
        const QStringList titles{"Already there", kTitle};
        // The tree, the export list and the counter all show the old row and the new one.
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")), titles);
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listExportIssue")), titles);
        QCOMPARE(counter(window), QStringLiteral("| Selection: 2"));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Added issue: 'Weak TLS' to selection ..."));
    }

    void mergesTickedHosts_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("merged");
        QTest::newRow("after the stored ones") << "issues"
                                               << "10.0.0.2\n10.0.0.3"
                                               << "10.0.0.2\n10.0.0.3\n10.0.0.1";
        // An empty stored text keeps an empty first line, and both ticked hosts follow it.
        QTest::newRow("into an empty list") << ""
                                            << ""
                                            << "\n10.0.0.2\n10.0.0.1";
        QTest::newRow("whole entries") << "issues"
                                       << "110.0.0.1"
                                       << "110.0.0.1\n10.0.0.2\n10.0.0.1";
    }
    void mergesTickedHosts()
    {
        QFETCH(QString, source);
        QFETCH(QString, stored);
        QFETCH(QString, merged);
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"SSL", "kept desc", "", "", "High", "5", "", stored, "info"});
        // Another title starting with "SSL", whose hosts must stay as they are.
        insertRow("selected", {"SSL Weak Cipher Suites", "", "", "", "", "", "", "10.9.9.9"});
        Scrivane window;
        auto *affected = widget<QListWidget>(window, "listEdtAffected");
        affected->clear();
        for (const char *host : {"10.0.0.2", "10.0.0.1", "10.0.0.4", "10.0.0.1"})
            affected->addItem(host);
        for (int i = 0; i < affected->count(); ++i)
            affected->item(i)->setCheckState(i == 2 ? Qt::Unchecked : Qt::Checked);

        // Captures logged messages so the test can check that the update path was taken.
        MessageLog log;
        window.addToSelection(source, "SSL");
        QVERIFY(log.contains("present in selection. updating"));
        QCOMPARE(selectedRow("SSL"),
                 QStringList({"SSL", "kept desc", "", "", "High", "5", "", merged, "info", ""}));
        QCOMPARE(columnOf("selected", "affips", "SSL Weak Cipher Suites"), QStringList{"10.9.9.9"});
        QCOMPARE(counter(window), QStringLiteral("| Selection: 2"));
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")).size(), 2);
    }

    void mergesAnImport_data()
    {
        // Each row gives the staged hosts text, the hosts expected in selected after the merge,
        // and the lines expected in the scope file.
        QTest::addColumn<QString>("staged");
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QStringList>("scope");
        const QString stored = "110.0.0.1 :80/tcp\n10.0.0.2 :80/tcp";
        // Both staged hosts are already stored and the trailing newline adds no empty line, so the
        // hosts stay as they were and the scope file stays empty.
        QTest::newRow("all known") << "10.0.0.2 :80/tcp\n110.0.0.1 :80/tcp\n"
                                   << stored << QStringList();
        // Only the new entry joins: the known one was once listed twice.
        QTest::newRow("one new") << "10.0.0.2 :80/tcp\n10.0.0.1 :80/tcp"
                                 << stored + "\n10.0.0.1 :80/tcp"
                                 << QStringList{"10.0.0.1 :80/tcp"};
    }
    void mergesAnImport()
    {
        QFETCH(QString, staged);
        QFETCH(QString, hosts);
        QFETCH(QStringList, scope);
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"SQLi", "desc", "", "", "High", "9", "",
                               "110.0.0.1 :80/tcp\n10.0.0.2 :80/tcp", "old output"});
        Scrivane window;
        insertRow("import", {"SQLi", "staged desc", "", "", "Low", "1", "", staged, "new output"});
        // Merging from import keeps the stored description, severity and score, but replaces the
        // added info with the staged "new output".
        window.addToSelection("import", "SQLi");
        QCOMPARE(selectedRow("SQLi"),
                 QStringList({"SQLi", "desc", "", "", "High", "9", "", hosts, "new output", ""}));
        QCOMPARE(scopeFileLines(), scope);
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")), QStringList{"SQLi"});
    }

    // The editor's ticked hosts reach the Selection as one text, a host per
    // line. With none ticked that text is empty, and it must merge as no
    // host at all rather than one empty entry after the stored ones.
    void noTickedHostLeavesTheStoredListAlone()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {kTitle, "desc", "", "", "", "", "", "a\nb", "info"});
        Scrivane window;
        window.loadIssue("selected", kTitle);
        auto *affected = widget<QListWidget>(window, "listEdtAffected");
        // Unticking both loaded hosts leaves an empty ticked text for the add button.
        tick(affected, "a", false);
        tick(affected, "b", false);
        MessageLog log;
        widget<QPushButton>(window, "btEdtAdd2Sel")->click();
        QVERIFY(log.contains("present in selection. updating"));
        QCOMPARE(selectedRow(kTitle),
                 QStringList({kTitle, "desc", "", "", "", "", "", "a\nb", "info", ""}));
    }

    void addIssueToSelectionChoosesTheSource_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<QString>("description");
        // The stored description shows which source won: issues over import, and import over the
        // editor.
        QTest::newRow("Issue DB first") << QStringList{"issues", "import"} << "from issues";
        QTest::newRow("then staging") << QStringList{"import"} << "from import";
        QTest::newRow("else the editor") << QStringList() << "editor desc";
    }
    void addIssueToSelectionChoosesTheSource()
    {
        QFETCH(QStringList, tables);
        QFETCH(QString, description);
        WorkDir dir;
        createIssueDb();
        Scrivane window;
        for (const QString &table : tables)
            insertRow(table, {kTitle, "from " + table});
        fillEditor(window);
        widget<QPushButton>(window, "btEdtAdd2Sel")->click();
        QCOMPARE(columnOf("selected", "descp", kTitle), QStringList{description});

        // With the title cleared, pressing add stores nothing new.
        widget<QLineEdit>(window, "lnEdtTitle")->clear();
        widget<QPushButton>(window, "btEdtAdd2Sel")->click();
        QCOMPARE(titlesOf("selected"), QStringList{kTitle});
    }

    void issueDbIssueGetsItsHostsOnTheSecondPress()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("issues", {kTitle, "db desc"});
        Scrivane window;
        fillEditor(window);
        auto *add = widget<QPushButton>(window, "btEdtAdd2Sel");
        add->click();
        // The first press inserts the Issue DB row without hosts, even though the editor has
        // ticked ones.
        QCOMPARE(columnOf("selected", "affips", kTitle), QStringList{""});
        add->click();
        QCOMPARE(columnOf("selected", "affips", kTitle), QStringList{"\n10.0.0.1 :443/tcp"});
        QCOMPARE(counter(window), QStringLiteral("| Selection: 1"));
    }

    void editorIssueAfterClearAllHasNoScore()
    {
        WorkDir dir;
        createIssueDb();
        Scrivane window;
        // Clear All empties the form before a title is typed.
        widget<QPushButton>(window, "btEdtClearAll")->click();
        widget<QLineEdit>(window, "lnEdtTitle")->setText("Typed");
        widget<QPushButton>(window, "btEdtAdd2Sel")->click();
        // The score goes in as an empty text, not as a number.
        QCOMPARE(columnOf("selected", "cvssval", "Typed"), QStringList{""});
    }

    void addToAffectedList()
    {
        WorkDir dir;
        createIssueDb();
        // scope.txt fills the scope list with three hosts.
        writeFile("scope.txt", "10.0.0.1 :443/tcp\n10.0.0.5 :22/tcp\n10.0.0.6 :22/tcp\n");
        insertRow("issues", {"In the Issue DB"});
        Scrivane window;
        fillEditor(window);
        auto *scope = widget<QListWidget>(window, "listEdtScope");
        tick(scope, "10.0.0.1 :443/tcp");
        tick(scope, "10.0.0.6 :22/tcp");
        auto *affected = widget<QListWidget>(window, "listEdtAffected");
        auto *press = widget<QPushButton>(window, "btEdtAdd2Affected");

        // A title known only to the editor joins with the merged hosts.
        press->click();
        const QStringList hosts{"10.0.0.1 :443/tcp", "10.0.0.6 :22/tcp"};
        QCOMPARE(itemTexts(affected), hosts);
        QCOMPARE(itemStates(affected), QList<Qt::CheckState>(2, Qt::Checked));
        QCOMPARE(itemStates(scope),
                 QList<Qt::CheckState>({Qt::Checked, Qt::Unchecked, Qt::Checked}));
        QCOMPARE(columnOf("selected", "affips", kTitle), QStringList{hosts.join("\n")});

        // An Issue DB title joins without hosts; the next press stores them.
        widget<QLineEdit>(window, "lnEdtTitle")->setText("In the Issue DB");
        press->click();
        QCOMPARE(columnOf("selected", "affips", "In the Issue DB"), QStringList{""});
        press->click();
        QCOMPARE(columnOf("selected", "affips", "In the Issue DB"), QStringList{hosts.join("\n")});
        QCOMPARE(counter(window), QStringLiteral("| Selection: 2"));
    }

    void reloadKeepsOnlyTickedHosts()
    {
        WorkDir dir;
        createIssueDb();
        // b is stored twice. The "Other" row checks that the reload touches no other row.
        insertRow("selected", {kTitle, "", "", "", "", "", "", "a\nb\nc\nb"});
        insertRow("selected", {"Other", "", "", "", "", "", "", "x"});
        Scrivane window;
        window.loadIssue("selected", kTitle);
        auto *affected = widget<QListWidget>(window, "listEdtAffected");
        tick(affected, "b", false);
        auto *reload = widget<QPushButton>(window, "btEdtRefAffIps");
        reload->click();
        // After b is unticked, reload keeps a and c in the list and writes "a\nc"; no copy of b
        // remains.
        QCOMPARE(itemTexts(affected), QStringList({"a", "c"}));
        QCOMPARE(columnOf("selected", "affips", kTitle), QStringList{"a\nc"});

        tick(affected, "a", false);
        tick(affected, "c", false);
        reload->click();
        // With nothing ticked, the list empties and the stored hosts become an empty text.
        QCOMPARE(affected->count(), 0);
        QCOMPARE(columnOf("selected", "affips", kTitle), QStringList{""});
        QCOMPARE(columnOf("selected", "affips", "Other"), QStringList{"x"});
    }
};

QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
