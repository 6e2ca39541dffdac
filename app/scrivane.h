#pragma once

#include "import/detect.h"
#include "import/finding.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class BusyCursor;
class QLabel;
class QTreeWidgetItem;
class QListWidgetItem;
class QCloseEvent;
class QAction;
class QEvent;

namespace notes {
struct Editing;
struct NoteImage;
}

namespace library {
enum class Field;
}

namespace editor {
class EvidenceDialog;
}

namespace Ui {
class Scrivane;
}

namespace store {
struct Engagement;
class IssueDb;
struct IssueRow;
enum class WriteResult;
enum class SearchField;
enum class TextColumn;
struct StatusEntry;
}

// The one window of the program. Every user action is a private slot bound to
// its widget by name; the member routines are the steps several actions share.
// The routines are defined in the folder of the subsystem that owns them.
class Scrivane : public QMainWindow
{
    Q_OBJECT

public:
    explicit Scrivane(QWidget *parent = nullptr);
    ~Scrivane() override;

    // -- Store (store/) ---------------------------------------------------------
    // 1 when the title is in the table, 0 when it is not, -1 when the database
    // or the statement fails.
    int issueExists(const QString &table, const QString &title);

    // -- Session and viewer (app/) ----------------------------------------------
    void loadSession();
    void addViewerRow(const QString &title);
    void renderIssue(const QString &title);

    // -- Editor (editor/) -------------------------------------------------------
    void loadIssue(const QString &table, const QString &title);
    void addToSelection(const QString &source, const QString &title);
    void addToScope(const QString &entry);

    // -- Import (import/) -------------------------------------------------------
    void stageFinding(const import::Finding &finding, const import::StageVariant &variant);
    void detectImportType(const QString &file);
    void importFromNessusV2(const QString &file);
    void importFromNessusNbe(const QString &file);
    void importFromBurp(const QString &file);
    void importFromNmap(const QString &file);
    void importFromOwaspZap(const QString &file);
    void importFromNipper(const QString &file);
    void importFromSurecheck(const QString &file);
    void importFromVulnXml(const QString &file);
    void importFromNexpose(const QString &file);

    // -- Export (export/) -------------------------------------------------------
    void exportToHtml(const QString &file);
    void exportToTxt(const QString &file);
    void exportToXml(const QString &file);
    void exportToPdf(const QString &file);
    void exportToDocument(const QString &file);
    void exportToSpreadsheet(const QString &file);

    // -- Client report (report/) ------------------------------------------------
    // Writes the client report of the export list in `format` ("report-pdf",
    // "report-odt", "report-docx") to `file`, with a progress dialog.
    void exportClientReport(const QString &format, const QString &file);

private slots:
    // -- Session and viewer (app/) ----------------------------------------------
    void on_btViewerSessClose_clicked();
    void on_btViewerEditSel_clicked();
    void on_btViewerMergtSel_clicked();
    void on_btViewerExport_clicked();
    void on_btViewerRemSel_clicked();
    void on_treeViewerIssues_itemClicked(QTreeWidgetItem *item, int column);
    void on_treeViewerIssues_itemChanged(QTreeWidgetItem *item, int column);
    void on_treeViewerIssues_itemDoubleClicked(QTreeWidgetItem *item, int column);

    // -- Statuses of findings and host entries (app/statuses.cpp) ---------------
    void on_btViewerSetStatus_clicked();
    void on_btViewerSetHostStatus_clicked();
    void on_cbViewerStatusFilter_currentIndexChanged(int index);
    void on_btEdtSetStatus_clicked();

    // -- A finding's evidence in the Editor (app/evidence.cpp) --------------------
    void on_btEdtEvidence_clicked();
    void on_lnEdtTitle_textChanged(const QString &title);

    // -- Settings, help and feedback (app/) -------------------------------------
    void on_btSetFeedback_clicked();
    void on_btSetNewDbPath_clicked();
    void on_btSetClearDb_clicked();
    void on_btSetNewDbCreate_clicked();
    void on_btSetHelp_clicked();
    void on_btSetPgTest_clicked();
    void on_btSetPgCopyTo_clicked();
    void on_btSetPgCopyFrom_clicked();

    // -- Editor (editor/) -------------------------------------------------------
    void on_plnEdtTitle_clicked();
    void on_ptxtEdtDesc_clicked();
    void on_ptxtEdtImpact_clicked();
    void on_plnEdtCvssString_clicked();
    void on_plnEdtLibId_clicked();
    void on_ptxtEdtRef_clicked();
    void on_ptxtEdtRecomm_clicked();
    void on_plnSearchText_clicked();
    void on_btEdtKwAdd_clicked();
    void on_hlnEdtLibId_clicked();

