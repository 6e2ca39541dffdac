// The client report: the document model built from a Selection (order,
// counts, splitting, cutting, notes) and the PDF read back with pdftotext.
#include "app/scrivane.h"
#include "notes/notedocument.h"
#include "notes/notestore.h"
#include "report/clientreport.h"
#include "report/reporttext.h"
#include "support/exportsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <QXmlStreamReader>

#include <sys/stat.h>

#include <functional>

using namespace report;

namespace {

// Builds one finding with just enough filled in for the report to place and rate it. The
// description is always "About " plus the title, so every finding gets a Description subsection.
// Vector, references, impact, recommendation and scanner output stay empty; single tests set them
// on the returned copy before building.
store::Issue issue(const QString &title, const QString &severity, const QString &score,
                          const QString &hosts = {})
{
    store::Issue row;
    row.title = title;
    row.severity = severity;
    row.score = score;
    row.hosts = hosts;
    row.description = QStringLiteral("About ") + title;
    return row;
}

// Wraps the rows as a report input, one title entry per row, each holding only its own row, kept
// in the order given. buildClientReport does the sorting, so callers may pass rows in any order.
// Settings stay at their defaults, so the title, scanner output on and A4 apply unless a test
// changes them.
ReportInput inputOf(const QList<store::Issue> &rows)
{
    ReportInput input;
    // Each entry pairs a title with the rows found for it; an entry with an empty list stands for
    // a title whose lookup found nothing.
    for (const store::Issue &row : rows)
        input.data.titles.append({row.title, {row}});
    // The client name replaces every _client_ in findings and notes, appears in the header of each
    // page after the cover, and appears on the cover.
    input.data.clientName = QStringLiteral("ACME Corp");
    input.data.sessionId = QStringLiteral("20260101-120000");
    // Two scope entries on different hosts; the trailing newline leaves an empty last line for the
    // Scope chapter to cope with.
    input.data.scope = QStringLiteral("10.0.0.5 :443/tcp\n10.0.0.6 :22/tcp\n");
    input.date = QDate(2026, 12, 13);
    return input;
}

// A mixed Selection: every rating, ties on rating and score, a stored word
// that is no rating, a title listed twice and one whose lookup found nothing.
ReportInput mixedInput()
{
    // The rows are listed out of order on purpose, so the sorted overview proves that
    // buildClientReport orders them itself rather than keeping input order.
    ReportInput input = inputOf({
        issue(QStringLiteral("Telnet open"), QStringLiteral("Info"), QStringLiteral("0"),
              QStringLiteral("10.0.0.5 :23/tcp")),
        issue(QStringLiteral("Beta flaw"), QStringLiteral("High"), QStringLiteral("7.5"),
              QStringLiteral("10.0.0.5 :443/tcp\n10.0.0.6 :443/tcp")),
        issue(QStringLiteral("Odd rating"), QStringLiteral("Serious"), QStringLiteral("9")),
        issue(QStringLiteral("Alpha flaw"), QStringLiteral("High"), QStringLiteral("7.5"),
              QStringLiteral("10.0.0.7 :80/tcp")),
        issue(QStringLiteral("Root shell"), QStringLiteral("Critical"), QStringLiteral("10.0"),
              QStringLiteral("10.0.0.5 :22/tcp\n10.0.0.8")),
        issue(QStringLiteral("Higher high"), QStringLiteral("High"), QStringLiteral("8.1")),
        issue(QStringLiteral("Weak hash"), QStringLiteral("Low"), QStringLiteral("2.6")),
        issue(QStringLiteral("Old TLS"), QStringLiteral("Medium"), QStringLiteral("5.0")),
    });
    // Index 1 is "Beta flaw", so its entry appears twice. The expected total of 8 and the 8
    // finding sections show that the second copy adds nothing.
    input.data.titles.append(input.data.titles.at(1)); // listed twice
    // A title with no rows at all. It is absent from the expected order and the counts, so such an
    // entry is dropped rather than printed empty.
    input.data.titles.append({QStringLiteral("Vanished"), {}});
    return input;
}

// The order buildClientReport must produce from mixedInput: by rating from Critical down to Info,
// then by score, highest first, then by title. Among the Highs, 8.1 comes before the two at 7.5,
// and that tie is broken alphabetically, Alpha before Beta. "Serious" is no rating, so it sorts
// after Info even though its score of 9 is higher than most.
const QStringList kMixedOrder{"Root shell", "Higher high", "Alpha flaw", "Beta flaw",
                              "Old TLS",    "Weak hash",   "Telnet open", "Odd rating"};

// Joins the spans' text and drops their bold, italic and link attributes, for comparisons that
// care only about wording.
QString plain(const QList<Span> &spans)
{
    QString text;
    for (const Span &span : spans)
        text += span.text;
    return text;
}

// One string per cell, in column order, so a whole row can be compared as a list.
QStringList rowTexts(const QList<Cell> &row)
{
    QStringList texts;
    for (const Cell &cell : row)
        texts << plain(cell.spans);
    return texts;
}

// The table that follows the heading whose text starts with `headingStart`.
Table tableAfter(const Document &document, const QString &headingStart)
{
    // Searching goes by contains, not by a prefix, so "Overview" matches the "2 Findings Overview"
    // heading. Once a heading has matched, the flag is never reset, so the first table anywhere
    // after it is returned, even past later headings. An empty Table means no heading matched or
    // no table followed.
    bool found = false;
    for (const Block &block : document.body) {
        if (block.type == BlockType::Heading && plain(block.spans).contains(headingStart))
            found = true;
        else if (found && block.type == BlockType::Table)
            return block.table;
    }
    return {};
}

// Collects the blocks of a finding's section, from its heading up to the next heading of level 2
// or less. Every section whose heading contains the title is added, one after another.
QList<Block> findingBlocks(const Document &document, const QString &title)
{
    QList<Block> blocks;
    bool inside = false;
    for (const Block &block : document.body) {
        // Only chapter and finding headings, level 1 or 2, end a section. Level 3 subsection
        // headings such as Description or Impact fall into the else branch and are collected with
        // their text.
        if (block.type == BlockType::Heading && block.level <= 2)
            inside = plain(block.spans).contains(title);
        else if (inside)
            blocks.append(block);
    }
    return blocks;
}

// pdftotext's text of a PDF file, pages split at form feeds.
QStringList pdfPages(const QString &file, bool layout = false)
{
    // Runs pdftotext with output to stdout. With layout set, -layout keeps the columns of a table
    // row on one line, which the summary and split-row checks need. A timeout after 60 s or a
    // nonzero exit gives an empty list, so later size checks fail rather than hang.
    QProcess process;
    QStringList arguments;
    if (layout)
        arguments << QStringLiteral("-layout");
    arguments << file << QStringLiteral("-");
    process.start(QStringLiteral("pdftotext"), arguments);
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends each page, the last included, with a form feed. Splitting therefore leaves
    // one empty piece after the last page, for example six pieces for five pages, and that piece
    // is dropped so the list size is the page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// A line of text on a page as pdftotext places it (points from the page's
// top left corner).
struct TextLine
{
    // The words of the line joined by single spaces, in the order pdftotext gives them.
    QString text;
    QRectF box;
};

// The height is needed to turn PDF coordinates, which count up from the bottom of the page, into
// tops measured from the top, as the boxes here are.
struct TextPage
{
    double height = 0;
    QList<TextLine> lines;
};

// Parses the XHTML that pdftotext -bbox-layout writes. Each page element starts a TextPage, each
// line element starts a TextLine with its bounding box, and each word element is appended to the
// latest line. Flow and block elements are passed over. An empty list means pdftotext failed or
// timed out.
QList<TextPage> pdfTextLines(const QString &file)
{
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox-layout"), file, QStringLiteral("-")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0)
        return {};
    QXmlStreamReader xml(process.readAllStandardOutput());
    QList<TextPage> pages;
    // Reads a numeric attribute of the current element; a missing or unreadable attribute gives 0.
    auto number = [&xml](const char *name) { return xml.attributes().value(QLatin1String(name)).toDouble(); };
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("page")) {
            pages.append(TextPage{number("height"), {}});
        } else if (xml.name() == QLatin1String("line") && !pages.isEmpty()) {
            pages.last().lines.append({QString(), QRectF(QPointF(number("xMin"), number("yMin")),
                                                         QPointF(number("xMax"), number("yMax")))});
        } else if (xml.name() == QLatin1String("word") && !pages.isEmpty() && !pages.last().lines.isEmpty()) {
            QString &text = pages.last().lines.last().text;
            // readElementText consumes the word's text and its end element, so the loop continues
            // with the next element.
            text += (text.isEmpty() ? QString() : QStringLiteral(" ")) + xml.readElementText();
        }
    }
    return pages;
}

