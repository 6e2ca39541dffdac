// The tester's own evidence and the statuses of findings in the client
// report: figures numbered through the report, pictures carried into each
// format, text evidence cut, status lines and counts, false positives left
// out, and the retest report.
#include "report/clientreport.h"
#include "report/writersupport.h"
#include "support/testsupport.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace report;
using namespace Qt::StringLiterals;

namespace {

using Kind = store::Attachment::Kind;

// Returns the encoded bytes of a width by height picture in `format`, PNG unless told otherwise.
// The tests either compare these bytes directly with what a package stores or decode them and
// compare pixels. RGB32 keeps every picture free of alpha, so two decoded pictures compare on
// colour alone.
QByteArray picture(const QColor &color, int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    // A second colour, so that a picture scaled or converted shows it.
    for (int x = 0; x < width / 2; ++x)
        image.setPixelColor(x, 0, Qt::white);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return data;
}

// Only kind, caption and data are set; every other field of the attachment keeps its default.
store::Attachment attachment(Kind kind, const QString &caption, const QByteArray &data)
{
    store::Attachment item;
    item.kind = kind;
    item.caption = caption;
    item.data = data;
    return item;
}

// The date defaults to an invalid QDate and the mark to None, so callers pass only what a test
// looks at.
store::StatusEntry status(store::Status value, QDate date = {},
                          store::RetestMark mark = store::RetestMark::None)
{
    store::StatusEntry entry;
    entry.status = value;
    entry.date = date;
    entry.mark = mark;
    return entry;
}

// Builds a finding with exactly one row, whose description is "About " followed by the name, so
// each finding has body text. Hosts stay empty unless given.
ExportedTitle title(const QString &name, const QString &severity, const QString &hosts = {})
{
    store::Issue row;
    row.title = name;
    row.severity = severity;
    row.hosts = hosts;
    row.description = u"About "_s + name;
    return {name, {row}};
}

QString longText(int lines)
{
    QStringList text;
    for (int i = 1; i <= lines; ++i)
        text << u"line %1"_s.arg(i);
    return text.join(u'\n');
}

// Stored unchanged as a PNG, so pdfimages lists it at 600x300 and the docx and odt media folders
// must hold these exact bytes.
const QByteArray kRed = picture(Qt::red, 600, 300);
// Stored as JPEG, so the packages are expected to carry it as a PNG of the same decoded pixels
// rather than as these bytes.
const QByteArray kJpeg = picture(Qt::blue, 200, 100, "JPEG");

// Two findings with evidence of their own, the High one (listed second) first in the report.
ReportInput evidenceInput()
{
    // With outputLines at 5, the 20-line text evidence is cut. "scanner says so" is the text
    // figuresFollowEvidence searches for. Medium is added before High, yet High comes first in the
    // report, so its two attachments become figures 1 and 2 and the cipher scan becomes figure 3.
    ReportInput input;
    input.data.clientName = u"ACME Corp"_s;
    input.date = QDate(2026, 12, 13);
    input.settings.outputLines = 5;
    ExportedTitle medium = title(u"Weak ciphers"_s, u"Medium"_s);
    medium.attachments << attachment(Kind::Picture, u"Cipher scan"_s, kJpeg);
    ExportedTitle high = title(u"SQL injection"_s, u"High"_s);
    high.rows.first().additionalInfo = u"scanner says so"_s;
    high.attachments << attachment(Kind::Picture, u"Login page"_s, kRed)
                     << attachment(Kind::Text, u"Request and response"_s, longText(20).toUtf8());
    input.data.titles << medium << high;
    return input;
}

// Concatenates the span texts with no separator and drops their formatting.
QString spansText(const QList<Span> &spans)
{
    QString text;
    for (const Span &span : spans)
        text += span.text;
    return text;
}

// Each block of the body as one line: headings and paragraphs by their
// text, tables row by row, pictures as "[picture WxH]", code as is.
QStringList bodyLines(const Document &document)
{
    QStringList lines;
    for (const Block &block : document.body) {
        switch (block.type) {
        case BlockType::Table:
            for (const QList<Cell> &row : block.table.rows) {
                QStringList cells;
                for (const Cell &cell : row)
                    cells << spansText(cell.spans);
                lines << cells.join(u" | "_s);
            }
            break;
        case BlockType::Picture:
            lines << u"[picture %1x%2]"_s.arg(qRound(block.image.sizeMm.width()))
                         .arg(qRound(block.image.sizeMm.height()));
            break;
        case BlockType::Code:
            lines << block.code;
            break;
        default:
            lines << spansText(block.spans);
        }
    }
    return lines;
}

// Waits up to 120 s. On a timeout or a non-zero exit it returns "FAILED: " followed by stderr
// instead of stopping, and that text then shows up in the failing comparison or message.
QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(120000) || process.exitCode() != 0)
        return u"FAILED: "_s + QString::fromUtf8(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Every entry of a zip package under `folder`, by name.
QMap<QString, QByteArray> entries(const QString &path, const QString &folder)
{
    // Matches by name prefix, so passing a full entry name yields a map with that one entry. If
    // the archive cannot be opened the map is empty, and the content checks fail.
    QMap<QString, QByteArray> result;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return result;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        const QString name = zip.getCurrentFileName();
        if (!name.startsWith(folder))
            continue;
        QuaZipFile file(&zip);
        if (file.open(QIODevice::ReadOnly))
            result.insert(name, file.readAll());
    }
    return result;
}

} // namespace

