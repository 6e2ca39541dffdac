#pragma once

#include "import/finding.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

class QLabel;

namespace Ui {
class Scrivane;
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

private slots:
    // -- Session and viewer (app/) ----------------------------------------------

    // -- Settings, help and feedback (app/) -------------------------------------

    // -- Editor (editor/) -------------------------------------------------------

    // -- Saving to the Issue DB (editor/) ---------------------------------------

    // -- Score (editor/) --------------------------------------------------------
    void fcCvssVal(int value);
    void fcCvssSlider(double value);

    // -- Selection (editor/) ----------------------------------------------------

    // -- Scope (editor/) --------------------------------------------------------

    // -- References (editor/) ---------------------------------------------------

    // -- Search (search/) -------------------------------------------------------

    // -- Library (search/) ------------------------------------------------------

    // -- Import (import/) -------------------------------------------------------

    // -- Import commit (import/) ------------------------------------------------

    // -- Export (export/) -------------------------------------------------------

private:
    // -- Session and viewer helpers (app/) --------------------------------------

    // -- Editor helpers (editor/) -----------------------------------------------

    // -- Search helpers (search/) -----------------------------------------------

    // -- Import helpers (import/) -----------------------------------------------

    // -- Export helpers (export/) -----------------------------------------------
    QStringList exportListTitles() const; // every item of the export list, top to bottom
    void showExportFailure(const QString &file, const QString &reason);
    void openReport(const QString &file); // hands the written report to the desktop

    // -- Shared helpers (app/) --------------------------------------------------
    void updateSelectionCounter();

    QStringList searchResults;   // titles found by the last search
    QStringList importTitles;    // titles staged in table import
    QStringList selectionTitles; // titles of the Selection, in the order they joined
    QString issueDbPath;
    QString clientName;
    QString sessionId;
    QLabel *selectionCounter = nullptr;
    QLabel *importCounter = nullptr;
    Ui::Scrivane *ui = nullptr;

    // -- State of subsystems (each adds its own below) ----------------------------

    // -- (import) --

    // -- (export) --
};
