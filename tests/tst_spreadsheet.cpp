// The findings as a spreadsheet: ODS, XLSX and CSV written by `tessivar
// export` and the Export tab, read back as a user's spreadsheet program reads
// them (LibreOffice converts the ODS and the XLSX to CSV, sheet by sheet).
#include "app/scrivane.h"
#include "report/package.h"
#include "sheets/celltext.h"
#include "store/database.h"
#include "store/engagement.h"
#include "store/evidence.h"
#include "store/findingstatus.h"
#include "store/workingtables.h"
#include "support/programrun.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QHashSeed>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

using namespace testsupport;
using Table = QList<QStringList>;

namespace {

testsupport::ProgramRun tessivar(const QStringList &arguments)
{
    return runProgram(QStringLiteral(TESSIVAR_EXECUTABLE), arguments);
}

// RFC 4180 read back: quoted fields with doubled quotes and line breaks.
Table parseCsv(QString text)
{
    // Drops a leading byte-order mark, which the exported CSV starts with, so the first header
    // cell reads Title and not the mark followed by Title.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    Table rows;
    QStringList row;
    QString field;
    // quoted says the scan is inside a quoted field; any says the current record has begun, so a
    // last record that ends in an empty field after a comma is still kept, while a final line
    // break adds no empty record.
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a doubled quote stands for one literal quote: "say ""hi""" gives say
            // "hi"; the index then skips the second quote.
            if (c == u'"' && i + 1 < text.size() && text.at(i + 1) == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                // A lone quote ends the quoting; characters after it, up to the next comma or line
                // break, are still added to the same field.
                quoted = false;
            } else {
                // Commas and line breaks inside quotes stay in the field, which is how multi-line
                // descriptions and evidence come back as one cell.
                field += c;
            }
        } else if (c == u'"') {
            // A quote opens quoting wherever it appears, and marks the record as begun, so a line
            // holding only "" reads as one empty field.
            quoted = any = true;
        } else if (c == u',') {
            row << field;
            field.clear();
            any = true;
        } else if (c == u'\r' || c == u'\n') {
            // CRLF ends one record, as does a lone CR or LF; a blank line therefore yields a
            // record of one empty field.
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    // Text that does not end in a line break leaves its last record open; it is kept if anything
    // was read for it.
    if (any || !field.isEmpty())
        rows << (row << field);
    return rows;
}

// A file that cannot be opened reads as an empty table, which the callers' size and row checks
// then fail on.
Table readCsv(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parseCsv(QString::fromUtf8(file.readAll()));
}

// LibreOffice's cell editor holds at most 16,367 characters in a paragraph
// and breaks a longer line there when it reads the file; those breaks are
// its own, not the file's.
constexpr qsizetype kOfficeParagraph = 16367;

// Rejoins the lines LibreOffice split at kOfficeParagraph characters, so the ODS and XLSX readings
// can be compared cell for cell with the CSV the program wrote.
Table withoutOfficeBreaks(Table table)
{
    for (QStringList &row : table) {
        for (QString &cell : row) {
            // Only a cell longer than one paragraph can hold such a break.
            if (cell.size() <= kOfficeParagraph)
                continue;
            QStringList lines = cell.split(u'\n');
            for (qsizetype i = 0; i + 1 < lines.size();) {
                // A line whose length is a non-zero multiple of the limit is taken as cut, and the
                // next line is appended without a break and the same index checked again. For
                // example, a description kept as 32,735 x's reads back as lines of 16,367, 16,367
                // and 1 characters; they join into 32,734 and then 32,735, which is no multiple,
                // so the marker line after it stays separate.
                if (lines.at(i).size() % kOfficeParagraph == 0 && !lines.at(i).isEmpty())
                    lines[i] += lines.takeAt(i + 1);
                else
                    ++i;
            }
            cell = lines.join(u'\n');
        }
    }
    return table;
}

// Every sheet of `file` as CSV (UTF-8, all sheets: "<name>-<Sheet>.csv" in
// `outDir`), as LibreOffice Calc saves them; false when it fails.
bool convertSheets(const QString &file, const QString &outDir, QString *why)
{
    // Each conversion gets its own LibreOffice profile folder beside outDir, so it does not use
    // the user's profile. The filter string is handed to Calc's text export as it stands.
    QProcess office;
    office.start(QStandardPaths::findExecutable(QStringLiteral("soffice")),
                 {QStringLiteral("-env:UserInstallation=file://") + outDir + QStringLiteral("-profile"),
                  QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                  QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,"
                                 "false,false,-1"),
                  QStringLiteral("--outdir"), outDir, file});
    // A run past four minutes or a non-zero exit reports LibreOffice's standard error. The sheet
    // files themselves are not checked here, so a missing sheet shows up later as an empty table.
    if (!office.waitForFinished(240000) || office.exitCode() != 0) {
        *why = QString::fromUtf8(office.readAllStandardError());
        return false;
    }
    return true;
}

