#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "report/clientreport.h"

#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QSignalBlocker>

namespace {

void saveSetting(const char *key, const QVariant &value)
{
    QSettings().setValue(QLatin1String(key), value);
}

} // namespace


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
    const QSignalBlocker lines(ui->sbSetReportOutputLines);
    ui->sbSetReportOutputLines->setRange(1, report::kOutputLinesLimit);
    ui->sbSetReportOutputLines->setValue(settings.outputLines);
    const QSignalBlocker lowest(ui->cbSetReportLowestRating);
    ui->cbSetReportLowestRating->setCurrentIndex(
        int(report::sectionRatings().indexOf(settings.lowestSectionRating)));
    const QSignalBlocker below(ui->cbSetReportBelow);
    ui->cbSetReportBelow->setCurrentIndex(settings.belowLowest == report::BelowLowest::Omit ? 1
                                                                                            : 0);
    const QSignalBlocker references(ui->sbSetReportReferences);
    ui->sbSetReportReferences->setRange(1, report::kMaxReferencesLimit);
    ui->sbSetReportReferences->setValue(settings.maxReferences);
    enableClientReportChoices();
    const QSignalBlocker page(ui->cbSetReportPageSize);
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
    if (file.isEmpty())
        return;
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
    enableClientReportChoices();
}

// A choice that changes nothing under the others is shown disabled: the
// lines of output without scanner output, what becomes of the findings
// below the lowest rating when every rating has its section.
void Scrivane::enableClientReportChoices()
{
    ui->sbSetReportOutputLines->setEnabled(ui->cbSetReportScannerOutput->isChecked());
    ui->cbSetReportBelow->setEnabled(ui->cbSetReportLowestRating->currentIndex() <
                                     report::sectionRatings().size() - 1);
}

void Scrivane::on_sbSetReportOutputLines_valueChanged(int lines)
{
    saveSetting("report/outputLines", lines);
}

void Scrivane::on_cbSetReportLowestRating_currentIndexChanged(int index)
{
    saveSetting("report/lowestSectionRating", report::sectionRatings().value(index));
    enableClientReportChoices();
}

void Scrivane::on_cbSetReportBelow_currentIndexChanged(int index)
{
    saveSetting("report/belowLowest",
                index == 1 ? QStringLiteral("omit") : QStringLiteral("appendix"));
}

void Scrivane::on_sbSetReportReferences_valueChanged(int references)
{
    saveSetting("report/maxReferences", references);
}

void Scrivane::on_cbSetReportPageSize_currentIndexChanged(int index)
{
    saveSetting("report/pageSize", index == 1 ? QStringLiteral("Letter") : QStringLiteral("A4"));
}
