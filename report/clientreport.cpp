/*
 * Builds the client report as a Document of format-neutral blocks: a cover, then a body of
 * numbered chapters that the writers lay out. reportFindings turns the collected rows into
 * findings, one per title, sorted and filtered by the settings. buildClientReport runs the add*
 * steps in a fixed order on a Build that holds those findings and the counters the steps share:
 * chapter number, note anchors and figure numbers. The other functions are the rules the steps
 * apply: ratings and colours, CVSS versions, references, host entries, text cleaning and note
 * HTML. Some are exposed again in report::parts, and draftExecutiveSummary writes a starting
 * summary as HTML.
 */
#include "report/clientreport.h"
#include "report/reporttext.h"
#include "report/fonts.h"
#include "report/formattedtext.h"
#include "report/writersupport.h"

#include "cvss/cvss.h"

#include "files/offlinedocument.h"
#include "files/picture.h"
#include "files/safefile.h"

#include <QBuffer>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QUrl>

#include <algorithm>

namespace report {

namespace {

// Stands for the client's name in stored texts, note spans and titles; each is replaced with the
// cleaned client name while the report is built.
const QString kClientPlaceholder = QStringLiteral("_client_");
constexpr qint64 kLogoLimit = 20 * files::kMegabyte; // bytes read from a logo at most
constexpr int kAppendixHosts = 10;                   // hosts named in a row of the appendix table

using Finding = ReportFinding;

Span textSpan(const QString &text, bool bold = false)
{
    Span span;
    span.text = text;
    span.bold = bold;
    return span;
}

// An empty anchor is allowed: a finding's subsections pass none.
Block heading(int level, const QString &text, const QString &anchor)
{
    Block block;
    block.type = BlockType::Heading;
    block.level = level;
    block.spans = {textSpan(text)};
    block.anchor = anchor;
    return block;
}

Block paragraph(const QList<Span> &spans)
{
    Block block;
    block.type = BlockType::Paragraph;
    block.spans = spans;
    return block;
}

Block tableBlock(const Table &table)
{
    Block block;
    block.type = BlockType::Table;
    block.table = table;
    return block;
}

// A cell of one span; bold is used for header cells and row labels.
Cell cell(const QString &text, bool bold = false)
{
    Cell result;
    result.spans = {textSpan(text, bold)};
    return result;
}

} // namespace

// Lines of a stored multi-line text, "\r\n" and lone "\r" counted as breaks.
QStringList textLines(const QString &text)
{
    // The "\r\n" pairs are replaced first, so each pair becomes one break, not two: "a\r\nb\rc"
    // gives a, b and c. An empty text gives one empty line, which callers skip as blank.
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

namespace {

// A score that is not a number, blank included, reads as 0 and so sorts after any positive score
// of its rating; " 7.5 " reads as 7.5.
double scoreOf(const QString &score)
{
    bool ok = false;
    const double value = score.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

// A blank score prints as "-", never as an empty cell.
QString scoreText(const QString &score)
{
    const QString trimmed = score.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

// A picture from file data in any format Qt reads, as PNG fitted into a box
// of `maxMm` with its proportions kept. Vector pictures are drawn at print
// resolution rather than their own nominal size.
std::optional<Image> pictureOf(const QByteArray &data, const QSizeF &maxMm, const QString &name)
{
    // The second argument is the box width in pixels at 300 dots per inch: a 160 mm box asks for
    // about 1890 pixels.
    const QImage picture = files::decodePicture(data, 300.0 / 25.4 * maxMm.width());
    if (picture.isNull())
        return std::nullopt;
    Image image;
    QBuffer png(&image.png);
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    // Fitted to the width first, then to the height when that comes out too tall. A square picture
    // in the 70 by 35 mm logo box ends up 35 by 35 mm.
    QSizeF mm(maxMm.width(), maxMm.width() * picture.height() / picture.width());
    if (mm.height() > maxMm.height())
        mm = QSizeF(maxMm.height() * picture.width() / picture.height(), maxMm.height());
    image.sizeMm = mm;
    image.name = name;
    return image;
}

// The bar chart of the executive summary: one bar per rating in its colour,
// the count above it, the rating below.
Image ratingChart(const QList<int> &counts)
{
    // counts needs one entry per rating name, in ratingNames() order; the loop reads counts.at(i)
    // for each name.
    const QStringList names = ratingNames();
    const QSize size(1800, 760);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        // The painter lives in this block so that all drawing is finished before the picture is
        // saved as PNG.
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = fonts::font(fonts::clientSans(), 10);
        font.setPixelSize(36);
        painter.setFont(font);
        // At least 1, so all-zero counts draw no bars instead of dividing by zero. With counts 2
        // and 1, the first bar fills the 610 pixels between top and bottom and the second half of
        // that.
        const int highest = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
        const int left = 40, bottom = size.height() - 80, top = 70;
        // The names share the 1720 pixels inside the margins: about 246 each for seven. A bar
        // takes the middle 70% of its slot.
        const double slot = double(size.width() - 2 * left) / names.size();
        painter.setPen(QPen(Qt::gray, 2));
        painter.drawLine(left, bottom, size.width() - left, bottom);
        for (int i = 0; i < names.size(); ++i) {
            const double height = double(bottom - top) * counts.at(i) / highest;
            const QRectF bar(left + i * slot + slot * 0.15, bottom - height, slot * 0.7, height);
            painter.fillRect(bar, ratingColor(names.at(i)));
            painter.setPen(Qt::black);
            painter.drawText(QRectF(left + i * slot, bar.top() - 50, slot, 46),
                             Qt::AlignHCenter | Qt::AlignBottom, QString::number(counts.at(i)));
            painter.drawText(QRectF(left + i * slot, bottom + 10, slot, 60),
                             Qt::AlignHCenter | Qt::AlignTop, names.at(i));
        }
    }
    Image image;
    QBuffer png(&image.png);
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    // 160 mm wide, keeping the pixels' proportions: 160 × 760 / 1800 gives about 67.6 mm high.
    image.sizeMm = QSizeF(160, 160.0 * size.height() / size.width());
    image.name = QStringLiteral("chart.png");
    image.description = QStringLiteral("Findings per rating");
    return image;
}

} // namespace

// The notes of a section, each under its title; a note titled as the chapter
// it stands in ("Executive summary" in "Executive Summary") needs no heading.
QList<Block> noteBlocks(const QList<ReportNote> &notes, NoteSection section, const QString &chapter,
                        const QString &client, int *anchorCount)
{
    // anchorCount is shared by every call in one report, so note anchors stay unique across
    // sections: note-1, note-2 and so on. Only notes of the given section are taken, in list
    // order.
    QList<Block> blocks;
    for (const ReportNote &note : notes) {
        if (note.section != section)
            continue;
        const QString title = cleanText(note.title).trimmed();
        if (title.compare(chapter, Qt::CaseInsensitive) != 0)
            blocks.append(heading(2, title, QStringLiteral("note-%1").arg(++*anchorCount)));
        // The placeholder is replaced only in spans; a picture's description keeps the image name
        // as it is.
        QList<Block> content = blocksFromRichText(note.html, note.images);
        for (Block &block : content) {
            for (Span &span : block.spans)
                span.text.replace(kClientPlaceholder, client);
        }
        blocks.append(content);
    }
    return blocks;
}

namespace {

// Each title once, with the first row its lookup found, in report order:
// rating, then score from the highest, then title. Titles without a row have
// nothing to report.
QList<Finding> findingsOf(const report::ReportData &data)
{
    // A title listed twice keeps its first entry; the later one is skipped before it is counted
    // anywhere.
    QList<Finding> findings;
    QSet<QString> seen;
    for (const report::ExportedTitle &exported : data.titles) {
        if (exported.rows.isEmpty() || seen.contains(exported.title))
            continue;
        seen.insert(exported.title);
        Finding finding;
        finding.row = exported.rows.first();
        finding.rank = ratingRank(finding.row.severity);
        finding.score = scoreOf(finding.row.score);
        finding.evidence = exported.evidence;
        finding.attachments = exported.attachments;
        finding.status = exported.status;
        finding.hostStatuses = exported.hostStatuses;
        finding.previousStatus = exported.previousStatus;
        // Blank host lines are dropped and the rest trimmed and cleaned here, so host counts,
        // tables and status lookups all see the same strings.
        for (const QString &line : textLines(finding.row.hosts)) {
            if (!line.trimmed().isEmpty())
                finding.hosts.append(cleanText(line.trimmed()));
        }
        findings.append(std::move(finding));
    }
    // The sort is stable, so findings equal in rating, score and title keep the order of
    // data.titles. Example: two High findings scored 9.8 and 7.5 come 9.8 first, and a Critical
    // scored 5.0 comes before both.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.score != b.score)
            return a.score > b.score;
        return a.row.title < b.row.title;
    });
    return findings;
}

// Whether a finding of rating `rank` (into ratingNames()) is rated below the
// lowest rating with a section of its own. Info and None are one level; a
// rating the report does not know ("Other") is never below.
bool belowLowest(int rank, const QString &lowestSectionRating)
{
    // Ranks are indices into ratingNames(): Critical 0 up to Info 4, None 5, Other 6.
    // sectionRatings() has the same first five, so its index compares directly.
    const int none = int(ratingNames().indexOf(QStringLiteral("None")));
    const int lowest = int(sectionRatings().indexOf(lowestSectionRating));
    // A lowest rating outside sectionRatings() gives -1, which also keeps every finding in a
    // section.
    if (rank > none || lowest < 0)
        return false;
    // None counts as Info. With Medium lowest (2), Low (3) and None (5, taken as 4) are below, and
    // High (1) is not.
    return std::min(rank, none - 1) > lowest;
}

} // namespace

namespace {

// A status someone set: anything but Open dated nothing, without comment or mark.
bool statusSet(const store::StatusEntry &entry)
{
    return entry.status != store::Status::Open || entry.date.isValid() ||
           entry.mark != store::RetestMark::None || !entry.comment.trimmed().isEmpty();
}

} // namespace

// The statuses flag is computed over every finding before any is left out, so a status set only on
// a left-out false positive still turns the status lines on.
ReportFindings reportFindings(const ReportInput &input)
{
    ReportFindings result;
    QList<Finding> below;
    const ReportSettings &settings = input.settings;
    QList<Finding> findings = findingsOf(input.data);
    for (const Finding &finding : std::as_const(findings)) {
        result.statuses = result.statuses || statusSet(finding.status) ||
                          std::any_of(finding.hostStatuses.cbegin(), finding.hostStatuses.cend(),
                                      statusSet);
    }
    // The order of the checks matters. A false positive left out is counted only there and never
    // reaches the retest list. Every other finding enters the retest list before the still-open
    // test, so fixed findings show in the retest table but get no section.
    for (Finding &finding : findings) {
        if (settings.omitFalsePositives && finding.status.status == store::Status::FalsePositive) {
            ++result.falsePositivesLeftOut;
            continue;
        }
        if (settings.retest) {
            result.retested.append(finding);
            if (!stillOpen(finding))
                continue;
        }
        // A finding below the lowest rating goes to the appendix list or is only counted, by the
        // setting; either way the sorted order is kept.
        if (!belowLowest(finding.rank, input.settings.lowestSectionRating))
            result.findings.append(std::move(finding));
        else if (input.settings.belowLowest == BelowLowest::Appendix)
            below.append(std::move(finding));
        else
            ++result.leftOut;
    }
    // Findings with a section first, then the appendix's; sectioned marks where the appendix
    // begins, which addFindings and addBelowLowestAppendix rely on.
    result.sectioned = int(result.findings.size());
    result.findings.append(below);
    return result;
}

namespace {

// A report being built, section by section: what the sections are made of
// and the numbers they share.
struct Build
{
    // Members are initialised in declaration order, and findings refers into content, so it must
    // stay declared after content or it would bind to an object not yet built.
    explicit Build(const ReportInput &reportInput)
        : input(reportInput), client(cleanText(reportInput.data.clientName)),
          content(reportFindings(reportInput)), findings(content.findings)
    {
    }