    // -- Saving to the Issue DB (editor/) ---------------------------------------
    void on_btEdtAddIssue_clicked();
    void on_btEdtUpdateIssue_clicked();
    void on_btEdtRemIssue_clicked();
    void on_stxtEdtDesc_clicked();
    void on_stxtEdtImpact_clicked();
    void on_stxtEdtRecomm_clicked();
    void on_stxtEdtRef_clicked();
    void on_btEdtRepText_clicked();

    // -- Score (editor/) --------------------------------------------------------
    void fcCvssVal(int value);
    void fcCvssSlider(double value);
    void on_ssbCvssval_clicked();
    // What the CVSS vector gives, beside the field, and its calculator.
    void on_lnEdtCvssString_textChanged(const QString &text);
    void on_sbEdtCvssVal_valueChanged(double value);
    void on_btEdtCvssCalc_clicked();

    // -- Selection (editor/) ----------------------------------------------------
    void on_btEdtAdd2Sel_clicked();
    void on_btEdtAdd2Affected_clicked();
    void on_btEdtRefAffIps_clicked();

    // -- Scope (editor/) --------------------------------------------------------
    void on_btEdtImpList_clicked();
    void on_btEdtImport_clicked();
    void on_btEdtImportScopeRem_clicked();
    void on_listEdtScope_itemDoubleClicked(QListWidgetItem *item);

    // -- References (editor/) ---------------------------------------------------
    void on_btEdtRefLib_clicked();

    // -- Search (search/) -------------------------------------------------------
    void on_btSearchMain_clicked();
    void on_btSearchClrRes_clicked();
    void on_btSearchClearOptions_clicked();
    void on_btSearchAdd2Sel_clicked();
    void on_listSearchResults_doubleClicked(const QModelIndex &index);

    // -- Library (search/) ------------------------------------------------------
    void on_btLibPrev_clicked();
    void on_btLibNext_clicked();
    void on_btLibAdd2IRef_clicked();
    // Qt 6's combo box reports a new entry by its text through
    // currentTextChanged (it has no currentIndexChanged(QString)).
    void on_listLibIssue_currentTextChanged(const QString &title);

    // -- Import (import/) -------------------------------------------------------
    void on_btImportBrwFile_clicked();
    void on_btImportParse_clicked();
    void on_btImportSelAll_clicked();
    void on_btImportUnselAll_clicked();
    void on_btImportSelFilter_clicked();
    void on_btImporttClrFilter_clicked();
    void on_btImportEdit_clicked();
    void on_btImportRemove_clicked();
    void on_btImportClear_clicked();
    void on_listParseIssue_itemDoubleClicked(QListWidgetItem *item);

    // -- Import commit (import/) ------------------------------------------------
    void on_btImportMain_clicked();
    // A later scan of the Selection: marks what it finds, fixed and new.
    void on_btImportRetest_clicked();

    // -- Export (export/) -------------------------------------------------------
    void on_btExportMain_clicked();
    // Settings tab, Engagement group
    void on_btEngSave_clicked();
    void on_btEngDraftSummary_clicked();
    void on_lnViewerClient_editingFinished();
    void on_btExportFile_clicked();
    void on_btExportAllClr_clicked();
    void on_btExportSelClr_clicked();
    void on_btExportEditSel_clicked();
    void on_listExportIssue_itemDoubleClicked(QListWidgetItem *item);
    void on_btExportSelFilter_clicked();
    void on_btExporttClrFilter_clicked();

    // -- Client report settings (report/) ---------------------------------------
    void on_lnSetReportTitle_textEdited(const QString &text);
    void on_lnSetReportAuthor_textEdited(const QString &text);
    void on_lnSetReportCompany_textEdited(const QString &text);
    void on_lnSetReportLogo_textEdited(const QString &text);
    void on_lnSetReportTemplate_textEdited(const QString &text);
    void on_btSetReportLogo_clicked();
    void on_btSetReportTemplate_clicked();
    void on_cbSetReportScannerOutput_toggled(bool checked);
    void on_cbSetReportOmitFalsePositives_toggled(bool checked);
    void on_cbSetReportPageSize_currentIndexChanged(int index);
    void on_sbSetReportOutputLines_valueChanged(int lines);
    void on_cbSetReportLowestRating_currentIndexChanged(int index);
    void on_cbSetReportBelow_currentIndexChanged(int index);
    void on_sbSetReportReferences_valueChanged(int references);
    void on_cbSetReportDocxTemplate_currentIndexChanged(int index);
    void on_cbSetReportOdtTemplate_currentIndexChanged(int index);

