// The Notes tab: engagement notes with evidence images and attached files,
// kept in the issue database and offered to the client report.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "files/offlinedocument.h"
#include "files/safefile.h"
#include "notes/notedocument.h"
#include "notes/notestore.h"
#include "report/fonts.h"

#include <algorithm>

#include <QAction>
#include <QImage>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QUrl>

namespace notes {

// What the window knows about the note it shows.
struct Editing
{
    // The note as last loaded or saved, plus the images and attachments added or removed in the
    // window since.
    Note note;
    bool shown = false;
    bool otherChanges = false; // section or attachments changed since the last save
    bool loading = false;      // the window itself is filling the widgets
    int row = -1;              // list row of the shown note
    // The tab that was current before the last tab change, so noteTabLeft can tell when the Notes
    // tab is being left.
    int lastTab = -1;
    bool returning = false;    // going back to the Notes tab after a cancel
    QTemporaryDir openDir;     // attachments handed to the desktop
    // Counts opened attachments so each gets a numbered folder of its own under openDir.
    int opened = 0;
};

namespace {

// Ctrl+V in the note goes through the window, which takes pictures too.
class PasteKeyFilter : public QObject
{
public:
    // The callback runs in place of the editor's own paste.
    PasteKeyFilter(QObject *parent, std::function<void()> paste) : QObject(parent), m_paste(std::move(paste)) {}

protected:
    // Returning true swallows the key, so QTextEdit's built-in paste never runs for the platform's
    // paste shortcut.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress &&
            static_cast<QKeyEvent *>(event)->matches(QKeySequence::Paste)) {
            m_paste();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_paste;
};

// E.g. a 1536-byte file "scan.txt" is listed as "scan.txt (1.50 KiB)" in an English locale.
QString attachmentLabel(const NoteAttachment &attachment)
{
    return QStringLiteral("%1 (%2)").arg(attachment.name, QLocale().formattedDataSize(attachment.size));
}

} // namespace
} // namespace notes