    // A stored text of the user's own, with the client's name for its placeholder.
    QString own(const QString &text) const
    {
        // Cleaned before the placeholder is replaced, so the client name, already cleaned, goes in
        // as it is.
        return cleanText(text).replace(kClientPlaceholder, client);
    }

    QString belowRatingsName() const
    {
        return parts::belowRatingsName(input.settings.lowestSectionRating);
    }

    // Held by reference: the ReportInput must outlive the Build, as it does inside
    // buildClientReport.
    const ReportInput &input;
    const QString client;
    const ReportFindings content;
    const QList<Finding> &findings; // with a section of their own first, then the appendix's
    Document document;
    int section = 0;     // number of the last numbered section
    int noteAnchors = 0; // notes given an anchor so far
    int figure = 0;      // the last figure's number
};

// "2026-12-01 to 2026-12-12", the one day of a one-day test, or empty.
QString testPeriodDates(const store::Engagement &engagement)
{
    // Start S and end E give "S to E"; only one of them, or both equal, gives that one; neither
    // gives an empty text. The texts are not parsed as dates.
    const QString start = cleanText(engagement.start).trimmed();
    const QString end = cleanText(engagement.end).trimmed();
    if (start.isEmpty() || end.isEmpty() || start == end)
        return start.isEmpty() ? end : start;
    return QStringLiteral("%1 to %2").arg(start, end);
}

// The cover's line of the test period: "Tested 2026-12-01 to 2026-12-12".
QString testPeriod(const store::Engagement &engagement)
{
    // Empty when there are no dates, so the cover then has no period line.
    const QString dates = testPeriodDates(engagement);
    return dates.isEmpty() ? QString() : QStringLiteral("Tested ") + dates;
}

} // namespace

// The report date the engagement names, else the day the report is written.
QString reportDate(const ReportInput &input)
{
    // An engagement report date that does not parse falls back to input.date, the cover date the
    // caller set; either way it is written as yyyy-MM-dd.
    const QDate date = store::engagementDate(input.engagement.reportDate);
    return (date.isValid() ? date : input.date).toString(Qt::ISODate);
}

namespace {

// The logo of the settings, or none with the reason in `problem`.
std::optional<Block> logoBlock(const QString &file, QString *problem)
{
    // A file that cannot be read gives the reader's refusal as the reason; one that reads but does
    // not decode gives "is not a picture". The picture is fitted into 70 by 35 mm.
    const files::FileRead logo = files::readRegularFile(file, kLogoLimit);
    std::optional<Image> image;
    if (logo.ok())
        image = pictureOf(logo.data, QSizeF(70, 35), QStringLiteral("logo.png"));
    if (!image) {
        if (problem)
            *problem =
                QStringLiteral("The logo %1 %2")
                    .arg(file, logo.ok() ? QStringLiteral("is not a picture") : logo.refusal.why());
        return std::nullopt;
    }
    Block picture;
    picture.type = BlockType::Picture;
    picture.image = *image;
    picture.image.description = QStringLiteral("Logo");
    return picture;
}

void addCover(Build &build, QString *problem)
{
    // A logo that fails writes problem and the cover goes on without it; writeClientReport treats
    // any problem as a failed report. The title and marking come from build.document, so they must
    // be set before this runs.
    const ReportSettings &settings = build.input.settings;
    QList<Block> &cover = build.document.cover;
    if (!settings.logoFile.isEmpty()) {
        if (std::optional<Block> logo = logoBlock(settings.logoFile, problem))
            cover.append(*logo);
    }
    Block title;
    title.type = BlockType::Title;
    title.spans = {textSpan(build.document.title)};
    cover.append(title);
    auto coverLine = [&cover](const QString &text) {
        Block line;
        line.type = BlockType::Subtitle;
        line.spans = {textSpan(text)};
        cover.append(line);
    };
    const store::Engagement &engagement = build.input.engagement;
    coverLine(build.client);
    if (const QString period = testPeriod(engagement); !period.isEmpty())
        coverLine(period);
    // With a version the line reads "Version V, date"; without one, the date alone. Some date line
    // is always there.
    const QString version = cleanText(engagement.version).trimmed();
    coverLine(version.isEmpty() ? reportDate(build.input)
                                : QStringLiteral("Version %1, %2").arg(version, reportDate(build.input)));
    if (!settings.author.isEmpty())
        coverLine(QStringLiteral("Author: ") + cleanText(settings.author));
    if (!settings.company.isEmpty())
        coverLine(cleanText(settings.company));
    if (!build.document.marking.isEmpty())
        coverLine(QStringLiteral("Classification: ") + build.document.marking);
}

// Who the report is for, by whom, when and how it is marked: the engagement
// details that are set, in a table on the page after the cover.
void addDocumentControl(Build &build)
{
    // A row is added only for a value that is non-blank after cleaning and trimming, so an unset
    // engagement field leaves no empty row.
    const store::Engagement &engagement = build.input.engagement;
    const ReportSettings &settings = build.input.settings;
    Table table;
    table.columnWidths = {1, 2.5};
    table.headerRow = false;
    auto row = [&table](const QString &name, const QString &value) {
        const QString text = cleanText(value).trimmed();
        if (!text.isEmpty())
            table.rows.append({cell(name, true), cell(text)});
    };
    row(QStringLiteral("Report"), build.document.title);
    // A client name that is the placeholder itself gives no row.
    row(QStringLiteral("Client"), build.client == kClientPlaceholder ? QString() : build.client);
    row(QStringLiteral("Client contact"), engagement.contact);
    row(QStringLiteral("Test period"), testPeriodDates(engagement));
    row(QStringLiteral("Testers"), engagement.testers);
    row(QStringLiteral("Author"), settings.author);
    row(QStringLiteral("Company"), settings.company);
    row(QStringLiteral("Report version"), engagement.version);
    row(QStringLiteral("Report date"), reportDate(build.input));
    row(QStringLiteral("Classification"), engagement.marking);
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("Document Control"), QStringLiteral("control")));
    body.append(tableBlock(table));
    // The page break ends this page, so the contents start on a new one.
    Block pageBreak;
    pageBreak.type = BlockType::PageBreak;
    body.append(pageBreak);
}

// The contents on a page of their own; the writers fill them.
void addContents(Build &build)
{
    QList<Block> &body = build.document.body;
    Block contents;
    contents.type = BlockType::TableOfContents;
    body.append(heading(1, QStringLiteral("Contents"), QStringLiteral("contents")));
    body.append(contents);
    Block pageBreak;
    pageBreak.type = BlockType::PageBreak;
    body.append(pageBreak);
}