    // -- Notes (notes/) ---------------------------------------------------------
    void on_btNotesNew_clicked();
    void on_btNotesSave_clicked();
    void on_btNotesDelete_clicked();
    void on_btNotesPaste_clicked();
    void on_pushButton_clicked(); // "Clear" of the Notes tab
    void on_btNotesInsImage_clicked();
    void on_btNotesAttachFile_clicked();
    void on_btNotesExport_clicked();
    void on_btNotesTemplate_clicked();
    void on_listNotes_currentRowChanged(int row);
    void on_listNotesAttach_itemDoubleClicked(QListWidgetItem *item);
    void on_cbNotesSection_currentIndexChanged(int index);
    void on_btSetNotesTemplates_clicked();
    void on_lnSetNotesTemplates_editingFinished();

protected:
    // -- Notes (notes/) ---------------------------------------------------------
    // Asks about unsaved note changes before the window closes.
    void closeEvent(QCloseEvent *event) override;
    // -- Window layout (app/windowlayout.cpp) -----------------------------------
    // Adapts the form's colours when the desktop's palette changes.
    void changeEvent(QEvent *event) override;

private:
    // -- Client report helpers (report/) ----------------------------------------
    void showClientReportSettings(); // fills the Settings tab's report group
    void enableClientReportChoices();

    // -- Session and viewer helpers (app/) --------------------------------------
    void showSessionId();
    void writeSessionId();
    void rebuildViewer();
    void refillExportList();

    // -- Editor helpers (editor/) -----------------------------------------------
    // Bits of the tables that hold the title: 1 selected, 2 import, 4 issues.
    int tableMask(const QString &title);
    void saveIssue(bool exists);
    void saveField(const QString &issuesColumn, store::TextColumn column, const QString &text,
                   bool traceIssues);
    // addToScope for several entries in order, reading and appending to
    // scope.txt once for all of them.
    void addEntriesToScope(const QStringList &entries);
    // Marks the CVSS String field and fills lbEdtCvssInfo from the vector.
    void showCvssMarks();

    // -- Search helpers (search/) -----------------------------------------------
    // Runs one title search of the Library and appends the hits to
    // searchResults; a read that fails is shown.
    void searchLibrary(library::Field field, const QString &text);
    void setLibraryViewerEnabled(bool enabled);

    // -- Import helpers (import/) -----------------------------------------------
    // A parse stages inside beginStaging/endStaging: one connection and one
    // transaction for the whole file. endStaging(false) drops everything staged
    // since beginStaging, in the table and in importTitles. beginStaging answers
    // whether the database opened; the parse goes on either way (titles are
    // still listed). While staging, write table import only through
    // stageFinding and appendStagedHost.
    bool beginStaging();
    void endStaging(bool keep);
    // Adds a host entry to a staged title: set when the list is empty, else
    // appended after "\n"; nothing when the entry is already listed or no row
    // has the title.
    void appendStagedHost(const QString &title, const QString &hostEntry);
    void refreshImportList(const QStringList &titles, Qt::CheckState state);
    void updateImportCounter();
    // None when the staged findings could not be read (the status bar says why).
    std::optional<QStringList> filterImportTitles();

    // -- Import helpers of the format readers (import/parsers/) --
    // Stages one file as `type`, with a progress dialog and Cancel when it
    // takes long, and shows the outcome in the status bar.
    void importFile(import::FileType type, const QString &file);

    // -- Export helpers (export/) -----------------------------------------------
    QStringList exportListTitles() const; // every item of the export list, top to bottom
    // Settings tab, Engagement group (engagementsettings.cpp)
    void setUpEngagement();
    void showEngagement();
    bool saveEngagementDetails(const store::Engagement &engagement);
    void showExportFailure(const QString &file, const QString &reason);
    // A message box: the Selection could not be read whole from issues.db.
    void showUnreadableSelection(const QString &file, const QString &reason);
    void openReport(const QString &file); // hands the written report to the desktop
    // Writes the export list as `format` (a name of report::reportFormats())
    // with a progress dialog and Cancel, and says in the status bar how it
    // went; every format of the Export tab goes through here.
    void exportReport(const QString &format, const QString &file);

