// The Editor tab's form: loading an issue from any of the three tables, the
// paste buttons and the keyword field.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "store/database.h"
#include "store/issuedb.h"

#include <QApplication>
#include <QClipboard>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTextCursor>

namespace editor {

int severityIndex(const QString &severity)
{
    static const QStringList names{QStringLiteral("Critical"), QStringLiteral("High"),
                                   QStringLiteral("Medium"),   QStringLiteral("Low"),
                                   QStringLiteral("Info"),     QStringLiteral("None")};
    if (severity == QLatin1String("Information"))
        return 4;
    return names.indexOf(severity);
}

QStringList uniqueEntries(const QStringList &entries)
{
    QStringList result = entries;
    result.removeDuplicates(); // keeps the first of each, in place
    return result;
}

QStringList tickedTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() != Qt::Unchecked)
            texts << list->item(i)->text();
    }
    return texts;
}

QListWidgetItem *addTickable(QListWidget *list, const QString &text, Qt::CheckState state)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(state);
    list->addItem(item);
    return item;
}

void appendParagraph(QTextEdit *edit, const QString &text)
{
    // Always plain: a keyword or link that happens to look like markup must be
    // stored as typed, not reinterpreted and lost on the next save.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    if (!edit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
}

} // namespace editor

void Scrivane::loadIssue(const QString &table, const QString &title)
{
    ui->btEdtClearAll->click();
    ui->lnEdtTitle->setText(title);

    QStringList row;
    if (table == QLatin1String("issues")) {
        // The Issue DB may be on a server; its version is kept, so a later
        // save sees whether a colleague changed the row meanwhile.
        store::IssueRow stored;
        QString error;
        store::IssueDb db = store::IssueDb::current(issueDbPath);
        if (db.fetch(title, &stored, &error)) {
            row = QStringList{stored.title,    stored.desc,    stored.recomm,  stored.refern,
                              stored.severity, stored.cvssval, stored.cvssstr, stored.keywords};
            loadedIssueTitle = title;
            loadedIssueVersion = stored.version;
        } else if (!error.isEmpty()) {
            statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
        }
    } else {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            if (store::exec(query,
                            QLatin1String("SELECT * FROM ") + table +
                                QLatin1String(" WHERE title = ?"),
                            {title}) &&
                query.next()) {
                for (int i = 0; i < 8; ++i)
                    row << query.value(i).toString();
            } else if (store::readFailed(query)) {
                statusBar()->showMessage(QStringLiteral("'%1' could not be read: %2")
                                             .arg(title, store::readError(query)));
            }
        }
    }
    if (row.isEmpty())
        return;

    // Descriptions and references are plain text with "<" meant literally
    // (the viewer escapes it); showing them as rich text would drop any tag
    // they mention when the field is saved again.
    ui->txtEdtDesc->setPlainText(row.at(1));
    ui->txtEdtRecomm->setPlainText(row.at(2));
    ui->txtEdtRef->setPlainText(row.at(3));
    const int severity = editor::severityIndex(row.at(4));
    if (severity >= 0)
        ui->cbEdtSeverity->setCurrentIndex(severity);
    ui->sbEdtCvssVal->setValue(row.at(5).toDouble());
    ui->lnEdtCvssString->setText(row.at(6));
    if (table == QLatin1String("issues")) {
        ui->txtEdtKw->setPlainText(row.at(7));
    } else {
        const QStringList hosts =
            editor::uniqueEntries(row.at(7).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        for (const QString &host : hosts)
            editor::addTickable(ui->listEdtAffected, host, Qt::Checked);
    }
}

void Scrivane::on_plnEdtTitle_clicked()
{
    ui->lnEdtTitle->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtDesc_clicked()
{
    ui->txtEdtDesc->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_plnEdtCvssString_clicked()
{
    ui->lnEdtCvssString->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_plnEdtLibId_clicked()
{
    ui->lnEdtLibId->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtRef_clicked()
{
    ui->txtEdtRef->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtRecomm_clicked()
{
    ui->txtEdtRecomm->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_plnSearchText_clicked()
{
    ui->lnSearchText->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_btEdtKwAdd_clicked()
{
    editor::appendParagraph(ui->txtEdtKw, ui->lnEdtKwAdd->text());
    ui->lnEdtKwAdd->clear();
}

// The tool tip beside the reference field is the help.
void Scrivane::on_hlnEdtLibId_clicked() {}
