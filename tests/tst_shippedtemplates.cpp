// The report templates that come with the program: each passes the check and
// is packed the same way every build; "standard" gives the built-in report's
// text, "plain" one table per finding; every result opens in LibreOffice;
// `tessivar template --copy` writes them out for a designer.
#include "report/clientreport.h"
#include "report/reporttext.h"
#include "report/templatecheck.h"
#include "report/templatereader.h"
#include "report/templatereport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

using namespace report::templates;
using namespace Qt::StringLiterals;

namespace {

const QString Client = u"ACME Corp"_s;
const QString Injection = u"SQL injection in the login form"_s;
const QString Ciphers = u"Weak TLS ciphers offered"_s;
const QString Banner = u"Server banner discloses its version"_s; // rated below the lowest

store::Issue finding(const QString &title, const QString &severity, const QString &hosts)
{
    store::Issue row;
    row.title = title;
    row.severity = severity;
    row.hosts = hosts;
    return row;
}

// Findings of every kind of content: formatted text with a list and a table,
// more references than the report shows, evidence, scanner output, no
// impact, a status, the tester's own picture and text, and one rated below
// the lowest rating with a section.
report::ReportInput fixture()
{
    report::ReportInput input;
    store::Issue injection = finding(Injection, u"High"_s, u"10.0.0.5 :443/tcp\n10.0.0.6"_s);
    injection.score = u"8.1"_s;
    injection.vector = u"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:N"_s;
    injection.description = u"The form builds its query from _client_ input.\n\n"
                            u"- first weakness\n- second weakness\n\n"
                            u"| Parameter | Kind |\n|---|---|\n| user | string |\n| pin | number |\n"_s;
    injection.impact = u"An attacker reads every account."_s;
    injection.recommendation = u"Use **bound** statements."_s;
    injection.references = u"https://owasp.org/sqli\nCVE-2026-0001\nhttps://example.org/a\n"
                           u"https://example.org/b\nhttps://example.org/c"_s;
    report::ExportedTitle first{injection.title, {injection}};
    first.evidence.items = {{u"10.0.0.5"_s, u"payload ' OR 1=1 accepted\nrow 1\nrow 2"_s},
                            {u"10.0.0.6"_s, u"error: syntax near quote"_s}};
    first.evidence.total = 2;
    QImage screenshot(300, 120, QImage::Format_RGB32);
    screenshot.fill(Qt::darkCyan);
    store::Attachment picture;
    picture.caption = u"Login form after the payload"_s;
    QBuffer png(&picture.data);
    png.open(QIODevice::WriteOnly);
    screenshot.save(&png, "PNG");
    store::Attachment text;
    text.kind = store::Attachment::Kind::Text;
    text.caption = u"The request"_s;
    text.data = "POST /login HTTP/1.1\nHost: acme.example\n\nuser=' OR 1=1 --";
    first.attachments = {picture, text};
    first.status.status = store::Status::PartiallyFixed;
    first.status.date = QDate(2026, 12, 10);
    first.status.comment = u"one host left"_s;

    store::Issue ciphers = finding(Ciphers, u"Medium"_s, u"10.0.0.7 :443/tcp"_s);
    ciphers.score = u"5.3"_s;
    ciphers.description = u"The server offers RC4 suites."_s;
    ciphers.references = u"https://ciphers.example/rc4"_s;
    ciphers.additionalInfo = u"TLSv1.2 RC4-SHA\nTLSv1.2 RC4-MD5\n"_s;

    store::Issue banner = finding(Banner, u"Low"_s, u"10.0.0.5 :80/tcp"_s);
    banner.description = u"The Server header names the version."_s;

    input.data.titles = {first, {ciphers.title, {ciphers}}, {banner.title, {banner}}};
    input.data.clientName = Client;
    input.data.scope = u"10.0.0.5 :443/tcp\n10.0.0.6\nweb.acme.example :80/tcp\n"_s;
    input.settings.author = u"Tess Ter"_s;
    input.settings.company = u"Tessivar Labs"_s;
    input.settings.lowestSectionRating = u"Medium"_s;
    input.settings.maxReferences = 3;
    input.settings.outputLines = 2;
    input.engagement.client = Client;
    input.engagement.contact = u"Jo Contact"_s;
    input.engagement.start = u"2026-12-01"_s;
    input.engagement.end = u"2026-12-12"_s;
    input.engagement.testers = u"Ann Tester"_s;
    input.engagement.version = u"1.2"_s;
    input.engagement.marking = u"Confidential"_s;
    input.date = QDate(2026, 12, 13);
    input.notes = {
        {u"Executive summary"_s, report::NoteSection::ExecutiveSummary,
         u"<p>The posture is <b>fair</b>.</p><ul><li>Patch the login form</li></ul>"_s, {}},
        {u"Approach"_s, report::NoteSection::Methodology, u"<p>Tested from the internet.</p>"_s, {}},
        {u"Tools"_s, report::NoteSection::Appendix, u"<p>Nmap and a proxy.</p>"_s, {}}};
    return input;
}

QString suffix(Format format)
{
    return format == Format::Docx ? u".docx"_s : u".odt"_s;
}

// Nothing set but the date: no findings, scope, notes or engagement details.
report::ReportInput emptyFixture()
{
    report::ReportInput input;
    input.date = QDate(2026, 12, 13);
    return input;
}

QString writeFromTemplate(const QString &name, Format format, const QString &file,
                          const report::ReportInput &input = fixture())
{
    QString error;
    return writeTemplateReport(input, name, format, file, &error) ? QString() : error;
}

QByteArray run(const QString &program, const QStringList &arguments, int *exitCode = nullptr)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000))
        return {};
    if (exitCode)
        *exitCode = process.exitCode();
    return process.readAllStandardOutput();
}