// qpdf's JSON of a PDF: the file as a PDF reader of its own sees it.
QJsonObject qpdfJson(const QString &file)
{
    // Runs qpdf --json to see the PDF's objects, outline and annotations. A timeout gives an empty
    // object. The exit code is not checked here, but output that is not JSON also yields an empty
    // object, which the caller tests for.
    QProcess process;
    process.start(QStringLiteral("qpdf"), {QStringLiteral("--json"), file});
    if (!process.waitForFinished(60000))
        return {};
    return QJsonDocument::fromJson(process.readAllStandardOutput()).object();
}

// A place a link or bookmark goes to: the page (from 1) and the height on it
// from the page's top.
struct Target
{
    // Page numbers start at 1; 0 marks a destination that could not be resolved, which never
    // matches a real page.
    int page = 0;
    double top = 0;
    bool operator==(const Target &other) const
    {
        // Tops come from floating-point PDF coordinates subtracted from the page height, so they
        // count as equal within a hundredth of a point rather than exactly.
        return page == other.page && qAbs(top - other.top) < 0.01;
    }
};

} // namespace

// Each test, and each data row of a data-driven test, runs in its own fresh working folder. The
// relative paths used throughout, such as report.pdf, fifo or missing/report.pdf, resolve inside
// that folder.
class TestClientReport : public QObject
{
    Q_OBJECT

private slots:
    void findingsSortedByRatingScoreTitle();
    void summaryCountsAndDistinctHosts();
    void hostEntrySplit_data();
    void hostEntrySplit();
    void cvssVersion_data();
    void cvssVersion();
    void scoreLineNamesVectorVersion_data();
    void scoreLineNamesVectorVersion();
    void scannerOutputCut_data();
    void scannerOutputCut();
    void onlyWholeAddressesLink();
    void clientPlaceholderReplaced();
    void impactBetweenDescriptionAndRecommendation_data();
    void impactBetweenDescriptionAndRecommendation();
    void storedTextStaysText();
    void notesPlacedBySection();
    void noteHtmlReadsNoFileItNames_data();
    void noteHtmlReadsNoFileItNames();
    void settingsReadBack();
    void coverCarriesSettings();
    void settingsTabSavesOnChange();

    // The PDF tests read the written file back with pdftotext, qpdf or pdfinfo and skip when the
    // tool they need is absent. The two that check failure and cancelling only look at the file
    // system.
    void pdfReadsBack();
    void pdfOutlineAndLinksFollowContents();
    void pdfSameBytesButTheDate();
    void pdfSplitsRowTallerThanPage();
    void pdfKeepsMarkupAsText();
    void pdfPrintsImpact();
    void pdfLetterPages();
    void pdfFailureLeavesNoFile();
    void pdfCancelLeavesNoFile();

private:
    // Owned here: created in init and deleted in cleanup, so its folder lasts exactly one test
    // function or data row.
    testsupport::WorkDir *m_work = nullptr;

private slots:
    // QtTest calls init before every data row too. noteHtmlReadsNoFileItNames depends on this,
    // because mkfifo fails on a name that already exists.
    void init() { m_work = new testsupport::WorkDir; }
    void cleanup()
    {
        // Deleted before the next init, so no file from one test is seen by the next.
        delete m_work;
        m_work = nullptr;
    }
};

void TestClientReport::findingsSortedByRatingScoreTitle()
{
    const Document document = buildClientReport(mixedInput());
    // Row 0 of the overview is the header; each later row is one finding in report order.
    const Table overview = tableAfter(document, QStringLiteral("Findings Overview"));
    QCOMPARE(rowTexts(overview.rows.first()),
             QStringList({"No.", "Title", "Rating", "Score", "Hosts"}));
    QStringList titles;
    // Starting at 1 skips the header, and the No. column must equal the row index, so numbering
    // has no gaps even with the duplicate and the empty entry in the input.
    for (qsizetype r = 1; r < overview.rows.size(); ++r) {
        QCOMPARE(plain(overview.rows.at(r).at(0).spans), QString::number(r));
        titles << plain(overview.rows.at(r).at(1).spans);
    }
    QCOMPARE(titles, kMixedOrder);
    // A score without a CVSS vector is not shown as one.
    QCOMPARE(rowTexts(overview.rows.at(1)), QStringList({"1", "Root shell", "Critical", "-", "2"}));
    // The Rating cell is coloured with the colour of the rating it shows.
    QCOMPARE(overview.rows.at(1).at(2).background, ratingColor(QStringLiteral("Critical")));
    // The unknown word is printed as stored, and with no hosts given the count is 0.
    QCOMPARE(rowTexts(overview.rows.at(8)), QStringList({"8", "Odd rating", "Serious", "-", "0"}));

    // The sections follow the same order and numbering.
    QStringList sections;
    // Level 2 headings are the finding sections; only the first span is read, which holds the
    // number and title.
    for (const Block &block : document.body) {
        if (block.type == BlockType::Heading && block.level == 2)
            sections << block.spans.first().text;
    }
    QCOMPARE(sections.first(), QStringLiteral("4.1 Root shell"));
    QCOMPARE(sections.last(), QStringLiteral("4.8 Odd rating"));
    // Eight sections, as in the overview: neither the repeated Beta flaw nor the empty Vanished
    // entry produces one.
    QCOMPARE(sections.size(), 8);
}

void TestClientReport::summaryCountsAndDistinctHosts()
{
    // Traced from mixedInput: High counts Beta flaw, Alpha flaw and Higher high once each, which
    // is 3. "Serious" falls under Other. None keeps its row at 0. The repeat and Vanished are left
    // out, so the total is 8.
    const Document document = buildClientReport(mixedInput());
    const Table counts = tableAfter(document, QStringLiteral("Executive Summary"));
    QList<QStringList> rows;
    for (const QList<Cell> &row : counts.rows)
        rows << rowTexts(row);
    QCOMPARE(rows, QList<QStringList>({{"Rating", "Findings"},
                                       {"Critical", "1"},
                                       {"High", "3"},
                                       {"Medium", "1"},
                                       {"Low", "1"},
                                       {"Info", "1"},
                                       {"None", "0"},
                                       {"Other", "1"},
                                       {"Total", "8"},
                                       // 10.0.0.5 on three ports counts once; 10.0.0.8
                                       // comes without a port.
                                       {"Distinct affected hosts", "4"}}));
    // The chart must be a picture named chart.png whose bytes decode as a PNG. If several carried
    // that name, the last one would decide.
    bool chart = false;
    for (const Block &block : document.body) {
        if (block.type == BlockType::Picture && block.image.name == QLatin1String("chart.png"))
            chart = !QImage::fromData(block.image.png, "PNG").isNull();
    }
    QVERIFY(chart);
}