// Declares the slots that QTest runs in order; they are defined below the class.
class TestReportEvidence : public QObject
{
    Q_OBJECT

private slots:
    void figuresFollowEvidence();
    void pictureSize_data();
    void pictureSize();
    void picturesInEveryFormat_data();
    void picturesInEveryFormat();
    void statusesShown();
    void falsePositivesLeftOut_data();
    void falsePositivesLeftOut();
    void retestReport();
};

// After the scanner's output, "Supporting Evidence": the picture, the text
// cut after the output lines with its marker, each captioned, numbered
// through both findings in report order.
void TestReportEvidence::figuresFollowEvidence()
{
    // indexOf returns -1 when the line is missing, and 0 would mean the report starts with it, so
    // > 0 is checked. The offsets then fix the order: heading, picture, caption, cut text,
    // caption.
    const QStringList lines = bodyLines(buildClientReport(evidenceInput()));
    const qsizetype output = lines.indexOf(u"scanner says so"_s);
    QVERIFY(output > 0);
    QCOMPARE(lines.at(output + 1), u"Supporting Evidence"_s);
    QVERIFY(lines.at(output + 2).startsWith(u"[picture "_s));
    QCOMPARE(lines.at(output + 3), u"Figure 1: Login page"_s);
    QCOMPARE(lines.at(output + 4),
             u"line 1\nline 2\nline 3\nline 4\nline 5\n[\u2026 15 more lines]"_s);
    QCOMPARE(lines.at(output + 5), u"Figure 2: Request and response"_s);
    // filter matches substrings, so these are the captions in body order, both findings together.
    QStringList captions = lines.filter(u"Figure "_s);
    QCOMPARE(captions, (QStringList{u"Figure 1: Login page"_s, u"Figure 2: Request and response"_s,
                                    u"Figure 3: Cipher scan"_s}));
    QCOMPARE(lines.count(u"Supporting Evidence"_s), 2);
}

void TestReportEvidence::pictureSize_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSizeF>("expectedMm");
    // The expected sizes are traced at 150 dpi. 3000x1500 would be 508 mm wide, so it is shrunk to
    // the text width at 2:1. 400x4000 would be 677 mm tall, so it is held to 200 mm, with the
    // width following the 1:10 ratio to 20 mm.
    const double text = writing::textWidthMm(PageSize::A4);
    // 300 pixels at 150 dpi are 50.8 mm: never enlarged past that.
    QTest::newRow("small stays its size") << 300 << 150 << QSizeF(50.8, 25.4);
    QTest::newRow("wide fits the text") << 3000 << 1500 << QSizeF(text, text / 2);
    QTest::newRow("tall fits the page") << 400 << 4000 << QSizeF(20, 200);
}

