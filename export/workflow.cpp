#include "app/scrivane.h"
#include "ui_scrivane.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStatusBar>
#include <QUrl>

QStringList Scrivane::exportListTitles() const
{
    QStringList titles;
    titles.reserve(ui->listExportIssue->count());
    for (int row = 0; row < ui->listExportIssue->count(); ++row)
        titles.append(ui->listExportIssue->item(row)->text());
    return titles;
}

void Scrivane::showExportFailure(const QString &file, const QString &reason)
{
    statusBar()->showMessage(QStringLiteral("Export to '") + file +
                             QStringLiteral("' failed: ") + reason);
}

void Scrivane::openReport(const QString &file)
{
    // A file URL of the absolute path: a bare name read as a URL would lose
    // everything after a "#" or "?" and could not be opened from elsewhere.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()));
}