// A column of a table by its title in the first row.
qsizetype column(const Table &table, const QString &title)
{
    // The result is -1 when the table is empty or the title is not in its first row; row.value(-1)
    // in cell() then gives an empty string.
    return table.isEmpty() ? -1 : table.first().indexOf(title);
}

// The first row whose cell in `title`'s column is `value`.
QStringList rowWhere(const Table &table, const QString &title, const QString &value)
{
    // If the title is unknown, no row matches and an empty list comes back, which callers treat as
    // a failed lookup.
    const qsizetype at = column(table, title);
    for (const QStringList &row : table) {
        if (at >= 0 && row.value(at) == value)
            return row;
    }
    return {};
}

QString cell(const Table &table, const QStringList &row, const QString &title)
{
    // An empty row from rowWhere gives an empty cell for every title, so a missing row fails a
    // comparison and does not crash.
    return row.value(column(table, title));
}

QString longDescription()
{
    // 100,000 characters, more than any format lets a cell hold, so every writer must cut it.
    // hostileTexts checks that 67,265 of them are reported as cut.
    return QString(100000, u'x');
}

// The texts a spreadsheet must hold as written and never run: each is the
// title of a finding whose description names the case.
struct Hostile
{
    // Names the case and ends the description "case <tag>" by which the finding's row is found
    // again.
    const char *tag;
    // The finding's title as saved in the database.
    QString stored;
    // The Title cell expected in every format after export.
    QString held;
};

QList<Hostile> hostileCases()
{
    // A leading =, +, -, @ or full-width equals gets an apostrophe in front. With a carriage
    // return first, the expected cell starts with the apostrophe and no line break. Control
    // characters vanish. Text that only looks like an escape, right-to-left text, runs of spaces,
    // and quotes with commas all stay as stored.
    return {
        {"equals", u"=HYPERLINK(\"http://x.example\",\"click\")"_qs,
         u"'=HYPERLINK(\"http://x.example\",\"click\")"_qs},
        {"plus", u"+41 22 555 01 01"_qs, u"'+41 22 555 01 01"_qs},
        {"minus", u"-2+3+cmd|' /C calc'!A0"_qs, u"'-2+3+cmd|' /C calc'!A0"_qs},
        {"at", u"@SUM(1+1)*cmd|' /C calc'!A0"_qs, u"'@SUM(1+1)*cmd|' /C calc'!A0"_qs},
        {"full-width equals", u"\uFF1D1+1"_qs, u"'\uFF1D1+1"_qs},
        {"carriage return first", u"\r=1+1"_qs, u"'=1+1"_qs},
        {"control characters", u"bell\u0007 escape\u001b del\u007f next-line\u0085 end"_qs,
         u"bell escape del next-line end"_qs},
        {"excel escape", u"_x0041_ stays"_qs, u"_x0041_ stays"_qs},
        {"right to left", u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 RTL"_qs,
         u"\u05e9\u05dc\u05d5\u05dd \u0645\u0631\u062d\u0628\u0627 RTL"_qs},
        {"spaces", u"two  spaces   three"_qs, u"two  spaces   three"_qs},
        {"quotes and commas", u"say \"hi\", then; go"_qs, u"say \"hi\", then; go"_qs},
    };
}

