// The Import tab: choosing and parsing a file, reviewing, filtering, renaming
// and removing the staged findings.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/busycursor.h"
#include "app/progressdialog.h"
#include "import/formats.h"
#include "import/retest.h"
#include "import/stagefile.h"
#include "store/database.h"
#include "store/workingtables.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QLabel>
#include <QListWidgetItem>
#include <QRadioButton>
#include <QStatusBar>
#include <QVariant>
#include "import/staging.h"
#include "import/commit.h"
#include "app/editortab.h"
#include "store/scope.h"
#include "store/issuedb.h"
#include <QSet>
#include <QSignalBlocker>
#include "import/detect.h"
#include "import/parsers/xmlstream.h"
#include "files/safefile.h"
#include <QBuffer>
#include <QRegularExpression>
#include "import/parsers/burp.h"
#include "import/parsers/readsupport.h"
#include <QStringList>
#include <cstring>
#include "import/parsers/nbe.h"
#include "import/references.h"
#include <QIODevice>
#include <QStringDecoder>
#include "import/parsers/nessusv2.h"
#include <QLoggingCategory>
#include <QHash>
#include <deque>
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/owaspzap.h"
#include "import/parsers/surecheck.h"
#include "import/parsers/vulnxml.h"
#include "base/logging.h"
#include <QList>

namespace {

// Returns an empty string when the dialog is cancelled. Callers treat that as "no file chosen".
// The browse starts in the user's home folder.
QString chooseImportFile(QWidget *parent)
{
    return QFileDialog::getOpenFileName(
        parent, QObject::tr("Open file to import ...."), QDir::homePath(),
        QObject::tr("Supported files (*.nessus *.nbe *.xml *.db);;Nessus files (*.nessus);;Nessus "
                    "NBE files (*.nbe);;XML Files (*.xml);;Issue DB files (*.db)"));
}

// Works on a copy and keeps the first occurrence of each title in order; ["A","B","A"] gives
// ["A","B"].
QStringList withoutDuplicates(const QStringList &titles)
{
    QStringList result = titles;
    result.removeDuplicates();
    return result;
}

// Whether the Import tab's radio button of that object name is checked.
bool isChecked(const QWidget *window, const QString &button)
{
    // findChild with an empty name matches any radio button. Without this guard, a format that has
    // no button would report whatever button it found first.
    if (button.isEmpty())
        return false;
    // The search is recursive through all children of the window. A name that no radio button
    // carries gives null and counts as unchecked.
    const auto *radio = window->findChild<const QRadioButton *>(button);
    return radio && radio->isChecked();
}

} // namespace

// Rebuilds the list from scratch, so any filter view and any earlier ticks are dropped. Every item
// gets the same check state, and a title given twice is listed twice. The list widget takes
// ownership of each new item.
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

void Scrivane::updateImportCounter()
{
    // The window starts it as " | Import: 0"; every update writes it without
    // the leading blank.
    importCounter->setText(QStringLiteral("| Import: %1").arg(importTitles.size()));
    statusBar()->update();
}

// The busy cursor and the progress dialog live until the end of this method. The status bar is
// only overwritten when staging returns a message.
void Scrivane::importFile(import::FileType type, const QString &file)
{
    const BusyCursor busy;
    WorkProgress progress(this, QStringLiteral("Parsing ") + file + QStringLiteral(" ..."));
    const import::ParseResult result =
        import::stageFile(type, file, issueDbPath, importTitles, progress.callback());
    if (!result.statusMessage.isEmpty())
        statusBar()->showMessage(result.statusMessage);
}

// Fixes the type, so neither content detection nor the type dialog runs.
void Scrivane::importFromNexpose(const QString &file)
{
    importFile(import::FileType::Nexpose, file);
}

void Scrivane::on_btImportBrwFile_clicked()
{
    // A cancelled browse keeps whatever path the field already held.
    const QString file = chooseImportFile(this);
    if (!file.isEmpty())
        ui->lnImportSelFile->setText(file);
}

void Scrivane::on_btImportParse_clicked()
{
    // An empty field opens the file dialog. The path is written back so the field shows what is
    // about to be parsed.
    QString file = ui->lnImportSelFile->text();
    if (file.isEmpty())
        file = chooseImportFile(this);
    ui->lnImportSelFile->setText(file);

    // Autodetect goes through the type dialog, which imports the file itself once the user
    // confirms a type.
    if (ui->rbImportAutodetect->isChecked()) {
        detectImportType(file);
    } else {
        // The formats' buttons are exclusive: at most one is checked.
        for (const import::ImportFormat &format : import::importFormats()) {
            if (isChecked(this, format.radioButton)) {
                importFile(format.type, file);
                break;
            }
        }
    }

    // A title produced twice, by this parse or an earlier one, is listed once. Every row comes
    // back ticked.
    importTitles.removeDuplicates();
    refreshImportList(importTitles, Qt::Checked);
    updateImportCounter();
}

