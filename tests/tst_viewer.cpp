// The Viewer tab: the tree mirrors the Selection, the text shows one issue with
// the client's name in place of the placeholder.
#include "app/scrivane.h"
#include "app/viewer.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QRadioButton>
#include <QTreeWidget>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;
using namespace editorsupport;

class TestViewer : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test: a warning matching this pattern fails that test instead of only
    // being printed. Qt prints such a warning when a slot named for automatic connection finds no
    // signal to connect to.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // The fields of a row, by their use here, are title, description, recommendation, references,
    // severity, score, vector, hosts, additional information and impact. A shorter list leaves the
    // missing trailing fields empty, as in the first two rows.
    void renderRow_data()
    {
        // Each row gives the fields, the client name to put in, and the whole HTML expected back,
        // compared character for character.
        QTest::addColumn<QStringList>("row");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("html");

        // A score without a CVSS vector is the scanner's own figure.
        const QString head = "<h2>Title: T</h2>\n<h3>Severity: High</h3>\n<h3>Score: 7.5 (not CVSS)</h3>\n"
                             "<h3>Description</h3>\n";
        // The placeholder is replaced in both the description and the recommendation. The
        // characters <, & and > in the text come out as entities, not as markup.
        QTest::newRow("client, escaping")
            << QStringList{"T", "_client_ uses a<b & c>d", "Tell _client_.", "", "High", "7.5"}
            << "ACME Corp"
            << head + "ACME Corp uses a&lt;b &amp; c&gt;d\n<h3>Recommendation</h3>\nTell ACME Corp."
                      "</h2>\n<h3>References</h3>\n<h3>Affected Hosts/URLs</h3>\n";
        // The client given is the placeholder itself, so the text is unchanged. An empty
        // recommendation still gets its heading.
        QTest::newRow("no client keeps the placeholder")
            << QStringList{"T", "_client_", "", "", "High", "7.5"} << "_client_"
            << head + "_client_\n<h3>Recommendation</h3>\n</h2>\n<h3>References</h3>\n"
                      "<h3>Affected Hosts/URLs</h3>\n";
        // Additional information runs straight on; the client is not put into
        // it; a reference line is a link only when it is a web address.
        QTest::newRow("info, references, hosts")
            << QStringList{"T",
                           "one\ntwo",
                           "",
                           "<a href=\"http://x/1\">1</a>\nhttp://x/2",
                           "High",
                           "7.5",
                           "AV:N",
                           "10.0.0.1 :80/tcp\n10.0.0.2 :80/tcp",
                           "three _client_ <i>"}
            << "ACME"
            << head + "one<br/>twothree _client_ &lt;i&gt;\n<h3>Recommendation</h3>\n</h2>\n"
                      "<h3>References</h3>\n&lt;a href=&quot;http://x/1&quot;&gt;1&lt;/a&gt;<br/>"
                      "<a href=\"http://x/2\">http://x/2</a>"
                      "<h3>Affected Hosts/URLs</h3>\n10.0.0.1 :80/tcp<br/>10.0.0.2 :80/tcp";
        // The impact under its own heading after the description and its
        // additional information, formatted as the description is; none
        // without one.
        QTest::newRow("impact")
            << QStringList{"T", "d", "r", "", "High", "7.5", "", "", "info",
                           "_client_ loses **all** <data>"}
            << "ACME"
            << head + "dinfo\n<h3>Impact</h3>\nACME loses <b>all</b> &lt;data&gt;\n"
                      "<h3>Recommendation</h3>\nr</h2>\n<h3>References</h3>\n"
                      "<h3>Affected Hosts/URLs</h3>\n";
        // An impact of only spaces and line ends counts as none, so no Impact heading appears.
        // With no additional information, the description ends the section directly.
        QTest::newRow("blank impact")
            << QStringList{"T", "d", "r", "", "High", "7.5", "", "", "", " \n "} << "ACME"
            << head + "d\n<h3>Recommendation</h3>\nr</h2>\n<h3>References</h3>\n"
                      "<h3>Affected Hosts/URLs</h3>\n";
    }
    // One run per row of renderRow_data. Any change in spacing, heading order or escaping makes
    // every row fail at once.
    void renderRow()
    {
        QFETCH(QStringList, row);
        QFETCH(QString, client);
        QFETCH(QString, html);
        // renderRow is called directly on the list, so no database or window is involved.
        QCOMPARE(viewer::renderRow(row, client), html);
    }

    // Formatted text shows formatted, never as its marks; the client's name
    // goes in as text; a score shows its CVSS version and vector.
    void formattedTextAndCvssVersionShown()
    {
        // The client name holds the marks * and _. If it were formatted with the rest of the text,
        // it would not appear unchanged in the output.
        const QString html = viewer::renderRow(
            {"T", "**Bold** for _client_\n\n- one\n- two <b>", "Use `tls`.", "", "Critical", "9.8",
             "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"},
            "A*B_");
        // Double asterisks become bold, while the substituted name keeps its asterisk and
        // underscore.
        QVERIFY2(html.contains("<b>Bold</b> for A*B_"), qPrintable(html));
        // Lines starting with "- " become list items. A literal <b> typed in the description is
        // escaped, not rendered.
        QVERIFY2(html.contains("<li>one</li>") && html.contains("two &lt;b&gt;"), qPrintable(html));
        QVERIFY2(html.contains("<code>tls</code>"), qPrintable(html));
        // No formatting mark may survive into the output, neither the asterisks nor the backquote.
        QVERIFY(!html.contains("**") && !html.contains('`'));
        // A vector starting "CVSS:3.1/" puts that version into the score heading, with the vector
        // itself in brackets.
        QVERIFY2(html.contains("<h3>CVSS 3.1: 9.8 (CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H)</h3>"),
                 qPrintable(html));
    }

    // The Selection read up to a damaged page once showed as the whole of it,
    // and the Export tab wrote its report from that.
    void damagedSelectionIsAnErrorNotAShortList()
    {
        // The database is created in relative terms while dir is alive, and the report path below
        // is taken from it.
        WorkDir dir;
        createDamagedSelection();
        QString shown;
        // The error box appears while the window is being constructed. The handler copies its text
        // and closes it so the constructor can finish.
        answerNextModal([&shown](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                shown = box->text();
            modal->close();
        });
        Scrivane window;
        // The message names the database file and carries SQLite's own text for a corrupt file.
        QVERIFY2(shown.contains("issues.db: database disk image is malformed"), qPrintable(shown));
        // No partly read rows may appear, neither in the Viewer's tree nor in the Export list.
        QCOMPARE(widget<QTreeWidget>(window, "treeViewerIssues")->topLevelItemCount(), 0);
        QCOMPARE(widget<QListWidget>(window, "listExportIssue")->count(), 0);

        // Nor does the Export tab write an empty report in its place.
        shown.clear();
        // A second handler is needed, since the first only answered the box shown at startup.
        answerNextModal([&shown](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                shown = box->text();
            modal->close();
        });
        // HTML is chosen and a path without extension is given. The file checked below is that
        // path with .html added.
        widget<QRadioButton>(window, "rbExportHtml")->setChecked(true);
        widget<QLineEdit>(window, "lnExportFile")->setText(dir.filePath("report"));
        widget<QAbstractButton>(window, "btExportMain")->click();
        QVERIFY2(shown.contains("database disk image is malformed"), qPrintable(shown));
        // Both the error text and the missing file are checked, so an export that wrote an empty
        // report and also showed the error would still fail.
        QVERIFY(!QFile::exists(dir.filePath("report.html")));
    }

    // The client name is read from the field when the row is clicked, not when the window starts.
    void rendersWithClientFromTheField()
    {
        WorkDir dir;
        createIssueDb();
        // The row holds a placeholder and a script tag in the description, a web address as its
        // only reference, and an impact with the placeholder.
        insertRow("selected", {"XSS", "_client_ echoes <script>", "", "http://ref/1", "", "", "",
                               "", "", "_client_'s sessions are stolen"});
        Scrivane window;
        widget<QLineEdit>(window, "lnViewerClient")->setText("ACME Corp");
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        // The signal is emitted directly, as a click on the first item would, so the text pane
        // fills without any mouse event.
        emit tree->itemClicked(tree->topLevelItem(0), 1);

        auto *text = widget<QTextEdit>(window, "txtViewerIssue");
        // The plain text shows the tag literally, which is only possible if it was escaped in the
        // HTML.
        QVERIFY(text->toPlainText().contains("ACME Corp echoes <script>"));
        // A reference line that is a web address is rendered as a link to itself.
        QVERIFY(text->toHtml().contains("href=\"http://ref/1\""));
        // The impact is shown under its own heading, with the client's name put in there as well.
        QVERIFY2(text->toPlainText().contains("Impact\nACME Corp's sessions are stolen"),
                 qPrintable(text->toPlainText()));
    }

    // Two rows share one title. Shown text is looked up by title, so the last row inserted with
    // that title supplies it.
    void lastOfSeveralRowsWins()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"Same", "older text"});
        insertRow("selected", {"Same", "newer text"});
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        // The tree still lists both rows.
        QCOMPARE(treeTitles(tree), QStringList({"Same", "Same"}));
        // Clicking the first item shows the newer row's text, not the older one's.
        emit tree->itemClicked(tree->topLevelItem(0), 1);
        const QString shown = widget<QTextEdit>(window, "txtViewerIssue")->toPlainText();
        QVERIFY(shown.contains("newer text"));
        QVERIFY(!shown.contains("older text"));
    }

    void removeSelectedTakesTheCurrentRow()
    {
        WorkDir dir;
        createIssueDb();
        // Three rows, each with its title and its title plus " text" as the description.
        for (const char *title : {"First", "Second", "Third"})
            insertRow("selected", {title, QString(title) + " text"});
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");

        // Nothing current yet: nothing leaves.
        widget<QPushButton>(window, "btViewerRemSel")->click();
        // With no current item, pressing Remove changes neither the database nor the tree.
        QCOMPARE(titlesOf("selected"), QStringList({"First", "Second", "Third"}));
        QCOMPARE(treeTitles(tree), QStringList({"First", "Second", "Third"}));

        // The middle row is made current.
        tree->setCurrentItem(tree->topLevelItem(1));
        widget<QPushButton>(window, "btViewerRemSel")->click();
        const QStringList left{"First", "Third"};
        // The row leaves the database, the tree, the Export list and the status counter together,
        // and the other two keep their order.
        QCOMPARE(titlesOf("selected"), left);
        QCOMPARE(treeTitles(tree), left);
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listExportIssue")), left);
        // The counter label lives in the status bar and reads the new count of 2.
        QCOMPARE(window.statusBar()->findChild<QLabel *>("lbSelectionCounter")->text(),
                 QStringLiteral("| Selection: 2"));
        // The text pane then shows the row that took the removed one's place, here Third.
        QVERIFY(widget<QTextEdit>(window, "txtViewerIssue")->toPlainText().contains("Third text"));
    }

    // Opens the current Selection row in the Editor tab, at index 1, by button or by double-click.
    void editSelectedOpensTheEditor()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"First", "one"});
        insertRow("selected", {"Second", "two"});
        Scrivane window;
        auto *tabs = widget<QTabWidget>(window, "tabWidget");
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");

        // With no current item, the button leaves the window on the Viewer tab.
        widget<QPushButton>(window, "btViewerEditSel")->click(); // no current row
        QCOMPARE(tabs->currentIndex(), 0);

        tree->setCurrentItem(tree->topLevelItem(0));
        widget<QPushButton>(window, "btViewerEditSel")->click();
        // The Editor's fields are filled from the row that was current.
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QStringLiteral("First"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), QStringLiteral("one"));

        tabs->setCurrentIndex(0);
        // A double-click opens the clicked row even when it is not the current one.
        emit tree->itemDoubleClicked(tree->topLevelItem(1), 0);
        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), QStringLiteral("two"));

        widget<QPushButton>(window, "btViewerExport")->click();
        // The Export button switches to index 5, the Export page, without changing the tree.
        QCOMPARE(tabs->currentIndex(), 5);
        QCOMPARE(treeTitles(tree), QStringList({"First", "Second"}));
    }
};

// Creates the application object and runs every private slot as a test. The moc include is needed
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestViewer)
#include "tst_viewer.moc"
