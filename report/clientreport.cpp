#include "report/clientreport.h"
#include "report/reporttext.h"
#include "report/fonts.h"
#include "report/formattedtext.h"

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

#include <algorithm>

namespace report {

namespace {

const QString kClientPlaceholder = QStringLiteral("_client_");
constexpr int kScannerOutputLines = 60;
constexpr int kEvidenceLines = 40; // lines of one evidence text in the table
constexpr qint64 kLogoLimit = 20 * files::kMegabyte; // bytes read from a logo at most

// One finding as the report shows it, taken from the first row of a title.
struct Finding
{
    store::Issue row;
    int rank = 0;       // index into ratingNames(), "Other" last
    double score = 0;   // for sorting; a missing score sorts as 0
    QStringList hosts;  // non-empty entries of the affected host list
    store::EvidenceList evidence;
};

Span textSpan(const QString &text, bool bold = false)
{
    Span span;
    span.text = text;
    span.bold = bold;
    return span;
}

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

Cell cell(const QString &text, bool bold = false)
{
    Cell result;
    result.spans = {textSpan(text, bold)};
    return result;
}

// Lines of a stored multi-line text, "\r\n" and lone "\r" counted as breaks.
QStringList textLines(const QString &text)
{
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return normal.split(QLatin1Char('\n'));
}

double scoreOf(const QString &score)
{
    bool ok = false;
    const double value = score.trimmed().toDouble(&ok);
    return ok ? value : 0;
}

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
    const QImage picture = files::decodePicture(data, 300.0 / 25.4 * maxMm.width());
    if (picture.isNull())
        return std::nullopt;
    Image image;
    QBuffer png(&image.png);
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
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
    const QStringList names = ratingNames();
    const QSize size(1800, 760);
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(Qt::white);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        QFont font = fonts::font(fonts::clientSans(), 10);
        font.setPixelSize(36);
        painter.setFont(font);
        const int highest = std::max(1, *std::max_element(counts.cbegin(), counts.cend()));
        const int left = 40, bottom = size.height() - 80, top = 70;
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
    image.sizeMm = QSizeF(160, 160.0 * size.height() / size.width());
    image.name = QStringLiteral("chart.png");
    image.description = QStringLiteral("Findings per rating");
    return image;
}

QList<Block> noteBlocks(const QList<ReportNote> &notes, NoteSection section, const QString &client,
                        int *anchorCount)
{
    QList<Block> blocks;
    for (const ReportNote &note : notes) {
        if (note.section != section)
            continue;
        blocks.append(heading(2, cleanText(note.title), QStringLiteral("note-%1").arg(++*anchorCount)));
        QList<Block> content = blocksFromRichText(note.html, note.images);
        for (Block &block : content) {
            for (Span &span : block.spans)
                span.text.replace(kClientPlaceholder, client);
        }
        blocks.append(content);
    }
    return blocks;
}

// Each title once, with the first row its lookup found, in report order:
// rating, then score from the highest, then title. Titles without a row have
// nothing to report.
QList<Finding> findingsOf(const report::ReportData &data)
{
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
        for (const QString &line : textLines(finding.row.hosts)) {
            if (!line.trimmed().isEmpty())
                finding.hosts.append(cleanText(line.trimmed()));
        }
        findings.append(std::move(finding));
    }
    std::stable_sort(findings.begin(), findings.end(), [](const Finding &a, const Finding &b) {
        if (a.rank != b.rank)
            return a.rank < b.rank;
        if (a.score != b.score)
            return a.score > b.score;
        return a.row.title < b.row.title;
    });
    return findings;
}

// A report being built, section by section: what the sections are made of
// and the numbers they share.
struct Build
{
    explicit Build(const ReportInput &reportInput)
        : input(reportInput), client(cleanText(reportInput.data.clientName)),
          findings(findingsOf(reportInput.data))
    {
    }

    // A stored text of the user's own, with the client's name for its placeholder.
    QString own(const QString &text) const
    {
        return cleanText(text).replace(kClientPlaceholder, client);
    }

    const ReportInput &input;
    const QString client;
    const QList<Finding> findings;
    Document document;
    int section = 0;     // number of the last numbered section
    int noteAnchors = 0; // notes given an anchor so far
};

