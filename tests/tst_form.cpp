// The form's widgets are reached by object name from every part of the window
// and its slots are bound by those names, so a renamed, re-parented or
// re-classed widget silently breaks a feature. This pins them all down.
// Layouts are not parents, so laying a page out keeps them; the two splitters
// are, and hold their widgets in plain panes that stand between a widget and
// its page (formParent below).
#include "app/scrivane.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDirIterator>
#include <QIcon>
#include <QRegularExpression>
#include <QSplitter>
#include <QTest>

namespace {

// One expected widget: the object name it is looked up by, the exact class its meta-object
// reports, and the object name of the widget that formParent finds above it.
struct WidgetRow
{
    // Also used as the data-row tag, so widgetHasNameClassAndParent reads it back through
    // QTest::currentDataTag() instead of from a column.
    const char *name;
    // Compared with metaObject()->className(), which names the most derived class, so a subclass
    // or promoted widget fails its row even though it inherits the listed class.
    const char *className;
    // A tab page such as Viewer, a group box, centralWidget, or Scrivane; for centralWidget and
    // statusBar to pass, the main window itself must carry the object name Scrivane.
    const char *parent;
};

// Each entry becomes one data row of widgetHasNameClassAndParent, so renaming, re-classing or
// moving a listed widget fails its row. A widget added to the form without an entry here is not
// checked at all. A widget in a splitter pane lists the same parent as the splitter, because
// formParent skips both the pane and the splitter.
const WidgetRow kWidgets[] = {
    {"centralWidget", "QWidget", "Scrivane"},
    {"statusBar", "QStatusBar", "Scrivane"},
    {"tabWidget", "QTabWidget", "centralWidget"},
    {"splViewer", "QSplitter", "Viewer"},
    {"splNotes", "QSplitter", "Notes"},
    // Viewer
    {"txtViewerIssue", "QTextEdit", "Viewer"},
    {"treeViewerIssues", "QTreeWidget", "Viewer"},
    {"btViewerEditSel", "QPushButton", "Viewer"},
    {"btViewerSessClose", "QPushButton", "Viewer"},
    {"btViewerMergtSel", "QPushButton", "Viewer"},
    {"btViewerExport", "QPushButton", "Viewer"},
    {"lnViewerClient", "QLineEdit", "Viewer"},
    {"lbViewerClient", "QLabel", "Viewer"},
    {"btViewerRemSel", "QPushButton", "Viewer"},
    {"btViewerSort", "QPushButton", "Viewer"},
    {"cbViewerStatusFilter", "QComboBox", "Viewer"},
    {"gbViewerStatus", "QGroupBox", "Viewer"},
    {"cbViewerStatus", "QComboBox", "gbViewerStatus"},
    {"deViewerStatusDate", "QDateEdit", "gbViewerStatus"},
    {"lnViewerStatusComment", "QLineEdit", "gbViewerStatus"},
    {"btViewerSetStatus", "QPushButton", "gbViewerStatus"},
    {"lbViewerStatusNow", "QLabel", "gbViewerStatus"},
    {"tblViewerHostStatus", "QTableWidget", "gbViewerStatus"},
    {"btViewerSetHostStatus", "QPushButton", "gbViewerStatus"},
    // Editor
    {"btEdtAddIssue", "QPushButton", "Editor"},
    {"lbEdtTitle", "QLabel", "Editor"},
    {"lnEdtTitle", "QLineEdit", "Editor"},
    {"gbEdtKeywords", "QGroupBox", "Editor"},
    {"lnEdtKwAdd", "QLineEdit", "gbEdtKeywords"},
    {"btEdtKwAdd", "QPushButton", "gbEdtKeywords"},
    {"txtEdtKw", "QTextEdit", "gbEdtKeywords"},
    {"gbEdtRecomm", "QGroupBox", "Editor"},
    {"txtEdtRecomm", "QTextEdit", "gbEdtRecomm"},
    {"gbEdtDesc", "QGroupBox", "Editor"},
    {"txtEdtDesc", "QTextEdit", "gbEdtDesc"},
    {"gbEdtImpact", "QGroupBox", "Editor"},
    {"txtEdtImpact", "QTextEdit", "gbEdtImpact"},
    {"gbEdtReferences", "QGroupBox", "Editor"},
    {"txtEdtRef", "QTextEdit", "gbEdtReferences"},
    {"btEdtRefLib", "QPushButton", "gbEdtReferences"},
    {"lnEdtLibId", "QLineEdit", "gbEdtReferences"},
    {"lbEdtLibId", "QLabel", "gbEdtReferences"},
    {"plnEdtLibId", "QPushButton", "gbEdtReferences"},
    {"hlnEdtLibId", "QPushButton", "gbEdtReferences"},
    {"gbEdtCvss", "QGroupBox", "Editor"},
    {"lnEdtCvssString", "QLineEdit", "gbEdtCvss"},
    {"lbEdtCvssString", "QLabel", "gbEdtCvss"},
    {"lbEdtCvssSlider", "QLabel", "gbEdtCvss"},
    {"lbEdtCvssVal", "QLabel", "gbEdtCvss"},
    {"sbEdtCvssVal", "QDoubleSpinBox", "gbEdtCvss"},
    {"hsEdtCvssSlider", "QSlider", "gbEdtCvss"},
    {"plnEdtCvssString", "QPushButton", "gbEdtCvss"},
    {"cbEdtSeverity", "QComboBox", "gbEdtCvss"},
    {"lbEdtSeverity", "QLabel", "gbEdtCvss"},
    {"ssbCvssval", "QPushButton", "gbEdtCvss"},
    {"listEdtScope", "QListWidget", "Editor"},
    {"btEdtUpdateIssue", "QPushButton", "Editor"},
    {"btEdtRemIssue", "QPushButton", "Editor"},
    {"btEdtClearAll", "QPushButton", "Editor"},
    {"btEdtEvidence", "QPushButton", "Editor"},
    {"gbEdtAffected", "QGroupBox", "Editor"},
    {"listEdtAffected", "QListWidget", "gbEdtAffected"},
    {"btEdtRefAffIps", "QPushButton", "gbEdtAffected"},
    {"lbEdtScope", "QLabel", "Editor"},
    {"btEdtAdd2Affected", "QPushButton", "Editor"},
    {"btEdtAdd2Sel", "QPushButton", "Editor"},
    {"ptxtEdtRecomm", "QPushButton", "Editor"},
    {"ptxtEdtDesc", "QPushButton", "Editor"},
    {"ptxtEdtImpact", "QPushButton", "Editor"},
    {"ptxtEdtRef", "QPushButton", "Editor"},
    {"plnEdtTitle", "QPushButton", "Editor"},
    {"btEdtImportScopeRem", "QPushButton", "Editor"},
    {"stxtEdtDesc", "QPushButton", "Editor"},
    {"stxtEdtImpact", "QPushButton", "Editor"},
    {"stxtEdtRecomm", "QPushButton", "Editor"},
    {"stxtEdtRef", "QPushButton", "Editor"},
    {"lbEdtStatus", "QLabel", "Editor"},
    {"cbEdtStatus", "QComboBox", "Editor"},
    {"deEdtStatusDate", "QDateEdit", "Editor"},
    {"lnEdtStatusComment", "QLineEdit", "Editor"},
    {"btEdtSetStatus", "QPushButton", "Editor"},
    {"btEdtRepText", "QPushButton", "Editor"},
    {"gbEdtImportScope", "QGroupBox", "Editor"},
    {"btEdtImport", "QPushButton", "gbEdtImportScope"},
    {"rbEdtImpList", "QRadioButton", "gbEdtImportScope"},
    {"rbEdtImpIp", "QRadioButton", "gbEdtImportScope"},
    {"btEdtImpList", "QPushButton", "gbEdtImportScope"},
    {"lnEdtImpIp", "QLineEdit", "gbEdtImportScope"},
    {"rbEdtImpRange", "QRadioButton", "gbEdtImportScope"},
    {"lnEdtImpList", "QLineEdit", "gbEdtImportScope"},
    {"lnEdtImpRStart", "QLineEdit", "gbEdtImportScope"},
    {"lnEdtImpREnd", "QLineEdit", "gbEdtImportScope"},
    {"lbEdtImportPort", "QLabel", "gbEdtImportScope"},
    {"lnEdtImportPortN", "QLineEdit", "gbEdtImportScope"},
    {"cbEdtImportPortT", "QComboBox", "gbEdtImportScope"},
    {"rbEdtImpNmap", "QRadioButton", "gbEdtImportScope"},
    // Search
    {"gbSearchResults", "QGroupBox", "Search"},
    {"listSearchResults", "QListWidget", "gbSearchResults"},
    {"btSearchClrRes", "QPushButton", "Search"},
    {"btSearchAdd2Sel", "QPushButton", "Search"},
    {"gbSearchIssues", "QGroupBox", "Search"},
    {"lbSearchIssues", "QLabel", "gbSearchIssues"},
    {"rbSearchIssueTitle", "QRadioButton", "gbSearchIssues"},
    {"rbSearchIssueText", "QRadioButton", "gbSearchIssues"},
    {"gbSearchLibrary", "QGroupBox", "Search"},
    {"lbSearchLib", "QLabel", "gbSearchLibrary"},
    {"rbSearchLibTitle", "QRadioButton", "gbSearchLibrary"},
    {"rbSearchLibText", "QRadioButton", "gbSearchLibrary"},
    {"gbSearchOptions", "QGroupBox", "Search"},
    {"rbSearchIssues", "QRadioButton", "gbSearchOptions"},
    {"rbSearchKeywords", "QRadioButton", "gbSearchOptions"},
    {"rbSearchLibrary", "QRadioButton", "gbSearchOptions"},
    {"lnSearchText", "QLineEdit", "gbSearchOptions"},
    {"plnSearchText", "QPushButton", "gbSearchOptions"},
    {"btSearchMain", "QPushButton", "Search"},
    {"btSearchClearOptions", "QPushButton", "Search"},
    {"gbSetDb", "QGroupBox", "Search"},
    {"btSetClearDb", "QPushButton", "gbSetDb"},
    {"btSetNewDbCreate", "QPushButton", "gbSetDb"},
    {"btSetNewDbPath", "QPushButton", "gbSetDb"},
    {"lbSetIssDb", "QLabel", "gbSetDb"},
    {"lbSetIssDbVal", "QLabel", "gbSetDb"},
    {"lbSetNewDb", "QLabel", "gbSetDb"},
    {"lnSetNewDb", "QLineEdit", "gbSetDb"},
    {"lbSetClearDb", "QLabel", "gbSetDb"},
    // Library
    {"txtLibIssue", "QTextBrowser", "LibViewer"},
    {"listLibIssue", "QComboBox", "LibViewer"},
    {"btLibPrev", "QPushButton", "LibViewer"},
    {"btLibNext", "QPushButton", "LibViewer"},
    {"btLibAdd2IRef", "QPushButton", "LibViewer"},
    // Import
    {"gbParseIssue", "QGroupBox", "Import"},
    {"listParseIssue", "QListWidget", "gbParseIssue"},
    {"gbImportFormats", "QGroupBox", "Import"},
    {"gbImportIssdbOptions", "QGroupBox", "Import"},
    {"btImportMain", "QPushButton", "gbImportIssdbOptions"},
    {"btImportEdit", "QPushButton", "gbImportIssdbOptions"},
    {"btImportRemove", "QPushButton", "gbImportIssdbOptions"},
    {"btImportClear", "QPushButton", "gbImportIssdbOptions"},
    {"cbImport2IssDb", "QGroupBox", "gbImportIssdbOptions"},
    {"lbImportExistIssues", "QLabel", "cbImport2IssDb"},
    {"rbImportOwIssues", "QRadioButton", "cbImport2IssDb"},
    {"rbImportMrIssues", "QRadioButton", "cbImport2IssDb"},
    {"rbImportDsIssues", "QRadioButton", "cbImport2IssDb"},
    {"gbImportSelOptions", "QGroupBox", "gbImportIssdbOptions"},
    {"btImportSelAll", "QPushButton", "gbImportSelOptions"},
    {"btImportUnselAll", "QPushButton", "gbImportSelOptions"},
    {"lbImportSelFilter", "QLabel", "gbImportSelOptions"},
    {"rbImportSelFilterTitle", "QRadioButton", "gbImportSelOptions"},
    {"rbImportSelFilterText", "QRadioButton", "gbImportSelOptions"},
    {"lnImportSelFilter", "QLineEdit", "gbImportSelOptions"},
    {"rbImportSelFilterSeverity", "QRadioButton", "gbImportSelOptions"},
    {"cbImportSelFilterSeverity", "QComboBox", "gbImportSelOptions"},
    {"btImportSelFilter", "QPushButton", "gbImportSelOptions"},
    {"btImporttClrFilter", "QPushButton", "gbImportSelOptions"},
    {"gbImportFileOptions", "QGroupBox", "gbImportIssdbOptions"},
    {"lbImportSelFile", "QLabel", "gbImportFileOptions"},
    {"btImportBrwFile", "QPushButton", "gbImportFileOptions"},
    {"lnImportSelFile", "QLineEdit", "gbImportFileOptions"},
    {"btImportParse", "QPushButton", "gbImportFileOptions"},
    {"btImportRetest", "QPushButton", "gbImportFileOptions"},
    {"rbImportNessus", "QRadioButton", "gbImportFormats"},
    {"rbImportNessusNbe", "QRadioButton", "gbImportFormats"},
    {"rbImportNmap", "QRadioButton", "gbImportFormats"},
    {"rbImportOpenvas", "QRadioButton", "gbImportFormats"},
    {"rbImportBurp", "QRadioButton", "gbImportFormats"},
    {"rbImportOwaspZap", "QRadioButton", "gbImportFormats"},
    {"rbImportNipper", "QRadioButton", "gbImportFormats"},
    {"rbImportSurecheck", "QRadioButton", "gbImportFormats"},
    {"rbImportNexpose", "QRadioButton", "gbImportFormats"},
    {"rbImportNuclei", "QRadioButton", "gbImportFormats"},
    {"rbImportNikto", "QRadioButton", "gbImportFormats"},
    {"rbImportQualys", "QRadioButton", "gbImportFormats"},
    {"rbImportAcunetix", "QRadioButton", "gbImportFormats"},
    {"rbImportRaptor", "QRadioButton", "gbImportFormats"},
    {"rbImportSslauditor", "QRadioButton", "gbImportFormats"},
    {"rbImportVpnauditor", "QRadioButton", "gbImportFormats"},
    {"rbImportGlimwort", "QRadioButton", "gbImportFormats"},
    {"rbImportOval", "QRadioButton", "gbImportFormats"},
    {"rbImportVulnxml", "QRadioButton", "gbImportFormats"},
    {"rbImportDb", "QRadioButton", "gbImportFormats"},
    {"rbImportAutodetect", "QRadioButton", "gbImportFormats"},
    // Export
    {"gbExportIssues", "QGroupBox", "Export"},
    {"listExportIssue", "QListWidget", "gbExportIssues"},
    {"gbExportFFormat", "QGroupBox", "Export"},
    {"btExportEditSel", "QPushButton", "Export"},
    {"btExportSelClr", "QPushButton", "Export"},
    {"btExportAllClr", "QPushButton", "Export"},
    {"gbExportSelOptions", "QGroupBox", "Export"},
    {"lbExportSelFilter", "QLabel", "gbExportSelOptions"},
    {"rbExportSelFilterTitle", "QRadioButton", "gbExportSelOptions"},
    {"rbExportSelFilterText", "QRadioButton", "gbExportSelOptions"},
    {"lnExportSelFilter", "QLineEdit", "gbExportSelOptions"},
    {"rbExportSelFilterSeverity", "QRadioButton", "gbExportSelOptions"},
    {"cbExportSelFilterSeverity", "QComboBox", "gbExportSelOptions"},
    {"btExportSelFilter", "QPushButton", "gbExportSelOptions"},
    {"btExporttClrFilter", "QPushButton", "gbExportSelOptions"},
    {"lbExportFile", "QLabel", "Export"},
    {"btExportFile", "QPushButton", "Export"},
    {"lnExportFile", "QLineEdit", "Export"},
    {"btExportMain", "QPushButton", "Export"},
    {"txtSetAbout", "QTextEdit", "Export"},
    {"btSetHelp", "QPushButton", "Export"},
    {"btSetFeedback", "QPushButton", "Export"},
    {"rbExportHtml", "QRadioButton", "gbExportFFormat"},
    {"rbExportTxt", "QRadioButton", "gbExportFFormat"},
    {"rbExportPdf", "QRadioButton", "gbExportFFormat"},
    {"rbExportXmlOval", "QRadioButton", "gbExportFFormat"},
    {"rbExportXml", "QRadioButton", "gbExportFFormat"},
    {"rbExportExl", "QRadioButton", "gbExportFFormat"},
    {"rbExportXlsx", "QRadioButton", "gbExportFFormat"},
    {"rbExportDoc", "QRadioButton", "gbExportFFormat"},
    {"rbExportDocx", "QRadioButton", "gbExportFFormat"},
    {"rbExportReportPdf", "QRadioButton", "gbExportFFormat"},
    // Settings: client report
    {"lnSetReportTitle", "QLineEdit", "gbSetReport"},
    {"lnSetReportAuthor", "QLineEdit", "gbSetReport"},
    {"lnSetReportCompany", "QLineEdit", "gbSetReport"},
    {"lnSetReportLogo", "QLineEdit", "gbSetReport"},
    {"btSetReportLogo", "QPushButton", "gbSetReport"},
    {"cbSetReportScannerOutput", "QCheckBox", "gbSetReport"},
    {"sbSetReportOutputLines", "QSpinBox", "gbSetReport"},
    {"cbSetReportLowestRating", "QComboBox", "gbSetReport"},
    {"cbSetReportBelow", "QComboBox", "gbSetReport"},
    {"sbSetReportReferences", "QSpinBox", "gbSetReport"},
    {"cbSetReportPageSize", "QComboBox", "gbSetReport"},
    {"lnSetReportTemplate", "QLineEdit", "gbSetReport"},
    {"btSetReportTemplate", "QPushButton", "gbSetReport"},
    {"cbSetReportDocxTemplate", "QComboBox", "gbSetReport"},
    {"cbSetReportOdtTemplate", "QComboBox", "gbSetReport"},
    // Notes
    {"txtNotes", "QTextEdit", "Notes"},
    {"listNotes", "QListWidget", "Notes"},
    {"btNotesTemplate", "QPushButton", "Notes"},
    {"btNotesNew", "QPushButton", "Notes"},
    {"btNotesPaste", "QPushButton", "Notes"},
    {"pushButton", "QPushButton", "Notes"},
    {"btNotesInsImage", "QPushButton", "Notes"},
    {"btNotesAttachFile", "QPushButton", "Notes"},
    {"btNotesExport", "QPushButton", "Notes"},
    {"btNotesSave", "QPushButton", "Notes"},
    {"btNotesDelete", "QPushButton", "Notes"},
};

// Base names of the PNGs expected under :/icons. everyIconLoads builds ":/icons/<name>.png" from
// each one, and bundleHoldsNothingElse requires the folder to hold exactly these 47 files plus
// tessivar.png. An icon added to or dropped from the resources must therefore be added to or
// dropped from this list as well.
const char *const kIconNames[] = {
    "admin",       "arrow_down",     "arrow_left",  "arrow_right",       "arrow_up",
    "blankfile",   "bookmarks",      "busy",        "check",             "clear",
    "clipboard",   "copy",           "database",    "db_remove",         "doc",
    "feedback",    "filter",         "folders2",    "green_light",       "help",
    "htm",         "image",          "importfile",  "lockstart_session", "notes",
    "paste",       "paste2",         "pdf",         "plus",              "red_light",
    "references",  "refresh",        "refresh2",    "remove",            "save",
    "search",      "settings",       "sort_neutral_red", "stack_of_books", "symbol_add",
    "symbol_restricted", "template", "txt",         "view",              "xls",
    "xml",         "yellow_light",
};

// The widget a widget belongs to on the form: its parent, past the panes of a
// splitter (a pane is the child of a QSplitter).
QWidget *formParent(QWidget *widget)
{
    // Starts from the direct parent; a widget without one gets null back, which the test checks
    // before using the result.
    QWidget *parent = widget->parentWidget();
    // When the parent's own parent is a QSplitter, the parent is a pane, so the walk jumps past
    // both the pane and the splitter to whatever holds the splitter. For example, a pane of
    // splNotes goes pane, then splNotes, then Notes. The loop also handles a splitter nested in
    // another splitter's pane. A widget placed directly in a splitter stops at the splitter,
    // because the splitter's own parent is no QSplitter.
    while (parent && parent->parentWidget() && qobject_cast<QSplitter *>(parent->parentWidget()))
        parent = parent->parentWidget()->parentWidget();
    return parent;
}

} // namespace

