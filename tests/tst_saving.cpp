// Saving the editor's issue: "Add" and "Update" write the Issue DB and join
// the Selection, "Remove" deletes, the field buttons write every table that
// holds the title.
#include "app/scrivane.h"
#include "store/attachments.h"
#include "store/database.h"
#include "store/workingtables.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;
using namespace editorsupport;

namespace {

const QString kTitle = QStringLiteral("Bob's 100% _secure_ login");

// Sets every editor field to a value the checks can recognise; the score is a parameter so each
// data row can check how it is stored, and severity index 1 is expected back as "High".
void fillEditor(Scrivane &window, double score)
{
    widget<QLineEdit>(window, "lnEdtTitle")->setText(kTitle);
    widget<QTextEdit>(window, "txtEdtDesc")->setPlainText("new desc <b>");
    widget<QTextEdit>(window, "txtEdtImpact")->setPlainText("new impact\n**bold**");
    widget<QTextEdit>(window, "txtEdtRecomm")->setPlainText("new recomm");
    widget<QTextEdit>(window, "txtEdtRef")->setPlainText("new ref");
    widget<QTextEdit>(window, "txtEdtKw")->setPlainText("login\nauth");
    widget<QComboBox>(window, "cbEdtSeverity")->setCurrentIndex(1);
    widget<QDoubleSpinBox>(window, "sbEdtCvssVal")->setValue(score);
    widget<QLineEdit>(window, "lnEdtCvssString")->setText("AV:N/AC:L");
}

// Returns the message the status bar is showing, which the tests compare with what the window
// reports after a button is pressed.
QString status(Scrivane &window)
{
    return window.statusBar()->currentMessage();
}

} // namespace

