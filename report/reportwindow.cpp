/*
 * Writes the client report from the main window behind a cancellable progress dialog, and keeps
 * the client report settings tab in step with the stored settings. Each edit or choice on the tab
 * is saved at once under its "report/..." key. showClientReportSettings fills the tab from
 * loadReportSettings while blocking the check box and page-size signals, so filling the tab does
 * not save those values straight back.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "report/clientexport.h"

#include <QDebug>
#include <QDir>
#include <QFileDialog>
#include <QProgressDialog>
#include <QSettings>
#include <QSignalBlocker>
#include <QStatusBar>

namespace {

// A default-constructed QSettings uses the application's organisation and name, so every key lands
// in the same store that loadReportSettings reads.
void saveSetting(const char *key, const QVariant &value)
{
    QSettings().setValue(QLatin1String(key), value);
}

} // namespace

void Scrivane::exportClientReport(const QString &format, const QString &file)
{
    qDebug().noquote() << "Exporting to" << format;
    // The range of 0 to 1000 lets the callback report per mille. Auto-reset is off, so reaching
    // the maximum does not reset the dialog before it is closed below. The dialog only appears
    // once the work has taken 400 ms.
    QProgressDialog progress(tr("Writing the client report ..."), tr("Cancel"), 0, 1000, this);
    progress.setObjectName(QStringLiteral("dlgReportProgress"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoReset(false);
    QString error;
    const exporting::WriteStatus status = report::exportClientReport(
        format, exportListTitles(), clientName, sessionId, file, &error,
        [&progress](qint64 done, qint64 total) {
            // A window-modal dialog runs the events itself, Cancel included.
            progress.setValue(total > 0 ? int(done * 1000 / total) : 0);
            // Answering false stops the title lookups. For example, 250 of 500 titles done sets
            // the bar to 500 of 1000. A total of zero shows 0 instead of dividing by zero.
            return !progress.wasCanceled();
        },
        issueDbPath);
    progress.close();
    // Rows that could not be read whole get their own message and are not treated as a general
    // write failure.
    if (status == exporting::WriteStatus::Unreadable) {
        showUnreadableSelection(file, error);
        return;
    }
    if (status != exporting::WriteStatus::Written) {
        showExportFailure(file, error);
        return;
    }
    // The report is opened only after a complete write.
    statusBar()->showMessage(QStringLiteral("Export to '") + file +
                             QStringLiteral("' client report complete ..."));
    openReport(file);
}

void Scrivane::showClientReportSettings()
{
    const report::ReportSettings settings = report::loadReportSettings();
    ui->lnSetReportTitle->setText(settings.title);
    ui->lnSetReportAuthor->setText(settings.author);
    ui->lnSetReportCompany->setText(settings.company);
    ui->lnSetReportLogo->setText(settings.logoFile);
    ui->lnSetReportTemplate->setText(settings.wordTemplate);
    const QSignalBlocker scanner(ui->cbSetReportScannerOutput);
    ui->cbSetReportScannerOutput->setChecked(settings.includeScannerOutput);
    const QSignalBlocker page(ui->cbSetReportPageSize);
    // Index 1 is Letter and anything else is A4, which mirrors how
    // on_cbSetReportPageSize_currentIndexChanged stores the choice.
    ui->cbSetReportPageSize->setCurrentIndex(settings.pageSize == report::PageSize::Letter ? 1 : 0);
}

void Scrivane::on_lnSetReportTitle_textEdited(const QString &text)
{
    saveSetting("report/title", text);
}

void Scrivane::on_lnSetReportAuthor_textEdited(const QString &text)
{
    saveSetting("report/author", text);
}

void Scrivane::on_lnSetReportCompany_textEdited(const QString &text)
{
    saveSetting("report/company", text);
}

void Scrivane::on_lnSetReportLogo_textEdited(const QString &text)
{
    saveSetting("report/logo", text);
}

void Scrivane::on_lnSetReportTemplate_textEdited(const QString &text)
{
    saveSetting("report/wordTemplate", text);
}

void Scrivane::on_btSetReportLogo_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Report logo"), QDir::homePath(),
                                                      tr("Pictures (*.png *.svg)"));
    // An empty name means the dialog was cancelled, and the stored value is left as it was.
    if (file.isEmpty())
        return;
    // setText does not emit textEdited, so the text-edited slot does not run and the value is
    // saved explicitly on the next line.
    ui->lnSetReportLogo->setText(file);
    saveSetting("report/logo", file);
}

void Scrivane::on_btSetReportTemplate_clicked()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Word template"), QDir::homePath(),
                                                      tr("Word documents (*.docx)"));
    if (file.isEmpty())
        return;
    ui->lnSetReportTemplate->setText(file);
    saveSetting("report/wordTemplate", file);
}

void Scrivane::on_cbSetReportScannerOutput_toggled(bool checked)
{
    saveSetting("report/includeScannerOutput", checked);
}

void Scrivane::on_cbSetReportPageSize_currentIndexChanged(int index)
{
    // The page size is stored as the word "Letter" or "A4", not as the combo box index.
    saveSetting("report/pageSize", index == 1 ? QStringLiteral("Letter") : QStringLiteral("A4"));
}
