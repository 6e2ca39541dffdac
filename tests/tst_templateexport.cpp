// A company template chosen for the Word and OpenDocument client reports:
// on the command line for one run, in the Settings tab for every report
// after it; the report is the template filled, and a template that cannot be
// filled fails the export with its problems named and nothing written.
#include "app/scrivane.h"
#include "report/clientreport.h"
#include "report/package.h"
#include "report/templatereport.h"
#include "support/exportsupport.h"
#include "support/programrun.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>

using namespace testsupport;
using namespace Qt::StringLiterals;

using testsupport::ProgramRun;

namespace {

// The paragraphs of the templates: the client, and one line per finding.
const QStringList HouseTemplate{u"Report for {{client}}"_s, u"{{#findings}}"_s,
                                u"Finding: {{finding.title}} ({{finding.rating}})"_s,
                                u"{{/findings}}"_s};

// Each line is HTML-escaped before it is wrapped, so quotes, < and & in a line reach the XML as
// entities; e.g. "Report for {{client}}" becomes "<text:p>Report for {{client}}</text:p>" for
// OpenDocument, and the Word run keeps xml:space="preserve" so leading and trailing spaces
// survive.
QByteArray paragraphs(bool docx, const QStringList &lines)
{
    QByteArray xml;
    for (const QString &line : lines) {
        const QByteArray text = line.toHtmlEscaped().toUtf8();
        xml += docx ? "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"
                    : "<text:p>" + text + "</text:p>";
    }
    return xml;
}

// A Word or OpenDocument template of `lines`, one paragraph each.
bool writeTemplate(const QString &path, const QStringList &lines)
{
    // The format follows the extension alone: any path not ending in ".docx" gets the OpenDocument
    // parts.
    const bool docx = path.endsWith(u".docx"_s);
    report::package::Writer writer(path);
    // Returns false before any part is added when the package cannot be opened.
    if (!writer.open())
        return false;
    bool written = true;
    if (docx) {
        // The three parts are the content types, the root relationship that points at
        // word/document.xml, and the body itself; the && chain stops at the first add that fails.
        written =
            writer.add(
                u"[Content_Types].xml"_s,
                R"(<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                R"(<Default Extension="xml" ContentType="application/xml"/>)"
                R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)") &&
            writer.add(
                u"_rels/.rels"_s,
                R"(<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)") &&
            writer.add(
                u"word/document.xml"_s,
                R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)" +
                    paragraphs(true, lines) + "<w:sectPr/></w:body></w:document>");
    } else {
        // OpenDocument readers expect mimetype as the first entry of the package, so it is added
        // before the manifest and content.
        written =
            writer.add(u"mimetype"_s, "application/vnd.oasis.opendocument.text", true) &&
            writer.add(
                u"META-INF/manifest.xml"_s,
                R"(<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.3">)"
                R"(<manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/>)"
                R"(<manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>)") &&
            writer.add(
                u"content.xml"_s,
                R"(<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" )"
                R"(xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.3"><office:body><office:text>)" +
                    paragraphs(false, lines) +
                    "</office:text></office:body></office:document-content>");
    }
    // The package is committed only when every part was added; a failed add skips commit through
    // the short-circuit.
    return written && writer.commit();
}

// The text of a written report's main part, one line per paragraph, as
// unzip hands the part over.
QString reportText(const QString &path)
{
    // unzip -p prints one member of the archive to standard output, here the main document part
    // chosen by extension.
    QProcess unzip;
    unzip.start(u"unzip"_s, {u"-p"_s, path,
                             path.endsWith(u".docx"_s) ? u"word/document.xml"_s : u"content.xml"_s});
    // A timeout or a non-zero exit gives a marker text instead of the report, so verifyFilled
    // fails and prints which file unzip could not read.
    if (!unzip.waitForFinished(30000) || unzip.exitCode() != 0)
        return u"<unzip failed on %1>"_s.arg(path);
    QString xml = QString::fromUtf8(unzip.readAllStandardOutput());
    // Paragraph and heading ends of either format become newlines before every other tag is
    // dropped, so each paragraph is left as one line of text.
    static const QRegularExpression paragraphEnd(u"</(w|text):(p|h)>"_s);
    static const QRegularExpression tag(u"<[^>]*>"_s);
    xml.replace(paragraphEnd, u"\n"_s).remove(tag);
    // &amp; is decoded last so an escaped entity stays literal: "&amp;lt;" becomes "&lt;", not
    // "<".
    return xml.replace(u"&lt;"_s, u"<"_s)
        .replace(u"&gt;"_s, u">"_s)
        .replace(u"&quot;"_s, u"\""_s)
        .replace(u"&apos;"_s, u"'"_s)
        .replace(u"&amp;"_s, u"&"_s);
}

