// Engagement notes without the window: storage in the issue database, images,
// formatting, export to HTML and Markdown, templates and the report's share.
#include "notes/notedocument.h"
#include "notes/notestore.h"
#include "report/fonts.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextImageFormat>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// A relative name, like the mkfifo and mkdir calls below. The database therefore lands in the
// current folder, which these tests treat as their WorkDir's folder.
const QString kDb = QStringLiteral("issues.db");

// Encodes a filled picture as PNG in memory. templates relies on two calls with the same size and
// colour giving equal bytes when it compares an adopted image with pngData(20, 10).
QByteArray pngData(int width, int height, QColor color = Qt::red)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// A fixed 40x30 blue JPEG. readImageFile only compares the stored bytes with these, so JPEG's
// lossy encoding does not affect the test.
QByteArray jpegData()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return data;
}

// A minimal 50x20 SVG. Adjacent string literals are joined by the compiler, so the namespace
// reaches the parser as one address.
const QByteArray kSvg = "<svg xmlns=\"http:/" "/www.w3.org/2000/svg\" width=\"50\" height=\"20\">"
                        "<rect width=\"50\" height=\"20\" fill=\"green\"/></svg>";

// A note whose text holds `text` and, after it, the image.
notes::Note noteWithImage(const QString &title, const QString &text, const notes::NoteImage &image)
{
    // Built with the notes' own insertImage, so the html refers to the image by its name. The
    // image also goes into note.images, and a save keeps it only while the html still refers to
    // it, as createSaveLoadDelete shows.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text);
    notes::insertImage(cursor, image);
    notes::Note note;
    note.title = title;
    note.html = document.toHtml();
    note.images << image;
    return note;
}

// Pairs a name from newImageName with PNG bytes and their mime type, the three fields from which a
// NoteImage is brace-initialised here.
notes::NoteImage pngImage(int width = 30, int height = 20)
{
    return {notes::newImageName(), pngData(width, height), QStringLiteral("image/png")};
}

// Returns the first column of the first row as an int. A query returning no rows yields 0 through
// the empty defaults of value().
int count(const QString &statement)
{
    return queryRows(kDb, statement).value(0).value(0).toInt();
}


// An SVG of a white 100x60 area with `inside` drawn over it.
QByteArray svgWith(const QByteArray &inside, const QByteArray &prolog = {})
{
    // The prolog goes before the root element so that a DOCTYPE declaring entities can be given.
    // The white background means a refused outside image leaves the centre pixel white.
    return prolog + "<svg xmlns=\"http:/" "/www.w3.org/2000/svg\" xmlns:xlink=\"http:/" "/www.w3.org/1999/xlink\" "
                    "width=\"100\" height=\"60\"><rect width=\"100\" height=\"60\" fill=\"white\"/>" +
           inside + "</svg>";
}

} // namespace