// The Selection every spreadsheet here is written from: Alpha on three host
// entries (one with a status, one with evidence), Beta on none, a finding
// with a host name that is a formula, one with a 100,000-character
// description, and one finding per hostile text.
void installFixture()
{
    // The database is created and opened as issues.db in the current folder, so callers switch to
    // their work folder first.
    createIssueDb();
    store::Connection connection(QStringLiteral("issues.db"));
    QVERIFY(connection.isOpen());
    store::Selection selection(connection.database());
    store::Issue alpha;
    alpha.title = u"Alpha"_qs;
    alpha.severity = u"High"_qs;
    alpha.score = u"7.5"_qs;
    alpha.vector = u"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:N/A:N"_qs;
    // Three host lines give Alpha three rows. The third line has no port, so its Port and Protocol
    // cells stay empty.
    alpha.hosts = u"10.0.0.5 :443/tcp\n10.0.0.6 :80/tcp\n10.0.0.7"_qs;
    // In the Findings sheet, _client_ is expected to become the engagement's client and the
    // Markdown to become plain text with bullet characters (see findingsSheet).
    alpha.description = u"**Bold** words for _client_.\n\n- first\n- second"_qs;
    alpha.impact = u"Data of _client_ leaks."_qs;
    alpha.recommendation = u"1. Patch\n2. Restart"_qs;
    alpha.references = u"https://a.example/advisory\nCVE-2024-0001"_qs;
    QVERIFY(selection.insert(alpha));
    store::Issue beta;
    beta.title = u"Beta"_qs;
    beta.severity = u"Low"_qs;
    beta.score = u"2"_qs;
    beta.vector = u"CVSS:3.1/AV:L/AC:H/PR:H/UI:R/S:U/C:L/I:N/A:N"_qs;
    beta.description = u"No host."_qs;
    // Beta has no hosts and still gets exactly one row, with an empty Host cell.
    QVERIFY(selection.insert(beta));
    store::Issue injected;
    injected.title = u"Host injection"_qs;
    injected.severity = u"Critical"_qs;
    // The host itself starts with =; hostileTexts expects the apostrophe in front of it and port
    // 8080 in its own column.
    injected.hosts = u"=cmd|' /C calc'!A0 :8080/tcp"_qs;
    QVERIFY(selection.insert(injected));
    store::Issue longOne;
    longOne.title = u"Long description"_qs;
    longOne.severity = u"Info"_qs;
    longOne.hosts = u"10.0.0.9"_qs;
    longOne.description = longDescription();
    QVERIFY(selection.insert(longOne));
    int n = 0;
    for (const Hostile &hostile : hostileCases()) {
        store::Issue row;
        row.title = hostile.stored;
        row.severity = u"Medium"_qs;
        row.hosts = u"10.9.0.%1"_qs.arg(++n);
        row.description = u"case "_qs + QLatin1String(hostile.tag);
        QVERIFY(selection.insert(row));
    }
    store::StatusEntry fixed{u"Alpha"_qs, u"10.0.0.6 :80/tcp"_qs, store::Status::Fixed,
                             QDate(2026, 12, 1), u"patched"_qs};
    QVERIFY(store::StatusRows(connection.database()).set(fixed));
    store::EvidenceRows evidence(connection.database(), store::FindingTable::Selected);
    // The evidence is saved with a leading line break and indent. findingsSheet expects the cell
    // to show only Server: Apache/2.4.
    QVERIFY(evidence.insert(u"Alpha"_qs, u"10.0.0.5 :443/tcp"_qs, u"\n  Server: Apache/2.4\nmore"_qs));
    store::Engagement engagement;
    // The ampersand and the umlaut test XML escaping (&amp;) in the document properties and UTF-8
    // in every format.
    engagement.client = u"Acme & S\u00f6hne"_qs;
    engagement.start = u"2026-12-01"_qs;
    engagement.end = u"2026-12-12"_qs;
    engagement.marking = u"Confidential"_qs;
    QString error;
    QVERIFY2(store::saveEngagement(connection.database(), engagement, &error), qPrintable(error));
}

class CatchDesktop : public QObject
{
    Q_OBJECT
public:
    // While this object lives, file: URLs go to its open slot, so a file the window opens after an
    // export does not start a desktop program. The destructor hands the scheme back.
    CatchDesktop() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~CatchDesktop() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    // Ignores the URL: the test only needs the open to lead nowhere.
    void open(const QUrl &) {}
};

} // namespace

class TestSpreadsheet : public QObject
{
    Q_OBJECT

private slots:
    // Writes the three files once and reads them back. The other tests share these tables, except
    // rowPerFindingAndHostOnASample and windowWritesEachType, which build their own folders.
    void initTestCase();
    void cellRules_data();
    void cellRules();
    void threeFormatsHoldTheSameCells();
    void hostileTexts_data();
    void hostileTexts();
    void findingsSheet();
    void summarySheetAndProperties();
    void numbersFrozenHeaderFilterAndColours();
    void rowPerFindingAndHostOnASample_data();
    void rowPerFindingAndHostOnASample();
    void windowWritesEachType_data();
    void windowWritesEachType();

private:
    QTemporaryDir m_dir; // the fixture's folder and the three files written from it
    // The CSV as written, and LibreOffice's CSV of the Findings and Summary sheets of the ODS and
    // the XLSX.
    Table m_csv, m_odsFindings, m_xlsxFindings, m_odsSummary, m_xlsxSummary;
    QString m_skip; // why LibreOffice's reading cannot be checked
};

