// Writing the editor's issue back: "Add" and "Update" store the whole write-up
// in the Issue DB and put it into the Selection, "Remove" takes it out of
// both, and the field save buttons write one text into every table that
// holds the title.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/editortab.h"
#include "app/score.h"
#include "store/database.h"
#include "store/workingtables.h"
#include "store/issuedb.h"
#include "base/logging.h"

#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

// Builds a bit set of the working tables that already hold the title, so the field and score saves
// write only where a row exists. Example: a title in selected and issues gives kInSelected |
// kInIssues.
int Scrivane::tableMask(const QString &title)
{
    int mask = 0;
    if (issueExists(QStringLiteral("selected"), title))
        mask |= editor::kInSelected;
    if (issueExists(QStringLiteral("import"), title))
        mask |= editor::kInImport;
    if (issueExists(QStringLiteral("issues"), title))
        mask |= editor::kInIssues;
    return mask;
}

// "Add" and "Update" decide by the existence test alone which statement runs,
// so each click runs exactly one.
void Scrivane::saveIssue(bool exists)
{
    // Every field is taken from the form as it is at the click; the score goes through scoreText,
    // in the same format the score save button writes.
    const QString title = ui->lnEdtTitle->text();
    const QString description = ui->txtEdtDesc->toPlainText();
    const QString impact = ui->txtEdtImpact->toPlainText();
    const QString recommendation = ui->txtEdtRecomm->toPlainText();
    const QString references = ui->txtEdtRef->toPlainText();
    const QString keywords = ui->txtEdtKw->toPlainText();
    const QString severity = ui->cbEdtSeverity->currentText();
    const QString score = editor::scoreText(ui->sbEdtCvssVal->value());
    const QString vector = ui->lnEdtCvssString->text();

    store::IssueRow row;
    row.title = title;
    row.description = description;
    row.impact = impact;
    row.recommendation = recommendation;
    row.references = references;
    row.severity = severity;
    row.score = score;
    row.vector = vector;
    row.keywords = keywords;
    QString error;
    // writeIssueDb may run this lambda more than once, when the user picks Overwrite after a
    // conflict; exists chooses update, which is given the held version, or add, which is not.
    const store::WriteResult result = writeIssueDb(
        title,
        [&](store::IssueDb &db, qint64 version, store::IssueRow *current, QString *failure) {
            return exists ? db.update(row, version, current, failure) : db.add(row, failure);
        },
        &error);
    // The error text is logged even when empty, so each save leaves one debug line.
    qCDebug(lcTessivar).noquote() << (exists ? "update: \"" : "add-insert: \"") + error + "\"";
    // A write the user answered with Reload, or one that failed, is not saved.
    const bool opened = result == store::WriteResult::Done || result == store::WriteResult::Missing;
    if (result == store::WriteResult::Failed) {
        statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
        return;
    }
    // On a conflict writeIssueDb has already told the user and possibly reloaded the form, so
    // nothing more is done.
    if (result == store::WriteResult::Conflict)
        return;
    QString attachmentError;
    // opened covers Done and Missing; any other result that reaches here, such as Exists from a
    // database that is not a server, skips the attachments and the Selection.
    if (opened) {
        // The finding's evidence travels with the write-up.
        {
            // The connection and the database handle exist only within this block, so both are
            // gone before addToSelection opens its own connection.
            store::Connection connection(issueDbPath);
            store::IssueDb db = store::IssueDb::current(issueDbPath);
            if (connection.isOpen())
                store::saveFindingAttachments(db, connection.database(), title, &attachmentError);
        }
        // With source "issues", only the ticked hosts are taken from the form; the other fields of
        // the Selection's fromEditor stay empty.
        addToSelection(QStringLiteral("issues"), title);
    }
    // An attachment failure replaces the success message, though the write-up and the Selection
    // entry have already been stored.
    if (!attachmentError.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Issue DB: the attachments of '%1' were not saved: %2")
                                     .arg(title, attachmentError));
        return;
    }

    statusBar()->showMessage(
        exists ? QStringLiteral("Updated issue:") + title + QStringLiteral(" in the database ...")
               : QStringLiteral("Added issue:") + title + QStringLiteral(" to issue database ..."));
}