void Scrivane::on_btImportSelAll_clicked()
{
    // Only the check state changes. The titles are taken from the rows on show, so a filtered view
    // stays filtered.
    QStringList titles;
    for (int i = 0; i < ui->listParseIssue->count(); ++i)
        titles << ui->listParseIssue->item(i)->text();
    refreshImportList(titles, Qt::Checked);
}

void Scrivane::on_btImportUnselAll_clicked()
{
    // Same as select-all, but it rebuilds the rows on show unticked.
    QStringList titles;
    for (int i = 0; i < ui->listParseIssue->count(); ++i)
        titles << ui->listParseIssue->item(i)->text();
    refreshImportList(titles, Qt::Unchecked);
}

// Opens its own connection for each call. A database that does not open gives an empty list, which
// the caller shows as no matches. nullopt is kept for a read that stopped partway.
std::optional<QStringList> Scrivane::filterImportTitles()
{
    const QString text = ui->lnImportSelFilter->text();
    QStringList titles;
    store::Connection connection(issueDbPath);
    if (!connection.isOpen())
        return titles;
    store::StagedFindings staged(connection.database());
    using Match = store::FindingRows::Match;
    QString unread;
    // A read that stopped partway is remembered in unread and fails the whole filter. Any other
    // error is only logged when trace is set. That happens for the single-column modes; the
    // free-text mode stays silent.
    auto collect = [&](Match match, const QString &value, bool trace) {
        QString error;
        if (const std::optional<QStringList> found = staged.titlesMatching(match, value, &error))
            titles << *found;
        else if (staged.readStopped())
            unread = error;
        else if (trace)
            qCDebug(lcTessivar).noquote() << error;
    };
    // With none of the three modes checked, no query runs and the list comes back empty.
    if (ui->rbImportSelFilterTitle->isChecked()) {
        collect(Match::Title, text, true);
    } else if (ui->rbImportSelFilterSeverity->isChecked()) {
        // Severity mode matches the combo box's text and ignores the filter line edit.
        collect(Match::Severity, ui->cbImportSelFilterSeverity->currentText(), true);
    } else if (ui->rbImportSelFilterText->isChecked()) {
        // Free text searches four columns in turn. A title matching in several columns is
        // collected once for each, and the caller removes the repeats.
        collect(Match::Title, text, false);
        collect(Match::Description, text, false);
        collect(Match::Recommendation, text, false);
        collect(Match::Impact, text, false);
    }
    if (!unread.isEmpty()) {
        // A short list of matches would pass for all of them.
        statusBar()->showMessage(QStringLiteral("Filter failed: ") + unread);
        // nullopt makes the caller leave the list as it was rather than show the partial result.
        return std::nullopt;
    }
    return titles;
}

void Scrivane::on_btImportSelFilter_clicked()
{
    // Severity mode needs no typed text, so it runs even with the line edit empty.
    const bool needsText =
        ui->rbImportSelFilterTitle->isChecked() || ui->rbImportSelFilterText->isChecked();
    if (needsText && ui->lnImportSelFilter->text().isEmpty())
        return;
    // A failed filter returns nullopt and leaves the rows untouched. Matches are shown ticked.
    if (const std::optional<QStringList> found = filterImportTitles())
        refreshImportList(withoutDuplicates(*found), Qt::Checked);
}

void Scrivane::on_btImporttClrFilter_clicked()
{
    ui->lnImportSelFilter->clear();
    // Resets the mode to Title. The list goes back to every staged title, all ticked.
    ui->rbImportSelFilterTitle->setChecked(true);
    refreshImportList(importTitles, Qt::Checked);
}

void Scrivane::on_listParseIssue_itemDoubleClicked(QListWidgetItem *)
{
    // Uses the list's current item rather than the clicked item passed in. It only goes ahead when
    // the list has a valid current index.
    if (!ui->listParseIssue->currentIndex().isValid())
        return;
    const QString title = ui->listParseIssue->currentItem()->text();
    ui->lnEdtTitle->setText(title);
    // Loads the staged finding from the "import" source into the editor, then switches to tab
    // index 1.
    loadIssue(QStringLiteral("import"), title);
    ui->tabWidget->setCurrentIndex(1);
}