void TestClientReport::hostEntrySplit_data()
{
    // Each entry is split into host, port and protocol; a part that is absent is an empty string.
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QStringList>("parts");
    QTest::newRow("address and port") << "10.0.0.5 :443/tcp" << QStringList{"10.0.0.5", "443", "tcp"};
    QTest::newRow("udp, no blank") << "10.0.0.5:161/udp" << QStringList{"10.0.0.5", "161", "udp"};
    // Blanks around the entry are trimmed before splitting.
    QTest::newRow("name") << "  mail.example.com :25/tcp " << QStringList{"mail.example.com", "25", "tcp"};
    QTest::newRow("bare address") << "192.168.0.9" << QStringList{"192.168.0.9", "", ""};
    // A web address keeps its own ":8443" as part of the host, because no port and protocol follow
    // it.
    QTest::newRow("web address") << "https://portal.example.com:8443/login"
                                 << QStringList{"https://portal.example.com:8443/login", "", ""};
    QTest::newRow("address of a web page with port")
        << "https://portal.example.com/login :443/tcp"
        << QStringList{"https://portal.example.com/login", "443", "tcp"};
    // A finding on the host itself: NBE's "general/tcp" and port 0 were once
    // printed whole in the Host column and counted as hosts of their own.
    QTest::newRow("general") << "192.168.2.175 :general/tcp" << QStringList{"192.168.2.175", "", ""};
    // Port 0 is treated like general/tcp: only the host is kept, so the entry neither shows a port
    // nor counts as a host of its own.
    QTest::newRow("port 0") << "10.0.0.5 :0/tcp" << QStringList{"10.0.0.5", "", ""};
    // A colon with nothing after it leaves only the host.
    QTest::newRow("no port") << "10.0.0.5 :" << QStringList{"10.0.0.5", "", ""};
}

void TestClientReport::hostEntrySplit()
{
    QFETCH(QString, entry);
    QFETCH(QStringList, parts);
    // All three parts are compared at once, so one failure shows the whole split.
    const HostEntry split = splitHostEntry(entry);
    QCOMPARE(QStringList({split.host, split.port, split.protocol}), parts);
}

void TestClientReport::cvssVersion_data()
{
    QTest::addColumn<QString>("vector");
    QTest::addColumn<QString>("version");
    // The version is taken from the "CVSS:" prefix as written, for 3.0, 3.1 and 4.0 alike.
    QTest::newRow("3.1") << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H" << "3.1";
    QTest::newRow("3.0") << "CVSS:3.0/AV:N/AC:H/PR:N/UI:N/S:U/C:L/I:N/A:N" << "3.0";
    QTest::newRow("4.0") << "CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N" << "4.0";
    // A vector with the "CVSS2#" prefix, or one without any prefix that carries Au:, reads as
    // version 2.0.
    QTest::newRow("Nessus 2") << "CVSS2#AV:N/AC:L/Au:N/C:P/I:P/A:P" << "2.0";
    QTest::newRow("bare 2") << "AV:N/AC:L/Au:N/C:P/I:N/A:N" << "2.0";
    // A lone metric is not taken for a vector: the version is empty, just as for an empty string.
    QTest::newRow("no vector") << "AV:N" << "";
    QTest::newRow("empty") << "" << "";
}

void TestClientReport::cvssVersion()
{
    QFETCH(QString, vector);
    QFETCH(QString, version);
    QCOMPARE(cvssVersionOf(vector), version);
}

void TestClientReport::scoreLineNamesVectorVersion_data()
{
    QTest::addColumn<QString>("vector");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("overview");
    // The score line reads "CVSS <version> score: <score>", then three spaces and "Vector: " with
    // the vector as stored. The overview cell shows the score followed by the version in brackets.
    QTest::newRow("3.1") << "CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:U/C:H/I:H/A:H"
                         << "CVSS 3.1 score: 8.8   Vector: CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:U/C:H/I:H/A:H"
                         << "8.8 (CVSS 3.1)";
    QTest::newRow("Nessus 2") << "CVSS2#AV:N/AC:L/Au:N/C:C/I:C/A:C"
                              << "CVSS 2.0 score: 8.8   Vector: CVSS2#AV:N/AC:L/Au:N/C:C/I:C/A:C"
                              << "8.8 (CVSS 2.0)";
    // A scanner's own figure (Burp's) is no CVSS score: no line, no score.
    QTest::newRow("no vector") << "" << "" << "-";
    // A vector with no CVSS form is still printed after "Vector:", but the line carries no score
    // and the overview shows "-".
    QTest::newRow("no CVSS vector") << "high" << "Vector: high" << "-";
}

void TestClientReport::scoreLineNamesVectorVersion()
{
    QFETCH(QString, vector);
    QFETCH(QString, line);
    QFETCH(QString, overview);
    // The score 8.8 is always stored, so only the vector decides whether it reaches the line and
    // the overview.
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8.8"));
    row.vector = vector;
    row.description = QStringLiteral("Text.");
    const Document document = buildClientReport(inputOf({row}));
    const QString first = plain(findingBlocks(document, QStringLiteral("Flaw")).first().spans);
    // With no score line the finding opens directly with its Description heading, so the first
    // block's text is that heading.
    QCOMPARE(first, line.isEmpty() ? QStringLiteral("Description") : line);
    const Table table = tableAfter(document, QStringLiteral("Findings Overview"));
    QCOMPARE(plain(table.rows.at(1).at(3).spans), overview);
}

void TestClientReport::scannerOutputCut_data()
{
    // Rows give the lines of scanner output, whether it is included, how many code lines appear
    // and what the last one must be.
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("include");
    QTest::addColumn<int>("shown");
    QTest::addColumn<QString>("last");
    QTest::newRow("short") << 3 << true << 3 << "line 3";
    QTest::newRow("exactly 60") << 60 << true << 60 << "line 60";
    // 61 lines are over the limit of 60, so 60 are kept and the 61st becomes "... 1 more lines",
    // which still makes 61.
    QTest::newRow("61") << 61 << true << 61 << "... 1 more lines";
    // 500 lines: 60 kept plus the marker, 61 lines in all, and 500 − 60 = 440 are left out.
    QTest::newRow("500") << 500 << true << 61 << "... 440 more lines";
    // With the setting off there is no code block at all, so the list stays empty and its size is
    // 0.
    QTest::newRow("setting off") << 10 << false << 0 << "";
}

void TestClientReport::scannerOutputCut()
{
    QFETCH(int, lines);
    QFETCH(bool, include);
    QFETCH(int, shown);
    QFETCH(QString, last);
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8"));
    QStringList output;
    for (int i = 1; i <= lines; ++i)
        output << QStringLiteral("line %1").arg(i);
    // The trailing newline must not produce an empty code line: the "exactly 60" row expects 60
    // lines, not 61.
    row.additionalInfo = output.join(QLatin1Char('\n')) + QLatin1Char('\n');
    ReportInput input = inputOf({row});
    input.settings.includeScannerOutput = include;
    QStringList code;
    // If several code blocks existed, the last would be kept. With none, the list stays
    // default-constructed with size 0; splitting an empty string would give one element instead.
    for (const Block &block : findingBlocks(buildClientReport(input), QStringLiteral("Flaw"))) {
        if (block.type == BlockType::Code)
            code = block.code.split(QLatin1Char('\n'));
    }
    QCOMPARE(code.size(), shown);
    if (shown > 0) {
        QCOMPARE(code.first(), QStringLiteral("line 1"));
        QCOMPARE(code.last(), last);
    }
}

void TestClientReport::onlyWholeAddressesLink()
{
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8"));
    // Reference lines mix a bare web address ending in CRLF, an id, an address inside prose, a
    // javascript: line and an upper-case address padded with blanks.
    row.references = QStringLiteral("https://example.org/advisory?id=1\r\n"
                                    "CVE-2020-0001\n"
                                    "See https://example.org/other for more\n"
                                    "javascript:alert(1)\n"
                                    "  HTTP://EXAMPLE.ORG/UPPER  \n");
    QList<QStringList> items;
    for (const Block &block : findingBlocks(buildClientReport(inputOf({row})), QStringLiteral("Flaw"))) {
        // Only the first span of each bullet is inspected, which holds the whole line and its link
        // target.
        if (block.type == BlockType::BulletItem)
            items << QStringList{block.spans.first().text, block.spans.first().link};
    }
    // Each line becomes one bullet with its ending and surrounding blanks trimmed. A link is set
    // only when the whole line is an http or https address, with the scheme in any case. The
    // address inside a sentence and the javascript: line stay unlinked text.
    QCOMPARE(items, QList<QStringList>({
                        {"https://example.org/advisory?id=1", "https://example.org/advisory?id=1"},
                        {"CVE-2020-0001", ""},
                        {"See https://example.org/other for more", ""},
                        {"javascript:alert(1)", ""},
                        {"HTTP://EXAMPLE.ORG/UPPER", "HTTP://EXAMPLE.ORG/UPPER"},
                    }));
}

