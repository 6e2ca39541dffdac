// Notes chosen for the client report reach the written PDF, ODT and DOCX with
// their pictures, and a note left out keeps its picture out.
#include "notes/notedocument.h"
#include "notes/notestore.h"
#include "report/clientreport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace testsupport;

namespace {

// A relative file name, so it resolves against the process's current directory; the note helpers,
// the database setup and the report input all use this same file.
const QString kDb = QStringLiteral("issues.db");

// Encodes a solid-colour picture as PNG bytes, so an output picture can be recognised by its pixel
// size alone. For example, pngData({801, 401}, ...) decodes back to an 801x401 image.
QByteArray pngData(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}

// Creates the note, loads it back, gives it text, one picture and a report section, then saves it
// again. A failing QVERIFY here returns from this helper only; the calling test records the
// failure and goes on.
void addNote(const QString &title, notes::Section section, const QString &text, QSize pictureSize)
{
    QVERIFY(notes::createNote(kDb, title));
    // The dereference relies on the load that follows a successful create finding the note.
    auto note = *notes::loadNote(kDb, title);
    // One NoteImage value is both placed into the text by insertImage and appended to note.images,
    // so the HTML and the stored picture match.
    const notes::NoteImage image{notes::newImageName(), pngData(pictureSize, Qt::darkGreen),
                                 QStringLiteral("image/png")};
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(text);
    // The picture goes into its own block below the text.
    cursor.insertBlock();
    notes::insertImage(cursor, image);
    // The HTML is taken only after the picture is inserted, so it refers to the picture.
    note.html = document.toHtml();
    note.images << image;
    note.section = section;
    QVERIFY(notes::saveNote(kDb, note));
}

// Sizes of the pictures a package holds under `folder`.
QList<QSize> packagePictures(const QString &file, const QString &folder)
{
    QList<QSize> sizes;
    // ODT and DOCX are both ZIP packages, so one reader serves both formats. If the package can't
    // be opened, the list is empty and every expected-size check then fails.
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip))
        return sizes;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        // Only entries whose path starts with the prefix count, such as "Pictures/" for ODT or
        // "word/media/" for DOCX, so other parts of the package are skipped.
        if (!zip.getCurrentFileName().startsWith(folder))
            continue;
        QuaZipFile part(&zip);
        // An entry that doesn't decode gives a null image of size 0x0, which matches no expected
        // size.
        if (part.open(QIODevice::ReadOnly))
            sizes << QImage::fromData(part.readAll()).size();
    }
    return sizes;
}

QList<QSize> pdfPictures(const QString &file)
{
    QList<QSize> sizes;
    QProcess process;
    // pdfimages -list prints a table of the PDF's pictures without extracting them; callers check
    // first that the tool exists.
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-list"), file});
    // If the tool doesn't finish within 60 seconds, the list stays empty and the caller's checks
    // fail.
    if (!process.waitForFinished(60000))
        return sizes;
    // page num type width height ...
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split('\n');
    // mid(2) skips the table's two header lines.
    for (const QString &line : lines.mid(2)) {
        // simplified() collapses the column padding, so field 2 is the type, field 3 the width and
        // field 4 the height. For example, the row "1 0 image 801 401 ..." gives QSize(801, 401).
        const QStringList fields = line.simplified().split(' ');
        // Only rows of type "image" count, so masks are left out; the trailing empty line has too
        // few fields and is skipped.
        if (fields.size() > 4 && fields.at(2) == QLatin1String("image"))
            sizes << QSize(fields.at(3).toInt(), fields.at(4).toInt());
    }
    return sizes;
}


// Every picture a package holds under `folder`.
QList<QImage> packageImages(const QString &file, const QString &folder)
{
    QList<QImage> images;
    QuaZip zip(file);
    if (!zip.open(QuaZip::mdUnzip))
        return images;
    // Unlike packagePictures, this keeps the decoded images so their pixels can be checked. A file
    // object is made for every entry, but only entries under folder are opened and read.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile part(&zip);
        if (zip.getCurrentFileName().startsWith(folder) && part.open(QIODevice::ReadOnly))
            images << QImage::fromData(part.readAll());
    }
    return images;
}

