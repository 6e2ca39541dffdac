// The session: the Selection, the scope list and the identifier that names
// them. It is resumed at start-up and ends only with "Close Session".
#include "app/scrivane.h"
#include "store/attachments.h"
#include "store/sessionfile.h"
#include "ui_scrivane.h"

#include "app/editortab.h"
#include "files/safefile.h"
#include "store/database.h"
#include "store/workingtables.h"
#include "store/scope.h"
#include "base/logging.h"

#include <QPushButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QSqlError>
#include <QStatusBar>

void Scrivane::showSessionId()
{
    ui->treeViewerIssues->setHeaderLabels({QStringLiteral("Session"), sessionId});
}

void Scrivane::writeSessionId()
{
    session::writeSessionFile(sessionId);
}

void Scrivane::refillExportList()
{
    ui->listExportIssue->clear();
    ui->listExportIssue->insertItems(0, selectionTitles);
}

void Scrivane::loadSession()
{
    if (QFile::exists(session::kSessionFile) && session::readSessionFile(&sessionId))
        showSessionId();

    const QString dbPath = QDir::currentPath() + QLatin1Char('/') + issueDbPath;
    ui->lbSetIssDbVal->setText(dbPath);
    ui->lbSetIssDbVal->setToolTip(dbPath);
    ui->lbSetIssDb->setToolTip(dbPath);

    // scope.txt as a regular file of bounded size, one entry a line.
    const files::FileRead scopeFile =
        files::readRegularFile(scope::kScopeFile, scope::kScopeFileLimit);
    if (scopeFile.ok()) {
        QList<QByteArray> lines = scopeFile.data.split('\n');
        if (lines.last().isEmpty()) // after the last line end, or an empty file
            lines.removeLast();
        for (const QByteArray &line : std::as_const(lines))
            editor::addTickable(ui->listEdtScope, QString::fromLocal8Bit(line).simplified(),
                                Qt::Unchecked);
    } else if (scopeFile.refusal.kind != files::Refusal::Missing) {
        statusBar()->showMessage(scope::kScopeFile + QLatin1Char(' ') + scopeFile.refusal.why());
    }

    // Read the titles first and add the viewer rows afterwards: each row is
    // rendered at once, and rendering uses the database connection itself.
    QStringList titles;
    bool fetched = false;
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            // A Selection that stops early would be shown, and exported, as
            // if it were all of it: a failed read shows none.
            QString error;
            const std::optional<QStringList> read =
                store::Selection(connection.database()).titles(&error);
            fetched = read.has_value();
            if (fetched) {
                titles = *read;
            } else {
                QMessageBox::information(nullptr, QStringLiteral("Error fetching elements"),
                                         QStringLiteral("The Selection could not be read from %1: %2")
                                             .arg(issueDbPath, error),
                                         QMessageBox::Ok);
            }
        }
    }

    if (fetched) {
        sessionId.clear();
        for (const QString &title : titles) {
            if (sessionId.isEmpty()) {
                qCDebug(lcTessivar).noquote() << "old session";
                session::readSessionFile(&sessionId);
            }
            addViewerRow(title);
            selectionTitles << title;
        }
        if (sessionId.isEmpty()) {
            qCDebug(lcTessivar).noquote() << "new session";
            sessionId = session::newSessionId();
            writeSessionId();
        }
        showSessionId();
        applyStatusFilter();
    }

    if (!titles.isEmpty() && fetched)
        loadIssue(QStringLiteral("selected"), titles.constLast());

    refillExportList();
    ui->rbEdtImpNmap->setChecked(true);
    updateSelectionCounter();
}

// The tester's evidence is asked about as the notes are: kept, it comes
// back with a finding of its title in a later session.
bool Scrivane::keepAttachmentsOnClose()
{
    qint64 count = 0;
    {
        store::Connection connection(issueDbPath);
        const std::optional<QHash<QString, int>> counts =
            store::AttachmentRows(connection.database(), store::FindingTable::Selected).counts();
        if (counts) {
            for (const int n : *counts)
                count += n;
        }
    }
    if (count == 0)
        return false;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Close Session"),
                    QStringLiteral("Keep the evidence attached to the findings (%1 %2) for "
                                   "their titles, or delete it?")
                        .arg(count)
                        .arg(count == 1 ? QStringLiteral("attachment")
                                        : QStringLiteral("attachments")),
                    QMessageBox::NoButton, this);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Evidence"), QMessageBox::AcceptRole);
    box.addButton(QStringLiteral("Delete Evidence"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    return box.clickedButton() == keep;
}

void Scrivane::on_btViewerSessClose_clicked()
{
    qCDebug(lcTessivar).noquote() << "Clear selected table";
    const bool keepAttachments = keepAttachmentsOnClose();
    ui->treeViewerIssues->clear();
    ui->txtViewerIssue->clear();
    selectionTitles.clear();
    ui->listExportIssue->clear();
    ui->btEdtClearAll->click();

    sessionId = session::newSessionId();
    writeSessionId();
    showSessionId();
    ui->txtViewerIssue->setText(QStringLiteral("Session closed. Select new issues to load."));
    showViewerStatus(QString(), {});

    {
        store::Connection connection(issueDbPath);
        store::Selection selection(connection.database());
        scope::clearScopeTable(connection.database());
        selection.clear(keepAttachments);
        qCDebug(lcTessivar).noquote() << selection.lastError();
    }

    ui->listEdtScope->clear();
    QFile::remove(scope::kScopeFile);
    updateSelectionCounter();
    closeSessionNotes();
}