// Each slot works in its own WorkDir. createIssueDb makes an issue database without note tables,
// which reading leaves absent (see missingDatabaseTablesAreNoNotes) while createNote still
// succeeds on it.
class TestNotes : public QObject
{
    Q_OBJECT

private slots:
    void createSaveLoadDelete()
    {
        WorkDir dir;
        createIssueDb();
        // Snapshots the stored definitions of the four issue tables, so the end of the test can
        // show that note work left them unchanged.
        const auto schema = [] {
            return queryRows(kDb, "SELECT sql FROM sqlite_master WHERE name IN "
                                  "('issues','selected','import','scope') ORDER BY name");
        };
        const auto before = schema();
        // One issue row is added, so the end can check that deleting every note does not touch the
        // issues.
        execSql(kDb, {"INSERT INTO issues (title) VALUES ('kept')"});

        QString error;
        QVERIFY(notes::noteTitles(kDb, &error).isEmpty());
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(notes::createNote(kDb, "Methodology", &error));
        QVERIFY(notes::createNote(kDb, "Evidence", &error));
        // A second note with an existing title fails, and the error names the title. A title made
        // only of spaces is refused as well.
        QVERIFY(!notes::createNote(kDb, "Methodology", &error));
        QCOMPARE(error, QStringLiteral("A note named \"Methodology\" already exists."));
        QVERIFY(!notes::createNote(kDb, "  ", &error));
        // Titles come back in creation order, Methodology before Evidence, not in alphabetical
        // order.
        QCOMPARE(notes::noteTitles(kDb), QStringList({"Methodology", "Evidence"}));

        auto note = *notes::loadNote(kDb, "Evidence");
        // A 1200x800 picture, bigger than it is displayed, checks that the full original bytes are
        // stored and loaded back.
        const notes::NoteImage image = pngImage(1200, 800);
        notes::Note filled = noteWithImage("Evidence", "Admin panel reachable", image);
        note.html = filled.html;
        note.images = filled.images;
        note.section = notes::Section::Appendix;
        notes::NoteAttachment attachment;
        attachment.name = "capture.pcap";
        // Ten bytes that include a zero byte, given with an explicit length so the zero does not
        // end the array early. The load checks that they come back unchanged and that size reports
        // 10.
        attachment.data = QByteArray("\x00\x01\xff binary", 10);
        note.attachments << attachment;
        QVERIFY2(notes::saveNote(kDb, note, &error), qPrintable(error));
        // saveNote writes the new attachment's id back into the note it is given, which is why
        // note is not const.
        QVERIFY(note.attachments.at(0).id > 0);

        const auto loaded = notes::loadNote(kDb, "Evidence");
        QVERIFY(loaded);
        QCOMPARE(loaded->section, notes::Section::Appendix);
        QVERIFY(loaded->html.contains("Admin panel reachable"));
        QCOMPARE(loaded->images.size(), 1);
        QCOMPARE(loaded->images.at(0).name, image.name);
        QCOMPARE(loaded->images.at(0).data, image.data); // full resolution, not the shown size
        QCOMPARE(loaded->attachments.size(), 1);
        QCOMPARE(loaded->attachments.at(0).name, QStringLiteral("capture.pcap"));
        QCOMPARE(loaded->attachments.at(0).size, 10);
        // The attachment's bytes are fetched separately by its id and must equal what was saved.
        QCOMPARE(notes::attachmentData(kDb, loaded->attachments.at(0).id), attachment.data);

        // Taking the image out of the text and the attachment off the list
        // removes both on the next save.
        note = *loaded;
        // A plain document with the same text has no image reference, so this save must delete the
        // stored image row.
        QTextDocument document;
        document.setPlainText("Admin panel reachable");
        note.html = document.toHtml();
        note.attachments.clear();
        QVERIFY(notes::saveNote(kDb, note, &error));
        QCOMPARE(count("SELECT COUNT(*) FROM note_images"), 0);
        QCOMPARE(count("SELECT COUNT(*) FROM note_attachments"), 0);

        QVERIFY(notes::deleteNote(kDb, "Methodology", &error));
        QCOMPARE(notes::noteTitles(kDb), QStringList({"Evidence"}));
        QVERIFY(notes::deleteAllNotes(kDb, &error));
        QVERIFY(notes::noteTitles(kDb).isEmpty());

        // Matching schemas and the one surviving issue row show that creating, saving and deleting
        // notes left the issue tables as they were.
        QCOMPARE(schema(), before);
        QCOMPARE(count("SELECT COUNT(*) FROM issues"), 1);
    }

    void failedSaveWritesNothing()
    {
        WorkDir dir;
        createIssueDb();
        QVERIFY(notes::createNote(kDb, "Evidence"));
        auto note = *notes::loadNote(kDb, "Evidence");
        const notes::Note filled = noteWithImage("Evidence", "new text", pngImage());
        note.html = filled.html;
        note.images = filled.images;
        notes::NoteAttachment attachment;
        attachment.name = "log.txt";
        attachment.data = "log";
        note.attachments << attachment;
        // The last step of the save fails: the text and image written before it
        // must not stay.
        QVERIFY(execSql(kDb, {"CREATE TRIGGER refuse BEFORE INSERT ON note_attachments "
                              "BEGIN SELECT RAISE(ABORT, 'disk full'); END"}));
        QString error;
        // The trigger aborts the attachment insert. Its message has to reach the caller's error
        // text.
        QVERIFY(!notes::saveNote(kDb, note, &error));
        QVERIFY2(error.contains("disk full"), qPrintable(error));
        // The note keeps its earlier html and no image row exists, so the html and image writes
        // made before the failing insert were undone with it.
        QVERIFY(!notes::loadNote(kDb, "Evidence")->html.contains("new text"));
        QCOMPARE(count("SELECT COUNT(*) FROM note_images"), 0);
        QCOMPARE(note.attachments.at(0).id, 0); // still new, so a retry stores it
    }

