// The Export tab on the real window: the export list and its filters, the
// buttons that change the Selection, the file name rules, and every writer's
// whole output file for a small Selection.
#include "app/scrivane.h"
#include "report/classic/pdf.h"
#include "support/exportsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTabWidget>
#include <QCursor>
#include <QGuiApplication>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextTable>
#include <QTextCursor>
#include <QTextBlock>
#include <QTreeWidget>

#include <memory>
#include <tuple>

// Drives the Export tab of a real Scrivane window against a small fixture and checks each writer's
// whole output file, its status message and what reaches the desktop. Helpers in the anonymous
// namespace find widgets by object name, read the export list, the viewer tree and the selected
// table, and export by checking a format button, typing a name and pressing the main export
// button. DesktopCatcher takes over file URLs, so nothing opens; it records each URL and whether
// the wait cursor was up. Most tests start from openFixture, which builds the window and then
// deletes the 'Gone' row, so the list and the table behind it disagree. PDF and OpenDocument
// output is read back through external reader programs when they are installed; otherwise the test
// is skipped or checks less.
Q_DECLARE_METATYPE(report::ReportData)

using namespace testsupport;
using namespace exportsupport;

// Catches what the window hands to the desktop instead of opening it.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    // Registers this object's open slot for the "file" scheme, so a QDesktopServices::openUrl call
    // on a local file lands in open() instead of starting another program.
    DesktopCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Removing the handler when the catcher goes out of scope returns file URLs to the desktop for
    // whatever runs next.
    ~DesktopCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    // Each handed-over URL in the order received; an export that opens nothing leaves it empty.
    QList<QUrl> opened;
    // One entry per URL, at the same index as in opened.
    QList<bool> busyWhenOpened; // the wait cursor was up when the report was handed over
public slots:
    // The slot name must stay "open": the constructor passes it to setUrlHandler as a string, and
    // a rename would leave the handler pointing at nothing.
    void open(const QUrl &url)
    {
        opened << url;
        // The override cursor is read at the moment of hand-off; with no override set the pointer
        // is null and the entry is false.
        const QCursor *cursor = QGuiApplication::overrideCursor();
        busyWhenOpened << (cursor && cursor->shape() == Qt::WaitCursor);
    }
};

namespace {

// Finds the button by object name and clicks it; the tests read the window's state right after
// this returns.
void click(Scrivane &window, const char *name)
{
    widget<QAbstractButton>(window, name)->click();
}

// Item texts in list order; the export list unless another list widget's name is given.
QStringList listed(Scrivane &window, const char *name = "listExportIssue")
{
    auto *list = widget<QListWidget>(window, name);
    QStringList titles;
    for (int i = 0; i < list->count(); ++i)
        titles << list->item(i)->text();
    return titles;
}

// Column 1 of each top-level item, the column the tests compare against the export list's titles.
QStringList viewerTitles(Scrivane &window)
{
    auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
    QStringList titles;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        titles << tree->topLevelItem(i)->text(1);
    return titles;
}

// Reads the selected table straight from issues.db, so it shows what is stored rather than what
// the window lists; the query has no ORDER BY, so the order is the database's.
QStringList selectedTitles()
{
    QStringList titles;
    for (const QStringList &row : queryRows("issues.db", "SELECT title FROM selected"))
        titles << row.value(0);
    return titles;
}

// The selection counter in the status bar, text such as "| Selection: 3".
QString counter(Scrivane &window)
{
    return window.statusBar()->findChild<QLabel *>("lbSelectionCounter")->text();
}

// Exports with the given format button and typed file name.
void exportAs(Scrivane &window, const char *format, const QString &typed)
{
    auto *button = widget<QAbstractButton>(window, format);
    button->setEnabled(true); // the OpenDocument buttons come disabled
    // Checking the radio button is what picks the writer that the main button will run.
    button->setChecked(true);
    widget<QLineEdit>(window, "lnExportFile")->setText(typed);
    // The typed name goes to the writer as is; each writer adds its own extension when the name
    // lacks it.
    click(window, "btExportMain");
}

// Types the name into the file dialog and accepts it. (selectFile leaves the
// name field alone once it has the focus.)
void chooseFile(QFileDialog *dialog, const QString &path)
{
    // Writing the dialog's name field directly sidesteps the focus behaviour described above.
    dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(path);
    // accept is virtual, so QFileDialog's own accept still runs and takes the typed path as the
    // chosen file.
    static_cast<QDialog *>(dialog)->accept();
}

QByteArray fileBytes(const QString &path)
{
    // A file that cannot be opened yields the marker "<no file>", so a later comparison fails with
    // a readable difference instead of an empty string.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
}

// The text of a PDF or OpenDocument file as a reader program gives it.
QString readBack(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Waits at most 30 seconds; a timeout or a non-zero exit gives a marker holding the reader's
    // error output, which then shows up in the failing contains() checks.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, process.readAllStandardError());
    // Compatibility forms undo the ligatures a PDF may set ("ﬁ" for "fi").
    return QString::fromUtf8(process.readAllStandardOutput())
        .normalized(QString::NormalizationForm_KC);
}

// The fixture in the window: three titles listed, the second gone from the
// table behind the list.
// Everything about a document's content that the layout reads: each frame's
// format and place, each block's formats and each run of text with its
// format. Object numbers are left out: they name frames, which are described
// by their formats and the table cell a block stands in.
QString documentStructure(const QTextDocument &document)
{
    // Builds the description as text through QDebug so two documents can be compared with a single
    // QCOMPARE.
    QString out;
    QDebug debug(&out);
    // nospace keeps QDebug from putting its own spaces between pieces, so only the explicit
    // separators appear.
    debug.nospace();
    // The format is taken by value, so clearing ObjectIndex touches a copy and never the document
    // being described.
    auto properties = [](QTextFormat format) {
        format.clearProperty(QTextFormat::ObjectIndex);
        return format.properties();
    };
    // The root frame's format comes first, since the document margin and page settings are carried
    // there.
    debug << "root" << properties(document.rootFrame()->frameFormat()) << "\n";
    // Blocks in document order: position, block format and the block's character format.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QTextCursor at(block);
        debug << "block" << block.position() << properties(block.blockFormat())
              << properties(block.charFormat());
        // A table is itself a frame, so the table branch is tried first; otherwise table blocks
        // would be reported as blocks of an ordinary frame.
        if (QTextTable *table = at.currentTable()) {
            // The cell is found by the block's position; its row, column and format stand in for
            // the object number that was dropped.
            const QTextTableCell cell = table->cellAt(block.position());
            debug << " table" << table->rows() << "x" << table->columns() << " "
                  << properties(table->format()) << " cell" << cell.row() << "," << cell.column()
                  << properties(cell.format());
        } else if (at.currentFrame() != document.rootFrame()) {
            debug << " frame" << properties(at.currentFrame()->frameFormat());
        }
        debug << "\n";
        // One line per fragment, a fragment being a run of text sharing one character format.
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            debug << "  " << fragment.text() << properties(fragment.charFormat()) << "\n";
        }
    }
    return out;
}

