// The Import tab: choosing and parsing a file, reviewing, filtering, renaming
// and removing the staged findings.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/busycursor.h"
#include "app/progressdialog.h"
#include "import/stagefile.h"
#include "store/database.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QListWidgetItem>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QVariant>

namespace {

// Opens in the home folder with filters for the supported formats. A cancelled dialog returns an
// empty string, which both callers treat as "no file chosen".
QString chooseImportFile(QWidget *parent)
{
    return QFileDialog::getOpenFileName(
        parent, QObject::tr("Open file to import ...."), QDir::homePath(),
        QObject::tr("Supported files (*.nessus *.nbe *.xml *.db);;Nessus files (*.nessus);;Nessus "
                    "NBE files (*.nbe);;XML Files (*.xml);;Issue DB files (*.db)"));
}

// A copy with later repeats removed and first occurrences kept in order: {"A","B","A"} gives
// {"A","B"}. The text filter can yield a title up to three times because it runs three queries.
QStringList withoutDuplicates(const QStringList &titles)
{
    QStringList result = titles;
    result.removeDuplicates();
    return result;
}

// Wraps the text in LIKE wildcards so it matches anywhere: "ssl" becomes "%ssl%". A % or _ typed
// by the user keeps its wildcard meaning.
QString likePattern(const QString &text)
{
    return QLatin1Char('%') + text + QLatin1Char('%');
}

} // namespace

// Rebuilds the list from scratch: every title becomes a checkable item with the same check state,
// so checks the user set by hand are lost on each refresh. The list widget owns each item once it
// is added.
void Scrivane::refreshImportList(const QStringList &titles, Qt::CheckState state)
{
    ui->listParseIssue->clear();
    for (const QString &title : titles) {
        auto *item = new QListWidgetItem(title);
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(state);
        ui->listParseIssue->addItem(item);
    }
}

// Counts importTitles, the titles staged in this session, not the items shown after a filter.
void Scrivane::updateImportCounter()
{
    // The window starts it as " | Import: 0"; every update writes it without
    // the leading blank.
    importCounter->setText(QStringLiteral("| Import: %1").arg(importTitles.size()));
    statusBar()->update();
}

// Runs one parse under a busy cursor, with a progress dialog whose callback stageFile reports to.
// importTitles is passed so the parse can add the titles it stages. The status bar changes only
// when the parse returns a non-empty message.
void Scrivane::importFile(import::FileType type, const QString &file)
{
    const BusyCursor busy;
    WorkProgress progress(this, QStringLiteral("Parsing ") + file + QStringLiteral(" ..."));
    const import::ParseResult result =
        import::stageFile(type, file, issueDbPath, importTitles, progress.callback());
    if (!result.statusMessage.isEmpty())
        statusBar()->showMessage(result.statusMessage);
}

// Checks existence first, then the "xml" ending, case-sensitively, so "report.XML" is refused.
void Scrivane::importFromNexpose(const QString &file)
{
    if (!QFile::exists(file))
        statusBar()->showMessage(QStringLiteral("Import file not present ..."));
    else if (!file.endsWith(QLatin1String("xml")))
        statusBar()->showMessage(
            QStringLiteral("Import file is not an XML file. Select Nexpose .xml file ..."));
}

void Scrivane::on_btImportBrwFile_clicked()
{
    const QString file = chooseImportFile(this);
    if (!file.isEmpty())
        ui->lnImportSelFile->setText(file);
}

// An empty line edit falls back to the file dialog, and the chosen path is written back before
// dispatch, even when a cancel left it empty. The radio buttons are tested in order and the first
// checked one picks the reader.
void Scrivane::on_btImportParse_clicked()
{
    QString file = ui->lnImportSelFile->text();
    if (file.isEmpty())
        file = chooseImportFile(this);
    ui->lnImportSelFile->setText(file);

    if (ui->rbImportNessusNbe->isChecked())
        importFromNessusNbe(file);
    else if (ui->rbImportNessus->isChecked())
        importFromNessusV2(file);
    else if (ui->rbImportNmap->isChecked())
        importFromNmap(file);
    else if (ui->rbImportBurp->isChecked())
        importFromBurp(file);
    else if (ui->rbImportOwaspZap->isChecked())
        importFromOwaspZap(file);
    else if (ui->rbImportNipper->isChecked())
        importFromNipper(file);
    else if (ui->rbImportSurecheck->isChecked())
        importFromSurecheck(file);
    else if (ui->rbImportNexpose->isChecked())
        importFromNexpose(file);
    else if (ui->rbImportVulnxml->isChecked())
        importFromVulnXml(file);
    else if (ui->rbImportAutodetect->isChecked())
        detectImportType(file);

    // Repeats are removed first so the list and the counter show each staged title once, all
    // checked.
    importTitles.removeDuplicates();
    refreshImportList(importTitles, Qt::Checked);
    updateImportCounter();
}

// Built from the texts shown rather than importTitles, so a filtered subset stays filtered and
// only gets rechecked.
void Scrivane::on_btImportSelAll_clicked()
{
    QStringList titles;
    for (int i = 0; i < ui->listParseIssue->count(); ++i)
        titles << ui->listParseIssue->item(i)->text();
    refreshImportList(titles, Qt::Checked);
}

// As with select all, but every shown item ends unchecked.
void Scrivane::on_btImportUnselAll_clicked()
{
    QStringList titles;
    for (int i = 0; i < ui->listParseIssue->count(); ++i)
        titles << ui->listParseIssue->item(i)->text();
    refreshImportList(titles, Qt::Unchecked);
}

