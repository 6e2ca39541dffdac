// The Notes tab driven through the real window: notes kept across restarts,
// the unsaved-change prompt, evidence images, attachments, templates, export
// and what Close Session does with the notes.
#include "app/scrivane.h"
#include "notes/notestore.h"
#include "support/testsupport.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextFragment>
#include <QTextImageFormat>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// A relative file name shared by the window, the note store and the direct queries below.
const QString kDb = QStringLiteral("issues.db");

// Encodes a solid-colour PNG of the given size. pictureCopiedBetweenNotesIsKeptInBoth compares
// stored bytes with a second call, so equal inputs must give equal bytes.
QByteArray pngData(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// The window with the widgets of the Notes tab at hand.
struct NotesWindow
{
    // Members are initialised in declaration order, so window must stay first: every widget
    // pointer below is looked up inside it.
    Scrivane window;
    QListWidget *list = widget<QListWidget>(window, "listNotes");
    QTextEdit *text = widget<QTextEdit>(window, "txtNotes");
    QComboBox *section = widget<QComboBox>(window, "cbNotesSection");
    QListWidget *attachments = widget<QListWidget>(window, "listNotesAttach");
    QTabWidget *tabs = widget<QTabWidget>(window, "tabWidget");

    // Titles in the order the list shows them.
    QStringList titles() const
    {
        QStringList result;
        for (int i = 0; i < list->count(); ++i)
            result << list->item(i)->text();
        return result;
    }
    // Finds the button by object name and clicks it.
    void click(const char *button) { widget<QPushButton>(window, button)->click(); }
    void showTab() { tabs->setCurrentWidget(widget<QWidget>(window, "Notes")); }

    // `then` answers the next dialog, if the title brings one.
    void newNote(const QString &title, std::function<void()> then = {})
    {
        answerNextModal([title, then](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            QVERIFY(dialog);
            // then runs before the title is accepted, so it can set up the answer to a message box
            // that the accepted title brings, such as the duplicate-title message.
            if (then)
                then();
            dialog->setTextValue(title);
            dialog->accept();
        });
        click("btNotesNew");
    }
    // Presses the button and picks `path` in the file dialog it opens.
    void chooseFile(const char *button, const QString &path)
    {
        answerNextModal([path](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            dialog->selectFile(path);
            // QFileDialog::accept() is protected, so it is called through QDialog, where accept()
            // is public.
            static_cast<QDialog *>(dialog)->accept();
        });
        click(button);
    }
};

// Answers the next message box with `button` and keeps its text.
void answerBox(QMessageBox::StandardButton button, QString *text)
{
    answerNextModal([button, text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        *text = box->text();
        box->button(button)->click();
    });
}

QString storedHtml(const QString &title)
{
    // A missing note gives an empty string, because value() returns a default for a missing row or
    // column.
    return queryRows(kDb, "SELECT html FROM notes WHERE title = ?", {title}).value(0).value(0);
}

QList<QTextImageFormat> imagesOf(QTextDocument *document)
{
    QList<QTextImageFormat> images;
    // Walks every fragment of every block in document order; an inline picture is a fragment whose
    // char format is an image format.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            if (it.fragment().charFormat().isImageFormat())
                images << it.fragment().charFormat().toImageFormat();
        }
    }
    return images;
}

// Collects the URLs that QDesktopServices is asked to open while this object is registered as the
// handler, so no external program is started.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // The name must match the slot name given to setUrlHandler.
    void openUrl(const QUrl &url) { urls << url; }
};

} // namespace

