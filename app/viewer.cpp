// The Viewer tab: the Selection as a tree of titles and the chosen issue
// rendered with the client's name in place of the placeholder.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/editortab.h"
#include "app/viewer.h"
#include "report/formattedtext.h"
#include "report/reportdata.h"
#include "report/reporttext.h"
#include "store/database.h"
#include "store/evidence.h"
#include "store/workingtables.h"

#include <QMessageBox>

namespace viewer {

namespace {

// Builds the HTML evidence block that renderRow appends after the hosts: a Host/Evidence table
// with the host escaped and the detail split into lines joined by br.
QString evidenceTable(const store::EvidenceList &evidence)
{
    // When no items are held the result is empty, so no heading or table appears, whatever
    // evidence.total says.
    if (evidence.items.isEmpty())
        return QString();
    const QString br = QStringLiteral("<br/>");
    QString html = QStringLiteral("\n<h3>Evidence</h3>\n<table border=\"1\" cellpadding=\"3\">"
                                  "<tr><th>Host</th><th>Evidence</th></tr>\n");
    // Only the first kEvidenceShown items are rendered, even if the list holds more.
    for (const store::Evidence &item : evidence.items.mid(0, kEvidenceShown)) {
        html += QLatin1String("<tr><td>") + report::escapeHtml(item.host) +
                QLatin1String("</td><td>") + report::htmlLines(item.detail, br) +
                QLatin1String("</td></tr>\n");
    }
    html += QLatin1String("</table>\n");
    // The remainder is counted from total, not from the items held. With a total of 27 it is 27 -
    // min(27, 20) = 7, giving "and 7 more"; with a total of 12 it is 0 and no line is added.
    const qint64 more = evidence.total - qMin<qint64>(evidence.total, kEvidenceShown);
    if (more > 0)
        html += QStringLiteral("<p>and %1 more</p>\n").arg(more);
    return html;
}

// "CVSS 3.1: 7.5 (CVSS:3.1/AV:N/...)": a score with the version and vector
// that make it one. Without a CVSS vector it is the scanner's own figure.
QString scoreText(const QString &score, const QString &vector)
{
    // A vector that yields a CVSS version gives the labelled form. Otherwise a blank score reads
    // "Score: none" and any other score is marked as not CVSS.
    const QString version = report::cvssVersionOf(vector);
    if (!version.isEmpty())
        return QStringLiteral("CVSS %1: %2 (%3)")
            .arg(version, report::escapeHtml(score), report::escapeHtml(vector.trimmed()));
    if (score.trimmed().isEmpty())
        return QStringLiteral("Score: none");
    return QStringLiteral("Score: %1 (not CVSS)").arg(report::escapeHtml(score));
}

} // namespace

// Row positions are 0 title, 1 description, 2 recommendation, 3 references, 4 severity, 5 score, 6
// vector, 7 hosts, 8 additional info and 9 impact. QStringList::value gives an empty string for a
// missing position, so a short row renders with empty sections rather than failing.
QString renderRow(const QStringList &row, const QString &client, const store::EvidenceList &evidence)
{
    // Every field is escaped: a scan file's text shows as text, never as
    // markup, and only web-address references are links.
    using report::escapeHtml;
    const QString br = QStringLiteral("<br/>");
    // Description, impact and recommendation go through formattedHtml, which receives the client
    // name for the placeholder together with single and double br as break strings.
    const auto text = [&br, &client](const QString &value) {
        return report::formattedHtml(value, client, br, br + br);
    };

    // The impact under its own heading, only when there is one.
    const QString impact = row.value(9).trimmed().isEmpty()
                               ? QString()
                               : QLatin1String("\n<h3>Impact</h3>\n") + text(row.value(9));
    // The additional info (position 8) follows the description directly, with no heading of its
    // own.
    return QLatin1String("<h2>Title: ") + escapeHtml(row.value(0)) +
           QLatin1String("</h2>\n<h3>Severity: ") + escapeHtml(row.value(4)) +
           QLatin1String("</h3>\n<h3>") + scoreText(row.value(5), row.value(6)) +
           QLatin1String("</h3>\n<h3>Description</h3>\n") + text(row.value(1)) +
           report::htmlLines(row.value(8), br) + impact +
           QLatin1String("\n<h3>Recommendation</h3>\n") +
           text(row.value(2)) + QLatin1String("</h2>\n<h3>References</h3>\n") +
           report::referenceLinks(row.value(3), br) +
           QLatin1String("<h3>Affected Hosts/URLs</h3>\n") + report::htmlLines(row.value(7), br) +
           evidenceTable(evidence);
}

} // namespace viewer

// The title goes in column 1 and column 0 stays empty; item handlers and renderIssue read the
// title back from column 1.
void Scrivane::addViewerRow(const QString &title)
{
    auto *item = new QTreeWidgetItem(ui->treeViewerIssues);
    item->setText(1, title);
}