// The window comes back through the reference because QVERIFY returns from the function on failure
// and so needs a function that returns void.
void openFixture(std::unique_ptr<Scrivane> &window)
{
    installFixture();
    // The window is built before the row is deleted, so its list still shows 'Gone' while the
    // table no longer holds it.
    window = std::make_unique<Scrivane>();
    QVERIFY(execSql("issues.db", {"DELETE FROM selected WHERE title = 'Gone'"}));
    widget<QLineEdit>(*window, "lnViewerClient")->setText(kClient);
}

// The fixed opening of the HTML report's scope table, ending inside an open row where each case's
// scope cells follow.
const QString kScopeHead = QStringLiteral(
    "<table class=\"formatHTML5\" valign=\"top\" border=\"1\" width=\"95%\">\n<THEAD>\n"
    "<tr border=\"1\">\n<th colspan=\"3\"><center><b>SCOPE</b></center></th>\n</tr>\n"
    "</thead>\n<tbody align=\"left\" valign=\"top\">\n<TR>\n");

// Closes the last scope row and the table, then adds the details heading and the generated-by line
// holding the session id; callers read the id back from session.id, so the expected text follows
// whatever id the window wrote.
QString htmlFooter(const QString &sessionId)
{
    const QString url = QStringLiteral("https://tessivar.org");
    return "</TR>\n</tbody>\n</table>\n<br/><center><h2>ISSUE DETAILS</h2></center>\n"
           "<BR/>Report generated by tessivar 3.0 [<A href=\"" +
           url + "\"> " + url + "</A>]&nbsp;&nbsp;Report Session: " + sessionId +
           "\n</DIV>\n<BR/>\n</BODY>\n</HTML>";
}

} // namespace

