/*
 * Runs the Export tab: picking a target file, handing it to the export of the checked format
 * button, writing a named format through exporting::writeReport under a progress dialog, and
 * keeping the Selection. The Selection lives in three places that these handlers keep in step:
 * selectionTitles in memory, the export list on screen, and the selected table of the database at
 * issueDbPath. Filters only narrow the on-screen list. Because exportListTitles reads that list, a
 * filter in force also narrows what is written. Each write outcome becomes a status-bar line, and
 * an unreadable Selection also raises a warning box.
 */
#include "app/busycursor.h"
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/progressdialog.h"
#include "export/exporting.h"
#include "export/reportfile.h"
#include "store/database.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QUrl>

// Takes the titles in the list's display order, repeats included, so only the titles a filter
// leaves showing reach the writer.
QStringList Scrivane::exportListTitles() const
{
    QStringList titles;
    titles.reserve(ui->listExportIssue->count());
    for (int row = 0; row < ui->listExportIssue->count(); ++row)
        titles.append(ui->listExportIssue->item(row)->text());
    return titles;
}

void Scrivane::showExportFailure(const QString &file, const QString &reason)
{
    statusBar()->showMessage(QStringLiteral("Export to '") + file + QStringLiteral("' failed: ") +
                             reason);
}

// The status bar says no file was written, and a modal warning names the database file, the reason
// and the target file.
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

// Returns true only for Written. An unknown format name returns false with no message at all;
// every other outcome leaves its own message.
bool Scrivane::writeReportFile(const QString &format, const QString &file)
{
    const exporting::ReportFormat *writer = exporting::reportFormat(format);
    if (!writer)
        return false;
    WorkProgress progress(this, QStringLiteral("Writing ") + file + QStringLiteral(" ..."));
    QString error;
    switch (exporting::writeReport(*writer, issueDbPath, exportListTitles(), sessionId, clientName,
                                   file, &error, progress.callback())) {
    case exporting::WriteStatus::Written:
        return true;
    case exporting::WriteStatus::Cancelled:
        statusBar()->showMessage(QStringLiteral("Export to '") + file +
                                 QStringLiteral("' cancelled: no file written"));
        return false;
    case exporting::WriteStatus::Unreadable:
        showUnreadableSelection(file, error);
        return false;
    // Failed breaks out to share the failure message below. A status without a case would also end
    // there.
    case exporting::WriteStatus::Failed:
        break;
    }
    showExportFailure(file, error);
    return false;
}

// clientName is set before the file is chosen, so an empty client field gives the "_client_"
// placeholder. If the dialog is cancelled, the handler returns with nothing written.
void Scrivane::on_btExportMain_clicked()
{
    QString file = ui->lnExportFile->text();
    clientName = exporting::reportClientName(ui->lnViewerClient->text());

    if (file.isEmpty()) {
        file = QFileDialog::getSaveFileName(this, tr("Export issues to ...."), QDir::homePath());
        if (file.isEmpty())
            return;
        ui->lnExportFile->setText(file);
    }

    const BusyCursor busy;
    // The extension goes to the writer only; the field keeps the typed name.
    using exporting::withExtension;
    // Only the first checked button counts. With none checked, nothing is written.
    if (ui->rbExportHtml->isChecked())
        exportToHtml(withExtension(file, {QStringLiteral(".html"), QStringLiteral(".htm")}));
    else if (ui->rbExportXml->isChecked())
        exportToXml(withExtension(file, {QStringLiteral(".xml")}));
    else if (ui->rbExportPdf->isChecked())
        exportToPdf(withExtension(file, {QStringLiteral(".pdf")}));
    else if (ui->rbExportTxt->isChecked())
        exportToTxt(withExtension(file, {QStringLiteral(".txt")}));
    else if (ui->rbExportExl->isChecked())
        exportToSpreadsheet(withExtension(file, {QStringLiteral(".ods")}));
    else if (ui->rbExportDoc->isChecked())
        exportToDocument(withExtension(file, {QStringLiteral(".odt")}));
    else if (ui->rbExportDocx->isChecked())
        exportClientReport(QStringLiteral("report-docx"), withExtension(file, {QStringLiteral(".docx")}));
    else if (ui->rbExportReportPdf->isChecked())
        exportClientReport(QStringLiteral("report-pdf"), withExtension(file, {QStringLiteral(".pdf")}));
}

// Only fills the file field; the format still comes from the radio buttons. Cancelling the dialog
// leaves the field unchanged.
void Scrivane::on_btExportFile_clicked()
{
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Export issues to ...."), QDir::homePath(),
        tr("HTML files (*.html);;Text files (*.txt);;XML Files (*.xml);;PDF files (*.pdf);;"
           "Open Document (*.odt, *.ods)"));
    if (!file.isEmpty())
        ui->lnExportFile->setText(file);
}