// The lines the house template gives for the export fixture, in order.
void verifyFilled(const QString &path)
{
    // The client line, the High finding and the Medium finding must appear in that order; the
    // titles carry an accented word, "]]>" and "<cipher>", so they only match if the escaping
    // survived the fill and the unzip.
    const QString text = reportText(path);
    const qsizetype client = text.indexOf(u"Report for "_s + exportsupport::kClient);
    const qsizetype high = text.indexOf(u"Finding: D\u00e9j\u00e0 vu ]]> service (High)"_s);
    const qsizetype medium = text.indexOf(u"Finding: Weak <cipher> suites (Medium)"_s);
    QVERIFY2(client >= 0 && high > client && medium > high, qPrintable(text));
    // Any "{{" left over means some field or section marker of the template was not filled.
    QVERIFY2(!text.contains(u"{{"_s), qPrintable(text));
}

// The program without a display, its settings in ./config.
ProgramRun tessivar(const QStringList &arguments)
{
    // XDG_CONFIG_HOME points at ./config, which is where commandLineOverridesTheSettings writes
    // config/Tessivar/tessivar.conf for the program to read.
    QProcessEnvironment environment = testsupport::environmentWithoutDisplay();
    environment.insert(u"XDG_CONFIG_HOME"_s, QDir::current().absoluteFilePath(u"config"_s));
    return testsupport::runProgram(QStringLiteral(TESSIVAR_EXECUTABLE), arguments, environment);
}

// The export fixture in ./work, for --workdir.
void installWork()
{
    // mkdir fails if work already exists; the fixture is installed with work as the current
    // directory, and the directory is changed back so the report lands beside the template.
    QVERIFY(QDir().mkdir(u"work"_s));
    QDir::setCurrent(u"work"_s);
    exportsupport::installFixture();
    QDir::setCurrent(u".."_s);
}

// Chooses the last entry, "Other file…", of a template box and answers the
// file dialog with `file`, or cancels it when `file` is empty.
void chooseOtherFile(QComboBox *box, const QString &file)
{
    // The modal handler is registered before the selection, because choosing the last entry is
    // what opens the file dialog; QTRY_VERIFY then waits until the handler has run.
    bool answered = false;
    answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        if (file.isEmpty()) {
            dialog->reject();
        } else {
            // The file dialog's name field, fileNameEdit, is filled and the dialog accepted, as a
            // user typing the path would.
            dialog->findChild<QLineEdit *>(u"fileNameEdit"_s)->setText(file);
            static_cast<QDialog *>(dialog)->accept();
        }
        answered = true;
    });
    box->setCurrentIndex(box->count() - 1);
    QTRY_VERIFY(answered);
}

} // namespace

// While it lives, every file URL handed to QDesktopServices comes to open() instead of an outside
// program, and the destructor removes the handler again, so a test can check what an export tried
// to show.
class CatchDesktop : public QObject
{
    Q_OBJECT
public:
    CatchDesktop() { QDesktopServices::setUrlHandler(u"file"_s, this, "open"); }
    ~CatchDesktop() override { QDesktopServices::unsetUrlHandler(u"file"_s); }
    // Each URL passed to open(), in the order they came.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened << url; }
};

class TestTemplateExport : public QObject
{
    Q_OBJECT

private slots:
    void commandLineFillsTheTemplate_data();
    void commandLineFillsTheTemplate();
    void commandLineFailures_data();
    void commandLineFailures();
    void commandLineOverridesTheSettings();
    void settingsTabChoices();
    void windowExportFillsTheChosenTemplate_data();
    void windowExportFillsTheChosenTemplate();
    void windowShowsTheTemplatesProblems();
};

// given is either a file this test writes next to the work directory or one of the shipped
// template names, standard and plain.
void TestTemplateExport::commandLineFillsTheTemplate_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("given"); // a file made here, or a shipped template's name
    QTest::newRow("word") << "report-docx" << "docx" << "house.docx";
    QTest::newRow("opendocument") << "report-odt" << "odt" << "house.odt";
    QTest::newRow("shipped word") << "report-docx" << "docx" << "standard";
    QTest::newRow("shipped opendocument") << "report-odt" << "odt" << "plain";
}