// The client line edit is read anew on each render and stored in clientName. An empty entry keeps
// the literal "_client_", so the placeholder stays visible.
void Scrivane::renderIssue(const QString &title)
{
    clientName = ui->lnViewerClient->text();
    if (clientName.isEmpty())
        clientName = QStringLiteral("_client_");

    QString result;
    QString error;
    bool failed = false;
    QStringList hosts;
    {
        // The connection lives only in this block, so it is closed before the message box and the
        // HTML update below.
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            const std::optional<QList<store::Issue>> rows =
                store::Selection(connection.database()).rows(title, false, &error);
            failed = !rows;
            // The last row of the title is the one shown.
            if (rows && !rows->isEmpty()) {
                // A title can have several rows in the Selection, and the last one returned is the
                // one rendered.
                const store::Issue &issue = rows->last();
                // The hosts are split on line ends with empty lines dropped, then reduced to
                // unique entries for the status panel.
                hosts = editor::uniqueEntries(issue.hosts.split(QLatin1Char('\n'), Qt::SkipEmptyParts));
                const std::optional<store::EvidenceList> evidence =
                    store::EvidenceRows(connection.database(), store::FindingTable::Selected)
                        .of(title, viewer::kEvidenceShown, &error);
                // A failed evidence read still renders the issue, with an empty evidence list, and
                // reports the error afterwards.
                failed = !evidence;
                result = viewer::renderRow({issue.title, issue.description, issue.recommendation,
                                            issue.references, issue.severity, issue.score,
                                            issue.vector, issue.hosts, issue.additionalInfo,
                                            issue.impact},
                                           clientName, evidence.value_or(store::EvidenceList()));
            }
        }
    }
    if (failed)
        QMessageBox::information(this, QStringLiteral("Error fetching elements"), error,
                                 QMessageBox::Ok);
    ui->txtViewerIssue->setHtml(result);
    // The status panel is given the title only when something was rendered. No row, or a database
    // that did not open, clears it.
    showViewerStatus(result.isEmpty() ? QString() : title, hosts);
}

// The tree is rebuilt from selectionTitles in order, so the tree and that list stay the same
// length. The status filter is applied again and the finding pane is cleared.
void Scrivane::rebuildViewer()
{
    ui->treeViewerIssues->clear();
    ui->txtViewerIssue->clear();
    for (const QString &title : std::as_const(selectionTitles))
        addViewerRow(title);
    applyStatusFilter();
    showViewerStatus(QString(), {});
}

// A click and an edit of an item both re-render the title in column 1.
void Scrivane::on_treeViewerIssues_itemClicked(QTreeWidgetItem *item, int)
{
    renderIssue(item->text(1));
}

void Scrivane::on_treeViewerIssues_itemChanged(QTreeWidgetItem *item, int)
{
    renderIssue(item->text(1));
}

// The Editor loads the issue from the "selected" table and the tab widget switches to index 1.
void Scrivane::on_treeViewerIssues_itemDoubleClicked(QTreeWidgetItem *item, int)
{
    const QString title = item->text(1);
    ui->lnEdtTitle->setText(title);
    loadIssue(QStringLiteral("selected"), title);
    ui->tabWidget->setCurrentIndex(1);
}

void Scrivane::on_btViewerEditSel_clicked()
{
    // This only acts when there is both a valid current index and a current item; otherwise it
    // does nothing.
    const QModelIndex index = ui->treeViewerIssues->currentIndex();
    if (index.isValid() && ui->treeViewerIssues->currentItem())
        on_treeViewerIssues_itemDoubleClicked(ui->treeViewerIssues->currentItem(), index.column());
}

void Scrivane::on_btViewerMergtSel_clicked() {}

void Scrivane::on_btViewerExport_clicked()
{
    // This switches to the tab at index 5.
    ui->tabWidget->setCurrentIndex(5);
}

void Scrivane::on_btViewerRemSel_clicked()
{
    // The row comes from the tree's current index and is -1 when nothing is current. It is taken
    // as a position in selectionTitles, which rebuildViewer keeps in the tree's order.
    const int row = ui->treeViewerIssues->currentIndex().row();
    QString title;
    const bool taken = row >= 0 && row < selectionTitles.size();
    // When the user declines the confirmation, nothing changes in memory or in the database.
    if (taken && !confirmRemoval(selectionTitles.at(row)))
        return;
    if (taken)
        title = selectionTitles.takeAt(row);
    // The export list is refilled even when no title was taken.
    refillExportList();

    if (taken) {
        // The database row is removed only after the in-memory list has dropped the title. If the
        // database does not open, only the in-memory list changes.
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::Selection(connection.database()).remove(title);
    }

    // The tree is rebuilt from the shortened list before the counter is updated.
    rebuildViewer();
    updateSelectionCounter();
}