// A Word document's text as its w:t elements give it, in order; paragraphs,
// cells, tabs and line breaks part words.
QString wordText(const QString &docx)
{
    QXmlStreamReader xml(run(u"unzip"_s, {u"-p"_s, docx, u"word/document.xml"_s}));
    QString text;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QStringView name = xml.qualifiedName();
        if (name == u"w:t"_s)
            text += xml.readElementText();
        else if (name == u"w:p"_s || name == u"w:br"_s || name == u"w:tab"_s || name == u"w:tc"_s)
            text += u' ';
    }
    return text;
}

QString documentText(const QString &file, Format format)
{
    return format == Format::Docx ? wordText(file)
                                  : QString::fromUtf8(run(u"odt2txt"_s, {u"--width=-1"_s, file}));
}

// The words of a report's text in order: bullets, cell rules ("|") and
// odt2txt's underlining of headings dropped, pictures (odt2txt's
// "[-- Image: ... --]" lines, with their titles) left out, the entries of the
// contents (what the word processor fills in) left out, and the chart's
// counts, where a writer gives the chart as text, too: the table above it
// holds them.
QStringList reportWords(const QString &text)
{
    static const QRegularExpression glyphs(u"^([•◦▪*·|]|=+|-+)$"_s);
    static const QRegularExpression pictures(u"^.*\\[-- Image: .*$"_s,
                                             QRegularExpression::MultilineOption);
    QStringList words;
    for (const QString &word : QString(text).remove(pictures).split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
        if (!glyphs.match(word).hasMatch())
            words << word;
    }
    const qsizetype contents = words.indexOf(u"Contents"_s);
    const qsizetype summary = words.lastIndexOf(u"Executive"_s) - 1;
    if (contents >= 0 && summary > contents)
        words.remove(contents + 1, summary - contents - 1);
    const qsizetype counted = words.indexOf(u"hosts"_s, words.indexOf(u"Distinct"_s));
    const QStringList ratings = report::ratingNames();
    qsizetype at = counted + 2; // past "hosts" and its number
    for (const QString &rating : ratings) {
        if (at + 1 >= words.size() || words.at(at) != rating)
            break;
        words.remove(at, 2);
    }
    return words;
}

