// What goes into the client report: the lowest rating with a section of its
// own and what becomes of the findings below it, the references listed per
// finding, the cut of scanner output and evidence; the Settings tab's choices
// for them, and the command line's options over them on a real scan, read back
// with pdftotext and pdfinfo.
#include "app/scrivane.h"
#include "report/clientreport.h"
#include "report/reporttext.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace report;
using testsupport::WorkDir;

namespace {

// Builds a finding with the given title, rating and newline-separated hosts. The description is
// derived from the title and every other field keeps its default.
store::Issue issue(const QString &title, const QString &severity, const QString &hosts = {})
{
    store::Issue row;
    row.title = title;
    row.severity = severity;
    row.hosts = hosts;
    row.description = QStringLiteral("About ") + title;
    return row;
}

// Each finding becomes its own title group holding that one row, in the order given. Client,
// session and date are fixed so that every built report carries the same front matter.
ReportInput inputOf(const QList<store::Issue> &rows)
{
    ReportInput input;
    for (const store::Issue &row : rows)
        input.data.titles.append({row.title, {row}});
    input.data.clientName = QStringLiteral("ACME Corp");
    input.data.sessionId = QStringLiteral("20260101-120000");
    input.date = QDate(2026, 12, 13);
    return input;
}

// One finding of every rating, and one of a rating the report does not know.
ReportInput ratedInput()
{
    return inputOf({
        issue(QStringLiteral("OS identified"), QStringLiteral("None"),
              QStringLiteral("10.0.0.5\n10.0.0.5 :0/tcp\n10.0.0.7")),
        issue(QStringLiteral("Weak hash"), QStringLiteral("Low")),
        issue(QStringLiteral("Odd rating"), QStringLiteral("Serious")),
        issue(QStringLiteral("Root shell"), QStringLiteral("Critical"),
              QStringLiteral("10.0.0.5 :22/tcp")),
        issue(QStringLiteral("Telnet banner"), QStringLiteral("Info"),
              QStringLiteral("10.0.0.5 :23/tcp\n10.0.0.6 :23/tcp")),
        issue(QStringLiteral("Old TLS"), QStringLiteral("High")),
        issue(QStringLiteral("Weak cipher"), QStringLiteral("Medium")),
    });
}

// Concatenates the span texts, so formatting and links are dropped.
QString plain(const QList<Span> &spans)
{
    QString text;
    for (const Span &span : spans)
        text += span.text;
    return text;
}

QString rowText(const QList<Cell> &row)
{
    QStringList texts;
    for (const Cell &cell : row)
        texts << plain(cell.spans);
    return texts.join(QLatin1Char('|'));
}

// The parts of a client report that the settings decide, as text.
struct Content
{
    // Heading texts with their number, such as "4.1 Root shell".
    QStringList sections; // the finding headings
    QStringList overview; // the overview's rows, header left out
    QString appendixHeading;
    QStringList appendix;     // the appendix table's rows, header left out
    QString total;            // the executive summary's total
    QStringList summary;      // the executive summary's paragraphs
    QStringList findingsText; // paragraphs of the findings chapter outside a finding
};

// Walks the body once and remembers the current level-1 chapter and whether a finding has begun. A
// level-2 heading counts as a finding only inside the Findings chapter. Each table drops its first
// row as the header and is filed by chapter. Paragraphs are kept only for the executive summary
// and for the Findings chapter before its first finding.
Content contentOf(const Document &document)
{
    Content content;
    QString chapter;
    bool inFinding = false;
    for (const Block &block : document.body) {
        const QString text = plain(block.spans);
        if (block.type == BlockType::Heading && block.level == 1) {
            // The heading's number is dropped: "5 Appendix: Informational Findings" becomes
            // "Appendix: Informational Findings".
            chapter = text.section(QLatin1Char(' '), 1);
            inFinding = false;
            if (chapter.startsWith(QLatin1String("Appendix: ")))
                content.appendixHeading = text;
        } else if (block.type == BlockType::Heading && block.level == 2) {
            inFinding = chapter == QLatin1String("Findings");
            if (inFinding)
                content.sections << block.spans.first().text;
        } else if (block.type == BlockType::Table) {
            QStringList rows;
            for (const QList<Cell> &row : block.table.rows.mid(1))
                rows << rowText(row);
            if (chapter == QLatin1String("Findings Overview"))
                content.overview = rows;
            else if (chapter.startsWith(QLatin1String("Appendix: ")))
                content.appendix = rows;
            else if (chapter == QLatin1String("Executive Summary"))
                content.total = rows.filter(QRegularExpression(QStringLiteral("^Total\\|")))
                                    .value(0)
                                    .section(QLatin1Char('|'), 1);
        } else if (block.type == BlockType::Paragraph) {
            if (chapter == QLatin1String("Executive Summary"))
                content.summary << text;
            else if (chapter == QLatin1String("Findings") && !inFinding)
                content.findingsText << text;
        }
    }
    return content;
}

// Returns what follows the first heading with exactly this text. A code block gives its code, and
// any other block is read as a table whose second cell of the second row is returned. value()
// yields empty cells when those are missing. The loop stops one block early so that a heading
// always has a successor, and an unmatched heading gives an empty string.
QString codeAfter(const QList<Block> &body, const QString &headingText)
{
    for (qsizetype i = 0; i + 1 < body.size(); ++i) {
        if (body.at(i).type == BlockType::Heading && plain(body.at(i).spans) == headingText)
            return body.at(i + 1).type == BlockType::Code
                       ? body.at(i + 1).code
                       : plain(body.at(i + 1).table.rows.value(1).value(1).spans);
    }
    return {};
}

QStringList numberedLines(int count)
{
    QStringList lines;
    for (int i = 1; i <= count; ++i)
        lines << QStringLiteral("line %1").arg(i);
    return lines;
}

struct Run
{
    // Stays -1 when the process did not finish in time or crashed, so only a normal exit sets it.
    int status = -1;
    QString err;
};

// The program as a user runs it, with its settings in `config`.
Run tessivar(const QStringList &arguments, const QString &dir, const QString &config)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The child gets no display variables and no platform plugin choice, so it runs as a command
    // started from a terminal without a desktop.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    // Points the child's settings at the given directory, so it reads and writes there and not in
    // the user's configuration.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(TESSIVAR_EXECUTABLE), arguments);
    Run run;
    // 240 seconds is allowed for a full import or PDF export. On timeout or crash the result keeps
    // status -1 and an empty error text.
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Returns the tool's standard output, or an empty string if it does not finish within two minutes,
// cannot start, or exits non-zero.
QString toolOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

int pdfPageCount(const QString &file)
{
    // pdfinfo prints a line such as "Pages:   12". MultilineOption lets ^ and $ match at each
    // line, and the expression is static, so it is compiled once. A missing match gives an empty
    // capture, which toInt turns into 0.
    static const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                          QRegularExpression::MultilineOption);
    return pages.match(toolOutput(QStringLiteral("pdfinfo"), {file})).captured(1).toInt();
}

