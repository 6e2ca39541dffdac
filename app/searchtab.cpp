/*
 * Runs the Search tab and the Library viewer. A search clears the old results, then reads titles
 * from the Library or from the Issue DB. It collects every hit in searchResults and shows them as
 * checkable items in listSearchResults. Library hits also fill listLibIssue, whose current title
 * drives the write-up shown and the reference URL sent to the Editor. Issue DB hits open in the
 * Editor through loadIssue. Double-click and Add to Selection assume that searchResults and
 * listSearchResults hold the same titles at the same rows.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "store/library.h"
#include "store/database.h"
#include "store/issuedb.h"

#include <QMessageBox>
#include <QStatusBar>
#include "app/editortab.h"
#include <QFileInfo>

void Scrivane::searchLibrary(library::Field field, const QString &text)
{
    QString error;
    // A failed read adds nothing and shows the error in a message box with no parent.
    if (const std::optional<QStringList> found = library::titlesContaining(field, text, &error))
        searchResults << *found;
    else
        QMessageBox::information(nullptr, QStringLiteral("Error fetching elements from library"),
                                 error, QMessageBox::Ok);
}

// The Issue DB searches, on this folder's issues.db or on the server; the
// hits of each field follow one another, and a field that fails is reported
// without stopping the next.
void Scrivane::searchIssueDb(const QList<store::SearchField> &fields, const QString &text)
{
    // One IssueDb handle serves every field of this search.
    store::IssueDb db = store::IssueDb::current(issueDbPath);
    for (const store::SearchField field : fields) {
        bool ok = false;
        QString error;
        // Whatever the search returns is appended, even when ok is false.
        searchResults << db.search(field, text, &ok, &error);
        // A failure that leaves the error empty is not shown.
        if (!ok && !error.isEmpty())
            QMessageBox::information(nullptr, QStringLiteral("Error fetching elements from library"),
                                     error, QMessageBox::Ok);
    }
}

void Scrivane::on_btSearchMain_clicked()
{
    const QString text = ui->lnSearchText->text();
    // Both are cleared together, so their rows line up once the hits are listed.
    ui->listSearchResults->clear();
    searchResults.clear();

    const bool inLibrary = ui->rbSearchLibrary->isChecked();
    if (inLibrary) {
        // Add to Selection adds titles from the issues table, so it is disabled for Library hits.
        ui->btSearchAdd2Sel->setEnabled(false);
        searchLibrary(ui->rbSearchLibTitle->isChecked() ? library::Field::Title
                                                        : library::Field::Text,
                      text);
    } else if (ui->rbSearchKeywords->isChecked()) {
        ui->btSearchAdd2Sel->setEnabled(true);
        searchIssueDb({store::SearchField::Keywords}, text);
    } else if (ui->rbSearchIssues->isChecked()) {
        ui->btSearchAdd2Sel->setEnabled(true);
        if (ui->rbSearchIssueTitle->isChecked()) {
            searchIssueDb({store::SearchField::Title}, text);
        } else if (ui->rbSearchIssueText->isChecked()) {
            // The three fields are searched in turn; a title that matches in two of them is listed
            // twice.
            searchIssueDb({store::SearchField::Description, store::SearchField::Recommendation,
                           store::SearchField::Impact},
                          text);
        }
    }

    if (searchResults.isEmpty()) {
        // Without the file no search can find anything: say what is missing.
        if (inLibrary && !library::available())
            statusBar()->showMessage(library::missingText());
        else
            statusBar()->showMessage(QStringLiteral("None found. Search again ..."));
        return;
    }

    for (const QString &title : std::as_const(searchResults)) {
        auto *item = new QListWidgetItem(title, ui->listSearchResults);
        // Items are checkable and start unchecked; the check marks choose what Add to Selection
        // takes.
        item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        item->setCheckState(Qt::Unchecked);
    }

    if (inLibrary) {
        setLibraryViewerEnabled(true);
        ui->listLibIssue->clear();
        // Filling the empty box makes its first title current, which shows that title's write-up.
        ui->listLibIssue->insertItems(0, searchResults);
    } else if (ui->lnEdtTitle->text().isEmpty()) {
        ui->lnEdtTitle->setText(searchResults.first());
        loadIssue(QStringLiteral("issues"), searchResults.first());
    }

    statusBar()->showMessage(QStringLiteral("Found %1 items ...").arg(searchResults.size()));
}

void Scrivane::on_listSearchResults_doubleClicked(const QModelIndex &index)
{
    const int row = index.row();
    if (ui->rbSearchLibrary->isChecked()) {
        ui->tabWidget->setCurrentIndex(3);
        setLibraryViewerEnabled(true);
        // The clicked row picks the same title in listLibIssue, because both lists were filled
        // from searchResults in one order.
        ui->listLibIssue->setCurrentIndex(row);
    } else if (row >= 0 && row < searchResults.size()) {
        ui->tabWidget->setCurrentIndex(1);
        const QString title = searchResults.at(row);
        ui->lnEdtTitle->setText(title);
        loadIssue(QStringLiteral("issues"), title);
    }
}

void Scrivane::on_btSearchAdd2Sel_clicked()
{
    QString last;
    for (int i = 0; i < searchResults.size(); ++i) {
        const QListWidgetItem *item = ui->listSearchResults->item(i);
        // The null check covers an index with no list item.
        if (item && item->checkState() != Qt::Unchecked) {
            last = item->text();
            addToSelection(QStringLiteral("issues"), last);
        }
    }
    // The Editor shows the last checked title; with none checked, an empty title is set and
    // loaded.
    ui->lnEdtTitle->setText(last);
    loadIssue(QStringLiteral("issues"), last);

    statusBar()->showMessage(QStringLiteral("Added selected issues to selection ..."));
    selectionCounter->setText(
        QStringLiteral("| Issues in Selection: %1").arg(selectionTitles.size()));
    statusBar()->update();
}

void Scrivane::on_btSearchClrRes_clicked()
{
    ui->listSearchResults->clear();
    searchResults.clear();
    // Clearing the results also empties the Library viewer and disables it.
    ui->listLibIssue->clear();
    ui->txtLibIssue->setText(library::emptyViewerText());
    setLibraryViewerEnabled(false);
}

void Scrivane::on_btSearchClearOptions_clicked()
{
    // Puts the search options back to their defaults: Issue DB search by title, and Library search
    // by title.
    ui->rbSearchIssues->setChecked(true);
    ui->lnSearchText->clear();
    ui->rbSearchIssueTitle->setChecked(true);
    ui->rbSearchLibTitle->setChecked(true);
}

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
    // Example: with 5 entries and the current index at 4, the next index is 0.
    ui->listLibIssue->setCurrentIndex(i + 1 >= count ? 0 : i + 1);
}

void Scrivane::on_btLibPrev_clicked()
{
    const int count = ui->listLibIssue->count();
    if (count == 0)
        return;
    const int i = ui->listLibIssue->currentIndex();
    // Example: with 5 entries and the current index at 0 (or -1 when none is current), the step
    // goes to index 4.
    ui->listLibIssue->setCurrentIndex(i <= 0 ? count - 1 : i - 1);
}

void Scrivane::on_listLibIssue_currentTextChanged(const QString &title)
{
    QString error;
    const std::optional<QString> text = library::writeUp(title, &error);
    if (!text)
        QMessageBox::information(nullptr, QStringLiteral("Error fetching elements from library"),
                                 error, QMessageBox::Ok);
    // When the read fails, the error is shown first and the viewer is emptied.
    ui->txtLibIssue->setText(text.value_or(QString()));
}

void Scrivane::on_btLibAdd2IRef_clicked()
{
    const QString title = ui->listLibIssue->currentText();
    QString error;
    const std::optional<QString> refurl = library::referenceUrl(title, &error);
    if (!refurl) {
        // When no URL can be read, the references are left unchanged and the reason goes to the
        // status bar.
        statusBar()->showMessage(QStringLiteral("Reference URL not read: ") + error);
        return;
    }
    editor::appendParagraph(ui->txtEdtRef, *refurl);
    statusBar()->showMessage(QStringLiteral("Added Reference URL to issue references ..."));
}