void Scrivane::setUpNotes()
{
    // Shared so the image lambda below can hold it weakly; once the window drops it, the lambda
    // returns nothing instead of touching a freed object.
    noteEditing = std::make_shared<notes::Editing>();
    noteTab = ui->tabWidget->indexOf(ui->Notes);
    // Starts with the current tab, so the first currentChanged already knows which tab was left.
    noteEditing->lastTab = ui->tabWidget->currentIndex();

    {
        // Blocked so filling the box does not reach on_cbNotesSection_currentIndexChanged.
        const QSignalBlocker blocker(ui->cbNotesSection);
        ui->cbNotesSection->addItems(notes::sectionNames());
    }
    // The hint lies over the list and lets clicks through to it.
    ui->lbNotesHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    ui->txtNotes->setAcceptRichText(true);
    // A named face: the Markdown export reads a fixed-pitch one as code.
    ui->txtNotes->setFont(fonts::notes());
    ui->txtNotes->setAutoFormatting(QTextEdit::AutoAll);

    // Images of the shown note are resources of its document, decoded when
    // first drawn; the stored data stays as it was inserted. Nothing else the
    // note's HTML names (files, style sheets) is loaded.
    const auto ownImages = [editing = std::weak_ptr<notes::Editing>(noteEditing)](const QUrl &url) -> QVariant {
        const auto state = editing.lock();
        if (!state)
            return {};
        // The URL must match an image name exactly; the first match wins.
        for (const notes::NoteImage &image : std::as_const(state->note.images)) {
            if (image.name == url.toString())
                return notes::decodeImage(image);
        }
        return {};
    };
    auto *document = new files::ShownDocument(ui->txtNotes, ownImages);
    // The new document takes the editor's font, so unformatted text keeps the named face.
    document->setDefaultFont(ui->txtNotes->font());
    ui->txtNotes->setDocument(document);

    // Formatting through the usual shortcuts.
    const auto addShortcut = [this](const QKeySequence &keys, std::function<void(QTextCursor &)> apply) {
        auto *action = new QAction(ui->txtNotes);
        action->setShortcut(keys);
        // WidgetShortcut keeps these keys to the editor while it has focus, so they cannot fire
        // from other tabs.
        action->setShortcutContext(Qt::WidgetShortcut);
        connect(action, &QAction::triggered, this, [this, apply]() {
            if (ui->txtNotes->isReadOnly())
                return;
            // The edit is applied to a copy of the cursor and written back, so the selection the
            // function leaves is shown.
            QTextCursor cursor = ui->txtNotes->textCursor();
            apply(cursor);
            ui->txtNotes->setTextCursor(cursor);
        });
        ui->txtNotes->addAction(action);
    };
    addShortcut(QKeySequence::Bold, notes::toggleBold);
    addShortcut(QKeySequence::Italic, notes::toggleItalic);
    addShortcut(QKeySequence::Underline, notes::toggleUnderline);
    // Ctrl+0 to Ctrl+3 pass heading levels 0 to 3, e.g. Ctrl+2 calls setHeading(cursor, 2).
    for (int level = 0; level <= 3; ++level)
        addShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + level)),
                    [level](QTextCursor &cursor) { notes::setHeading(cursor, level); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_8),
                [](QTextCursor &cursor) { notes::toggleList(cursor, false); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_7),
                [](QTextCursor &cursor) { notes::toggleList(cursor, true); });
    addShortcut(QKeySequence(Qt::CTRL | Qt::Key_K), [this](QTextCursor &cursor) {
        bool ok = false;
        // The dialog opens with the link under the cursor; Cancel keeps it as it is.
        const QString current = cursor.charFormat().anchorHref();
        const QString url = QInputDialog::getText(this, QStringLiteral("Link"),
                                                  QStringLiteral("Web address (empty removes the link):"),
                                                  QLineEdit::Normal, current, &ok)
                                .trimmed();
        if (!ok)
            return;
        // Only a non-empty address is checked; an empty one goes to setLink to remove the link.
        if (!url.isEmpty() && !notes::isSafeLink(url)) {
            showNoteError(QStringLiteral("Links must be web (http, https) or mail addresses."));
            return;
        }
        notes::setLink(cursor, url);
    });
    // Parented to the editor, so the filter is deleted with it.
    ui->txtNotes->installEventFilter(new notes::PasteKeyFilter(ui->txtNotes, [this]() { pasteIntoNote(); }));

    // Every tab change goes through noteTabLeft, which asks about unsaved note changes when the
    // Notes tab is left.
    connect(ui->tabWidget, &QTabWidget::currentChanged, this, &Scrivane::noteTabLeft);

    // The Delete key takes the chosen attachment off the note (on the next save).
    auto *removeAttachment = new QAction(ui->listNotesAttach);
    removeAttachment->setShortcut(QKeySequence::Delete);
    removeAttachment->setShortcutContext(Qt::WidgetShortcut);
    connect(removeAttachment, &QAction::triggered, this, [this]() {
        QListWidgetItem *item = ui->listNotesAttach->currentItem();
        notes::Editing &editing = *noteEditing;
        // Each item's UserRole holds its index into note.attachments; no current item gives -1.
        const int index = item ? item->data(Qt::UserRole).toInt() : -1;
        if (!editing.shown || index < 0 || index >= editing.note.attachments.size())
            return;
        if (QMessageBox::question(this, QStringLiteral("Attachments"),
                                  QStringLiteral("Remove the attachment \"%1\" from the note?")
                                      .arg(editing.note.attachments.at(index).name),
                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
            return;
        // Only the in-memory note changes; otherChanges makes the next save or prompt cover the
        // removal.
        editing.note.attachments.removeAt(index);
        editing.otherChanges = true;
        // Rebuilt because the removal shifts the indices after it, and each item's UserRole must
        // match its attachment again.
        refreshNoteAttachments();
    });
    ui->listNotesAttach->addAction(removeAttachment);

    ui->lnSetNotesTemplates->setText(notes::templateFolderSetting());

    // An empty selection makes reloadNoteList show the first note, if any.
    reloadNoteList(QString());
}

void Scrivane::reloadNoteList(const QString &select)
{
    QString error;
    const QStringList titles = notes::noteTitles(issueDbPath, &error);
    if (!error.isEmpty())
        statusBar()->showMessage(QStringLiteral("Notes not read: ") + error);
    {
        // Blocked so clearing and refilling do not run on_listNotes_currentRowChanged, which would
        // ask about changes or load notes.
        const QSignalBlocker blocker(ui->listNotes);
        ui->listNotes->clear();
        ui->listNotes->addItems(titles);
    }
    // A missing title falls back to the first row, e.g. titles {"A", "B"} and select "C" show "A";
    // an empty list gives -1 and shows nothing.
    int row = titles.indexOf(select);
    if (row < 0 && !titles.isEmpty())
        row = 0;
    {
        const QSignalBlocker blocker(ui->listNotes);
        // The row is set before showNote, which reads it back as the shown note's row.
        ui->listNotes->setCurrentRow(row);
    }
    // Nothing here asks about unsaved changes: callers settle them first or mean to drop them.
    showNote(row < 0 ? QString() : titles.at(row));
}

void Scrivane::showNote(const QString &title)
{
    notes::Editing &editing = *noteEditing;
    // While set, the section box change below does not count as a user change.
    editing.loading = true;
    std::optional<notes::Note> note;
    QString error;
    // An empty title loads nothing, so the window shows no note.
    if (!title.isEmpty())
        note = notes::loadNote(issueDbPath, title, &error);
    if (!error.isEmpty())
        statusBar()->showMessage(QStringLiteral("The note \"%1\" could not be read: %2").arg(title, error));
    editing.shown = note.has_value();
    // With no note, an empty one is shown, and the controls are disabled below.
    editing.note = note.value_or(notes::Note());
    editing.row = editing.shown ? ui->listNotes->currentRow() : -1;
    editing.otherChanges = false;

    ui->txtNotes->setHtml(editing.note.html);
    // The freshly loaded text counts as unchanged, so noteIsModified only sees later edits.
    ui->txtNotes->document()->setModified(false);
    ui->txtNotes->moveCursor(QTextCursor::Start);
    // The box index is the note's numeric section value.
    ui->cbNotesSection->setCurrentIndex(int(editing.note.section));
    refreshNoteAttachments();
    editing.loading = false;
    updateNoteControls();
}

void Scrivane::updateNoteControls()
{
    const bool shown = noteEditing->shown;
    // With no note shown, every editing control is disabled.
    for (QWidget *widget :
         std::initializer_list<QWidget *>{ui->txtNotes, ui->cbNotesSection, ui->listNotesAttach, ui->btNotesSave,
                                          ui->btNotesDelete, ui->btNotesPaste, ui->pushButton,
                                          ui->btNotesInsImage, ui->btNotesAttachFile, ui->btNotesExport,
                                          ui->btNotesTemplate})
        widget->setEnabled(shown);
    // The hint shows only when there are no notes at all.
    ui->lbNotesHint->setVisible(ui->listNotes->count() == 0);
}

void Scrivane::refreshNoteAttachments()
{
    ui->listNotesAttach->clear();
    const QList<notes::NoteAttachment> &attachments = noteEditing->note.attachments;
    for (int i = 0; i < attachments.size(); ++i) {
        auto *item = new QListWidgetItem(notes::attachmentLabel(attachments.at(i)), ui->listNotesAttach);
        item->setData(Qt::UserRole, i);
    }
}

bool Scrivane::noteIsModified() const
{
    // Before setUpNotes, noteEditing is null and nothing counts as modified, so an early close
    // asks nothing.
    return noteEditing && noteEditing->shown &&
           (ui->txtNotes->document()->isModified() || noteEditing->otherChanges);
}

void Scrivane::showNoteError(const QString &message)
{
    QMessageBox::warning(this, QStringLiteral("Notes"), message);
}

bool Scrivane::saveShownNote()
{
    notes::Editing &editing = *noteEditing;
    // With no note shown there is nothing to lose, so callers may go on.
    if (!editing.shown)
        return true;
    editing.note.html = ui->txtNotes->toHtml();
    // qMax maps -1 (no section chosen) to section 0.
    editing.note.section = notes::Section(qMax(0, ui->cbNotesSection->currentIndex()));
    QString error;
    if (!notes::saveNote(issueDbPath, editing.note, &error)) {
        showNoteError(QStringLiteral("The note \"%1\" was not saved: %2").arg(editing.note.title, error));
        // The modified flags stay set, so later prompts still offer the unsaved changes.
        return false;
    }
    ui->txtNotes->document()->setModified(false);
    editing.otherChanges = false;
    // The list is rebuilt from the note as it stands after saveNote.
    refreshNoteAttachments();
    statusBar()->showMessage(QStringLiteral("Note \"%1\" saved ...").arg(editing.note.title));
    return true;
}

// Returns true when the caller may replace or leave the shown note: nothing changed, the save
// worked, or the user chose to discard.
bool Scrivane::settleNoteChanges()
{
    if (!noteIsModified())
        return true;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Unsaved note"),
        QStringLiteral("The note \"%1\" has unsaved changes. Save them?").arg(noteEditing->note.title),
        QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, QMessageBox::Save);
    if (answer == QMessageBox::Save)
        return saveShownNote();
    if (answer == QMessageBox::Discard) {
        // Discard only clears the flags; the widgets keep the edits until the caller shows
        // something else.
        ui->txtNotes->document()->setModified(false);
        noteEditing->otherChanges = false;
        return true;
    }
    // Cancel, or closing the box, keeps everything and stops the caller.
    return false;
}