// The logo of the settings, or none with the reason in `problem`.
std::optional<Block> logoBlock(const QString &file, QString *problem)
{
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
    coverLine(build.client);
    coverLine(build.input.date.toString(Qt::ISODate));
    coverLine(QStringLiteral("Session ") + cleanText(build.input.data.sessionId));
    if (!settings.author.isEmpty())
        coverLine(QStringLiteral("Author: ") + cleanText(settings.author));
    if (!settings.company.isEmpty())
        coverLine(cleanText(settings.company));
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
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("%1 Executive Summary").arg(++build.section),
                        QStringLiteral("summary")));
    body.append(noteBlocks(build.input.notes, NoteSection::ExecutiveSummary, build.client,
                           &build.noteAnchors));
    QList<int> counts(ratingNames().size(), 0);
    QSet<QString> hosts;
    for (const Finding &finding : build.findings) {
        ++counts[finding.rank];
        for (const QString &entry : finding.hosts)
            hosts.insert(splitHostEntry(entry).host);
    }
    body.append(paragraph({textSpan(QStringLiteral("The assessment found %1 findings on %2 "
                                                   "distinct affected hosts.")
                                        .arg(build.findings.size())
                                        .arg(hosts.size()))}));
    Table countTable;
    countTable.columnWidths = {3, 1};
    countTable.rows.append(
        {cell(QStringLiteral("Rating"), true), cell(QStringLiteral("Findings"), true)});
    for (int i = 0; i < counts.size(); ++i) {
        Cell name = cell(ratingNames().at(i));
        name.spans.first().bold = true;
        name.spans.first().color = ratingColor(ratingNames().at(i));
        countTable.rows.append({name, cell(QString::number(counts.at(i)))});
    }
    countTable.rows.append(
        {cell(QStringLiteral("Total"), true), cell(QString::number(build.findings.size()), true)});
    body.append(tableBlock(countTable));
    Block chart;
    chart.type = BlockType::Picture;
    chart.image = ratingChart(counts);
    body.append(chart);
    body.append(
        paragraph({textSpan(QStringLiteral("Distinct affected hosts: %1").arg(hosts.size()))}));
}

// A finding's rating as written: its own severity word, else the rating's name.
QString ratingText(const Finding &finding)
{
    const QString severity = cleanText(finding.row.severity.trimmed());
    return severity.isEmpty() ? ratingNames().at(finding.rank) : severity;
}

// The overview's score cell: "7.5 (CVSS 3.1)"; "-" for a score that is not CVSS.
QString overviewScore(const store::Issue &row)
{
    const QString version = cvssVersionOf(cleanText(row.vector));
    if (version.isEmpty())
        return QStringLiteral("-");
    return scoreText(cleanText(row.score)) + QStringLiteral(" (CVSS %1)").arg(version);
}

// The distinct hosts of host entries: "10.0.0.1 :80/tcp" and "10.0.0.1"
// are one host.
qsizetype distinctHosts(const QStringList &entries)
{
    QSet<QString> hosts;
    for (const QString &entry : entries)
        hosts.insert(splitHostEntry(entry).host);
    return hosts.size();
}

// One row per finding: number, title, rating badge, score and host count.
void addFindingsOverview(Build &build)
{
    QList<Block> &body = build.document.body;
    body.append(heading(1, QStringLiteral("%1 Findings Overview").arg(++build.section),
                        QStringLiteral("overview")));
    Table overview;
    overview.columnWidths = {1, 6.5, 2, 3, 1.5};
    overview.rows.append({cell(QStringLiteral("No."), true), cell(QStringLiteral("Title"), true),
                          cell(QStringLiteral("Rating"), true), cell(QStringLiteral("Score"), true),
                          cell(QStringLiteral("Hosts"), true)});
    for (int i = 0; i < build.findings.size(); ++i) {
        const Finding &finding = build.findings.at(i);
        Cell badge = cell(ratingText(finding), true);
        badge.spans.first().color = Qt::white;
        badge.background = ratingColor(ratingNames().at(finding.rank));
        overview.rows.append({cell(QString::number(i + 1)), cell(build.own(finding.row.title)),
                              badge, cell(overviewScore(finding.row)),
                              cell(QString::number(distinctHosts(finding.hosts)))});
    }
    body.append(tableBlock(overview));
}

// A table of hosts with their ports and protocols, header row only.
Table hostTable()
{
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
    QList<Block> &body = build.document.body;
    body.append(
        heading(1, QStringLiteral("%1 Scope").arg(++build.section), QStringLiteral("scope")));
    Table scope = hostTable();
    for (const QString &line : textLines(build.input.data.scope.value_or(QString()))) {
        if (!line.trimmed().isEmpty())
            addHostRow(scope, splitHostEntry(cleanText(line)));
    }
    if (scope.rows.size() == 1)
        body.append(paragraph({textSpan(QStringLiteral("No scope entries were recorded."))}));
    else
        body.append(tableBlock(scope));
}

