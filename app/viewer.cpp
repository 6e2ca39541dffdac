// The Viewer tab: the Selection as a tree of titles and the chosen issue
// rendered with the client's name in place of the placeholder.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/viewer.h"
#include "store/database.h"

#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>

namespace viewer {

QString renderRow(const QStringList &row, const QString &client)
{
    auto text = [](QString value, const QString &client) {
        value.replace(QLatin1String("<"), QLatin1String("&lt;"));
        value.replace(QLatin1String("\n"), QLatin1String("<br/>"));
        value.replace(QLatin1String("_client_"), client);
        return value;
    };
    auto info = [](QString value) {
        value.replace(QLatin1String("<"), QLatin1String("&lt;"));
        value.replace(QLatin1String("\n"), QLatin1String("<br/>"));
        return value;
    };
    auto breaks = [](QString value) {
        return value.replace(QLatin1String("\n"), QLatin1String("<br/>"));
    };

    return QLatin1String("<h2>Title: ") + row.value(0) + QLatin1String("</h2>\n<h3>Severity: ") +
           row.value(4) + QLatin1String("</h3>\n<h3>CVSS: ") + row.value(5) +
           QLatin1String("</h3>\n<h3>Description</h3>\n") + text(row.value(1), client) +
           info(row.value(8)) + QLatin1String("\n<h3>Recommendation</h3>\n") +
           text(row.value(2), client) + QLatin1String("</h2>\n<h3>References</h3>\n") +
           breaks(row.value(3)) + QLatin1String("<h3>Affected Hosts/URLs</h3>\n") +
           breaks(row.value(7));
}

} // namespace viewer

void Scrivane::addViewerRow(const QString &title)
{
    auto *item = new QTreeWidgetItem(ui->treeViewerIssues);
    item->setText(1, title);
}

void Scrivane::renderIssue(const QString &title)
{
    clientName = ui->lnViewerClient->text();
    if (clientName.isEmpty())
        clientName = QStringLiteral("_client_");

    QString result;
    QString error;
    bool failed = false;
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            if (store::exec(query, QStringLiteral("SELECT * FROM selected WHERE title = ?"),
                            {title})) {
                while (query.next()) {
                    QStringList row;
                    for (int i = 0; i < 9; ++i)
                        row << query.value(i).toString();
                    result = viewer::renderRow(row, clientName);
                }
            } else {
                failed = true;
                error = query.lastError().text();
            }
        }
    }
    if (failed)
        QMessageBox::information(this, QStringLiteral("Error fetching elements"), error,
                                 QMessageBox::Ok);
    ui->txtViewerIssue->setHtml(result);
}

void Scrivane::rebuildViewer()
{
    ui->treeViewerIssues->clear();
    ui->txtViewerIssue->clear();
    for (const QString &title : std::as_const(selectionTitles))
        addViewerRow(title);
}

void Scrivane::on_treeViewerIssues_itemClicked(QTreeWidgetItem *item, int)
{
    renderIssue(item->text(1));
}

void Scrivane::on_treeViewerIssues_itemChanged(QTreeWidgetItem *item, int)
{
    renderIssue(item->text(1));
}

void Scrivane::on_treeViewerIssues_itemDoubleClicked(QTreeWidgetItem *item, int)
{
    const QString title = item->text(1);
    ui->lnEdtTitle->setText(title);
    loadIssue(QStringLiteral("selected"), title);
    ui->tabWidget->setCurrentIndex(1);
}

void Scrivane::on_btViewerEditSel_clicked()
{
    const QModelIndex index = ui->treeViewerIssues->currentIndex();
    if (index.isValid() && ui->treeViewerIssues->currentItem())
        on_treeViewerIssues_itemDoubleClicked(ui->treeViewerIssues->currentItem(), index.column());
}

void Scrivane::on_btViewerMergtSel_clicked() {}

void Scrivane::on_btViewerExport_clicked()
{
    ui->tabWidget->setCurrentIndex(5);
}

void Scrivane::on_btViewerRemSel_clicked()
{
    const int row = ui->treeViewerIssues->currentIndex().row();
    QString title;
    const bool taken = row >= 0 && row < selectionTitles.size();
    if (taken)
        title = selectionTitles.takeAt(row);
    refillExportList();

    if (taken) {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("DELETE FROM selected WHERE title = ?"), {title});
        }
    }

    rebuildViewer();
    updateSelectionCounter();
}