void TestSpreadsheet::initTestCase()
{
    // Makes QHash ordering in this test process the same in every run.
    QHashSeed::setDeterministicGlobalSeed();
    QVERIFY(m_dir.isValid());
    // The exports write report.ods, report.xlsx and report.csv into the current folder, so the
    // test moves into its folder for them and returns afterwards.
    const QString previous = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    installFixture();
    for (const char *format : {"ods", "xlsx", "csv"}) {
        // One export per format, all from the same database. Any text on standard error fails the
        // setup, not only a non-zero status.
        const ProgramRun run = tessivar({u"export"_qs, u"--format"_qs, QLatin1String(format)});
        QCOMPARE(run.err, QString());
        QCOMPARE(run.status, 0);
    }
    QDir::setCurrent(previous);
    m_csv = readCsv(m_dir.filePath(u"report.csv"_qs));
    // Without LibreOffice only the CSV can be read back; m_skip makes the ODS and XLSX checks skip
    // with this reason.
    if (QStandardPaths::findExecutable(u"soffice"_qs).isEmpty()) {
        m_skip = u"LibreOffice is not installed"_qs;
        return;
    }
    for (const char *format : {"ods", "xlsx"}) {
        // Each format gets its own output folder, and convertSheets puts a profile folder next to
        // it.
        const QString out = m_dir.filePath(u"read-"_qs + QLatin1String(format));
        QString why;
        // Calc names each sheet's file report-<Sheet>.csv. Only the Findings sheet can hold cells
        // long enough for paragraph breaks, so only it is rejoined.
        QVERIFY2(convertSheets(m_dir.filePath(u"report."_qs + QLatin1String(format)), out, &why),
                 qPrintable(why));
        (format == QByteArray("ods") ? m_odsFindings : m_xlsxFindings) =
            withoutOfficeBreaks(readCsv(out + u"/report-Findings.csv"_qs));
        (format == QByteArray("ods") ? m_odsSummary : m_xlsxSummary) =
            readCsv(out + u"/report-Summary.csv"_qs);
    }
}

void TestSpreadsheet::cellRules_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("held");
    QTest::newRow("plain") << u"Patch the server"_qs << u"Patch the server"_qs;
    QTest::newRow("equals") << u"=1+1"_qs << u"'=1+1"_qs;
    QTest::newRow("plus") << u"+1"_qs << u"'+1"_qs;
    QTest::newRow("minus") << u"-1"_qs << u"'-1"_qs;
    QTest::newRow("at") << u"@A1"_qs << u"'@A1"_qs;
    QTest::newRow("full-width at") << u"\uFF20A1"_qs << u"'\uFF20A1"_qs;
    QTest::newRow("tab first") << u"\t=1"_qs << u"'\t=1"_qs;
    // \rx is held as '\nx: the carriage return turns into a line break, and the apostrophe still
    // comes first.
    QTest::newRow("carriage return first") << u"\rx"_qs << u"'\nx"_qs;
    // Only the start of the text is judged: an equals sign after a line break is left alone.
    QTest::newRow("equals after a line") << u"x\n=1"_qs << u"x\n=1"_qs;
    QTest::newRow("line breaks") << u"a\r\nb\rc\nd"_qs << u"a\nb\nc\nd"_qs;
    // Every control character but the tab is removed: a, NUL, b and so on become abcdef followed
    // by a tab and g.
    QTest::newRow("controls") << u"a\u0000b\u0008c\u001fd\u007fe\u009ff\tg"_qs << u"abcdef\tg"_qs;
    QTest::newRow("control before equals") << u"\u0001=1"_qs << u"'=1"_qs;
    // A lone surrogate and the non-character U+FFFE are dropped like controls.
    QTest::newRow("lone surrogate, non-character") << (u"a"_qs + QChar(0xD800) + u"b\uFFFEc"_qs)
                                                  << u"abc"_qs;
    QTest::newRow("right to left") << u"\u05e9\u05dc\u05d5\u05dd"_qs << u"\u05e9\u05dc\u05d5\u05dd"_qs;
    // Text of exactly kCellLimit characters is kept whole; cutting only begins above it.
    const QString limit(sheets::kCellLimit, u'y');
    QTest::newRow("at the limit") << limit << limit;
}

void TestSpreadsheet::cellRules()
{
    QFETCH(QString, text);
    QFETCH(QString, held);
    QCOMPARE(sheets::cellText(text), held);
}

void TestSpreadsheet::threeFormatsHoldTheSameCells()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    // More than ten rows keeps two empty readings from comparing equal.
    QVERIFY(m_csv.size() > 10);
    // LibreOffice's reading of each file must match the CSV cell for cell, apostrophes and line
    // breaks included.
    QCOMPARE(m_odsFindings, m_csv);
    QCOMPARE(m_xlsxFindings, m_csv);
    QVERIFY(m_odsSummary.size() > 10);
    // The Summary sheet has no CSV counterpart, so the two spreadsheet readings are compared with
    // each other.
    QCOMPARE(m_xlsxSummary, m_odsSummary);
}