    void missingDatabaseTablesAreNoNotes()
    {
        WorkDir dir;
        createIssueDb();
        QVERIFY(notes::noteTitles(kDb).isEmpty());
        // A missing note gives an empty result rather than an error.
        QVERIFY(!notes::loadNote(kDb, "anything"));
        QVERIFY(notes::reportNotes(kDb).isEmpty());
        // Deleting all notes succeeds even when there is nothing to delete.
        QVERIFY(notes::deleteAllNotes(kDb));
        // Reading never creates the tables.
        QVERIFY(!tableColumns(kDb, "notes").size());
    }

    void reportNotesInOrderWithTheirImages()
    {
        WorkDir dir;
        createIssueDb();
        // Notes are created in this order, one of them with Section::None. The report leaves that
        // one out and keeps the creation order for the rest.
        const QList<QPair<QString, notes::Section>> plan{
            {"Summary", notes::Section::ExecutiveSummary},
            {"Scratch", notes::Section::None},
            {"Approach", notes::Section::Methodology},
            {"Screens", notes::Section::Appendix},
        };
        QMap<QString, notes::NoteImage> images;
        for (const auto &[title, section] : plan) {
            QVERIFY(notes::createNote(kDb, title));
            auto note = *notes::loadNote(kDb, title);
            // 2000 pixels wide, so the width check below can tell the stored picture from the
            // width written into the html.
            const notes::NoteImage image = pngImage(2000, 1000);
            const notes::Note filled = noteWithImage(title, title + " text", image);
            note.html = filled.html;
            note.images = filled.images;
            note.section = section;
            QVERIFY(notes::saveNote(kDb, note));
            images.insert(title, image);
        }

        const QList<report::ReportNote> result = notes::reportNotes(kDb);
        QStringList titles;
        for (const report::ReportNote &note : result)
            titles << note.title;
        QCOMPARE(titles, QStringList({"Summary", "Approach", "Screens"}));
        QCOMPARE(result.at(0).section, report::NoteSection::ExecutiveSummary);
        QCOMPARE(result.at(1).section, report::NoteSection::Methodology);
        QCOMPARE(result.at(2).section, report::NoteSection::Appendix);
        for (const report::ReportNote &note : result) {
            const notes::NoteImage &image = images.value(note.title);
            // Each report note carries exactly the images its html refers to, keyed by name. Its
            // src attributes still hold the stored names.
            QCOMPARE(note.images.keys(), QStringList({image.name}));
            QCOMPARE(note.images.value(image.name), image.data);
            QVERIFY(note.html.contains(QStringLiteral("src=\"%1\"").arg(image.name)));
            QVERIFY(note.html.contains(note.title + " text"));
            // Shown scaled, kept whole.
            QCOMPARE(QImage::fromData(note.images.value(image.name)).width(), 2000);
            QVERIFY(note.html.contains(QStringLiteral("width=\"%1\"").arg(notes::kDisplayWidth)));
        }
    }