// issuesColumn names the field in the Issue DB and column names it in the local tables;
// traceIssues only adds a debug line for the Issue DB part.
void Scrivane::saveField(const QString &issuesColumn, store::TextColumn column,
                         const QString &text, bool traceIssues)
{
    const QString title = ui->lnEdtTitle->text();
    // Each table is written only if it already holds the title; none gets a new row here.
    const int mask = tableMask(title);
    {
        // The two local tables share this connection, which closes at the end of the block, before
        // the Issue DB write that may go to a server.
        store::Connection connection(issueDbPath);
        if (!connection.isOpen())
            return;
        // A text a table refuses (an impact where issues.db could not be
        // given the column) is said, not dropped unseen.
        if (mask & editor::kInSelected) {
            store::Selection selection(connection.database());
            // Each failure overwrites the status bar, so when both local tables refuse, only the
            // staged findings' message stays shown.
            if (!selection.setText(title, column, text))
                statusBar()->showMessage(QStringLiteral("Selection: ") + selection.lastError());
            qCDebug(lcTessivar).noquote() << "in selected";
        }
        if (mask & editor::kInImport) {
            store::StagedFindings staged(connection.database());
            if (!staged.setText(title, column, text))
                statusBar()->showMessage(QStringLiteral("Staged findings: ") + staged.lastError());
        }
    }
    if (mask & editor::kInIssues) {
        QString error;
        const store::WriteResult result = writeIssueDb(
            title,
            [&](store::IssueDb &db, qint64 version, store::IssueRow *current, QString *failure) {
                return db.updateColumn(title, issuesColumn, text, version, current, failure);
            },
            &error);
        // A conflict is handled inside writeIssueDb; only a failure is reported here.
        if (result == store::WriteResult::Failed)
            statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
        if (traceIssues)
            qCDebug(lcTessivar).noquote() << "in issues";
    }
}

// Runs write in a loop until the result needs no decision from the user. Exists on a server
// becomes a conflict against the freshly fetched row. A conflict offers Reload, Overwrite or
// Cancel, and Overwrite retries with the row's current version. A successful server write records
// the new version as the loaded one, so the next save from this form is held to it.
store::WriteResult Scrivane::writeIssueDb(const QString &title, const IssueDbWrite &write,
                                          QString *error)
{
    store::IssueDb db = store::IssueDb::current(issueDbPath);
    // Only a row the editor loaded has a version to hold the write to.
    qint64 version = db.isServer() && title == loadedIssueTitle ? loadedIssueVersion : 0;
    for (;;) {
        // current is new on each pass; the dialog reads changedBy, changedAt and version from it,
        // so a write that reports Conflict must fill it.
        store::IssueRow current;
        store::WriteResult result = write(db, version, &current, error);
        if (result == store::WriteResult::Exists && db.isServer()) {
            // Added by a colleague since the editor was filled: the known-title case.
            if (!db.fetch(title, &current, error))
                return store::WriteResult::Failed;
            result = store::WriteResult::Conflict;
        }
        if (result == store::WriteResult::Conflict) {
            QMessageBox box(QMessageBox::Warning, QStringLiteral("Issue DB"),
                            QStringLiteral("'%1' was changed in the Issue DB by %2 at %3 since "
                                           "you loaded it.\nReload it (your edits are dropped) "
                                           "or overwrite it with yours?")
                                .arg(title, current.changedBy,
                                     current.changedAt.toLocalTime().toString(
                                         QStringLiteral("yyyy-MM-dd hh:mm:ss"))),
                            QMessageBox::Cancel, this);
            box.setObjectName(QStringLiteral("msgIssueDbConflict"));
            QAbstractButton *reload = box.addButton(QStringLiteral("Reload"), QMessageBox::AcceptRole);
            QAbstractButton *overwrite =
                box.addButton(QStringLiteral("Overwrite"), QMessageBox::DestructiveRole);
            box.exec();
            // The retry is held to the version just read; if a colleague changes the row again
            // meanwhile, the dialog appears again.
            if (box.clickedButton() == overwrite) {
                version = current.version;
                continue;
            }
            // Reload refills the form from the Issue DB and drops the edits; Cancel or closing the
            // box leaves the form as it is. Both return Conflict.
            if (box.clickedButton() == reload)
                loadIssue(QStringLiteral("issues"), title);
            statusBar()->showMessage(QStringLiteral("Issue DB: '%1' not saved, it was changed by %2")
                                         .arg(title, current.changedBy));
            return store::WriteResult::Conflict;
        }
        // The stored version is read back after a server write; if that fetch fails, the old
        // loaded version stays.
        if (result == store::WriteResult::Done && db.isServer()) {
            store::IssueRow stored;
            if (db.fetch(title, &stored)) {
                loadedIssueTitle = title;
                loadedIssueVersion = stored.version;
            }
        }
        return result;
    }
}