// Titles of table import that match the chosen mode, or std::nullopt when rows could not be read.
// A connection that does not open gives an empty list, shown as no matches. With no mode checked
// the list is also empty.
std::optional<QStringList> Scrivane::filterImportTitles()
{
    const QString text = ui->lnImportSelFilter->text();
    QStringList titles;
    store::Connection connection(issueDbPath);
    if (!connection.isOpen())
        return titles;
    QSqlQuery query(connection.database());
    QString unread;
    // Runs one statement with one bound value and appends the first column of each row. A read
    // failure is kept in unread, and a later one overwrites it. A failed exec is only logged when
    // trace is set, so in text mode a failed query just adds nothing.
    auto collect = [&](const QString &statement, const QString &value, bool trace) {
        if (store::exec(query, statement, {value})) {
            if (!store::readRows(query, [&]() {
                    titles << query.value(0).toString();
                    return true;
                }))
                unread = store::readError(query);
        } else if (trace) {
            qDebug().noquote() << query.lastError().text();
        }
    };
    // Severity matches the combo's text exactly. Title mode and text mode use LIKE patterns, and
    // text mode searches title, descp and recomm one after another.
    if (ui->rbImportSelFilterTitle->isChecked()) {
        collect(QStringLiteral("SELECT title FROM import WHERE title LIKE ?"), likePattern(text), true);
    } else if (ui->rbImportSelFilterSeverity->isChecked()) {
        collect(QStringLiteral("SELECT title FROM import WHERE severity=?"),
                ui->cbImportSelFilterSeverity->currentText(), true);
    } else if (ui->rbImportSelFilterText->isChecked()) {
        collect(QStringLiteral("SELECT title FROM import WHERE title LIKE ?"), likePattern(text), false);
        collect(QStringLiteral("SELECT title FROM import WHERE descp LIKE ?"), likePattern(text), false);
        collect(QStringLiteral("SELECT title FROM import WHERE recomm LIKE ?"), likePattern(text), false);
    }
    if (!unread.isEmpty()) {
        // A short list of matches would pass for all of them.
        statusBar()->showMessage(QStringLiteral("Filter failed: ") + unread);
        return std::nullopt;
    }
    return titles;
}

// Title and text modes with empty text do nothing, since the pattern "%%" would match every row;
// severity mode needs no text. When the filter fails, the list stays as it was.
void Scrivane::on_btImportSelFilter_clicked()
{
    const bool needsText =
        ui->rbImportSelFilterTitle->isChecked() || ui->rbImportSelFilterText->isChecked();
    if (needsText && ui->lnImportSelFilter->text().isEmpty())
        return;
    if (const std::optional<QStringList> found = filterImportTitles())
        refreshImportList(withoutDuplicates(*found), Qt::Checked);
}

// Returns to title mode and shows every staged title again, checked.
void Scrivane::on_btImporttClrFilter_clicked()
{
    ui->lnImportSelFilter->clear();
    ui->rbImportSelFilterTitle->setChecked(true);
    refreshImportList(importTitles, Qt::Checked);
}

// The item argument is ignored; the current index decides. The title goes into the editor's title
// field and loadIssue reads it with the table name "import" before switching to tab 1.
void Scrivane::on_listParseIssue_itemDoubleClicked(QListWidgetItem *)
{
    if (!ui->listParseIssue->currentIndex().isValid())
        return;
    const QString title = ui->listParseIssue->currentItem()->text();
    ui->lnEdtTitle->setText(title);
    loadIssue(QStringLiteral("import"), title);
    ui->tabWidget->setCurrentIndex(1);
}

// Renames a staged title in three places: its first occurrence in importTitles, the list item, and
// every row of table import with that title. Cancel or an empty text changes nothing. If the
// database does not open, the list and importTitles change but the table keeps the old title.
void Scrivane::on_btImportEdit_clicked()
{
    QListWidgetItem *item = ui->listParseIssue->currentItem();
    if (!item)
        return;
    const QString oldTitle = item->text();

    QInputDialog dialog;
    dialog.resize(500, 200);
    dialog.setWindowTitle(tr("Change issue title"));
    dialog.setOkButtonText(QStringLiteral("Change"));
    dialog.setCancelButtonText(QStringLiteral("Discard"));
    dialog.setLabelText(tr("Modify the title as desidered"));
    dialog.setTextValue(oldTitle);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString newTitle = dialog.textValue();
    if (newTitle.isEmpty())
        return;

    // indexOf gives -1 for a title shown but not in importTitles; then only the item and the table
    // are renamed.
    const int index = importTitles.indexOf(oldTitle);
    if (index >= 0)
        importTitles[index] = newTitle;
    item->setText(newTitle);
    store::Connection connection(issueDbPath);
    if (connection.isOpen()) {
        QSqlQuery query(connection.database());
        store::exec(query, QStringLiteral("UPDATE import SET title=? WHERE title=?"), {newTitle, oldTitle});
    }
}

// Removes the first occurrence of the current title from importTitles and every row with that
// title from table import. The rebuild from importTitles drops any active filter. Nothing happens
// while importTitles is empty, even if the list shows items.
void Scrivane::on_btImportRemove_clicked()
{
    QListWidgetItem *item = ui->listParseIssue->currentItem();
    if (importTitles.isEmpty() || !item)
        return;
    const QString title = item->text();
    importTitles.removeOne(title);
    refreshImportList(importTitles, Qt::Checked);
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("DELETE FROM import WHERE title = ?"), {title});
        }
    }
    updateImportCounter();
}

// Deletes every row of table import, not only the titles of this session. Nothing happens while
// importTitles is empty.
void Scrivane::on_btImportClear_clicked()
{
    if (importTitles.isEmpty())
        return;
    importTitles.clear();
    ui->listParseIssue->clear();
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("DELETE FROM import"));
        }
    }
    updateImportCounter();
}