// Its notes, the findings per rating as a table and a chart, and the
// distinct hosts affected.
void addExecutiveSummary(Build &build)
{
    // The chapter number is taken first: 1, or 2 after a retest summary.
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("%1 Executive Summary").arg(++build.section),
                        QStringLiteral("summary")));
    body.append(noteBlocks(build.input.notes, NoteSection::ExecutiveSummary,
                           QStringLiteral("Executive Summary"), build.client, &build.noteAnchors));
    // Counts and hosts cover build.findings, the appendix's findings included; findings left out
    // by the settings are in neither.
    QList<int> counts(ratingNames().size(), 0);
    QSet<QString> hosts;
    for (const Finding &finding : build.findings) {
        ++counts[finding.rank];
        for (const QString &entry : finding.hosts)
            hosts.insert(splitHostEntry(entry).host);
    }
    // Left out, they are not counted anywhere in the report: this line says so.
    if (const QString leftOut =
            parts::leftOutLine(build.content, build.input.settings.lowestSectionRating);
        !leftOut.isEmpty())
        body.append(paragraph({textSpan(leftOut)}));
    // Header, one row per rating (all seven, zeros included), Total and the distinct host count:
    // ten rows in all.
    Table countTable;
    countTable.columnWidths = {3, 1};
    countTable.rows.append(
        {cell(QStringLiteral("Rating"), true), cell(QStringLiteral("Findings"), true)});
    for (int i = 0; i < counts.size(); ++i) {
        Cell name = cell(ratingNames().at(i));
        // Each rating name is bold in its rating's colour; Other has no colour of its own and
        // takes the fallback grey.
        name.spans.first().bold = true;
        name.spans.first().color = ratingColor(ratingNames().at(i));
        countTable.rows.append({name, cell(QString::number(counts.at(i)))});
    }
    countTable.rows.append(
        {cell(QStringLiteral("Total"), true), cell(QString::number(build.findings.size()), true)});
    countTable.rows.append({cell(QStringLiteral("Distinct affected hosts"), true),
                            cell(QString::number(hosts.size()), true)});
    body.append(tableBlock(countTable));
    // The chart reads the same counts as the table, so the two agree.
    Block chart;
    chart.type = BlockType::Picture;
    chart.image = ratingChart(counts);
    body.append(chart);
    // Statuses only once someone has set one: a first report has none.
    if (build.content.statuses)
        body.append(tableBlock(parts::statusCounts(build.findings)));
}

} // namespace

QString statusText(store::Status status)
{
    switch (status) {
    case store::Status::Open:
        return QStringLiteral("Open");
    case store::Status::Fixed:
        return QStringLiteral("Fixed");
    case store::Status::PartiallyFixed:
        return QStringLiteral("Partially fixed");
    case store::Status::RiskAccepted:
        return QStringLiteral("Risk accepted");
    case store::Status::FalsePositive:
        return QStringLiteral("False positive");
    }
    // Reached only for a value outside the five listed, which gives an empty text.
    return {};
}

QString retestMarkText(store::RetestMark mark)
{
    switch (mark) {
    case store::RetestMark::None:
        // None gives an empty text, so the retest column stays blank for findings without a mark.
        return {};
    case store::RetestMark::StillPresent:
        return QStringLiteral("Still present");
    case store::RetestMark::NotFound:
        return QStringLiteral("Not found");
    case store::RetestMark::New:
        return QStringLiteral("New");
    case store::RetestMark::NotRescanned:
        return QStringLiteral("Not rescanned");
    }
    return {};
}

QString statusWithDate(const store::StatusEntry &entry)
{
    // Example: Fixed dated D reads "Fixed (D)"; an invalid date leaves the status word alone.
    return entry.date.isValid() ? QStringLiteral("%1 (%2)").arg(statusText(entry.status),
                                                               entry.date.toString(Qt::ISODate))
                                : statusText(entry.status);
}

bool stillOpen(const ReportFinding &finding)
{
    // Open and Partially fixed count as still open whatever the retest mark.
    const store::Status status = finding.status.status;
    if (status == store::Status::Open || status == store::Status::PartiallyFixed)
        return true;
    // New in the retest and not closed since.
    return finding.status.mark == store::RetestMark::New && status != store::Status::Fixed &&
           status != store::Status::RiskAccepted && status != store::Status::FalsePositive;
}

// A finding's rating as written: its own severity word, else the rating's name.
QString ratingText(const Finding &finding)
{
    // Trimmed before cleaning: a severity of control characters alone cleans to empty and falls
    // back to the rating's name.
    const QString severity = cleanText(finding.row.severity.trimmed());
    return severity.isEmpty() ? ratingNames().at(finding.rank) : severity;
}

namespace {

// The overview's score cell: "7.5 (CVSS 3.1)"; "-" for a score that is not CVSS.
QString overviewScore(const store::Issue &row)
{
    // The vector decides, not the score. Vector "CVSS:3.1/…" with score "7.5" gives "7.5 (CVSS
    // 3.1)", with a blank score "- (CVSS 3.1)", and a vector that is not CVSS gives "-" even with
    // a score.
    const QString version = cvssVersionOf(cleanText(row.vector));
    if (version.isEmpty())
        return QStringLiteral("-");
    return scoreText(cleanText(row.score)) + QStringLiteral(" (CVSS %1)").arg(version);
}

// A finding's rating as a badge cell: white on the rating's colour.
Cell ratingBadge(const Finding &finding)
{
    // The colour follows the rank, not the word shown: a severity outside ratingNames() ranks as
    // Other and gets the fallback grey.
    Cell badge = cell(ratingText(finding), true);
    badge.spans.first().color = Qt::white;
    badge.background = ratingColor(ratingNames().at(finding.rank));
    return badge;
}

// The distinct hosts of host entries: "10.0.0.1 :80/tcp" and "10.0.0.1"
// are one host.
qsizetype distinctHosts(const QStringList &entries)
{
    // Entries compare by host part only, after splitHostEntry; ports and protocols are dropped.
    QSet<QString> hosts;
    for (const QString &entry : entries)
        hosts.insert(splitHostEntry(entry).host);
    return hosts.size();
}

// One row per finding: number, title, rating badge, score and host count.
void addFindingsOverview(Build &build)
{
    // The rows follow build.findings, so row N is finding N of the Findings chapter or of the
    // appendix table.
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("%1 Findings Overview").arg(++build.section),
                        QStringLiteral("overview")));
    const Table overview = parts::overview(build.findings, build.client);
    body.append(tableBlock(overview));
}

// A table of hosts with their ports and protocols, header row only.
Table hostTable()
{
    // Three columns weighted 4:1:1; affectedHosts widens it to four when statuses are shown.
    Table table;
    table.columnWidths = {4, 1, 1};
    table.rows.append({cell(QStringLiteral("Host"), true), cell(QStringLiteral("Port"), true),
                       cell(QStringLiteral("Protocol"), true)});
    return table;
}

void addHostRow(Table &table, const HostEntry &entry)
{
    table.rows.append({cell(entry.host), cell(entry.port), cell(entry.protocol)});
}

// The hosts of scope.txt, or a line saying there were none.
void addScope(Build &build)
{
    // Each non-blank scope line is cleaned and split into host, port and protocol; a missing scope
    // file counts as empty.
    QList<Block> &body = build.document.body;
    body.append(
        heading(1, QStringLiteral("%1 Scope").arg(++build.section), QStringLiteral("scope")));
    Table scope = hostTable();
    for (const QString &line : textLines(build.input.data.scope.value_or(QString()))) {
        if (!line.trimmed().isEmpty())
            addHostRow(scope, splitHostEntry(cleanText(line)));
    }
    // Only the header row means no entry was found.
    if (scope.rows.size() == 1)
        body.append(paragraph({textSpan(QStringLiteral("No scope entries were recorded."))}));
    else
        body.append(tableBlock(scope));
}

// A numbered section of the notes that go there; none without such notes.
void addNoteSection(Build &build, NoteSection section, const QString &name, const QString &anchor)
{
    // The chapter number is taken only when there are notes, so a section without notes leaves no
    // gap in the numbering.
    const QList<Block> notes =
        noteBlocks(build.input.notes, section, name, build.client, &build.noteAnchors);
    if (notes.isEmpty())
        return;
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("%1 %2").arg(++build.section).arg(name), anchor));
    body.append(notes);
}

void addMethodology(Build &build)
{
    addNoteSection(build, NoteSection::Methodology, QStringLiteral("Methodology"),
                   QStringLiteral("methodology"));
}

