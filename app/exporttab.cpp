/*
 * Drives the Export tab: the list of Selection titles to export, its filters, removing and editing
 * entries, and writing the chosen report format. on_btExportMain_clicked picks the format whose
 * radio button is checked and hands the file to exportReport, which builds an
 * exporting::ReportRequest from the listed titles, runs exporting::writeReport under a progress
 * dialog and reports how it ended. selectionTitles holds the whole Selection while listExportIssue
 * shows it or a filtered part, so an export covers only the titles shown. The clear buttons update
 * both lists and the store's Selection.
 */
#include "app/busycursor.h"
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/progressdialog.h"
#include "report/reportdata.h"
#include "notes/notestore.h"
#include "export/formats.h"
#include "store/database.h"
#include "store/workingtables.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStatusBar>
#include <QUrl>
#include "report/classic/html.h"
#include "report/classic/text.h"
#include "import/parsers/vulnxmlwriter.h"
#include <QDateTime>
#include <QHash>
#include <QSet>
#include "report/classic/odt.h"
#include "report/classic/pdf.h"
#include "base/logging.h"
#include <QFile>
#include <QTextDocument>
#include <QTextDocumentWriter>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPrinter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextLayout>

// The export covers exactly the titles listed, so a filter in force narrows the report.
QStringList Scrivane::exportListTitles() const
{
    QStringList titles;
    titles.reserve(ui->listExportIssue->count());
    for (int row = 0; row < ui->listExportIssue->count(); ++row)
        titles.append(ui->listExportIssue->item(row)->text());
    return titles;
}

// E.g. a reason "line A\nline B" puts "line A" in the status bar and both lines in a warning box;
// a one-line reason gets no box.
void Scrivane::showExportFailure(const QString &file, const QString &reason)
{
    // The status bar holds one line; a reason of several (a report template's
    // problems, one per line) is shown whole as well.
    const QStringList lines = reason.split(QLatin1Char('\n'));
    statusBar()->showMessage(QStringLiteral("Export to '") + file + QStringLiteral("' failed: ") +
                             lines.first());
    if (lines.size() > 1)
        QMessageBox::warning(this, QStringLiteral("Export failed"),
                             QStringLiteral("'%1' was not written.\n\n%2").arg(file, reason));
}

// The status bar says no file was written, and a box names the database file and the read error.
void Scrivane::showUnreadableSelection(const QString &file, const QString &reason)
{
    statusBar()->showMessage(QStringLiteral("Export to '") + file +
                             QStringLiteral("' failed: no file written"));
    QMessageBox::warning(this, QStringLiteral("Export failed"),
                         QStringLiteral("The Selection could not be read from %1: %2\n\n"
                                        "A report without the findings that could not be read "
                                        "would be incomplete, so '%3' was not written.")
                             .arg(store::kIssueDbFile, reason, file));
}