void TestClientReport::clientPlaceholderReplaced()
{
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8"));
    // Two placeholders in one sentence, one followed by "'s", check that every occurrence is
    // replaced, not just the first.
    row.description = QStringLiteral("_client_ runs _client_'s server.");
    row.recommendation = QStringLiteral("_client_ should patch.");
    QStringList texts;
    for (const Block &block : findingBlocks(buildClientReport(inputOf({row})), QStringLiteral("Flaw"))) {
        if (block.type == BlockType::Paragraph)
            texts << plain(block.spans);
    }
    QVERIFY(texts.contains(QStringLiteral("ACME Corp runs ACME Corp's server.")));
    QVERIFY(texts.contains(QStringLiteral("ACME Corp should patch.")));
}

void TestClientReport::impactBetweenDescriptionAndRecommendation_data()
{
    QTest::addColumn<QString>("impact");
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("impactTexts");
    // Without an impact only the Description and Recommendation subsections appear.
    const QStringList both{"Description", "Recommendation"};
    QTest::newRow("none") << QString() << both << QStringList();
    // An impact of blanks and newlines counts as no impact: there is no heading for it.
    QTest::newRow("white space only") << QStringLiteral(" \n\t\n") << both << QStringList();
    // Bold marks and "- " list lines are formatted as in a description: "**all**" becomes a bold
    // span and the two list lines become separate items.
    QTest::newRow("formatted")
        << QStringLiteral("_client_ loses **all** data.\n\n- first\n- second")
        << QStringList{"Description", "Impact", "Recommendation"}
        << QStringList{"ACME Corp loses all data.", "first", "second"};
}

// The impact has its own subsection, formatted as the description is, and
// only when there is one.
void TestClientReport::impactBetweenDescriptionAndRecommendation()
{
    QFETCH(QString, impact);
    QFETCH(QStringList, headings);
    QFETCH(QStringList, impactTexts);
    store::Issue row = issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8"));
    row.recommendation = QStringLiteral("Patch.");
    row.impact = impact;
    QStringList found;
    QStringList texts;
    bool bold = false;
    QString current;
    for (const Block &block : findingBlocks(buildClientReport(inputOf({row})), QStringLiteral("Flaw"))) {
        // Level 3 headings name the subsections; every block after the Impact heading, up to the
        // next subsection heading, is gathered as impact text.
        if (block.type == BlockType::Heading && block.level == 3) {
            current = plain(block.spans);
            found << current;
        } else if (current == QLatin1String("Impact")) {
            texts << plain(block.spans);
            for (const Span &span : block.spans)
                bold = bold || (span.bold && span.text == QLatin1String("all"));
        }
    }
    QCOMPARE(found, headings);
    QCOMPARE(texts, impactTexts);
    // Bold is expected exactly when the row has impact text, that is only for the formatted row.
    QCOMPARE(bold, !impactTexts.isEmpty());
}

void TestClientReport::storedTextStaysText()
{
    // The title holds tags, an ampersand and a CDATA end marker; it must reach the overview
    // exactly as stored.
    store::Issue row = issue(QStringLiteral("<b>Bold</b> & ]]> title"), QStringLiteral("High"),
                                    QStringLiteral("8"));
    // Traced to the expected text: the bell, the \x01 and the ESC character are removed, leaving
    // "Bell and" and "[31m". The tab and the literal "<i>markup</i>" stay as they are.
    row.description = QStringLiteral("Bell\a and NUL-free \x01\x1b[31m escape, <i>markup</i>\tkept");
    // The vertical tab and form feed are removed and the blanks on either side of them remain,
    // which gives the two spaces before "done" in the expected code.
    row.additionalInfo = QStringLiteral("<![CDATA[ x ]]> \x0b\x0c done");
    const Document document = buildClientReport(inputOf({row}));
    QStringList texts;
    QString code;
    for (const Block &block : findingBlocks(document, QStringLiteral("Bold"))) {
        texts << plain(block.spans);
        if (block.type == BlockType::Code)
            code = block.code;
    }
    QVERIFY(texts.contains(QStringLiteral("Bell and NUL-free [31m escape, <i>markup</i>\tkept")));
    QCOMPARE(code, QStringLiteral("<![CDATA[ x ]]>  done"));
    // The overview title cell keeps the markup literally, with the heading found through the
    // contains match on "Overview".
    QCOMPARE(rowTexts(tableAfter(document, QStringLiteral("Overview")).rows.at(1)).at(1),
             QStringLiteral("<b>Bold</b> & ]]> title"));
}

