#include "app/settings.h"

#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "store/database.h"
#include "store/issuedb.h"
#include "store/scope.h"
#include "store/workingtables.h"
#include "base/logging.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QStatusBar>
#include <QUrl>

namespace settings {

// A reserved .example address until the project has a feedback page of its own.
QString feedbackUrl()
{
    return QStringLiteral("https://tessivar.example/feedback");
}

QString newDatabaseName(const QString &name)
{
    if (name.contains(QLatin1Char('.')))
        return name;
    return name + QStringLiteral(".db");
}

QString askNewDatabaseName(QWidget *parent)
{
    return QFileDialog::getSaveFileName(parent, Scrivane::tr("Select/name the new Database file ...."),
                                        QDir::homePath());
}

} // namespace settings

void Scrivane::on_btSetNewDbPath_clicked()
{
    const QString name = settings::askNewDatabaseName(this);
    if (!name.isEmpty())
        ui->lnSetNewDb->setText(name);
}

void Scrivane::on_btSetNewDbCreate_clicked()
{
    QString name = ui->lnSetNewDb->text();
    if (name.isEmpty()) {
        name = settings::askNewDatabaseName(this);
        if (name.isEmpty())
            return;
    }
    name = settings::newDatabaseName(name);
    ui->lnSetNewDb->setText(name);

    store::createNewDatabase(name);
    statusBar()->showMessage(QStringLiteral("Created new database ..."));
}

void Scrivane::on_btSetClearDb_clicked()
{
    store::ServerSettings server;
    if (store::currentServer(&server)) {
        // The team's Issue DB is cleared only once all of it is in a local
        // file; nothing in this folder is touched when that fails.
        const QString serverBackup = store::backupFileName(QDateTime::currentDateTime());
        QString error;
        store::IssueDb db(server);
        if (!db.backupAndClear(serverBackup, &error)) {
            statusBar()->showMessage(QStringLiteral("Database not cleared: ") + error);
            return;
        }
        qCDebug(lcTessivar).noquote() << "Issue DB on " + server.describe() + " backed up to " + serverBackup;
    }
    const QString backup = QStringLiteral("issues.bak");
    if (QFile::exists(issueDbPath)) {
        // Nothing is deleted unless a fresh copy of the database is in place.
        bool backedUp = !QFile::exists(backup) || QFile::remove(backup);
        backedUp = backedUp && QFile::copy(issueDbPath, backup);
        if (!backedUp) {
            statusBar()->showMessage(
                QStringLiteral("Database not cleared: could not back it up to issues.bak ..."));
            return;
        }
    } else {
        if (QFile::exists(backup))
            QFile::remove(backup);
        on_btSetNewDbCreate_clicked();
    }

    {
        store::Connection connection(issueDbPath);
        qCDebug(lcTessivar).noquote() << "Clearing all data in DB.";
        // Each table is emptied by its owner, in this order; a table that
        // cannot be emptied does not stop the others.
        const QSqlDatabase db = connection.database();
        store::IssueDb::onDatabase(db).clear();
        scope::clearScopeTable(db);
        store::Selection(db).clear();
        store::StagedFindings(db).clear();
    }
    statusBar()->showMessage(QStringLiteral("Database cleared ..."));
}

void Scrivane::on_btSetHelp_clicked()
{
    QDialog help;
    help.setWindowTitle(QStringLiteral("Scrivane 3 Help"));
    help.exec();
}

void Scrivane::on_btSetFeedback_clicked()
{
    QDesktopServices::openUrl(QUrl(settings::feedbackUrl()));
}