void Scrivane::openReport(const QString &file)
{
    // A file URL of the absolute path: a bare name read as a URL would lose
    // everything after a "#" or "?" and could not be opened from elsewhere.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}

// An unknown format name does nothing. Each WriteStatus gets its own message, and only Written may
// open the file, when the format's openWhenDone is set.
void Scrivane::exportReport(const QString &formatName, const QString &file)
{
    const exporting::ReportFormat *format = exporting::reportFormat(formatName);
    if (!format)
        return;
    qCDebug(lcTessivar).noquote() << "Exporting to" << format->name;
    WorkProgress progress(this, QStringLiteral("Writing ") + file + QStringLiteral(" ..."));
    QString error;
    // clientName is the member on_btExportMain_clicked sets from the Viewer field; other callers
    // send whatever value it last had.
    exporting::ReportRequest request{issueDbPath, exportListTitles(), sessionId, clientName};
    request.draftSummary = true;
    // The client report takes the notes chosen for it from the same database.
    request.notes = [db = issueDbPath](QString *notesError) {
        return notes::reportNotes(db, notesError);
    };
    switch (exporting::writeReport(*format, request, file, &error, progress.callback())) {
    case exporting::WriteStatus::Written:
        // The client report drafts an executive summary note when there was none.
        if (notes::noteTitles(issueDbPath).size() != ui->listNotes->count())
            reloadNoteList(ui->listNotes->currentItem() ? ui->listNotes->currentItem()->text()
                                                        : QString());
        statusBar()->showMessage(format->doneMessage.arg(file));
        if (format->openWhenDone)
            openReport(file);
        return;
    case exporting::WriteStatus::Cancelled:
        statusBar()->showMessage(QStringLiteral("Export to '") + file +
                                 QStringLiteral("' cancelled: no file written"));
        return;
    case exporting::WriteStatus::Unreadable:
        showUnreadableSelection(file, error);
        return;
    case exporting::WriteStatus::Failed:
        showExportFailure(file, error);
        return;
    }
}

void Scrivane::on_btExportMain_clicked()
{
    QString file = ui->lnExportFile->text();
    // The client name is taken from the Viewer field each time an export starts.
    clientName = exporting::reportClientName(ui->lnViewerClient->text());

    if (file.isEmpty()) {
        // With an empty file field a name is asked for first; a cancelled dialog exports nothing.
        file = QFileDialog::getSaveFileName(this, tr("Export issues to ...."), QDir::homePath());
        if (file.isEmpty())
            return;
        ui->lnExportFile->setText(file);
    }

    // The busy cursor lasts until the function returns, so it covers the whole export.
    const BusyCursor busy;
    // The extension goes to the writer only; the field keeps the typed name.
    for (const exporting::ReportFormat &format : exporting::reportFormats()) {
        // The first format with a checked button wins; formats with no button name are skipped,
        // and with none checked nothing is written.
        const auto *button = format.button.isEmpty()
                                 ? nullptr
                                 : findChild<QAbstractButton *>(format.button);
        if (button && button->isChecked()) {
            // ods goes through exportToSpreadsheet, which may write CSV instead and settles the
            // extension there; other formats pass the name through report::withExtension with
            // their own extensions.
            if (format.name == QLatin1String("ods"))
                exportToSpreadsheet(file);
            else
                exportReport(format.name, report::withExtension(file, format.extensions));
            return;
        }
    }
}

void Scrivane::on_btExportFile_clicked()
{
    // The chosen filter is matched by its translated text, so the same strings build the filter
    // list and the tests below.
    const QString ods = tr("OpenDocument spreadsheet (*.ods)");
    const QString xlsx = tr("Excel workbook (*.xlsx)");
    const QString csv = tr("CSV, comma-separated (*.csv)");
    QString chosen;
    QString file = QFileDialog::getSaveFileName(
        this, tr("Export issues to ...."), QDir::homePath(),
        tr("HTML files (*.html);;Text files (*.txt);;XML Files (*.xml);;PDF files (*.pdf);;"
           "Open Document (*.odt);;Word documents (*.docx)") +
            QStringLiteral(";;") + ods + QStringLiteral(";;") + xlsx + QStringLiteral(";;") + csv,
        &chosen);
    if (file.isEmpty())
        return;
    // A spreadsheet type chosen in the dialog chooses its button; CSV is the
    // Spreadsheet button with a .csv name.
    if (chosen == csv)
        file = report::withExtension(file, {QStringLiteral(".csv")});
    // Any other filter leaves the format buttons as they were.
    if (chosen == ods || chosen == csv)
        ui->rbExportExl->setChecked(true);
    else if (chosen == xlsx)
        ui->rbExportXlsx->setChecked(true);
    ui->lnExportFile->setText(file);
}

void Scrivane::on_btExportAllClr_clicked()
{
    // Empties the Selection in memory, on screen and, when the database opens, in the store; if it
    // does not open, the stored rows stay.
    selectionTitles.clear();
    ui->listExportIssue->clear();
    ui->treeViewerIssues->clear();
    ui->txtViewerIssue->clear();
    ui->txtViewerIssue->setText(QStringLiteral("No issues selected."));
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::Selection(connection.database()).clear();
    }
    updateSelectionCounter();
}

void Scrivane::on_btExportSelClr_clicked()
{
    const int row = ui->listExportIssue->currentRow();
    // With no row chosen nothing is removed, but the list and the Viewer are still rebuilt from
    // selectionTitles.
    if (row >= 0) {
        const QString title = ui->listExportIssue->item(row)->text();
        // removeOne drops only the first title equal to it.
        selectionTitles.removeOne(title);
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::Selection(connection.database()).remove(title);
    }

    // The whole Selection comes back, whatever filter was in force.
    ui->listExportIssue->clear();
    ui->listExportIssue->insertItems(0, selectionTitles);

    ui->treeViewerIssues->clear();
    ui->txtViewerIssue->clear();
    for (const QString &title : std::as_const(selectionTitles))
        addViewerRow(title);
    updateSelectionCounter();
}