void TestClientReport::notesPlacedBySection()
{
    ReportInput input = inputOf({issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8"))});
    // A 4×4 red image saved as PNG bytes, small enough to embed in the note.
    QImage dot(4, 4, QImage::Format_RGB32);
    dot.fill(Qt::red);
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        dot.save(&buffer, "PNG");
    }
    // Each note gives a title, a section, its HTML and its images by name. The "dot" image matches
    // the img src in the summary note. Notes of the None section must not appear anywhere, and
    // appendix notes are given out of order with others in between.
    input.notes = {
        {QStringLiteral("Appendix A"), NoteSection::Appendix, QStringLiteral("<p>Tools used</p>"), {}},
        {QStringLiteral("Summary words"), NoteSection::ExecutiveSummary,
         QStringLiteral("<h1>Overall</h1><p>Plain <b>strong</b> <i>soft</i> "
                        "<a href=\"https://example.org\">site</a> for _client_</p>"
                        "<ul><li>one</li><li>two</li></ul><ol><li>first</li></ol>"
                        "<p><img src=\"dot\"/></p>"),
         {{QStringLiteral("dot"), png}}},
        {QStringLiteral("How we tested"), NoteSection::Methodology, QStringLiteral("<p>Black box</p>"), {}},
        {QStringLiteral("Left out"), NoteSection::None, QStringLiteral("<p>private</p>"), {}},
        {QStringLiteral("Appendix B"), NoteSection::Appendix, QStringLiteral("<p>Raw data</p>"), {}},
    };
    const Document document = buildClientReport(input);
    QStringList order;
    const Block *summary = nullptr;
    int pictures = 0;
    for (const Block &block : document.body) {
        const QString text = plain(block.spans);
        if (block.type == BlockType::Heading || text.startsWith(QLatin1String("The assessment")))
            order << text;
        if (text.startsWith(QLatin1String("Plain")))
            summary = &block;
        if (block.type == BlockType::BulletItem && text == QLatin1String("one"))
            order << QStringLiteral("bullet one");
        if (block.type == BlockType::NumberedItem)
            order << QStringLiteral("numbered ") + text;
        // Only pictures whose name begins with "note" are counted, so the chart is excluded and
        // exactly the one note image must be found.
        if (block.type == BlockType::Picture && block.image.name.startsWith(QLatin1String("note")))
            ++pictures;
        // The None-section note's text must appear in no block at all.
        QVERIFY(!text.contains(QLatin1String("private")));
    }
    // Chapter numbering depends on the notes present: here a Methodology note adds chapter 4,
    // which moves Findings to 5, while reports without one have Findings as chapter 4. Each note's
    // title heading comes before its content, and its h1, bullet list and numbered list become
    // blocks of their own.
    const QStringList expected{"Document Control", "Contents",
                               "1 Executive Summary", "Summary words",
                               "Overall",        "bullet one",
                               "numbered first", "2 Findings Overview", "3 Scope",
                               "4 Methodology",  "How we tested",
                               "5 Findings"};
    QCOMPARE(order.mid(0, expected.size()), expected);
    // The Appendix chapter comes last and keeps its notes in input order, A before B, even though
    // other notes sit between them in the input.
    QCOMPARE(order.mid(order.size() - 3), QStringList({"6 Appendix", "Appendix A", "Appendix B"}));
    QCOMPARE(pictures, 1);
    QVERIFY(summary);
    // The tags are gone from the text and _client_ is replaced inside notes too.
    QCOMPARE(plain(summary->spans), QStringLiteral("Plain strong soft site for ACME Corp"));
    QList<QStringList> looks;
    for (const Span &span : summary->spans) {
        if (span.bold || span.italic || !span.link.isEmpty())
            looks << QStringList{span.text, span.bold ? "b" : "", span.italic ? "i" : "", span.link};
    }
    // Exactly three spans carry formatting: bold from b, italic from i, and a link keeping its
    // href.
    QCOMPARE(looks, QList<QStringList>({{"strong", "b", "", ""},
                                        {"soft", "", "i", ""},
                                        {"site", "", "", "https://example.org"}}));
}

void TestClientReport::noteHtmlReadsNoFileItNames_data()
{
    QTest::addColumn<QString>("head"); // PATH stands for the file named
    QTest::addColumn<QString>("path"); // relative ones are made in the working folder
    const QString link = QStringLiteral("<link rel=\"stylesheet\" type=\"text/css\" href=\"PATH\">");
    const QString import = QStringLiteral("<style>@import url(PATH);</style>");
    // Each row names a file the head of the HTML would load: a FIFO that blocks on read, an
    // endless device, or a real style sheet that would make paragraphs bold.
    QTest::newRow("link to a fifo") << link << "fifo";
    QTest::newRow("link to a device") << link << "/dev/zero";
    QTest::newRow("link to a style sheet") << link << "bold.css";
    QTest::newRow("import of a fifo") << import << "fifo";
    QTest::newRow("import of a style sheet") << import << "bold.css";
}

// A note whose HTML names a style sheet had it read: /dev/zero ran the report
// out of memory, a FIFO made it wait forever, a real one restyled the note.
// The report, the HTML export and the picture list read only the HTML given.
void TestClientReport::noteHtmlReadsNoFileItNames()
{
    QFETCH(QString, head);
    QFETCH(QString, path);
    // A fresh folder per data row lets the FIFO be made again each time; mkfifo returns nonzero if
    // the name already exists.
    QCOMPARE(::mkfifo("fifo", 0600), 0);
    testsupport::writeFile(QStringLiteral("bold.css"), "p { font-weight: bold; }\n");
    // Relative names are made absolute against the working folder, so a loader that did follow the
    // link would find the file.
    const QString target = path.startsWith('/') ? path : QDir::current().absoluteFilePath(path);
    const QString html = QStringLiteral("<html><head>") + QString(head).replace(QStringLiteral("PATH"), target) +
                         QStringLiteral("</head><body><p>Evidence text</p></body></html>");

    // Reading the FIFO or the device would hang or exhaust memory before this returns. A single,
    // non-bold block shows that the style sheet was neither read nor applied.
    const QList<Block> blocks = blocksFromRichText(html, {});
    QCOMPARE(blocks.size(), 1);
    QCOMPARE(blocks.first().spans.first().text, QStringLiteral("Evidence text"));
    QVERIFY(!blocks.first().spans.first().bold);
    // The HTML export must finish and keep the body text.
    QVERIFY(notes::exportHtml(QStringLiteral("Note"), html, {}).contains(QStringLiteral("Evidence text")));
    // A style sheet link or @import is not counted as a referenced image.
    QCOMPARE(notes::referencedImages(html), QStringList());
}

void TestClientReport::settingsReadBack()
{
    // The defaults, before anything is saved: this title, scanner output included and A4 pages.
    QCOMPARE(loadReportSettings().title, QStringLiteral("Penetration Test Report"));
    QVERIFY(loadReportSettings().includeScannerOutput);
    QCOMPARE(loadReportSettings().pageSize, PageSize::A4);
    {
        // Scoped so that the QSettings object is destroyed, and its values written, before
        // loadReportSettings reads them.
        QSettings settings;
        settings.setValue(QStringLiteral("report/title"), QStringLiteral("Web Test"));
        settings.setValue(QStringLiteral("report/author"), QStringLiteral("J. Doe"));
        settings.setValue(QStringLiteral("report/company"), QStringLiteral("Doe Security"));
        settings.setValue(QStringLiteral("report/logo"), QStringLiteral("/tmp/logo.svg"));
        settings.setValue(QStringLiteral("report/includeScannerOutput"), false);
        // The page size is stored as the word "Letter" and read back as the enum value.
        settings.setValue(QStringLiteral("report/pageSize"), QStringLiteral("Letter"));
        settings.setValue(QStringLiteral("report/wordTemplate"), QStringLiteral("/tmp/t.docx"));
    }
    const ReportSettings read = loadReportSettings();
    QCOMPARE(QStringList({read.title, read.author, read.company, read.logoFile, read.wordTemplate}),
             QStringList({"Web Test", "J. Doe", "Doe Security", "/tmp/logo.svg", "/tmp/t.docx"}));
    QVERIFY(!read.includeScannerOutput);
    QCOMPARE(read.pageSize, PageSize::Letter);
}

void TestClientReport::coverCarriesSettings()
{
    // No findings are given; the cover is built from the settings and the input alone.
    ReportInput input = inputOf({});
    input.settings.title = QStringLiteral("Web Test");
    input.settings.author = QStringLiteral("J. Doe");
    input.settings.company = QStringLiteral("Doe Security");
    // A 200 by 100 SVG, so its width is twice its height.
    testsupport::writeFile(QStringLiteral("logo.svg"),
                           "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"100\">"
                           "<rect width=\"200\" height=\"100\" fill=\"#036\"/></svg>");
    input.settings.logoFile = QStringLiteral("logo.svg");
    const Document document = buildClientReport(input);
    QStringList lines;
    for (const Block &block : document.cover) {
        if (block.type == BlockType::Picture) {
            lines << block.image.name;
            QVERIFY(!QImage::fromData(block.image.png, "PNG").isNull());
            // The SVG is rasterized into a PNG named logo.png whose printed size keeps the ratio:
            // 200 / 100 = 2, within 0.01.
            QVERIFY(qAbs(block.image.sizeMm.width() / block.image.sizeMm.height() - 2) < 0.01);
        } else {
            lines << plain(block.spans);
        }
    }
    // The session is the program's, not the client's: not on the cover.
    QCOMPARE(lines, QStringList({"logo.png", "Web Test", "ACME Corp", "2026-12-13",
                                 "Author: J. Doe", "Doe Security"}));
}

void TestClientReport::settingsTabSavesOnChange()
{
    using testsupport::widget;
    {
        // The first window lives only in this block, so it is destroyed before a second one reads
        // the settings back.
        Scrivane window;
        QCOMPARE(widget<QLineEdit>(window, "lnSetReportTitle")->text(),
                 QStringLiteral("Penetration Test Report"));
        QVERIFY(widget<QCheckBox>(window, "cbSetReportScannerOutput")->isChecked());
        auto *title = widget<QLineEdit>(window, "lnSetReportTitle");
        title->clear();
        // keyClicks append to the existing text, so the title is cleared first. The author and
        // template fields must start empty for the typed text to be their whole value.
        QTest::keyClicks(title, QStringLiteral("Web Test"));
        QTest::keyClicks(widget<QLineEdit>(window, "lnSetReportAuthor"), QStringLiteral("J. Doe"));
        QTest::keyClicks(widget<QLineEdit>(window, "lnSetReportTemplate"), QStringLiteral("house.docx"));
        // Clicks toggle: scanner output goes from its default on to off, and omitting false
        // positives from off to on.
        widget<QAbstractButton>(window, "cbSetReportScannerOutput")->click();
        widget<QAbstractButton>(window, "cbSetReportOmitFalsePositives")->click();
        // Index 1 of the page size box is Letter, as the second window confirms.
        widget<QComboBox>(window, "cbSetReportPageSize")->setCurrentIndex(1);
        // Saved at once, without leaving the window.
        const ReportSettings saved = loadReportSettings();
        QCOMPARE(QStringList({saved.title, saved.author, saved.wordTemplate}),
                 QStringList({"Web Test", "J. Doe", "house.docx"}));
        QVERIFY(!saved.includeScannerOutput);
        QVERIFY(saved.omitFalsePositives);
        QCOMPARE(saved.pageSize, PageSize::Letter);
    }
    // A new window shows what was saved, and showing it changes nothing.
    Scrivane window;
    QCOMPARE(widget<QLineEdit>(window, "lnSetReportTitle")->text(), QStringLiteral("Web Test"));
    QVERIFY(!widget<QCheckBox>(window, "cbSetReportScannerOutput")->isChecked());
    QVERIFY(widget<QCheckBox>(window, "cbSetReportOmitFalsePositives")->isChecked());
    QCOMPARE(widget<QComboBox>(window, "cbSetReportPageSize")->currentText(), QStringLiteral("Letter"));
    // Filling the widgets from the saved values must not write anything back, so the page size is
    // still Letter afterwards.
    QCOMPARE(loadReportSettings().pageSize, PageSize::Letter);
}

void TestClientReport::pdfReadsBack()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    const Document document = buildClientReport(mixedInput());
    QString error;
    QVERIFY2(writePdf(document, QStringLiteral("report.pdf"), &error), qPrintable(error));
    const QStringList pages = pdfPages(QStringLiteral("report.pdf"));
    // More than four pages: the cover, Document Control, the contents and at least one page of
    // findings.
    QVERIFY(pages.size() > 4);
    // The total number of pages, which every footer must state.
    const QString total = QString::number(pages.size());

    // Cover without header or footer; every later page with both.
    QVERIFY(pages.first().contains(QLatin1String("Penetration Test Report")));
    // The cover carries neither footer nor page number.
    QVERIFY(!pages.first().contains(QLatin1String("Page 1")));
    for (int i = 1; i < pages.size(); ++i) {
        // Index i is page i + 1, since pages are numbered from 1 and the cover is page 1.
        QVERIFY2(pages.at(i).contains(QStringLiteral("Penetration Test Report \u2014 ACME Corp")),
                 qPrintable(QString::number(i + 1)));
        QVERIFY2(pages.at(i).contains(QStringLiteral("Page %1 of %2").arg(i + 1).arg(total)),
                 qPrintable(pages.at(i)));
    }

    // Findings in report order.
    const QString all = pages.join(QLatin1Char('\f'));
    // The search starts at the Findings chapter heading; the number and title with the newline
    // right after it are taken as that heading.
    qsizetype at = all.indexOf(QLatin1String("4 Findings\n"));
    QVERIFY(at > 0);
    for (int i = 0; i < kMixedOrder.size(); ++i) {
        // Each finding is searched only after the previous one, so finding all eight proves they
        // appear in kMixedOrder.
        const qsizetype next = all.indexOf(QStringLiteral("4.%1 %2").arg(i + 1).arg(kMixedOrder.at(i)), at);
        QVERIFY2(next > at, qPrintable(kMixedOrder.at(i)));
        at = next;
    }

    // Summary counts, read row by row from the layout.
    const QStringList layout = pdfPages(QStringLiteral("report.pdf"), true);
    const QString summary = layout.join(QLatin1Char('\f'));
    for (const auto &[rating, count] : QList<std::pair<QString, int>>{
             {"Critical", 1}, {"High", 3}, {"Medium", 1}, {"Low", 1}, {"Info", 1}, {"None", 0},
             {"Other", 1}, {"Total", 8}}) {
        // A row must hold only the rating and its count between line breaks, for example
        // "Critical" and 1 with blanks around them.
        QVERIFY2(summary.contains(QRegularExpression(QStringLiteral("\\n\\s*%1\\s+%2\\s*\\n").arg(rating).arg(count))),
                 qPrintable(rating));
    }

    // The contents, after the Document Control page, list the page each
    // section starts on.
    QVERIFY(layout.at(1).contains(QLatin1String("Document Control")));
    // Document Control is the second page and the contents the third, so the contents line for
    // Alpha flaw is read from index 2 of the layout text.
    const QRegularExpression entry(QStringLiteral("4\\.3 Alpha flaw\\s+(\\d+)"));
    const QRegularExpressionMatch match = entry.match(layout.at(2));
    QVERIFY2(match.hasMatch(), qPrintable(layout.at(2)));
    const int page = match.captured(1).toInt();
    // The listed page must come after the contents page and exist in the file.
    QVERIFY(page > 3 && page <= pages.size());
    // The page list starts at 0, so the heading must be on index page − 1.
    QVERIFY(pages.at(page - 1).contains(QLatin1String("4.3 Alpha flaw")));
}