// Relative to the samples directory that initTestCase checks.
const QString kSampleScan = QStringLiteral("nessus/nessus_report_localpci.nessus");

} // namespace

class TestReportContent : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void sectionsAppendixOrLeftOut_data();
    void sectionsAppendixOrLeftOut();
    void belowLowestWithoutSections_data();
    void belowLowestWithoutSections();
    void references_data();
    void references();
    void referencesCappedInTheReport();
    void outputAndEvidenceCut_data();
    void outputAndEvidenceCut();
    void storedSettingOutOfRangeIsTheDefault_data();
    void storedSettingOutOfRangeIsTheDefault();
    void settingsTabSavesAndShows();
    void sampleScanPages_data();
    void sampleScanPages();

private:
    // Created once for the whole test case and shared by every sampleScanPages row, which exports
    // from it.
    QTemporaryDir m_scan;        // the sample scan imported and committed
    // Empty when the sample scan is usable; otherwise sampleScanPages skips with this reason.
    QString m_scanError;         // why it could not be
    // Keyed by data tag. Rows run in their declared order, so a row can compare its page count
    // only with rows declared before it.
    QHash<QString, int> m_pages; // pages of each sample row written so far
};

// Missing samples or missing poppler tools set a skip reason instead of failing. Otherwise the
// sample is imported and committed once, with its settings under the scan directory. A failed
// import fails here and shows the child's standard error.
void TestReportContent::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString samples = testsupport::samplesDir();
    if (samples.isEmpty() || !QFile::exists(QDir(samples).filePath(kSampleScan)))
        m_scanError = QStringLiteral("the sample scans are not there");
    else if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty() ||
             QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        m_scanError = QStringLiteral("pdfinfo or pdftotext is not installed");
    if (!m_scanError.isEmpty())
        return;
    const Run run = tessivar({"import", "--commit", QDir(samples).filePath(kSampleScan)},
                             m_scan.path(), m_scan.filePath("config"));
    QVERIFY2(run.status == 0, qPrintable(run.err));
}