// Every test function inspects the one window built in initTestCase and only reads from it, so
// none depends on what another did.
class TestForm : public QObject
{
    Q_OBJECT

private slots:
    // Runs once, before the first test function.
    void initTestCase()
    {
        // Made before the window and, in cleanupTestCase, released after it, so the window is
        // built and destroyed while the work directory exists.
        m_workDir = std::make_unique<testsupport::WorkDir>();
        // A slot whose widget was renamed would otherwise only warn.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("No matching signal")));
        // Built only after failOnWarning is in place, so that a warning raised while its slots are
        // bound by name fails the run.
        m_window = std::make_unique<Scrivane>();
    }
    void cleanupTestCase()
    {
        // Releases the window first, the reverse of the order in initTestCase.
        m_window.reset();
        m_workDir.reset();
    }

    void widgetHasNameClassAndParent_data()
    {
        // Only class and parent are columns; the widget's name travels as the row tag.
        QTest::addColumn<QString>("className");
        QTest::addColumn<QString>("parentName");
        // One row per kWidgets entry; with about 230 rows, a failure names the widget through its
        // tag.
        for (const WidgetRow &row : kWidgets)
            QTest::newRow(row.name) << QString::fromLatin1(row.className)
                                    << QString::fromLatin1(row.parent);
    }
    void widgetHasNameClassAndParent()
    {
        QFETCH(QString, className);
        QFETCH(QString, parentName);
        const QString name = QString::fromLatin1(QTest::currentDataTag());
        // findChild searches every descendant, so the name alone finds the widget wherever it
        // sits; where it sits is checked separately below.
        QWidget *widget = m_window->findChild<QWidget *>(name);
        // Stops the row before the class check would dereference a null pointer.
        QVERIFY2(widget, qPrintable(name + " is missing"));
        QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
        // Checked before the QCOMPARE, so a widget without a form parent fails its row instead of
        // crashing on objectName().
        QVERIFY(formParent(widget));
        QCOMPARE(formParent(widget)->objectName(), parentName);
    }

