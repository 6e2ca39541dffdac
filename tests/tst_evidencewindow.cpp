// A finding's evidence in the Editor: pictures from a file and the clipboard
// and typed texts attached, reordered, captioned and removed, and read back by
// a new window; refusals that store nothing; Remove Selected taking the
// attachments with their finding.
#include "app/scrivane.h"
#include "store/attachments.h"
#include "store/database.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTreeWidget>

using namespace testsupport;
using namespace editorsupport;

namespace {

// The one finding most tests add to the Selection and find again by this title, both in the
// Viewer's second column and in the attachments store.
const QString kTitle = QStringLiteral("Weak TLS");

// Opens `title` of the Selection in the Editor, as Edit Selected does.
void edit(Scrivane &window, const QString &title)
{
    // Walks the Viewer's top-level rows and matches column 1 exactly. The row is made current
    // before the click because Edit Selected acts on the current row, not on a clicked one.
    auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->text(1) == title) {
            tree->setCurrentItem(tree->topLevelItem(i));
            widget<QPushButton>(window, "btViewerEditSel")->click();
            return;
        }
    }
    // Reached only when no row has the title. The test is marked failed, but only this helper
    // returns; the caller goes on to its own checks.
    QFAIL(qPrintable("no viewer row " + title));
}

// The evidence list of the finding the Editor shows, its dialog opened.
QListWidget *openEvidence(Scrivane &window)
{
    // A disabled button means the Editor's title is no finding of the Selection (see the "Not
    // selected" check), so callers get null and stop on QVERIFY(list).
    auto *button = widget<QPushButton>(window, "btEdtEvidence");
    if (!button->isEnabled())
        return nullptr;
    button->click();
    // Looked up by name after the click, so this is the list the dialog has just filled for the
    // finding.
    return widget<QListWidget>(window, "lstEdtAttachments");
}

// A short form for the many named-button clicks below.
QPushButton *button(Scrivane &window, const char *name)
{
    return widget<QPushButton>(window, name);
}

QList<store::Attachment> stored(const QString &title)
{
    // A separate connection on each call reads what the window has already written to issues.db,
    // apart from the window's own state. value_or makes a failed read look like an empty list.
    store::Connection connection(QStringLiteral("issues.db"));
    return store::AttachmentRows(connection.database(), store::FindingTable::Selected)
        .of(title)
        .value_or(QList<store::Attachment>());
}

QStringList captions(const QList<store::Attachment> &attachments)
{
    // Keeps the stored order, so comparing this list checks both the captions and the order at
    // once.
    QStringList result;
    for (const store::Attachment &attachment : attachments)
        result << attachment.caption;
    return result;
}