// One private slot per behaviour of the Export tab; each slot ending in _data feeds its rows to
// the slot of the same name without the suffix.
class TestExport : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so both settings hold for each one.
    void init()
    {
        // Qt's slot auto-connection warns "No matching signal" for an on_ slot whose widget or
        // signal does not exist; this turns such a warning into a test failure.
        QTest::failOnWarning(QRegularExpression("No matching signal"));
        // Test mode sends QStandardPaths locations to separate test folders, so runs do not touch
        // the user's real ones.
        QStandardPaths::setTestModeEnabled(true);
    }

    // Columns: the format button, the name typed, the file written, the expected file, whether an
    // rhtml.hd is placed in the folder, the status template with %1 for the path, and whether the
    // file goes to the desktop.
    void reportFiles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("withHead");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("opened");
        // "report" has no extension, so the HTML writer writes "report.html".
        QTest::newRow("html") << "rbExportHtml"
                              << "report"
                              << "report.html"
                              << "report.html" << false << "Export to '%1' html file complete ..."
                              << true;
        // "report.HTML" already ends in the HTML extension in another case, so nothing is added
        // and it is written as typed.
        QTest::newRow("html with head")
            << "rbExportHtml"
            << "htmlout/report.HTML"
            << "htmlout/report.HTML"
            << "report.html" << true << "Export to '%1' html file complete ..." << true;
        // The text writer adds ".txt" to a name in a subfolder as well: "notes/report" becomes
        // "notes/report.txt".
        QTest::newRow("text") << "rbExportTxt"
                              << "notes/report"
                              << "notes/report.txt"
                              << "report.txt" << false << "Export to '%1' text file complete ..."
                              << true;
        // The XML export reports the bare path with no quotes and hands nothing to the desktop.
        QTest::newRow("vulnxml") << "rbExportXml"
                                 << "xmlout/out"
                                 << "xmlout/out.xml"
                                 << "report.xml" << false << "Export to %1 complete ..." << false;
    }
    void reportFiles()
    {
        QFETCH(QString, format);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(QString, expected);
        QFETCH(bool, withHead);
        QFETCH(QString, message);
        QFETCH(bool, opened);
        WorkDir dir;
        DesktopCatcher desktop;
        // The subfolders the rows write into must exist beforehand; mkdir on one that is already
        // there just returns false.
        for (const char *folder : {"htmlout", "notes", "xmlout"})
            QDir().mkdir(folder);
        // Without an rhtml.hd of its own the folder's HTML report starts with
        // the shipped head all the same.
        QByteArray head;
        // Only the HTML writer puts a head before the report; for the other formats head stays
        // empty and the expected output is the expected file alone.
        if (format == QLatin1String("rbExportHtml"))
            head = fileBytes(QStringLiteral(TESSIVAR_SOURCE_DIR "/resources/rhtml.hd"));
        // With withHead the folder's rhtml.hd holds the very bytes that are shipped, so both HTML
        // rows expect the same output.
        if (withHead)
            writeFile("rhtml.hd", head);
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // The list still shows 'Gone' even though openFixture removed it from the table.
        QCOMPARE(listed(*window),
                 QStringList({"Weak <cipher> suites", "Gone", "D\u00e9j\u00e0 vu ]]> service"}));

        // Collects the messages logged during the export, for the "Exporting to" check at the end.
        MessageLog log;
        exportAs(*window, qPrintable(format), dir.filePath(typed));

        const QString path = dir.filePath(written);
        QByteArray actual = fileBytes(path);
        if (format == QLatin1String("rbExportXml")) {
            // The date of the export is the one varying piece.
            const QByteArray date = QRegularExpression("Date=\"([^\"]*)\"")
                                        .match(QString::fromUtf8(actual))
                                        .captured(1)
                                        .toUtf8();
            // The captured date must parse in Qt::TextDate form before it is replaced with the
            // fixed text that the expected file holds.
            QVERIFY(QDateTime::fromString(QString::fromUtf8(date), Qt::TextDate).isValid());
            actual.replace("Date=\"" + date + "\"", "Date=\"Mon Apr 15 09:30:12 2013\"");
        }
        // The expected text is the head, when there is one, followed by the stored expected report
        // byte for byte.
        QCOMPARE(QString::fromUtf8(actual), QString::fromUtf8(head + expectedFile(expected)));
        // The status message names the path with the extension the writer added, not the name as
        // typed.
        QCOMPARE(window->statusBar()->currentMessage(), message.arg(path));
        // When the format opens its file, exactly one URL arrives: the written file.
        QCOMPARE(desktop.opened, opened ? QList<QUrl>{QUrl::fromLocalFile(path)} : QList<QUrl>());
        // The wait cursor shows while the report is written, and goes after.
        QCOMPARE(desktop.busyWhenOpened, opened ? QList<bool>{true} : QList<bool>());
        // After the export no override cursor is left on the stack.
        QVERIFY(!QGuiApplication::overrideCursor());
        // The field keeps the name as typed; the extension went to the writer only.
        QCOMPARE(widget<QLineEdit>(*window, "lnExportFile")->text(), dir.filePath(typed));
        // The log names each writer by a short format word: "html", "txt" or "xml".
        QVERIFY(log.contains("Exporting to " + QString(format == "rbExportHtml"  ? "html"
                                                       : format == "rbExportTxt" ? "txt"
                                                                                 : "xml")));
    }

    // The importer reads the file back: a title holding "]]>" (split over two
    // CDATA sections) and a web address among the hosts survive the trip.
    void vulnXmlReadsBackThroughTheImporter()
    {
        WorkDir dir;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // The relative name "round" becomes "round.xml" in the working folder, which is where the
        // importer is pointed next.
        exportAs(*window, "rbExportXml", "round");
        widget<QAbstractButton>(*window, "rbImportVulnxml")->setChecked(true);
        widget<QLineEdit>(*window, "lnImportSelFile")->setText(dir.filePath("round.xml"));
        // The parse button fills the import table, which the check below reads straight from the
        // database.
        click(*window, "btImportParse");

        // Only rows 0 and 2 come back: 'Gone' was deleted from the table before the export, so the
        // writer never saw it.
        const QList<store::Issue> rows = fixtureRows();
        QCOMPARE(queryRows("issues.db", "SELECT title, descp, recomm, severity, cvssval, affips "
                                        "FROM import"),
                 QList<QStringList>(
                     {{rows.at(0).title, rows.at(0).description, rows.at(0).recommendation,
                       "Medium", "5.0", "10.0.0.5 :443/tcp\n10.0.0.6 :443/tcp"},
                      {rows.at(2).title, rows.at(2).description, rows.at(2).recommendation, "High",
                       "10.0",
                       "10.0.0.5 :443/tcp\n192.168.0.9 :443/tcp\n"
                       "https ://portal.example.com/login"}}));
    }

    void pdfReadsBack()
    {
        WorkDir dir;
        // The test is skipped, rather than failed, where the PDF text reader is missing.
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext is not installed");
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        exportAs(*window, "rbExportPdf", "report");
        const QString path = dir.filePath("report.pdf");
        // A relative name shows in the message as written, extension included.
        QCOMPARE(window->statusBar()->currentMessage(),
                 "Export to 'report.pdf' PDF file complete ...");
        // -layout keeps the page's columns; collapsing runs of spaces and tabs to one space makes
        // the checks independent of column widths.
        const QString text = readBack("pdftotext", {"-layout", path, "-"})
                                 .replace(QRegularExpression("[ \\t]+"), " ");
        for (const QString &piece :
             {QStringLiteral("SCAN DETAILS"), QStringLiteral("10.0.0.8 :22/tcp"),
              QStringLiteral("ISSUE DETAILS"), QStringLiteral("Weak <cipher> suites"),
              QStringLiteral("CVSS: 5.0"), QStringLiteral("CVSS: 10.0"),
              QStringLiteral("The ACME Corp server"), QStringLiteral("<weak> ciphers & more."),
              // scanner output shows as text instead of becoming markup
              QStringLiteral("Plugin output: <script>alert(1)</script>"),
              QStringLiteral("D\u00e9j\u00e0 vu ]]> service"),
              QStringLiteral("Report Session: ") + kSessionId})
            QVERIFY2(text.contains(piece), qPrintable(piece + " not in:\n" + text));
    }

    // The PDF of a small Selection reads back exactly as it always has: page
    // breaks, page numbers and line wraps included.
    void pdfTextIsUnchanged()
    {
        WorkDir dir;
        if (QStandardPaths::findExecutable("pdftotext").isEmpty())
            QSKIP("pdftotext is not installed");
        // Calls the PDF writer directly, with no window, so only the writer's output is compared.
        report::ReportData data = fixtureReport();
        // Enough rows for several pages, one of them a long host list.
        store::Issue many = fixtureRows().at(0);
        many.title = "Many hosts";
        for (int i = 0; i < 150; ++i)
            many.hosts += QStringLiteral("\n10.1.%1.%2 :443/tcp").arg(i / 200).arg(i % 200);
        // The many-host row is appended as a title group of its own, after the fixture's titles.
        data.titles.append({many.title, {many}});
        QString error;
        QVERIFY2(report::classic::writePdf(data, dir.filePath("r.pdf"), &error), qPrintable(error));
        // Without -layout the reader gives its default text flow, and that is what the stored
        // expected file holds.
        const QByteArray text = readBack("pdftotext", {dir.filePath("r.pdf"), "-"}).toUtf8();
        const QByteArray expected = expectedFile("report-pdf.txt");
        QCOMPARE(QString::fromUtf8(text), QString::fromUtf8(expected));
    }

    // The PDF report's document is read into a document of its own and
    // brought over whole, so that it is laid out once: what the layout reads
    // must be what setHtml() gives, for every shape the report takes.
    void pagedDocumentIsTheHtmlDocument_data()
    {
        // A ReportData column needs the Q_DECLARE_METATYPE at the top of the file.
        QTest::addColumn<report::ReportData>("data");
        const report::ReportData fixture = fixtureReport();
        QTest::newRow("fixture") << fixture;
        // Cleared titles and a null scope give the report with no findings and no scope lines.
        report::ReportData empty = fixture;
        empty.titles.clear();
        empty.scope = QString();
        QTest::newRow("no scope, no titles") << empty;
        for (int entries : {3, 4, 5}) {
            report::ReportData scoped = fixture;
            QStringList scope;
            for (int i = 0; i < entries; ++i)
                scope << QStringLiteral("10.0.0.%1 :443/tcp").arg(i);
            scoped.scope = scope.join(QLatin1Char('\n'));
            QTest::newRow(qPrintable(QStringLiteral("%1 scope entries").arg(entries))) << scoped;
        }
        // One row crowded with edge cases: padded titles, runs of white space, a non-breaking
        // space, an empty recommendation, references holding a space and a javascript: address, a
        // line separator in the hosts, another script, an emoji and markup meant to stay text.
        report::ReportData odd = fixture;
        store::Issue row = fixtureRows().at(0);
        row.title = QStringLiteral("  Spaces\tand tabs  ");
        row.description = QStringLiteral("  leading\n\n\tand   runs of  white space \u00a0nbsp ");
        row.recommendation = QString();
        row.references = QStringLiteral("https://example.org/a b\n javascript:alert(1)\nhttps://example.org/x");
        row.hosts = QStringLiteral(" 10.0.0.1 :80/tcp\n\n10.0.0.2\u2028:22/tcp \n");
        row.additionalInfo = QStringLiteral("\u05e9\u05dc\u05d5\u05dd \U0001F600 <b>not bold</b>");
        odd.titles.append({row.title, {row}});
        odd.scope = QStringLiteral("  a  b \n\t\nc\u00a0d\n<e>");
        QTest::newRow("white space, links, other scripts") << odd;
    }
    void pagedDocumentIsTheHtmlDocument()
    {
        QFETCH(report::ReportData, data);
        // The HTML is built once and fed to both documents, so any difference comes from how it is
        // loaded.
        const QString html = report::classic::pdfHtml(data);
        QFont font(QStringLiteral("Sans Serif"), 9);
        // A resolve mask of 0 marks no font attribute as explicitly set, and both documents get
        // this same font.
        font.setResolveMask(0);

        // The reference document: settings first, then plain setHtml.
        report::classic::OfflineDocument read;
        read.setDefaultFont(font);
        read.setPageSize(QSizeF(600, 800));
        read.setDocumentMargin(20);
        read.setHtml(html);

        // Same settings as the reference, plus undo and redo switched off, then the paged loader
        // under test.
        report::classic::OfflineDocument paged;
        paged.setUndoRedoEnabled(false);
        paged.setDefaultFont(font);
        paged.setPageSize(QSizeF(600, 800));
        paged.setDocumentMargin(20);
        report::classic::setPagedHtml(paged, html);

        // Text first, then formats and frames, then geometry, so a failure points at the first
        // kind of difference.
        QCOMPARE(paged.toRawText(), read.toRawText());
        QCOMPARE(documentStructure(paged), documentStructure(read));
        // And laid out alike, block by block.
        QCOMPARE(paged.pageCount(), read.pageCount());
        QList<QRectF> pagedRects, readRects;
        for (QTextBlock block = paged.begin(); block.isValid(); block = block.next())
            pagedRects << paged.documentLayout()->blockBoundingRect(block);
        for (QTextBlock block = read.begin(); block.isValid(); block = block.next())
            readRects << read.documentLayout()->blockBoundingRect(block);
        QCOMPARE(pagedRects, readRects);
    }

    // The Document button and the two client report buttons write the client
    // report: the extension of the format unless the name has it in any case,
    // a complete file handed to the desktop, the findings by rating.
    void clientReports_data()
    {
        // Columns: the format button, the name typed and the file name expected on disk.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::newRow("odt") << "rbExportDoc" << "client" << "client.odt";
        QTest::newRow("docx") << "rbExportDocx" << "client" << "client.docx";
        QTest::newRow("pdf") << "rbExportReportPdf" << "client" << "client.pdf";
        // "Client.PDF" already ends in the PDF extension in another case, so it is written
        // unchanged.
        QTest::newRow("pdf, capital extension") << "rbExportReportPdf" << "Client.PDF" << "Client.PDF";
    }
    void clientReports()
    {
        QFETCH(QString, format);
        QFETCH(QString, typed);
        QFETCH(QString, written);
        WorkDir dir;
        DesktopCatcher desktop;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // A relative name, so the file lands in the working folder and is read back by that same
        // relative name.
        exportAs(*window, qPrintable(format), typed);
        QCOMPARE(window->statusBar()->currentMessage(),
                 "Export to '" + written + "' client report complete ...");
        QCOMPARE(desktop.opened, QList<QUrl>({QUrl::fromLocalFile(dir.filePath(written))}));
        // The field still shows the name as typed; only the file on disk has the added extension.
        QCOMPARE(widget<QLineEdit>(*window, "lnExportFile")->text(), typed);
        QString text;
        // The reader depends on the extension and on whether the program is installed; a .docx is
        // never read back.
        if (written.endsWith(".odt") && !QStandardPaths::findExecutable("odt2txt").isEmpty())
            text = readBack("odt2txt", {"--width=-1", written});
        else if (written.endsWith(".PDF", Qt::CaseInsensitive) &&
                 !QStandardPaths::findExecutable("pdftotext").isEmpty())
            text = readBack("pdftotext", {written, "-"});
        // Without read-back text only the file's first bytes are checked: a .docx must start with
        // the zip signature "PK", any other name with "%PDF".
        if (text.isEmpty()) {
            QVERIFY(fileBytes(written).startsWith(written.endsWith(".docx") ? "PK" : "%PDF"));
            return;
        }
        // The High finding comes before the Medium one; markup stays text.
        const qsizetype high = text.indexOf(QStringLiteral("D\u00e9j\u00e0 vu ]]> service"),
                                            text.indexOf("Findings Overview"));
        const qsizetype medium = text.indexOf(QStringLiteral("Weak <cipher> suites"), high);
        QVERIFY2(high > 0 && medium > high, qPrintable(text));
        for (const QString &piece : {QStringLiteral("The ACME Corp server offers <weak> ciphers & more."),
                                     QStringLiteral("Document Control")})
            QVERIFY2(text.contains(piece), qPrintable(piece + " not in:\n" + text));
        // 'Gone' is listed but not in the table, and the client report leaves it out.
        QVERIFY(!text.contains("Gone"));
        // The session is the program's business: the client report leaves it out.
        QVERIFY(!text.contains(kSessionId));
    }

    // Cancel in the progress dialog of a long client report: a clear
    // message, no file, nothing handed to the desktop.
    void clientReportCancelled()
    {
        WorkDir dir;
        DesktopCatcher desktop;
        // A fresh empty database, so the Selection holds only the rows inserted below.
        createIssueDb();
        QStringList hosts;
        for (int i = 0; i < 200; ++i)
            hosts << QStringLiteral("10.0.%1.%2 :443/tcp").arg(i / 250).arg(i % 250);
        // The recursive query counts i from 1 to 400 and inserts one row per value, each carrying
        // the same host list, enough to make the report long.
        QVERIFY(execSql("issues.db",
                        {"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400) "
                         "INSERT INTO selected (title, descp, severity, cvssval, affips) "
                         "SELECT 'Finding ' || i, 'Text', 'High', '7.5', '" +
                         hosts.join('\n') + "' FROM n"}));
        Scrivane window;
        // The window is built after the insert, so its list reads all 400 rows.
        QCOMPARE(listed(window).size(), 400);
        bool cancelled = false;
        // Only a progress dialog is cancelled; any other modal is left untouched and cancelled
        // stays false.
        answerNextModal(
            [&cancelled](QWidget *modal) {
                if (auto *progress = qobject_cast<QProgressDialog *>(modal)) {
                    progress->cancel();
                    cancelled = true;
                }
            },
            30000);
        exportAs(window, "rbExportReportPdf", "big");
        // cancelled is only set when a progress dialog did come up during the export.
        QVERIFY(cancelled);
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Export to 'big.pdf' cancelled: no file written"));
        QVERIFY(desktop.opened.isEmpty());
        // No file starting with "big" is left behind, not even a partial one.
        QCOMPARE(QDir().entryList({"big*"}, QDir::Files), QStringList());
    }

    void ovalWritesNothing()
    {
        WorkDir dir;
        DesktopCatcher desktop;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        MessageLog log;
        // OVAL has no writer at all.
        exportAs(*window, "rbExportXmlOval", "oval");
        // Nothing is logged as exporting and no file starting with "oval" is created.
        QVERIFY(!log.lines().join("|").contains("Exporting"));
        QCOMPARE(QDir().entryList({"oval*"}), QStringList());
    }

    void htmlScope_data()
    {
        // scope holds the bytes of scope.txt, a null array meaning the file is absent; cells holds
        // the rows expected between kScopeHead and the footer.
        QTest::addColumn<QByteArray>("scope");
        QTest::addColumn<QString>("cells");
        QTest::newRow("no file") << QByteArray() << "<td span=\"3\">No scope defined.</td>\n";
        // A file that exists but is empty gives the same placeholder cell as no file at all.
        QTest::newRow("empty file") << QByteArray("") << "<td span=\"3\">No scope defined.</td>\n";
        // A file of line feeds only gives no cells at all, not the placeholder.
        QTest::newRow("line feeds only") << QByteArray("\n\n") << "";
        // Rows hold three cells: one entry is followed by two empty cells.
        QTest::newRow("one") << QByteArray("a :1/tcp\n")
                             << "<TD>a :1/tcp</TD>\n<TD></TD>\n<TD></TD>\n";
        // The empty line is skipped; after the third cell the row closes and a new one opens even
        // though no entry follows.
        QTest::newRow("three, no final line feed")
            << QByteArray("a\n\nb\nc") << "<TD>a</TD>\n<TD>b</TD>\n<TD>c</TD>\n</TR>\n<TR>\n";
        // Four entries fill one row, then the fourth starts a second row padded with two empty
        // cells.
        QTest::newRow("four") << QByteArray("a\nb\nc\nd\n")
                              << "<TD>a</TD>\n<TD>b</TD>\n<TD>c</TD>\n</TR>\n<TR>\n<TD>d</"
                                 "TD>\n<TD></TD>\n<TD></TD>\n";
        // The 8-byte array holds a zero byte after "b"; reading stops there, so only "a" and "b"
        // appear, with one pad cell.
        QTest::newRow("stops at a zero byte")
            << QByteArray("a\nb\0c\nd\n", 8) << "<TD>a</TD>\n<TD>b</TD>\n<TD></TD>\n";
    }
    void htmlScope()
    {
        QFETCH(QByteArray, scope);
        QFETCH(QString, cells);
        WorkDir dir;
        DesktopCatcher desktop;
        // A null array leaves scope.txt unwritten; an empty but non-null one writes an empty file.
        if (!scope.isNull())
            writeFile("scope.txt", scope);
        Scrivane window;
        // An empty Selection has just begun a new session.
        const QString session = QString::fromUtf8(fileBytes("session.id"));
        exportAs(window, "rbExportHtml", "scope.html");
        // No rhtml.hd in the folder: the shipped head starts the report.
        const QString head =
            QString::fromUtf8(fileBytes(QStringLiteral(TESSIVAR_SOURCE_DIR "/resources/rhtml.hd")));
        // The whole file is compared: the shipped head, the scope table opening, the cells of the
        // case and the footer.
        QCOMPARE(QString::fromUtf8(fileBytes("scope.html")),
                 head + kScopeHead + cells + htmlFooter(session));
    }

    // The head file is copied as it is, even in an encoding other than the
    // report's (a Latin-1 "é" here), up to a zero byte.
    void htmlHeadGoesInByteForByte()
    {
        WorkDir dir;
        DesktopCatcher desktop;
        // The byte 0xe9 is not valid UTF-8, so the head is kept as raw bytes rather than text.
        const QByteArray head("<HTML><HEAD><TITLE>R\xe9sum\xe9</TITLE></HEAD><BODY><DIV>\n");
        // The length 8 keeps the zero byte and the text after it; the expected output stops at the
        // zero byte.
        writeFile("rhtml.hd", head + QByteArray("\0ignored", 8));
        Scrivane window;
        const QString session = QString::fromUtf8(fileBytes("session.id"));
        exportAs(window, "rbExportHtml", "head.html");
        // The comparison is on bytes because the head is not UTF-8 while the rest of the report is
        // written as UTF-8.
        QCOMPARE(fileBytes("head.html"),
                 head + (kScopeHead + "<td span=\"3\">No scope defined.</td>\n" +
                         htmlFooter(session))
                            .toUtf8());
    }

    void emptyExportList_data()
    {
        // Columns: the format button, the file name, the reader program (empty means the file is
        // read as is) and the pieces of text that must appear.
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("html") << "rbExportHtml"
                              << "e.html"
                              << "" << QStringList{"No scope defined.", "ISSUE DETAILS"};
        QTest::newRow("text") << "rbExportTxt"
                              << "e.txt"
                              << "" << QStringList{"SESSION DETAILS"};
        // The XML carries its closing structure with nothing between the Vulns tags.
        QTest::newRow("vulnxml") << "rbExportXml"
                                 << "e.xml"
                                 << ""
                                 << QStringList{
                                        "<Vulns>\n</Vulns>\n<Hosts/>\n<Groups/>\n</Results>\n"};
        QTest::newRow("pdf") << "rbExportPdf"
                             << "e.pdf"
                             << "pdftotext"
                             << QStringList{"SCAN DETAILS", "No scope defined.", "ISSUE DETAILS"};
        QTest::newRow("document") << "rbExportDoc"
                                  << "e.odt"
                                  << "odt2txt"
                                  << QStringList{"Executive Summary", "No scope entries"};
    }
    // Every format with an empty list must still write its fixed frame of headings and
    // placeholders.
    void emptyExportList()
    {
        QFETCH(QString, format);
        QFETCH(QString, file);
        QFETCH(QString, reader);
        QFETCH(QStringList, pieces);
        WorkDir dir;
        // Rows needing a reader program are skipped when it is not installed.
        if (!reader.isEmpty() && QStandardPaths::findExecutable(reader).isEmpty())
            QSKIP("no reader for this format");
        DesktopCatcher desktop;
        Scrivane window;
        // The Document report gets the "Document Control" heading instead of a session line; the
        // XML gets neither, and the others must show the session id.
        if (format == QLatin1String("rbExportDoc"))
            pieces << "Document Control";
        else if (format != QLatin1String("rbExportXml"))
            pieces << "Report Session: " + QString::fromUtf8(fileBytes("session.id"));
        // Rows behind no listed title stay out of the report.
        QVERIFY(execSql("issues.db",
                        {"INSERT INTO selected (title, severity) VALUES ('Unlisted', 'High')"}));
        QCOMPARE(listed(window), QStringList());
        exportAs(window, qPrintable(format), file);
        // The file is read raw, through odt2txt with no line wrapping, or through the PDF reader
        // to standard output.
        const QString text = reader.isEmpty()      ? QString::fromUtf8(fileBytes(file))
                             : reader == "odt2txt" ? readBack(reader, {"--width=-1", file})
                                                   : readBack(reader, {file, "-"});
        for (const QString &piece : pieces)
            QVERIFY2(text.contains(piece), qPrintable(piece + " not in:\n" + text));
        // No "SEVERITY" label means no finding section was written at all.
        QVERIFY2(!text.contains("Unlisted") && !text.contains("SEVERITY"), qPrintable(text));
    }

    void fileThatCannotBeWritten_data()
    {
        QTest::addColumn<QString>("format");
        // One row per writer, each named after its button.
        for (const char *format :
             {"rbExportHtml", "rbExportTxt", "rbExportXml", "rbExportPdf", "rbExportDoc",
              "rbExportDocx", "rbExportReportPdf"})
            QTest::newRow(format) << format;
    }
    void fileThatCannotBeWritten()
    {
        QFETCH(QString, format);
        WorkDir dir;
        DesktopCatcher desktop;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // The folder does not exist, so no writer can create the file.
        const QString typed = dir.filePath("no-such-folder/report");
        exportAs(*window, qPrintable(format), typed);
        const QString message = window->statusBar()->currentMessage();
        // startsWith on the typed name matches whether the message shows it with or without an
        // added extension.
        QVERIFY2(message.startsWith("Export to '" + typed) && message.contains("' failed: "),
                 qPrintable(message));
        QVERIFY(desktop.opened.isEmpty());
        // A failed export does not create the missing folder.
        QVERIFY(!QDir("no-such-folder").exists());
    }

    void nameFromTheDialog()
    {
        WorkDir dir;
        DesktopCatcher desktop;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // The text format is checked so the dialog's choice can be compared with the stored text
        // report.
        widget<QAbstractButton>(*window, "rbExportTxt")->setChecked(true);

        // Cancelled: nothing is written and nothing said.
        const QStringList before = QDir().entryList(QDir::Files);
        // Rejecting the first modal, the file dialog the main button opens here, cancels the
        // export.
        answerNextModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        click(*window, "btExportMain");
        // The folder's file list is unchanged and the status bar is empty, so a cancel writes
        // nothing and says nothing.
        QCOMPARE(QDir().entryList(QDir::Files), before);
        QCOMPARE(window->statusBar()->currentMessage(), QString());

        const QString chosen = dir.filePath("chosen");
        QString caption;
        QString folder;
        answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            caption = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            chooseFile(dialog, chosen);
        });
        click(*window, "btExportMain");
        QCOMPARE(caption, QStringLiteral("Export issues to ...."));
        // The export dialog opens in the home folder.
        QCOMPARE(folder, QDir::homePath());
        // The field takes the chosen name, and the text writer adds ".txt" to it on disk.
        QCOMPARE(widget<QLineEdit>(*window, "lnExportFile")->text(), chosen);
        QCOMPARE(fileBytes(chosen + ".txt"), expectedFile("report.txt"));

        // Browse only fills the field; cancelling it keeps what is there.
        const QString browsed = dir.filePath("browsed.pdf");
        QStringList filters;
        // Browse opens a dialog of its own; its name filters are kept for the checks below.
        answerNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            filters = dialog->nameFilters();
            chooseFile(dialog, browsed);
        });
        // Browse only sets the field: nothing is written under the browsed name.
        click(*window, "btExportFile");
        for (const char *filter : {"Open Document (*.odt)", "OpenDocument spreadsheet (*.ods)",
                                   "Excel workbook (*.xlsx)", "CSV, comma-separated (*.csv)"})
            QVERIFY2(filters.contains(filter), qPrintable(filters.join(u'|')));
        QCOMPARE(widget<QLineEdit>(*window, "lnExportFile")->text(), browsed);
        // A spreadsheet type chosen in the dialog chooses its button; CSV is
        // the Spreadsheet button with a .csv name.
        for (const auto &[filter, button, name] :
             {std::tuple{"CSV, comma-separated (*.csv)", "rbExportExl", "typed.csv"},
              std::tuple{"Excel workbook (*.xlsx)", "rbExportXlsx", "typed"}}) {
            // filter is copied into the lambda as a QString, so the callback does not depend on
            // the loop's binding once it runs.
            answerNextModal([&, filter = QString::fromLatin1(filter)](QWidget *w) {
                auto *dialog = qobject_cast<QFileDialog *>(w);
                dialog->selectNameFilter(filter);
                chooseFile(dialog, dir.filePath("typed"));
            });
            click(*window, "btExportFile");
            QCOMPARE(widget<QLineEdit>(*window, "lnExportFile")->text(), dir.filePath(name));
            QVERIFY(widget<QRadioButton>(*window, button)->isChecked());
        }
        // The field is set back to the browsed name before a cancelled Browse.
        widget<QLineEdit>(*window, "lnExportFile")->setText(browsed);
        answerNextModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
        click(*window, "btExportFile");
        QCOMPARE(widget<QLineEdit>(*window, "lnExportFile")->text(), browsed);
        // Cancelling keeps the field's text and writes no file.
        QVERIFY(!QFile::exists(browsed));
    }

    void filters_data()
    {
        // Columns: the suffix of the filter mode button, the filter text, the severity to pick and
        // the titles expected afterwards.
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QStringList>("expected");
        const QStringList all{"SSL Weak Ciphers", "ssl renegotiation", "Open Port", "100% CPU",
                              "It's _old_"};
        // Title matching ignores case: "ssl" finds both the upper- and lower-case titles.
        QTest::newRow("title, any case")
            << "Title"
            << "ssl"
            << "" << QStringList{"SSL Weak Ciphers", "ssl renegotiation"};
        // A "%" filter lists all five titles, each once, not only the title containing the percent
        // sign.
        QTest::newRow("title, percent lists each once") << "Title"
                                                        << "%"
                                                        << "" << all;
        // The single quote in "it's" is matched as a character of the title.
        QTest::newRow("title, quote matches itself") << "Title"
                                                     << "it's"
                                                     << "" << QStringList{"It's _old_"};
        QTest::newRow("title, empty text keeps list") << "Title"
                                                      << ""
                                                      << "" << all;
        // "disable" appears only in recommendations; the expected order is that of the inserted
        // rows.
        QTest::newRow("all text, title first then the others")
            << "Text"
            << "disable"
            << "" << QStringList{"ssl renegotiation", "Open Port"};
        // "ssl" matches two titles and one recommendation; each title appears once, titles first.
        QTest::newRow("all text, no duplicates")
            << "Text"
            << "ssl"
            << "" << QStringList{"SSL Weak Ciphers", "ssl renegotiation", "Open Port"};
        // "stops" is found only in the impact column of "100% CPU".
        QTest::newRow("all text, impact") << "Text"
                                          << "stops"
                                          << "" << QStringList{"100% CPU"};
        QTest::newRow("all text, empty text keeps list") << "Text"
                                                         << ""
                                                         << "" << all;
        // In severity mode the text "ssl" has no effect; the two Low rows come back.
        QTest::newRow("severity ignores the text") << "Severity"
                                                   << "ssl"
                                                   << "Low" << QStringList{"Open Port", "100% CPU"};
        // A severity with no rows empties the list.
        QTest::newRow("severity without rows") << "Severity"
                                               << ""
                                               << "Critical" << QStringList();
    }
    void filters()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, severity);
        QFETCH(QStringList, expected);
        WorkDir dir;
        createIssueDb();
        // Five rows built so that each filter mode has matches in different columns: titles,
        // descriptions, recommendations and one impact.
        QVERIFY(execSql("issues.db",
                        {"INSERT INTO selected (title, descp, recomm, severity, impact) VALUES "
                         "('SSL Weak Ciphers', 'weak SSL suites', 'reorder', 'High', ''), "
                         "('ssl renegotiation', 'client renegotiation', 'disable it', 'Medium', ''), "
                         "('Open Port', 'telnet', 'disable telnet or tunnel over SSL', 'Low', ''), "
                         "('100% CPU', 'load', 'none', 'Low', 'the service stops'), "
                         "('It''s _old_', 'old', 'update', 'Info', '')"}));
        Scrivane window;
        // The full list before filtering, to compare against once the filter is cleared.
        const QStringList selection = listed(window);
        // The mode button's name is built from the row's mode, e.g. "rbExportSelFilterTitle".
        widget<QAbstractButton>(window, qPrintable("rbExportSelFilter" + mode))->setChecked(true);
        widget<QLineEdit>(window, "lnExportSelFilter")->setText(text);
        // The severity box is only set for the severity rows; the other rows leave it as it is.
        if (!severity.isEmpty())
            widget<QComboBox>(window, "cbExportSelFilterSeverity")->setCurrentText(severity);
        click(window, "btExportSelFilter");
        QCOMPARE(listed(window), expected);

        // Clearing the filter brings the whole Selection back.
        click(window, "btExporttClrFilter");
        QCOMPARE(listed(window), selection);
        // Clearing also empties the text and puts the mode back to Title.
        QVERIFY(widget<QLineEdit>(window, "lnExportSelFilter")->text().isEmpty());
        QVERIFY(widget<QAbstractButton>(window, "rbExportSelFilterTitle")->isChecked());
    }

    void filteredListIsWhatIsExported()
    {
        WorkDir dir;
        DesktopCatcher desktop;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        widget<QAbstractButton>(*window, "rbExportSelFilterSeverity")->setChecked(true);
        widget<QComboBox>(*window, "cbExportSelFilterSeverity")->setCurrentText("High");
        // Filtering by High leaves one title listed.
        click(*window, "btExportSelFilter");
        QCOMPARE(listed(*window), QStringList{"D\u00e9j\u00e0 vu ]]> service"});
        // The export writes what the list shows, so only the High finding is in the text.
        exportAs(*window, "rbExportTxt", "high");
        const QString text = QString::fromUtf8(fileBytes("high.txt"));
        QVERIFY(text.contains("SEVERITY: High"));
        QVERIFY(!text.contains("SEVERITY: Medium"));
    }

    void removeSelected()
    {
        WorkDir dir;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // The counter starts at three, counting the listed titles including 'Gone'.
        QCOMPARE(counter(*window), "| Selection: 3");

        // No current row: nothing leaves, the views are rebuilt all the same.
        click(*window, "btExportSelClr");
        QCOMPARE(listed(*window).size(), 3);
        QCOMPARE(viewerTitles(*window), listed(*window));

        // After a filter the shown row is the one removed, and the whole
        // Selection comes back.
        widget<QAbstractButton>(*window, "rbExportSelFilterTitle")->setChecked(true);
        widget<QLineEdit>(*window, "lnExportSelFilter")->setText("cipher");
        click(*window, "btExportSelFilter");
        QCOMPARE(listed(*window), QStringList{"Weak <cipher> suites"});
        // After filtering, row 0 is the only row shown, and it is the row removed.
        widget<QListWidget>(*window, "listExportIssue")->setCurrentRow(0);
        click(*window, "btExportSelClr");
        const QStringList left{"Gone", "D\u00e9j\u00e0 vu ]]> service"};
        // 'Gone' stays listed and viewed though the table lacks it, so the views are not refilled
        // from the selected table.
        QCOMPARE(listed(*window), left);
        QCOMPARE(viewerTitles(*window), left);
        // The table loses the removed title and still lacks 'Gone', leaving one row.
        QCOMPARE(selectedTitles(), QStringList{"D\u00e9j\u00e0 vu ]]> service"});
        // The counter follows the list: two titles.
        QCOMPARE(counter(*window), "| Selection: 2");
        // The filter text stays in its field even though the whole remaining Selection is shown
        // again.
        QCOMPARE(widget<QLineEdit>(*window, "lnExportSelFilter")->text(), "cipher");
    }

    void clearAll()
    {
        WorkDir dir;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // Clear All empties the list, the viewer and the table, and the viewer shows its
        // placeholder text.
        click(*window, "btExportAllClr");
        QCOMPARE(listed(*window), QStringList());
        QCOMPARE(viewerTitles(*window), QStringList());
        QCOMPARE(widget<QTextEdit>(*window, "txtViewerIssue")->toPlainText(),
                 "No issues selected.");
        QCOMPARE(selectedTitles(), QStringList());
        QCOMPARE(counter(*window), "| Selection: 0");
        // The scope and the session stay.
        QCOMPARE(fileBytes("scope.txt"), fixtureScope().toUtf8());
        QCOMPARE(fileBytes("session.id"), kSessionId.toUtf8());
    }

    void clearAllWithoutDatabase()
    {
        WorkDir dir;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        // The database turns into a folder: it can no longer be opened.
        QVERIFY(QFile::rename("issues.db", "issues.moved"));
        QVERIFY(QDir().mkdir("issues.db"));
        // The window's list and counter are still cleared when the database cannot be reached.
        click(*window, "btExportAllClr");
        QCOMPARE(listed(*window), QStringList());
        QCOMPARE(counter(*window), "| Selection: 0");
        // Putting the database back shows the clear never reached the table: the two fixture rows
        // left after 'Gone' are still there.
        QVERIFY(QDir().rmdir("issues.db"));
        QVERIFY(QFile::rename("issues.moved", "issues.db"));
        QCOMPARE(selectedTitles().size(), 2);
    }

    void editSelectedAndDoubleClick()
    {
        WorkDir dir;
        std::unique_ptr<Scrivane> window;
        openFixture(window);
        auto *tabs = widget<QTabWidget>(*window, "tabWidget");
        auto *list = widget<QListWidget>(*window, "listExportIssue");
        auto *title = widget<QLineEdit>(*window, "lnEdtTitle");
        auto *description = widget<QTextEdit>(*window, "txtEdtDesc");
        // The tab index is set beforehand so the check below can tell whether the edit button
        // switches tabs.
        tabs->setCurrentIndex(5);

        // Without a current row nothing is loaded.
        title->clear();
        click(*window, "btExportEditSel");
        QCOMPARE(title->text(), QString());

        widget<QAbstractButton>(*window, "rbExportSelFilterTitle")->setChecked(true);
        widget<QLineEdit>(*window, "lnExportSelFilter")->setText("cipher");
        click(*window, "btExportSelFilter");
        list->setCurrentRow(0);
        // With a current row the edit button loads that row into the edit fields and leaves the
        // tab at 5.
        click(*window, "btExportEditSel");
        QCOMPARE(title->text(), "Weak <cipher> suites");
        QCOMPARE(description->toPlainText(), fixtureRows().at(0).description);
        QCOMPARE(tabs->currentIndex(), 5);

        // Clearing the filter lists all three titles again, so item 2 is the third.
        click(*window, "btExporttClrFilter");
        // The signal is emitted directly instead of simulating a double click with the mouse.
        emit list->itemDoubleClicked(list->item(2));
        QCOMPARE(title->text(), "D\u00e9j\u00e0 vu ]]> service");
        QCOMPARE(description->toPlainText(), fixtureRows().at(2).description);
        // A double click loads the row and also switches to tab 1, unlike the edit button.
        QCOMPARE(tabs->currentIndex(), 1);
    }
};

// Creates the application object, runs every private slot of TestExport in order and makes the
// result the exit code.
QTEST_MAIN(TestExport)
#include "tst_export.moc"