// "N.M Title" with the rating as a badge after it.
Block findingHeading(const Build &build, int findingsSection, int index)
{
    // Example: the third finding in chapter 5 reads "5.3 Title" with anchor finding-3; the title
    // gets the client name for the placeholder.
    const Finding &finding = build.findings.at(index);
    Block head = heading(2,
                         QStringLiteral("%1.%2 %3")
                             .arg(findingsSection)
                             .arg(index + 1)
                             .arg(build.own(finding.row.title)),
                         QStringLiteral("finding-%1").arg(index + 1));
    const QString rating = ratingNames().at(finding.rank);
    // Unlike ratingText(), a severity of control characters alone leaves the
    // badge blank here.
    Span badge;
    badge.text =
        QStringLiteral(" ") +
        (finding.row.severity.trimmed().isEmpty() ? rating
                                                  : cleanText(finding.row.severity.trimmed())) +
        QStringLiteral(" ");
    badge.bold = true;
    badge.color = Qt::white;
    badge.background = ratingColor(rating);
    // A plain space span separates the title from the badge; the badge's own padding spaces sit on
    // its background.
    head.spans.append(textSpan(QStringLiteral(" ")));
    head.spans.append(badge);
    return head;
}

// "CVSS 3.1 score: 7.5   Vector: CVSS:3.1/..." with the vector in monospace.
// A score without a CVSS vector is a scanner's own figure, not CVSS: it is
// not shown. Nothing when there is neither.
std::optional<Block> scoreLine(const store::Issue &row)
{
    // A vector that is not CVSS still prints, alone, without its score; no vector, no line.
    const QString vector = cleanText(row.vector).trimmed();
    const QString version = cvssVersionOf(vector);
    if (vector.isEmpty())
        return std::nullopt;
    QList<Span> spans;
    if (!version.isEmpty()) {
        spans << textSpan(QStringLiteral("CVSS %1 score: ").arg(version), true)
              << textSpan(scoreText(cleanText(row.score)))
              << textSpan(QStringLiteral("   Vector: "), true);
    } else {
        spans << textSpan(QStringLiteral("Vector: "), true);
    }
    // The vector is monospaced in both cases.
    Span vectorSpan = textSpan(vector);
    vectorSpan.monospace = true;
    spans.append(vectorSpan);
    return paragraph(spans);
}

// One bullet per reference the settings let through, web addresses
// linked, and "and N more" for the others.
QList<Block> referenceItems(const QString &references, int maxReferences)
{
    // clientReferences does the de-duplication and the cut; `more` is how many it dropped at the
    // cut.
    QList<Block> items;
    qsizetype more = 0;
    for (const QString &reference : clientReferences(cleanText(references), maxReferences, &more)) {
        Block item;
        item.type = BlockType::BulletItem;
        Span span = textSpan(reference);
        // Only web addresses get a link; CVE identifiers and other lines stay text.
        if (report::isWebAddress(reference))
            span.link = reference;
        item.spans = {span};
        items.append(item);
    }
    if (more > 0)
        items.append(paragraph({textSpan(QStringLiteral("and %1 more").arg(more))}));
    return items;
}

} // namespace

// The first `kept` lines, and a last line made by `mark` from how many more
// there were.
QStringList cutLines(QStringList lines, int kept, const QString &mark)
{
    // Example: 50 lines kept at 20 with mark "... %1 more lines" give 20 lines and "... 30 more
    // lines", 21 in all. At or under the limit the list comes back unchanged, with no mark.
    if (lines.size() > kept) {
        const qsizetype more = lines.size() - kept;
        lines = lines.mid(0, kept);
        lines.append(mark.arg(more));
    }
    return lines;
}

namespace {

// The scanner's output without trailing blank lines, cut after the lines
// the settings show.
Block scannerOutput(const QString &additionalInfo, int outputLines)
{
    // Trailing blank lines are removed before the cut, so they never count as more lines.
    QStringList lines = textLines(cleanText(additionalInfo));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    Block code;
    code.type = BlockType::Code;
    code.code =
        cutLines(lines, outputLines, QStringLiteral("... %1 more lines")).join(QLatin1Char('\n'));
    return code;
}

// The first evidence items as a table Host | Evidence, each text cut after
// the lines the settings show, and a line with the number of the others.
QList<Block> evidenceBlocks(const store::EvidenceList &evidence, int outputLines)
{
    Table table;
    table.columnWidths = {1, 3};
    table.rows.append({cell(QStringLiteral("Host"), true), cell(QStringLiteral("Evidence"), true)});
    // Only the first kEvidenceKept items get a row; each detail is cut after the configured lines.
    for (const store::Evidence &item : evidence.items.mid(0, kEvidenceKept)) {
        const QStringList lines = cutLines(textLines(cleanText(item.detail)), outputLines,
                                           QStringLiteral("[\u2026 %1 more lines]"));
        // Evidence is what the tool printed or matched: monospaced, as it was.
        Cell text = cell(lines.join(QLatin1Char('\n')));
        text.spans.first().monospace = true;
        table.rows.append({cell(cleanText(item.host)), text});
    }
    QList<Block> blocks{tableBlock(table)};
    // The others are counted from evidence.total, not from the items in the list; qMin keeps the
    // count at zero when total is below the number kept.
    const qint64 more = evidence.total - qMin<qint64>(evidence.total, kEvidenceKept);
    if (more > 0)
        blocks.append(paragraph({textSpan(QStringLiteral("and %1 more").arg(more))}));
    return blocks;
}

// "Status: Fixed (2026-12-01) — comment".
Block statusLine(const store::StatusEntry &entry)
{
    return paragraph({textSpan(QStringLiteral("Status: "), true),
                      textSpan(parts::statusLineText(entry))});
}

// Host | Port | Protocol, and a Status column when a host entry has one.
Table affectedHosts(const Finding &finding)
{
    // Only statuses someone set are looked up, keyed by the cleaned, trimmed host entry; a later
    // entry for the same host replaces an earlier one.
    QHash<QString, store::StatusEntry> byEntry;
    for (const store::StatusEntry &entry : finding.hostStatuses) {
        if (statusSet(entry))
            byEntry.insert(cleanText(entry.host).trimmed(), entry);
    }
    Table table = hostTable();
    // The Status column appears only when at least one host has a set status; a host without one
    // then shows Open.
    if (!byEntry.isEmpty()) {
        table.columnWidths = {4, 1, 1, 2.5};
        table.rows.first().append(cell(QStringLiteral("Status"), true));
    }
    for (const QString &entry : finding.hosts) {
        addHostRow(table, splitHostEntry(entry));
        if (!byEntry.isEmpty()) {
            // The lookup uses the whole entry, port included, as findingsOf stored it.
            const auto found = byEntry.constFind(entry);
            table.rows.last().append(
                cell(found == byEntry.cend() ? statusText(store::Status::Open)
                                             : statusWithDate(*found)));
        }
    }
    return table;
}

// A finding's heading and score, then each of its parts that has content.
void addFinding(Build &build, int findingsSection, int index)
{
    // Parts come in a fixed order and each is skipped when it has nothing: heading, score line,
    // status, description, impact, recommendation, references, hosts, evidence or scanner output,
    // and attachments.
    const Finding &finding = build.findings.at(index);
    const store::Issue &row = finding.row;
    QList<Block> &body = build.document.body;
    body.append(findingHeading(build, findingsSection, index));
    if (const std::optional<Block> score = scoreLine(row))
        body.append(*score);
    // Once any finding has a set status, every finding gets a status line, so all findings read
    // alike.
    if (build.content.statuses)
        body.append(statusLine(finding.status));

    auto subsection = [&body](const QString &name) { body.append(heading(3, name, QString())); };
    // The blank test uses the stored text before cleaning; formattedBlocks then turns it into
    // blocks with the client name in place.
    if (!row.description.trimmed().isEmpty()) {
        subsection(QStringLiteral("Description"));
        body.append(formattedBlocks(row.description, build.client));
    }
    if (!row.impact.trimmed().isEmpty()) {
        subsection(QStringLiteral("Impact"));
        body.append(formattedBlocks(row.impact, build.client));
    }
    if (!row.recommendation.trimmed().isEmpty()) {
        subsection(QStringLiteral("Recommendation"));
        body.append(formattedBlocks(row.recommendation, build.client));
    }
    const ReportSettings &settings = build.input.settings;
    const QList<Block> references = referenceItems(row.references, settings.maxReferences);
    if (!references.isEmpty()) {
        subsection(QStringLiteral("References"));
        body.append(references);
    }
    if (!finding.hosts.isEmpty()) {
        subsection(QStringLiteral("Affected Hosts"));
        body.append(tableBlock(affectedHosts(finding)));
    }
    if (settings.includeScannerOutput && !finding.evidence.items.isEmpty()) {
        subsection(QStringLiteral("Evidence"));
        body.append(evidenceBlocks(finding.evidence, settings.outputLines));
    }
    // Evidence is the scanner's output host by host: printed, the output as a
    // whole would say the same again.
    if (settings.includeScannerOutput && finding.evidence.items.isEmpty() &&
        !row.additionalInfo.trimmed().isEmpty()) {
        subsection(QStringLiteral("Scanner Output"));
        body.append(scannerOutput(row.additionalInfo, settings.outputLines));
    }
    if (!finding.attachments.isEmpty()) {
        subsection(QStringLiteral("Supporting Evidence"));
        // Figure numbers run on through the report via build.figure; the picture width is the text
        // width of the chosen page size.
        for (const parts::Figure &figure :
             parts::figures(finding.attachments, settings.outputLines,
                            writing::textWidthMm(settings.pageSize), &build.figure))
            body.append(figure.blocks);
    }
}

// One subsection per finding that has a section of its own, in report order.
void addFindings(Build &build)
{
    // The number is taken even when there is nothing to list, so the Findings chapter always
    // exists.
    const int findingsSection = ++build.section;
    build.document.body.append(
        heading(1, QStringLiteral("%1 Findings").arg(findingsSection), QStringLiteral("findings")));
    const int sectioned = build.content.sectioned;
    // The sentence appears only when there are findings but none with a section: all in the
    // appendix or left out. With no findings at all the chapter stays empty.
    if (sectioned == 0 && build.findings.size() + build.content.leftOut > 0) {
        build.document.body.append(
            paragraph({textSpan(QStringLiteral("No finding is rated %1 or higher.")
                                    .arg(build.input.settings.lowestSectionRating))}));
    }
    // Only the first `sectioned` findings get a subsection; the rest belong to the appendix table.
    for (int i = 0; i < sectioned; ++i)
        addFinding(build, findingsSection, i);
}

// "10.0.0.5, 10.0.0.6 and 3 more": the distinct hosts of a finding, the
// first kAppendixHosts of them named.
QString appendixHosts(const QStringList &entries)
{
    // Distinct hosts in order of first appearance; twelve of them give the first ten and " and 2
    // more".
    QStringList hosts;
    for (const QString &entry : entries) {
        const QString host = splitHostEntry(entry).host;
        if (!hosts.contains(host))
            hosts << host;
    }
    if (hosts.size() <= kAppendixHosts)
        return hosts.join(QStringLiteral(", "));
    return hosts.mid(0, kAppendixHosts).join(QStringLiteral(", ")) +
           QStringLiteral(" and %1 more").arg(hosts.size() - kAppendixHosts);
}

// The findings rated below the lowest rating with a section of its own: one
// row each, numbered on from the overview, in a chapter of their own.
void addBelowLowestAppendix(Build &build)
{
    const int sectioned = build.content.sectioned;
    // No appendix findings means no chapter and no number taken.
    if (build.findings.size() == sectioned)
        return;
    QList<Block> &body = build.document.body;
    body.append(heading(
        1, QStringLiteral("%1 Appendix: %2").arg(++build.section).arg(build.belowRatingsName()),
        QStringLiteral("appendix-findings")));
    body.append(paragraph(
        {textSpan(QStringLiteral("The findings rated below %1, with the hosts they were found on.")
                      .arg(build.input.settings.lowestSectionRating))}));
    Table table;
    table.columnWidths = {1, 6.5, 2, 4.5};
    table.rows.append({cell(QStringLiteral("No."), true), cell(QStringLiteral("Title"), true),
                       cell(QStringLiteral("Rating"), true), cell(QStringLiteral("Hosts"), true)});
    // Rows are numbered from sectioned + 1, carrying on the overview's numbers: with five
    // sectioned findings the first row is 6.
    for (int i = sectioned; i < build.findings.size(); ++i) {
        const Finding &finding = build.findings.at(i);
        table.rows.append({cell(QString::number(i + 1)), cell(build.own(finding.row.title)),
                           ratingBadge(finding), cell(appendixHosts(finding.hosts))});
    }
    body.append(tableBlock(table));
}

// What the retest found: since when, how many of the findings were fixed,
// and every finding with its status before and now.
void addRetestSummary(Build &build)
{
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("%1 Retest Summary").arg(++build.section),
                        QStringLiteral("retest")));
    const QList<Finding> &retested = build.content.retested;
    // since becomes the earliest valid previous-status date of any retested finding; with none,
    // the sentence starts "At the retest,".
    QDate since;
    // One slot per status, indexed by the status's enum value.
    QList<int> counts(5, 0);
    for (const Finding &finding : retested) {
        if (finding.previousStatus && finding.previousStatus->date.isValid() &&
            (!since.isValid() || finding.previousStatus->date < since))
            since = finding.previousStatus->date;
        ++counts[int(finding.status.status)];
    }
    const int fixed = counts.at(int(store::Status::Fixed));
    QString text = since.isValid()
                       ? QStringLiteral("Since %1, ").arg(since.toString(Qt::ISODate))
                       : QStringLiteral("At the retest, ");
    text += QStringLiteral("%1 of %2 %3 %4 fixed")
                .arg(fixed)
                .arg(retested.size())
                .arg(retested.size() == 1 ? QStringLiteral("finding") : QStringLiteral("findings"))
                .arg(fixed == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    QStringList others;
    // The other statuses are listed in this fixed order, each only when its count is above zero,
    // e.g. "1 risk accepted, 2 still open"; Open is worded "still open".
    for (const store::Status status : {store::Status::PartiallyFixed, store::Status::RiskAccepted,
                                       store::Status::FalsePositive, store::Status::Open}) {
        if (const int count = counts.at(int(status)); count > 0)
            others << QStringLiteral("%1 %2").arg(count).arg(
                          status == store::Status::Open ? QStringLiteral("still open")
                                                        : statusText(status).toLower());
    }
    if (!others.isEmpty())
        text += QStringLiteral("; ") + others.join(QStringLiteral(", "));
    text += QStringLiteral(". Only the findings still open or new have a section below.");
    body.append(paragraph({textSpan(text)}));

    Table table;
    table.columnWidths = {1, 5.5, 2, 2.5, 2.5, 2};
    table.rows.append({cell(QStringLiteral("No."), true), cell(QStringLiteral("Title"), true),
                       cell(QStringLiteral("Rating"), true),
                       cell(QStringLiteral("Previous status"), true),
                       cell(QStringLiteral("Current status"), true),
                       cell(QStringLiteral("Retest"), true)});
    // Every retested finding gets a row, fixed ones included, numbered by its place in the retest
    // list rather than the overview's numbers.
    for (int i = 0; i < retested.size(); ++i) {
        const Finding &finding = retested.at(i);
        table.rows.append(
            {cell(QString::number(i + 1)), cell(build.own(finding.row.title)), ratingBadge(finding),
             cell(finding.previousStatus ? statusWithDate(*finding.previousStatus)
                                         : QStringLiteral("-")),
             cell(statusWithDate(finding.status)), cell(retestMarkText(finding.status.mark))});
    }
    body.append(tableBlock(table));
}