// A numbered section of the notes that go there; none without such notes.
void addNoteSection(Build &build, NoteSection section, const QString &name, const QString &anchor)
{
    const QList<Block> notes =
        noteBlocks(build.input.notes, section, build.client, &build.noteAnchors);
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
    head.spans.append(textSpan(QStringLiteral(" ")));
    head.spans.append(badge);
    return head;
}

// "CVSS 3.1 score: 7.5   Vector: CVSS:3.1/..." with the vector in monospace.
// A score without a CVSS vector is a scanner's own figure, not CVSS: it is
// not shown. Nothing when there is neither.
std::optional<Block> scoreLine(const store::Issue &row)
{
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
    Span vectorSpan = textSpan(vector);
    vectorSpan.monospace = true;
    spans.append(vectorSpan);
    return paragraph(spans);
}

// One bullet per reference; web addresses link.
QList<Block> referenceItems(const QString &references)
{
    QList<Block> items;
    for (const QString &line : textLines(cleanText(references))) {
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty())
            continue;
        Block item;
        item.type = BlockType::BulletItem;
        Span span = textSpan(trimmed);
        if (report::isWebAddress(trimmed))
            span.link = trimmed;
        item.spans = {span};
        items.append(item);
    }
    return items;
}

// The scanner's output without trailing blank lines, cut after
// kScannerOutputLines lines with a note of how many more there were.
Block scannerOutput(const QString &additionalInfo)
{
    QStringList lines = textLines(cleanText(additionalInfo));
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    Block code;
    code.type = BlockType::Code;
    if (lines.size() > kScannerOutputLines) {
        const qsizetype more = lines.size() - kScannerOutputLines;
        lines = lines.mid(0, kScannerOutputLines);
        lines.append(QStringLiteral("... %1 more lines").arg(more));
    }
    code.code = lines.join(QLatin1Char('\n'));
    return code;
}

// The first evidence items as a table Host | Evidence, each text cut after
// kEvidenceLines lines, and a line with the number of the others.
QList<Block> evidenceBlocks(const store::EvidenceList &evidence)
{
    Table table;
    table.columnWidths = {1, 3};
    table.rows.append({cell(QStringLiteral("Host"), true), cell(QStringLiteral("Evidence"), true)});
    for (const store::Evidence &item : evidence.items.mid(0, kEvidenceKept)) {
        QStringList lines = textLines(cleanText(item.detail));
        if (lines.size() > kEvidenceLines) {
            const qsizetype more = lines.size() - kEvidenceLines;
            lines = lines.mid(0, kEvidenceLines);
            lines.append(QStringLiteral("[\u2026 %1 more lines]").arg(more));
        }
        // Evidence is what the tool printed or matched: monospaced, as it was.
        Cell text = cell(lines.join(QLatin1Char('\n')));
        text.spans.first().monospace = true;
        table.rows.append({cell(cleanText(item.host)), text});
    }
    QList<Block> blocks{tableBlock(table)};
    const qint64 more = evidence.total - qMin<qint64>(evidence.total, kEvidenceKept);
    if (more > 0)
        blocks.append(paragraph({textSpan(QStringLiteral("and %1 more").arg(more))}));
    return blocks;
}

// A finding's heading and score, then each of its parts that has content.
void addFinding(Build &build, int findingsSection, int index)
{
    const Finding &finding = build.findings.at(index);
    const store::Issue &row = finding.row;
    QList<Block> &body = build.document.body;
    body.append(findingHeading(build, findingsSection, index));
    if (const std::optional<Block> score = scoreLine(row))
        body.append(*score);

    auto subsection = [&body](const QString &name) { body.append(heading(3, name, QString())); };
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
    const QList<Block> references = referenceItems(row.references);
    if (!references.isEmpty()) {
        subsection(QStringLiteral("References"));
        body.append(references);
    }
    if (!finding.hosts.isEmpty()) {
        subsection(QStringLiteral("Affected Hosts"));
        Table table = hostTable();
        for (const QString &entry : finding.hosts)
            addHostRow(table, splitHostEntry(entry));
        body.append(tableBlock(table));
    }
    if (build.input.settings.includeScannerOutput && !finding.evidence.items.isEmpty()) {
        subsection(QStringLiteral("Evidence"));
        body.append(evidenceBlocks(finding.evidence));
    }
    if (build.input.settings.includeScannerOutput && !row.additionalInfo.trimmed().isEmpty()) {
        subsection(QStringLiteral("Scanner Output"));
        body.append(scannerOutput(row.additionalInfo));
    }
}