void TestReportContent::sectionsAppendixOrLeftOut_data()
{
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<BelowLowest>("below");
    QTest::addColumn<QStringList>("sections");
    QTest::addColumn<QString>("appendixHeading");
    QTest::addColumn<QStringList>("appendix");
    QTest::addColumn<QString>("total");
    // For example, "2 findings rated below Low were left out of this report."
    QTest::addColumn<QString>("leftOut"); // the executive summary's line; empty for none

    // Sections are numbered 4.n in rating order, with the unknown "Serious" last.
    const QStringList every{"4.1 Root shell", "4.2 Old TLS",       "4.3 Weak cipher",
                            "4.4 Weak hash",  "4.5 Telnet banner", "4.6 OS identified",
                            "4.7 Odd rating"};
    const QStringList aboveInfo{"4.1 Root shell", "4.2 Old TLS", "4.3 Weak cipher", "4.4 Weak hash",
                                "4.5 Odd rating"};
    const QStringList informational{"6|Telnet banner|Info|10.0.0.5, 10.0.0.6",
                                    "7|OS identified|None|10.0.0.5, 10.0.0.7"};
    // With Info as the lowest rating, all seven findings have a section, the None one included.
    // Nothing lies below it, so neither an appendix nor a left-out line appears, whatever
    // belowLowest says.
    QTest::newRow("every rating, the default")
        << "Info" << BelowLowest::Appendix << every << "" << QStringList() << "7"
        << "";
    QTest::newRow("every rating, below left out")
        << "Info" << BelowLowest::Omit << every << "" << QStringList() << "7"
        << "";
    // A rating the report does not know keeps its section, after the known ones.
    QTest::newRow("Low, appendix") << "Low" << BelowLowest::Appendix << aboveInfo
                                   << "5 Appendix: Informational Findings" << informational << "7"
                                   << "";
    // Left out, the two findings drop from the total (7 − 2 = 5) and the summary names their
    // count.
    QTest::newRow("Low, left out")
        << "Low" << BelowLowest::Omit << aboveInfo << "" << QStringList() << "5"
        << "2 findings rated below Low were left out of this report.";
    // The appendix heading names each rating below the lowest, joined with commas and a final
    // "and". A finding with no hosts leaves the last cell empty.
    QTest::newRow("Medium, appendix")
        << "Medium" << BelowLowest::Appendix
        << QStringList{"4.1 Root shell", "4.2 Old TLS", "4.3 Weak cipher", "4.4 Odd rating"}
        << "5 Appendix: Low and Informational Findings"
        << (QStringList{"5|Weak hash|Low|"} + informational) << "7"
        << "";
    QTest::newRow("Critical, appendix")
        << "Critical" << BelowLowest::Appendix << QStringList{"4.1 Root shell", "4.2 Odd rating"}
        << "5 Appendix: High, Medium, Low and Informational Findings"
        << (QStringList{"3|Old TLS|High|", "4|Weak cipher|Medium|", "5|Weak hash|Low|"} +
            informational)
        << "7"
        << "";
    // Below Critical lie High, Medium, Low, Info and None, so 5 findings are left out. Critical
    // and the unknown rating remain, giving a total of 2.
    QTest::newRow("Critical, left out")
        << "Critical" << BelowLowest::Omit << QStringList{"4.1 Root shell", "4.2 Odd rating"} << ""
        << QStringList() << "2"
        << "5 findings rated below Critical were left out of this report.";
}

void TestReportContent::sectionsAppendixOrLeftOut()
{
    QFETCH(QString, lowest);
    QFETCH(BelowLowest, below);
    QFETCH(QStringList, sections);
    QFETCH(QString, appendixHeading);
    QFETCH(QStringList, appendix);
    QFETCH(QString, total);
    QFETCH(QString, leftOut);
    ReportInput input = ratedInput();
    input.settings.lowestSectionRating = lowest;
    input.settings.belowLowest = below;
    const Document document = buildClientReport(input);
    const Content content = contentOf(document);

    QCOMPARE(content.sections, sections);
    QCOMPARE(content.appendixHeading, appendixHeading);
    QCOMPARE(content.appendix, appendix);
    QCOMPARE(content.total, total);
    // The overview counts every finding in the report, in report order: those
    // with a section under their section's number, then the appendix's.
    QStringList overview;
    for (const QString &row : content.overview)
        overview << row.section(QLatin1Char('|'), 0, 1);
    QStringList expected;
    // "4.1 Root shell" at index 0 becomes "1|Root shell". The appendix rows follow with their own
    // numbers.
    for (qsizetype i = 0; i < sections.size(); ++i)
        expected << QString::number(i + 1) + QLatin1Char('|') +
                        sections.at(i).section(QLatin1Char(' '), 1);
    for (const QString &row : appendix)
        expected << row.section(QLatin1Char('|'), 0, 1);
    QCOMPARE(overview, expected);
    // At most the one expected sentence mentions findings left out, and none does when the row
    // expects none.
    QCOMPARE(content.summary.filter(QStringLiteral("left out")),
             leftOut.isEmpty() ? QStringList() : QStringList{leftOut});
    // The appendix is a chapter of the contents.
    bool listed = false;
    // contentsEntries lists heading blocks. The appendix must appear as a level-1 entry exactly
    // when it exists.
    for (const HeadingEntry &entry : contentsEntries(document))
        listed = listed || (entry.block->level == 1 && plain(entry.block->spans) == appendixHeading);
    QCOMPARE(listed, !appendixHeading.isEmpty());
}