    // -- Window layout helpers (app/windowlayout.cpp) ----------------------------
    void setUpWindowLayout(); // layouts and splitters of every page, first step
    void setUpShortcuts();    // tab keys and the keys of each page's main actions
    void showTabShortcuts();  // each tab's tool tip names its key
    // Size, position, splitters and current tab as the last run left them
    // (QSettings); saved when the window closes.
    void restoreWindowState();
    void saveWindowState();
    // The form's colours for the desktop's palette, when it turned dark or light.
    void followPalette();

    // -- Shared helpers (app/) --------------------------------------------------
    void updateSelectionCounter();

    // -- Status helpers (app/statuses.cpp) --------------------------------------
    void setUpStatuses();
    // Fills the Viewer's status group for `title` (empty: nothing shown) and
    // its host entries.
    void showViewerStatus(const QString &title, const QStringList &hosts);
    // The same for the Editor's status row and host list, for the title it
    // shows when that title is in the Selection.
    void showEditorStatus();
    // The Editor's evidence button (and the evidence dialog, when open) for
    // the title it shows, when that title is in the Selection.
    void showEditorEvidence();
    // Hides the Viewer rows the status filter leaves out; tool tips say each
    // finding's status.
    void applyStatusFilter();
    // Stores the entries (statuses of one finding) and says in the status bar
    // how it went.
    bool storeStatuses(const QList<store::StatusEntry> &entries);
    void setEditorHostStatus();
    // Whether Remove Selected may take `title`: asks when statuses were set
    // for it or evidence is attached to it, since they go with it.
    bool confirmRemoval(const QString &title);
    // Selection, Viewer, export list and scope list read again from the
    // working folder (after a retest added findings).
    void reloadSelection();

    // -- Notes helpers (notes/) -------------------------------------------------
    void setUpNotes(); // last step of the constructor
    void reloadNoteList(const QString &select);
    void showNote(const QString &title); // empty title: no note shown
    void updateNoteControls();
    void refreshNoteAttachments();
    bool noteIsModified() const;
    bool saveShownNote();
    // Asks whether to save unsaved changes of the shown note; false when the
    // user cancels and the note must stay.
    bool settleNoteChanges();
    void insertNoteImage(const notes::NoteImage &image);
    void pasteIntoNote();
    void noteTabLeft(int index);
    // Close Session: keeps or deletes the notes as the user says.
    void closeSessionNotes();
    bool keepAttachmentsOnClose();
    void setUpViewerEvidence();
    void openEvidence(const QString &title);
    void showNoteError(const QString &message);

    QStringList searchResults;   // titles found by the last search
    QStringList importTitles;    // titles staged in table import
    QStringList selectionTitles; // titles of the Selection, in the order they joined
    QString issueDbPath;
    QString clientName;
    QString viewerStatusTitle; // the finding whose status the Viewer shows
    QString sessionId;
    QLabel *selectionCounter = nullptr;
    QLabel *importCounter = nullptr;
    Ui::Scrivane *ui = nullptr;

    // -- State of subsystems (each adds its own below) ----------------------------

    // -- (import) --
    std::shared_ptr<import::Staging> staging; // set between beginStaging and endStaging
    std::shared_ptr<BusyCursor> stagingBusy;  // the wait cursor of that parse

    // -- (export) --

    // -- (issue db) --
    // The Issue DB group of the Settings tab: fills it from the remembered
    // choice, keeps the choice as it is edited, asks for a password when needed.
    void setUpIssueDbSettings();
    // Runs one write on the Issue DB with the version the editor loaded the
    // title at. A row changed meanwhile (or a title added meanwhile) is shown
    // with who changed it and when; the user reloads it or overwrites it.
    using IssueDbWrite = std::function<store::WriteResult(store::IssueDb &, qint64 version,
                                                          store::IssueRow *current, QString *error)>;
    store::WriteResult writeIssueDb(const QString &title, const IssueDbWrite &write,
                                    QString *error);
    void copyIssueDb(bool toServer);
    // The Issue DB search of each field in turn, hits appended to searchResults.
    void searchIssueDb(const QList<store::SearchField> &fields, const QString &text);
    QString loadedIssueTitle;     // the title the editor last loaded from the Issue DB
    qint64 loadedIssueVersion = 0; // its version on the server (0: no check)
    // -- (evidence) --
    editor::EvidenceDialog *evidenceDialog = nullptr; // made when first opened
    // -- (notes) --
    std::shared_ptr<notes::Editing> noteEditing; // the shown note and its unsaved state
    int noteTab = -1;                           // index of the Notes page
    // -- (window layout) --
    QList<QAction *> tabActions; // Ctrl+1 ... in the order of the tabs
    bool adaptingColours = false;
    bool coloursDark = false; // the form's colours are adapted to a dark palette
};
