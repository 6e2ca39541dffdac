// The window laid out for screens of any size: it grows from a minimum that
// fits a 1280 x 720 screen, shows every tab name whole, remembers its size,
// splitters and tab, answers its keyboard shortcuts, and follows a dark
// palette.
#include "app/scrivane.h"
#include "app/themecolours.h"
#include "notes/notestore.h"
#include "support/editorsupport.h"
#include "support/exportsupport.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyleFactory>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace testsupport;

namespace {

// Every test reaches the pages through the tab widget named tabWidget.
QTabWidget *tabsOf(Scrivane &window)
{
    return widget<QTabWidget>(window, "tabWidget");
}

// Events are processed after switching so the page is laid out before its sizes are read.
void showPage(Scrivane &window, const char *page)
{
    tabsOf(window)->setCurrentWidget(widget<QWidget>(window, page));
    QApplication::processEvents();
}

// Key shortcuts reach only the active window, so the key tests wait for activation, not just
// exposure.
void showActive(Scrivane &window)
{
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// A new note through "New Note" and its title dialog; the window is active
// again afterwards.
void newNote(Scrivane &window, const QString &title)
{
    // Fills the first line edit in the title dialog and calls its accept slot by name, so any
    // dialog with such a slot is answered.
    answerNextModal([title](QWidget *w) {
        w->findChild<QLineEdit *>()->setText(title);
        QMetaObject::invokeMethod(w, "accept");
    });
    widget<QPushButton>(window, "btNotesNew")->click();
    // The note text box becomes enabled once the note exists, so waiting on it waits for the
    // dialog to be done.
    QTRY_VERIFY(widget<QTextEdit>(window, "txtNotes")->isEnabled());
    // The dialog took activation away, so the window is activated again before any key is sent.
    showActive(window);
}

// Visible children of `parent` that overlap one another or stick out of it.
QStringList layoutFaults(QWidget *parent)
{
    // Returns one message per fault, naming the widgets by object name. An empty list means the
    // layout is sound.
    QStringList faults;
    QList<QWidget *> children;
    // A scroll area's contents may be larger than its view: only what is in
    // them is looked at.
    if (auto *scroll = qobject_cast<QScrollArea *>(parent))
        return scroll->widget() ? layoutFaults(scroll->widget()) : faults;
    // Other scroll areas, such as text edits, lists and trees, are treated as leaves. Their
    // viewport and scroll bars are not checked.
    if (qobject_cast<QAbstractScrollArea *>(parent))
        return faults;
    // Only visible direct children are compared. Separate windows and the notes hint label are
    // left out; deeper levels are reached by the recursion below.
    for (QWidget *child : parent->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->isVisible() && !child->isWindow() &&
            child->objectName() != QLatin1String("lbNotesHint"))
            children << child;
    }
    for (int i = 0; i < children.size(); ++i) {
        const QRect area = children.at(i)->geometry();
        // geometry() is in the parent's coordinates, so it can be compared with the parent's own
        // rect.
        if (!parent->rect().contains(area))
            faults << children.at(i)->objectName() + QStringLiteral(" sticks out of ") +
                          parent->objectName();
        // Each pair is compared once, starting at i + 1. Four children, for example, make six
        // comparisons.
        for (int j = i + 1; j < children.size(); ++j) {
            if (area.intersects(children.at(j)->geometry()))
                faults << children.at(i)->objectName() + QStringLiteral(" overlaps ") +
                              children.at(j)->objectName();
        }
        // Each child's own children are then checked against that child.
        faults << layoutFaults(children.at(i));
    }
    return faults;
}

// Sets the application's palette for the life of the object.
class PaletteScope
{
public:
    // The current application palette is saved before the new one is set, so the destructor can
    // put it back.
    explicit PaletteScope(const QPalette &palette) : m_previous(QApplication::palette())
    {
        QApplication::setPalette(palette);
    }
    // Runs even when a failed QVERIFY returns early from the test, so a failing test cannot leave
    // the dark palette behind.
    ~PaletteScope() { QApplication::setPalette(m_previous); }

private:
    QPalette m_previous;
};

} // namespace

class TestWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before all the tests.
    void initTestCase()
    {
        // One style, so sizes do not depend on the desktop running the test.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // Every page at the smallest size the window takes: nothing overlaps or
    // is cut off, and that size fits a 1280 x 720 screen with room for a
    // title bar and a panel.
    void smallestSizeFitsAndNothingOverlaps()
    {
        WorkDir dir;
        Scrivane window;
        // The smallest size the window's layouts allow.
        const QSize smallest = window.minimumSizeHint();
        // Of a 720-pixel height, 60 pixels are left for the title bar and a panel.
        QVERIFY2(
            smallest.width() <= 1280 && smallest.height() <= 660,
            qPrintable(QStringLiteral("%1 x %2").arg(smallest.width()).arg(smallest.height())));
        // Every page is checked at exactly the minimum size.
        window.resize(smallest);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabWidget *tabs = tabsOf(window);
        for (int i = 0; i < tabs->count(); ++i) {
            // The events are processed after each switch so the page is laid out before it is
            // measured.
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            const QStringList faults = layoutFaults(tabs->widget(i));
            // The message names the tab and lists every fault found on it.
            QVERIFY2(faults.isEmpty(),
                     qPrintable(tabs->tabText(i) + QStringLiteral(": ") + faults.join(", ")));
        }
    }

    void tabNamesWholeAtSmallestSize()
    {
        WorkDir dir;
        Scrivane window;
        window.resize(window.minimumSizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTabWidget *tabs = tabsOf(window);
        QTabBar *bar = tabs->tabBar();
        // With eliding off, a tab name is never shortened with an ellipsis; the width check below
        // then proves it fits.
        QCOMPARE(bar->elideMode(), Qt::ElideNone);
        const QStringList names{"Viewer", "Editor", "Search", "Library",
                                "Import", "Export", "Notes",  "Settings"};
        for (int i = 0; i < tabs->count(); ++i) {
            QCOMPARE(tabs->tabText(i), names.at(i));
            const QRect rect = bar->tabRect(i);
            // Each tab is wide enough for its icon and whole name, and all of
            // them are in view without scrolling.
            QVERIFY2(rect.width() >= bar->fontMetrics().horizontalAdvance(names.at(i)) +
                                         bar->iconSize().width(),
                     qPrintable(names.at(i)));
            // Each tab lies wholly inside the bar, so no scroll buttons are needed to reach any of
            // them.
            QVERIFY2(bar->rect().contains(rect), qPrintable(names.at(i)));
            QVERIFY(!tabs->tabIcon(i).isNull());
        }
    }

    // The row tag is the widget's object name, with the page it sits on and whether it must grow
    // in width, in height or both. The tree and the scope list need only grow taller.
    void namedWidgetsTakeTheAddedRoom_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<bool>("wider");
        QTest::addColumn<bool>("taller");
        QTest::newRow("txtViewerIssue") << "Viewer" << true << true;
        QTest::newRow("treeViewerIssues") << "Viewer" << false << true;
        QTest::newRow("txtEdtDesc") << "Editor" << true << true;
        QTest::newRow("txtEdtRecomm") << "Editor" << true << true;
        QTest::newRow("txtEdtRef") << "Editor" << true << true;
        QTest::newRow("listEdtScope") << "Editor" << false << true;
        QTest::newRow("listSearchResults") << "Search" << true << true;
        QTest::newRow("txtLibIssue") << "LibViewer" << true << true;
        QTest::newRow("listParseIssue") << "Import" << true << true;
        QTest::newRow("listExportIssue") << "Export" << true << true;
        QTest::newRow("txtNotes") << "Notes" << true << true;
    }
    void namedWidgetsTakeTheAddedRoom()
    {
        QFETCH(QString, page);
        QFETCH(bool, wider);
        QFETCH(bool, taller);
        WorkDir dir;
        Scrivane window;
        // The data tag names the widget to measure.
        const QByteArray name = QTest::currentDataTag();
        QWidget *grown = widget<QWidget>(window, name.constData());
        // The parent is recorded before resizing so a reparenting during the resize is caught.
        QWidget *parentBefore = grown->parentWidget();
        window.resize(window.minimumSizeHint());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        showPage(window, page.toLatin1().constData());
        // The widget's size with the window at its minimum.
        const QSize small = grown->size();

        // Resized, then events processed, so the layouts settle before the second measurement.
        window.resize(2560, 1400);
        QApplication::processEvents();
        const QSize large = grown->size();
        // A fair share of what was added: a sixth of the height (the Editor
        // shares it among four boxes), a third of the width.
        const QSize added = window.size() - window.minimumSizeHint();
        // Rows that need not grow in a direction skip that check.
        QVERIFY2(!wider || large.width() - small.width() > added.width() / 3,
                 qPrintable(QStringLiteral("%1 -> %2 wide").arg(small.width()).arg(large.width())));
        QVERIFY2(
            !taller || large.height() - small.height() > added.height() / 6,
            qPrintable(QStringLiteral("%1 -> %2 high").arg(small.height()).arg(large.height())));
        // Growing moves nothing to another parent.
        QCOMPARE(grown->parentWidget(), parentBefore);
    }

    // Size, splitter positions and current tab are kept when the window closes and are put back on
    // the next start in the same directory.
    void stateRestoredAfterRestart()
    {
        WorkDir dir;
        QList<int> viewerSizes;
        QList<int> notesSizes;
        {
            Scrivane window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            // Resized after being shown, so the size saved is the one the window actually had.
            window.resize(1400, 900);
            QApplication::processEvents();
            auto *viewer = widget<QSplitter>(window, "splViewer");
            // A splitter may adjust the sizes it is given, so the sizes are read back below rather
            // than taken as set.
            viewer->setSizes({400, 900});
            auto *notes = widget<QSplitter>(window, "splNotes");
            // The Notes page is shown before its splitter is set, and it stays current, which is
            // the tab checked after the restart.
            showPage(window, "Notes");
            notes->setSizes({350, 900});
            viewerSizes = viewer->sizes();
            notesSizes = notes->sizes();
            // close() returns true once the window has accepted the close.
            QVERIFY(window.close());
        }
        Scrivane again;
        // The tab is restored during construction, before the window is shown.
        QCOMPARE(tabsOf(again)->currentWidget()->objectName(), QStringLiteral("Notes"));
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QCOMPARE(again.size(), QSize(1400, 900));
        // The list's side as it was dragged; the finding or note has the rest.
        QCOMPARE(widget<QSplitter>(again, "splViewer")->sizes().value(0), viewerSizes.value(0));
        showPage(again, "Notes");
        QCOMPARE(widget<QSplitter>(again, "splNotes")->sizes().value(0), notesSizes.value(0));
    }

    // Eight rows, tagged "Ctrl+1" to "Ctrl+8", each with its tab index and the page it should
    // bring up.
    void tabKeysSwitchTabs_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("page");
        const char *pages[] = {"Viewer", "Editor", "Search", "LibViewer",
                               "Import", "Export", "Notes",  "Settings"};
        for (int i = 0; i < 8; ++i)
            QTest::newRow(qPrintable(QStringLiteral("Ctrl+%1").arg(i + 1)))
                << i << QString::fromLatin1(pages[i]);
    }
    void tabKeysSwitchTabs()
    {
        QFETCH(int, tab);
        QFETCH(QString, page);
        WorkDir dir;
        Scrivane window;
        showActive(window);
        // From a text box of another page too.
        showPage(window, tab == 1 ? "Viewer" : "Editor");
        QWidget *focus = widget<QWidget>(window, tab == 1 ? "lnViewerClient" : "lnEdtTitle");
        focus->setFocus();
        // The digit keys have consecutive key codes, so tab 4, for example, sends Ctrl+5.
        QTest::keyClick(focus, Qt::Key(Qt::Key_1 + tab), Qt::ControlModifier);
        QCOMPARE(tabsOf(window)->currentWidget()->objectName(), page);
        // The tab's tooltip names its shortcut in the platform's own notation.
        QVERIFY(tabsOf(window)->tabToolTip(tab).contains(
            QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + tab)).toString(QKeySequence::NativeText)));
    }

    // Inside a note, Ctrl+1 sets a heading instead of switching tabs, while shortcuts with no
    // heading meaning still switch tabs.
    void headingKeysStayWithTheNote()
    {
        WorkDir dir;
        Scrivane window;
        showActive(window);
        showPage(window, "Notes");
        newNote(window, QStringLiteral("Kickoff"));
        auto *text = widget<QTextEdit>(window, "txtNotes");
        text->setFocus();
        QTest::keyClicks(text, "Scope");
        // Ctrl+1 stays on the Notes page and makes the current block a level-one heading.
        QTest::keyClick(text, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("Notes"));
        QCOMPARE(text->textCursor().blockFormat().headingLevel(), 1);
        // The note is saved first, so leaving the page with the next key leaves no unsaved text.
        widget<QPushButton>(window, "btNotesSave")->click();
        // Ctrl+5 is no heading: it still goes to its tab.
        QTest::keyClick(text, Qt::Key_5, Qt::ControlModifier);
        QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("Import"));
        // Away from the note, Ctrl+1 is the Viewer again.
        QTest::keyClick(widget<QWidget>(window, "lnImportSelFile"), Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("Viewer"));
    }

    // Ctrl+S saves the Editor's finding on the Editor page and the note on the Notes page, each
    // without the other.
    void saveKeySavesTheFindingOrTheNote()
    {
        WorkDir dir;
        Scrivane window;
        showActive(window);
        showPage(window, "Editor");
        auto *title = widget<QLineEdit>(window, "lnEdtTitle");
        title->setFocus();
        QTest::keyClicks(title, "Weak TLS ciphers");
        widget<QTextEdit>(window, "txtEdtDesc")->setPlainText(QStringLiteral("RC4 offered"));
        // The key is sent to the title field, and both the typed title and the description set in
        // code are stored.
        QTest::keyClick(title, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(queryRows("issues.db", "SELECT title, desc FROM issues"),
                 QList<QStringList>({{"Weak TLS ciphers", "RC4 offered"}}));
        // The update button's tooltip names the platform's Save sequence.
        QVERIFY(widget<QPushButton>(window, "btEdtUpdateIssue")
                    ->toolTip()
                    .contains(QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText)));

        // On the Notes page the same key saves the note.
        showPage(window, "Notes");
        newNote(window, QStringLiteral("Kickoff"));
        auto *text = widget<QTextEdit>(window, "txtNotes");
        text->setFocus();
        QTest::keyClicks(text, "Scope agreed");
        QTest::keyClick(text, Qt::Key_S, Qt::ControlModifier);
        // The note is read back from the same database file the window uses.
        QVERIFY(notes::loadNote(QStringLiteral("issues.db"), QStringLiteral("Kickoff"))
                    ->html.contains(QLatin1String("Scope agreed")));
        // Nothing of the Editor was saved again from the Notes page.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM issues"),
                 QList<QStringList>({{"1"}}));
    }

    void importKeysBrowseAndParse()
    {
        WorkDir dir;
        // A Nessus report with one host and one finding, built by the import helpers.
        writeFile(QStringLiteral("scan.nessus"),
                  importsupport::report(importsupport::host(
                      "10.0.0.5", importsupport::item("Weak TLS ciphers", "443", "tcp"))));
        Scrivane window;
        showActive(window);
        showPage(window, "Import");
        QWidget *list = widget<QWidget>(window, "listParseIssue");
        list->setFocus();
        // Open: the file dialog of Browse.
        bool asked = false;
        // Records whether the modal shown was a file dialog, then closes it without choosing a
        // file.
        answerNextModal([&asked](QWidget *w) {
            asked = qobject_cast<QFileDialog *>(w) != nullptr;
            w->close();
        });
        QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
        // The test waits, because the dialog may open only after the key event returns.
        QTRY_VERIFY(asked);
        showActive(window);

        // Nessus is chosen explicitly rather than left to autodetection.
        widget<QRadioButton>(window, "rbImportNessus")->setChecked(true);
        widget<QLineEdit>(window, "lnImportSelFile")
            ->setText(dir.filePath(QStringLiteral("scan.nessus")));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier);
        // Parsing fills the list with the single finding's title.
        QTRY_COMPARE(importsupport::listedTitles(window), QStringList({"Weak TLS ciphers"}));
        // Ctrl+Shift+I moves what is ticked into the Selection.
        QTest::keyClick(list, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
        QTRY_COMPARE(queryRows("issues.db", "SELECT title FROM selected"),
                     QList<QStringList>({{"Weak TLS ciphers"}}));
    }

    // Ctrl+E writes the report only when the Export page has focus, and Ctrl+O opens its Browse
    // dialog.
    void exportKeyWritesTheReport()
    {
        WorkDir dir;
        // The helper sets up the data the export writes from.
        exportsupport::installFixture();
        Scrivane window;
        showActive(window);
        showPage(window, "Export");
        widget<QLineEdit>(window, "lnExportFile")
            ->setText(dir.filePath(QStringLiteral("report.xml")));
        QWidget *list = widget<QWidget>(window, "listExportIssue");
        list->setFocus();
        bool asked = false;
        answerNextModal([&asked](QWidget *w) {
            asked = qobject_cast<QFileDialog *>(w) != nullptr;
            w->close();
        });
        QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
        QTRY_VERIFY(asked);
        showActive(window);
        // The path is set again after Browse so the export writes to the name checked below.
        widget<QLineEdit>(window, "lnExportFile")->setText(dir.filePath(QStringLiteral("report.xml")));
        list->setFocus();
        QTest::keyClick(list, Qt::Key_E, Qt::ControlModifier);
        // The test waits for the file, since writing may finish after the key event returns.
        QTRY_VERIFY(QFile::exists(dir.filePath(QStringLiteral("report.xml"))));
        // The same key elsewhere exports nothing.
        QFile::remove(dir.filePath(QStringLiteral("report.xml")));
        showPage(window, "Viewer");
        widget<QWidget>(window, "treeViewerIssues")->setFocus();
        // The same key on the Viewer's tree writes no file.
        QTest::keyClick(widget<QWidget>(window, "treeViewerIssues"), Qt::Key_E,
                        Qt::ControlModifier);
        // Pending events are run before checking, so a queued export would have written its file
        // by now.
        QApplication::processEvents();
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("report.xml"))));
    }

    void findKeyGoesToTheSearchText()
    {
        // Ctrl+F reaches the search text from another page; Enter and
        // Ctrl+Enter run the search from there.
        WorkDir dir;
        Scrivane window;
        showActive(window);
        showPage(window, "Editor");
        // The text is set before Ctrl+F so the selection check below has something to select.
        auto *search = widget<QLineEdit>(window, "lnSearchText");
        search->setText(QStringLiteral("tls"));
        QWidget *title = widget<QWidget>(window, "lnEdtTitle");
        title->setFocus();
        QTest::keyClick(title, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(tabsOf(window)->currentWidget()->objectName(), QStringLiteral("Search"));
        // Focus may move only after the page switch is processed, hence the wait.
        QTRY_COMPARE(QApplication::focusWidget(), search);
        // The whole existing text is selected, so typing replaces it.
        QCOMPARE(search->selectedText(), QStringLiteral("tls"));

        // A library row is added directly in the database, after the window has started.
        editorsupport::insertRow(QStringLiteral("issues"), {QStringLiteral("Weak TLS ciphers")});
        auto *results = widget<QListWidget>(window, "listSearchResults");
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_COMPARE(results->count(), 1);
        // The results are cleared so the second count proves Ctrl+Enter ran the search anew.
        results->clear();
        QTest::keyClick(search, Qt::Key_Return, Qt::ControlModifier);
        QTRY_COMPARE(results->count(), 1);
        QCOMPARE(results->item(0)->text(), QStringLiteral("Weak TLS ciphers"));
    }

    // Each row pairs a style sheet with what themecolours::adapt should make of it under the dark
    // test palette.
    void adaptedSheets_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("dark");
        QTest::newRow("black text takes the palette's") << "color: rgb(0, 0, 0);"
                                                        << "color: rgb(230, 230, 230);";
        QTest::newRow("pale background darkens") << "background-color: rgb(240, 255, 255);"
                                                 << "background-color: rgb(28, 74, 74);";
        QTest::newRow("accent lightened") << "color: rgb(0, 85, 255);"
                                          << "color: rgb(102, 153, 255);";
        QTest::newRow("light text kept") << "color: rgb(255, 0, 0);"
                                         << "color: rgb(255, 102, 102);";
        QTest::newRow("other declarations kept") << "text-align: left; padding-left: 3px;"
                                                 << "text-align: left; padding-left: 3px;";
        // Declarations split by a line end come back joined by one space, each adapted on its own.
        QTest::newRow("several") << "border-color: rgb(170, 0, 255);\ncolor: rgb(0, 0, 0);"
                                 << "border-color: rgb(204, 102, 255); color: rgb(230, 230, 230);";
        // A background already dark is left as it is.
        QTest::newRow("dark background kept") << "background-color: rgb(20, 20, 20);"
                                              << "background-color: rgb(20, 20, 20);";
    }
    void adaptedSheets()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, dark);
        // Under a white palette the sheet comes back unchanged.
        QCOMPARE(themecolours::adapt(sheet, QPalette(Qt::white)), sheet);
        QCOMPARE(themecolours::adapt(sheet, testsupport::darkPalette()), dark);
    }

    // The text pane's pale background from the form must not show under a dark palette. This holds
    // for a window that was already open when the palette changed and for one started under it.
    void darkPaletteLeavesNoPaleBackground()
    {
        WorkDir dir;
        Scrivane window;
        auto *viewer = widget<QTextEdit>(window, "txtViewerIssue");
        // The form's own sheet is kept so its return can be checked after the palette is restored.
        const QString light = viewer->styleSheet();
        QVERIFY(light.contains(QLatin1String("240, 255, 255")));
        {
            PaletteScope dark(testsupport::darkPalette());
            // A window started under the dark palette and one that saw it change.
            Scrivane started;
            for (Scrivane *shown : {&window, &started}) {
                shown->resize(1280, 720);
                shown->show();
                QVERIFY(QTest::qWaitForWindowExposed(shown));
                // The viewport is grabbed, since that is where the background is painted.
                QWidget *text = widget<QTextEdit>(*shown, "txtViewerIssue")->viewport();
                const QImage picture = text->grab().toImage();
                // A pixel four in from the bottom-right corner, away from the frame and from any
                // text at the top.
                const QColor corner = picture.pixelColor(picture.width() - 4, picture.height() - 4);
                // Lightness runs from 0 to 1, and anything below 0.4 counts as dark.
                QVERIFY2(corner.lightnessF() < 0.4, qPrintable(corner.name()));
                // Text inside a group with a coloured title reads in the
                // palette's text colour.
                QCOMPARE(widget<QWidget>(*shown, "txtEdtDesc")->palette().color(QPalette::Text),
                         testsupport::darkPalette().color(QPalette::Text));
                // Each window is hidden before the palette goes back, so the second one is grabbed
                // on its own.
                shown->hide();
            }
        }
        // Back to the light palette, the form's own colours again.
        QCOMPARE(viewer->styleSheet(), light);
    }
};

// Creates the application object and runs every private slot as a test. The moc include is needed
// for the Q_OBJECT class defined here.
QTEST_MAIN(TestWindowLayout)
#include "tst_windowlayout.moc"