void Scrivane::on_listNotes_currentRowChanged(int row)
{
    notes::Editing &editing = *noteEditing;
    // Also ends the echo when the row is put back below.
    if (row == editing.row)
        return;
    if (!settleNoteChanges()) {
        const QSignalBlocker blocker(ui->listNotes);
        // Put back with signals blocked, so the list again matches the note still shown.
        ui->listNotes->setCurrentRow(editing.row);
        return;
    }
    // A failed save or a discard may have been answered; show what is stored.
    QListWidgetItem *item = ui->listNotes->item(row);
    showNote(item ? item->text() : QString());
}

void Scrivane::noteTabLeft(int index)
{
    if (!noteEditing)
        return;
    notes::Editing &editing = *noteEditing;
    const int previous = editing.lastTab;
    editing.lastTab = index;
    // Acts only when the Notes tab is being left, e.g. with Notes at index 2, a move from 2 to 0;
    // the flag ends the call made by the switch back.
    if (editing.returning || previous != noteTab || index == noteTab)
        return;
    if (!settleNoteChanges()) {
        editing.returning = true;
        // This emits currentChanged again, which reaches this function while returning is set and
        // only records the tab.
        ui->tabWidget->setCurrentIndex(noteTab);
        editing.lastTab = noteTab;
        editing.returning = false;
    }
}

