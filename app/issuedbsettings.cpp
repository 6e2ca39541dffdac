// The Issue DB group of the Settings tab: where the Issue DB lives (this
// folder's issues.db or a PostgreSQL server), a connection test, and copying
// the write-ups between the two.
#include "app/busycursor.h"
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "store/database.h"
#include "store/issuedb.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>

namespace {

// Host, database and user are trimmed, but SSL mode is taken as shown. No password is read.
store::ServerSettings serverOf(const Ui::Scrivane *ui)
{
    store::ServerSettings server;
    server.host = ui->lnSetPgHost->text().trimmed();
    server.port = ui->sbSetPgPort->value();
    server.database = ui->lnSetPgDatabase->text().trimmed();
    server.user = ui->lnSetPgUser->text().trimmed();
    server.sslMode = ui->cbSetPgSslMode->currentText();
    return server;
}

// Overwrite / Merge / Discard for titles both stores hold; false on cancel.
bool askRule(QWidget *parent, const QString &question, store::Existing *rule)
{
    // The dialog's own button is Cancel, and the three choices are all AcceptRole. The answer
    // therefore comes from clickedButton, not from exec's return.
    QMessageBox box(QMessageBox::Question, QStringLiteral("Issue DB"), question,
                    QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("msgSetPgCopyRule"));
    QAbstractButton *overwrite = box.addButton(QStringLiteral("Overwrite"), QMessageBox::AcceptRole);
    QAbstractButton *merge = box.addButton(QStringLiteral("Merge"), QMessageBox::AcceptRole);
    QAbstractButton *discard = box.addButton(QStringLiteral("Discard"), QMessageBox::AcceptRole);
    box.exec();
    // Escape, closing the box or Cancel match none of the three buttons. askRule then returns
    // false and leaves *rule unchanged.
    if (box.clickedButton() == overwrite)
        *rule = store::Existing::Overwrite;
    else if (box.clickedButton() == merge)
        *rule = store::Existing::Merge;
    else if (box.clickedButton() == discard)
        *rule = store::Existing::Discard;
    else
        return false;
    return true;
}

} // namespace

void Scrivane::setUpIssueDbSettings()
{
    // The modes must be listed before setCurrentText. The combo box cannot select a text it does
    // not hold.
    ui->cbSetPgSslMode->addItems(store::sslModes());
    const store::ServerSettings server = store::savedServer();
    ui->lnSetPgHost->setText(server.host);
    ui->sbSetPgPort->setValue(server.port);
    ui->lnSetPgDatabase->setText(server.database);
    ui->lnSetPgUser->setText(server.user);
    ui->cbSetPgSslMode->setCurrentText(server.sslMode);
    (store::serverChosen() ? ui->rbSetIssueDbServer : ui->rbSetIssueDbLocal)->setChecked(true);

    // Every change is remembered at once (never the password).
    const auto remember = [this]() {
        store::saveChoice(ui->rbSetIssueDbServer->isChecked(), serverOf(ui));
    };
    // The handlers are connected after the saved values are loaded, so loading them saves nothing
    // back.
    connect(ui->rbSetIssueDbServer, &QRadioButton::toggled, this, remember);
    connect(ui->lnSetPgHost, &QLineEdit::editingFinished, this, remember);
    // The port is saved on every value change, each spin step included.
    connect(ui->sbSetPgPort, &QSpinBox::valueChanged, this, remember);
    connect(ui->lnSetPgDatabase, &QLineEdit::editingFinished, this, remember);
    connect(ui->lnSetPgUser, &QLineEdit::editingFinished, this, remember);
    connect(ui->cbSetPgSslMode, &QComboBox::currentTextChanged, this, remember);

    // Asked only when libpq's own sources (PGPASSWORD, ~/.pgpass, PGSERVICE)
    // gave none; kept in memory for this run by the store.
    store::setPasswordPrompt([this](const QString &where, QString *password) {
        // On Cancel, ok is false and the prompt reports failure. Whatever getText returned is
        // still written to *password.
        bool ok = false;
        *password = QInputDialog::getText(this, QStringLiteral("Issue DB password"),
                                          QStringLiteral("Password for ") + where + QLatin1Char(':'),
                                          QLineEdit::Password, QString(), &ok);
        return ok;
    });
}

void Scrivane::on_btSetPgTest_clicked()
{
    const store::ServerSettings server = serverOf(ui);
    // The fields are saved first, even when the test then fails.
    store::saveChoice(ui->rbSetIssueDbServer->isChecked(), server);
    QString error;
    bool ok = false;
    {
        const BusyCursor busy;
        // The IssueDb exists only inside this scope, so the test connection is closed before the
        // message shows.
        store::IssueDb db(server);
        ok = db.open(&error);
    }
    statusBar()->showMessage(ok ? QStringLiteral("Connected to ") + server.describe()
                                : QStringLiteral("Connection failed: ") + error);
}

void Scrivane::on_btSetPgCopyTo_clicked()
{
    copyIssueDb(true);
}

void Scrivane::on_btSetPgCopyFrom_clicked()
{
    copyIssueDb(false);
}

void Scrivane::copyIssueDb(bool toServer)
{
    const store::ServerSettings server = serverOf(ui);
    // The fields are saved before asking. The Discard default is only used once askRule has set
    // it.
    store::saveChoice(ui->rbSetIssueDbServer->isChecked(), server);
    store::Existing rule = store::Existing::Discard;
    const QString question =
        (toServer ? QStringLiteral("Copy this folder's Issue DB to %1.")
                  : QStringLiteral("Copy the Issue DB of %1 to this folder.")).arg(server.describe()) +
        QStringLiteral("\nTitles in both: overwrite, merge or keep (discard) the entry already there?");
    if (!askRule(this, question, &rule))
        return;

    QString error;
    store::ImportCounts counts;
    bool ok = false;
    {
        const BusyCursor busy;
        store::IssueDb local(issueDbPath);
        store::IssueDb remote(server);
        // This folder may have no tables yet.
        ok = local.open(&error) && store::ensureIssueTables(local.database(), &error);
        if (ok)
            ok = toServer ? store::copyIssues(local, remote, rule, &counts, &error)
                          : store::copyIssues(remote, local, rule, &counts, &error);
    }
    if (!ok) {
        statusBar()->showMessage(QStringLiteral("Nothing copied: ") + error);
        return;
    }
    // The message names the destination. For example "Copied to issues.db: 4 added, 1 merged, 0
    // overwritten, 2 skipped".
    statusBar()->showMessage(
        QStringLiteral("Copied to %1: %2 added, %3 merged, %4 overwritten, %5 skipped")
            .arg(toServer ? server.describe() : issueDbPath)
            .arg(counts.added)
            .arg(counts.merged)
            .arg(counts.overwritten)
            .arg(counts.skipped));
}