    void everyIconLoads_data()
    {
        // Rows are tagged with the icon's base name, so a failure names the missing or broken
        // file.
        QTest::addColumn<QString>("path");
        for (const char *name : kIconNames)
            QTest::newRow(name) << QStringLiteral(":/icons/%1.png").arg(QLatin1String(name));
        // tessivar.png is outside kIconNames, so it is added by hand here and again in
        // bundleHoldsNothingElse to keep the two tests in step.
        QTest::newRow("application") << QStringLiteral(":/icons/tessivar.png");
    }
    void everyIconLoads()
    {
        QFETCH(QString, path);
        // Three checks of rising strictness: the file is in the resources, the QIcon has a source,
        // and a 32 by 32 pixmap can be produced. The pixmap check fails for a file that exists but
        // does not decode as an image.
        QVERIFY2(QFile::exists(path), qPrintable(path));
        const QIcon icon(path);
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(QSize(32, 32)).isNull());
    }

    void iconsStaySharpAtDoubleScale()
    {
        // A 200 % screen draws an icon from twice its pixels: every icon the
        // window shows has at least that many.
        const auto enough = [](const QIcon &icon, QSize shown) {
            // True when any one available size reaches twice the shown size in both directions. A
            // button drawn at 24 by 24 needs an image of 48 by 48 or more, so a 64 by 40 image
            // fails on its height. An icon with no available sizes returns false.
            for (const QSize &size : icon.availableSizes())
                if (size.width() >= 2 * shown.width() && size.height() >= 2 * shown.height())
                    return true;
            return false;
        };
        // findChildren is recursive, so buttons on every tab page are checked, including pages
        // that are not showing.
        const auto buttons = m_window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            // Buttons without an icon are skipped.
            if (!button->icon().isNull())
                QVERIFY2(enough(button->icon(), button->iconSize()), qPrintable(button->objectName()));
        }
        QTabWidget *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // Tabs are never skipped, so a tab without an icon has no available sizes and fails. All
        // tabs are measured against the tab widget's single iconSize.
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY2(enough(tabs->tabIcon(i), tabs->iconSize()), qPrintable(tabs->tabText(i)));
    }

    void bundleHoldsNothingElse()
    {
        QStringList expected;
        for (const char *name : kIconNames)
            expected << QString::fromLatin1(name) + QLatin1String(".png");
        expected << QStringLiteral("tessivar.png");
        // QDir::Files lists only the files in :/icons itself, not its subfolders.
        QStringList found = QDir(QStringLiteral(":/icons")).entryList(QDir::Files);
        expected.sort();
        // Both lists are sorted, so the order in which the resources list their files does not
        // matter. QCOMPARE then fails on a stray file as well as on a missing one.
        found.sort();
        QCOMPARE(found, expected);
    }

    void everyButtonIconIsVisible()
    {
        // A widget whose icon path is mistyped shows an empty square.
        const auto buttons = m_window->findChildren<QAbstractButton *>();
        for (QAbstractButton *button : buttons) {
            // Buttons with no icon set are skipped; only a set icon that yields no pixmap fails.
            if (button->icon().isNull())
                continue;
            // The pixmap is asked for at the button's own iconSize, the size at which it is drawn.
            QVERIFY2(!button->icon().pixmap(button->iconSize()).isNull(),
                     qPrintable(button->objectName()));
        }
        QTabWidget *tabs = m_window->findChild<QTabWidget *>(QStringLiteral("tabWidget"));
        // Uses a fixed 24 by 24 rather than the tab widget's iconSize. A tab with no icon gives a
        // null pixmap here too, so every tab must carry one.
        for (int i = 0; i < tabs->count(); ++i)
            QVERIFY2(!tabs->tabIcon(i).pixmap(24, 24).isNull(), qPrintable(tabs->tabText(i)));
    }

private:
    // Held for the whole run and released last in cleanupTestCase.
    std::unique_ptr<testsupport::WorkDir> m_workDir;
    // The single window that every findChild and findChildren call in this class searches.
    std::unique_ptr<Scrivane> m_window;
};

// Generates main(); the window is a widget, so the test application must support widgets.
QTEST_MAIN(TestForm)
#include "tst_form.moc"