QByteArray pngBytes(const QColor &colour, const QSize &size)
{
    // A solid picture in a fixed format. The encoded bytes are later compared byte for byte with
    // what the store keeps, so any recoding by the store would show.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void chooseFile(const QString &path)
{
    // Set up before the click that opens the file dialog; the handler receives that dialog as
    // `modal`.
    answerNextModal([path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        dialog->selectFile(path);
        // QFileDialog::accept is protected, so the call goes through QDialog's public accept. The
        // virtual override still runs.
        static_cast<QDialog *>(dialog)->accept();
    });
}

void typeText(const QString &caption, const QString &text)
{
    // Fills the text dialog's caption and body by their object names, then confirms with its OK
    // button, as a user would.
    answerNextModal([caption, text](QWidget *modal) {
        auto *line = modal->findChild<QLineEdit *>("lnEdtTextCaption");
        auto *body = modal->findChild<QPlainTextEdit *>("txtEdtTextBody");
        QVERIFY(line && body);
        line->setText(caption);
        body->setPlainText(text);
        // Takes the first button box under the dialog, which is expected to hold its OK button.
        modal->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
}

// Answers the next message box with `answer`, keeping its text.
void answerBox(QMessageBox::StandardButton answer, QString *text)
{
    // `text` is written only when the box appears, so the caller reads it after the click that
    // raises the box.
    answerNextModal([answer, text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        *text = box->text();
        box->button(answer)->click();
    });
}

void addFinding(const QString &title)
{
    // Only the title varies between calls, so findings are told apart by title alone.
    insertRow("selected", {title, "d", "", "", "High", "7.5", "", "10.0.0.1 :443/tcp"});
}

} // namespace

// Drives a real main window on issues.db in a working folder made for each test. Dialogs are
// answered through answerNextModal, and both the widgets and the stored attachment rows are
// checked.
class TestEvidenceWindow : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. It turns the warning Qt's connectSlotsByName gives for an on_ slot
    // with no matching signal into a failure, so a renamed widget cannot silently lose its
    // handler.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Everything the dialog does is stored as it happens: a new window shows
    // the evidence in the order and with the captions it was left in, the
    // picture file's and the text's bytes unchanged.
    void attachReorderCaptionRemoveAndRestart()
    {
        WorkDir dir;
        createIssueDb();
        addFinding(kTitle);
        // A 12 by 8 red picture, written as a file and compared later with the stored bytes.
        const QByteArray png = pngBytes(Qt::red, QSize(12, 8));
        writeFile(dir.filePath("shot.png"), png);
        QImage screenshot(20, 10, QImage::Format_RGB32);
        screenshot.fill(Qt::blue);
        // Holds a non-ASCII letter, a tab and an empty line, so the later comparison with its
        // UTF-8 bytes shows the text is kept unchanged.
        const QString text = QStringLiteral("GET /ä HTTP/1.1\nHost: x\n\n\tHTTP/1.1 200 OK\n");
        // Filled before the first window is destroyed, then compared with what the second window
        // reads back.
        QList<store::Attachment> left;
        {
            // This window lives only inside the block, so the second window can get the evidence
            // only from the database.
            Scrivane window;
            // A title of no finding of the Selection has no evidence.
            widget<QLineEdit>(window, "lnEdtTitle")->setText("Not selected");
            QVERIFY(!button(window, "btEdtEvidence")->isEnabled());
            edit(window, kTitle);
            QListWidget *list = openEvidence(window);
            QVERIFY(list);
            QCOMPARE(list->count(), 0);

            chooseFile(dir.filePath("shot.png"));
            button(window, "btEdtAttachPicture")->click();
            // Waits, since the file arrives through a dialog. The clipboard paste below is checked
            // at once.
            QTRY_COMPARE(list->count(), 1);
            QGuiApplication::clipboard()->setImage(screenshot);
            button(window, "btEdtPasteScreenshot")->click();
            QCOMPARE(list->count(), 2);
            typeText("Request", text);
            button(window, "btEdtAddText")->click();
            QTRY_COMPARE(list->count(), 3);
            typeText("Scratch", "to be removed");
            button(window, "btEdtAddText")->click();
            QTRY_COMPARE(list->count(), 4);
            QCOMPARE(button(window, "btEdtEvidence")->text(), QStringLiteral("Evidence (4)…"));

            // The text moves to the front, two steps up.
            list->setCurrentRow(2);
            button(window, "btEdtAttachmentUp")->click();
            button(window, "btEdtAttachmentUp")->click();
            // After the adds the order is shot, pasted, Request, Scratch. Row 2 moved up twice
            // gives Request, shot, pasted, Scratch, with Request current at row 0, where Up is
            // disabled.
            QCOMPARE(list->currentRow(), 0);
            QVERIFY(!button(window, "btEdtAttachmentUp")->isEnabled());
            list->setCurrentRow(1);
            // Row 1 (shot) moved down gives Request, pasted, shot, Scratch. That is why the checks
            // below find empty captions at 1 and 2, and the file name at 2.
            button(window, "btEdtAttachmentDown")->click();
            QCOMPARE(captions(stored(kTitle)), QStringList({"Request", "", "", "Scratch"}));
            QCOMPARE(stored(kTitle).at(1).name, QString()); // the pasted one
            QCOMPARE(stored(kTitle).at(2).name, QStringLiteral("shot.png"));

            // The caption is edited in the list, as F2 does.
            list->setCurrentRow(2);
            // Opens the list's own item editor. findChild then finds its line edit, which exists
            // only while editing.
            list->editItem(list->currentItem());
            auto *editor = list->findChild<QLineEdit *>();
            QVERIFY(editor);
            QCOMPARE(editor->text(), QString()); // the caption alone, without the kind
            editor->setText("Login page");
            // Return commits the edit. The store is polled because the write follows the commit.
            QTest::keyClick(editor, Qt::Key_Return);
            QTRY_COMPARE(stored(kTitle).at(2).caption, QStringLiteral("Login page"));
            // The list item shows the caption followed by the kind. The editor above showed the
            // caption alone.
            QCOMPARE(list->item(2)->text(), QStringLiteral("Login page (picture)"));

            // Removing asks first; No keeps it.
            list->setCurrentRow(3);
            // Row 3 is Scratch. No leaves four attachments and keeps the row current, so Yes then
            // removes the same one, leaving three.
            for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
                QString asked;
                answerBox(answer, &asked);
                button(window, "btEdtRemoveAttachment")->click();
                QVERIFY2(asked.contains("\"Scratch\""), qPrintable(asked));
                QCOMPARE(stored(kTitle).size(), answer == QMessageBox::No ? 4 : 3);
            }
            QCOMPARE(list->count(), 3);
            QCOMPARE(button(window, "btEdtEvidence")->text(), QStringLiteral("Evidence (3)…"));
            left = stored(kTitle);
        }

        Scrivane window;
        edit(window, kTitle);
        QCOMPARE(button(window, "btEdtEvidence")->text(), QStringLiteral("Evidence (3)…"));
        QListWidget *list = openEvidence(window);
        QVERIFY(list);
        // An empty caption is listed as "(no caption)".
        QCOMPARE(itemTexts(list),
                 QStringList({"Request (text)", "(no caption) (picture)", "Login page (picture)"}));
        const QList<store::Attachment> now = stored(kTitle);
        QCOMPARE(now, left);
        QCOMPARE(now.at(0).data, text.toUtf8());
        QCOMPARE(now.at(2).data, png);
        // The pasted image is stored as PNG. Decoding it and converting to the original format
        // must give back the clipboard image.
        const QImage pasted = QImage::fromData(now.at(1).data, "PNG");
        QCOMPARE(pasted.convertToFormat(QImage::Format_RGB32), screenshot);
        QVERIFY(!list->item(2)->icon().isNull()); // a thumbnail for pictures
    }

    // Each refusal names its reason in a message box and stores nothing.
    void refusedEvidenceStoresNothing_data()
    {
        QTest::addColumn<QString>("source"); // "file" or "clipboard"
        QTest::addColumn<QString>("message");
        QTest::newRow("too large") << "file"
                                   << "may be at most 20 MB";
        QTest::newRow("not a picture") << "file"
                                       << "is not a PNG, JPEG or SVG picture";
        QTest::newRow("clipboard without picture") << "clipboard"
                                                   << "The clipboard holds no picture.";
    }

    void refusedEvidenceStoresNothing()
    {
        QFETCH(QString, source);
        QFETCH(QString, message);
        WorkDir dir;
        createIssueDb();
        addFinding(kTitle);
        const QString path = dir.filePath("shot.png");
        // The data tag picks the file. "too large" is a real PNG head grown by QFile::resize,
        // which pads with zero bytes, to one byte over the limit. The other rows get HTML.
        if (QByteArray(QTest::currentDataTag()) == "too large") {
            // A real PNG at its head, then more than the limit.
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pngBytes(Qt::red, QSize(4, 4)));
            QVERIFY(file.resize(store::kAttachmentLimit + 1));
        } else {
            writeFile(path, "<html>not a picture</html>");
        }
        // Text only on the clipboard, so a paste finds no picture.
        QGuiApplication::clipboard()->setText("only text");

        Scrivane window;
        edit(window, kTitle);
        QListWidget *list = openEvidence(window);
        QVERIFY(list);
        QString said;
        if (source == "file")
            chooseFile(path);
        // The answers are set in the order the click opens the windows: the file dialog first,
        // then the refusal's message box.
        answerBox(QMessageBox::Ok, &said);
        button(window, source == "file" ? "btEdtAttachPicture" : "btEdtPasteScreenshot")->click();
        // Waits until the box has been answered and its text kept.
        QTRY_VERIFY2(said.contains(message), qPrintable(said));
        QCOMPARE(list->count(), 0);
        QVERIFY(stored(kTitle).isEmpty());
        QCOMPARE(button(window, "btEdtEvidence")->text(), QStringLiteral("Evidence (0)…"));
    }

    // Remove Selected says how many attachments go and asks even without
    // statuses; No keeps both, Yes takes them. A finding with nothing to
    // lose goes without a question.
    void removeSelectedTakesAttachments()
    {
        WorkDir dir;
        createIssueDb();
        addFinding(kTitle);
        addFinding("Plain");
        {
            store::Connection connection("issues.db");
            store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
            store::Attachment text;
            text.kind = store::Attachment::Kind::Text;
            text.data = "id\nuid=0(root)";
            QVERIFY(rows.add(kTitle, text));
            // The same text added twice is stored as two attachments, which is the "2 attachments"
            // the question must name.
            QVERIFY(rows.add(kTitle, text));
        }
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        // No must keep the finding and both attachments. Yes must remove the finding with both.
        for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
            tree->setCurrentItem(tree->topLevelItem(0));
            QCOMPARE(tree->currentItem()->text(1), kTitle);
            QString asked;
            answerBox(answer, &asked);
            button(window, "btViewerRemSel")->click();
            QVERIFY2(asked.contains("2 attachments"), qPrintable(asked));
            QVERIFY2(!asked.contains("Statuses"), qPrintable(asked));
            QCOMPARE(titlesOf("selected").contains(kTitle), answer == QMessageBox::No);
            QCOMPARE(stored(kTitle).size(), answer == QMessageBox::No ? 2 : 0);
        }
        // After Yes only "Plain" is left, with no attachments, so its removal must raise no
        // dialog.
        tree->setCurrentItem(tree->topLevelItem(0));
        button(window, "btViewerRemSel")->click(); // no dialog: the watchdog fails on one
        QCOMPARE(titlesOf("selected"), QStringList());
    }

    // The Viewer's finding opens its evidence from the tree's context menu,
    // whatever the Editor shows.
    void viewerOpensEvidence()
    {
        WorkDir dir;
        createIssueDb();
        addFinding(kTitle);
        {
            store::Connection connection("issues.db");
            store::Attachment text;
            text.kind = store::Attachment::Kind::Text;
            text.caption = "whoami";
            text.data = "root";
            QVERIFY(store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                        .add(kTitle, text));
        }
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        tree->setCurrentItem(tree->topLevelItem(0));
        auto *open = window.findChild<QAction *>("actViewerEvidence");
        QVERIFY(open);
        // The action must be attached to the tree itself, not only present in the window.
        QVERIFY(tree->actions().contains(open));
        open->trigger();
        auto *list = window.findChild<QListWidget *>("lstEdtAttachments");
        QVERIFY(list);
        // Waits for the dialog to fill its list for the Viewer's current finding.
        QTRY_COMPARE(list->count(), 1);
        QVERIFY(list->item(0)->text().contains("whoami"));
    }

    // Close Session asks about the evidence as it asks about the notes:
    // kept, it comes back with a finding of its title; deleted, it is gone.
    void closeSessionAsksAboutEvidence_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("left");
        QTest::newRow("keep") << QStringLiteral("Keep Evidence") << 1;
        QTest::newRow("delete") << QStringLiteral("Delete Evidence") << 0;
    }

    void closeSessionAsksAboutEvidence()
    {
        QFETCH(QString, choice);
        QFETCH(int, left);
        WorkDir dir;
        createIssueDb();
        addFinding(kTitle);
        {
            store::Connection connection("issues.db");
            store::Attachment shot;
            shot.data = pngBytes(Qt::red, QSize(8, 8));
            shot.caption = "Login page";
            QVERIFY(store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                        .add(kTitle, shot));
        }
        Scrivane window;
        QString asked;
        // The choice buttons are matched by their text, and only the one equal to `choice` is
        // clicked.
        answerNextModal([choice, &asked](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            QVERIFY(box);
            asked = box->text();
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == choice)
                    b->click();
            }
        });
        button(window, "btViewerSessClose")->click();
        // With a single picture stored, the question uses the singular form.
        QVERIFY2(asked.contains("1 attachment"), qPrintable(asked));
        // Closing the session empties the Selection under either choice. Only the attachments
        // depend on it: one kept, none deleted.
        QCOMPARE(titlesOf("selected"), QStringList());
        QCOMPARE(stored(kTitle).size(), left);
    }
};

QTEST_MAIN(TestEvidenceWindow)
#include "tst_evidencewindow.moc"
