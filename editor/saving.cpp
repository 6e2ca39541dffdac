// Writing the editor's issue back: "Add" and "Update" store the whole write-up
// in the Issue DB and put it into the Selection, "Remove" takes it out of
// both, and the field save buttons write one text into every table that
// holds the title.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "editor/score.h"
#include "store/database.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>

// Builds a bit set of the tables that hold the title, with one issueExists lookup per table.
// Callers branch on these bits, so a table that does not hold the title is not written.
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
    // Every field is read from the form before any database work, so the stored row is the form as
    // it stood at the click.
    const QString title = ui->lnEdtTitle->text();
    const QString description = ui->txtEdtDesc->toPlainText();
    const QString recommendation = ui->txtEdtRecomm->toPlainText();
    const QString references = ui->txtEdtRef->toPlainText();
    const QString keywords = ui->txtEdtKw->toPlainText();
    const QString severity = ui->cbEdtSeverity->currentText();
    // scoreText keeps six significant digits, so a stepped value such as 4.9999999 is stored as 5.
    const QString score = editor::scoreText(ui->sbEdtCvssVal->value());
    const QString vector = ui->lnEdtCvssString->text();

    // The inner block closes this connection before addToSelection opens its own.
    bool opened = false;
    {
        store::Connection connection(issueDbPath);
        opened = connection.isOpen();
        if (opened) {
            QSqlQuery query(connection.database());
            // The caller's existence test picks the statement. UPDATE rewrites every column but
            // the title, and INSERT creates the row. Each value list follows its own statement's
            // column order, with keywords last in INSERT.
            if (exists) {
                store::exec(query,
                            QStringLiteral("UPDATE issues SET desc=?, recomm=?, refern=?, "
                                           "severity=?, keywords=?, cvssval=?, cvssstr=? WHERE "
                                           "title=?"),
                            {description, recommendation, references, severity, keywords, score,
                             vector, title});
                // Logs the last error text, which is empty when the statement succeeded.
                qDebug().noquote() << "update: \"" + query.lastError().text() + "\"";
            } else {
                store::exec(query,
                            QStringLiteral("INSERT INTO issues (title, desc, recomm, refern, "
                                           "severity, cvssval, cvssstr, keywords)VALUES (?, ?, "
                                           "?, ?, ?, ?, ?, ?)"),
                            {title, description, recommendation, references, severity, score,
                             vector, keywords});
                qDebug().noquote() << "add-insert: \"" + query.lastError().text() + "\"";
            }
        }
    }
    // The issue joins the Selection whenever the database opened, whatever the statement's
    // outcome.
    if (opened)
        addToSelection(QStringLiteral("issues"), title);

    // The message is chosen by the same existence flag and is shown even when the database did not
    // open.
    statusBar()->showMessage(
        exists ? QStringLiteral("Updated issue:") + title + QStringLiteral(" in the database ...")
               : QStringLiteral("Added issue:") + title + QStringLiteral(" to issue database ..."));
}

// Writes one text into each table that holds the title. Two column names are needed because issues
// and the other two tables may name the same field differently. Both names are pasted into the SQL
// text, so they must come from the code and never from user input. traceIssues only adds a debug
// line.
void Scrivane::saveField(const QString &issuesColumn, const QString &otherColumn,
                         const QString &text, bool traceIssues)
{
    const QString title = ui->lnEdtTitle->text();
    // The mask is taken before this connection is opened.
    const int mask = tableMask(title);
    store::Connection connection(issueDbPath);
    if (!connection.isOpen())
        return;
    QSqlQuery query(connection.database());
    if (mask & editor::kInSelected) {
        store::exec(query,
                    QStringLiteral("UPDATE selected SET %1=? WHERE title=?").arg(otherColumn),
                    {text, title});
        qDebug().noquote() << "in selected";
    }
    if (mask & editor::kInImport)
        store::exec(query, QStringLiteral("UPDATE import SET %1=? WHERE title=?").arg(otherColumn),
                    {text, title});
    if (mask & editor::kInIssues) {
        store::exec(query, QStringLiteral("UPDATE issues SET %1=? WHERE title=?").arg(issuesColumn),
                    {text, title});
        if (traceIssues)
            qDebug().noquote() << "in issues";
    }
}

void Scrivane::on_btEdtAddIssue_clicked()
{
    // Add and Update make the same call, so Add on a title already in issues updates that row
    // rather than inserting a second one.
    saveIssue(issueExists(QStringLiteral("issues"), ui->lnEdtTitle->text()) != 0);
}

void Scrivane::on_btEdtUpdateIssue_clicked()
{
    saveIssue(issueExists(QStringLiteral("issues"), ui->lnEdtTitle->text()) != 0);
}

void Scrivane::on_btEdtRemIssue_clicked()
{
    // Deletes the title from issues and selected; a row with the same title in import is left in
    // place.
    const QString title = ui->lnEdtTitle->text();
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("DELETE FROM issues WHERE title = ?"), {title});
            store::exec(query, QStringLiteral("DELETE FROM selected WHERE title = ?"), {title});
        }
    }

    // The title is dropped from selectionTitles, then the export list and the viewer are refilled
    // without it.
    selectionTitles.removeOne(title);
    refillExportList();
    rebuildViewer();

    searchResults.removeOne(title);
    // The search results are rebuilt from searchResults, all unticked, so any ticks set before the
    // removal are lost.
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
    saveField(QStringLiteral("desc"), QStringLiteral("descp"), ui->txtEdtDesc->toPlainText(),
              false);
}

void Scrivane::on_stxtEdtRecomm_clicked()
{
    saveField(QStringLiteral("recomm"), QStringLiteral("recomm"), ui->txtEdtRecomm->toPlainText(),
              false);
}

void Scrivane::on_stxtEdtRef_clicked()
{
    saveField(QStringLiteral("refern"), QStringLiteral("refern"), ui->txtEdtRef->toPlainText(),
              true);
}

// Reloads the stored write-up and copies it into every table that holds the title. loadIssue
// clears the form first, so unsaved edits are replaced by the Issue DB texts before the four save
// handlers run. The order matters, because each handler writes whatever the form shows at that
// point.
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
    on_stxtEdtRecomm_clicked();
    on_stxtEdtRef_clicked();
    on_ssbCvssval_clicked();
    statusBar()->showMessage(QStringLiteral("Issue loaded from Issue DB"));
}