class TestSaving : public QObject
{
    Q_OBJECT

private slots:
    // init runs before each test function, and failOnWarning turns any Qt warning matching "No
    // matching signal" into a failure, so a slot named for a widget signal that does not exist
    // fails the test instead of passing quietly.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Both buttons are expected to insert a new title and update a known one. The score column
    // shows how the value is written: 7.0 is stored as "7" and 10.0 as "10", while 7.5 and 0.1
    // keep their decimals.
    void addAndUpdateRunOneStatement_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("known");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("trace");
        QTest::addColumn<QString>("message");
        const QString added = "Added issue:" + kTitle + " to issue database ...";
        const QString updated = "Updated issue:" + kTitle + " in the database ...";
        QTest::newRow("Add, new") << "btEdtAddIssue" << false << 7.0 << "7"
                                  << "add-insert: \"\"" << added;
        QTest::newRow("Add, known") << "btEdtAddIssue" << true << 7.5 << "7.5"
                                    << "update: \"\"" << updated;
        QTest::newRow("Update, new") << "btEdtUpdateIssue" << false << 10.0 << "10"
                                     << "add-insert: \"\"" << added;
        QTest::newRow("Update, known") << "btEdtUpdateIssue" << true << 0.1 << "0.1"
                                       << "update: \"\"" << updated;
    }
    void addAndUpdateRunOneStatement()
    {
        QFETCH(QString, button);
        QFETCH(bool, known);
        QFETCH(double, score);
        QFETCH(QString, stored);
        QFETCH(QString, trace);
        QFETCH(QString, message);
        WorkDir dir;
        createIssueDb();
        // A known title starts with old values in every column, so the save has to overwrite that
        // row; the single-row list at the check below proves no second row was added.
        if (known)
            insertRow("issues", {kTitle, "old desc", "", "", "Low", "1", "", "old", "old impact"});
        // This row's title is the first five characters of kTitle and is never edited, so its
        // "other issue" desc must survive the save.
        insertRow("issues", {"Bob's", "other issue"});
        Scrivane window;
        fillEditor(window, score);

        MessageLog log;
        window.findChild<QPushButton *>(button)->click();

        // Keeping only the log lines that start with "add-insert: " or "update: " and expecting
        // exactly one shows that each click runs a single statement, and which kind it runs
        // depends on whether the title was known.
        QCOMPARE(log.lines().filter(QRegularExpression("^(add-insert|update): ")),
                 QStringList{trace});
        // The expected row gives the issues column order: title, desc, recomm, ref, severity, CVSS
        // value, CVSS string, keywords, impact. Angle brackets, asterisks and newlines are
        // expected back unchanged.
        QCOMPARE(queryRows("issues.db", "SELECT * FROM issues WHERE title = ?", {kTitle}),
                 QList<QStringList>({{kTitle, "new desc <b>", "new recomm", "new ref", "High",
                                      stored, "AV:N/AC:L", "login\nauth", "new impact\n**bold**"}}));
        QCOMPARE(columnOf("issues", "desc", "Bob's"), QStringList{"other issue"});
        QCOMPARE(status(window), message);
        // The issue is in the Selection with the Issue DB's fields.
        QCOMPARE(columnOf("selected", "cvssval", kTitle), QStringList{stored});
        QCOMPARE(columnOf("selected", "impact", kTitle), QStringList{"new impact\n**bold**"});
        // Only kTitle is in the tree, so saving puts the edited issue in the Selection without
        // pulling in the other Issue DB row.
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")), QStringList{kTitle});
    }

    // The finding's attachments are saved with the write-up, replacing its
    // earlier ones, and the finding does not get them back a second time.
    void attachmentsGoWithTheWriteUp()
    {
        WorkDir dir;
        createIssueDb();
        // The finding is only in the selected table, so the attachments below belong to the
        // Selection copy.
        insertRow("selected", {kTitle, "desc"});
        const auto text = [](const QString &caption) {
            store::Attachment attachment;
            attachment.kind = store::Attachment::Kind::Text;
            attachment.caption = caption;
            attachment.data = caption.toUtf8() + " output";
            return attachment;
        };
        {
            // The connection and rows object are scoped so both are destroyed before the window is
            // created.
            store::Connection connection(store::kIssueDbFile);
            store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
            // Two text attachments are added in the order request, response; the ORDER BY position
            // query expects the write-up to keep that order.
            QVERIFY(rows.add(kTitle, text("request")));
            QVERIFY(rows.add(kTitle, text("response")));
        }
        Scrivane window;
        fillEditor(window, 5.0);
        widget<QPushButton>(window, "btEdtAddIssue")->click();
        QCOMPARE(status(window), "Added issue:" + kTitle + " to issue database ...");
        const QString written = "SELECT title, caption, data FROM issue_attachments ORDER BY position";
        QCOMPARE(queryRows("issues.db", written),
                 QList<QStringList>({{kTitle, "request", "request output"},
                                     {kTitle, "response", "response output"}}));
        // The count of 2 shows that the finding keeps its own attachments after Add copies them to
        // issue_attachments.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM attachments"),
                 QList<QStringList>({{"2"}}));

        // Once "request" is deleted from the finding, Update leaves only "response" in
        // issue_attachments, so earlier copies are replaced, not added to.
        execSql("issues.db", {"DELETE FROM attachments WHERE caption = 'request'"});
        widget<QPushButton>(window, "btEdtUpdateIssue")->click();
        QCOMPARE(queryRows("issues.db", written),
                 QList<QStringList>({{kTitle, "response", "response output"}}));
    }

    void emptyTitleIsSavedLikeAnyOther()
    {
        WorkDir dir;
        createIssueDb();
        Scrivane window;
        // Clear All empties the title, and Add is still expected to store exactly one row whose
        // title is the empty string.
        widget<QPushButton>(window, "btEdtClearAll")->click();
        widget<QPushButton>(window, "btEdtAddIssue")->click();
        QCOMPARE(titlesOf("issues"), QStringList{""});
    }

    // A row names a field's save button, its column, the text fillEditor puts there, and the
    // tables that hold kTitle. The last row holds it in no table and expects nothing written
    // anywhere.
    void fieldSavesFollowTheMask_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("column"); // as named in selected and import
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("tables");
        QTest::newRow("description, selected and issues")
            << "stxtEdtDesc"
            << "descp"
            << "new desc <b>" << QStringList{"selected", "issues"};
        QTest::newRow("recommendation, import only") << "stxtEdtRecomm"
                                                     << "recomm"
                                                     << "new recomm" << QStringList{"import"};
        QTest::newRow("references, all three")
            << "stxtEdtRef"
            << "refern"
            << "new ref" << QStringList{"selected", "import", "issues"};
        QTest::newRow("impact, all three")
            << "stxtEdtImpact"
            << "impact"
            << "new impact\n**bold**" << QStringList{"selected", "import", "issues"};
        QTest::newRow("description, nowhere") << "stxtEdtDesc"
                                              << "descp"
                                              << "" << QStringList();
    }
    void fieldSavesFollowTheMask()
    {
        QFETCH(QString, button);
        QFETCH(QString, column);
        QFETCH(QString, text);
        QFETCH(QStringList, tables);
        WorkDir dir;
        createIssueDb();
        const QStringList all{"selected", "import", "issues"};
        Scrivane window;
        // For each table a kTitle row goes in only when the data row lists that table, and a row
        // titled kTitle + " too" always goes in; that row must still read "old" afterwards, so the
        // save matches the exact title and not its start.
        for (const QString &table : all) {
            // Impact is the last column of each table.
            QStringList old(store::columnsOf(table).size(), "old");
            if (tables.contains(table)) {
                // Index 0 is the title column, which replaces the first "old".
                old[0] = kTitle;
                insertRow(table, old);
            }
            // The same list is reused with only the title changed, so both rows carry "old" in
            // every other column.
            old[0] = kTitle + " too";
            insertRow(table, old);
        }
        fillEditor(window, 5.0);

        MessageLog log;
        window.findChild<QPushButton *>(button)->click();

        for (const QString &table : all) {
            // Description is "descp" in selected and import but "desc" in issues; every other
            // column has the same name in all three tables.
            const QString name = table == "issues" && column == "descp" ? "desc" : column;
            QCOMPARE(columnOf(table, name, kTitle),
                     tables.contains(table) ? QStringList{text} : QStringList());
            QCOMPARE(columnOf(table, name, kTitle + " too"), QStringList{"old"});
        }
        // The log is expected to mention "in selected" exactly when the selected table holds the
        // title.
        QCOMPARE(log.contains("in selected"), tables.contains("selected"));
        // "in issues" is expected only from the references button. The impact row writes issues
        // too but must not log it.
        QCOMPARE(log.contains("in issues"), button == "stxtEdtRef" && tables.contains("issues"));
    }

    void removeLeavesStagingAlone()
    {
        WorkDir dir;
        createIssueDb();
        // A second title sharing the "Bob" start lets the search list two results, and only kTitle
        // should disappear.
        insertRow("issues", {kTitle});
        insertRow("issues", {"Bob's other issue"});
        insertRow("selected", {"First"});
        insertRow("selected", {kTitle});
        insertRow("selected", {"Last"});
        Scrivane window;
        insertRow("import", {kTitle});
        // The search is run over the Issue DB by title for "Bob", so both issues rows fill the
        // results list before the removal.
        widget<QRadioButton>(window, "rbSearchIssues")->setChecked(true);
        widget<QRadioButton>(window, "rbSearchIssueTitle")->setChecked(true);
        widget<QLineEdit>(window, "lnSearchText")->setText("Bob");
        widget<QPushButton>(window, "btSearchMain")->click();
        auto *results = widget<QListWidget>(window, "listSearchResults");
        QCOMPARE(itemTexts(results), QStringList({kTitle, "Bob's other issue"}));
        // This result is ticked so the check after the removal can show that ticks are cleared
        // when the list is rebuilt.
        tick(results, "Bob's other issue");
        // Loading from selected puts kTitle into the editor, and the Remove button acts on that
        // title.
        window.loadIssue("selected", kTitle);

        widget<QPushButton>(window, "btEdtRemIssue")->click();

        // Remove deletes kTitle from issues and from selected, keeping the neighbouring rows in
        // their order, while the import row inserted after the window opened stays.
        QCOMPARE(titlesOf("issues"), QStringList{"Bob's other issue"});
        QCOMPARE(titlesOf("selected"), QStringList({"First", "Last"}));
        QCOMPARE(titlesOf("import"), QStringList{kTitle});
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")),
                 QStringList({"First", "Last"}));
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listExportIssue")),
                 QStringList({"First", "Last"}));
        // The search results lose the title and are listed afresh, unticked.
        QCOMPARE(itemTexts(results), QStringList{"Bob's other issue"});
        QCOMPARE(itemStates(results), QList<Qt::CheckState>{Qt::Unchecked});
        QCOMPARE(status(window), "Removed issue:'" + kTitle + "' from all instances ...");
        // The counter reads 2, the number of rows left in selected.
        QCOMPARE(window.statusBar()->findChild<QLabel *>("lbSelectionCounter")->text(),
                 QStringLiteral("| Selection: 2"));
    }

    void replaceWithIssueDbText()
    {
        WorkDir dir;
        createIssueDb();
        // Text that looks like markup must come back as stored.
        const QString desc = "<b>db</b> desc";
        const QString ref = "<a href=\"http://x/1\">db ref</a>";
        // The issues row has nine columns, while the selected and import rows below add a host and
        // another column that the Issue DB does not have.
        const QStringList dbRow{kTitle, desc, "db recomm", ref, "Critical", "9.8", "AV:N", "kw",
                                "db impact"};
        insertRow("issues", dbRow);
        insertRow("selected", {kTitle, "sel desc", "sel recomm", "sel ref", "Low", "2", "",
                               "10.0.0.1", "info", "sel impact"});
        // This title exists only in selected, which produces the "not present" case.
        insertRow("selected", {"Only selected", "sel desc"});
        Scrivane window;
        insertRow("import",
                  {kTitle, "imp desc", "imp recomm", "imp ref", "Low", "2", "", "10.0.0.2"});
        auto *press = widget<QPushButton>(window, "btEdtRepText");

        // After this load the title field holds "Only selected", and the refusal leaves the loaded
        // description in the editor.
        window.loadIssue("selected", "Only selected");
        press->click();
        QCOMPARE(status(window), QStringLiteral("Issue not present in Issue DB. Request ignored."));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(),
                 QStringLiteral("sel desc"));

        // Changing only the title field is enough: the lookup uses the typed title, not the issue
        // loaded earlier.
        widget<QLineEdit>(window, "lnEdtTitle")->setText(kTitle);
        press->click();
        QCOMPARE(status(window), QStringLiteral("Issue loaded from Issue DB"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), desc);
        QCOMPARE(queryRows("issues.db", "SELECT * FROM selected WHERE title = ?", {kTitle}),
                 QList<QStringList>({{kTitle, desc, "db recomm", ref, "Critical", "9.8", "AV:N",
                                      "10.0.0.1", "info", "db impact"}}));
        QCOMPARE(queryRows("issues.db", "SELECT * FROM import WHERE title = ?", {kTitle}),
                 QList<QStringList>({{kTitle, desc, "db recomm", ref, "Critical", "9.8", "AV:N",
                                      "10.0.0.2", "", "db impact"}}));
        // The Issue DB row itself is left exactly as inserted.
        QCOMPARE(queryRows("issues.db", "SELECT * FROM issues WHERE title = ?", {kTitle}),
                 QList<QStringList>{dbRow});

        // An empty title does nothing at all.
        window.statusBar()->clearMessage();
        // The message was cleared just before, so an empty status after the click shows that
        // nothing was reported.
        widget<QLineEdit>(window, "lnEdtTitle")->clear();
        press->click();
        QCOMPARE(status(window), QString());
    }
};

QTEST_MAIN(TestSaving)
#include "tst_saving.moc"