void Scrivane::on_btImportEdit_clicked()
{
    QListWidgetItem *item = ui->listParseIssue->currentItem();
    if (!item)
        return;
    const QString oldTitle = item->text();

    // Cancel, or an emptied title, returns before anything is renamed.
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

    // Only the first matching staged title is renamed. A title missing from importTitles still
    // renames the row and the database entry.
    const int index = importTitles.indexOf(oldTitle);
    if (index >= 0)
        importTitles[index] = newTitle;
    item->setText(newTitle);
    // The database rename uses the old title as its key. This is why oldTitle was kept before the
    // row's text changed.
    store::Connection connection(issueDbPath);
    if (connection.isOpen())
        store::StagedFindings(connection.database()).rename(oldTitle, newTitle);
}

void Scrivane::on_btImportRemove_clicked()
{
    QListWidgetItem *item = ui->listParseIssue->currentItem();
    // Needs a current row and at least one staged title.
    if (importTitles.isEmpty() || !item)
        return;
    const QString title = item->text();
    // removeOne drops only the first occurrence. The rebuild then ticks every row and drops any
    // filter view.
    importTitles.removeOne(title);
    refreshImportList(importTitles, Qt::Checked);
    {
        // The connection is scoped so it closes before the counter is updated.
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::StagedFindings(connection.database()).remove(title);
    }
    updateImportCounter();
}

void Scrivane::on_btImportClear_clicked()
{
    // With nothing staged, the database is not touched.
    if (importTitles.isEmpty())
        return;
    importTitles.clear();
    ui->listParseIssue->clear();
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::StagedFindings(connection.database()).clear();
    }
    updateImportCounter();
}

bool Scrivane::beginStaging()
{
    // Calls are idempotent while a session exists. A second call returns the current session's
    // open flag and takes no new busy cursor.
    if (staging)
        return staging->open;
    // The wait cursor shows for the whole parse.
    stagingBusy = std::make_shared<BusyCursor>();
    staging = import::beginStaging(issueDbPath, importTitles);
    return staging->open;
}

void Scrivane::endStaging(bool keep)
{
    import::endStaging(staging, keep, importTitles);
    stagingBusy.reset();
}

void Scrivane::stageFinding(const import::Finding &finding, const import::StageVariant &variant)
{
    // Called outside a parse: stage this one finding in a parse of its own.
    if (!staging) {
        // A one-off session is opened, used for this single finding and closed keeping its result.
        // A later call therefore opens a fresh one.
        beginStaging();
        import::stageFinding(*staging, importTitles, finding, variant);
        endStaging(true);
        return;
    }
    import::stageFinding(*staging, importTitles, finding, variant);
}

void Scrivane::appendStagedHost(const QString &title, const QString &hostEntry)
{
    if (!staging) {
        // Same pattern as stageFinding: without a running session, the host line gets a session of
        // its own that is kept.
        beginStaging();
        import::appendStagedHost(*staging, title, hostEntry);
        endStaging(true);
        return;
    }
    import::appendStagedHost(*staging, title, hostEntry);
}