void Scrivane::closeEvent(QCloseEvent *event)
{
    if (!settleNoteChanges()) {
        // Ignoring the event keeps the window open with the note unchanged; window state is saved
        // only when closing goes ahead.
        event->ignore();
        return;
    }
    saveWindowState();
    QMainWindow::closeEvent(event);
}

void Scrivane::on_btNotesNew_clicked()
{
    // Asked first because reloadNoteList below replaces the shown note without asking.
    if (!settleNoteChanges())
        return;
    bool ok = false;
    const QString title = QInputDialog::getText(this, QStringLiteral("New Note"), QStringLiteral("Title of the note:"),
                                                QLineEdit::Normal, QString(), &ok)
                              .simplified();
    if (!ok || title.isEmpty())
        return;
    QString error;
    if (!notes::createNote(issueDbPath, title, &error)) {
        showNoteError(error);
        return;
    }
    reloadNoteList(title);
    ui->txtNotes->setFocus();
}

void Scrivane::on_btNotesSave_clicked()
{
    saveShownNote();
}

void Scrivane::on_btNotesDelete_clicked()
{
    notes::Editing &editing = *noteEditing;
    if (!editing.shown)
        return;
    // Copied because reloadNoteList replaces editing.note before the status message uses the
    // title.
    const QString title = editing.note.title;
    if (QMessageBox::question(this, QStringLiteral("Delete Note"),
                              QStringLiteral("Delete the note \"%1\" with its images and attachments?").arg(title),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    if (!notes::deleteNote(issueDbPath, title, &error)) {
        showNoteError(QStringLiteral("The note \"%1\" was not deleted: %2").arg(title, error));
        return;
    }
    const int row = editing.row;
    editing.shown = false; // nothing left to ask about
    const QStringList titles = notes::noteTitles(issueDbPath);
    // Selects the note now at the deleted row, or the last one when the last was deleted: with
    // three notes and row 2 deleted, qMin(2, 1) picks the second title. With no notes left,
    // value(-1) gives an empty title.
    reloadNoteList(titles.value(qMin(row, int(titles.size()) - 1)));
    statusBar()->showMessage(QStringLiteral("Note \"%1\" deleted ...").arg(title));
}

void Scrivane::on_pushButton_clicked()
{
    if (!noteEditing->shown)
        return;
    // Clearing through a cursor marks the document modified and can be undone; nothing is stored
    // until the next save.
    QTextCursor cursor(ui->txtNotes->document());
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
}

void Scrivane::insertNoteImage(const notes::NoteImage &image)
{
    // Added to the note first, so the image lambda finds the name when the editor draws the
    // picture.
    noteEditing->note.images << image;
    QTextCursor cursor = ui->txtNotes->textCursor();
    notes::insertImage(cursor, image);
    ui->txtNotes->setTextCursor(cursor);
}

void Scrivane::pasteIntoNote()
{
    if (!noteEditing->shown)
        return;
    const QMimeData *data = QApplication::clipboard()->mimeData();
    // An image on the clipboard takes precedence over any text or HTML it also holds.
    if (data && data->hasImage()) {
        QString error;
        const auto image = notes::imageFromClipboard(qvariant_cast<QImage>(data->imageData()), &error);
        if (!image) {
            showNoteError(error);
            return;
        }
        insertNoteImage(*image);
        return;
    }
    QTextCursor cursor = ui->txtNotes->textCursor();
    notes::leaveImageFormat(cursor);
    ui->txtNotes->setTextCursor(cursor);
    ui->txtNotes->paste();
    // Pictures in pasted HTML become the note's own or go.
    notes::Note &note = noteEditing->note;
    // Pictures in the pasted HTML are handed to adoptForeignImages with an empty base path.
    note.images << notes::adoptForeignImages(ui->txtNotes->document(), QString());

    // A picture copied from another note comes with its data, so the save
    // keeps it here too.
    for (const QString &name : notes::referencedImages(ui->txtNotes->toHtml())) {
        const bool known = std::any_of(note.images.cbegin(), note.images.cend(),
                                       [&name](const notes::NoteImage &image) { return image.name == name; });
        // Known names are skipped, so no image is added twice.
        if (known)
            continue;
        if (auto stored = notes::storedImage(issueDbPath, name)) {
            note.images << *stored;
            continue;
        }
        const QImage shown =
            ui->txtNotes->document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
        QString error;
        // A picture that cannot be converted is left out without a message.
        if (auto image = notes::imageFromClipboard(shown, &error)) {
            image->name = name;
            note.images << *image;
        }
    }
}

void Scrivane::on_btNotesPaste_clicked()
{
    pasteIntoNote();
    // The button took focus; it goes back to the editor.
    ui->txtNotes->setFocus();
}

void Scrivane::on_btNotesInsImage_clicked()
{
    if (!noteEditing->shown)
        return;
    const QString file = QFileDialog::getOpenFileName(this, QStringLiteral("Insert Image"), QString(),
                                                      QStringLiteral("Images (*.png *.jpg *.jpeg *.svg)"));
    if (file.isEmpty())
        return;
    QString error;
    const auto image = notes::readImageFile(file, &error);
    if (!image) {
        showNoteError(error);
        return;
    }
    insertNoteImage(*image);
}

void Scrivane::on_btNotesAttachFile_clicked()
{
    notes::Editing &editing = *noteEditing;
    if (!editing.shown)
        return;
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Attach File"));
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    const files::FileRead read = files::readRegularFile(path, notes::kMaxFileSize);
    // A file over the limit gets its own message with its size; any other failure shows the reason
    // read gives.
    if (read.refusal.kind == files::Refusal::TooLarge) {
        showNoteError(notes::sizeLimitMessage(info.fileName(), read.refusal.size));
        return;
    }
    if (!read.ok()) {
        showNoteError(QStringLiteral("Cannot read \"%1\": %2").arg(info.fileName(), read.refusal.reason()));
        return;
    }
    notes::NoteAttachment attachment;
    attachment.name = info.fileName();
    attachment.data = read.data;
    // The attachment keeps its bytes in memory until the note is saved.
    attachment.size = attachment.data.size();
    editing.note.attachments << attachment;
    editing.otherChanges = true;
    refreshNoteAttachments();
}

void Scrivane::on_listNotesAttach_itemDoubleClicked(QListWidgetItem *item)
{
    notes::Editing &editing = *noteEditing;
    const int index = item->data(Qt::UserRole).toInt();
    if (index < 0 || index >= editing.note.attachments.size())
        return;
    const notes::NoteAttachment &attachment = editing.note.attachments.at(index);
    // A nonzero id reads the bytes from the database; otherwise the bytes held in memory are used.
    const QByteArray data =
        attachment.id != 0 ? notes::attachmentData(issueDbPath, attachment.id) : attachment.data;

    // Written under its own name (never a path from the database) into a
    // folder of its own, for the desktop to open.
    QString name = QFileInfo(attachment.name).fileName();
    // QFileInfo keeps only the last part, e.g. "../../run.sh" becomes "run.sh"; an empty name, "."
    // or ".." becomes "attachment".
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        name = QStringLiteral("attachment");
    // Each open gets a fresh numbered folder ("1", "2", …), so opening the same attachment twice
    // never overwrites a file the desktop may still hold.
    const QString folder = editing.openDir.filePath(QString::number(++editing.opened));
    QSaveFile file(QDir(folder).filePath(name));
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // no partial file to open.
    if (!editing.openDir.isValid() || !QDir().mkpath(folder) || !file.open(QIODevice::WriteOnly) ||
        file.write(data) != data.size() || !file.commit()) {
        showNoteError(QStringLiteral("Cannot open \"%1\": %2").arg(name, file.errorString()));
        return;
    }
    QDesktopServices::openUrl(QUrl::fromLocalFile(file.fileName()));
}

void Scrivane::on_cbNotesSection_currentIndexChanged(int)
{
    // Only user changes of a shown note count; showNote's own fill is skipped through loading.
    if (noteEditing && noteEditing->shown && !noteEditing->loading)
        noteEditing->otherChanges = true;
}

void Scrivane::on_btNotesExport_clicked()
{
    notes::Editing &editing = *noteEditing;
    if (!editing.shown)
        return;
    const QString htmlFilter = QStringLiteral("HTML (*.html *.htm)");
    const QString markdownFilter = QStringLiteral("Markdown (*.md)");
    QString chosenFilter;
    QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Export Note"), editing.note.title + ".html",
                                                htmlFilter + ";;" + markdownFilter, &chosenFilter);
    if (file.isEmpty())
        return;
    // A known suffix decides the format; any other, or none, takes the chosen filter and gets its
    // suffix appended, e.g. "summary.txt" with the Markdown filter becomes "summary.txt.md".
    const QString suffix = QFileInfo(file).suffix().toLower();
    bool markdown = suffix == QLatin1String("md");
    if (suffix != QLatin1String("md") && suffix != QLatin1String("html") && suffix != QLatin1String("htm")) {
        markdown = chosenFilter == markdownFilter;
        file += markdown ? QStringLiteral(".md") : QStringLiteral(".html");
    }

    // The export takes the editor's current text, unsaved edits included.
    const QString html = ui->txtNotes->toHtml();
    QString error;
    bool ok = false;
    if (markdown) {
        ok = notes::exportMarkdown(html, editing.note.images, file, &error);
    } else {
        QSaveFile out(file);
        ok = out.open(QIODevice::WriteOnly) &&
             out.write(notes::exportHtml(editing.note.title, html, editing.note.images).toUtf8()) >= 0 &&
             out.commit();
        if (!ok)
            error = out.errorString();
    }
    if (!ok) {
        showNoteError(QStringLiteral("The note was not exported to \"%1\": %2").arg(file, error));
        return;
    }
    statusBar()->showMessage(QStringLiteral("Note exported to %1 ...").arg(file));
}

void Scrivane::on_btNotesTemplate_clicked()
{
    if (!noteEditing->shown)
        return;
    const QList<notes::NoteTemplate> templates = notes::noteTemplates(notes::templateFolderSetting());
    QStringList names;
    for (const notes::NoteTemplate &noteTemplate : templates)
        names << noteTemplate.name;
    bool ok = false;
    const QString name = QInputDialog::getItem(this, QStringLiteral("Load Template"),
                                               QStringLiteral("Template to insert:"), names, 0, false, &ok);
    // Cancel, or an empty template list, leaves nothing to insert.
    const int index = names.indexOf(name);
    if (!ok || index < 0)
        return;
    QTextCursor cursor = ui->txtNotes->textCursor();
    QString error;
    if (!notes::insertTemplate(cursor, templates.at(index), &error)) {
        showNoteError(error);
        return;
    }
    ui->txtNotes->setTextCursor(cursor);
    // Pictures the template refers to are adopted relative to the template file's folder.
    noteEditing->note.images << notes::adoptForeignImages(ui->txtNotes->document(),
                                                         QFileInfo(templates.at(index).path).absolutePath());
}

void Scrivane::on_btSetNotesTemplates_clicked()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Folder of note templates"),
                                                             ui->lnSetNotesTemplates->text());
    if (folder.isEmpty())
        return;
    ui->lnSetNotesTemplates->setText(folder);
    // The setting is saved only when a folder was chosen.
    notes::setTemplateFolderSetting(folder);
}

void Scrivane::on_lnSetNotesTemplates_editingFinished()
{
    notes::setTemplateFolderSetting(ui->lnSetNotesTemplates->text().trimmed());
}

void Scrivane::closeSessionNotes()
{
    // With no notes stored there is nothing to ask.
    if (notes::noteTitles(issueDbPath).isEmpty())
        return;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Close Session"),
                    QStringLiteral("Keep the notes of this engagement, or delete them?"), QMessageBox::NoButton,
                    this);
    QPushButton *keep = box.addButton(QStringLiteral("Keep Notes"), QMessageBox::AcceptRole);
    QPushButton *remove = box.addButton(QStringLiteral("Delete Notes"), QMessageBox::DestructiveRole);
    box.setDefaultButton(keep);
    box.exec();
    // Only an explicit click on "Delete Notes" deletes; any other way out keeps the notes.
    if (box.clickedButton() != remove)
        return;
    QString error;
    if (!notes::deleteAllNotes(issueDbPath, &error)) {
        showNoteError(QStringLiteral("The notes were not deleted: ") + error);
        return;
    }
    // Cleared so the reload below shows no note over the deleted ones.
    noteEditing->shown = false;
    reloadNoteList(QString());
}
