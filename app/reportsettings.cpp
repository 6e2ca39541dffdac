/*
 * Loads the client report settings into the Settings widgets and writes each later user change
 * straight back to QSettings, one handler per widget. showClientReportSettings fills every widget,
 * and the report template boxes are built by showTemplateChoices. chooseReportTemplate saves a
 * template choice and, for the last entry, asks for a file. enableClientReportChoices runs after
 * any change that can make another choice meaningless. Signal blockers keep the filling itself
 * from writing settings or asking for files.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "report/clientreport.h"
#include "report/reportlayouts.h"
#include "report/templatereport.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileDialog>
#include <QSettings>
#include <QSignalBlocker>

namespace {

// Uses the default QSettings, so the value lands wherever the application's organisation and name
// place it.
void saveSetting(const char *key, const QVariant &value)
{
    QSettings().setValue(QLatin1String(key), value);
}

// The entry of a report template box that stands for `value` (empty for
// the built-in layout), or -1. The last entry, "Other file…", stands for none.
int templateEntry(const QComboBox *box, const QString &value)
{
    // The loop stops before the last entry on purpose: "Other file…" has no data, and its empty
    // string would otherwise match the empty value of the built-in layout.
    for (int i = 0; i < box->count() - 1; ++i) {
        if (box->itemData(i).toString() == value)
            return i;
    }
    return -1;
}

// A report template box: the built-in layout and the shipped templates, the
// file `current` names when it is a file, then "Other file…"; `current`
// chosen.
void showTemplateChoices(QComboBox *box, const QString &current)
{
    const QSignalBlocker blocker(box);
    box->clear();
    for (const report::templates::Layout &layout : report::templates::layouts())
        box->addItem(layout.label, layout.value);
    // A saved file that is not a listed layout gets its own entry, with the full path as tooltip,
    // so the box can show it as chosen.
    if (templateEntry(box, current) < 0) {
        box->addItem(current, current);
        box->setItemData(box->count() - 1, current, Qt::ToolTipRole);
    }
    box->addItem(QObject::tr("Other file\u2026"));
    // Can be -1, leaving the box without a selection; the blocker keeps the clear, fill and select
    // from reaching chooseReportTemplate.
    box->setCurrentIndex(templateEntry(box, current));
}

// The report template box of `format` after its entry `index` was chosen:
// saves the choice, asking for the file for "Other file…" (the box shows the
// saved choice again when none is chosen).
void chooseReportTemplate(QWidget *parent, QComboBox *box, report::templates::Format format,
                          int index)
{
    using report::templates::Format;
    const char *key = report::templates::templateKey(format);
    // -1 comes from a box left without a selection; there is nothing to save.
    if (index < 0)
        return;
    // Any entry but the last saves its data as it stands: empty for the built-in layout, a name or
    // path otherwise.
    if (index < box->count() - 1) {
        saveSetting(key, box->itemData(index).toString());
        return;
    }
    const report::ReportSettings settings = report::loadReportSettings();
    const QString saved = format == Format::Docx ? settings.docxTemplate : settings.odtTemplate;
    // The file dialog starts in the folder of the saved template only when that is a file rather
    // than a shipped name or empty.
    const bool savedFile = !saved.isEmpty() && !report::templates::shippedNames().contains(saved);
    const QString file = QFileDialog::getOpenFileName(
        parent,
        format == Format::Docx ? QObject::tr("Word report template")
                               : QObject::tr("OpenDocument report template"),
        savedFile ? QFileInfo(saved).absolutePath() : QDir::homePath(),
        format == Format::Docx ? QObject::tr("Word documents (*.docx)")
                               : QObject::tr("OpenDocument text (*.odt)"));
    // Blocked so the index changes below do not re-enter this function through the box's own
    // signal.
    const QSignalBlocker blocker(box);
    if (file.isEmpty()) {
        // On cancel the box returns to the entry of the setting still saved.
        box->setCurrentIndex(templateEntry(box, saved));
        return;
    }
    if (templateEntry(box, file) < 0) {
        // A new file goes just before "Other file…"; after the insert it sits at count() - 2, e.g.
        // with 4 entries it is inserted at 3, the count becomes 5, and 5 - 2 = 3.
        box->insertItem(box->count() - 1, file, file);
        box->setItemData(box->count() - 2, file, Qt::ToolTipRole);
    }
    box->setCurrentIndex(templateEntry(box, file));
    saveSetting(key, file);
}

} // namespace


void Scrivane::showClientReportSettings()
{
    const report::ReportSettings settings = report::loadReportSettings();
    // The line edits save on textEdited, which fires only for user edits, so these setText calls
    // need no blocker.
    ui->lnSetReportTitle->setText(settings.title);
    ui->lnSetReportAuthor->setText(settings.author);
    ui->lnSetReportCompany->setText(settings.company);
    ui->lnSetReportLogo->setText(settings.logoFile);
    ui->lnSetReportTemplate->setText(settings.wordTemplate);
    const QSignalBlocker scanner(ui->cbSetReportScannerOutput);
    ui->cbSetReportScannerOutput->setChecked(settings.includeScannerOutput);
    const QSignalBlocker falsePositives(ui->cbSetReportOmitFalsePositives);
    ui->cbSetReportOmitFalsePositives->setChecked(settings.omitFalsePositives);
    const QSignalBlocker lines(ui->sbSetReportOutputLines);
    // The range is set before the value, or a stored value above the spin box's previous maximum
    // would be clipped.
    ui->sbSetReportOutputLines->setRange(1, report::kOutputLinesLimit);
    ui->sbSetReportOutputLines->setValue(settings.outputLines);
    const QSignalBlocker lowest(ui->cbSetReportLowestRating);
    // An unknown stored rating gives -1 and no selection.
    ui->cbSetReportLowestRating->setCurrentIndex(
        int(report::sectionRatings().indexOf(settings.lowestSectionRating)));
    const QSignalBlocker below(ui->cbSetReportBelow);
    ui->cbSetReportBelow->setCurrentIndex(settings.belowLowest == report::BelowLowest::Omit ? 1
                                                                                            : 0);
    const QSignalBlocker references(ui->sbSetReportReferences);
    ui->sbSetReportReferences->setRange(1, report::kMaxReferencesLimit);
    ui->sbSetReportReferences->setValue(settings.maxReferences);
    const QSignalBlocker page(ui->cbSetReportPageSize);
    ui->cbSetReportPageSize->setCurrentIndex(settings.pageSize == report::PageSize::Letter ? 1 : 0);
    showTemplateChoices(ui->cbSetReportDocxTemplate, settings.docxTemplate);
    showTemplateChoices(ui->cbSetReportOdtTemplate, settings.odtTemplate);
    enableClientReportChoices();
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

void Scrivane::on_cbSetReportOmitFalsePositives_toggled(bool checked)
{
    saveSetting(report::kOmitFalsePositivesKey, checked);
}

// A choice that changes nothing under the others is shown disabled: the
// lines of output without scanner output, what becomes of the findings
// below the lowest rating when every rating has its section, the styles of
// the built-in Word layout when a Word report template is chosen.
void Scrivane::enableClientReportChoices()
{
    ui->sbSetReportOutputLines->setEnabled(ui->cbSetReportScannerOutput->isChecked());
    // Only the last rating leaves no findings below it; e.g. with five ratings, index 4 disables
    // the box.
    ui->cbSetReportBelow->setEnabled(ui->cbSetReportLowestRating->currentIndex() <
                                     report::sectionRatings().size() - 1);
    // The built-in layout is the entry with empty data.
    const bool builtIn = ui->cbSetReportDocxTemplate->currentData().toString().isEmpty();
    ui->lnSetReportTemplate->setEnabled(builtIn);
    ui->btSetReportTemplate->setEnabled(builtIn);
}

void Scrivane::on_sbSetReportOutputLines_valueChanged(int lines)
{
    saveSetting("report/outputLines", lines);
}

void Scrivane::on_cbSetReportLowestRating_currentIndexChanged(int index)
{
    // value() gives an empty string for index -1 rather than reading out of range.
    saveSetting("report/lowestSectionRating", report::sectionRatings().value(index));
    enableClientReportChoices();
}

void Scrivane::on_cbSetReportBelow_currentIndexChanged(int index)
{
    // Index 1 is stored as "omit"; every other index as "appendix".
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

void Scrivane::on_cbSetReportDocxTemplate_currentIndexChanged(int index)
{
    // Runs after chooseReportTemplate, which may have put the box back on the saved entry, so the
    // Word style widgets follow the entry finally shown.
    chooseReportTemplate(this, ui->cbSetReportDocxTemplate, report::templates::Format::Docx, index);
    enableClientReportChoices();
}

void Scrivane::on_cbSetReportOdtTemplate_currentIndexChanged(int index)
{
    // Only the Word template box affects other widgets, so nothing is enabled or disabled here.
    chooseReportTemplate(this, ui->cbSetReportOdtTemplate, report::templates::Format::Odt, index);
}