// Add and Update both test the title in the Issue DB and then update it or add it.
void Scrivane::on_btEdtAddIssue_clicked()
{
    saveIssue(issueExists(QStringLiteral("issues"), ui->lnEdtTitle->text()) != 0);
}

void Scrivane::on_btEdtUpdateIssue_clicked()
{
    saveIssue(issueExists(QStringLiteral("issues"), ui->lnEdtTitle->text()) != 0);
}

void Scrivane::on_btEdtRemIssue_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    QString error;
    // The Issue DB is written first; if that fails, the Selection and the lists stay as they are.
    if (!store::IssueDb::current(issueDbPath).remove(title, &error)) {
        statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
        return;
    }
    {
        store::Connection connection(issueDbPath);
        // The Selection row is removed only if the local file opens; the lists below are updated
        // either way.
        if (connection.isOpen())
            store::Selection(connection.database()).remove(title);
    }

    // The export list and the viewer are refilled after the title leaves selectionTitles.
    selectionTitles.removeOne(title);
    refillExportList();
    rebuildViewer();

    // The search list is rebuilt from searchResults with every entry unticked, so ticks made
    // before the removal are lost.
    searchResults.removeOne(title);
    ui->listSearchResults->clear();
    for (const QString &result : std::as_const(searchResults))
        editor::addTickable(ui->listSearchResults, result, Qt::Unchecked);

    statusBar()->showMessage(QStringLiteral("Removed issue:'") + title +
                             QStringLiteral("' from all instances ..."));
    updateSelectionCounter();
}

void Scrivane::on_stxtEdtDesc_clicked()
{
    // The description is desc in issues and descp in selected and import.
    saveField(QStringLiteral("desc"), store::TextColumn::Description, ui->txtEdtDesc->toPlainText(),
              false);
}

void Scrivane::on_stxtEdtImpact_clicked()
{
    saveField(QStringLiteral("impact"), store::TextColumn::Impact, ui->txtEdtImpact->toPlainText(),
              false);
}

void Scrivane::on_stxtEdtRecomm_clicked()
{
    saveField(QStringLiteral("recomm"), store::TextColumn::Recommendation, ui->txtEdtRecomm->toPlainText(),
              false);
}

// References are the only field whose Issue DB write is traced in the debug log.
void Scrivane::on_stxtEdtRef_clicked()
{
    saveField(QStringLiteral("refern"), store::TextColumn::References, ui->txtEdtRef->toPlainText(),
              true);
}

// Refills the form from the Issue DB, then saves each text and the score back into every table
// that holds the title, so the Selection and the staged findings take the Issue DB's texts; the
// Issue DB is also rewritten with its own values.
void Scrivane::on_btEdtRepText_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    if (title.isEmpty())
        return;
    if (!issueExists(QStringLiteral("issues"), title)) {
        statusBar()->showMessage(QStringLiteral("Issue not present in Issue DB. Request ignored."));
        return;
    }
    loadIssue(QStringLiteral("issues"), title);
    on_stxtEdtDesc_clicked();
    on_stxtEdtImpact_clicked();
    on_stxtEdtRecomm_clicked();
    on_stxtEdtRef_clicked();
    on_ssbCvssval_clicked();
    statusBar()->showMessage(QStringLiteral("Issue loaded from Issue DB"));
}