// The PDF opens with its outline shown, which holds exactly the entries of
// the contents (chapters, findings and the titles of notes, never a
// finding's parts or a note's own headings), findings under their chapter;
// each bookmark and each line of the contents goes to its heading.
void TestClientReport::pdfOutlineAndLinksFollowContents()
{
    // Both tools are needed; either missing skips the test.
    for (const char *tool : {"pdftotext", "qpdf"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP("pdftotext or qpdf is not installed");
    }
    ReportInput input = mixedInput();
    // The note's own h1 heading must not become a bookmark; only the note's title does, at level 2
    // under its chapter.
    input.notes = {{QStringLiteral("Ground rules"), NoteSection::ExecutiveSummary,
                    QStringLiteral("<h1>Agreed scope</h1><p>As signed.</p>"), {}}};
    QString error;
    QVERIFY2(writePdf(buildClientReport(input), QStringLiteral("report.pdf"), &error), qPrintable(error));
    const QJsonObject json = qpdfJson(QStringLiteral("report.pdf"));
    const QList<TextPage> text = pdfTextLines(QStringLiteral("report.pdf"));
    // A usable qpdf view and the text of more than four pages are needed before any destination
    // can be checked.
    QVERIFY(!json.isEmpty() && text.size() > 4);

    // Pages by object, objects by reference, for following destinations.
    QHash<QString, int> pageNumbers;
    // Maps each page object's reference to its page number from 1, for turning destinations into
    // page numbers.
    for (const QJsonValue &page : json.value(QLatin1String("pages")).toArray())
        pageNumbers.insert(page[QLatin1String("object")].toString(), page[QLatin1String("pageposfrom1")].toInt());
    // The objects come from the second element of qpdf's "qpdf" array, keyed as "obj:" followed by
    // the reference, plus the trailer.
    const QJsonObject objects = json.value(QLatin1String("qpdf")).toArray().at(1).toObject();
    // A value, followed when it is a reference ("12 0 R").
    auto resolve = [&objects](const QJsonValue &value) {
        // A string ending in " R" is a reference and is replaced by the value of its object; any
        // other value is returned as it is.
        const QString text = value.toString();
        return text.endsWith(QLatin1String(" R"))
                   ? objects.value(QStringLiteral("obj:") + text).toObject().value(QLatin1String("value"))
                   : value;
    };
    auto object = [&resolve](const QString &reference) { return resolve(reference).toObject(); };
    // [page /XYZ left top zoom]; page 0 for anything else.
    auto target = [&](const QJsonArray &dest) {
        // Only /XYZ destinations are handled; other kinds get page 0, which makes the later
        // heading lookups fail.
        const int page = dest.at(1).toString() == QLatin1String("/XYZ")
                             ? pageNumbers.value(dest.at(0).toString())
                             : 0;
        // PDF coordinates count up from the bottom, so the top from the page's top is height minus
        // y; on an 842-point page, y 800 is 42 points down. Page 0 reads a default page of height
        // 0.
        return Target{page, text.value(page - 1).height - dest.at(3).toDouble()};
    };
    // qpdf's "trailer" names the catalog.
    const QString root = objects.value(QLatin1String("trailer")).toObject()
                             .value(QLatin1String("value")).toObject()
                             .value(QLatin1String("/Root")).toString();
    // /UseOutlines in the catalog tells a reader to open the file with its outline shown.
    QCOMPARE(object(root).value(QLatin1String("/PageMode")).toString(), QStringLiteral("/UseOutlines"));

    QList<std::pair<QString, int>> outline;
    QHash<QString, Target> places;
    // Walks the outline depth first, recording each title with its level (top level 1) and the
    // place it goes to. Titles are keys, so a title used twice would keep only its last place.
    std::function<void(const QJsonArray &, int)> walk = [&](const QJsonArray &items, int level) {
        for (const QJsonValue &item : items) {
            const QString title = item[QLatin1String("title")].toString();
            outline.append({title, level});
            places.insert(title, target(item[QLatin1String("dest")].toArray()));
            walk(item[QLatin1String("kids")].toArray(), level + 1);
        }
    };
    walk(json.value(QLatin1String("outlines")).toArray(), 1);
    // Methodology and Appendix chapters are absent because the input has no such notes; Document
    // Control and the contents are not bookmarked either.
    QList<std::pair<QString, int>> expected{{"1 Executive Summary", 1}, {"Ground rules", 2},
                                            {"2 Findings Overview", 1}, {"3 Scope", 1},
                                            {"4 Findings", 1}};
    for (int i = 0; i < kMixedOrder.size(); ++i)
        expected.append({QStringLiteral("4.%1 %2").arg(i + 1).arg(kMixedOrder.at(i)), 2});
    QCOMPARE(outline, expected);

    // A line starting with `title` (a word of its own) on a page.
    auto lineOf = [](const TextPage &page, const QString &title) -> const TextLine * {
        // Matches a line that is exactly the title, or the title followed by a space and more
        // words, but not a longer word such as "4.10" for "4.1".
        for (const TextLine &line : page.lines) {
            if (line.text == title || line.text.startsWith(title + QLatin1Char(' ')))
                return &line;
        }
        return nullptr;
    };
    // Each bookmark shows its heading at the top of the window.
    for (const auto &[title, level] : std::as_const(expected)) {
        const Target place = places.value(title);
        const TextLine *heading = lineOf(text.value(place.page - 1), title);
        QVERIFY2(heading, qPrintable(title + QStringLiteral(" is not on page %1").arg(place.page)));
        // The heading must start at or below the bookmark's top and less than 20 points under it,
        // so a reader jumping there sees the heading at the top of the window.
        QVERIFY2(heading->box.top() >= place.top && heading->box.top() - place.top < 20,
                 qPrintable(title));
    }

    // The contents (from the second page up to the first chapter) list the
    // same entries in the same order, each line a link to the same place.
    const int firstChapter = places.value(expected.first().first).page;
    // The contents run from page 2 up to the page before the first chapter, so the Document
    // Control page is scanned as well; its lines simply match no entry.
    QStringList listed;
    for (int page = 2; page < firstChapter; ++page) {
        QList<std::pair<QRectF, Target>> links;
        const QJsonObject pageObject = object(json.value(QLatin1String("pages")).toArray()
                                                  .at(page - 1)[QLatin1String("object")].toString());
        // The page's annotations, followed through a reference when the array is stored as an
        // object of its own.
        for (const QJsonValue &reference : resolve(pageObject.value(QLatin1String("/Annots"))).toArray()) {
            const QJsonObject annotation = object(reference.toString());
            const QJsonArray rect = annotation.value(QLatin1String("/Rect")).toArray();
            const double height = text.at(page - 1).height;
            // The link rectangle is flipped to the top-down coordinates of the text boxes, so its
            // top comes from the upper y and its bottom from the lower.
            links.append({QRectF(QPointF(rect.at(0).toDouble(), height - rect.at(3).toDouble()),
                                 QPointF(rect.at(2).toDouble(), height - rect.at(1).toDouble())),
                          target(annotation.value(QLatin1String("/Dest")).toArray())});
        }
        for (const TextLine &line : text.at(page - 1).lines) {
            // Only lines whose whole text equals an entry count as contents lines.
            const auto entry = std::find_if(expected.cbegin(), expected.cend(), [&line](const auto &e) {
                return line.text == e.first;
            });
            if (entry == expected.cend())
                continue;
            listed << entry->first;
            const auto link = std::find_if(links.cbegin(), links.cend(), [&line](const auto &l) {
                // The link whose rectangle holds the centre of the line's box is the one that line
                // belongs to.
                return l.first.contains(line.box.center());
            });
            QVERIFY2(link != links.cend(), qPrintable(entry->first + QStringLiteral(" is no link")));
            // The contents link must lead to the same page and height as the bookmark of that
            // title.
            QVERIFY2(link->second == places.value(entry->first), qPrintable(entry->first));
        }
    }
    QStringList titles;
    for (const auto &[title, level] : std::as_const(expected))
        titles << title;
    // The contents list every outline entry, once each and in the same order.
    QCOMPARE(listed, titles);
}

// The same report written at two times differs in its creation date alone
// (the /ID is made from the content without it), which SOURCE_DATE_EPOCH sets.
void TestClientReport::pdfSameBytesButTheDate()
{
    const Document document = buildClientReport(mixedInput());
    const QByteArray before = qgetenv("SOURCE_DATE_EPOCH");
    const bool wasSet = qEnvironmentVariableIsSet("SOURCE_DATE_EPOCH");
    // Puts the variable back as it was, or removes it, even when a QVERIFY leaves the test early.
    const auto restore = qScopeGuard([&]() {
        if (wasSet)
            qputenv("SOURCE_DATE_EPOCH", before);
        else
            qunsetenv("SOURCE_DATE_EPOCH");
    });
    QList<QByteArray> files;
    // The same document is written twice with two different creation times taken from the
    // variable.
    for (const char *epoch : {"1000", "2000000000"}) {
        qputenv("SOURCE_DATE_EPOCH", epoch);
        QString error;
        QVERIFY2(writePdf(document, QStringLiteral("report.pdf"), &error), qPrintable(error));
        QFile file(QStringLiteral("report.pdf"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        files << file.readAll();
    }
    // The creation date follows the epoch given: 1000 seconds is 16 minutes 40 seconds, which
    // appears as 001640.
    QVERIFY(files.at(0).contains("/CreationDate (D:19700101001640Z)"));
    QVERIFY(files.at(1).contains("/CreationDate (D:20330518033320Z)"));
    QVERIFY(files.at(0).contains("/ID ["));
    // Once the second date is written as the first, the files must match byte for byte, so the /ID
    // and every other byte are independent of the date.
    files[1].replace("D:20330518033320Z", "D:19700101001640Z");
    QVERIFY(files.at(0) == files.at(1));
}

// A table row taller than a page (long evidence) goes on over the next pages,
// cut between lines, under the repeated header row: every line is printed
// once, none below the footer.
void TestClientReport::pdfSplitsRowTallerThanPage()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    QStringList lines;
    // 150 lines in one cell are far more than a page holds, so the row must continue over several
    // pages.
    for (int i = 1; i <= 150; ++i)
        lines << QStringLiteral("evidence line %1").arg(i);
    // A document built by hand with only a title and a table. writePdf still adds a cover page
    // before the body.
    Document document;
    document.title = QStringLiteral("Rows");
    Block table;
    table.type = BlockType::Table;
    // Relative widths: the evidence column is three times as wide as the host column.
    table.table.columnWidths = {1, 3};
    auto cell = [](const QString &text) {
        Cell result;
        result.spans = {Span{text}};
        return result;
    };
    // The first row is the header, which must be repeated on each page the long row continues on.
    table.table.rows = {{cell(QStringLiteral("Host")), cell(QStringLiteral("Evidence"))},
                        {cell(QStringLiteral("10.0.0.5")), cell(lines.join(QLatin1Char('\n')))},
                        {cell(QStringLiteral("10.0.0.6")), cell(QStringLiteral("short"))}};
    document.body = {table};
    QString error;
    QVERIFY2(writePdf(document, QStringLiteral("rows.pdf"), &error), qPrintable(error));
    const QStringList pages = pdfPages(QStringLiteral("rows.pdf"), true);
    QVERIFY(pages.size() >= 4); // the cover and three pages of the row
    QStringList printed;
    static const QRegularExpression evidence(QStringLiteral("evidence line \\d+"));
    // Index 0 is the cover, which has no footer, so the check starts at the second page.
    for (int i = 1; i < pages.size(); ++i) {
        const QStringList text = pages.at(i).trimmed().split(QLatin1Char('\n'));
        // The last non-blank line of each page must be its footer, so no evidence line is printed
        // below it.
        QVERIFY2(text.last().trimmed() == QStringLiteral("Page %1 of %2").arg(i + 1).arg(pages.size()),
                 qPrintable(pages.at(i)));
        QVERIFY2(pages.at(i).contains(QRegularExpression(QStringLiteral("Host\\s+Evidence"))),
                 qPrintable(pages.at(i)));
        for (const auto &match : evidence.globalMatch(pages.at(i)))
            printed << match.captured(0);
    }
    // All 150 lines, in order, each once: nothing is lost or printed twice where the row is cut.
    QCOMPARE(printed, lines);
    // The short row after the split one still follows it, on the last page.
    QVERIFY(pages.last().contains(QLatin1String("short")));
}

void TestClientReport::pdfKeepsMarkupAsText()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    store::Issue row = issue(QStringLiteral("<script>x</script> ]]> title"), QStringLiteral("High"),
                                    QStringLiteral("8"));
    // The literal is split after \x07 so that the "b" of "bell" is not read as another hex digit.
    // The bell is removed, so "&amp;" decoded once and "bell" meet as "& bell".
    row.description = QStringLiteral("Markup <b>not bold</b> &amp; \x07" "bell \u05e9\u05dc\u05d5\u05dd end");
    row.references = QStringLiteral("https://example.org/ref");
    row.additionalInfo = QStringLiteral("<![CDATA[ raw ]]>\n\x1b[1mcolour\n");
    QString error;
    QVERIFY2(writePdf(buildClientReport(inputOf({row})), QStringLiteral("report.pdf"), &error),
             qPrintable(error));
    const QString text = pdfPages(QStringLiteral("report.pdf")).join(QLatin1Char('\f'));
    QVERIFY(text.contains(QLatin1String("<script>x</script> ]]> title")));
    // A tag in a stored text stays text; an entity is formatted text's own
    // way to write a character, read once.
    QVERIFY2(text.contains(QLatin1String("Markup <b>not bold</b> & bell")), qPrintable(text));
    // Text outside the Latin script must survive into the PDF unchanged.
    QVERIFY(text.contains(QStringLiteral("\u05e9\u05dc\u05d5\u05dd")));
    QVERIFY(text.contains(QLatin1String("<![CDATA[ raw ]]>")));
    // The ESC character is dropped, leaving the printable "[1m" in the scanner output.
    QVERIFY(text.contains(QLatin1String("[1mcolour")));
    // The reference is a link annotation of the PDF.
    QFile pdf(QStringLiteral("report.pdf"));
    QVERIFY(pdf.open(QIODevice::ReadOnly));
    // The reference line becomes a URI link annotation, found in the raw bytes of the file.
    QVERIFY(pdf.readAll().contains("/URI (https://example.org/ref)"));
}

void TestClientReport::pdfPrintsImpact()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
        QSKIP("pdftotext is not installed");
    // One finding with an impact and one without, to compare the two in a single file.
    store::Issue with = issue(QStringLiteral("Root shell"), QStringLiteral("Critical"),
                              QStringLiteral("10.0"));
    with.recommendation = QStringLiteral("Close the port.");
    with.impact = QStringLiteral("An attacker runs commands as root on _client_'s host.");
    store::Issue without = issue(QStringLiteral("Weak hash"), QStringLiteral("Low"),
                                 QStringLiteral("2.6"));
    without.recommendation = QStringLiteral("Use a stronger hash.");
    QString error;
    QVERIFY2(writePdf(buildClientReport(inputOf({with, without})), QStringLiteral("report.pdf"),
                      &error),
             qPrintable(error));
    const QString text = pdfPages(QStringLiteral("report.pdf")).join(QLatin1Char('\f'));
    // The findings' own headings, not the contents' lines that name them.
    const qsizetype first = text.lastIndexOf(QLatin1String("4.1 Root shell"));
    const qsizetype second = text.lastIndexOf(QLatin1String("4.2 Weak hash"));
    QVERIFY2(first > 0 && second > first, qPrintable(text));
    // Only the text of the first finding, from its heading up to the second finding's heading.
    const QString withText = text.mid(first, second - first);
    const qsizetype description = withText.indexOf(QLatin1String("\nDescription\n"));
    const qsizetype impact = withText.indexOf(QLatin1String("\nImpact\n"));
    const qsizetype recommendation = withText.indexOf(QLatin1String("\nRecommendation\n"));
    QVERIFY2(description > 0 && impact > description && recommendation > impact,
             qPrintable(withText));
    // simplified joins the lines the sentence was wrapped over, and the placeholder must appear
    // replaced by the client name.
    QVERIFY2(withText.mid(impact, recommendation - impact)
                 .simplified()
                 .contains(QLatin1String("An attacker runs commands as root on ACME Corp's host.")),
             qPrintable(withText));
    // No heading without an impact.
    QVERIFY2(!text.mid(second).contains(QLatin1String("\nImpact\n")), qPrintable(text.mid(second)));
}

