/*
 * Backs the Library tab: each issue title in the list is looked up in the library database file,
 * either to show its text or to add its reference address to the issue's references, and the arrow
 * buttons step through the list. Both lookups check that the file exists and then open their own
 * connection to it. When the library is missing, the viewer is left empty and no error is raised.
 */
#include "search/library.h"

#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "store/database.h"

#include <QFileInfo>
#include <QMessageBox>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>

namespace library {

bool available()
{
    // True only for a regular file at that path; a folder with the same name counts as missing.
    return QFileInfo(store::kLibraryDbFile).isFile();
}

QString missingText()
{
    return QStringLiteral("No Library: library.db is not in the working folder. Build it with "
                          "\"cmake --build build --target library\" (or start Tessivar with "
                          "scripts/start.sh) and copy build/library.db here");
}

QString emptyViewerText()
{
    return QStringLiteral("No search results. Use Search tab to find some.");
}

} // namespace library

// Switches the list, both arrows and the add button together; the text viewer keeps whatever it
// shows.
void Scrivane::setLibraryViewerEnabled(bool enabled)
{
    ui->listLibIssue->setEnabled(enabled);
    ui->btLibPrev->setEnabled(enabled);
    ui->btLibNext->setEnabled(enabled);
    ui->btLibAdd2IRef->setEnabled(enabled);
}

// The steps wrap within the entries the box holds: past the 240 it keeps, the
// search may have found more than can be shown.
void Scrivane::on_btLibNext_clicked()
{
    const int count = ui->listLibIssue->count();
    if (count == 0)
        return;
    const int i = ui->listLibIssue->currentIndex();
    // Stepping past the last entry wraps to the first: with 3 entries, index 2 goes to 0.
    ui->listLibIssue->setCurrentIndex(i + 1 >= count ? 0 : i + 1);
}

void Scrivane::on_btLibPrev_clicked()
{
    const int count = ui->listLibIssue->count();
    if (count == 0)
        return;
    const int i = ui->listLibIssue->currentIndex();
    // An index of 0, or -1 when nothing is selected, goes to the last entry.
    ui->listLibIssue->setCurrentIndex(i <= 0 ? count - 1 : i - 1);
}

void Scrivane::on_listLibIssue_currentTextChanged(const QString &title)
{
    // text stays empty when the file is missing, does not open or has no row for the title, so the
    // viewer is cleared in those cases.
    QString text;
    QString error;
    if (library::available()) {
        store::Connection connection(store::kLibraryDbFile);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            if (!store::exec(query, QStringLiteral("SELECT text FROM issues WHERE title = ?"),
                             {title}) ||
                !store::readRows(query, [&]() {
                    text = query.value(0).toString();
                    return false;
                }))
                error = store::readError(query);
        }
    }
    // error stays null unless the query or the reading of its rows failed; the viewer is set
    // afterwards either way.
    if (!error.isNull())
        QMessageBox::information(nullptr, QStringLiteral("Error fetching elements from library"),
                                 error, QMessageBox::Ok);
    ui->txtLibIssue->setText(text);
}

void Scrivane::on_btLibAdd2IRef_clicked()
{
    const QString title = ui->listLibIssue->currentText();
    QString refurl;
    if (library::available()) {
        store::Connection connection(store::kLibraryDbFile);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            if (!store::exec(query, QStringLiteral("SELECT refurl FROM issues WHERE title = ?"),
                             {title}) ||
                !store::readRows(query, [&]() {
                    refurl = query.value(0).toString();
                    return true;
                })) {
                // A failed read returns here, so nothing is appended to the references.
                statusBar()->showMessage(QStringLiteral("Reference URL not read: ") +
                                         store::readError(query));
                return;
            }
        }
    }
    // When the library is missing or does not open, refurl is still empty here and is appended as
    // an empty paragraph.
    editor::appendParagraph(ui->txtEdtRef, refurl);
    statusBar()->showMessage(QStringLiteral("Added Reference URL to issue references ..."));
}