void addAppendix(Build &build)
{
    // Notes appendix first, then the below-lowest appendix; each takes its own chapter number only
    // when it has content.
    addNoteSection(build, NoteSection::Appendix, QStringLiteral("Appendix"),
                   QStringLiteral("appendix"));
    addBelowLowestAppendix(build);
}

} // namespace

QStringList ratingNames()
{
    // The index is the rank: counts, chart bars and the sort order all use it, and ratingRank
    // sends any unknown name to the last one, Other.
    return {QStringLiteral("Critical"), QStringLiteral("High"), QStringLiteral("Medium"),
            QStringLiteral("Low"),      QStringLiteral("Info"), QStringLiteral("None"),
            QStringLiteral("Other")};
}

QStringList sectionRatings()
{
    // The same first five names as ratingNames(), in the same order: belowLowest compares indices
    // from the two lists directly.
    return {QStringLiteral("Critical"), QStringLiteral("High"), QStringLiteral("Medium"),
            QStringLiteral("Low"), QStringLiteral("Info")};
}

int ratingRank(const QString &severity)
{
    // The match is exact after trimming, case included: "High" ranks 1, while "high" or "Severe"
    // rank 6, Other.
    const QStringList names = ratingNames();
    const int index = names.indexOf(severity.trimmed());
    return index < 0 ? names.size() - 1 : index;
}

QColor ratingColor(const QString &rating)
{
    // None has its own grey; Other and any name not listed get the lighter fallback grey.
    static const QHash<QString, QColor> colors{
        {QStringLiteral("Critical"), QColor(0x7b, 0x1f, 0xa2)},
        {QStringLiteral("High"), QColor(0xd3, 0x2f, 0x2f)},
        {QStringLiteral("Medium"), QColor(0xf5, 0x7c, 0x00)},
        {QStringLiteral("Low"), QColor(0xe0, 0xa0, 0x00)},
        {QStringLiteral("Info"), QColor(0x19, 0x76, 0xd2)},
        {QStringLiteral("None"), QColor(0x75, 0x75, 0x75)},
    };
    return colors.value(rating, QColor(0x9e, 0x9e, 0x9e));
}

QString cvssVersionOf(const QString &vector)
{
    // Three forms are tried in turn. A "CVSS:x.y/" prefix gives x.y, e.g. "CVSS:3.1/AV:N…" gives
    // 3.1. A "CVSS2#" prefix gives 2.0. Otherwise the cvss parser decides, and a vector it cannot
    // parse gives an empty text.
    static const QRegularExpression v3(QStringLiteral("^CVSS:(\\d+\\.\\d+)/"));
    const QString trimmed = vector.trimmed();
    const QRegularExpressionMatch match = v3.match(trimmed);
    if (match.hasMatch())
        return match.captured(1);
    // Nessus writes version 2 vectors as "CVSS2#AV:N/..."; others write them bare.
    if (trimmed.startsWith(QLatin1String("CVSS2#")))
        return QStringLiteral("2.0");
    if (const std::optional<cvss::Vector> parsed = cvss::parse(trimmed))
        return cvss::versionText(parsed->version);
    return {};
}