// A file is named from where the command is given, not from --workdir; a
// shipped template's name is not a file.
void TestTemplateExport::commandLineFillsTheTemplate()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    QFETCH(QString, given);
    using report::templates::Format;
    // A name counts as shipped only when shippedNames lists it; if the file for that name and
    // format is absent the row is skipped rather than failed.
    const bool shipped = report::templates::shippedNames().contains(given);
    if (shipped &&
        !QFile::exists(report::templates::shippedPath(
            given, extension == u"docx"_s ? Format::Docx : Format::Odt)))
        QSKIP("the shipped templates are not in this build");
    WorkDir dir;
    installWork();
    if (!shipped)
        QVERIFY(writeTemplate(given, HouseTemplate));
    // The output name client has no extension; the program adds the one of the format, which the
    // checks below rely on.
    const ProgramRun run =
        tessivar({u"export"_s, u"--format"_s, format, u"--template"_s, given, u"--client"_s,
                  exportsupport::kClient, u"--workdir"_s, u"work"_s, u"-o"_s, u"client"_s});
    // Success means exit status 0 and nothing at all on standard error.
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    if (!shipped) {
        verifyFilled(u"client."_s + extension);
        return;
    }
    // The shipped layouts are not known here, so only the client and both finding titles are
    // looked for anywhere in the text.
    const QString text = reportText(u"client."_s + extension);
    for (const QString &value : {exportsupport::kClient, u"Weak <cipher> suites"_s,
                                 u"D\u00e9j\u00e0 vu ]]> service"_s})
        QVERIFY2(text.contains(value), qPrintable(value + u" not in:\n"_s + text));
}

// status is the expected exit code: 1 where the template or file cannot be used, 2 where
// --template does not fit the chosen format.
void TestTemplateExport::commandLineFailures_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("templateLines"); // none: no template file
    QTest::addColumn<QString>("given");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("said"); // on standard error

    // Paragraph 1 names the unknown field clinet and paragraph 2 opens {{#findings}} with no
    // {{/findings}}; both paragraphs must be named on standard error.
    const QStringList misspelt{u"Report for {{clinet}}"_s, u"{{#findings}}"_s};
    QTest::newRow("template with problems")
        << "report-docx" << misspelt << "house.docx" << 1
        << QStringList{u"tessivar: client.docx: The template"_s,
                       u"word/document.xml, paragraph 1: unknown field {{clinet}}"_s,
                       u"paragraph 2"_s};
    QTest::newRow("Word template for the OpenDocument report")
        << "report-odt" << HouseTemplate << "house.docx" << 1
        << QStringList{u"house.docx"_s, u"DOCX"_s, u"ODT report"_s};
    // An empty templateLines writes no file, so missing.docx really is absent.
    QTest::newRow("no such file") << "report-docx" << QStringList() << "missing.docx" << 1
                                  << QStringList{u"missing.docx"_s};
    QTest::newRow("shipped name for the PDF report")
        << "report-pdf" << QStringList() << "standard" << 2
        << QStringList{u"--template is for"_s, u"report-docx, report-odt"_s};
    // The "pdf" format refuses --template even for a real Word template.
    QTest::newRow("original PDF layout") << "pdf" << HouseTemplate << "house.docx" << 2
                                         << QStringList{u"--template is for"_s};
}

// Nothing is written: the report is not there, nor a part of one.
void TestTemplateExport::commandLineFailures()
{
    QFETCH(QString, format);
    QFETCH(QStringList, templateLines);
    QFETCH(QString, given);
    QFETCH(int, status);
    QFETCH(QStringList, said);
    WorkDir dir;
    installWork();
    if (!templateLines.isEmpty())
        QVERIFY(writeTemplate(given, templateLines));
    // Only files directly in the test directory are compared; the report would land there, so an
    // unchanged list means no report and no partial file was left.
    const QStringList before = QDir().entryList(QDir::Files);
    const ProgramRun run = tessivar({u"export"_s, u"--format"_s, format, u"--template"_s, given,
                              u"--workdir"_s, u"work"_s, u"-o"_s, u"client"_s});
    QCOMPARE(run.status, status);
    for (const QString &piece : said)
        QVERIFY2(run.err.contains(piece), qPrintable(piece + u" not in:\n"_s + run.err));
    QCOMPARE(QDir().entryList(QDir::Files), before);
}