void TestReportContent::belowLowestWithoutSections_data()
{
    QTest::addColumn<BelowLowest>("below");
    QTest::addColumn<QString>("appendixRow");
    QTest::addColumn<QString>("summaryLine");
    QTest::newRow("appendix")
        << BelowLowest::Appendix
        << "1|Host scan|Info|h1, h2, h3, h4, h5, h6, h7, h8, h9, h10 and 2 more" << "";
    // With a single finding, the sentence uses the singular "finding ... was".
    QTest::newRow("left out") << BelowLowest::Omit << ""
                              << "1 finding rated below Low was left out of this report.";
}

// Every finding below the lowest rating: the findings chapter says there is
// none of its own, and an appendix row names the first ten distinct hosts.
void TestReportContent::belowLowestWithoutSections()
{
    QFETCH(BelowLowest, below);
    QFETCH(QString, appendixRow);
    QFETCH(QString, summaryLine);
    // 13 host lines name 12 distinct hosts, with h1 both on port 80 and on 443. The appendix row
    // lists h1 to h10 once each and counts the other two as "and 2 more".
    QStringList hosts{QStringLiteral("h1 :80/tcp")};
    for (int i = 1; i <= 12; ++i)
        hosts << QStringLiteral("h%1 :443/tcp").arg(i);
    ReportInput input = inputOf({issue(QStringLiteral("Host scan"), QStringLiteral("Info"),
                                       hosts.join(QLatin1Char('\n')))});
    input.settings.lowestSectionRating = QStringLiteral("Low");
    input.settings.belowLowest = below;
    const Content content = contentOf(buildClientReport(input));
    QCOMPARE(content.sections, QStringList());
    // The findings chapter gets its own sentence in both modes, since no finding is rated Low or
    // higher.
    QCOMPARE(content.findingsText, QStringList{"No finding is rated Low or higher."});
    QCOMPARE(content.appendix, appendixRow.isEmpty() ? QStringList() : QStringList{appendixRow});
    QCOMPARE(content.summary.filter(QStringLiteral("left out")),
             summaryLine.isEmpty() ? QStringList() : QStringList{summaryLine});
}