void Scrivane::on_btImportMain_clicked()
{
    QStringList commitList;
    // Only rows on show are committed, so a filter narrows the import. Any state other than
    // Unchecked counts as ticked.
    for (int i = 0; i < ui->listParseIssue->count(); ++i) {
        const QListWidgetItem *item = ui->listParseIssue->item(i);
        if (item->checkState() != Qt::Unchecked)
            commitList << item->text();
    }

    std::optional<import::Existing> toIssueDb;
    if (ui->cbImport2IssDb->isChecked()) {
        // Left empty when the Issue DB box is unticked. Otherwise Discard applies when neither
        // Overwrite nor Merge is checked.
        toIssueDb = ui->rbImportOwIssues->isChecked()   ? import::Existing::Overwrite
                    : ui->rbImportMrIssues->isChecked() ? import::Existing::Merge
                                                        : import::Existing::Discard;
    }
    import::CommitResult result;
    {
        // The scope closes the cursor and progress dialog before the window is updated.
        const BusyCursor busy;
        WorkProgress progress(this, QStringLiteral("Importing the ticked findings ..."));
        result = import::commit(issueDbPath, commitList, toIssueDb, progress.callback());
    }

    // New scope entries are added unticked to the editor's scope list.
    for (const QString &entry : std::as_const(result.scopeAdded))
        editor::addTickable(ui->listEdtScope, entry, Qt::Unchecked);
    {
        // A new viewer row shows its issue as it is added; of a whole import
        // only the last one stays on screen, so render just that one.
        const QSignalBlocker blocker(ui->treeViewerIssues);
        // Each inserted title joins the selection list, the export list and the viewer tree.
        // Viewer signals are blocked meanwhile.
        for (const QString &title : std::as_const(result.inserted)) {
            selectionTitles << title;
            ui->listExportIssue->addItem(title);
            addViewerRow(title);
        }
    }
    if (!result.inserted.isEmpty()) {
        // The status filter is applied before the last inserted issue is rendered.
        applyStatusFilter();
        renderIssue(result.inserted.last());
    }
    if (!result.inserted.isEmpty())
        statusBar()->showMessage(QStringLiteral("Added issue: '") + result.inserted.last() +
                                 QStringLiteral("' to selection ..."));
    // Committed titles leave importTitles only when the store succeeded. On a plain failure they
    // stay staged and the list is still rebuilt.
    if (result.stored) {
        for (const QString &title : std::as_const(commitList))
            importTitles.removeOne(title);
    } else if (result.cancelled) {
        // Nothing moved: the findings stay staged, ticked as they were.
        statusBar()->showMessage(QStringLiteral("Import to selection cancelled: nothing moved"));
        // Returns before the rebuild, so the list keeps its ticks and the counters stay as they
        // were.
        return;
    } else {
        statusBar()->showMessage(QStringLiteral("Import to selection failed: ") + result.error);
    }

    // Whatever is still staged comes back unticked.
    refreshImportList(importTitles, Qt::Unchecked);
    updateSelectionCounter();
    updateImportCounter();
}

namespace {

// "N still present, N fixed, N new, N not rescanned", as the command line says it.
QString retestCounts(const import::RetestCounts &counts)
{
    // The second count is taken from notFound: a finding the rescan did not see is reported as
    // fixed.
    return QStringLiteral("%1 still present, %2 fixed, %3 new, %4 not rescanned")
        .arg(counts.stillPresent)
        .arg(counts.notFound)
        .arg(counts.added)
        .arg(counts.notRescanned);
}

} // namespace

void Scrivane::on_btImportRetest_clicked()
{
    // A retest compares against the Selection, so an empty one stops before any file is asked for.
    if (selectionTitles.isEmpty()) {
        statusBar()->showMessage(
            QStringLiteral("Retest: the Selection is empty; import the first scan with I M P O R T"));
        return;
    }
    QString file = ui->lnImportSelFile->text();
    if (file.isEmpty())
        file = chooseImportFile(this);
    // A cancelled file dialog ends the retest.
    if (file.isEmpty())
        return;
    ui->lnImportSelFile->setText(file);

    // The type is the one chosen, or the one the file's content tells.
    std::optional<import::FileType> type;
    // The first checked format button decides. With none checked, the content of the file decides
    // instead.
    for (const import::ImportFormat &format : import::importFormats()) {
        if (isChecked(this, format.radioButton)) {
            type = format.type;
            break;
        }
    }
    if (!type) {
        // Unlike detectImportType, a missing file is refused here like any other refusal, and the
        // retest stops.
        QFile device(file);
        const files::Refusal refusal = files::openRegularFile(device);
        if (refusal) {
            statusBar()->showMessage(QStringLiteral("Retest: %1 %2").arg(file, refusal.why()));
            return;
        }
        // A type that formatOf does not know gives null, which leaves type empty and leads to the
        // message below.
        if (const import::ImportFormat *format =
                import::formatOf(import::detectFileType(file, &device)))
            type = format->type;
    }
    if (!type) {
        statusBar()->showMessage(
            QStringLiteral("Retest: the type of %1 is not known; choose it in File Format").arg(file));
        return;
    }

    import::RetestResult result;
    {
        const BusyCursor busy;
        WorkProgress progress(this, QStringLiteral("Retest with ") + file + QStringLiteral(" ..."));
        // The retest gets the absolute path, the path as typed, and today's date. Its progress
        // dialog closes before the result is read.
        result = import::retest(issueDbPath,
                                {import::RetestFile{*type, QFileInfo(file).absoluteFilePath(), file}},
                                QDate::currentDate(), progress.callback());
    }
    if (result.failure != import::RetestResult::Failure::None) {
        // The file name prefix is added only when the failure names a file. For example "scan.xml:
        // bad root" becomes "Retest failed, nothing changed: scan.xml: bad root".
        const QString where = result.failedFile.isEmpty() ? QString() : result.failedFile + QStringLiteral(": ");
        statusBar()->showMessage(QStringLiteral("Retest failed, nothing changed: ") + where +
                                 result.error);
        QMessageBox::warning(this, QStringLiteral("Retest"),
                             QStringLiteral("The retest failed and changed nothing.\n\n") + where +
                                 result.error);
        return;
    }

    // What was new joined the Selection and the scope.
    reloadSelection();
    {
        // The scope file is read with a size limit. If the read fails, the scope list is left as
        // it is without a message.
        const files::FileRead scopeFile =
            files::readRegularFile(scope::kScopeFile, scope::kScopeFileLimit);
        if (scopeFile.ok()) {
            QSet<QString> shown;
            for (int i = 0; i < ui->listEdtScope->count(); ++i)
                shown.insert(ui->listEdtScope->item(i)->text());
            // Each line is decoded in the local 8-bit encoding and its whitespace is collapsed.
            // Blank lines and entries already shown are skipped, and new ones are added unticked.
            for (const QByteArray &line : scopeFile.data.split('\n')) {
                const QString entry = QString::fromLocal8Bit(line).simplified();
                if (!entry.isEmpty() && !shown.contains(entry))
                    editor::addTickable(ui->listEdtScope, entry, Qt::Unchecked);
            }
        }
    }
    // Entries and findings are counted separately, for example "Retest: 3 still present, 1 fixed,
    // 2 new, 0 not rescanned (findings: …)".
    const QString text = QStringLiteral("Retest: ") + retestCounts(result.entries) +
                         QStringLiteral(" (findings: ") + retestCounts(result.findings) +
                         QLatin1Char(')');
    statusBar()->showMessage(text);
}