void TestReportEvidence::pictureSize()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSizeF, expectedMm);
    int figure = 0;
    const QList<parts::Figure> figures = parts::figures(
        {attachment(Kind::Picture, u"x"_s, picture(Qt::green, width, height))}, 60,
        writing::textWidthMm(PageSize::A4), &figure);
    QCOMPARE(figures.size(), 1);
    // The picture is the first block of the figure. A 0.1 mm tolerance absorbs floating-point
    // scaling.
    const QSizeF size = figures.first().blocks.first().image.sizeMm;
    QVERIFY2(qAbs(size.width() - expectedMm.width()) < 0.1 &&
                 qAbs(size.height() - expectedMm.height()) < 0.1,
             qPrintable(u"%1 x %2 mm"_s.arg(size.width()).arg(size.height())));
}

void TestReportEvidence::picturesInEveryFormat_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("pdf") << u"pdf"_s;
    QTest::newRow("docx") << u"docx"_s;
    QTest::newRow("odt") << u"odt"_s;
}

// Read back as users open them: the PNG as it was stored, the JPEG as a PNG
// of its pixels, the captions and the cut text in the text.
void TestReportEvidence::picturesInEveryFormat()
{
    QFETCH(QString, format);
    testsupport::WorkDir dir;
    const Document document = buildClientReport(evidenceInput());
    const QString file = dir.filePath(u"report."_s + format);
    QString error;
    // Any format other than pdf or odt goes to the docx writer.
    const bool written = format == u"pdf"_s    ? writePdf(document, file, &error)
                         : format == u"odt"_s  ? writeOdt(document, file, &error)
                                               : writeDocx(document, file, QString(), &error);
    QVERIFY2(written, qPrintable(error));
    QString text;
    if (format == u"pdf"_s) {
        if (QStandardPaths::findExecutable(u"pdfimages"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        // The chart, then the two figures, at their pixel sizes.
        const QStringList list = run(u"pdfimages"_s, {u"-list"_s, file}).split(u'\n').mid(2);
        QStringList sizes;
        for (const QString &line : list) {
            const QStringList fields = line.simplified().split(u' ');
            if (fields.size() > 4 && fields.at(2) == u"image"_s)
                sizes << fields.at(3) + u"x"_s + fields.at(4);
        }
        QCOMPARE(sizes, (QStringList{u"1800x760"_s, u"600x300"_s, u"200x100"_s}));
        text = run(u"pdftotext"_s, {file, u"-"_s});
    } else {
        const QMap<QString, QByteArray> media =
            entries(file, format == u"docx"_s ? u"word/media/"_s : u"Pictures/"_s);
        // Media live under word/media/ in docx and under Pictures/ in odt. The red PNG must be
        // among them byte for byte.
        QVERIFY(media.values().contains(kRed));
        bool jpegAsPng = false;
        // Each media entry is decoded as PNG only. An entry in another format decodes to a null
        // image and cannot match, so a match proves the JPEG was stored as a PNG of its own
        // pixels.
        const QImage jpeg = QImage::fromData(kJpeg).convertToFormat(QImage::Format_RGB32);
        for (const QByteArray &data : media) {
            const QImage image = QImage::fromData(data, "PNG");
            jpegAsPng = jpegAsPng || image.convertToFormat(QImage::Format_RGB32) == jpeg;
        }
        QVERIFY(jpegAsPng);
        // The main XML part is read as plain text, which is enough to find the captions and the
        // cut marker.
        text = QString::fromUtf8(
            entries(file, format == u"docx"_s ? u"word/document.xml"_s : u"content.xml"_s)
                .value(format == u"docx"_s ? u"word/document.xml"_s : u"content.xml"_s));
    }
    for (const QString &expected :
         {u"Figure 1: Login page"_s, u"Figure 2: Request and response"_s,
          u"Figure 3: Cipher scan"_s, u"[\u2026 15 more lines]"_s})
        QVERIFY2(text.contains(expected), qPrintable(expected));
    QVERIFY(!text.contains(u"line 6"_s));
}

// A status line under each finding's heading, counts per status in the
// executive summary, a Status column where host entries have one; none of it
// while nothing has a status.
void TestReportEvidence::statusesShown()
{
    // The first build has no status anywhere, and no line may even contain "Status".
    ReportInput input;
    input.date = QDate(2026, 12, 13);
    input.data.titles << title(u"Alpha"_s, u"High"_s, u"10.0.0.1 :80/tcp\n10.0.0.2 :80/tcp"_s)
                      << title(u"Beta"_s, u"Low"_s, u"10.0.0.3"_s);
    const QStringList plain = bodyLines(buildClientReport(input));
    QVERIFY(plain.filter(u"Status"_s).isEmpty());

    // Only the first finding gets a status. The second host's Fixed entry changes that host's row,
    // not the finding's own count.
    input.data.titles[0].status = status(store::Status::PartiallyFixed, QDate(2026, 12, 1));
    input.data.titles[0].status.comment = u"one host left"_s;
    store::StatusEntry host = status(store::Status::Fixed, QDate(2026, 12, 1));
    host.host = u"10.0.0.2 :80/tcp"_s;
    input.data.titles[0].hostStatuses << host;
    const QStringList lines = bodyLines(buildClientReport(input));
    QVERIFY(lines.contains(u"Status: Partially fixed (2026-12-01) \u2014 one host left"_s));
    QVERIFY(lines.contains(u"Status: Open"_s)); // Beta, never set
    for (const QString &row : {u"Status | Findings"_s, u"Open | 1"_s, u"Partially fixed | 1"_s,
                               u"Fixed | 0"_s, u"False positive | 0"_s})
        QVERIFY2(lines.contains(row), qPrintable(row));
    for (const QString &row : {u"Host | Port | Protocol | Status"_s, u"10.0.0.1 | 80 | tcp | Open"_s,
                               u"10.0.0.2 | 80 | tcp | Fixed (2026-12-01)"_s,
                               u"10.0.0.3 |  | "_s})
        QVERIFY2(lines.contains(row), qPrintable(row));
}

void TestReportEvidence::falsePositivesLeftOut_data()
{
    // omit toggles leaving out false positives, lowest is the lowest section rating, listed says
    // whether the false positive appears, and leftOut is the expected note, empty for none.
    QTest::addColumn<bool>("omit");
    QTest::addColumn<QString>("lowest");
    QTest::addColumn<bool>("listed");
    QTest::addColumn<QString>("leftOut");
    QTest::newRow("kept") << false << u"Info"_s << true << QString();
    QTest::newRow("left out")
        << true << u"Info"_s << false
        << u"1 finding marked False positive was left out of this report."_s;
    QTest::newRow("with those below the lowest")
        << true << u"High"_s << false
        << u"1 finding rated below High was left out of this report. 1 finding marked False "
           u"positive was left out of this report."_s;
}

void TestReportEvidence::falsePositivesLeftOut()
{
    QFETCH(bool, omit);
    QFETCH(QString, lowest);
    QFETCH(bool, listed);
    QFETCH(QString, leftOut);
    ReportInput input;
    input.date = QDate(2026, 12, 13);
    input.settings.omitFalsePositives = omit;
    input.settings.lowestSectionRating = lowest;
    // Findings rated below the lowest section rating drop out, which matters only in the High row,
    // where the Low finding goes.
    input.settings.belowLowest = BelowLowest::Omit;
    input.data.titles << title(u"Real flaw"_s, u"Critical"_s) << title(u"Not a flaw"_s, u"High"_s)
                      << title(u"Minor"_s, u"Low"_s);
    input.data.titles[1].status = status(store::Status::FalsePositive, QDate(2026, 12, 2));
    const QStringList lines = bodyLines(buildClientReport(input));
    QCOMPARE(!lines.filter(u"Not a flaw"_s).isEmpty(), listed);
    // With the false positive listed, all 3 findings are counted. Omitting it leaves Critical and
    // Low, which is 2. Raising the lowest rating to High also drops Low, leaving 1.
    QCOMPARE(lines.contains(u"Total | %1"_s.arg(listed ? 3 : lowest == u"High"_s ? 1 : 2)), true);
    if (leftOut.isEmpty())
        QVERIFY(lines.filter(u"left out of this report"_s).isEmpty());
    else
        QVERIFY2(lines.contains(leftOut), qPrintable(lines.filter(u"left out"_s).join(u'\n')));
}

// The retest chapter first: what was fixed since the earliest previous
// status, every finding before and now; sections only for what is still
// open or new.
void TestReportEvidence::retestReport()
{
    // The "Since" date is the earliest of the previous-status dates, which here belongs to the
    // second finding, not the first. The first finding is counted as fixed. The two open ones,
    // Open flaw and New flaw, make "2 still open".
    ReportInput input;
    input.date = QDate(2026, 12, 13);
    input.settings.retest = true;
    input.data.titles << title(u"Fixed flaw"_s, u"Critical"_s) << title(u"Open flaw"_s, u"High"_s)
                      << title(u"Accepted"_s, u"Medium"_s) << title(u"New flaw"_s, u"Low"_s);
    auto &titles = input.data.titles;
    titles[0].status = status(store::Status::Fixed, QDate(2026, 12, 10), store::RetestMark::NotFound);
    titles[0].previousStatus = status(store::Status::Open, QDate(2026, 11, 20));
    titles[1].status = status(store::Status::Open, QDate(2026, 12, 10), store::RetestMark::StillPresent);
    titles[1].previousStatus = status(store::Status::Open, QDate(2026, 11, 2));
    titles[2].status = status(store::Status::RiskAccepted, QDate(2026, 12, 10));
    titles[3].status = status(store::Status::Open, QDate(2026, 12, 10), store::RetestMark::New);
    const Document document = buildClientReport(input);
    const QStringList lines = bodyLines(document);
    const qsizetype retest = lines.indexOf(u"1 Retest Summary"_s);
    QVERIFY(retest > 0);
    QVERIFY(lines.indexOf(u"2 Executive Summary"_s) > retest);
    QCOMPARE(lines.at(retest + 1),
             u"Since 2026-11-02, 1 of 4 findings was fixed; 1 risk accepted, 2 still open. Only "
             u"the findings still open or new have a section below."_s);
    // The header and four rows follow the order in which the findings were added. A finding with
    // no previous status shows "-", and a mark of None leaves the Retest cell empty.
    QCOMPARE(lines.mid(retest + 2, 5),
             (QStringList{u"No. | Title | Rating | Previous status | Current status | Retest"_s,
                          u"1 | Fixed flaw | Critical | Open (2026-11-20) | Fixed (2026-12-10) | Not found"_s,
                          u"2 | Open flaw | High | Open (2026-11-02) | Open (2026-12-10) | Still present"_s,
                          u"3 | Accepted | Medium | - | Risk accepted (2026-12-10) | "_s,
                          u"4 | New flaw | Low | - | Open (2026-12-10) | New"_s}));
    QStringList findingHeadings;
    // Level-2 headings are the finding sections. Only the open and the new finding get one, and
    // they are numbered 5.1 and 5.2.
    for (const Block &block : document.body) {
        if (block.type == BlockType::Heading && block.level == 2)
            findingHeadings << block.spans.first().text;
    }
    QCOMPARE(findingHeadings, (QStringList{u"5.1 Open flaw"_s, u"5.2 New flaw"_s}));
}

// QTEST_MAIN supplies main() and runs the private slots. Including the moc file is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestReportEvidence)
#include "tst_reportevidence.moc"
