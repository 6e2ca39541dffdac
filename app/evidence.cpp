// The Editor's evidence button: opens the evidence dialog for the finding the
// Editor shows and counts its attachments.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/evidencedialog.h"

#include <QAction>
#include <QStatusBar>
#include <QTreeWidgetItem>

// Keeps the evidence button in step with the title field: enabled only for a title in the
// Selection, showing its count, or "?" when attachmentCount returns -1. An open dialog is switched
// to that title, or to none, whenever it shows something else.
void Scrivane::showEditorEvidence()
{
    const QString title = ui->lnEdtTitle->text();
    const bool selected = !title.isEmpty() && selectionTitles.contains(title);
    const int count = selected ? editor::attachmentCount(issueDbPath, title) : 0;
    ui->btEdtEvidence->setEnabled(selected);
    ui->btEdtEvidence->setText(count < 0 ? QStringLiteral("Evidence (?)…")
                                         : QStringLiteral("Evidence (%1)…").arg(count));
    if (evidenceDialog && evidenceDialog->finding() != (selected ? title : QString()))
        evidenceDialog->showFinding(selected ? title : QString());
}

void Scrivane::on_btEdtEvidence_clicked()
{
    openEvidence(ui->lnEdtTitle->text());
}

// The Viewer's finding has its evidence one right click away.
void Scrivane::setUpViewerEvidence()
{
    // Parented to the tree so it lives as long as the tree; ActionsContextMenu makes a right click
    // show it.
    auto *evidence = new QAction(QStringLiteral("Evidence…"), ui->treeViewerIssues);
    evidence->setObjectName(QStringLiteral("actViewerEvidence"));
    ui->treeViewerIssues->setContextMenuPolicy(Qt::ActionsContextMenu);
    ui->treeViewerIssues->addAction(evidence);
    connect(evidence, &QAction::triggered, this, [this]() {
        const QTreeWidgetItem *item = ui->treeViewerIssues->currentItem();
        // Column 1 of the current row holds the title; with no current item the empty title is
        // refused by openEvidence.
        openEvidence(item ? item->text(1) : QString());
    });
}

void Scrivane::openEvidence(const QString &title)
{
    if (title.isEmpty() || !selectionTitles.contains(title)) {
        statusBar()->showMessage(QStringLiteral("Only a finding of the Selection has evidence"));
        return;
    }
    // One dialog is made on first use and kept; its changed signal updates the button's count only
    // while the dialog shows the finding in the Editor's title field.
    if (!evidenceDialog) {
        evidenceDialog = new editor::EvidenceDialog(issueDbPath, this);
        connect(evidenceDialog, &editor::EvidenceDialog::changed, this, [this](int count) {
            if (evidenceDialog->finding() == ui->lnEdtTitle->text())
                ui->btEdtEvidence->setText(QStringLiteral("Evidence (%1)…").arg(count));
        });
    }
    evidenceDialog->showFinding(title);
    // raise and activateWindow bring an already open dialog to the front.
    evidenceDialog->show();
    evidenceDialog->raise();
    evidenceDialog->activateWindow();
}

// The evidence shown is always that of the title in the field.
void Scrivane::on_lnEdtTitle_textChanged(const QString &)
{
    showEditorEvidence();
}