    void readImageFile_data()
    {
        // error is a prefix of the expected message, and an empty error means the file must be
        // read. An empty file name means nothing is written, so the read fails.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("mime");
        QTest::addColumn<QString>("error");
        QTest::newRow("png") << pngData(10, 10) << "shot.png" << "image/png" << "";
        QTest::newRow("jpeg") << jpegData() << "shot.jpg" << "image/jpeg" << "";
        QTest::newRow("svg") << kSvg << "diagram.svg" << "image/svg+xml" << "";
        QTest::newRow("text named png") << QByteArray("not a picture") << "fake.png" << ""
                                         << "\"fake.png\" is not a PNG, JPEG or SVG picture.";
        // A GIF header is refused, since only PNG, JPEG and SVG are accepted. It is given with its
        // length because it contains zero bytes.
        QTest::newRow("gif") << QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14) << "anim.gif" << ""
                             << "\"anim.gif\" is not a PNG, JPEG or SVG picture.";
        QTest::newRow("missing") << QByteArray() << "" << "" << "Cannot read";
    }
    void readImageFile()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, fileName);
        QFETCH(QString, mime);
        QFETCH(QString, error);
        WorkDir dir;
        // absent.png is never written, so the missing row reads a file that does not exist.
        const QString path = dir.filePath(fileName.isEmpty() ? "absent.png" : fileName);
        if (!fileName.isEmpty())
            writeFile(path, content);
        QString message;
        const auto image = notes::readImageFile(path, &message);
        if (error.isEmpty()) {
            QVERIFY2(image, qPrintable(message));
            QCOMPARE(image->mime, mime);
            QCOMPARE(image->data, content);
            // A readable file gets a generated name, not the name of the file on disk.
            QVERIFY(image->name.startsWith("note-image:"));
            // The stored bytes must also decode into a picture, the SVG included.
            QVERIFY(!notes::decodeImage(*image).isNull());
        } else {
            QVERIFY(!image);
            QVERIFY2(message.startsWith(error), qPrintable(message));
        }
    }

    void sizeLimit()
    {
        WorkDir dir;
        // A size equal to kMaxFileSize gives no message, so the limit is inclusive.
        QCOMPARE(notes::sizeLimitMessage("a.png", notes::kMaxFileSize), QString());
        QFile big(dir.filePath("big.png"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        big.write(pngData(10, 10));
        // Pads the file past the PNG data up to one byte over the limit, so its size alone exceeds
        // kMaxFileSize.
        QVERIFY(big.resize(notes::kMaxFileSize + 1));
        big.close();
        QString error;
        QVERIFY(!notes::readImageFile(big.fileName(), &error));
        // One byte over the limit is shown rounded as 20.0 MB, while the limit itself reads 20 MB.
        QCOMPARE(error, QStringLiteral("\"big.png\" is 20.0 MB; images and attachments of a note may be at "
                                       "most 20 MB."));
    }

    // Qt's SVG reader follows file names in a picture and draws what it finds
    // there; a stored note picture must draw from its own bytes only. `LEAK`
    // stands for the folder of files in the leak colour.
    void svgPictureDrawsNoOutsideFile_data()
    {
        QTest::addColumn<QByteArray>("svg");
        QTest::addColumn<QColor>("centre"); // invalid: the picture is refused whole
        // The image covers the whole 100x60 area. An outside file drawn there would therefore
        // colour the centre pixel checked later.
        const QByteArray full = "x=\"0\" y=\"0\" width=\"100\" height=\"60\"";
        // Both an absolute path and a relative name must leave the white background showing.
        QTest::newRow("image by xlink:href") << svgWith("<image " + full + " xlink:href=\"LEAK/leak.png\"/>")
                                             << QColor(Qt::white);
        QTest::newRow("image by relative name") << svgWith("<image " + full + " xlink:href=\"leak.png\"/>")
                                                << QColor(Qt::white);
        // Newer SVG readers take plain href and other files' elements too.
        QTest::newRow("image by href") << svgWith("<image " + full + " href=\"LEAK/leak.png\"/>")
                                       << QColor(Qt::white);
        // A use element pointing into another SVG file must not pull in that file's leak-coloured
        // rect.
        QTest::newRow("use of another file") << svgWith("<use xlink:href=\"LEAK/leak.svg#all\"/>")
                                             << QColor(Qt::white);
        // A DOCTYPE with an external entity gets the whole picture refused, hence the invalid
        // centre colour, which makes the test expect a null image.
        QTest::newRow("external entity")
            << svgWith("<rect " + full + " fill=\"&leak;\"/>",
                       "<!DOCTYPE svg [<!ENTITY leak SYSTEM \"LEAK/colour.txt\">]>")
            << QColor();
        // A PNG of its own, in a data: address, is the picture's own bytes.
        QImage blue(10, 10, QImage::Format_RGB32);
        blue.fill(Qt::blue);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        blue.save(&buffer, "PNG");
        // The embedded data: PNG is drawn, so the centre comes out blue.
        QTest::newRow("own png kept")
            << svgWith("<image " + full + " xlink:href=\"data:image/png;base64," + png.toBase64() + "\"/>")
            << QColor(Qt::blue);
    }
    void svgPictureDrawsNoOutsideFile()
    {
        QFETCH(QByteArray, svg);
        QFETCH(QColor, centre);
        WorkDir dir;
        QImage leak(100, 60, QImage::Format_RGB32);
        // Every leak file is drawn in kLeakColour, so any pixel of that colour in the result means
        // an outside file was read.
        leak.fill(kLeakColour);
        QVERIFY(leak.save(dir.filePath("leak.png")));
        const QByteArray colour = kLeakColour.name().toLatin1();
        writeFile(dir.filePath("leak.svg"),
                  svgWith("<rect id=\"all\" width=\"100\" height=\"60\" fill=\"" + colour + "\"/>"));
        writeFile(dir.filePath("colour.txt"), colour);
        // LEAK becomes the test folder's path, encoded the way file names are, so the references
        // point at the files written here.
        svg.replace("LEAK", QFile::encodeName(dir.path()));

        const QImage picture = notes::decodeImage({notes::newImageName(), svg, QStringLiteral("image/svg+xml")});
        // Checked before the null test, so the refused rows are covered too.
        QVERIFY(!hasLeakColour(picture));
        if (!centre.isValid()) {
            QVERIFY(picture.isNull());
            return;
        }
        QVERIFY(!picture.isNull());
        // The centre pixel (50, 30) lies inside the area that the image or use element covers.
        QCOMPARE(picture.pixelColor(50, 30).rgb(), centre.rgb());
    }

    // Qt inflates a compressed SVG and reads it as it is, outside references
    // and all: such a picture is refused.
    void compressedSvgDrawsNoOutsideFile()
    {
        WorkDir dir;
        QImage leak(100, 60, QImage::Format_RGB32);
        leak.fill(kLeakColour);
        QVERIFY(leak.save(dir.filePath("leak.png")));
        writeFile(dir.filePath("p.svg"), svgWith("<image width=\"100\" height=\"60\" xlink:href=\"" +
                                                  QFile::encodeName(dir.filePath("leak.png")) + "\"/>"));
        QProcess gzip;
        // gzip runs as an outside program. -k keeps p.svg, and -n leaves the original name and
        // time out of the header.
        gzip.start("gzip", {"-kn", dir.filePath("p.svg")});
        QVERIFY(gzip.waitForFinished() && gzip.exitCode() == 0);
        const QByteArray compressed = [&] {
            QFile file(dir.filePath("p.svg.gz"));
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        // Confirms that the input really is gzip data before its refusal is checked.
        QVERIFY(compressed.startsWith("\x1f\x8b"));
        QVERIFY(notes::decodeImage({notes::newImageName(), compressed, "image/svg+xml"}).isNull());
    }

    // Every note file is read only when it is a regular file: a FIFO would
    // block the window, a device never end.
    void nonRegularNoteFileIsRefused_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("fifo") << "fifo";
        QTest::newRow("device") << "/dev/zero";
    }
    void nonRegularNoteFileIsRefused()
    {
        QFETCH(QString, path);
        WorkDir dir;
        // The FIFO is made in the current folder for both rows, so the fifo row's relative path
        // finds it. Nothing ever writes to it, so an open that waited on it would hang the test.
        QCOMPARE(::mkfifo("fifo", 0600), 0);
        QString error;
        QVERIFY(!notes::readImageFile(path, &error));
        QVERIFY2(error.endsWith("not a regular file"), qPrintable(error));
        QTextDocument document;
        QTextCursor cursor(&document);
        // insertTemplate applies the same check to template files and names the template's title
        // in its message.
        QVERIFY(!notes::insertTemplate(cursor, {"Piped", path}, &error));
        QCOMPARE(error, "Cannot read the template \"Piped\": not a regular file");
    }

    void htmlExportEmbedsImagesAndKeepsTypedMarkupAsText()
    {
        const notes::NoteImage image = pngImage();
        QTextDocument document;
        QTextCursor cursor(&document);
        // Markup typed as text must stay text; the export has to escape it rather than pass it
        // through.
        cursor.insertText("<script>alert('x')</script> <b>not bold</b>");
        notes::insertImage(cursor, image);
        QTextCharFormat link;
        link.setAnchor(true);
        // The javascript: link must vanish from the export, while the https one keeps its href.
        link.setAnchorHref("javascript:alert(1)");
        cursor.insertText(" bad link", link);
        link.setAnchorHref("https://example.org/advisory");
        cursor.insertText(" good link", link);

        // The title contains an img tag and must appear escaped inside the page title.
        const QString html = notes::exportHtml("Evidence <img src=x onerror=y>", document.toHtml(), {image});
        QVERIFY(!html.contains("<script", Qt::CaseInsensitive));
        QVERIFY(!html.contains("<b>"));
        QVERIFY(html.contains("&lt;script&gt;alert("));
        QVERIFY(!html.contains("javascript:", Qt::CaseInsensitive));
        QVERIFY(html.contains("href=\"https://example.org/advisory\""));
        QVERIFY(!html.contains("<img src=x"));
        QVERIFY(html.contains("<title>Evidence &lt;img src=x onerror=y&gt;</title>"));
        QVERIFY(!html.contains("note-image:"));
        // Stored image names are replaced by data: addresses holding the base64 PNG, so the
        // exported page needs no other files.
        QVERIFY(html.contains(QStringLiteral("src=\"data:image/png;base64,%1\"")
                                  .arg(QString::fromLatin1(image.data.toBase64()))));
        // Read back, the page shows the same text.
        QTextDocument back;
        back.setHtml(html);
        QVERIFY(back.toPlainText().startsWith("<script>alert('x')</script> <b>not bold</b>"));
    }

    void markdownExportWritesImagesBeside()
    {
        WorkDir dir;
        const notes::NoteImage png = pngImage();
        const notes::NoteImage svg{notes::newImageName(), kSvg, "image/svg+xml"};
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText("Login page ");
        notes::insertImage(cursor, png);
        cursor.insertText(" and diagram ");
        notes::insertImage(cursor, svg);

        // The relative mkdir again relies on the test's folder being the current one.
        QVERIFY(QDir().mkdir("out"));
        QString error;
        QVERIFY2(notes::exportMarkdown(document.toHtml(), {png, svg}, dir.filePath("out/My note.md"), &error),
                 qPrintable(error));
        const QString markdown = readFile(dir.filePath("out/My note.md"));
        // Images are written beside the .md file, named after it with a running number and the
        // extension for their mime type. The space in the link is percent-encoded, so "My note"
        // gives My%20note-image1.png.
        QVERIFY2(markdown.contains("Login page ![image](My%20note-image1.png)"), qPrintable(markdown));
        QVERIFY2(markdown.contains("![image](My%20note-image2.svg)"), qPrintable(markdown));
        QFile first(dir.filePath("out/My note-image1.png"));
        QVERIFY(first.open(QIODevice::ReadOnly));
        QCOMPARE(first.readAll(), png.data);
        QFile second(dir.filePath("out/My note-image2.svg"));
        QVERIFY(second.open(QIODevice::ReadOnly));
        QCOMPARE(second.readAll(), kSvg);

        // A missing target folder is not created; the export fails with a "Cannot write" message.
        QVERIFY(!notes::exportMarkdown(document.toHtml(), {png}, dir.filePath("missing/x.md"), &error));
        QVERIFY(error.startsWith("Cannot write"));
    }

    void formatting_data()
    {
        // action selects a case of the switch in formatting. markdown is the expected toMarkdown
        // output for the formatted word.
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("markdown");
        QTest::newRow("bold") << 0 << "**word**";
        QTest::newRow("italic") << 1 << "*word*";
        QTest::newRow("heading 2") << 2 << "## word";
        QTest::newRow("bullet list") << 3 << "- word";
        QTest::newRow("numbered list") << 4 << "1.  word";
        QTest::newRow("link") << 5 << "[word](https://example.org)";
    }
    void formatting()
    {
        QFETCH(int, action);
        QFETCH(QString, markdown);
        // Set in the notes' face, as the editor's document is.
        QTextDocument document;
        document.setDefaultFont(fonts::notes());
        QTextCursor cursor(&document);
        cursor.insertText("word");
        // Selecting the word gives the toggles a selection to act on.
        cursor.select(QTextCursor::WordUnderCursor);
        switch (action) {
        case 0: notes::toggleBold(cursor); break;
        case 1: notes::toggleItalic(cursor); break;
        case 2: notes::setHeading(cursor, 2); break;
        case 3: notes::toggleList(cursor, false); break;
        case 4: notes::toggleList(cursor, true); break;
        case 5: notes::setLink(cursor, "https://example.org"); break;
        }
        // Trimmed, because toMarkdown adds line breaks around the block.
        QCOMPARE(document.toMarkdown().trimmed(), markdown);
        // The same shortcut again takes the format off (links have no toggle).
        if (action != 2 && action != 5) {
            cursor.select(QTextCursor::WordUnderCursor);
            switch (action) {
            case 0: notes::toggleBold(cursor); break;
            case 1: notes::toggleItalic(cursor); break;
            case 3: notes::toggleList(cursor, false); break;
            case 4: notes::toggleList(cursor, true); break;
            }
            // Toggling the same format a second time must bring back the plain word.
            QCOMPARE(document.toMarkdown().trimmed(), QStringLiteral("word"));
        }
    }

    void linkTargets_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("safe");
        // isSafeLink should accept http, https, mailto and bare anchors whatever the case. It
        // should refuse javascript:, data: and file: even when they are mixed case or preceded by
        // a space.
        QTest::newRow("https") << "https://example.org/a" << true;
        QTest::newRow("http") << "HTTP://example.org" << true;
        QTest::newRow("mail") << "mailto:soc@example.org" << true;
        QTest::newRow("anchor") << "#findings" << true;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("javascript mixed case") << " JavaScript:alert(1)" << false;
        QTest::newRow("data") << "data:text/html,<script>x</script>" << false;
        QTest::newRow("file") << "file:///etc/passwd" << false;
    }
    void linkTargets()
    {
        QFETCH(QString, url);
        QFETCH(bool, safe);
        QCOMPARE(notes::isSafeLink(url), safe);
    }

    void templates()
    {
        WorkDir dir;
        QVERIFY(QDir().mkdir("mine"));
        // User templates come from .md and .html files in the folder. notes.txt is not offered.
        writeFile(dir.filePath("mine/Web test.md"), "## Web test\n\nApplication: **[name]**\n");
        writeFile(dir.filePath("mine/Retest.html"),
                  "<h2>Retest</h2><p>Before: <img src=\"before.png\"></p>"
                  "<p>Tracker: <img src=\"https://example.org/pixel.png\"></p>");
        writeFile(dir.filePath("mine/before.png"), pngData(20, 10));
        writeFile(dir.filePath("mine/notes.txt"), "not a template");

        QStringList names;
        const QList<notes::NoteTemplate> templates = notes::noteTemplates(dir.filePath("mine"));
        for (const notes::NoteTemplate &t : templates)
            names << t.name;
        // The four built-in templates come first, in their own order. The user's two follow,
        // Retest before Web test.
        QCOMPARE(names, QStringList({"Executive summary", "Methodology", "Scope and limitations",
                                     "Finding evidence", "Retest", "Web test"}));

        // Each built-in template starts with its own name as a level-2 heading.
        for (int i = 0; i < 4; ++i) {
            QTextDocument document;
            QTextCursor cursor(&document);
            QString error;
            QVERIFY2(notes::insertTemplate(cursor, templates.at(i), &error), qPrintable(error));
            QVERIFY2(document.toPlainText().startsWith(templates.at(i).name), qPrintable(document.toPlainText()));
            QCOMPARE(document.begin().blockFormat().headingLevel(), 2);
        }

        // A user's HTML template: its local picture becomes the note's own, the
        // web one goes.
        QTextDocument document;
        QTextCursor cursor(&document);
        cursor.insertText("Intro. ");
        QString error;
        QVERIFY(notes::insertTemplate(cursor, templates.at(4), &error));
        // adoptForeignImages reads before.png relative to the template folder and turns it into a
        // stored note image. The image with a web address is removed from the document.
        const QList<notes::NoteImage> adopted = notes::adoptForeignImages(&document, dir.filePath("mine"));
        QCOMPARE(adopted.size(), 1);
        QCOMPARE(adopted.at(0).data, pngData(20, 10));
        // After adoption the html refers only to the adopted image's name.
        QCOMPARE(notes::referencedImages(document.toHtml()), QStringList({adopted.at(0).name}));
        QVERIFY(!document.toHtml().contains("example.org"));
        QVERIFY(document.toPlainText().startsWith("Intro. Retest"));

        // A missing template file fails with a message naming the template.
        QVERIFY(!notes::insertTemplate(cursor, {"Gone", dir.filePath("mine/gone.md")}, &error));
        QVERIFY(error.startsWith("Cannot read the template \"Gone\""));
    }
};

// Generates main for the suite. The moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestNotes)
#include "tst_notes.moc"