void Scrivane::on_btExportEditSel_clicked()
{
    const int row = ui->listExportIssue->currentRow();
    if (row < 0)
        return;
    const QString title = ui->listExportIssue->item(row)->text();
    ui->lnEdtTitle->setText(title);
    // Loads the finding from the "selected" table into the Editor without changing tab; the
    // double-click slot below also switches to tab 1.
    loadIssue(QStringLiteral("selected"), title);
}

void Scrivane::on_listExportIssue_itemDoubleClicked(QListWidgetItem *item)
{
    if (!item)
        return;
    const QString title = item->text();
    ui->lnEdtTitle->setText(title);
    loadIssue(QStringLiteral("selected"), title);
    ui->tabWidget->setCurrentIndex(1);
}

void Scrivane::on_btExportSelFilter_clicked()
{
    using Match = store::FindingRows::Match;
    QStringList found;
    const QString typed = ui->lnExportSelFilter->text();
    QString unread;
    // One match after another: a read that stops early fails the filter, a
    // statement that does not run matches nothing (and is traced when `trace`).
    auto collect = [&](const QList<Match> &matches, const QString &text, bool trace) {
        store::Connection connection(issueDbPath);
        if (!connection.isOpen()) {
            // A database that does not open adds no matches and, when tracing, logs an empty line.
            if (trace)
                qCDebug(lcTessivar).noquote() << QString();
            return;
        }
        store::Selection selection(connection.database());
        // readStopped tells an interrupted read, which fails the whole filter, from a statement
        // that did not run, which only matches nothing; only the last interrupted error is kept.
        for (const Match match : matches) {
            QString error;
            if (const std::optional<QStringList> titles =
                    selection.titlesMatching(match, text, &error))
                found += *titles;
            else if (selection.readStopped())
                unread = error;
            else if (trace)
                qCDebug(lcTessivar).noquote() << error;
        }
    };

    // The three radio buttons are tested in turn; an empty text stops the title and text filters
    // before the list is touched, while severity always runs with the combo box's text.
    if (ui->rbExportSelFilterTitle->isChecked()) {
        if (typed.isEmpty())
            return;
        collect({Match::Title}, typed, true);
    }
    if (ui->rbExportSelFilterText->isChecked()) {
        if (typed.isEmpty())
            return;
        // The text filter searches four columns and does not trace their failures.
        collect({Match::Title, Match::Description, Match::Recommendation, Match::Impact}, typed,
                false);
    }
    if (ui->rbExportSelFilterSeverity->isChecked())
        collect({Match::Severity}, ui->cbExportSelFilterSeverity->currentText(), true);

    if (!unread.isEmpty()) {
        // A short list of matches would pass for all of them.
        statusBar()->showMessage(QStringLiteral("Filter failed: ") + unread);
        return;
    }
    // The matches are shown in the order found with later duplicates dropped, so a title that
    // matches in both title and description appears once.
    ui->listExportIssue->clear();
    found.removeDuplicates();
    ui->listExportIssue->insertItems(0, found);
}

void Scrivane::on_btExporttClrFilter_clicked()
{
    // Restores the full Selection and the title filter choice.
    ui->listExportIssue->clear();
    ui->lnExportSelFilter->clear();
    ui->rbExportSelFilterTitle->setChecked(true);
    ui->listExportIssue->insertItems(0, selectionTitles);
}

void Scrivane::exportToHtml(const QString &file)
{
    exportReport(QStringLiteral("html"), file);
}

void Scrivane::exportToTxt(const QString &file)
{
    exportReport(QStringLiteral("txt"), file);
}

void Scrivane::exportToXml(const QString &file)
{
    exportReport(QStringLiteral("xml"), file);
}

// The Document button writes the client report as OpenDocument text; the
// plain-text document stays for the readers of that older format.
void Scrivane::exportToDocument(const QString &file)
{
    exportReport(QStringLiteral("report-odt"), file);
}

// The Spreadsheet button writes OpenDocument, or CSV to a file named *.csv.
void Scrivane::exportToSpreadsheet(const QString &file)
{
    // The test is on the file name and ignores case, so report.CSV writes CSV; any other name
    // writes ods, passed through report::withExtension with ".ods".
    if (QFileInfo(file).fileName().endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        exportReport(QStringLiteral("csv"), file);
    else
        exportReport(QStringLiteral("ods"), report::withExtension(file, {QStringLiteral(".ods")}));
}

void Scrivane::exportToPdf(const QString &file)
{
    exportReport(QStringLiteral("pdf"), file);
}

// The format name goes straight to exportReport, where an unknown one writes nothing.
void Scrivane::exportClientReport(const QString &format, const QString &file)
{
    exportReport(format, file);
}
