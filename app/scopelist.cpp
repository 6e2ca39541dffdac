/*
 * Keeps the Editor's scope list and the scope file in step. A single address, an address range, a
 * list file or an Nmap XML file each becomes entries that go through addEntriesToScope. That
 * method asks scope::planAddition for the entries to add and the file content, writes the file,
 * and only then shows the new entries as unchecked tickable items. Removing rewrites the file from
 * the unchecked items, or deletes it when none remain. A double-click edit rewrites the file in
 * the list widget's order.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"
#include "app/editortab.h"
#include "files/safefile.h"
#include "import/scopeentries.h"
#include "store/scope.h"
#include "store/database.h"
#include "import/parsers/nmap.h"
#include <QBuffer>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QSaveFile>
#include <QSet>
#include <QStatusBar>
#include <QVariant>

void Scrivane::addToScope(const QString &entry)
{
    addEntriesToScope({entry});
}

void Scrivane::addEntriesToScope(const QStringList &entries)
{
    const scope::Addition addition = scope::planAddition(entries);
    // With nothing to add, the file is left untouched and no item appears.
    if (addition.added.isEmpty())
        return;
    // A failed write returns before any item is added, so the list never shows an entry the file
    // lacks.
    if (!scope::writeScopeFile(addition.content))
        return;
    for (const QString &entry : addition.added)
        editor::addTickable(ui->listEdtScope, entry, Qt::Unchecked);
}

void Scrivane::on_btEdtImport_clicked()
{
    // An empty port field is set to 443, so the user sees the port that the entries get.
    if (ui->lnEdtImportPortN->text().isEmpty())
        ui->lnEdtImportPortN->setText(QStringLiteral("443"));
    const QString port = ui->lnEdtImportPortN->text();
    const QString protocol = ui->cbEdtImportPortT->currentText();

    QString message = QStringLiteral("Items added to scope ...");
    if (ui->rbEdtImpIp->isChecked()) {
        if (!ui->lnEdtImpIp->text().isEmpty())
            addToScope(ui->lnEdtImpIp->text() + QLatin1String(" :") + port + QLatin1Char('/') +
                       protocol);
    } else if (ui->rbEdtImpRange->isChecked()) {
        QString error;
        // Whatever entries rangeEntries returns are added even when it also reports an error; the
        // error then replaces the success message.
        addEntriesToScope(scope::rangeEntries(ui->lnEdtImpRStart->text(),
                                              ui->lnEdtImpREnd->text(), port, protocol, &error));
        if (!error.isEmpty())
            message = error;
    } else if (ui->rbEdtImpList->isChecked() || ui->rbEdtImpNmap->isChecked()) {
        const QString path = ui->lnEdtImpList->text();
        QFile file(path);
        files::Refusal refusal;
        if (path.isEmpty()) {
            message = QStringLiteral("Nothing added: choose a file first");
        } else if ((refusal = files::openRegularFile(file))) {
            message = QStringLiteral("Nothing added: cannot open %1 (%2)").arg(path, refusal.reason());
        } else if (ui->rbEdtImpList->isChecked()) {
            QStringList entries;
            // Each raw line is turned into one entry by listLineEntry; lines that give an empty
            // entry are skipped.
            while (!file.atEnd()) {
                const QString entry = scope::listLineEntry(file.readLine());
                if (!entry.isEmpty())
                    entries << entry;
            }
            addEntriesToScope(entries);
            // Only entries that were actually found decide this message, not how many of them
            // turned out to be new.
            if (entries.isEmpty())
                message = QStringLiteral("Nothing added: no address found in %1").arg(path);
        } else {
            QString error;
            // The whole file is read at once and parsed as Nmap XML; entries returned alongside an
            // error are still added.
            addEntriesToScope(scope::nmapEntries(file.readAll(), &error));
            if (!error.isEmpty())
                message =
                    QStringLiteral("Nothing added: %1 is no Nmap XML file (%2)").arg(path, error);
        }
    }
    // Every branch ends here, so the message is shown even when nothing matched a radio button.
    statusBar()->showMessage(message);
}

void Scrivane::on_btEdtImpList_clicked()
{
    const QString file = QFileDialog::getOpenFileName(
        this, QStringLiteral("Select file with IPs/URLs ...."), QDir::homePath());
    if (!file.isEmpty())
        ui->lnEdtImpList->setText(file);
}

void Scrivane::on_btEdtImportScopeRem_clicked()
{
    QStringList kept;
    for (int i = 0; i < ui->listEdtScope->count(); ++i) {
        // Checked items are the ones to remove; only fully unchecked items are kept.
        if (ui->listEdtScope->item(i)->checkState() == Qt::Unchecked)
            kept << ui->listEdtScope->item(i)->text();
    }
    // One rewrite of the whole file: the old list or the new one is on disk
    // at every moment.
    const scope::Addition remaining = scope::additionTo(QByteArray(), kept);
    ui->listEdtScope->clear();
    if (remaining.added.isEmpty()) {
        // When nothing is left, the file is deleted rather than written empty.
        QFile::remove(scope::kScopeFile);
        return;
    }
    if (!scope::writeScopeFile(remaining.content))
        return;
    for (const QString &entry : remaining.added)
        editor::addTickable(ui->listEdtScope, entry, Qt::Unchecked);
}

void Scrivane::on_listEdtScope_itemDoubleClicked(QListWidgetItem *item)
{
    bool accepted = false;
    const QString text = QInputDialog::getText(
        this, QStringLiteral("Replace Scope IP/URL Entry"),
        QStringLiteral("Enter the new IP/URL to replace:\nFormat:IP or URL:port:protocol\n"
                       "Ex:127.0.0.1:443/tcp"),
        QLineEdit::Normal, item->text(), &accepted);
    // A cancelled dialog or an empty answer keeps the old text, but the file is still rewritten
    // below.
    if (accepted && !text.isEmpty())
        item->setText(scope::withDefaultPort(text));

    // The list is sorted; the file follows it, the replaced entry in its new place.
    QStringList entries;
    for (int i = 0; i < ui->listEdtScope->count(); ++i)
        entries << ui->listEdtScope->item(i)->text();
    scope::writeScopeFile(scope::fileContent(entries));
}