void Scrivane::detectImportType(const QString &file)
{
    import::FileType type;
    {
        // Only a regular file is read: a FIFO or device would block here.
        QFile device(file);
        // For an empty path, nothing is opened and a default Refusal is used.
        const files::Refusal refusal = file.isEmpty() ? files::Refusal() : files::openRegularFile(device);
        // A missing file is not an error here. Detection still runs, without a device.
        if (refusal && refusal.kind != files::Refusal::Missing) {
            statusBar()->showMessage(QStringLiteral("Import file %1 %2").arg(file, refusal.why()));
            return;
        }
        // The device is passed only when it was opened, so detection never reads an unopened file.
        type = import::detectFileType(file, device.isOpen() ? &device : nullptr);
    }

    const QString label =
        QStringLiteral("Autodetect detected the filetype as <B>'%1'</B>.<BR/>If the identification "
                       "is wrong or unknown,<BR/>change the type to the correct one from the list "
                       "below and click 'Ok'.")
            .arg(import::fileTypeName(type));
    bool ok = false;
    // The list is not editable and starts on the type detected. ok is false on Cancel.
    const QString choice =
        QInputDialog::getItem(this, tr("Import File Type Identification"), label,
                              import::importTypeList(), import::preselectedIndex(type), false, &ok);
    // Cancel ends the import: nothing is parsed.
    if (!ok)
        return;

    // "Scrivane DB" has no reader: choosing it stages nothing.
    for (const import::ImportFormat *format : import::dialogFormats()) {
        // The dialog's text is matched to a format by its shown name, and the first match is
        // imported.
        if (format->shownName == choice) {
            importFile(format->type, file);
            break;
        }
    }
}

// Like every importFrom wrapper here, it fixes the type and skips detection and the dialog.
void Scrivane::importFromBurp(const QString &file)
{
    importFile(import::FileType::Burp, file);
}

void Scrivane::importFromNessusNbe(const QString &file)
{
    importFile(import::FileType::NessusNbe, file);
}

void Scrivane::importFromNessusV2(const QString &file)
{
    importFile(import::FileType::NessusV2, file);
}

void Scrivane::importFromNipper(const QString &file)
{
    importFile(import::FileType::Nipper, file);
}

void Scrivane::importFromNmap(const QString &file)
{
    importFile(import::FileType::Nmap, file);
}

void Scrivane::importFromOwaspZap(const QString &file)
{
    importFile(import::FileType::OwaspZap, file);
}

void Scrivane::importFromSurecheck(const QString &file)
{
    importFile(import::FileType::Surecheck, file);
}

void Scrivane::importFromVulnXml(const QString &file)
{
    importFile(import::FileType::VulnXml, file);
}