void TestClientReport::pdfLetterPages()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdfinfo is not installed");
    ReportInput input = inputOf({issue(QStringLiteral("Flaw"), QStringLiteral("High"), QStringLiteral("8"))});
    // pdfinfo gives the size in points: A4 is 595 by 842 and Letter 612 by 792. The same input is
    // reused, changing only the page size.
    for (const auto &[size, expected] : QList<std::pair<PageSize, QString>>{
             {PageSize::A4, "595 x 842 pts (A4)"}, {PageSize::Letter, "612 x 792 pts (letter)"}}) {
        input.settings.pageSize = size;
        QString error;
        QVERIFY2(writePdf(buildClientReport(input), QStringLiteral("size.pdf"), &error), qPrintable(error));
        QProcess info;
        info.start(QStringLiteral("pdfinfo"), {QStringLiteral("size.pdf")});
        QVERIFY(info.waitForFinished());
        const QString output = QString::fromUtf8(info.readAllStandardOutput());
        QVERIFY2(output.contains(expected), qPrintable(output));
    }
}

void TestClientReport::pdfFailureLeavesNoFile()
{
    QString error;
    // The "missing" folder does not exist in the fresh working folder, so the write must fail.
    QVERIFY(!writePdf(buildClientReport(mixedInput()), QStringLiteral("missing/report.pdf"), &error));
    // A failed write must always report why.
    QVERIFY(!error.isEmpty());
    // No partial file is left behind at the requested path.
    QVERIFY(!QFile::exists(QStringLiteral("missing/report.pdf")));
}