class TestNotesTab : public QObject
{
    Q_OBJECT

private slots:
    // init() runs before every test function. It makes any "No matching signal" warning fail the
    // test, the warning given when a slot named for auto-connection finds no signal.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    void createEditSaveAndReloadAfterRestart()
    {
        WorkDir dir;
        {
            // The braces end this window before the second one is built, so the second one sees
            // only what the first one stored.
            NotesWindow w;
            auto *hint = widget<QLabel>(w.window, "lbNotesHint");
            // With no notes, the hint is shown and both the editor and Save are disabled.
            QVERIFY(!hint->isHidden());
            QVERIFY(w.text->toPlainText().isEmpty()); // no placeholder text
            QVERIFY(!w.text->isEnabled());
            QVERIFY(!widget<QPushButton>(w.window, "btNotesSave")->isEnabled());

            w.newNote("Kickoff");
            QCOMPARE(w.titles(), QStringList({"Kickoff"}));
            QVERIFY(hint->isHidden());
            QVERIFY(w.text->isEnabled());
            QCOMPARE(w.section->currentText(), QStringLiteral("None"));

            // The window must be shown and active for key clicks and the Ctrl+B shortcut to reach
            // the editor.
            w.window.show();
            QVERIFY(QTest::qWaitForWindowActive(&w.window));
            w.showTab();
            w.text->setFocus();
            QTest::keyClicks(w.text, "Scope agreed with ");
            // Ctrl+B turns bold on, so "ACME" is typed in bold; the reloaded window checks this
            // further down.
            QTest::keyClick(w.text, Qt::Key_B, Qt::ControlModifier);
            QTest::keyClicks(w.text, "ACME");
            // Methodology sits at combo index 2, and that number is what the notes table stores
            // for the section.
            QCOMPARE(w.section->count(), 4);
            QCOMPARE(w.section->itemText(1), QStringLiteral("Executive summary"));
            w.section->setCurrentText("Methodology");

            w.click("btNotesSave");
            QCOMPARE(notes::loadNote(kDb, "Kickoff")->section, notes::Section::Methodology);

            // A second note of the same title is refused with a message.
            QString message;
            // The then callback prepares the answer to the message shown after the duplicate title
            // is accepted; the list must stay unchanged.
            w.newNote("Kickoff", [&message] { answerBox(QMessageBox::Ok, &message); });
            QCOMPARE(message, QStringLiteral("A note named \"Kickoff\" already exists."));
            QCOMPARE(w.titles(), QStringList({"Kickoff"}));

            w.newNote("Day 2");
            QCOMPARE(w.titles(), QStringList({"Kickoff", "Day 2"}));
            // A newly created note becomes the current row and starts empty.
            QCOMPARE(w.list->currentRow(), 1);
            QVERIFY(w.text->toPlainText().isEmpty());
        }
        NotesWindow w;
        QCOMPARE(w.titles(), QStringList({"Kickoff", "Day 2"}));
        // After the restart the first note is selected and its text and section are restored.
        QCOMPARE(w.list->currentRow(), 0);
        QCOMPARE(w.text->toPlainText(), QStringLiteral("Scope agreed with ACME"));
        QCOMPARE(w.section->currentText(), QStringLiteral("Methodology"));
        QTextCursor cursor(w.text->document());
        cursor.movePosition(QTextCursor::End);
        // At the end of the document, the cursor takes the format of the last character, the bold
        // "ACME".
        QCOMPARE(cursor.charFormat().fontWeight(), int(QFont::Bold)); // the shortcut's bold
        // The section is stored as its number: Methodology is "2".
        QCOMPARE(queryRows(kDb, "SELECT section FROM notes WHERE title = 'Kickoff'").value(0).value(0),
                 QStringLiteral("2"));
    }

