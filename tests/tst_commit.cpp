// "I M P O R T": committing the ticked staged findings to the Selection and,
// when asked, to the Issue DB with each way of treating a known title.
#include "app/scrivane.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace testsupport;
using namespace importsupport;

namespace {

QString texts(const QString &name, const QString &risk)
{
    return QStringLiteral("<description>%1 desc</description><solution>%1 fix</solution>"
                          "<see_also>https://ref.example/%1</see_also><risk_factor>%2</risk_factor>"
                          "<cvss_base_score>7.5</cvss_base_score><cvss_vector>V-%1</cvss_vector>"
                          "<plugin_output>out %1</plugin_output>")
        .arg(name, risk);
}

// "Known" is also in the Issue DB; "Fresh" is not. Known is on two hosts.
QByteArray fixture()
{
    return report(host("10.0.0.1", item("Known", "443", "tcp", texts("Known", "High")) +
                                       item("Fresh", "80", "tcp", texts("Fresh", "Medium")) +
                                       item("Third", "22", "tcp", texts("Third", "Low"))) +
                  host("10.0.0.2", item("Known", "443", "tcp", texts("Known", "High"))));
}

void seedIssueDb()
{
    execSql("issues.db", {"INSERT INTO issues VALUES ('Known', 'Own desc', 'Own fix', 'Own ref', "
                          "'Low', '2.0', 'V-own', 'kw1\nkw2', '')"});
}

// Sets the tick of every listed finding, unticking those not named, so the outcome does not depend
// on the ticks left by parsing. Items match on their whole text.
void tickOnly(Scrivane &window, const QStringList &titles)
{
    auto *list = widget<QListWidget>(window, "listParseIssue");
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(titles.contains(list->item(i)->text()) ? Qt::Checked
                                                                            : Qt::Unchecked);
}

QString selectionCounter(Scrivane &window)
{
    // The label sits in the status bar, and its text has the form "| Selection: N".
    return window.statusBar()->findChild<QLabel *>("lbSelectionCounter")->text();
}

QStringList selectedRow(const QString &title)
{
    // An empty list means the title is not in the Selection. Callers rely on this, and value(7) on
    // it yields an empty string.
    const auto rows = queryRows("issues.db", "SELECT * FROM selected WHERE title = ?", {title});
    return rows.isEmpty() ? QStringList() : rows.first();
}

QStringList issueRow(const QString &title)
{
    // Same as selectedRow, but for the Issue DB table. An empty list means the title is not stored
    // there.
    const auto rows = queryRows("issues.db", "SELECT * FROM issues WHERE title = ?", {title});
    return rows.isEmpty() ? QStringList() : rows.first();
}

} // namespace

