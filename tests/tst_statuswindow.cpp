// Statuses in the window: set in the Viewer and the Editor for a finding and
// its host entries and read back by a new window, the Viewer's status filter,
// Remove Selected asking when statuses would go, and the Import tab's retest.
#include "app/scrivane.h"
#include "store/database.h"
#include "store/findingstatus.h"
#include "support/editorsupport.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace testsupport;
using namespace editorsupport;

namespace {

// Host entries take the "address :port/protocol" form of a finding's host list; giving one finding
// two of them lets a host entry's status differ from the finding's own and from its sibling's.
const QString kHost1 = QStringLiteral("10.0.0.1 :443/tcp");
const QString kHost2 = QStringLiteral("10.0.0.2 :443/tcp");

// Picks the Viewer row whose column 1 holds the title, then emits itemClicked itself, because
// setCurrentItem alone does not emit that signal and the Viewer fills its status panel in response
// to a click.
void show(Scrivane &window, const QString &title)
{
    auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(1) == title) {
            tree->setCurrentItem(tree->topLevelItem(i));
            emit tree->itemClicked(tree->topLevelItem(i), 1);
            return;
        }
    }
    // Reached only when no top-level row carries the title, for example when a filter test asks
    // for a finding that was never inserted.
    QFAIL(qPrintable("no viewer row " + title));
}

// Titles of the viewer rows the filter leaves shown.
QStringList shownTitles(Scrivane &window)
{
    // The status filter hides rows rather than removing them, so the loop walks every top-level
    // item and keeps only those not hidden, in tree order.
    auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
    QStringList titles;
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (!tree->topLevelItem(i)->isHidden())
            titles << tree->topLevelItem(i)->text(1);
    }
    return titles;
}

// Builds object names from kind, pane prefix and part, so "Viewer" reaches cbViewerStatus,
// deViewerStatusDate and lnViewerStatusComment and "Edt" reaches the Editor's matching widgets; it
// only fills them, and the caller clicks the button or action that stores them.
void chooseStatus(Scrivane &window, const char *prefix, const QString &status, const QDate &date,
                  const QString &comment)
{
    const auto name = [prefix](const char *kind, const char *what) {
        return QByteArray(kind) + prefix + what;
    };
    auto *combo = widget<QComboBox>(window, name("cb", "Status").constData());
    // findText gives -1 for a status the combo does not offer, and index -1 leaves the combo with
    // no current text, so the comparison below fails on a misspelled status instead of storing a
    // different one.
    combo->setCurrentIndex(combo->findText(status));
    QCOMPARE(combo->currentText(), status);
    widget<QDateEdit>(window, name("de", "StatusDate").constData())->setDate(date);
    widget<QLineEdit>(window, name("ln", "StatusComment").constData())->setText(comment);
}

// (status, date, comment, mark) of the current entry as stored.
QStringList stored(const QString &title, const QString &host)
{
    // An empty host stands for the finding itself, as the tests' calls with "" show; value(0)
    // yields an empty list when no current row exists, so callers check isEmpty for "never set".
    return queryRows("issues.db",
                     "SELECT status, date, comment, mark FROM statuses WHERE current = 1 AND "
                     "title = ? AND host = ?",
                     {title, host})
        .value(0);
}

QString tableCell(Scrivane &window, int row, int column)
{
    // A cell that was never filled has no item, so it reads as an empty string rather than being
    // dereferenced.
    QTableWidgetItem *item = widget<QTableWidget>(window, "tblViewerHostStatus")->item(row, column);
    return item ? item->text() : QString();
}

// A Nessus v2 item with its own plugin id: the retest matches by that id too.
QString nessusItem(const QString &id, const QString &name, const QString &port)
{
    // arg fills %1 with the port, %2 with the id and %3 with the name; %3 appears twice, so the
    // description is the plugin name followed by a period.
    return QStringLiteral("<ReportItem port=\"%1\" svc_name=\"www\" protocol=\"tcp\" severity=\"2\" "
                          "pluginID=\"%2\" pluginName=\"%3\" pluginFamily=\"General\">"
                          "<description>%3.</description><solution>Fix it.</solution>"
                          "<risk_factor>Medium</risk_factor></ReportItem>\n")
        .arg(port, id, name);
}

} // namespace

class TestStatusWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and turns Qt's "No matching signal" warning, raised when an
    // auto-connected slot name matches no signal, into a test failure.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // A status set in the Viewer, a later one over it, and a host entry's
    // own: a new window shows them, the earlier one as history.
    void viewerStatusesOutliveTheWindow()
    {
        WorkDir dir;
        createIssueDb();
        // The eighth field is the host list, one entry per line, so this finding gets two rows in
        // the host status table checked below.
        insertRow("selected", {"Weak TLS", "d", "", "", "Medium", "", "", kHost1 + "\n" + kHost2});
        insertRow("selected", {"Old SSH", "d", "", "", "High", "", "", "10.0.0.1 :22/tcp"});
        {
            Scrivane window;
            show(window, "Weak TLS");
            QVERIFY(widget<QGroupBox>(window, "gbViewerStatus")->isEnabled());
            // With nothing stored yet, the panel shows Open dated today.
            QCOMPARE(widget<QComboBox>(window, "cbViewerStatus")->currentText(), "Open");
            QCOMPARE(widget<QDateEdit>(window, "deViewerStatusDate")->date(), QDate::currentDate());
            QCOMPARE(widget<QTableWidget>(window, "tblViewerHostStatus")->rowCount(), 2);

            chooseStatus(window, "Viewer", "Fixed", {2026, 12, 1}, "patched");
            widget<QPushButton>(window, "btViewerSetStatus")->click();
            // A second finding status over the first: the later one becomes current and the
            // earlier one stays as history, shown in the tooltip checked further down.
            chooseStatus(window, "Viewer", "Risk accepted", {2026, 12, 5}, "client accepts");
            widget<QPushButton>(window, "btViewerSetStatus")->click();

            // The second host entry only.
            widget<QTableWidget>(window, "tblViewerHostStatus")->selectRow(1);
            // Row 1 of the host table is kHost2, so the host-status button writes for that entry
            // only and kHost1 keeps no row of its own.
            chooseStatus(window, "Viewer", "False positive", {2026, 12, 6}, "not TLS");
            widget<QPushButton>(window, "btViewerSetHostStatus")->click();
        }
        // The window has been destroyed at the end of the block, so these checks read what was
        // written to issues.db, not what a live window holds.
        QCOMPARE(stored("Weak TLS", ""),
                 QStringList({"Risk accepted", "2026-12-05", "client accepts", ""}));
        QCOMPARE(stored("Weak TLS", kHost2),
                 QStringList({"False positive", "2026-12-06", "not TLS", ""}));
        QVERIFY(stored("Weak TLS", kHost1).isEmpty());
        QVERIFY(stored("Old SSH", "").isEmpty());

        // A fresh window must rebuild every status from the database alone.
        Scrivane window;
        show(window, "Old SSH");
        QCOMPARE(widget<QComboBox>(window, "cbViewerStatus")->currentText(), "Open");
        show(window, "Weak TLS");
        QCOMPARE(widget<QComboBox>(window, "cbViewerStatus")->currentText(), "Risk accepted");
        auto *now = widget<QLabel>(window, "lbViewerStatusNow");
        QVERIFY2(now->text().contains("Risk accepted since 2026-12-05: client accepts"),
                 qPrintable(now->text()));
        QVERIFY2(now->toolTip().contains("2026-12-01 Fixed: patched"), qPrintable(now->toolTip()));
        // The host table's columns are host, status, date and comment; kHost1, never given a
        // status, reads Open with empty date and comment cells.
        QCOMPARE(tableCell(window, 0, 0), kHost1);
        QCOMPARE(tableCell(window, 0, 1), "Open");
        QCOMPARE(tableCell(window, 1, 0), kHost2);
        QCOMPARE(tableCell(window, 1, 1), "False positive");
        QCOMPARE(tableCell(window, 1, 2), "2026-12-06");
        QCOMPARE(tableCell(window, 1, 3), "not TLS");
    }

    // The Editor sets the status of the finding it shows and, from its host
    // list, of a host entry; a write-up outside the Selection has none.
    void editorSetsFindingAndHostStatus()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"Weak TLS", "d", "", "", "Medium", "", "", kHost1 + "\n" + kHost2});
        // A row in the issues table is a library write-up, outside the Selection, so the Editor
        // must offer no status for it.
        insertRow("issues", {"Library only", "d"});
        Scrivane window;
        window.loadIssue("selected", "Weak TLS");
        QVERIFY(widget<QPushButton>(window, "btEdtSetStatus")->isEnabled());
        chooseStatus(window, "Edt", "Partially fixed", {2026, 12, 2}, "one host left");
        widget<QPushButton>(window, "btEdtSetStatus")->click();
        QCOMPARE(stored("Weak TLS", ""),
                 QStringList({"Partially fixed", "2026-12-02", "one host left", ""}));

        auto *hosts = widget<QListWidget>(window, "listEdtAffected");
        hosts->setCurrentRow(0);
        chooseStatus(window, "Edt", "Fixed", {2026, 12, 3}, "");
        // The host status action must be both a child of the list and registered among its
        // actions, which is how the list carries it.
        QAction *action = hosts->findChild<QAction *>("actEdtSetHostStatus");
        QVERIFY(action && hosts->actions().contains(action));
        action->trigger();
        // Row 0 of the Editor's host list is kHost1, the first line of the host list.
        QCOMPARE(stored("Weak TLS", kHost1), QStringList({"Fixed", "2026-12-03", "", ""}));
        QVERIFY(stored("Weak TLS", kHost2).isEmpty());
        // The finding itself kept its own.
        QCOMPARE(stored("Weak TLS", "").value(0), "Partially fixed");
        // The list item's tooltip follows the new host status at once, without reloading the
        // finding.
        QVERIFY(hosts->item(0)->toolTip().startsWith("Fixed since 2026-12-03"));

        // Shown again, the Editor reads what was stored.
        window.loadIssue("selected", "Weak TLS");
        QCOMPARE(widget<QComboBox>(window, "cbEdtStatus")->currentText(), "Partially fixed");

        window.loadIssue("issues", "Library only");
        QVERIFY(!widget<QPushButton>(window, "btEdtSetStatus")->isEnabled());
        // Clicking a disabled button does nothing, and the count below confirms that no status row
        // was written for the write-up.
        widget<QPushButton>(window, "btEdtSetStatus")->click();
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM statuses WHERE title = ?",
                           {"Library only"}),
                 QList<QStringList>{{"0"}});
    }

    void filterShowsOnlyThatStatus_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << "All statuses" << QStringList{"A", "B", "C", "D", "E"};
        // Never set reads as Open; a host entry's status is not the finding's.
        QTest::newRow("open") << "Open" << QStringList{"C", "D", "E"};
        QTest::newRow("fixed") << "Fixed" << QStringList{"A"};
        QTest::newRow("false positive") << "False positive" << QStringList{"B"};
        QTest::newRow("none of it") << "Risk accepted" << QStringList{};
        QTest::newRow("retest new") << "Retest: New" << QStringList{"D"};
        // A's current entry carries the NotFound mark, so only A shows under this retest filter.
        QTest::newRow("retest not found") << "Retest: Not found" << QStringList{"A"};
    }
    void filterShowsOnlyThatStatus()
    {
        QFETCH(QString, filter);
        QFETCH(QStringList, shown);
        WorkDir dir;
        createIssueDb();
        for (const char *title : {"A", "B", "C", "D", "E"})
            insertRow("selected", {title, "d", "", "", "", "", "", "10.0.0.9 :80/tcp"});
        {
            // The connection lives only in this block, so it is closed before the window opens the
            // same database.
            store::Connection connection("issues.db");
            store::StatusRows rows(connection.database());
            const auto entry = [](const QString &title, const QString &host, store::Status status,
                                  store::RetestMark mark) {
                store::StatusEntry e;
                e.title = title;
                e.host = host;
                e.status = status;
                e.date = QDate(2026, 12, 1);
                e.mark = mark;
                return e;
            };
            // Entries are written in list order; A's two entries rely on that order to make Fixed
            // the current one.
            QVERIFY(rows.setAll(
                {entry("A", "", store::Status::Open, store::RetestMark::None),
                 entry("A", "", store::Status::Fixed, store::RetestMark::NotFound),
                 entry("B", "", store::Status::FalsePositive, store::RetestMark::None),
                 entry("D", "", store::Status::Open, store::RetestMark::New),
                 entry("E", "10.0.0.9 :80/tcp", store::Status::Fixed, store::RetestMark::None)}));
        }
        Scrivane window;
        auto *combo = widget<QComboBox>(window, "cbViewerStatusFilter");
        combo->setCurrentIndex(combo->findText(filter));
        // Confirms the filter text exists in the combo, because findText's -1 would otherwise
        // leave the filter unchanged.
        QCOMPARE(combo->currentText(), filter);
        QCOMPARE(shownTitles(window), shown);
    }

    // The filter follows a status set while it is on, and the rows Remove
    // Selected counts by stay those of the Selection.
    void filterFollowsStatusesSetMeanwhile()
    {
        WorkDir dir;
        createIssueDb();
        for (const char *title : {"A", "B", "C"})
            insertRow("selected", {title, QString(title) + " text"});
        Scrivane window;
        auto *combo = widget<QComboBox>(window, "cbViewerStatusFilter");
        // The filter is switched on before any status exists, so all three rows start out shown.
        combo->setCurrentIndex(combo->findText("Open"));
        show(window, "B");
        chooseStatus(window, "Viewer", "Fixed", {2026, 12, 1}, "");
        widget<QPushButton>(window, "btViewerSetStatus")->click();
        // Setting B to Fixed while Open is chosen hides B straight away, with no re-selection of
        // the filter.
        QCOMPARE(shownTitles(window), QStringList({"A", "C"}));
        // A status set from the Editor hides its row too, and leaves the
        // Viewer showing the finding it showed.
        window.loadIssue("selected", "C");
        chooseStatus(window, "Edt", "Risk accepted", {2026, 12, 2}, "");
        widget<QPushButton>(window, "btEdtSetStatus")->click();
        QCOMPARE(shownTitles(window), QStringList({"A"}));
        // Storing C's status from the Editor must not move the Viewer off B, which it was showing.
        QVERIFY(widget<QTextEdit>(window, "txtViewerIssue")->toPlainText().contains("B text"));
        QVERIFY(widget<QLabel>(window, "lbViewerStatusNow")->text().contains("Fixed"));

        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        combo->setCurrentIndex(combo->findText("All statuses"));
        QCOMPARE(shownTitles(window), QStringList({"A", "B", "C"}));
        combo->setCurrentIndex(combo->findText("Open"));
        // Hidden rows keep their place: the current row is the one removed.
        tree->setCurrentItem(tree->topLevelItem(0));
        widget<QPushButton>(window, "btViewerRemSel")->click();
        QCOMPARE(titlesOf("selected"), QStringList({"B", "C"}));
        // B and C remain in the table, but both hold non-Open statuses, so the Open filter shows
        // nothing.
        QCOMPARE(shownTitles(window), QStringList());
    }

    // Statuses go with Remove Selected: it says so first, and No keeps all.
    void removeSelectedAsksWhenStatusesGo()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"Weak TLS", "d", "", "", "", "", "", kHost1});
        {
            store::Connection connection("issues.db");
            store::StatusEntry e;
            e.title = "Weak TLS";
            e.host = kHost1;
            e.status = store::Status::Fixed;
            e.date = QDate(2026, 12, 1);
            // A single host-entry status, so the question names exactly one host entry.
            QVERIFY(store::StatusRows(connection.database()).set(e));
        }
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        tree->setCurrentItem(tree->topLevelItem(0));
        // No comes first, so the row and its status are still there when the same question is
        // asked a second time and answered Yes.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            QString asked;
            // Handles whichever modal opens next: it keeps the box's text for the check below and
            // presses the answer of this round.
            answerNextModal([&asked, answer](QWidget *modal) {
                auto *box = qobject_cast<QMessageBox *>(modal);
                QVERIFY(box);
                asked = box->text();
                box->button(answer)->click();
            });
            widget<QPushButton>(window, "btViewerRemSel")->click();
            QVERIFY2(asked.contains("the statuses of 1 host entry"), qPrintable(asked));
            QCOMPARE(titlesOf("selected").size(), answer == QMessageBox::No ? 1 : 0);
        }
        // After Yes, the statuses of the removed finding are gone along with it.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM statuses"), QList<QStringList>{{"0"}});
    }

    // A later scan without one finding, with a new one: the Import tab's
    // Retest marks the missing one Fixed, adds the new one and counts them.
    void importTabRetest()
    {
        using namespace importsupport;
        WorkDir dir;
        createIssueDb();
        const QString tls = nessusItem("104743", "TLS Version 1.0 Protocol Detection", "443");
        const QString cbc = nessusItem("70658", "SSH Server CBC Mode Ciphers Enabled", "22");
        const QString probe = nessusItem("999001", "Tessivar Retest Probe", "8080");
        // The later scan keeps the TLS item, drops the CBC one and adds the probe, which gives one
        // finding still present, one fixed and one new.
        writeFile("first.nessus", report(host("10.0.0.1", tls + cbc)));
        writeFile("later.nessus", report(host("10.0.0.1", tls + probe)));

        Scrivane window;
        auto *retest = widget<QPushButton>(window, "btImportRetest");
        // Retest stays disabled while the Selection is empty, since there is no scan to compare
        // with.
        QVERIFY(!retest->isEnabled()); // nothing to compare a scan with yet

        parseWith(window, "rbImportNessus", "first.nessus");
        widget<QPushButton>(window, "btImportMain")->click();
        QCOMPARE(titlesOf("selected").size(), 2);
        QVERIFY(retest->isEnabled());

        // A file that cannot be read changes nothing and says why.
        QString failure;
        // Closes whatever modal comes next, keeping the text when it is a message box, so an
        // unreadable file cannot block the test.
        answerNextModal([&failure](QWidget *modal) {
            if (auto *box = qobject_cast<QMessageBox *>(modal))
                failure = box->text();
            modal->close();
        });
        widget<QLineEdit>(window, "lnImportSelFile")->setText("missing.nessus");
        retest->click();
        QVERIFY2(failure.contains("missing.nessus"), qPrintable(failure));
        QCOMPARE(titlesOf("selected").size(), 2);
        // The failed retest stored no status, so the finding left out of the later scan is not yet
        // marked.
        QVERIFY(stored("SSH Server CBC Mode Ciphers Enabled", "").isEmpty());

        widget<QLineEdit>(window, "lnImportSelFile")->setText("later.nessus");
        retest->click();
        // The two tallies agree here because each finding has a single host entry on one host.
        QCOMPARE(statusMessage(window),
                 "Retest: 1 still present, 1 fixed, 1 new, 0 not rescanned (findings: 1 still "
                 "present, 1 fixed, 1 new, 0 not rescanned)");
        QCOMPARE(stored("SSH Server CBC Mode Ciphers Enabled", "").mid(0, 1), QStringList{"Fixed"});
        // The fourth column is the retest mark, stored next to the Fixed status.
        QCOMPARE(stored("SSH Server CBC Mode Ciphers Enabled", "").value(3), "Not found");

        // The Selection view took the new finding and filters by what was found.
        QCOMPARE(treeTitles(widget<QTreeWidget>(window, "treeViewerIssues")).size(), 3);
        // The export list picks up the new finding along with the Viewer tree.
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listExportIssue")).size(), 3);
        auto *combo = widget<QComboBox>(window, "cbViewerStatusFilter");
        combo->setCurrentIndex(combo->findText("Retest: New"));
        QCOMPARE(shownTitles(window), QStringList{"Tessivar Retest Probe"});
        combo->setCurrentIndex(combo->findText("Fixed"));
        // The Fixed filter shows the finding the retest marked as fixed and none of the others.
        QCOMPARE(shownTitles(window), QStringList{"SSH Server CBC Mode Ciphers Enabled"});
    }
};

QTEST_MAIN(TestStatusWindow)
#include "tst_statuswindow.moc"