// One subsection per finding, in report order.
void addFindings(Build &build)
{
    const int findingsSection = ++build.section;
    build.document.body.append(
        heading(1, QStringLiteral("%1 Findings").arg(findingsSection), QStringLiteral("findings")));
    for (int i = 0; i < build.findings.size(); ++i)
        addFinding(build, findingsSection, i);
}

void addAppendix(Build &build)
{
    addNoteSection(build, NoteSection::Appendix, QStringLiteral("Appendix"),
                   QStringLiteral("appendix"));
}

} // namespace

QStringList ratingNames()
{
    return {QStringLiteral("Critical"), QStringLiteral("High"), QStringLiteral("Medium"),
            QStringLiteral("Low"),      QStringLiteral("Info"), QStringLiteral("None"),
            QStringLiteral("Other")};
}

int ratingRank(const QString &severity)
{
    const QStringList names = ratingNames();
    const int index = names.indexOf(severity.trimmed());
    return index < 0 ? names.size() - 1 : index;
}

QColor ratingColor(const QString &rating)
{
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

HostEntry splitHostEntry(const QString &entry)
{
    static const QRegularExpression withPort(QStringLiteral("^(.*\\S)\\s*:(\\d{1,5})/(tcp|udp|sctp)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    // The host itself: NBE's "general/tcp", port 0, or no port at all.
    static const QRegularExpression hostItself(
        QStringLiteral("^(.*\\S)\\s+:(general/\\w+|0+/\\w+|)$"),
        QRegularExpression::CaseInsensitiveOption);
    const QString trimmed = entry.trimmed();
    const QRegularExpressionMatch match = withPort.match(trimmed);
    if (match.hasMatch() && match.captured(2).toInt() != 0)
        return {match.captured(1), match.captured(2), match.captured(3)};
    const QRegularExpressionMatch itself = hostItself.match(trimmed);
    if (itself.hasMatch())
        return {itself.captured(1), {}, {}};
    return {trimmed, {}, {}};
}

QString cleanText(const QString &text)
{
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
    QList<Block> blocks;
    int pictures = 0;
    for (QTextBlock text = document.begin(); text.isValid(); text = text.next()) {
        Block block;
        if (const int level = text.blockFormat().headingLevel(); level > 0) {
            block.type = BlockType::Heading;
            block.level = std::min(level + 2, 3);
        } else if (QTextList *list = text.textList()) {
            const QTextListFormat::Style style = list->format().style();
            block.type = (style == QTextListFormat::ListDecimal ||
                          style == QTextListFormat::ListLowerAlpha ||
                          style == QTextListFormat::ListUpperAlpha ||
                          style == QTextListFormat::ListLowerRoman ||
                          style == QTextListFormat::ListUpperRoman)
                             ? BlockType::NumberedItem
                             : BlockType::BulletItem;
            block.level = std::max(1, list->format().indent());
        }
        for (auto it = text.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            if (format.isImageFormat()) {
                // A picture is a block of its own; the text around it goes on.
                const QString name = format.toImageFormat().name();
                if (std::optional<Image> image =
                        pictureOf(images.value(name), QSizeF(160, 200),
                                  QStringLiteral("note-%1.png").arg(++pictures))) {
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
    QSettings settings;
    ReportSettings result;
    result.title = settings.value(QStringLiteral("report/title"), result.title).toString();
    result.author = settings.value(QStringLiteral("report/author")).toString();
    result.company = settings.value(QStringLiteral("report/company")).toString();
    result.logoFile = settings.value(QStringLiteral("report/logo")).toString();
    result.includeScannerOutput =
        settings.value(QStringLiteral("report/includeScannerOutput"), true).toBool();
    result.pageSize = settings.value(QStringLiteral("report/pageSize")).toString() ==
                              QLatin1String("Letter")
                          ? PageSize::Letter
                          : PageSize::A4;
    result.wordTemplate = settings.value(QStringLiteral("report/wordTemplate")).toString();
    return result;
}

Document buildClientReport(const ReportInput &input, QString *problem)
{
    Build build(input);
    build.document.title = cleanText(input.settings.title);
    build.document.client = build.client;
    build.document.pageSize = input.settings.pageSize;

    addCover(build, problem);
    addContents(build);
    addExecutiveSummary(build);
    addFindingsOverview(build);
    addScope(build);
    addMethodology(build);
    addFindings(build);
    addAppendix(build);
    return build.document;
}

} // namespace report