// Empties the in-memory Selection, the export list and the viewer, then deletes every row of the
// selected table. If the database cannot be opened, those rows stay as they were.
void Scrivane::on_btExportAllClr_clicked()
{
    selectionTitles.clear();
    ui->listExportIssue->clear();
    ui->treeViewerIssues->clear();
    ui->txtViewerIssue->clear();
    ui->txtViewerIssue->setText(QStringLiteral("No issues selected."));
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("DELETE FROM selected"));
        }
    }
    updateSelectionCounter();
}

// Drops the current row's title from memory and deletes its rows from the selected table. The list
// and viewer are then rebuilt from selectionTitles even when no row was current, which also lifts
// any filter.
void Scrivane::on_btExportSelClr_clicked()
{
    const int row = ui->listExportIssue->currentRow();
    if (row >= 0) {
        const QString title = ui->listExportIssue->item(row)->text();
        selectionTitles.removeOne(title);
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("DELETE FROM selected WHERE title = ?"), {title});
        }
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

// Loads the current entry from the selected table into the editor without switching tabs; the
// double-click handler below also switches to tab 1.
void Scrivane::on_btExportEditSel_clicked()
{
    const int row = ui->listExportIssue->currentRow();
    if (row < 0)
        return;
    const QString title = ui->listExportIssue->item(row)->text();
    ui->lnEdtTitle->setText(title);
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
    QStringList found;
    const QString typed = ui->lnExportSelFilter->text();
    // Typed "ssl" becomes "%ssl%", which matches any value containing "ssl". A "%" or "_" in the
    // typed text acts as a LIKE wildcard too.
    const QString pattern = QLatin1Char('%') + typed + QLatin1Char('%');
    QString unread;
    // Appends the first column of each row. If reading stops on an error, the reason is recorded,
    // and a later failure overwrites an earlier one.
    auto collectTitles = [&found, &unread](QSqlQuery &query) {
        if (!store::readRows(query, [&]() {
                found.append(query.value(0).toString());
                return true;
            }))
            unread = store::readError(query);
    };

    if (ui->rbExportSelFilterTitle->isChecked()) {
        if (typed.isEmpty())
            return;
        store::Connection connection(issueDbPath);
        QSqlQuery query(connection.database());
        // If the database is closed or the statement fails, the error goes only to the debug log.
        // Since unread stays empty, the list is then cleared to nothing.
        if (connection.isOpen() &&
            store::exec(query, QStringLiteral("SELECT title FROM selected WHERE title LIKE ?"),
                        {pattern}))
            collectTitles(query);
        else
            qDebug().noquote() << query.lastError().text();
    }
    if (ui->rbExportSelFilterText->isChecked()) {
        if (typed.isEmpty())
            return;
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            // Each column is queried on its own with the same pattern, so a title matching in two
            // columns is collected twice. A failed statement here is skipped silently.
            for (const char *column : {"title", "descp", "recomm"}) {
                if (store::exec(query,
                                QStringLiteral("SELECT title FROM selected WHERE %1 LIKE ?")
                                    .arg(QLatin1String(column)),
                                {pattern}))
                    collectTitles(query);
            }
        }
    }
    // There is no early return here: the severity must equal the combo box text exactly, whatever
    // the filter field holds.
    if (ui->rbExportSelFilterSeverity->isChecked()) {
        store::Connection connection(issueDbPath);
        QSqlQuery query(connection.database());
        if (connection.isOpen() &&
            store::exec(query, QStringLiteral("SELECT title FROM selected WHERE severity=?"),
                        {ui->cbExportSelFilterSeverity->currentText()}))
            collectTitles(query);
        else
            qDebug().noquote() << query.lastError().text();
    }

    if (!unread.isEmpty()) {
        // A short list of matches would pass for all of them.
        statusBar()->showMessage(QStringLiteral("Filter failed: ") + unread);
        return;
    }
    ui->listExportIssue->clear();
    // Duplicates are removed keeping the first occurrence, so ["A","B","A"] becomes ["A","B"].
    // Title-column matches therefore come before descp and recomm matches.
    found.removeDuplicates();
    ui->listExportIssue->insertItems(0, found);
}

// Shows the whole Selection again, clears the typed filter and returns the filter mode to Title.
// The severity combo box is left as it was.
void Scrivane::on_btExporttClrFilter_clicked()
{
    ui->listExportIssue->clear();
    ui->lnExportSelFilter->clear();
    ui->rbExportSelFilterTitle->setChecked(true);
    ui->listExportIssue->insertItems(0, selectionTitles);
}