    void unsavedChangePrompt_data()
    {
        QTest::addColumn<QString>("leave");
        QTest::addColumn<int>("answer");
        // Nine rows in all: three ways of leaving the note, each with Save, Discard and Cancel.
        for (const char *leave : {"other note", "other tab", "close window"}) {
            QTest::addRow("%s, save", leave) << leave << int(QMessageBox::Save);
            QTest::addRow("%s, discard", leave) << leave << int(QMessageBox::Discard);
            QTest::addRow("%s, cancel", leave) << leave << int(QMessageBox::Cancel);
        }
    }
    void unsavedChangePrompt()
    {
        QFETCH(QString, leave);
        QFETCH(int, answer);
        WorkDir dir;
        createIssueDb();
        QVERIFY(notes::createNote(kDb, "Alpha"));
        QVERIFY(notes::createNote(kDb, "Beta"));
        NotesWindow w;
        w.showTab();
        QCOMPARE(w.list->currentRow(), 0);
        // Typing into Alpha, the note shown first, leaves it with an unsaved change.
        QTest::keyClicks(w.text, "typed");

        QString prompt;
        // The answer is set up before the step that brings the prompt.
        answerBox(QMessageBox::StandardButton(answer), &prompt);
        bool left = false;
        if (leave == "other note") {
            w.list->setCurrentRow(1);
            // Leaving counts only if the selection actually moved; after Cancel it stays on row 0.
            left = w.list->currentRow() == 1;
        } else if (leave == "other tab") {
            w.tabs->setCurrentIndex(0);
            left = w.tabs->currentIndex() == 0;
        } else {
            // close() returns false when the close is refused, which is how Cancel shows up here.
            left = w.window.close();
        }
        QCOMPARE(prompt, QStringLiteral("The note \"Alpha\" has unsaved changes. Save them?"));
        QCOMPARE(left, answer != QMessageBox::Cancel);
        // Only Save writes "typed" to the database; Discard and Cancel leave the stored HTML
        // without it.
        QCOMPARE(storedHtml("Alpha").contains("typed"), answer == QMessageBox::Save);
        if (answer == QMessageBox::Cancel) {
            QCOMPARE(w.list->currentRow(), 0);
            QCOMPARE(w.text->toPlainText(), QStringLiteral("typed"));
        } else if (leave == "other note") {
            // Beta was created empty, so an empty editor shows that Beta is displayed.
            QVERIFY(w.text->toPlainText().isEmpty()); // Beta shown
        }

        // Once saved, there is nothing left to ask about.
        if (answer == QMessageBox::Save) {
            bool prompted = false;
            // Any modal that does appear is recorded and dismissed with Discard, so the check
            // can't hang.
            answerNextModal(
                [&prompted](QWidget *modal) {
                    prompted = true;
                    if (auto *box = qobject_cast<QMessageBox *>(modal))
                        box->button(QMessageBox::Discard)->click();
                },
                500);
            // In the "other tab" case the Notes tab is no longer current, so it is shown again
            // before switching away.
            w.showTab();
            w.tabs->setCurrentIndex(1);
            // Waits so that a prompt from the tab switch has time to appear before prompted is
            // checked.
            QTest::qWait(600);
            QVERIFY(!prompted);
        }
    }

    void deleteAsksFirst()
    {
        WorkDir dir;
        createIssueDb();
        QVERIFY(notes::createNote(kDb, "Alpha"));
        QVERIFY(notes::createNote(kDb, "Beta"));
        NotesWindow w;
        QString question;
        // Answering No must leave both notes in place.
        answerBox(QMessageBox::No, &question);
        w.click("btNotesDelete");
        QCOMPARE(question, QStringLiteral("Delete the note \"Alpha\" with its images and attachments?"));
        QCOMPARE(w.titles(), QStringList({"Alpha", "Beta"}));

        answerBox(QMessageBox::Yes, &question);
        w.click("btNotesDelete");
        QCOMPARE(w.titles(), QStringList({"Beta"}));
        QCOMPARE(notes::noteTitles(kDb), QStringList({"Beta"}));
        // After a deletion the remaining note is selected.
        QCOMPARE(w.list->currentRow(), 0);

        answerBox(QMessageBox::Yes, &question);
        w.click("btNotesDelete");
        // Deleting the last note brings back the empty state: the hint is shown and the editor is
        // disabled.
        QVERIFY(w.titles().isEmpty());
        QVERIFY(!widget<QLabel>(w.window, "lbNotesHint")->isHidden());
        QVERIFY(!w.text->isEnabled());
    }