void TestReportContent::references_data()
{
    QTest::addColumn<QString>("references");
    QTest::addColumn<int>("maxEntries");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<int>("more");

    const QString mitre =
        QStringLiteral("https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2014-0160");
    const QString details =
        QStringLiteral("https://www.cvedetails.com/cve-details.php?cve_id=CVE-2014-0160");
    const QString nvd = QStringLiteral("https://nvd.nist.gov/vuln/detail/CVE-2014-0160");
    const QString vendor = QStringLiteral("https://vendor.example/advisory/CVE-2014-0160.html");
    // Lines are trimmed, blank lines dropped, and a repeat of the same text is listed once.
    QTest::newRow("one address twice, blank lines")
        << "https://a.example/x\n\n  https://a.example/x  \r\n"
        << 10 << QStringList{"https://a.example/x"} << 0;
    // Scheme, host case and a trailing slash do not make a new address, and the first spelling is
    // the one kept. Path case does, so ".../X" is listed apart.
    QTest::newRow("scheme, host case, trailing slash")
        << "http://A.Example/x/\nhttps://a.example/x\nhttps://a.example/X" << 10
        << QStringList{"http://A.Example/x/", "https://a.example/X"} << 0;
    // The MITRE and details pages of one CVE count as one reference, and the MITRE link comes
    // first. Another CVE stays a reference of its own.
    QTest::newRow("a CVE on MITRE and CVE Details, as Nessus lists it")
        << mitre + "\n" + details +
               "\nhttps://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2014-0224\n"
        << 10 << QStringList{mitre, "https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2014-0224"}
        << 0;
    // An NVD page for the CVE takes the place where the first link for that CVE stood, and the
    // CVE's other links are dropped.
    QTest::newRow("NVD preferred, in the first one's place")
        << "https://b.example/\n" + mitre + "\nhttps://c.example/\n" + details + "\n" + nvd << 10
        << QStringList{"https://b.example/", nvd, "https://c.example/"} << 0;
    // A bare identifier and a link for the same CVE merge in either order, case aside, and the
    // link is kept.
    QTest::newRow("the identifier alone, then a link")
        << "cve-2014-0160\n" + mitre << 10 << QStringList{mitre} << 0;
    QTest::newRow("a link, then the identifier alone")
        << details + "\nCVE-2014-0160" << 10 << QStringList{details} << 0;
    // Bare identifiers are compared whole, so CVE-2014-01601 is not CVE-2014-0160.
    QTest::newRow("identifiers alone, a longer one is another")
        << "CVE-2014-0160\nCVE-2014-01601\nCVE-2014-0160" << 10
        << QStringList{"CVE-2014-0160", "CVE-2014-01601"} << 0;
    QTest::newRow("an advisory naming the CVE is a reference of its own")
        << vendor + "\n" + mitre << 10 << QStringList{vendor, mitre} << 0;
    QTest::newRow("a record page naming two CVEs is an address like any")
        << "https://nvd.nist.gov/search?q=CVE-2014-0160+CVE-2014-0224\n" + nvd << 10
        << QStringList{"https://nvd.nist.gov/search?q=CVE-2014-0160+CVE-2014-0224", nvd} << 0;
    QTest::newRow("osvdb.org is gone, other sites stay")
        << "https://osvdb.org/12345\nhttp://www.OSVDB.org/1\nhttps://notosvdb.org/1\n"
           "https://www.securityfocus.com/bid/66690"
        << 10 << QStringList{"https://notosvdb.org/1", "https://www.securityfocus.com/bid/66690"}
        << 0;
    // Lines that are not addresses are deduplicated by exact text, so case makes "iava:..." a
    // second entry.
    QTest::newRow("other lines once each, as they are")
        << "IAVA:2014-A-0001\nIAVA:2014-A-0001\niava:2014-a-0001\nsee the vendor" << 10
        << QStringList{"IAVA:2014-A-0001", "iava:2014-a-0001", "see the vendor"} << 0;

    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QStringLiteral("https://e.example/%1").arg(i);
    // Twelve distinct addresses capped at ten list the first ten and report 2 left over.
    QTest::newRow("cut after ten") << twelve.join('\n') << 10 << twelve.mid(0, 10) << 2;
    // The 24 lines hold only 12 distinct addresses, so after three shown, 9 are counted as left,
    // not 21.
    QTest::newRow("cut after three, counting distinct ones")
        << (twelve + twelve).join('\n') << 3 << twelve.mid(0, 3) << 9;
    QTest::newRow("exactly the number")
        << twelve.mid(0, 3).join('\n') << 3 << twelve.mid(0, 3) << 0;
}

void TestReportContent::references()
{
    QFETCH(QString, references);
    QFETCH(int, maxEntries);
    QFETCH(QStringList, listed);
    QFETCH(int, more);
    // Set to -1 so that a returned 0 proves the count was written.
    qsizetype left = -1;
    QCOMPARE(clientReferences(references, maxEntries, &left), listed);
    QCOMPARE(left, more);
}

// The MITRE and details lines merge, leaving four references. A cap of 2 shows the MITRE link and
// the CWE identifier, then "and 2 more". Each item is recorded as its text and its first span's
// link. CWE-79 is shown as plain text with no link.
void TestReportContent::referencesCappedInTheReport()
{
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"));
    row.references =
        QStringLiteral("https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2020-0001\n"
                       "https://www.cvedetails.com/cve-details.php?cve_id=CVE-2020-0001\n"
                       "CWE-79\nhttps://a.example/1\nhttps://a.example/2\n");
    ReportInput input = inputOf({row});
    input.settings.maxReferences = 2;
    QStringList items;
    bool inReferences = false;
    for (const Block &block : buildClientReport(input).body) {
        // Every heading resets the flag, so only the blocks between "References" and the next
        // heading are collected.
        if (block.type == BlockType::Heading)
            inReferences = plain(block.spans) == QLatin1String("References");
        else if (inReferences)
            items << plain(block.spans) + QLatin1Char('|') + block.spans.first().link;
    }
    QCOMPARE(items, QStringList({"https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2020-0001|"
                                 "https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2020-0001",
                                 "CWE-79|", "and 2 more|"}));
}