// The text of each table of a filled package's body, nested tables within
// their outer one's.
QStringList tableTexts(const QString &file, Format format)
{
    const QString part = format == Format::Docx ? u"word/document.xml"_s : u"content.xml"_s;
    const QString table = format == Format::Docx ? u"w:tbl"_s : u"table:table"_s;
    QXmlStreamReader xml(run(u"unzip"_s, {u"-p"_s, file, part}));
    QStringList tables;
    int depth = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.qualifiedName() == table && depth++ == 0)
            tables << QString();
        else if (xml.isEndElement() && xml.qualifiedName() == table)
            --depth;
        else if (xml.isCharacters() && depth > 0)
            tables.last() += xml.text().toString() + u' ';
    }
    return tables;
}

// The shipped templates, one row each.
void shipped()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<Format>("format");
    for (const QString &name : shippedNames()) {
        QTest::newRow(qPrintable(name + u".docx"_s)) << name << Format::Docx;
        QTest::newRow(qPrintable(name + u".odt"_s)) << name << Format::Odt;
    }
}

} // namespace

Q_DECLARE_METATYPE(report::templates::Format)

class TestShippedTemplates : public QObject
{
    Q_OBJECT

private slots:
    void passCheck_data() { shipped(); }
    void passCheck();
    void packedFromSources_data() { shipped(); }
    void packedFromSources();
    void standardSaysWhatBuiltInSays_data();
    void standardSaysWhatBuiltInSays();
    void plainTablePerFinding_data();
    void plainTablePerFinding();
    void openedByLibreOffice();
    void copiedOut();
};


void TestShippedTemplates::passCheck()
{
    QFETCH(QString, name);
    QFETCH(Format, format);
    Template tpl;
    QCOMPARE(readTemplate(shippedPath(name, format), &tpl), QString());
    QCOMPARE(tpl.format, format);
    const Check check = checkTemplate(tpl);
    QStringList problems;
    for (const Problem &problem : check.problems)
        problems << problem.text();
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

// The resource is the source tree as packtemplate packs it, byte for byte,
// every time; an OpenDocument package opens with its mimetype, stored.
void TestShippedTemplates::packedFromSources()
{
    QFETCH(QString, name);
    QFETCH(Format, format);
    testsupport::WorkDir dir;
    const QString tree =
        QStringLiteral(TESSIVAR_SOURCE_DIR "/templates/") + name + suffix(format) + u".d"_s;
    int exitCode = -1;
    run(QStringLiteral(TESSIVAR_PACKTEMPLATE), {tree, u"a"_s + suffix(format)}, &exitCode);
    QCOMPARE(exitCode, 0);
    run(QStringLiteral(TESSIVAR_PACKTEMPLATE), {tree, u"b"_s + suffix(format)}, &exitCode);
    QCOMPARE(exitCode, 0);
    QFile shipped(shippedPath(name, format));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    const QByteArray bytes = shipped.readAll();
    QFile a(u"a"_s + suffix(format)), b(u"b"_s + suffix(format));
    QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    const QByteArray packed = a.readAll();
    QVERIFY2(packed == bytes, "the resource is not what the sources pack into");
    QCOMPARE(b.readAll(), packed);
    if (format == Format::Odt) {
        // Local header: method at 8, name length at 26, name at 30.
        QCOMPARE(packed.mid(30, 8), "mimetype"_ba);
        QCOMPARE(int(packed.at(8)) | int(packed.at(9)) << 8, 0);
    }
}

void TestShippedTemplates::standardSaysWhatBuiltInSays_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<bool>("empty");
    QTest::newRow("odt") << Format::Odt << false;
    QTest::newRow("docx") << Format::Docx << false;
    QTest::newRow("odt, nothing set") << Format::Odt << true;
    QTest::newRow("docx, nothing set") << Format::Docx << true;
}