// The saved template is the default; --template replaces it for the run,
// and an empty one asks for the built-in layout.
void TestTemplateExport::commandLineOverridesTheSettings()
{
    WorkDir dir;
    installWork();
    QVERIFY(writeTemplate(u"house.docx"_s, HouseTemplate));
    // The saved Word template points at gone.docx, which is never created, so the run that relies
    // on the setting must fail and name it.
    QSettings(u"config/Tessivar/tessivar.conf"_s, QSettings::IniFormat)
        .setValue(QLatin1String(report::kDocxTemplateKey), dir.filePath(u"gone.docx"_s));
    // Every run below appends its own output name and, where needed, its own --template.
    const QStringList common{u"export"_s, u"--format"_s, u"report-docx"_s, u"--client"_s,
                             exportsupport::kClient, u"--workdir"_s, u"work"_s, u"-o"_s};

    const ProgramRun saved = tessivar(common + QStringList{u"saved"_s});
    QCOMPARE(saved.status, 1);
    QVERIFY2(saved.err.contains(u"gone.docx"_s), qPrintable(saved.err));
    QVERIFY(!QFile::exists(u"saved.docx"_s));

    const ProgramRun given = tessivar(common + QStringList{u"given"_s, u"--template"_s, u"house.docx"_s});
    QCOMPARE(given.err, QString());
    verifyFilled(u"given.docx"_s);

    // An empty --template value selects the built-in layout, whose text has "Document Control" and
    // none of the house template's "Report for".
    const ProgramRun builtIn = tessivar(common + QStringList{u"built-in"_s, u"--template"_s, QString()});
    QCOMPARE(builtIn.err, QString());
    const QString text = reportText(u"built-in.docx"_s);
    QVERIFY2(text.contains(u"Document Control"_s) && !text.contains(u"Report for"_s),
             qPrintable(text));
}

// Each box offers the built-in layout, the shipped templates, a file chosen
// before and "Other file…"; a choice is saved at once and shown again.
void TestTemplateExport::settingsTabChoices()
{
    // The first window lives only inside the braces below, so the second window has to show
    // everything from the saved settings.
    WorkDir dir;
    QVERIFY(writeTemplate(u"house.odt"_s, HouseTemplate));
    const QString house = dir.filePath(u"house.odt"_s);
    {
        Scrivane window;
        auto *docx = widget<QComboBox>(window, "cbSetReportDocxTemplate");
        auto *odt = widget<QComboBox>(window, "cbSetReportOdtTemplate");
        auto *styles = widget<QLineEdit>(window, "lnSetReportTemplate");
        QStringList entries;
        for (int i = 0; i < docx->count(); ++i)
            entries << docx->itemText(i);
        // The box starts with the built-in layout, the two shipped templates and "Other file…", in
        // that order.
        QCOMPARE(entries, (QStringList{u"Built-in layout"_s, u"Standard (template)"_s,
                                       u"Plain (template)"_s, u"Other file\u2026"_s}));
        QVERIFY(styles->isEnabled());
        QVERIFY(!styles->toolTip().isEmpty());

        // Choosing a shipped template stores its name, "standard", in the settings at once.
        docx->setCurrentIndex(docx->findText(u"Standard (template)"_s));
        QCOMPARE(report::loadReportSettings().docxTemplate, u"standard"_s);
        // The styles of the built-in layout do nothing for a template.
        QVERIFY(!styles->isEnabled());

        // The chosen file is shown by its absolute path, and that path is what is saved.
        chooseOtherFile(odt, house);
        QCOMPARE(odt->currentText(), house);
        QCOMPARE(report::loadReportSettings().odtTemplate, house);
        // Cancelled: the choice before stays, in the box and in the settings.
        chooseOtherFile(odt, QString());
        QCOMPARE(odt->currentText(), house);
        QCOMPARE(report::loadReportSettings().odtTemplate, house);
        // Index 0 is the built-in layout, saved as an empty string.
        odt->setCurrentIndex(0);
        QCOMPARE(report::loadReportSettings().odtTemplate, QString());
        // The file chosen before is still offered.
        odt->setCurrentIndex(odt->findText(house));
        QCOMPARE(report::loadReportSettings().odtTemplate, house);
    }
    Scrivane window;
    QCOMPARE(widget<QComboBox>(window, "cbSetReportDocxTemplate")->currentText(),
             u"Standard (template)"_s);
    auto *odt = widget<QComboBox>(window, "cbSetReportOdtTemplate");
    // The odt box now has the built-in layout, the two shipped templates, the chosen file and
    // "Other file…".
    QCOMPARE(odt->currentText(), house);
    QCOMPARE(odt->count(), 5); // the file between the shipped templates and "Other file…"
    QVERIFY(!widget<QLineEdit>(window, "lnSetReportTemplate")->isEnabled());
    const report::ReportSettings shown = report::loadReportSettings();
    QCOMPARE(QStringList({shown.docxTemplate, shown.odtTemplate}),
             QStringList({u"standard"_s, house}));
}

