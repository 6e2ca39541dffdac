// Starting the window: what a tester sees first, and what the start leaves on
// disk in the working directory.
#include "app/scrivane.h"
#include "store/database.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTime>
#include <QLineEdit>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

using namespace testsupport;

namespace {

// Returns "<missing>" when no status-bar label has that name. A compare then reports the absence
// in its message instead of dereferencing a null pointer.
QString labelText(Scrivane &window, const char *name)
{
    auto *label = window.statusBar()->findChild<QLabel *>(QLatin1String(name));
    return label ? label->text() : QStringLiteral("<missing>");
}

// A widget that does not exist counts as disabled. controlStates checks for existence first, so
// the two cases are not confused.
bool isEnabled(Scrivane &window, const QString &name)
{
    auto *widget = window.findChild<QWidget *>(name);
    return widget && widget->isEnabled();
}

// Closes any message box the start might show, so a broken database cannot
// hang the test.
void dismissBoxes()
{
    // Only the next modal window is answered. A message box is accepted; any other modal is left
    // as it is.
    answerNextModal([](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            box->accept();
    });
}

} // namespace

class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    // The first start with no files in the working directory.
    void firstStartInEmptyDirectory()
    {
        WorkDir dir;
        // The session identifier has whole-second resolution. A margin of one second on each side
        // of construction keeps the range check below from failing at a second boundary.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        Scrivane window;
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        // The full window title, checked exactly.
        QCOMPARE(window.windowTitle(),
                 QStringLiteral("Tessivar 3.0 (Scrivane for Penetration Test Reports / "
                                "Recording Vulnerability)"));
        // No fixed size: it opens at least as large as its pages need and
        // grows with the screen (tst_windowlayout).
        QCOMPARE(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        // The window opens no smaller than its minimum size hint in either direction.
        QVERIFY(window.width() >= window.minimumSizeHint().width());
        QVERIFY(window.height() >= window.minimumSizeHint().height());

        auto *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        QVERIFY(tabs);
        // Object names and tab texts differ only at index 3, where the page LibViewer is labelled
        // Library.
        const QStringList pages{"Viewer", "Editor", "Search", "LibViewer",
                                "Import", "Export", "Notes", "Settings"};
        const QStringList texts{"Viewer", "Editor", "Search", "Library",
                                "Import", "Export", "Notes", "Settings"};
        QCOMPARE(tabs->count(), 8);
        for (int i = 0; i < 8; ++i) {
            QCOMPARE(tabs->widget(i)->objectName(), pages.at(i));
            QCOMPARE(tabs->tabText(i), texts.at(i));
        }
        // The Viewer is the tab shown at start.
        QCOMPARE(tabs->currentIndex(), 0);

        // The two counters have different leading text, and each is compared exactly.
        QCOMPARE(labelText(window, "lbSelectionCounter"), QStringLiteral("| Selection: 0"));
        QCOMPARE(labelText(window, "lbImportCounter"), QStringLiteral(" | Import: 0"));
        // The credit label must hold some visible text.
        QVERIFY(!labelText(window, "lbCredit").trimmed().isEmpty());

        // The session identifier is the start time, written without a line end.
        const QString id = readFile(QStringLiteral("session.id"));
        // Anchored at both ends: eight digits, a dash and six digits, with nothing after them, so
        // a trailing line end fails the match.
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}$")).match(id).hasMatch(),
                 qPrintable(id));
        // Read back with the same layout to check it lies within the bracket around construction.
        const QDateTime started = QDateTime::fromString(id, QStringLiteral("yyyyMMdd-hhmmss"));
        QVERIFY(started >= before && started <= after);
        auto *tree = window.findChild<QTreeWidget *>(QStringLiteral("treeViewerIssues"));
        QCOMPARE(tree->columnCount(), 2);
        // The tree's header shows the session identifier in its second column.
        QCOMPARE(tree->headerItem()->text(0), QStringLiteral("Session"));
        QCOMPARE(tree->headerItem()->text(1), id);
        QCOMPARE(tree->topLevelItemCount(), 0);

        // The library table names its description column desc, while the Selection and import
        // tables below name it descp.
        QCOMPARE(tableColumns("issues.db", "issues"),
                 QStringList({"title", "desc", "recomm", "refern", "severity", "cvssval",
                              "cvssstr", "keywords", "impact"}));
        // The Selection and the import staging table share one list of ten columns.
        const QStringList selectionColumns{"title",   "descp",    "recomm",  "refern",
                                           "severity", "cvssval", "cvssstr", "affips",
                                           "addlinfo", "impact"};
        QCOMPARE(tableColumns("issues.db", "selected"), selectionColumns);
        QCOMPARE(tableColumns("issues.db", "import"), selectionColumns);
        // The scope table is checked only for having a single column.
        QCOMPARE(tableColumns("issues.db", "scope").size(), 1);
        // title is the one column that must hold a value
        const auto info = queryRows("issues.db", "PRAGMA table_info(import)");
        QCOMPARE(info.value(0).value(3), QStringLiteral("1"));
        QCOMPARE(info.value(1).value(3), QStringLiteral("0"));
    }

    // The data tag of each row is the object name of the widget tested, read back in
    // controlStates. The single column holds whether it should be enabled.
    void controlStates_data()
    {
        QTest::addColumn<bool>("enabled");
        const char *enabledNames[] = {
            "rbImportNessus", "rbImportNessusNbe", "rbImportNmap",      "rbImportBurp",
            "rbImportOwaspZap", "rbImportNipper",  "rbImportSurecheck", "rbImportVulnxml",
            "rbImportOpenvas", "rbImportNexpose", "rbImportNuclei", "rbImportNikto",
            "rbImportQualys", "rbImportAcunetix",
            "rbImportAutodetect", "rbExportHtml",  "rbExportTxt",       "rbExportPdf",
            "rbExportXml",    "btSetFeedback",     "btSetNewDbPath",    "rbExportDoc",
            "rbExportDocx",   "rbExportReportPdf", "rbExportExl", "rbExportXlsx"};
        const char *disabledNames[] = {
            "rbImportRaptor", "rbImportSslauditor",
            "rbImportVpnauditor", "rbImportGlimwort", "rbImportOval", "rbImportDb",
            "rbExportXmlOval", "btViewerSort",
            "btViewerMergtSel", "btSetClearDb", "btSetNewDbCreate", "btSetHelp",
            "listLibIssue", "btLibPrev", "btLibNext", "btLibAdd2IRef"};
        // Names listed here must exist and be enabled on a fresh start.
        for (const char *name : enabledNames)
            QTest::newRow(name) << true;
        // Names listed here must exist but be disabled.
        for (const char *name : disabledNames)
            QTest::newRow(name) << false;
    }
    // Each row starts its own window in its own directory.
    void controlStates()
    {
        QFETCH(bool, enabled);
        WorkDir dir;
        Scrivane window;
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // Existence is checked first, so a renamed widget is reported by its name rather than as
        // merely disabled.
        QVERIFY2(window.findChild<QWidget *>(name), qPrintable(name));
        QCOMPARE(isEnabled(window, name), enabled);
    }

    void startingStateOfOptions()
    {
        WorkDir dir;
        Scrivane window;
        // A missing button counts as unchecked.
        auto checked = [&](const char *name) {
            auto *b = window.findChild<QAbstractButton *>(QLatin1String(name));
            return b && b->isChecked();
        };
        QVERIFY(checked("rbImportAutodetect"));
        QVERIFY(checked("rbExportXml"));
        QVERIFY(checked("rbImportDsIssues"));
        QVERIFY(checked("rbSearchIssues"));
        // Only the Issues search group is visible at start, matching the checked rbSearchIssues.
        QVERIFY(window.findChild<QWidget *>("gbSearchLibrary")->isHidden());
        QVERIFY(!window.findChild<QWidget *>("gbSearchIssues")->isHidden());
        auto *severity = window.findChild<QComboBox *>(QStringLiteral("cbEdtSeverity"));
        const QStringList names{"Critical", "High", "Medium", "Low", "Info", "None"};
        // The Editor's severity box and both selection filters share the same six names in the
        // same order.
        for (const char *box : {"cbEdtSeverity", "cbImportSelFilterSeverity",
                                "cbExportSelFilterSeverity"}) {
            auto *combo = window.findChild<QComboBox *>(QLatin1String(box));
            QStringList items;
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            QCOMPARE(items, names);
        }
        // The Editor starts at Critical, the first entry.
        QCOMPARE(severity->currentIndex(), 0);
        auto *protocol = window.findChild<QComboBox *>(QStringLiteral("cbEdtImportPortT"));
        QCOMPARE(protocol->count(), 2);
        QCOMPARE(protocol->itemText(0), QStringLiteral("tcp"));
        QCOMPARE(protocol->itemText(1), QStringLiteral("udp"));
        // In a QLineEdit input mask, each 0 allows but does not require a digit, so an address
        // with shorter parts can be entered.
        QCOMPARE(window.findChild<QLineEdit *>("lnEdtImpRStart")->inputMask(),
                 QStringLiteral("000.000.000.000"));
    }

    // A database made by an older build: at start the staging table is emptied, the impact column
    // is added and the scope table is created, while library and Selection rows stay.
    void startEmptiesStagingButKeepsTheRest()
    {
        WorkDir dir;
        // An older database: the issue library, a selected and a staged
        // finding, but no scope table and no impact column yet.
        QVERIFY(execSql("issues.db",
                        {"CREATE TABLE issues (title TEXT NOT NULL, desc TEXT, recomm TEXT, "
                         "refern TEXT, severity TEXT, cvssval TEXT, cvssstr TEXT, keywords TEXT)",
                         "CREATE TABLE selected (title TEXT NOT NULL, descp TEXT, recomm TEXT, "
                         "refern TEXT, severity TEXT, cvssval TEXT, cvssstr TEXT, affips TEXT, "
                         "addlinfo TEXT)",
                         "CREATE TABLE import (title TEXT NOT NULL, descp TEXT, recomm TEXT, "
                         "refern TEXT, severity TEXT, cvssval TEXT, cvssstr TEXT, affips TEXT, "
                         "addlinfo TEXT)",
                         "INSERT INTO issues (title, desc) VALUES ('Kept', 'wording')",
                         "INSERT INTO selected VALUES ('Chosen', 'd', 'r', 'f', 'High', '7.5', "
                         "'AV:N', '10.0.0.1', 'info')",
                         "INSERT INTO import (title) VALUES ('Staged last time')"}));
        {
            // Constructed and destroyed inside its own block, so everything checked afterwards was
            // done by the start alone.
            Scrivane window;
        }
        // The row staged last time is gone.
        QCOMPARE(queryRows("issues.db", "SELECT * FROM import").size(), 0);
        // The library row is untouched.
        QCOMPARE(queryRows("issues.db", "SELECT title, desc FROM issues"),
                 QList<QStringList>({{"Kept", "wording"}}));
        // The missing scope table is created with its single column.
        QCOMPARE(tableColumns("issues.db", "scope").size(), 1);
        // Each table got the impact column at its end, the rows their values
        // in their places.
        for (const char *table : {"issues", "selected", "import"})
            QCOMPARE(tableColumns("issues.db", table), store::columnsOf(table));
        // The old Selection row keeps its nine values in place, and the new impact column reads as
        // empty.
        QCOMPARE(queryRows("issues.db", "SELECT * FROM selected"),
                 QList<QStringList>({{"Chosen", "d", "r", "f", "High", "7.5", "AV:N", "10.0.0.1",
                                      "info", ""}}));
    }

    // A scope table with other columns is kept as it is, while the other tables are still created.
    void existingTableIsNeverAltered()
    {
        WorkDir dir;
        // A table that exists with other columns is left exactly as it is.
        QVERIFY(execSql("issues.db", {"CREATE TABLE scope (host TEXT, port TEXT)",
                                      "INSERT INTO scope VALUES ('10.0.0.1', '443')"}));
        {
            Scrivane window;
        }
        // Both the table's columns and its row are unchanged.
        QCOMPARE(tableColumns("issues.db", "scope"), QStringList({"host", "port"}));
        QCOMPARE(queryRows("issues.db", "SELECT * FROM scope"),
                 QList<QStringList>({{"10.0.0.1", "443"}}));
        // The Selection table is still created in full, with ten columns.
        QCOMPARE(tableColumns("issues.db", "selected").size(), 10);
    }

    // A file under the database's name that is not a database must come through the start byte for
    // byte.
    void fileThatIsNoDatabaseIsNotTouched()
    {
        WorkDir dir;
        const QByteArray content("this is a tester's notes file, not a database\n");
        writeFile("issues.db", content);
        // Armed before construction, because any error box would be shown from inside the
        // constructor.
        dismissBoxes();
        {
            Scrivane window;
            // The window still starts and shows an empty Selection.
            QCOMPARE(labelText(window, "lbSelectionCounter"), QStringLiteral("| Selection: 0"));
        }
        QFile file("issues.db");
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is read raw, so even a single changed byte fails the compare.
        QCOMPARE(file.readAll(), content);
    }
};

// Creates the application object and runs every private slot as a test. The moc include is needed
// for the Q_OBJECT class defined here.
QTEST_MAIN(TestWindow)
#include "tst_window.moc"
