/*
 * Builds and tears down the main window. The constructor registers resources, loads the form and
 * its layout, and ties the CVSS slider and spin box to each other. It adds three permanent
 * status-bar labels and opens the working folder to learn the session id. It then fills the
 * severity and protocol boxes and gives the issue viewer its own document. Each subsystem's setup
 * follows in a fixed order. updateSelectionCounter is the shared refresh after the Selection
 * changes.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "import/scoresetting.h"
#include "store/database.h"
#include "store/workingfolder.h"
#include "files/offlinedocument.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QStatusBar>

static void initResources()
{
    // The icons live in the core library; a static library has to pull its
    // resources in by hand.
    Q_INIT_RESOURCE(scrivane);
}

Scrivane::Scrivane(QWidget *parent) : QMainWindow(parent), ui(new Ui::Scrivane)
{
    // Resources are registered before setupUi, so the icons the form names can be found when it
    // loads.
    initResources();
    ui->setupUi(this);
    // Layouts and splitters are set up right after the form exists, before any widget is filled.
    setUpWindowLayout();

    // The slider's int value and the spin box's double value each drive the other, through
    // fcCvssVal and fcCvssSlider.
    connect(ui->hsEdtCvssSlider, &QSlider::valueChanged, this, &Scrivane::fcCvssVal);
    connect(ui->sbEdtCvssVal, &QDoubleSpinBox::valueChanged, this, &Scrivane::fcCvssSlider);

    // Both counters start from the title lists, which are still empty here.
    selectionCounter = new QLabel(QStringLiteral("| Selection: %1").arg(selectionTitles.size()));
    selectionCounter->setObjectName(QStringLiteral("lbSelectionCounter"));
    statusBar()->addPermanentWidget(selectionCounter, 0);
    importCounter = new QLabel(QStringLiteral(" | Import: %1").arg(importTitles.size()));
    importCounter->setObjectName(QStringLiteral("lbImportCounter"));
    statusBar()->addPermanentWidget(importCounter, 0);
    // TESSIVAR_VERSION must expand to a string literal, since it is joined to the text at compile
    // time.
    auto *credit = new QLabel(QStringLiteral(" | Tessivar " TESSIVAR_VERSION " \u2014 findings reports, same words every time "));
    credit->setObjectName(QStringLiteral("lbCredit"));
    statusBar()->addPermanentWidget(credit, 0);

    issueDbPath = store::kIssueDbFile;
    {
        // The window opens whatever fails: every step is tried on its own.
        store::FolderStart start;
        start.createSessionFile = true;
        start.emptyStaging = true;
        start.stopAtFailure = false;
        // Only a newly created session relabels the Viewer header with its id.
        const store::WorkingFolder folder = store::openWorkingFolder(start);
        sessionId = folder.sessionId;
        if (folder.newSession)
            ui->treeViewerIssues->setHeaderLabels({QStringLiteral("Session"), sessionId});
    }

    const QStringList severities{QStringLiteral("Critical"), QStringLiteral("High"),
                                 QStringLiteral("Medium"),   QStringLiteral("Low"),
                                 QStringLiteral("Info"),     QStringLiteral("None")};
    // The same six severities, in the same order, go into the Editor's box and both filter boxes.
    ui->cbEdtSeverity->insertItems(0, severities);
    ui->cbImportSelFilterSeverity->insertItems(0, severities);
    ui->cbExportSelFilterSeverity->insertItems(0, severities);

    // tcp is inserted first, so it is the current protocol that the scope import reads.
    ui->cbEdtImportPortT->insertItem(0, QIcon(), QStringLiteral("tcp"));
    ui->cbEdtImportPortT->insertItem(1, QIcon(), QStringLiteral("udp"));

    // clear() drops any items the form defined, leaving two columns with a 54-pixel first column.
    ui->treeViewerIssues->setColumnCount(2);
    ui->treeViewerIssues->setColumnWidth(0, 54);
    ui->treeViewerIssues->clear();
    // The issue shown is stored text: whatever it names stays unloaded.
    {
        // The HTML is taken before the document is swapped, because the new document starts empty;
        // it is set back afterwards with the widget's font as default.
        const QString initial = ui->txtViewerIssue->toHtml();
        auto *document = new files::ShownDocument(ui->txtViewerIssue);
        document->setDefaultFont(ui->txtViewerIssue->font());
        ui->txtViewerIssue->setDocument(document);
        ui->txtViewerIssue->setHtml(initial);
    }

    // The Library viewer stays disabled until a Library search finds titles;
    // setLibraryViewerEnabled turns it on then.
    ui->gbSearchLibrary->hide();

    ui->listLibIssue->setEnabled(false);
    ui->btLibPrev->setEnabled(false);
    ui->btLibNext->setEnabled(false);
    ui->btLibAdd2IRef->setEnabled(false);

    // Each 0 in the mask allows a digit without requiring one, so every part takes up to three
    // digits.
    ui->lnEdtImpRStart->setInputMask(QStringLiteral("000.000.000.000"));

    // Tab 0 is set before restoreWindowState, so a tab saved by the last run wins.
    ui->tabWidget->setCurrentIndex(0);
    setUpShortcuts();
    restoreWindowState();
    // List-file import is the default choice of the scope import.
    ui->rbEdtImpList->setChecked(true);

    import::setUpScoreSetting(ui->cbSetCvssNessusSource);

    // The subsystems are set up in this order; loadSession runs after statuses and viewer evidence
    // are prepared.
    setUpIssueDbSettings();
    setUpStatuses();
    setUpViewerEvidence();
    loadSession();
    showClientReportSettings();
    setUpNotes();
    setUpEngagement();
}

Scrivane::~Scrivane()
{
    // The application's focus changes stop reaching a window being taken down.
    disconnect(qApp, nullptr, this, nullptr);
    // ui is a raw pointer owned by the window and freed only here.
    delete ui;
}

void Scrivane::updateSelectionCounter()
{
    selectionCounter->setText(QStringLiteral("| Selection: %1").arg(selectionTitles.size()));
    // A retest needs a committed Selection to compare the later scan with.
    ui->btImportRetest->setEnabled(!selectionTitles.isEmpty());
    // The Editor's finding may have joined or left the Selection.
    showEditorEvidence();
    // Forces the status bar to repaint with the new counter.
    statusBar()->update();
}