// Each row names the template box to set, the format button to check and the extension the report
// gets; the OpenDocument button is rbExportDoc.
void TestTemplateExport::windowExportFillsTheChosenTemplate_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("extension");
    QTest::newRow("word") << "cbSetReportDocxTemplate" << "rbExportDocx" << "docx";
    QTest::newRow("opendocument") << "cbSetReportOdtTemplate" << "rbExportDoc" << "odt";
}

void TestTemplateExport::windowExportFillsTheChosenTemplate()
{
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, extension);
    WorkDir dir;
    CatchDesktop desktop;
    exportsupport::installFixture();
    QVERIFY(writeTemplate(dir.filePath(u"house."_s + extension), HouseTemplate));
    Scrivane window;
    chooseOtherFile(widget<QComboBox>(window, qPrintable(box)),
                    dir.filePath(u"house."_s + extension));
    widget<QLineEdit>(window, "lnViewerClient")->setText(exportsupport::kClient);
    // The format button is enabled by hand and then checked, so the export uses this format
    // whatever state the window left the button in.
    auto *format = widget<QRadioButton>(window, qPrintable(button));
    format->setEnabled(true);
    format->setChecked(true);
    widget<QLineEdit>(window, "lnExportFile")->setText(u"client"_s);
    // After a successful export the window asks the desktop to open the report, and CatchDesktop
    // records that request.
    widget<QAbstractButton>(window, "btExportMain")->click();

    const QString written = u"client."_s + extension;
    // Exactly one URL must have been asked for: the absolute path of the written report inside the
    // work directory.
    QCOMPARE(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(dir.filePath(written))});
    verifyFilled(written);
}

// The status bar has room for one line: the problems come in a message.
void TestTemplateExport::windowShowsTheTemplatesProblems()
{
    WorkDir dir;
    CatchDesktop desktop;
    exportsupport::installFixture();
    // Here clinet sits in paragraph 2, after the section start, which is the paragraph the message
    // must name.
    QVERIFY(writeTemplate(dir.filePath(u"house.docx"_s),
                          {u"{{#findings}}"_s, u"Dear {{clinet}}"_s, u"{{/findings}}"_s}));
    // The setting is written before the window is built, so the window starts with the broken
    // template already chosen.
    QSettings().setValue(QLatin1String(report::kDocxTemplateKey), dir.filePath(u"house.docx"_s));
    Scrivane window;
    auto *format = widget<QRadioButton>(window, "rbExportDocx");
    format->setEnabled(true);
    format->setChecked(true);
    widget<QLineEdit>(window, "lnExportFile")->setText(u"client"_s);
    QString shown;
    // The handler is registered before the click, since the export failure opens the message box
    // that it answers.
    answerNextModal([&](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        shown = box->text();
        box->accept();
    });
    widget<QAbstractButton>(window, "btExportMain")->click();
    QTRY_VERIFY(!shown.isEmpty());
    QVERIFY2(shown.contains(u"word/document.xml, paragraph 2: unknown field {{clinet}}"_s),
             qPrintable(shown));
    // The status bar keeps only a one-line failure, while the full list of problems is in the
    // message box.
    QVERIFY(window.statusBar()->currentMessage().startsWith(u"Export to 'client.docx' failed"_s));
    QVERIFY(desktop.opened.isEmpty());
    // A failed export neither opens anything nor leaves client.docx behind.
    QVERIFY(!QFile::exists(u"client.docx"_s));
}

QTEST_MAIN(TestTemplateExport)
#include "tst_templateexport.moc"