void TestReportContent::outputAndEvidenceCut_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("outputLines");
    QTest::addColumn<bool>("include");
    // Scanner output ends in "... N more lines" while evidence ends in "[… N more lines]" when
    // cut.
    QTest::addColumn<QString>("outputEnd");   // the last lines of the scanner output
    QTest::addColumn<QString>("evidenceEnd"); // the last lines of the evidence text
    QTest::newRow("short") << 5 << 60 << true << "line 4\nline 5"
                           << "line 4\nline 5";
    QTest::newRow("exactly the default") << 60 << 60 << true << "line 59\nline 60"
                                         << "line 59\nline 60";
    QTest::newRow("one over the default") << 61 << 60 << true << "line 60\n... 1 more lines"
                                          << "line 60\n[\u2026 1 more lines]";
    QTest::newRow("three lines shown") << 10 << 3 << true << "line 3\n... 7 more lines"
                                       << "line 3\n[\u2026 7 more lines]";
    QTest::newRow("one line shown") << 2 << 1 << true << "line 1\n... 1 more lines"
                                    << "line 1\n[\u2026 1 more lines]";
    // With scanner output off, neither the output nor the evidence is printed.
    QTest::newRow("scanner output off") << 10 << 3 << false << ""
                                        << "";
}

void TestReportContent::outputAndEvidenceCut()
{
    QFETCH(int, lines);
    QFETCH(int, outputLines);
    QFETCH(bool, include);
    QFETCH(QString, outputEnd);
    QFETCH(QString, evidenceEnd);
    // One finding with the scanner's output alone, one with evidence too
    // (which stands for the output then).
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"));
    const QString text = numberedLines(lines).join(QLatin1Char('\n'));
    row.additionalInfo = text + QLatin1Char('\n');
    store::Issue withEvidence = row;
    withEvidence.title = QStringLiteral("Flaw with evidence");
    ReportInput input = inputOf({row, withEvidence});
    // Only the second finding gets evidence, for one host with the same text.
    input.data.titles.last().evidence = {{{QStringLiteral("10.0.0.5 :80/tcp"), text}}, 1};
    input.settings.includeScannerOutput = include;
    input.settings.outputLines = outputLines;
    const QList<Block> body = buildClientReport(input).body;
    // codeAfter takes the first match. Only the finding without evidence has a Scanner Output
    // heading, so this is its output.
    const QString output = codeAfter(body, QStringLiteral("Scanner Output"));
    const QString evidence = codeAfter(body, QStringLiteral("Evidence"));
    if (!include) {
        QCOMPARE(output + evidence, QString());
        return;
    }
    QVERIFY2(output.endsWith(outputEnd), qPrintable(output));
    QVERIFY2(evidence.endsWith(evidenceEnd), qPrintable(evidence));
    QVERIFY(output.startsWith(QLatin1String("line 1")));
    // Shown lines plus a marker line, minus one, give the newline count. For 10 lines capped at 3,
    // min(10, 4) − 1 = 3 newlines. For 5 lines under 60, 4 newlines.
    QCOMPARE(output.count(QLatin1Char('\n')), std::min(lines, outputLines + 1) - 1);
    // The output is printed once: for the finding with evidence, as evidence only.
    int outputs = 0;
    for (const Block &block : body)
        outputs += block.type == BlockType::Heading && plain(block.spans) == "Scanner Output";
    QCOMPARE(outputs, 1);
}

void TestReportContent::storedSettingOutOfRangeIsTheDefault_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    // Each row stores one bad value. outputLines rejects 0, 10001 and text, maxReferences rejects
    // -1 and 1001. The rating must match a choice exactly, lower case included.
    QTest::newRow("no output lines") << "outputLines" << QVariant(0);
    QTest::newRow("too many output lines") << "outputLines" << QVariant(10001);
    QTest::newRow("output lines no number") << "outputLines" << QVariant("many");
    QTest::newRow("negative references") << "maxReferences" << QVariant(-1);
    QTest::newRow("too many references") << "maxReferences" << QVariant(1001);
    QTest::newRow("a rating that has no choice") << "lowestSectionRating" << QVariant("Severe");
    QTest::newRow("rating in lower case") << "lowestSectionRating" << QVariant("low");
    QTest::newRow("unknown fate") << "belowLowest" << QVariant("drop");
}