// Each case builds its own working folder and window, parses fixture() through the Nessus
// importer, then clicks "btImportMain" and checks the tables, the scope file, the lists and the
// counters.
class TestCommit : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. Any warning matching "No matching signal", as Qt's slot
    // auto-connection prints for a slot with no signal, fails the test.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Each row gives the Issue DB switch, the object name of the radio button for a known title,
    // and the rows expected for Known and Fresh in the issues table. An empty list means no row.
    void toIssueDb_data()
    {
        QTest::addColumn<bool>("toIssueDb");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("known");
        QTest::addColumn<QStringList>("fresh");

        // The seeded Known row, which stays as it is when the Issue DB is not written or the entry
        // is discarded.
        const QStringList own{"Known", "Own desc", "Own fix", "Own ref", "Low", "2.0", "V-own",
                              "kw1\nkw2", ""};
        // Fresh as inserted from its staged texts. The keywords are empty, and the reference
        // starts with a newline.
        const QStringList newEntry{"Fresh", "Fresh desc", "Fresh fix", "\nhttps://ref.example/Fresh",
                                   "Medium", "7.5", "V-Fresh", "", ""};
        // With the group box unticked, even the overwrite choice writes nothing, and Fresh is not
        // added.
        QTest::newRow("box unticked: Issue DB untouched")
            << false << "rbImportOwIssues" << own << QStringList();
        QTest::newRow("discard keeps the entry") << true << "rbImportDsIssues" << own << newEntry;
        // Every staged column replaces the stored one except the keywords, which keep "kw1\nkw2".
        QTest::newRow("overwrite keeps only the keywords")
            << true << "rbImportOwIssues"
            << QStringList{"Known", "Known desc", "Known fix", "\nhttps://ref.example/Known", "High",
                           "7.5", "V-Known", "kw1\nkw2", ""}
            << newEntry;
        // Description, solution and reference become staged text, newline, stored text. Risk,
        // score and vector come from the staged row alone.
        QTest::newRow("merge puts the staged text first")
            << true << "rbImportMrIssues"
            << QStringList{"Known", "Known desc\nOwn desc", "Known fix\nOwn fix",
                           "\nhttps://ref.example/Known\nOwn ref", "High", "7.5", "V-Known", "kw1\nkw2",
                           ""}
            << newEntry;
    }

    void toIssueDb()
    {
        QFETCH(bool, toIssueDb);
        QFETCH(QString, choice);
        QFETCH(QStringList, known);
        QFETCH(QStringList, fresh);
        WorkDir dir;
        Scrivane window;
        seedIssueDb();
        writeFile("scan.nessus", fixture());
        parseWith(window, "rbImportNessus", "scan.nessus");
        // Third stays unticked so the test can show that unticked findings remain staged and
        // listed.
        tickOnly(window, {"Known", "Fresh"});

        // The checkable group box is the switch for also writing to the Issue DB.
        widget<QGroupBox>(window, "cbImport2IssDb")->setChecked(toIssueDb);
        widget<QRadioButton>(window, qPrintable(choice))->setChecked(true);
        // Created before the click so it captures the messages logged during the commit.
        MessageLog log;
        widget<QPushButton>(window, "btImportMain")->click();

        QCOMPARE(issueRow("Known"), known);
        QCOMPARE(issueRow("Fresh"), fresh);
        // Two rows (the seeded Known plus the new Fresh) when writing to the Issue DB, otherwise
        // only the seeded Known.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM issues").first().first(),
                 toIssueDb ? QStringLiteral("2") : QStringLiteral("1"));
        if (toIssueDb) {
            QVERIFY(log.contains("status list: 1 + 0"));
            // Empty keywords, not none.
            QCOMPARE(queryRows("issues.db", "SELECT keywords IS NULL FROM issues WHERE title = 'Fresh'"),
                     QList<QStringList>{{"0"}});
        }

        // Both joined the Selection with their staged texts and hosts, and
        // their hosts the scope; Third stays staged, listed unticked.
        QCOMPARE(selectedRow("Known"),
                 (QStringList{"Known", "Known desc", "Known fix", "\nhttps://ref.example/Known", "High",
                              "7.5", "V-Known", "10.0.0.1 :443/tcp\n10.0.0.2 :443/tcp", "out Known",
                              ""}));
        QCOMPARE(selectedRow("Fresh").value(7), QStringLiteral("10.0.0.1 :80/tcp"));
        // Scope lines come in Selection order, Known's two hosts and then Fresh's, each ending in
        // a newline.
        QCOMPARE(readFile("scope.txt"),
                 QStringLiteral("10.0.0.1 :443/tcp\n10.0.0.2 :443/tcp\n10.0.0.1 :80/tcp\n"));
        QCOMPARE(stagedRows().size(), 1);
        QCOMPARE(stagedRows().first().first(), QStringLiteral("Third"));
        QCOMPARE(listedTitles(window), QStringList{"Third"});
        QCOMPARE(listedTicks(window), QList<bool>{false});
        // Third is the one finding left to import, and Known and Fresh make two in the Selection.
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 1"));
        QCOMPARE(selectionCounter(window), QStringLiteral("| Selection: 2"));
    }

    // No tickOnly here. After filtering on High, the commit takes Known alone (the one High title,
    // found on both hosts), while Fresh and Third return to the list unticked.
    void afterFilterOnlyTheShownOnes()
    {
        WorkDir dir;
        Scrivane window;
        writeFile("scan.nessus", fixture());
        parseWith(window, "rbImportNessus", "scan.nessus");
        widget<QRadioButton>(window, "rbImportSelFilterSeverity")->setChecked(true);
        widget<QComboBox>(window, "cbImportSelFilterSeverity")->setCurrentText("High");
        widget<QPushButton>(window, "btImportSelFilter")->click();
        widget<QPushButton>(window, "btImportMain")->click();

        QCOMPARE(listedTitles(window), (QStringList{"Fresh", "Third"}));
        QCOMPARE(listedTicks(window), (QList<bool>{false, false}));
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 2"));
        QCOMPARE(selectionCounter(window), QStringLiteral("| Selection: 1"));
        QVERIFY(!selectedRow("Known").isEmpty());
        QVERIFY(selectedRow("Fresh").isEmpty());

        // Nothing ticked: nothing moves.
        widget<QPushButton>(window, "btImportMain")->click();
        // The second click, with nothing ticked, leaves both staged rows and the Selection count
        // as they were.
        QCOMPARE(stagedRows().size(), 2);
        QCOMPARE(selectionCounter(window), QStringLiteral("| Selection: 1"));
    }

    // A commit the database refuses stores nothing, and the window says so
    // and keeps the findings staged and listed; the next try goes through.
    void refusedCommitKeepsTheFindings()
    {
        WorkDir dir;
        Scrivane window;
        writeFile("scan.nessus", fixture());
        parseWith(window, "rbImportNessus", "scan.nessus");
        // Taken before the failing commit so the list can be checked unchanged afterwards.
        const QStringList listed = listedTitles(window);
        {
            // A statement still reading holds a lock that a commit must wait
            // for; the commit gives up after the driver's busy timeout.
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "reader");
            // A separate named connection to the same file, so the window's own connection is not
            // the one holding the read.
            db.setDatabaseName("issues.db");
            QVERIFY(db.open());
            QSqlQuery reading(db);
            QVERIFY(reading.exec("SELECT * FROM import"));
            // Fetching one row leaves the statement active in the middle of its read, which keeps
            // the lock held through the click.
            QVERIFY(reading.next());
            tickOnly(window, {"Known", "Fresh"});
            widget<QPushButton>(window, "btImportMain")->click();
            // Releases the statement before the block ends. The connection and query are destroyed
            // there, so removeDatabase below finds "reader" no longer in use.
            reading.finish();
        }
        QSqlDatabase::removeDatabase("reader");
        // The status bar reports the refusal with this fixed prefix, followed by the error text.
        QVERIFY(window.statusBar()->currentMessage().startsWith("Import to selection failed: "));
        QVERIFY(queryRows("issues.db", "SELECT * FROM selected").isEmpty());
        // All three findings are still staged, the two ticked ones included.
        QCOMPARE(stagedRows().size(), 3);
        QCOMPARE(listedTitles(window), listed);
        QCOMPARE(selectionCounter(window), QStringLiteral("| Selection: 0"));
        QCOMPARE(widget<QListWidget>(window, "listExportIssue")->count(), 0);
        // Nothing may have been written to scope: the file is either absent or empty.
        QVERIFY(!QFile::exists("scope.txt") || readFile("scope.txt").isEmpty());

        tickOnly(window, {"Known", "Fresh"});
        widget<QPushButton>(window, "btImportMain")->click();
        // Rowid order follows insertion, so Known is committed before Fresh, as they were listed.
        QCOMPARE(queryRows("issues.db", "SELECT title FROM selected ORDER BY rowid"),
                 (QList<QStringList>{{"Known"}, {"Fresh"}}));
        QCOMPARE(listedTitles(window), QStringList{"Third"});
    }

    // The commit reaches the same Selection, scope file and lists as handing
    // each ticked title to addToSelection, whatever the Selection and the
    // scope held before.
    void sameAsAddToSelection()
    {
        // Gathers every visible result of one run, so the commit and the hand-made path can be
        // compared field by field.
        struct Outcome
        {
            QList<QStringList> selected;
            QString scopeFile;
            QStringList scopeList, exportList, viewer;
            QString counter, message, shown;
        };
        // Each run gets its own WorkDir with the same starting scope and Selection. For false,
        // every listed title is handed to addToSelection and its staged row is deleted by hand, so
        // the click must take all listed titles without any ticking.
        auto run = [](bool commit) {
            WorkDir dir;
            // A scope that already holds an unrelated host and a line with odd spacing, which must
            // be kept as it is.
            writeFile("scope.txt", "10.0.0.9 :443/tcp\n 10.0.0.1   :80/tcp\n");
            Scrivane window;
            // Known and Fresh are already in the Selection with other texts and hosts, so both
            // paths must merge into existing rows.
            execSql("issues.db",
                    {"INSERT INTO selected VALUES ('Known', 'd', 'r', 'f', 'High', '1', 'v', "
                     "'10.0.0.2 :443/tcp\n10.0.0.1 :443/tcp', 'old info', '')",
                     "INSERT INTO selected VALUES ('Fresh', 'd', 'r', 'f', 'High', '1', 'v', "
                     "'10.0.0.3 :80/tcp', 'old', '')"});
            writeFile("scan.nessus", QByteArray(fixture()).replace(
                                         "</Report>", host("10.0.0.4", item("Fourth", "8080", "tcp") +
                                                                           item("Third", "22", "tcp"))
                                                          .toUtf8() + "</Report>"));
            parseWith(window, "rbImportNessus", "scan.nessus");
            if (commit) {
                widget<QPushButton>(window, "btImportMain")->click();
            } else {
                for (const QString &title : listedTitles(window)) {
                    window.addToSelection("import", title);
                    execSql("issues.db", {QStringLiteral("DELETE FROM import WHERE title = '%1'").arg(title)});
                }
            }
            Outcome o;
            o.selected = queryRows("issues.db", "SELECT * FROM selected ORDER BY rowid");
            o.scopeFile = readFile("scope.txt");
            // One loop reads both lists, and the object name picks which Outcome field receives
            // the texts.
            for (const char *name : {"listEdtScope", "listExportIssue"}) {
                auto *list = widget<QListWidget>(window, name);
                QStringList &texts = QByteArray(name) == "listEdtScope" ? o.scopeList : o.exportList;
                for (int i = 0; i < list->count(); ++i)
                    texts << list->item(i)->text();
            }
            auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
            // Column 1 of each top-level viewer item is what gets compared.
            for (int i = 0; i < tree->topLevelItemCount(); ++i)
                o.viewer << tree->topLevelItem(i)->text(1);
            o.counter = selectionCounter(window);
            o.shown = widget<QTextEdit>(window, "txtViewerIssue")->toHtml();
            o.message = window.statusBar()->currentMessage();
            return o;
        };
        // Expected comes from the hand-made path, then actual from the button. The two runs share
        // nothing because each has its own folder and window.
        const Outcome expected = run(false);
        const Outcome actual = run(true);
        QCOMPARE(actual.selected, expected.selected);
        QCOMPARE(actual.scopeFile, expected.scopeFile);
        QCOMPARE(actual.scopeList, expected.scopeList);
        QCOMPARE(actual.exportList, expected.exportList);
        QCOMPARE(actual.viewer, expected.viewer);
        QCOMPARE(actual.counter, expected.counter);
        QCOMPARE(actual.message, expected.message);
        QCOMPARE(actual.shown, expected.shown);
        // What the case is there to show.
        QCOMPARE(actual.selected.size(), 4);
        // The new host's entry reaches the scope file.
        QVERIFY(actual.scopeFile.contains("10.0.0.4 :8080/tcp\n"));
        // Scope entries are compared as whole lines: the oddly spaced line
        // " 10.0.0.1   :80/tcp" is not the entry "10.0.0.1 :80/tcp".
        QCOMPARE(actual.scopeFile.count("10.0.0.1"), 3);
        // The viewer pane ends up showing Fourth, in both paths alike.
        QVERIFY(actual.shown.contains("Fourth"));
    }

    // A renamed finding arrives under its new name. Renamed onto another
    // staged title, that title is written to the Issue DB once, from the
    // first staged row: inserted once, merged or overwritten once.
    void afterRename_data()
    {
        // Each row gives the new name, the known-title choice, whether the Issue DB is seeded, the
        // expected sorted titles in issues, and the expected description of the new title.
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<QString>("choice");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QStringList>("issues");
        QTest::addColumn<QString>("description");
        // A new name is inserted under that name with Fresh's texts, and no Fresh row appears.
        QTest::newRow("new name") << "Fresh renamed" << "rbImportDsIssues" << false
                                  << QStringList{"Fresh renamed", "Known", "Third"} << "Fresh desc";
        // With Known not in the Issue DB, the two rows now named Known give a single insert taken
        // from the first staged row, Known's own.
        QTest::newRow("onto a staged title") << "Known" << "rbImportDsIssues" << false
                                             << QStringList{"Known", "Third"} << "Known desc";
        // Merge has nothing stored to merge with, so the result matches discard: one row, Known
        // desc.
        QTest::newRow("onto a staged title, merge chosen") << "Known" << "rbImportMrIssues" << false
                                                          << QStringList{"Known", "Third"} << "Known desc";
        // With Known seeded, the merge happens once: "Known desc\nOwn desc", not the staged text
        // twice.
        QTest::newRow("onto a known title, merge") << "Known" << "rbImportMrIssues" << true
                                                   << QStringList{"Known", "Third"}
                                                   << "Known desc\nOwn desc";
    }

    void afterRename()
    {
        QFETCH(QString, newTitle);
        QFETCH(QString, choice);
        QFETCH(bool, known);
        QFETCH(QStringList, issues);
        QFETCH(QString, description);
        WorkDir dir;
        Scrivane window;
        if (known)
            seedIssueDb();
        writeFile("scan.nessus", fixture());
        parseWith(window, "rbImportNessus", "scan.nessus");
        auto *list = widget<QListWidget>(window, "listParseIssue");
        // Row 1 is Fresh, as the checks on "Fresh" below show.
        list->setCurrentRow(1);
        // The next modal gets the new name if it is an input dialog, and is accepted. Any other
        // modal is closed.
        answerNextModal([&](QWidget *w) {
            if (auto *box = qobject_cast<QInputDialog *>(w)) {
                box->setTextValue(newTitle);
                box->accept();
            } else {
                w->close();
            }
        });
        widget<QPushButton>(window, "btImportEdit")->click();
        // Ticks every listed finding, the renamed one included.
        widget<QPushButton>(window, "btImportSelAll")->click();
        widget<QGroupBox>(window, "cbImport2IssDb")->setChecked(true);
        widget<QRadioButton>(window, qPrintable(choice))->setChecked(true);
        widget<QPushButton>(window, "btImportMain")->click();

        // Column 1 of the issues row is the description.
        QCOMPARE(issueRow(newTitle).value(1), description);
        QStringList titles;
        for (const QStringList &row : queryRows("issues.db", "SELECT title FROM issues ORDER BY title"))
            titles << row.first();
        QCOMPARE(titles, issues);
        QVERIFY(!selectedRow(newTitle).isEmpty());
        QVERIFY(selectedRow("Fresh").isEmpty());
        // Every staged row, the renamed one included, has left the import table.
        QVERIFY(stagedRows().isEmpty());
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 0"));
    }
};

// Supplies main(), which creates the application and runs every private slot of TestCommit.
QTEST_MAIN(TestCommit)
#include "tst_commit.moc"