void TestClientReport::pdfCancelLeavesNoFile()
{
    // An existing file at the target, to show that a cancelled write neither replaces nor damages
    // it.
    testsupport::writeFile(QStringLiteral("old.pdf"), "earlier report");
    qint64 calls = 0, lastTotal = 0;
    bool ordered = true;
    QString error;
    const bool written = writePdf(buildClientReport(mixedInput()), QStringLiteral("old.pdf"), &error,
                                  [&](qint64 done, qint64 total) {
                                      ordered = ordered && done <= total;
                                      lastTotal = total;
                                      // Returning false cancels: calls 1 to 9 return true and the
                                      // tenth returns false, so writing stops after ten progress
                                      // reports.
                                      return ++calls < 10;
                                  });
    QVERIFY(!written);
    QCOMPARE(error, QStringLiteral("Cancelled"));
    QVERIFY(ordered);
    // A total above 10 shows that the cancel came in the middle of the write, not after its last
    // step.
    QVERIFY(lastTotal > 10);
    // The earlier file stays as it was; no temporary file is left beside it.
    QCOMPARE(testsupport::readFile(QStringLiteral("old.pdf")), QStringLiteral("earlier report"));
    // Only old.pdf is left in the folder, so any temporary file used while writing was removed.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList({"old.pdf"}));
}

// The tests build main windows, so QTEST_MAIN has to start a widget application. The moc include
// is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestClientReport)
#include "tst_clientreport.moc"