void TestReportContent::storedSettingOutOfRangeIsTheDefault()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    WorkDir dir;
    // Stored under the "report/" group, as loadReportSettings reads it.
    QSettings().setValue(QStringLiteral("report/") + key, value);
    const ReportSettings read = loadReportSettings();
    const ReportSettings defaults;
    // All four fields are compared, so a bad value falls back to its default without disturbing
    // the others.
    QCOMPARE(read.outputLines, defaults.outputLines);
    QCOMPARE(read.maxReferences, defaults.maxReferences);
    QCOMPARE(read.lowestSectionRating, defaults.lowestSectionRating);
    QCOMPARE(read.belowLowest, defaults.belowLowest);
}

void TestReportContent::settingsTabSavesAndShows()
{
    using testsupport::widget;
    WorkDir dir;
    {
        Scrivane window;
        auto *lowest = widget<QComboBox>(window, "cbSetReportLowestRating");
        auto *below = widget<QComboBox>(window, "cbSetReportBelow");
        auto *lines = widget<QSpinBox>(window, "sbSetReportOutputLines");
        auto *references = widget<QSpinBox>(window, "sbSetReportReferences");
        // A fresh window shows the defaults: the lowest-rating choice at index 4, 10 references
        // and 60 output lines, the values the other tests use as defaults.
        QCOMPARE(lowest->currentIndex(), 4);
        QCOMPARE(references->value(), 10);
        QCOMPARE(lines->value(), 60);
        // What becomes of lower findings means nothing while every rating
        // has its section, nor lines of output without output.
        QVERIFY(!below->isEnabled());
        QVERIFY(lines->isEnabled());
        // Index 3 is the choice saved as "Low". Index 1 of the second box is Omit.
        lowest->setCurrentIndex(3);
        QVERIFY(below->isEnabled());
        below->setCurrentIndex(1);
        references->setValue(3);
        lines->setValue(25);
        // The checkbox starts checked, so one click turns scanner output off and disables the line
        // count.
        widget<QAbstractButton>(window, "cbSetReportScannerOutput")->click();
        QVERIFY(!lines->isEnabled());
        // Saved at once.
        const ReportSettings saved = loadReportSettings();
        QCOMPARE(saved.lowestSectionRating, QStringLiteral("Low"));
        QCOMPARE(saved.belowLowest, BelowLowest::Omit);
        QCOMPARE(saved.maxReferences, 3);
        QCOMPARE(saved.outputLines, 25);
        QVERIFY(!saved.includeScannerOutput);
    }
    // The first window is destroyed at the end of its block. This one must show the stored choices
    // and the enabled states that follow from them.
    Scrivane window;
    QCOMPARE(widget<QComboBox>(window, "cbSetReportLowestRating")->currentText(),
             QStringLiteral("Low"));
    QCOMPARE(widget<QComboBox>(window, "cbSetReportBelow")->currentIndex(), 1);
    QVERIFY(widget<QComboBox>(window, "cbSetReportBelow")->isEnabled());
    QCOMPARE(widget<QSpinBox>(window, "sbSetReportReferences")->value(), 3);
    QCOMPARE(widget<QSpinBox>(window, "sbSetReportOutputLines")->value(), 25);
    QVERIFY(!widget<QSpinBox>(window, "sbSetReportOutputLines")->isEnabled());
    // Loading the tab into a new window did not rewrite the stored line count.
    QCOMPARE(loadReportSettings().outputLines, 25);
}