// The standard template gives the built-in report's words in the built-in
// report's order: cover, document control, summary, overview, scope,
// methodology, every part of each finding, the appendix and the table of
// findings without a section; and with nothing set, leaves out what the
// built-in report leaves out.
void TestShippedTemplates::standardSaysWhatBuiltInSays()
{
    QFETCH(Format, format);
    QFETCH(bool, empty);
    const report::ReportInput input = empty ? emptyFixture() : fixture();
    const QString tool = format == Format::Docx ? u"unzip"_s : u"odt2txt"_s;
    if (QStandardPaths::findExecutable(tool).isEmpty())
        QSKIP(qPrintable(tool + u" is not installed"_s));
    testsupport::WorkDir dir;
    const report::Document document = report::buildClientReport(input);
    const QString builtIn = u"builtin"_s + suffix(format);
    QString error;
    QVERIFY2(format == Format::Docx ? report::writeDocx(document, builtIn, QString(), &error)
                                    : report::writeOdt(document, builtIn, &error),
             qPrintable(error));
    const QString filled = u"standard"_s + suffix(format);
    QCOMPARE(writeFromTemplate(u"standard"_s, format, filled, input), QString());

    const QStringList expected = reportWords(documentText(builtIn, format));
    const QStringList actual = reportWords(documentText(filled, format));
    // The fixture reaches the appendix; the empty one says there is no scope.
    QVERIFY(expected.contains(empty ? u"recorded."_s : Banner.split(u' ').last()));
    // Compared without the spaces between words: odt2txt drops some (a
    // heading run on into the next, the spaces OpenDocument writes as
    // elements), differently for the two writers' markup.
    const QString want = expected.join(QString()), got = actual.join(QString());
    qsizetype same = 0;
    while (same < want.size() && same < got.size() && want.at(same) == got.at(same))
        ++same;
    QVERIFY2(same == want.size() && same == got.size(),
             qPrintable(u"differs after \"%1\":\nbuilt-in: %2\ntemplate: %3"_s.arg(
                 want.mid(std::max<qsizetype>(0, same - 60), 60), want.mid(same, 120),
                 got.mid(same, 120))));
}

void TestShippedTemplates::plainTablePerFinding_data()
{
    QTest::addColumn<Format>("format");
    QTest::newRow("odt") << Format::Odt;
    QTest::newRow("docx") << Format::Docx;
}

// In the plain layout a finding is one table: its title, rating and
// description stand together, one finding to a table; the one without a
// section has a row in the appendix, no table of its own. No chart.
void TestShippedTemplates::plainTablePerFinding()
{
    QFETCH(Format, format);
    if (QStandardPaths::findExecutable(u"unzip"_s).isEmpty())
        QSKIP("unzip is not installed");
    testsupport::WorkDir dir;
    const QString filled = u"plain"_s + suffix(format);
    QCOMPARE(writeFromTemplate(u"plain"_s, format, filled), QString());
    const QStringList tables = tableTexts(filled, format);
    const struct
    {
        QString title, rating, description;
    } expected[] = {{Injection, u"High"_s, u"The form builds its query from ACME Corp input"_s},
                    {Ciphers, u"Medium"_s, u"The server offers RC4 suites."_s}};
    for (const auto &finding : expected) {
        // The overview table names every finding too: the finding's own
        // table is the one with its description.
        const QStringList holding = tables.filter(finding.title).filter(finding.description);
        QVERIFY2(holding.size() == 1, qPrintable(finding.title));
        QVERIFY2(holding.first().contains(finding.rating), qPrintable(holding.first()));
        QVERIFY2(holding.first().contains(finding.description), qPrintable(holding.first()));
        QVERIFY2(!holding.first().contains(expected[0].title == finding.title ? Ciphers : Injection),
                 qPrintable(holding.first()));
    }
    // Besides the overview (which names every finding), only its appendix row.
    QStringList banner = tables.filter(Banner);
    banner.removeIf([](const QString &table) { return table.contains(Injection); });
    QCOMPARE(banner.size(), 1);
    QVERIFY2(!banner.first().contains(u"Server header names"_s), qPrintable(banner.first()));
    const QString listing = QString::fromUtf8(run(u"unzip"_s, {u"-Z1"_s, filled}));
    QVERIFY2(!listing.contains(u"media/"_s) && !listing.contains(u"Pictures/"_s),
             qPrintable(listing));
}