void TestSpreadsheet::hostileTexts_data()
{
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("held");
    // One row per format and case, 3 × 11 = 33 rows. The title column carries the tag, not the
    // stored text.
    for (const char *format : {"csv", "ods", "xlsx"}) {
        for (const Hostile &hostile : hostileCases())
            QTest::addRow("%s: %s", format, hostile.tag)
                << QString::fromLatin1(format) << QString::fromLatin1(hostile.tag) << hostile.held;
    }
}

// Each spreadsheet holds the hostile texts so that none is a formula, with
// nothing a program could stumble on, and still reads as written.
void TestSpreadsheet::hostileTexts()
{
    QFETCH(QString, format);
    QFETCH(QString, title);
    QFETCH(QString, held);
    // CSV rows run without LibreOffice; the ODS and XLSX rows need its reading.
    if (format != u"csv"_qs && !m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    const Table &table = format == u"csv"_qs   ? m_csv
                         : format == u"ods"_qs ? m_odsFindings
                                               : m_xlsxFindings;
    // The row is found by its description, since the title is the very text under test.
    const QStringList row = rowWhere(table, u"Description"_qs, u"case "_qs + title);
    QVERIFY2(!row.isEmpty(), qPrintable(title));
    QCOMPARE(cell(table, row, u"Title"_qs), held);

    // A host name that is a formula, and a description longer than a cell.
    const QStringList injected = rowWhere(table, u"Title"_qs, u"Host injection"_qs);
    // The host keeps its text with an apostrophe in front, and the :8080/tcp part splits into port
    // 8080.
    QCOMPARE(cell(table, injected, u"Host"_qs), u"'=cmd|' /C calc'!A0"_qs);
    QCOMPARE(cell(table, injected, u"Port"_qs), u"8080"_qs);
    const QString cut = cell(table, rowWhere(table, u"Title"_qs, u"Long description"_qs),
                             u"Description"_qs);
    QVERIFY2(cut.size() <= sheets::kCellLimit && cut.size() > sheets::kCellLimit - 50,
             qPrintable(QString::number(cut.size())));
    // The text before the first line break is the kept part of the description, so 100,000 minus
    // its length is the count the marker must name: 32,735 kept gives 67,265.
    const QString marker = sheets::cutMarker(100000 - cut.indexOf(u'\n'));
    QVERIFY2(cut.endsWith(u"\n"_qs + marker), qPrintable(cut.right(60)));
    // The kept part is the start of the description, not some other slice.
    QVERIFY(cut.startsWith(QString(1000, u'x')));
    // Fixes the marker's wording and its thousands separator. The 30-character marker, the line
    // break and 32,735 x's make a 32,766-character cell.
    QCOMPARE(marker, u"[\u2026 67,265 more characters cut]"_qs);
}

void TestSpreadsheet::findingsSheet()
{
    const Table &t = m_csv;
    // Fifteen columns, A to O; the autoFilter ranges checked in
    // numbersFrozenHeaderFilterAndColours depend on this count.
    QCOMPARE(t.first(), (QStringList{u"Title"_qs, u"Rating"_qs, u"Score"_qs, u"CVSS version"_qs,
                                     u"CVSS vector"_qs, u"Host"_qs, u"Port"_qs, u"Protocol"_qs,
                                     u"Status"_qs, u"Status date"_qs, u"Description"_qs,
                                     u"Impact"_qs, u"Recommendation"_qs, u"References"_qs,
                                     u"Evidence"_qs}));
    // One row per finding and host entry; a finding without hosts has one.
    QCOMPARE(t.size(), 1 + 3 + 1 + 1 + 1 + hostileCases().size());
    // In the client report's order: rating, then score.
    QCOMPARE(t.at(1).first(), u"Host injection"_qs);
    // Alpha, rated High, comes right after the Critical finding.
    QCOMPARE(t.at(2).first(), u"Alpha"_qs);

    const QStringList https = rowWhere(t, u"Host"_qs, u"10.0.0.5"_qs);
    QCOMPARE(https, (QStringList{u"Alpha"_qs, u"High"_qs, u"7.5"_qs, u"3.1"_qs,
                                 u"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:N/A:N"_qs, u"10.0.0.5"_qs,
                                 u"443"_qs, u"tcp"_qs, u"Open"_qs, QString(),
                                 u"Bold words for Acme & S\u00f6hne.\n\n\u2022 first\n\u2022 second"_qs,
                                 u"Data of Acme & S\u00f6hne leaks."_qs, u"1. Patch\n2. Restart"_qs,
                                 u"https://a.example/advisory\nCVE-2024-0001"_qs,
                                 u"Server: Apache/2.4"_qs}));
    const QStringList fixed = rowWhere(t, u"Host"_qs, u"10.0.0.6"_qs);
    QCOMPARE(cell(t, fixed, u"Status"_qs), u"Fixed"_qs);
    QCOMPARE(cell(t, fixed, u"Status date"_qs), u"2026-12-01"_qs);
    QCOMPARE(cell(t, fixed, u"Evidence"_qs), QString());
    const QStringList bare = rowWhere(t, u"Host"_qs, u"10.0.0.7"_qs);
    QCOMPARE(cell(t, bare, u"Port"_qs), QString());
    QCOMPARE(cell(t, bare, u"Protocol"_qs), QString());
    // Beta's score stays 2, not 2.0, and its one row has no host.
    const QStringList beta = rowWhere(t, u"Title"_qs, u"Beta"_qs);
    QCOMPARE(cell(t, beta, u"Host"_qs), QString());
    QCOMPARE(cell(t, beta, u"Score"_qs), u"2"_qs);

    // CSV: UTF-8 behind a byte-order mark, records ended by CRLF.
    QFile csv(m_dir.filePath(u"report.csv"_qs));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QByteArray bytes = csv.readAll();
    // EF BB BF is UTF-8's byte-order mark, so the first header cell follows it directly.
    QVERIFY(bytes.startsWith("\xEF\xBB\xBFTitle,Rating,"));
    QVERIFY(bytes.contains("Evidence\r\n"));
}

void TestSpreadsheet::summarySheetAndProperties()
{
    if (!m_skip.isEmpty())
        QSKIP(qPrintable(m_skip));
    const Table &s = m_odsSummary;
    // Returns the first row whose first cell is the label, or an empty row, whose value(1) then
    // reads empty.
    auto labelled = [&s](const QString &label) {
        for (const QStringList &row : s) {
            if (row.value(0) == label)
                return row;
        }
        return QStringList();
    };
    QCOMPARE(labelled(u"Client"_qs).value(1), u"Acme & S\u00f6hne"_qs);
    QCOMPARE(labelled(u"Test start"_qs).value(1), u"2026-12-01"_qs);
    QCOMPARE(labelled(u"Classification"_qs).value(1), u"Confidential"_qs);
    // Per rating, the second column counts findings and the third their Findings-sheet rows. High
    // is Alpha alone with three host entries, so 1 and 3; Low is Beta, whose host-less finding
    // still counts one row.
    QCOMPARE(labelled(u"Critical"_qs).mid(1, 2), (QStringList{u"1"_qs, u"1"_qs}));
    QCOMPARE(labelled(u"High"_qs).mid(1, 2), (QStringList{u"1"_qs, u"3"_qs}));
    QCOMPARE(labelled(u"Medium"_qs).mid(1, 2),
             (QStringList{QString::number(hostileCases().size()), QString::number(hostileCases().size())}));
    QCOMPARE(labelled(u"Low"_qs).mid(1, 2), (QStringList{u"1"_qs, u"1"_qs}));
    // Total counts findings: Alpha, Beta, Host injection and Long description plus the 11 cases,
    // 15 in all.
    QCOMPARE(labelled(u"Total"_qs).value(1), QString::number(4 + hostileCases().size()));
    // Per host: findings of each rating.
    const QStringList header = labelled(u"Host"_qs);
    QCOMPARE(header.mid(0, 7), (QStringList{u"Host"_qs, u"Critical"_qs, u"High"_qs, u"Medium"_qs,
                                           u"Low"_qs, u"Info"_qs, u"Total"_qs}));
    QCOMPARE(labelled(u"10.0.0.5"_qs).mid(0, 7),
             (QStringList{u"10.0.0.5"_qs, u"0"_qs, u"1"_qs, u"0"_qs, u"0"_qs, u"0"_qs, u"1"_qs}));

    // The engagement in the document properties of both files.
    QMap<QString, QByteArray> xlsx, ods;
    // Unpacks every entry by name into entries. It is true only when the file opens and unzipAll
    // reports Ok.
    auto unzip = [](const QString &path, QMap<QString, QByteArray> *entries) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) &&
               report::package::unzipAll(file.readAll(), 1 << 28, 0, entries) ==
                   report::package::Unzipped::Ok;
    };
    QVERIFY(unzip(m_dir.filePath(u"report.xlsx"_qs), &xlsx));
    QVERIFY(unzip(m_dir.filePath(u"report.ods"_qs), &ods));
    const QString core = QString::fromUtf8(xlsx.value(u"docProps/core.xml"_qs));
    // The client's ampersand arrives XML-escaped, and the title joins Findings and the client with
    // an em dash.
    QVERIFY2(core.contains(u"<dc:title>Findings \u2014 Acme &amp; S\u00f6hne</dc:title>"_qs), qPrintable(core));
    QVERIFY2(core.contains(u"<cp:keywords>Confidential</cp:keywords>"_qs), qPrintable(core));
    // The test end and the classification go into custom.xml, with the properties that have no
    // core field.
    const QString custom = QString::fromUtf8(xlsx.value(u"docProps/custom.xml"_qs));
    for (const QString &piece : {u"name=\"Test end\""_qs, u"2026-12-12"_qs, u"name=\"Classification\""_qs})
        QVERIFY2(custom.contains(piece), qPrintable(custom));
    const QString meta = QString::fromUtf8(ods.value(u"meta.xml"_qs));
    for (const QString &piece : {u"<dc:title>Findings \u2014 Acme &amp; S\u00f6hne</dc:title>"_qs,
                                 u"<meta:keyword>Confidential</meta:keyword>"_qs,
                                 u"meta:name=\"Test end\">2026-12-12<"_qs})
        QVERIFY2(meta.contains(piece), qPrintable(meta));
}