void TestReportContent::sampleScanPages_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("saved");      // "key=value" settings saved before the run
    QTest::addColumn<QStringList>("present");    // texts the report holds
    QTest::addColumn<QStringList>("absent");     // texts it does not
    // Refers to a row tag. A name that no earlier row recorded means the comparison is skipped.
    QTest::addColumn<QString>("fewerPagesThan"); // an earlier row; empty for none
    QTest::addColumn<QString>("samePagesAs");    // an earlier row; empty for none

    const QString appendix = QStringLiteral("Appendix: Informational Findings");
    // The sample has 107 findings, 34 of them rated None. Left out, they leave 107 − 34 = 73 in
    // the total.
    const QString leftOut =
        QStringLiteral("34 findings rated below Low were left out of this report.");
    const QString leftOutAny = QStringLiteral("were left out of this report");
    // pdftotext puts the total's number next to the following table text, so the two are matched
    // as one string.
    QTest::newRow("defaults") << QStringList() << QStringList()
                              << QStringList{"Evidence", "Total 107 Distinct affected hosts"}
                              << QStringList{appendix, leftOutAny} << ""
                              << "";
    // Moving informational findings to appendix rows keeps the total at 107 and must give fewer
    // pages than the defaults.
    QTest::newRow("informational in the appendix")
        << QStringList{"--min-rating", "low"} << QStringList()
        << QStringList{appendix, "Total 107 Distinct affected hosts", "Evidence"} << QStringList{leftOutAny}
        << "defaults"
        << "";
    QTest::newRow("informational left out")
        << QStringList{"--min-rating", "low", "--below", "omit"} << QStringList()
        << QStringList{leftOut, "Total 73 Distinct affected hosts"} << QStringList{appendix}
        << "informational in the appendix"
        << "";
    QTest::newRow("no scanner output") << QStringList{"--scanner-output", "off"} << QStringList()
                                       << QStringList{"Total 107 Distinct affected hosts"}
                                       << QStringList{"Scanner Output", "Evidence"} << "defaults"
                                       << "";
    QTest::newRow("output cut after 5 lines")
        << QStringList{"--output-lines", "5"} << QStringList()
        << QStringList{"Evidence", "more lines"} << QStringList() << "defaults"
        << "";
    QTest::newRow("one reference each") << QStringList{"--max-references", "1"} << QStringList()
                                        << QStringList{"and 1 more"} << QStringList() << "defaults"
                                        << "";
    // Saved settings alone must give the same report length as the matching command-line options.
    // "omit" is the stored spelling of that choice.
    QTest::newRow("saved settings")
        << QStringList() << QStringList{"lowestSectionRating=Low", "belowLowest=omit"}
        << QStringList{leftOut} << QStringList{appendix} << ""
        << "informational left out";
    // --min-rating info overrides the saved Low, so nothing is left out and no appendix exists.
    // The saved reference cap still applies, so the page count matches the one-reference row.
    QTest::newRow("options over the saved settings")
        << QStringList{"--min-rating", "info"}
        << QStringList{"lowestSectionRating=Low", "belowLowest=omit", "maxReferences=1"}
        << QStringList{"and 1 more"} << QStringList{leftOutAny, appendix} << ""
        << "one reference each";
}

// The sample's 107 findings, 34 of them rated None, written by the command
// line as users run it.
void TestReportContent::sampleScanPages()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, saved);
    QFETCH(QStringList, present);
    QFETCH(QStringList, absent);
    QFETCH(QString, fewerPagesThan);
    QFETCH(QString, samePagesAs);
    // Skipped, not failed, when initTestCase found no sample or no tools.
    if (!m_scanError.isEmpty())
        QSKIP(qPrintable(m_scanError));
    WorkDir dir;
    {
        // The path matches the XDG_CONFIG_HOME given to the child. The block ends the QSettings
        // object, which writes the file before the program starts.
        QSettings settings(dir.filePath("config/Tessivar/tessivar.conf"), QSettings::IniFormat);
        for (const QString &pair : saved)
            settings.setValue(QStringLiteral("report/") + pair.section('=', 0, 0),
                              pair.section('=', 1));
    }
    // The output is named without an extension and read back as report.pdf.
    const Run run = tessivar(QStringList{"export", "--format", "report-pdf", "--workdir",
                                         m_scan.path(), "-o", dir.filePath("report")} +
                                 options,
                             dir.path(), dir.filePath("config"));
    QVERIFY2(run.status == 0, qPrintable(run.err));
    const int pages = pdfPageCount(dir.filePath("report.pdf"));
    qInfo("%s: %d pages", QTest::currentDataTag(), pages);
    // Recorded before the checks below, since a failed check returns at once and later rows still
    // need this count.
    m_pages.insert(QString::fromLatin1(QTest::currentDataTag()), pages);
    // pdftotext breaks lines where the page does: words are compared apart
    // from the breaks.
    const QString text =
        toolOutput(QStringLiteral("pdftotext"), {dir.filePath("report.pdf"), QStringLiteral("-")})
            .simplified();
    for (const QString &wanted : present)
        QVERIFY2(text.contains(wanted), qPrintable(wanted));
    for (const QString &unwanted : absent)
        QVERIFY2(!text.contains(unwanted), qPrintable(unwanted));
    // Only a row declared and recorded earlier can be compared against. Otherwise contains() is
    // false and the check is skipped.
    if (m_pages.contains(fewerPagesThan))
        QVERIFY2(pages < m_pages.value(fewerPagesThan),
                 qPrintable(QStringLiteral("%1 pages, %2 for %3")
                                .arg(pages)
                                .arg(m_pages.value(fewerPagesThan))
                                .arg(fewerPagesThan)));
    if (m_pages.contains(samePagesAs))
        QCOMPARE(pages, m_pages.value(samePagesAs));
}

QTEST_MAIN(TestReportContent)
#include "tst_reportcontent.moc"