// Every picture of a PDF, as pdfimages writes them out.
QList<QImage> pdfImages(const QString &file, const QString &folder)
{
    QList<QImage> images;
    QProcess process;
    // With -png, each picture is written to folder as a PNG file named from the "img" root.
    process.start(QStringLiteral("pdfimages"), {QStringLiteral("-png"), file, folder + QStringLiteral("/img")});
    if (!process.waitForFinished(60000))
        return images;
    // Every img*.png in the folder is read back, so the folder must exist beforehand and hold no
    // other matching files.
    const QStringList names = QDir(folder).entryList({QStringLiteral("img*.png")}, QDir::Files);
    for (const QString &name : names)
        images << QImage(QDir(folder).filePath(name));
    return images;
}

} // namespace

class TestNotesReport : public QObject
{
    Q_OBJECT

private slots:
    void notesWithPicturesInEveryFormat()
    {
        // The test is skipped rather than failed when pdfimages is missing, because every PDF
        // picture check needs it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("pdfimages is not installed");
        WorkDir dir;
        createIssueDb();
        // Each note's picture has a distinct size, so a size found in an output identifies its
        // note. "Private" (Section::None, 99x99) is the note the report must leave out.
        addNote("Summary", notes::Section::ExecutiveSummary, "Two critical weaknesses.", {801, 401});
        addNote("Private", notes::Section::None, "Only for us.", {99, 99});
        addNote("Approach", notes::Section::Methodology, "Grey box from the VPN.", {602, 302});
        addNote("Screens", notes::Section::Appendix, "Login bypass.", {403, 203});

        report::ReportInput input;
        input.date = QDate(2026, 12, 13);
        input.data.clientName = QStringLiteral("ACME");
        input.notes = notes::reportNotes(kDb);
        // Four notes were saved and one has Section::None, so three must come back as report
        // notes.
        QCOMPARE(input.notes.size(), 3);
        const report::Document document = report::buildClientReport(input);

        const QList<QSize> expected{{801, 401}, {602, 302}, {403, 203}};
        // A failing QVERIFY2 inside the lambda returns from the lambda only, so the remaining
        // formats are still written and checked.
        const auto check = [&](const QList<QSize> &found, const char *format) {
            for (const QSize &size : expected)
                QVERIFY2(found.contains(size), qPrintable(QStringLiteral("%1 misses a %2x%3 picture")
                                                              .arg(format).arg(size.width()).arg(size.height())));
            QVERIFY2(!found.contains(QSize(99, 99)), format);
        };

        QString error;
        // A failed write ends the test, showing the writer's error text.
        QVERIFY2(report::writePdf(document, dir.filePath("r.pdf"), &error), qPrintable(error));
        check(pdfPictures(dir.filePath("r.pdf")), "PDF");
        QVERIFY2(report::writeOdt(document, dir.filePath("r.odt"), &error), qPrintable(error));
        check(packagePictures(dir.filePath("r.odt"), "Pictures/"), "ODT");
        QVERIFY2(report::writeDocx(document, dir.filePath("r.docx"), QString(), &error), qPrintable(error));
        check(packagePictures(dir.filePath("r.docx"), "word/media/"), "DOCX");

        // The note texts are there, the left-out one is not.
        QProcess text;
        // Passing "-" as the output file sends pdftotext's text to standard output. If the tool
        // doesn't run or doesn't finish within 60 seconds, this check is skipped rather than
        // failed.
        text.start(QStringLiteral("pdftotext"), {dir.filePath("r.pdf"), QStringLiteral("-")});
        if (text.waitForFinished(60000)) {
            // simplified() turns line breaks into single spaces, so a phrase wrapped across lines
            // in the PDF still matches.
            const QString words = QString::fromUtf8(text.readAllStandardOutput()).simplified();
            for (const char *phrase : {"Two critical weaknesses.", "Grey box from the VPN.", "Login bypass."})
                QVERIFY2(words.contains(QLatin1String(phrase)), phrase);
            QVERIFY(!words.contains("Only for us."));
        }
    }