// What the CSV cannot show: the score and port are numbers and the status
// date a date, the header row is frozen and carries the filter buttons, and
// a rating cell has the client report's colour.
void TestSpreadsheet::numbersFrozenHeaderFilterAndColours()
{
    QMap<QString, QByteArray> xlsx, ods;
    for (auto [name, entries] : {std::pair{u"report.xlsx"_qs, &xlsx}, std::pair{u"report.ods"_qs, &ods}}) {
        QFile file(m_dir.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(report::package::unzipAll(file.readAll(), 1 << 28, 0, entries),
                 report::package::Unzipped::Ok);
    }
    // rows includes the header, so it is also the last row's number: 1 + 3 + 1 + 1 + 1 + 11 = 18,
    // which gives A1:O18.
    const qsizetype rows = m_csv.size();
    // The first worksheet part is expected to be the Findings sheet, since its autoFilter must
    // span the CSV's rows.
    const QString sheet = QString::fromUtf8(xlsx.value(u"xl/worksheets/sheet1.xml"_qs));
    // The frozen pane splits after the first row, so only the header stays in place.
    QVERIFY2(sheet.contains(u"state=\"frozen\""_qs) && sheet.contains(u"ySplit=\"1\""_qs),
             qPrintable(sheet.left(1500)));
    QVERIFY2(sheet.contains(u"<autoFilter ref=\"A1:O%1\"/>"_qs.arg(rows)), qPrintable(sheet.right(500)));
    // Alpha's first row (the third): score, port and no status date, as numbers.
    QVERIFY2(sheet.contains(QRegularExpression(u"<c r=\"C3\" s=\"\\d+\"><v>7.5</v></c>"_qs)),
             qPrintable(sheet.left(3000)));
    // G3 is the port 443, a plain number with no style.
    QVERIFY2(sheet.contains(QRegularExpression(u"<c r=\"G3\"><v>443</v></c>"_qs)), qPrintable(sheet.left(3000)));
    QVERIFY2(sheet.contains(QRegularExpression(u"<c r=\"J4\" s=\"\\d+\"><v>46357</v></c>"_qs)),
             qPrintable(sheet.left(4000))); // 2026-12-01 as Excel counts days
    const QString styles = QString::fromUtf8(xlsx.value(u"xl/styles.xml"_qs));
    // The colours are in ARGB form; FFD32F2F is the same colour as the ODS's #d32f2f below.
    QVERIFY2(styles.contains(u"FFD32F2F"_qs) && styles.contains(u"FF7B1FA2"_qs), qPrintable(styles));

    const QString content = QString::fromUtf8(ods.value(u"content.xml"_qs));
    // The ODS filter covers the same A1:O range as the XLSX autoFilter.
    QVERIFY(content.contains(
        u"table:target-range-address=\"'Findings'.A1:'Findings'.O%1\" table:display-filter-buttons=\"true\""_qs
            .arg(rows)));
    QVERIFY(content.contains(u"office:value-type=\"float\" office:value=\"7.5\""_qs));
    QVERIFY(content.contains(u"office:value-type=\"float\" office:value=\"443\""_qs));
    QVERIFY(content.contains(u"office:value-type=\"date\" office:date-value=\"2026-12-01\""_qs));
    QVERIFY(content.contains(u"fo:background-color=\"#d32f2f\""_qs));
    // The header row is marked as a header row of the table, the ODS counterpart of the XLSX's
    // frozen first row.
    QVERIFY(content.contains(u"<table:table-header-rows>"_qs));
    const QString settings = QString::fromUtf8(ods.value(u"settings.xml"_qs));
    // The ODS keeps its frozen split in settings.xml, not in content.xml.
    QVERIFY(settings.contains(
        u"<config:config-item config:name=\"VerticalSplitMode\" config:type=\"short\">2</config:config-item>"_qs));
    QCOMPARE(ods.value(u"mimetype"_qs), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
}

void TestSpreadsheet::rowPerFindingAndHostOnASample_data()
{
    QTest::addColumn<QString>("sample");
    QTest::newRow("nessus") << u"nessus/example_v3.nessus"_qs;
    QTest::newRow("burp") << u"burp"_qs;
}

// A real scan: as many rows as the Selection has findings times their host
// entries (a finding without any: one).
void TestSpreadsheet::rowPerFindingAndHostOnASample()
{
    QFETCH(QString, sample);
    const QString samples = samplesDir();
    if (samples.isEmpty())
        QSKIP("the scanner samples are not there");
    QString file = QDir(samples).filePath(sample);
    // A folder of samples, as for Burp, is narrowed to its first XML file by name.
    if (QFileInfo(file).isDir()) {
        const QStringList found = QDir(file).entryList({u"*.xml"_qs}, QDir::Files, QDir::Name);
        if (found.isEmpty())
            QSKIP("no sample of this scanner");
        file = QDir(file).filePath(found.first());
    }
    WorkDir dir;
    // The import is committed, so its findings land in the selected table that the count below
    // reads.
    const ProgramRun imported = tessivar({u"import"_qs, u"--commit"_qs, file});
    QVERIFY2(imported.status == 0, qPrintable(imported.err));
    QCOMPARE(tessivar({u"export"_qs, u"--format"_qs, u"csv"_qs}).status, 0);
    qsizetype expected = 0;
    for (const QStringList &row : queryRows(u"issues.db"_qs, u"SELECT affips FROM selected"_qs)) {
        qsizetype entries = 0;
        // Host entries are the non-blank lines, split on any line-break style: "a\r\n\r\nb" counts
        // 2.
        for (const QString &line : row.first().split(QRegularExpression(u"\r\n|\r|\n"_qs)))
            entries += !line.trimmed().isEmpty();
        // A finding with no host entries still counts one row, as Beta does in the fixture.
        expected += std::max<qsizetype>(1, entries);
    }
    // More than one row keeps an import that brought in nothing from passing.
    QVERIFY(expected > 1);
    const Table table = readCsv(u"report.csv"_qs);
    // One row less for the header.
    QCOMPARE(table.size() - 1, expected);
}

void TestSpreadsheet::windowWritesEachType_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");
    // A name with no suffix gets .ods from the Spreadsheet button.
    QTest::newRow("Spreadsheet") << u"rbExportExl"_qs << u"out"_qs << u"out.ods"_qs;
    // With a .csv name, in any case, the Spreadsheet button writes a CSV under exactly the typed
    // name.
    QTest::newRow("Spreadsheet, a .csv name") << u"rbExportExl"_qs << u"out.CSV"_qs << u"out.CSV"_qs;
    QTest::newRow("Excel") << u"rbExportXlsx"_qs << u"out"_qs << u"out.xlsx"_qs;
}

// The Export tab writes what the command line writes; a .csv name given to
// the Spreadsheet button is the CSV.
void TestSpreadsheet::windowWritesEachType()
{
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QString, written);
    WorkDir dir;
    installFixture();
    // Keeps the window from opening the written file in a desktop program.
    CatchDesktop desktop;
    Scrivane window;
    auto *radio = widget<QRadioButton>(window, button.toLatin1().constData());
    QVERIFY(radio->isEnabled());
    radio->setChecked(true);
    widget<QLineEdit>(window, "lnExportFile")->setText(dir.filePath(typed));
    // Runs the export as a user's click would.
    widget<QAbstractButton>(window, "btExportMain")->click();
    QVERIFY2(QFile::exists(dir.filePath(written)), qPrintable(QDir().entryList().join(u' ')));
    // Nothing else: no temporary file left beside it.
    QCOMPARE(QDir().entryList({u"*out*"_qs}, QDir::Files | QDir::Hidden), QStringList{written});
    QFile file(dir.filePath(written));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (written.endsWith(u".CSV"_qs)) {
        // The command line's CSV, written as cli.csv, must be byte for byte what the window wrote.
        const ProgramRun run = tessivar({u"export"_qs, u"--format"_qs, u"csv"_qs, u"-o"_qs, u"cli"_qs});
        QCOMPARE(run.status, 0);
        QFile cli(dir.filePath(u"cli.csv"_qs));
        QVERIFY(cli.open(QIODevice::ReadOnly));
        QCOMPARE(bytes, cli.readAll());
    } else {
        // ODS and XLSX files are zip packages, which begin with the bytes PK.
        QVERIFY(bytes.startsWith("PK"));
        // An ODS package must open with its mimetype entry, whose name sits at byte 30 of the
        // first local header.
        if (written.endsWith(u".ods"_qs))
            QCOMPARE(bytes.mid(30, 8), QByteArray("mimetype"));
    }
}

QTEST_MAIN(TestSpreadsheet)
#include "tst_spreadsheet.moc"