    void imagesFromFileAndClipboard()
    {
        WorkDir dir;
        const QByteArray shot = pngData(1600, 900);
        writeFile(dir.filePath("shot.png"), shot);
        QString imageName;
        {
            NotesWindow w;
            w.newNote("Evidence");
            w.showTab();
            QTest::keyClicks(w.text, "Login page: ");
            w.chooseFile("btNotesInsImage", dir.filePath("shot.png"));
            QList<QTextImageFormat> images = imagesOf(w.text->document());
            QCOMPARE(images.size(), 1);
            // The name is kept to find this picture's stored bytes and, after the restart, its
            // resource.
            imageName = images.at(0).name();
            // It is shown at width 640 with the ratio kept: 900 * 640 / 1600 = 360.
            QCOMPARE(images.at(0).width(), 640.0); // shown scaled
            QCOMPARE(images.at(0).height(), 360.0);

            QImage copied(300, 200, QImage::Format_RGB32);
            copied.fill(Qt::yellow);
            QApplication::clipboard()->setImage(copied);
            // With a picture on the clipboard, Ctrl+V inserts it as a second picture.
            QTest::keyClick(w.text, Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(imagesOf(w.text->document()).size(), 2);

            // Plain text from the clipboard goes in as text.
            QApplication::clipboard()->setText(" <b>typed</b>");
            w.click("btNotesPaste");
            // The markup is inserted as literal characters, not interpreted.
            QVERIFY(w.text->toPlainText().endsWith(" <b>typed</b>"));
            w.click("btNotesSave");
        }
        // Removing the file shows that the reload below depends only on what the database holds.
        QFile::remove(dir.filePath("shot.png")); // stored inside, not linked

        const auto rows = queryRows(kDb, "SELECT name, mime FROM note_images ORDER BY mime, name");
        // One row per picture: the file picture and the clipboard picture.
        QCOMPARE(rows.size(), 2);
        const auto stored = notes::loadNote(kDb, "Evidence");
        QVERIFY(stored);
        QMap<QString, QByteArray> data;
        for (const notes::NoteImage &image : stored->images)
            data.insert(image.name, image.data);
        // The stored bytes equal the file's bytes, not the scaled display.
        QCOMPARE(data.value(imageName), shot); // byte for byte, full resolution

        NotesWindow w;
        const QList<QTextImageFormat> images = imagesOf(w.text->document());
        QCOMPARE(images.size(), 2);
        for (const QTextImageFormat &format : images) {
            const QImage shown =
                w.text->document()->resource(QTextDocument::ImageResource, QUrl(format.name())).value<QImage>();
            QVERIFY2(!shown.isNull(), qPrintable(format.name()));
            // Each reloaded resource has its full size: 1600x900 for the file picture and 300x200
            // for the clipboard one.
            QCOMPARE(shown.size(), format.name() == imageName ? QSize(1600, 900) : QSize(300, 200));
        }
    }

    // A stored note named files of this machine in its HTML and in its SVG
    // picture, and the editor drew them (a FIFO style sheet froze it): the
    // editor draws the note from its own bytes only.
    void editorDrawsNoFileANoteNames()
    {
        WorkDir dir;
        // A colour expected nowhere else in the editor, so any pixel of it means leak.png was
        // drawn.
        const QColor leakColour(0x12, 0xab, 0x34);
        QImage leak(120, 80, QImage::Format_RGB32);
        leak.fill(leakColour);
        QVERIFY(leak.save(dir.filePath("leak.png")));
        // A FIFO with no writer blocks anyone who opens it for reading, so a window that read the
        // linked style sheet would not get past loading.
        QCOMPARE(::mkfifo("fifo", 0600), 0);
        const QByteArray leakPath = QFile::encodeName(dir.filePath("leak.png"));
        const QByteArray svg =
            "<svg xmlns=\"http:/" "/www.w3.org/2000/svg\" xmlns:xlink=\"http:/" "/www.w3.org/1999/xlink\" "
            "width=\"120\" height=\"80\"><rect width=\"120\" height=\"80\" fill=\"white\"/>"
            "<image width=\"120\" height=\"80\" xlink:href=\"" + leakPath + "\"/></svg>";
        {
            NotesWindow w;
            // The window creates the note and is closed; the note is then altered directly in the
            // database.
            w.newNote("Hostile");
        }
        auto note = *notes::loadNote(kDb, "Hostile");
        note.images << notes::NoteImage{QStringLiteral("note-image:diagram"), svg, QStringLiteral("image/svg+xml")};
        // Besides the note's own SVG, the HTML links a style sheet at the FIFO and an img that
        // names leak.png directly.
        note.html = "<html><head><link rel=\"stylesheet\" href=\"" + dir.filePath("fifo") +
                    "\"></head><body><p>Shown</p><p><img src=\"note-image:diagram\"/></p>"
                    "<p><img src=\"" + QString::fromLocal8Bit(leakPath) + "\"/></p></body></html>";
        QVERIFY(notes::saveNote(kDb, note));

        NotesWindow w;
        QCOMPARE(w.titles(), QStringList({"Hostile"}));
        // Getting here shows that loading did not block on the FIFO.
        QVERIFY(w.text->toPlainText().startsWith("Shown"));
        w.window.show();
        w.showTab();
        QVERIFY(QTest::qWaitForWindowExposed(&w.window));
        const QImage diagram =
            w.text->document()->resource(QTextDocument::ImageResource, QUrl("note-image:diagram")).value<QImage>();
        // The SVG still renders at its declared size from its stored bytes.
        QCOMPARE(diagram.size(), QSize(120, 80));
        // Every pixel of the editor viewport is compared; the first one in the leak.png colour
        // fails with its coordinates.
        const QImage shown = w.text->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                QVERIFY2(shown.pixelColor(x, y) != leakColour, qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
        }
    }

    void pictureCopiedBetweenNotesIsKeptInBoth()
    {
        WorkDir dir;
        writeFile(dir.filePath("shot.png"), pngData(50, 40));
        {
            NotesWindow w;
            w.newNote("First");
            w.chooseFile("btNotesInsImage", dir.filePath("shot.png"));
            w.click("btNotesSave");
            // The whole of First, picture included, is copied and pasted into Second, which must
            // then store its own copy of the picture.
            w.text->selectAll();
            w.text->copy();
            w.newNote("Second");
            w.click("btNotesPaste");
            QCOMPARE(imagesOf(w.text->document()).size(), 1);
            w.click("btNotesSave");
        }
        const auto second = notes::loadNote(kDb, "Second");
        QVERIFY(second);
        QCOMPARE(second->images.size(), 1);
        QCOMPARE(second->images.at(0).data, pngData(50, 40));
        // Second's HTML refers to exactly one picture: the one stored with it.
        QCOMPARE(notes::referencedImages(second->html), QStringList({second->images.at(0).name}));
    }

    void attachmentRoundTrip()
    {
        WorkDir dir;
        QByteArray content;
        // 25,600 bytes cycling through 0..255 one hundred times, so any change to any byte value
        // would show in the comparison below.
        for (int i = 0; i < 100 * 256; ++i)
            content.append(char(i % 256));
        writeFile(dir.filePath("capture.pcap"), content);
        {
            NotesWindow w;
            w.newNote("Traffic");
            w.chooseFile("btNotesAttachFile", dir.filePath("capture.pcap"));
            QCOMPARE(w.attachments->count(), 1);
            QCOMPARE(w.attachments->item(0)->text(),
                     QStringLiteral("capture.pcap (%1)").arg(QLocale().formattedDataSize(content.size())));
            w.click("btNotesSave");
        }
        // Removing the original shows that the file opened later comes from the database.
        QFile::remove(dir.filePath("capture.pcap"));

        NotesWindow w;
        QCOMPARE(w.attachments->count(), 1);
        UrlCatcher catcher;
        // The handler is registered only around the double-click, so just that URL is caught.
        QDesktopServices::setUrlHandler("file", &catcher, "openUrl");
        emit w.attachments->itemDoubleClicked(w.attachments->item(0));
        QDesktopServices::unsetUrlHandler("file");
        QCOMPARE(catcher.urls.size(), 1);
        QVERIFY(catcher.urls.at(0).isLocalFile());
        // The opened file is a copy with the original name and identical bytes.
        QCOMPARE(QFileInfo(catcher.urls.at(0).toLocalFile()).fileName(), QStringLiteral("capture.pcap"));
        QFile opened(catcher.urls.at(0).toLocalFile());
        QVERIFY(opened.open(QIODevice::ReadOnly));
        QCOMPARE(opened.readAll(), content);

        // Delete takes it off; the save removes it from the database.
        w.attachments->setCurrentRow(0);
        QString question;
        answerBox(QMessageBox::Yes, &question);
        // The list carries one action, bound to the Delete key; triggering it directly removes the
        // selected attachment after the Yes answer.
        QCOMPARE(w.attachments->actions().size(), 1);
        QCOMPARE(w.attachments->actions().at(0)->shortcut(), QKeySequence(QKeySequence::Delete));
        w.attachments->actions().at(0)->trigger();
        QCOMPARE(question, QStringLiteral("Remove the attachment \"capture.pcap\" from the note?"));
        QCOMPARE(w.attachments->count(), 0);
        w.click("btNotesSave");
        // Only the save removes the row from note_attachments.
        QCOMPARE(queryRows(kDb, "SELECT COUNT(*) FROM note_attachments").value(0).value(0), QStringLiteral("0"));
    }

    void sizeLimit_data()
    {
        // The same size limit is checked for attachments and for images.
        QTest::addColumn<QByteArray>("button");
        QTest::newRow("attachment") << QByteArray("btNotesAttachFile");
        QTest::newRow("image") << QByteArray("btNotesInsImage");
    }
    void sizeLimit()
    {
        QFETCH(QByteArray, button);
        WorkDir dir;
        QFile big(dir.filePath("huge.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(pngData(10, 10));
        // A valid PNG header padded to 20 * 1024 * 1024 + 1 = 20,971,521 bytes, one byte over the
        // limit.
        QVERIFY(big.resize(20 * 1024 * 1024 + 1));
        big.close();

        NotesWindow w;
        w.newNote("Big");
        QString message;
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            dialog->selectFile(big.fileName());
            // The message box appears only after the file dialog is accepted, so its answer is set
            // up first.
            answerBox(QMessageBox::Ok, &message);
            static_cast<QDialog *>(dialog)->accept();
        });
        w.click(button.constData());
        // QTRY_COMPARE retries for a while, as the message may come after the click returns.
        QTRY_COMPARE(message, QStringLiteral("\"huge.png\" is 20.0 MB; images and attachments of a note may be at "
                                             "most 20 MB."));
        // The refused file adds neither an attachment nor a picture.
        QCOMPARE(w.attachments->count(), 0);
        QVERIFY(imagesOf(w.text->document()).isEmpty());
    }

    void templates()
    {
        WorkDir dir;
        QVERIFY(QDir().mkdir("mine"));
        writeFile(dir.filePath("mine/Retest.md"), "## Retest\n\nFixed: **yes**\n");
        NotesWindow w;
        auto *folder = widget<QLineEdit>(w.window, "lnSetNotesTemplates");
        folder->setText(dir.filePath("mine"));
        // The setting is saved on editingFinished, which is emitted directly here.
        emit folder->editingFinished();
        QCOMPARE(QSettings().value("notes/templateFolder").toString(), dir.filePath("mine"));

        w.newNote("Report parts");
        QStringList offered;
        const auto pick = [&](const QString &name) {
            answerNextModal([&offered, name](QWidget *modal) {
                auto *dialog = qobject_cast<QInputDialog *>(modal);
                QVERIFY(dialog);
                offered = dialog->comboBoxItems();
                dialog->setTextValue(name);
                dialog->accept();
            });
            w.click("btNotesTemplate");
        };
        pick("Retest");
        // The four built-in templates come first, followed by the base name of each file in the
        // folder.
        QCOMPARE(offered, QStringList({"Executive summary", "Methodology", "Scope and limitations",
                                       "Finding evidence", "Retest"}));
        // The Markdown is converted on insertion: the heading and the bold "yes" become formatted
        // text, leaving "Retest\nFixed: yes" as plain text.
        QVERIFY2(w.text->toPlainText().startsWith("Retest\nFixed: yes"), qPrintable(w.text->toPlainText()));
        pick("Finding evidence");
        QVERIFY(w.text->toPlainText().contains("Steps to reproduce"));
        // Inserting a template marks the note as modified.
        QVERIFY(w.text->document()->isModified());
    }

    void exportOffersHtmlAndMarkdown_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::newRow("html") << "note.html";
        QTest::newRow("markdown") << "note.md";
    }
    void exportOffersHtmlAndMarkdown()
    {
        QFETCH(QString, fileName);
        WorkDir dir;
        NotesWindow w;
        w.newNote("Evidence");
        // Typed as keystrokes, the markup is plain text, so the HTML export must escape it.
        QTest::keyClicks(w.text, "<script>alert(1)</script>");
        QStringList filters;
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            filters = dialog->nameFilters();
            // The name goes into the dialog's name field: selectFile() loses a
            // race with the suggested name once the folder is read.
            auto *name = dialog->findChild<QLineEdit *>("fileNameEdit");
            QVERIFY(name);
            name->setText(dir.filePath(fileName));
            static_cast<QDialog *>(dialog)->accept();
        });
        w.click("btNotesExport");
        // Both formats are offered, HTML first.
        QCOMPARE(filters, QStringList({"HTML (*.html *.htm)", "Markdown (*.md)"}));
        const QString written = readFile(dir.filePath(fileName));
        if (fileName.endsWith(".html")) {
            QVERIFY2(written.contains("&lt;script&gt;alert(1)&lt;/script&gt;"), qPrintable(written));
            QVERIFY(!written.contains("<script"));
        } else {
            // Markdown keeps the text; only its presence is checked.
            QVERIFY2(written.contains("alert(1)"), qPrintable(written));
        }
    }

    void closeSessionKeepsOrDeletesNotes_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QStringList>("remaining");
        // Keep leaves Alpha in place; Delete removes every note.
        QTest::newRow("keep") << "Keep Notes" << QStringList{"Alpha"};
        QTest::newRow("delete") << "Delete Notes" << QStringList{};
    }
    void closeSessionKeepsOrDeletesNotes()
    {
        QFETCH(QString, choice);
        QFETCH(QStringList, remaining);
        WorkDir dir;
        createIssueDb();
        QVERIFY(notes::createNote(kDb, "Alpha"));
        NotesWindow w;
        QString question;
        answerNextModal([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            question = box->text();
            // The buttons are found by their text, so whichever one matches choice is pressed.
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == choice)
                    button->click();
            }
        });
        w.click("btViewerSessClose");
        QCOMPARE(question, QStringLiteral("Keep the notes of this engagement, or delete them?"));
        QCOMPARE(w.titles(), remaining);
        // The list and the database must agree after the choice.
        QCOMPARE(notes::noteTitles(kDb), remaining);
    }
};

QTEST_MAIN(TestNotesTab)
#include "tst_notestab.moc"