    // An SVG note picture naming a PNG of this machine put that PNG into
    // every report: the report draws the picture from its own bytes only.
    void svgNotePictureBringsNoLocalFileIntoReports()
    {
        // Skipped rather than failed when pdfimages is missing, as pdfImages needs it.
        if (QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
            QSKIP("pdfimages is not installed");
        WorkDir dir;
        createIssueDb();
        // A picture on disk filled with kLeakColour; finding that colour in any output picture
        // means this file was drawn.
        QImage leak(120, 80, QImage::Format_RGB32);
        leak.fill(kLeakColour);
        QVERIFY(leak.save(dir.filePath("leak.png")));
        // The SVG draws a white background and a navy square from its own bytes, plus an image
        // element naming leak.png by its absolute path. The split "http:/" "/" pieces are adjacent
        // literals that C++ joins into one string.
        const QByteArray svg =
            "<svg xmlns=\"http:/" "/www.w3.org/2000/svg\" xmlns:xlink=\"http:/" "/www.w3.org/1999/xlink\" "
            "width=\"120\" height=\"80\"><rect width=\"120\" height=\"80\" fill=\"white\"/>"
            "<rect x=\"10\" y=\"10\" width=\"20\" height=\"20\" fill=\"navy\"/>"
            "<image x=\"0\" y=\"0\" width=\"120\" height=\"80\" xlink:href=\"" +
            QFile::encodeName(dir.filePath("leak.png")) + "\"/></svg>";
        QVERIFY(notes::createNote(kDb, "Diagram"));
        auto note = *notes::loadNote(kDb, "Diagram");
        // The SVG is the note's only picture, and the HTML refers to it by its note-image name.
        note.images << notes::NoteImage{QStringLiteral("note-image:diagram"), svg, QStringLiteral("image/svg+xml")};
        note.html = QStringLiteral("<p>Network diagram.</p><img src=\"note-image:diagram\"/>");
        // The Appendix section makes the note part of the report.
        note.section = notes::Section::Appendix;
        QVERIFY(notes::saveNote(kDb, note));

        report::ReportInput input;
        input.date = QDate(2026, 12, 13);
        input.notes = notes::reportNotes(kDb);
        const report::Document document = report::buildClientReport(input);
        QString error;
        QVERIFY2(report::writePdf(document, dir.filePath("r.pdf"), &error), qPrintable(error));
        QVERIFY2(report::writeOdt(document, dir.filePath("r.odt"), &error), qPrintable(error));
        QVERIFY2(report::writeDocx(document, dir.filePath("r.docx"), QString(), &error), qPrintable(error));
        // pdfImages needs an empty folder to write its PNG files into.
        QVERIFY(QDir().mkdir("pdf"));
        // Each format is paired with the pictures it holds, so one loop checks all three.
        const QList<std::pair<const char *, QList<QImage>>> outputs{
            {"PDF", pdfImages(dir.filePath("r.pdf"), dir.filePath("pdf"))},
            {"ODT", packageImages(dir.filePath("r.odt"), "Pictures/")},
            {"DOCX", packageImages(dir.filePath("r.docx"), "word/media/")}};
        for (const auto &[format, images] : outputs) {
            // The picture itself is there (the chart and the diagram)...
            QVERIFY2(images.size() >= 2, format);
            for (const QImage &image : images)
                QVERIFY2(!hasLeakColour(image), format); // ...without the file it named.
        }
    }
};

QTEST_MAIN(TestNotesReport)
#include "tst_notesreport.moc"