namespace {

// The CVE a reference stands for: a line that is a CVE identifier, or an
// address on a site whose pages are CVE records naming exactly one.
// Empty for any other reference, an advisory that names a CVE included.
QString cveOf(const QString &reference)
{
    static const QRegularExpression id(QStringLiteral("^CVE-\\d{4}-\\d{4,}$"),
                                       QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression inAddress(QStringLiteral("CVE-\\d{4}-\\d{4,}"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QStringList recordSites{
        QStringLiteral("cve.mitre.org"),     QStringLiteral("cve.org"),
        QStringLiteral("www.cve.org"),       QStringLiteral("nvd.nist.gov"),
        QStringLiteral("web.nvd.nist.gov"),  QStringLiteral("cvedetails.com"),
        QStringLiteral("www.cvedetails.com")};
    // A bare identifier matches case-insensitively and comes back upper-cased, so both spellings
    // share one key.
    if (id.match(reference).hasMatch())
        return reference.toUpper();
    // Only addresses whose host equals one of the listed record sites are searched for an
    // identifier.
    if (!isWebAddress(reference) || !recordSites.contains(QUrl(reference).host()))
        return {};
    QStringList ids;
    for (QRegularExpressionMatchIterator it = inAddress.globalMatch(reference); it.hasNext();) {
        const QString found = it.next().captured().toUpper();
        if (!ids.contains(found))
            ids << found;
    }
    // An address that names the same identifier twice still counts as one; two different
    // identifiers give no CVE.
    return ids.size() == 1 ? ids.first() : QString();
}

bool onNvd(const QString &reference)
{
    // Both host names count as NVD.
    const QString host = QUrl(reference).host();
    return host == QLatin1String("nvd.nist.gov") || host == QLatin1String("web.nvd.nist.gov");
}

// Which of two references to one CVE is listed: an nvd.nist.gov address,
// else any address, else the first.
bool betterCveReference(const QString &candidate, const QString &kept)
{
    // Example: a bare identifier is kept and an NVD address for it arrives: the address replaces
    // it. Two NVD addresses: the first stays.
    if (onNvd(candidate) != onNvd(kept))
        return onNvd(candidate);
    return isWebAddress(candidate) && !isWebAddress(kept);
}

// What makes two references the same: an address without its scheme and
// trailing slash, its host in lower case; any other line as it is.
QString referenceKey(const QString &reference)
{
    // A web address that QUrl cannot parse is its own key, like any other line.
    if (!isWebAddress(reference))
        return reference;
    const QUrl url(reference);
    if (!url.isValid())
        return reference;
    // Scheme and trailing slash are dropped, so the http and https forms of one page, with or
    // without a final slash, are one reference.
    return url.adjusted(QUrl::RemoveScheme | QUrl::StripTrailingSlash).toString();
}

} // namespace

QStringList clientReferences(const QString &references, int maxEntries, qsizetype *more)
{
    // Blank lines are skipped and each reference is trimmed; entries keep the order of first
    // appearance.
    QStringList entries;
    QHash<QString, qsizetype> byKey; // entry key or CVE -> index into entries
    for (const QString &line : textLines(references)) {
        const QString reference = line.trimmed();
        if (reference.isEmpty())
            continue;
        // Addresses on osvdb.org or any of its subdomains are dropped outright.
        if (isWebAddress(reference)) {
            const QString host = QUrl(reference).host();
            if (host == QLatin1String("osvdb.org") || host.endsWith(QLatin1String(".osvdb.org")))
                continue;
        }
        const QString cve = cveOf(reference);
        const QString key = cve.isEmpty() ? referenceKey(reference) : cve;
        const auto known = byKey.constFind(key);
        // A new key is appended. A repeat changes the list only for a CVE that betterCveReference
        // prefers, and then in place, keeping the first one's position.
        if (known == byKey.cend()) {
            byKey.insert(key, entries.size());
            entries << reference;
        } else if (!cve.isEmpty() && betterCveReference(reference, entries.at(*known))) {
            entries[*known] = reference;
        }
    }
    // A negative maximum counts as zero; more gets only what the cut removed, not the duplicates.
    const qsizetype kept = std::min<qsizetype>(entries.size(), std::max(0, maxEntries));
    if (more)
        *more = entries.size() - kept;
    return entries.mid(0, kept);
}

HostEntry splitHostEntry(const QString &entry)
{
    // Examples: "h :443/tcp" gives h, 443 and tcp; "h :0/tcp" and "h :general/tcp" give h alone;
    // "h" or any other form gives the whole trimmed entry as the host. The protocol keeps its case
    // as written, and a port is not checked against 65535.
    static const QRegularExpression withPort(QStringLiteral("^(.*\\S)\\s*:(\\d{1,5})/(tcp|udp|sctp)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The host itself: NBE's "general/tcp", port 0, or no port at all.
    static const QRegularExpression hostItself(
        QStringLiteral("^(.*\\S)\\s+:(general/\\w+|0+/\\w+|)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = entry.trimmed();
    const QRegularExpressionMatch match = withPort.match(trimmed);
    // Port 0 fails here and falls through to the host-itself pattern.
    if (match.hasMatch() && match.captured(2).toInt() != 0)
        return {match.captured(1), match.captured(2), match.captured(3)};
    // This pattern needs whitespace before the colon, so "h:general/tcp" stays whole as the host.
    const QRegularExpressionMatch itself = hostItself.match(trimmed);
    if (itself.hasMatch())
        return {itself.captured(1), {}, {}};
    return {trimmed, {}, {}};
}

QString cleanText(const QString &text)
{
    // Characters are dropped, never replaced, so the result can be shorter than the input.
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Control characters other than tab and line breaks have no place
        // in a document and make XML formats invalid; the Unicode
        // non-characters U+FFFE and U+FFFF likewise.
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f ||
            u == 0xfffe || u == 0xffff)
            continue;
        result.append(c);
    }
    return result;
}

QList<Block> blocksFromRichText(const QString &html, const QMap<QString, QByteArray> &images)
{
    // Nothing the HTML names is loaded: its pictures are the note's own.
    files::OfflineDocument document;
    document.setHtml(html);
    // Each text block of the document becomes at most one block of the same kind plus any pictures
    // it holds; blocks left without spans are dropped. images maps the names the HTML uses to file
    // data.
    QList<Block> blocks;
    int pictures = 0;
    for (QTextBlock text = document.begin(); text.isValid(); text = text.next()) {
        Block block;
        if (const int level = text.blockFormat().headingLevel(); level > 0) {
            block.type = BlockType::Heading;
            // Every heading level ends up as 3, the cap on level + 2, below the level-2 title
            // noteBlocks adds.
            block.level = std::min(level + 2, 3);
        } else if (QTextList *list = text.textList()) {
            const QTextListFormat::Style style = list->format().style();
            // Decimal, letter and roman styles give numbered items; disc, circle, square and any
            // other style give bullets.
            block.type = (style == QTextListFormat::ListDecimal ||
                          style == QTextListFormat::ListLowerAlpha ||
                          style == QTextListFormat::ListUpperAlpha ||
                          style == QTextListFormat::ListLowerRoman ||
                          style == QTextListFormat::ListUpperRoman)
                             ? BlockType::NumberedItem
                             : BlockType::BulletItem;
            // The list's indent is the nesting level, at least 1.
            block.level = std::max(1, list->format().indent());
        }
        for (auto it = text.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                // A picture is a block of its own; the text around it goes on.
                const QString name = format.toImageFormat().name();
                // A name missing from images gives empty data that does not decode: the picture is
                // skipped, though its number is used up.
                if (std::optional<Image> image =
                        pictureOf(images.value(name), QSizeF(160, 200),
                                  QStringLiteral("note-%1.png").arg(++pictures))) {
                    // Text before the picture is closed as a block of its own first, keeping
                    // reading order; text after it starts a new block of the same type and level.
                    if (!block.spans.isEmpty()) {
                        blocks.append(block);
                        block.spans.clear();
                    }
                    Block picture;
                    picture.type = BlockType::Picture;
                    picture.image = *image;
                    picture.image.description = name;
                    blocks.append(picture);
                }
                continue;
            }
            Span span;
            // Line separators inside a paragraph (<br>) stay line breaks.
            span.text = cleanText(fragment.text().replace(QChar::LineSeparator, QLatin1Char('\n')));
            span.bold = format.fontWeight() >= QFont::Bold;
            span.italic = format.fontItalic();
            // Only links to web addresses are kept; any other anchor stays plain text.
            if (format.isAnchor() && report::isWebAddress(format.anchorHref()))
                span.link = format.anchorHref();
            if (!span.text.isEmpty())
                block.spans.append(span);
        }
        if (!block.spans.isEmpty())
            blocks.append(block);
    }
    return blocks;
}

ReportSettings loadReportSettings()
{
    // Reads the report/ keys of the application's QSettings. An absent title or number keeps its
    // default, while author, company, logo and templates read as empty.
    QSettings settings;
    ReportSettings result;
    result.title = settings.value(QStringLiteral("report/title"), result.title).toString();
    result.author = settings.value(QStringLiteral("report/author")).toString();
    result.company = settings.value(QStringLiteral("report/company")).toString();
    result.logoFile = settings.value(QStringLiteral("report/logo")).toString();
    result.includeScannerOutput =
        settings.value(QStringLiteral("report/includeScannerOutput"), true).toBool();
    // A number out of its range, or no number, is the default.
    auto number = [&settings](const char *key, int fallback, int limit) {
        bool ok = false;
        const int value = settings.value(QLatin1String(key), fallback).toInt(&ok);
        // Example: 0, -3, "abc" or a value above kOutputLinesLimit for report/outputLines all give
        // kDefaultOutputLines.
        return ok && value >= 1 && value <= limit ? value : fallback;
    };
    result.outputLines = number("report/outputLines", kDefaultOutputLines, kOutputLinesLimit);
    result.maxReferences =
        number("report/maxReferences", kDefaultMaxReferences, kMaxReferencesLimit);
    const QString lowest = settings.value(QStringLiteral("report/lowestSectionRating")).toString();
    // A rating not in sectionRatings() is ignored, and the default stays.
    if (sectionRatings().contains(lowest))
        result.lowestSectionRating = lowest;
    // Only the exact text "omit" omits; anything else, absent included, means the appendix. The
    // page size works the same way: only "Letter" gives Letter.
    result.belowLowest =
        settings.value(QStringLiteral("report/belowLowest")).toString() == QLatin1String("omit")
            ? BelowLowest::Omit
            : BelowLowest::Appendix;
    result.pageSize = settings.value(QStringLiteral("report/pageSize")).toString() ==
                              QLatin1String("Letter")
                          ? PageSize::Letter
                          : PageSize::A4;
    result.omitFalsePositives = settings.value(QLatin1String(kOmitFalsePositivesKey), false).toBool();
    result.wordTemplate = settings.value(QStringLiteral("report/wordTemplate")).toString();
    result.docxTemplate = settings.value(QLatin1String(kDocxTemplateKey)).toString();
    result.odtTemplate = settings.value(QLatin1String(kOdtTemplateKey)).toString();
    return result;
}

Document buildClientReport(const ReportInput &input, QString *problem)
{
    // Title and marking are set before any step because the cover and the document control read
    // them from the document.
    Build build(input);
    build.document.title = cleanText(input.settings.title);
    build.document.client = build.client;
    build.document.marking = cleanText(input.engagement.marking).trimmed();
    build.document.pageSize = input.settings.pageSize;

    // Steps run in reading order and share build's chapter counter, so numbering follows this
    // order: the retest summary, when retesting, is 1, otherwise the executive summary is. Only
    // the logo can fill problem; the document is returned either way.
    addCover(build, problem);
    addDocumentControl(build);
    addContents(build);
    if (input.settings.retest)
        addRetestSummary(build);
    addExecutiveSummary(build);
    addFindingsOverview(build);
    addScope(build);
    addMethodology(build);
    addFindings(build);
    addAppendix(build);
    return build.document;
}

QString draftExecutiveSummary(const ReportInput &input)
{
    // The findings the report holds, those of its appendix included.
    const QList<Finding> findings = reportFindings(input).findings;
    // Returns HTML for a note. Every user text is escaped, and "_client_" is left in place for
    // noteBlocks to replace when the note is printed. The findings are those the report holds, the
    // appendix's included.
    const QStringList names = ratingNames();
    const store::Engagement &engagement = input.engagement;
    auto text = [](const QString &value) { return escapeHtml(cleanText(value).trimmed()); };
    auto paragraphOf = [](const QString &html) { return QStringLiteral("<p>%1</p>").arg(html); };
    // "2 Critical, 1 High and 4 Low" from counts per rating.
    auto countsText = [&names](const QList<int> &counts) {
        QStringList parts;
        for (int i = 0; i < counts.size(); ++i) {
            if (counts.at(i) > 0)
                parts << QStringLiteral("%1 %2").arg(counts.at(i)).arg(names.at(i));
        }
        // With fewer than two parts there is nothing to join with "and": one part such as "3
        // Medium", or an empty text.
        if (parts.size() < 2)
            return parts.join(QString());
        const QString last = parts.takeLast();
        return parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    };

    QString html;
    // Who, when and how much.
    QString opening = QStringLiteral("This report presents the results of the penetration test "
                                     "of _client_");
    if (const QString testers = text(engagement.testers); !testers.isEmpty())
        opening += QStringLiteral(", carried out by %1").arg(testers);
    // The dates are escaped too. A range reads "from S to E", a single day "on S".
    const QString dates = escapeHtml(testPeriodDates(engagement));
    if (!dates.isEmpty())
        opening += (dates.contains(QLatin1String(" to ")) ? QStringLiteral(" from %1")
                                                           : QStringLiteral(" on %1"))
                       .arg(dates);
    opening += QLatin1Char('.');
    // Scope entries are the non-blank lines of the scope file.
    qsizetype scopeEntries = 0;
    for (const QString &line : textLines(input.data.scope.value_or(QString())))
        scopeEntries += line.trimmed().isEmpty() ? 0 : 1;
    if (scopeEntries > 0)
        opening += QStringLiteral(" The scope held %1 %2.")
                       .arg(scopeEntries)
                       .arg(scopeEntries == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
    html += paragraphOf(opening);

    // Counts per rating, over the report and per host.
    QList<int> counts(names.size(), 0);
    QHash<QString, QList<int>> perHost;
    QStringList hostOrder;
    for (const Finding &finding : findings) {
        ++counts[finding.rank];
        QSet<QString> hostsOfFinding;
        for (const QString &entry : finding.hosts)
            hostsOfFinding.insert(splitHostEntry(entry).host);
        // A finding counts once per distinct host, however many ports it lists there.
        for (const QString &host : std::as_const(hostsOfFinding)) {
            auto found = perHost.find(host);
            if (found == perHost.end()) {
                found = perHost.insert(host, QList<int>(names.size(), 0));
                hostOrder << host;
            }
            ++(*found)[finding.rank];
        }
    }
    // The opening paragraph is written even when there are no findings.
    if (findings.isEmpty()) {
        html += paragraphOf(QStringLiteral("The test found no findings."));
        return html;
    }
    html += paragraphOf(QStringLiteral("The test found %1 %2 on %3 distinct %4: %5.")
                            .arg(findings.size())
                            .arg(findings.size() == 1 ? QStringLiteral("finding")
                                                      : QStringLiteral("findings"))
                            .arg(hostOrder.size())
                            .arg(hostOrder.size() == 1 ? QStringLiteral("host")
                                                       : QStringLiteral("hosts"))
                            .arg(countsText(counts)));

    // The highest-rated findings by title: those rated Low or above, at most five.
    constexpr int kHighlights = 5;
    const int lowRank = int(names.indexOf(QStringLiteral("Low")));
    QStringList highlights;
    for (const Finding &finding : findings) {
        // findings are sorted by rank, so the first finding rated below Low ends the list; Info,
        // None and Other never appear.
        if (finding.rank > lowRank || highlights.size() == kHighlights)
            break;
        highlights << QStringLiteral("<li><b>%1</b> (%2, %3 %4)</li>")
                          .arg(text(finding.row.title), names.at(finding.rank))
                          .arg(distinctHosts(finding.hosts))
                          .arg(distinctHosts(finding.hosts) == 1 ? QStringLiteral("host")
                                                                 : QStringLiteral("hosts"));
    }
    if (!highlights.isEmpty())
        html += paragraphOf(QStringLiteral("The highest-rated findings are:")) +
                QStringLiteral("<ul>%1</ul>").arg(highlights.join(QString()));

    // The hosts with the most serious findings first, at most ten.
    constexpr int kHostsListed = 10;
    // QList<int> compares element by element, so more Critical findings come first, then more
    // High, and so on. The stable sort keeps hosts with equal counts in order of first appearance.
    std::stable_sort(hostOrder.begin(), hostOrder.end(), [&perHost](const QString &a, const QString &b) {
        return perHost.value(a) > perHost.value(b); // Critical counts first, then High, ...
    });
    QStringList hostLines;
    for (const QString &host : hostOrder.mid(0, kHostsListed))
        hostLines << QStringLiteral("<li>%1: %2</li>").arg(text(host), countsText(perHost.value(host)));
    // Example: 13 hosts list ten, then "and 3 more hosts".
    if (hostOrder.size() > kHostsListed)
        hostLines << QStringLiteral("<li>and %1 more hosts</li>").arg(hostOrder.size() - kHostsListed);
    if (!hostLines.isEmpty())
        html += paragraphOf(QStringLiteral("Findings per host:")) +
                QStringLiteral("<ul>%1</ul>").arg(hostLines.join(QString()));

    // Indices 0 and 1 are Critical and High in ratingNames().
    if (counts.at(0) + counts.at(1) > 0)
        html += paragraphOf(QStringLiteral("We recommend remedying the findings rated Critical and "
                                           "High first; each finding below comes with its "
                                           "recommendation."));
    return html;
}

} // namespace report

namespace report::parts {

QString testPeriod(const store::Engagement &engagement)
{
    // Each wrapper here passes straight to the report:: helper of the same purpose, so callers
    // outside this file get the same texts and blocks as the built-in report.
    return report::testPeriodDates(engagement);
}

std::optional<Block> logo(const QString &file, QString *problem)
{
    return report::logoBlock(file, problem);
}

Block chart(const QList<int> &counts)
{
    Block block;
    block.type = BlockType::Picture;
    block.image = report::ratingChart(counts);
    return block;
}

QString overviewScore(const store::Issue &row)
{
    return report::overviewScore(row);
}

Span badge(const ReportFinding &finding)
{
    // The badge's background is held by the cell; it is copied onto the span for places that take
    // only a span.
    const Cell cell = report::ratingBadge(finding);
    Span span = cell.spans.first();
    span.background = cell.background;
    return span;
}

qsizetype distinctHosts(const QStringList &entries)
{
    return report::distinctHosts(entries);
}

QString hostList(const QStringList &entries)
{
    return report::appendixHosts(entries);
}

Table overview(const QList<ReportFinding> &findings, const QString &client)
{
    // The same table as the Findings Overview chapter: numbered from 1 in the list's order, with
    // the placeholder replaced in titles.
    Table overview;
    overview.columnWidths = {1, 6.5, 2, 3, 1.5};
    overview.rows.append({cell(QStringLiteral("No."), true), cell(QStringLiteral("Title"), true),
                          cell(QStringLiteral("Rating"), true), cell(QStringLiteral("Score"), true),
                          cell(QStringLiteral("Hosts"), true)});
    for (int i = 0; i < findings.size(); ++i) {
        const ReportFinding &finding = findings.at(i);
        overview.rows.append(
            {cell(QString::number(i + 1)),
             cell(cleanText(finding.row.title).replace(kClientPlaceholder, client)),
             report::ratingBadge(finding), cell(report::overviewScore(finding.row)),
             cell(QString::number(report::distinctHosts(finding.hosts)))});
    }
    return overview;
}

std::optional<Block> scoreLine(const store::Issue &row)
{
    return report::scoreLine(row);
}

QList<Block> references(const QString &references, int maxReferences)
{
    return report::referenceItems(references, maxReferences);
}

QList<Block> evidence(const store::EvidenceList &evidence, int outputLines)
{
    return report::evidenceBlocks(evidence, outputLines);
}

Block scannerOutput(const QString &additionalInfo, int outputLines)
{
    return report::scannerOutput(additionalInfo, outputLines);
}

QString belowRatingsName(const QString &lowest)
{
    // Examples: lowest Medium gives "Low and Informational Findings", High gives "Medium, Low and
    // Informational Findings" and Low gives "Informational Findings". A name outside
    // sectionRatings() starts from index 0 and lists all five.
    const QStringList ratings = sectionRatings();
    QStringList names;
    for (qsizetype i = ratings.indexOf(lowest) + 1; i < ratings.size(); ++i)
        names << (ratings.at(i) == QLatin1String("Info") ? QStringLiteral("Informational")
                                                         : ratings.at(i));
    if (names.size() < 2)
        return names.join(QString()) + QStringLiteral(" Findings");
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.last() + QStringLiteral(" Findings");
}

QString leftOutSentence(int leftOut, const QString &lowest)
{
    // Zero or fewer gives an empty text, which leftOutLine skips.
    if (leftOut <= 0)
        return {};
    return leftOut == 1
               ? QStringLiteral("1 finding rated below %1 was left out of this report.").arg(lowest)
               : QStringLiteral("%1 findings rated below %2 were left out of this report.")
                     .arg(leftOut)
                     .arg(lowest);
}

QString statusLineText(const store::StatusEntry &entry)
{
    // The comment is simplified, so its line breaks become single spaces on the one status line.
    const QString comment = cleanText(entry.comment).simplified();
    return comment.isEmpty() ? statusWithDate(entry)
                             : statusWithDate(entry) + QStringLiteral(" \u2014 ") + comment;
}

QString leftOutLine(const ReportFindings &content, const QString &lowest)
{
    // Either sentence may be missing; with both missing the line is empty, and the executive
    // summary prints nothing.
    QStringList sentences;
    if (const QString below = leftOutSentence(content.leftOut, lowest); !below.isEmpty())
        sentences << below;
    const int falsePositives = content.falsePositivesLeftOut;
    if (falsePositives == 1)
        sentences << QStringLiteral("1 finding marked False positive was left out of this report.");
    else if (falsePositives > 1)
        sentences << QStringLiteral("%1 findings marked False positive were left out of this report.")
                         .arg(falsePositives);
    return sentences.join(QLatin1Char(' '));
}

namespace {

// Pictures larger than this are scaled down to fit a page under their caption.
constexpr double kFigureMaxHeightMm = 200;
// A picture's own size on the page: its pixels at this resolution.
constexpr double kFigureDpi = 150;

bool isPng(const QByteArray &data)
{
    // Compares the first eight bytes with the PNG file signature.
    return data.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

// A picture attachment as the report embeds it: a PNG as it was stored,
// anything else as PNG of its pixels; a vector picture drawn at print
// resolution for the width it gets. Its size on the page is the text width
// at most, its own size (kFigureDpi) at most, and kFigureMaxHeightMm high.
std::optional<Image> figureImage(const QByteArray &data, double textWidthMm, int number)
{
    // Decoded at its own size here; the size on the page comes from these pixels, even for vector
    // pictures.
    const QImage own = files::decodePicture(data);
    if (own.isNull() || own.width() <= 0 || own.height() <= 0)
        return std::nullopt;
    // Example: a 1500 by 3000 pixel picture is 254 mm wide at 150 dpi. With a 170 mm text width it
    // would be 340 mm high, so the width drops to 100 mm for a 200 mm height.
    double widthMm = std::min(textWidthMm, own.width() * 25.4 / kFigureDpi);
    if (widthMm * own.height() / own.width() > kFigureMaxHeightMm)
        widthMm = kFigureMaxHeightMm * own.width() / own.height();
    Image image;
    image.sizeMm = QSizeF(widthMm, widthMm * own.height() / own.width());
    image.name = QStringLiteral("figure-%1.png").arg(number);
    // A PNG keeps its stored bytes, so nothing is re-encoded.
    if (isPng(data)) {
        image.png = data;
        return image;
    }
    QImage pixels = own;
    // Data that starts with '<' or contains "<svg" is taken as a vector picture and redrawn at 300
    // dpi for its width on the page; raster pictures use the pixels already decoded.
    const bool vector = data.trimmed().startsWith('<') || data.contains("<svg");
    if (vector)
        pixels = files::decodePicture(data, 300.0 / 25.4 * widthMm);
    if (pixels.isNull())
        return std::nullopt;
    QBuffer png(&image.png);
    png.open(QIODevice::WriteOnly);
    pixels.save(&png, "PNG");
    return image;
}

} // namespace

QList<Figure> figures(const QList<store::Attachment> &attachments, int outputLines,
                      double textWidthMm, int *figure)
{
    QList<Figure> result;
    // figure is the report-wide counter: each attachment takes the next number, unreadable
    // pictures included, so the numbers never skip.
    for (const store::Attachment &attachment : attachments) {
        Figure item;
        item.number = ++*figure;
        item.kind = attachment.kind;
        item.caption = cleanText(attachment.caption).simplified();
        if (attachment.kind == store::Attachment::Kind::Picture) {
            if (std::optional<Image> image = figureImage(attachment.data, textWidthMm, item.number)) {
                Block picture;
                picture.type = BlockType::Picture;
                picture.keepWithNext = true; // with its caption
                picture.image = *image;
                picture.image.description =
                    item.caption.isEmpty() ? QStringLiteral("Figure %1").arg(item.number) : item.caption;
                item.blocks.append(picture);
            } else {
                item.blocks.append(
                    paragraph({textSpan(QStringLiteral("[The picture could not be read.]"))}));
            }
        } else {
            // Any attachment that is not a picture is shown as UTF-8 text in a code box, trailing
            // blank lines removed and cut after outputLines lines.
            QStringList lines = textLines(cleanText(QString::fromUtf8(attachment.data)));
            while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
                lines.removeLast();
            Block box;
            box.type = BlockType::Code;
            box.code = cutLines(lines, outputLines, QStringLiteral("[\u2026 %1 more lines]"))
                           .join(QLatin1Char('\n'));
            item.blocks.append(box);
        }
        // Every item ends with an italic caption: "Figure N", or "Figure N: caption" when there is
        // a caption.
        Span caption = textSpan(item.caption.isEmpty()
                                    ? QStringLiteral("Figure %1").arg(item.number)
                                    : QStringLiteral("Figure %1: %2").arg(item.number).arg(item.caption));
        caption.italic = true;
        item.blocks.append(paragraph({caption}));
        result.append(item);
    }
    return result;
}

Table statusCounts(const QList<ReportFinding> &findings)
{
    // One row per status in this fixed order, zeros included, counted over the findings given; the
    // executive summary passes those with a section and the appendix's.
    Table table;
    table.columnWidths = {3, 1};
    table.rows.append({cell(QStringLiteral("Status"), true), cell(QStringLiteral("Findings"), true)});
    for (const store::Status status : {store::Status::Open, store::Status::PartiallyFixed,
                                       store::Status::Fixed, store::Status::RiskAccepted,
                                       store::Status::FalsePositive}) {
        const auto count = std::count_if(findings.cbegin(), findings.cend(),
                                         [status](const ReportFinding &finding) {
                                             return finding.status.status == status;
                                         });
        table.rows.append({cell(report::statusText(status)), cell(QString::number(count))});
    }
    return table;
}

} // namespace report::parts