// Every shipped template's result opens in LibreOffice and prints every
// finding, the one in the appendix too. TESSIVAR_TEST_KEEP names a folder
// the results and their PDFs are copied to, to be looked at.
void TestShippedTemplates::openedByLibreOffice()
{
    const QString soffice = QStandardPaths::findExecutable(u"soffice"_s);
    if (soffice.isEmpty() || QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("LibreOffice or pdftotext is not installed");
    testsupport::WorkDir dir;
    QStringList outputs;
    for (const QString &name : shippedNames()) {
        for (const Format format : {Format::Docx, Format::Odt}) {
            const QString out = name + u"-"_s + suffix(format).mid(1) + suffix(format);
            QCOMPARE(writeFromTemplate(name, format, out), QString());
            outputs << out;
        }
    }
    QProcess office;
    office.start(soffice, QStringList{u"-env:UserInstallation=file://"_s + dir.filePath(u"profile"_s),
                                      u"--headless"_s, u"--convert-to"_s, u"pdf"_s, u"--outdir"_s,
                                      dir.filePath(u"pdf"_s)} +
                              outputs);
    QVERIFY(office.waitForFinished(240000));
    QCOMPARE(office.exitCode(), 0);
    const QString errors = QString::fromUtf8(office.readAllStandardError());
    for (const QString &out : std::as_const(outputs)) {
        const QString pdf = dir.filePath(u"pdf/"_s + QFileInfo(out).completeBaseName() + u".pdf"_s);
        QVERIFY2(QFile::exists(pdf), qPrintable(out + u" was not converted: "_s + errors));
        const QString printed =
            QString::fromUtf8(run(u"pdftotext"_s, {u"-raw"_s, pdf, u"-"_s})).simplified();
        for (const QString &title : {Injection, Ciphers, Banner, Client})
            QVERIFY2(printed.contains(title), qPrintable(out + u": no "_s + title + u" in\n"_s + printed));
        if (const QString keep = qEnvironmentVariable("TESSIVAR_TEST_KEEP"); !keep.isEmpty()) {
            QFile::copy(out, keep + u'/' + out);
            QFile::copy(pdf, keep + u'/' + QFileInfo(pdf).fileName());
        }
    }
}

// `tessivar template --copy NAME FILE` writes the shipped template in FILE's
// format and never overwrites a file.
void TestShippedTemplates::copiedOut()
{
    testsupport::WorkDir dir;
    const QString program = QStringLiteral(TESSIVAR_EXECUTABLE);
    const auto tessivar = [&program](const QStringList &arguments) {
        QProcess process;
        process.start(program, QStringList{u"template"_s} + arguments);
        process.waitForFinished(60000);
        return process.exitCode();
    };
    QCOMPARE(tessivar({u"--copy"_s, u"plain"_s, u"mine.ODT"_s}), 0);
    QFile shipped(shippedPath(u"plain"_s, Format::Odt));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QFile copy(u"mine.ODT"_s);
    QVERIFY(copy.open(QIODevice::ReadOnly));
    QCOMPARE(copy.readAll(), shipped.readAll());
    QCOMPARE(tessivar({u"--check"_s, u"mine.ODT"_s}), 0);

    testsupport::writeFile(u"taken.docx"_s, "the designer's own");
    QCOMPARE(tessivar({u"--copy"_s, u"standard"_s, u"taken.docx"_s}), 1);
    QCOMPARE(testsupport::readFile(u"taken.docx"_s), u"the designer's own"_s);
    QCOMPARE(tessivar({u"--copy"_s, u"standard"_s, u"mine.pdf"_s}), 2);
    QCOMPARE(tessivar({u"--copy"_s, u"fancy"_s, u"fancy.docx"_s}), 2);
    QVERIFY(!QFile::exists(u"mine.pdf"_s) && !QFile::exists(u"fancy.docx"_s));
}

QTEST_MAIN(TestShippedTemplates)
#include "tst_shippedtemplates.moc"
