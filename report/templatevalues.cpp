/*
 * Builds the tree of named values that a report template is filled from, out of the same findings,
 * ratings, scope, notes and settings the built-in report uses. templateValues fills the
 * report-wide scope, makes one item per finding through findingItem (and hostItem for each host),
 * then groups those items by rating and adds scope, note, table, chart and chapter values.
 * Values::text, rich and list each set one name in a scope, and plainText gives every rich value a
 * plain form for places formatting cannot go. Across the calls, the figure counter is passed
 * through every findingItem in finding order and the anchor counter through the three note
 * sections, so numbers run through the whole report.
 */
#include "report/templatevalues.h"

#include "report/formattedtext.h"
#include "report/reportdata.h"
#include "report/reporttext.h"
#include "report/writersupport.h"

#include <QSet>

using namespace Qt::StringLiterals;

namespace report::templates {

namespace {

// Finding titles may contain this placeholder; the own lambda below swaps it for the cleaned
// client name.
const QString ClientPlaceholder = u"_client_"_s;

// Joins the spans' text with no separator, so two spans "Open" and " port" give "Open port"; an
// empty list gives an empty string.
QString spansText(const QList<report::Span> &spans)
{
    QString text;
    for (const report::Span &span : spans)
        text += span.text;
    return text;
}

// The names of a host entry's fields under `prefix`, made once.
struct HostNames
{
    // Built once through the static instances in findingItem and templateValues, so the dotted
    // names are not concatenated again for each host or scope line.
    explicit HostNames(const QString &prefix)
        : host(prefix + u".host"_s), port(prefix + u".port"_s), protocol(prefix + u".protocol"_s)
    {
    }
    const QString host, port, protocol;
};

// Splits the entry with splitHostEntry and stores its host, port and protocol as three text values
// under the prefixed names.
Values hostItem(const HostNames &names, const QString &entry)
{
    const report::HostEntry host = report::splitHostEntry(entry);
    Values item;
    item.text(names.host, host.host);
    item.text(names.port, host.port);
    item.text(names.protocol, host.protocol);
    return item;
}

// number is 1-based; section says whether the finding gets a section of its own; figure is
// advanced by figures() so attachment numbers continue from one finding to the next.
Values findingItem(const report::ReportFinding &finding, int number, bool section,
                   const QString &client, const report::ReportSettings &settings, bool statuses,
                   int *figure)
{
    const store::Issue &row = finding.row;
    // Cleans the text, then puts in the client name, and is used for the title only; the formatted
    // fields hand the client to the formatting functions instead.
    const auto own = [&client](const QString &text) {
        return report::cleanText(text).replace(ClientPlaceholder, client);
    };
    Values item;
    item.text(u"finding.number"_s, QString::number(number));
    item.text(u"finding.title"_s, own(row.title));
    item.text(u"finding.rating"_s, report::ratingText(finding));
    item.text(u"finding.section"_s, section ? u"yes"_s : QString());
    item.text(u"finding.score"_s, report::cleanText(row.score).trimmed());
    item.text(u"finding.score.text"_s, report::parts::overviewScore(row));
    report::Block badge;
    badge.spans << report::parts::badge(finding);
    item.rich(u"finding.badge"_s, {badge});
    // Both branches set the name, so the template always finds it; an empty list makes isSet false
    // and hides a block on it.
    if (const std::optional<report::Block> line = report::parts::scoreLine(row))
        item.rich(u"finding.scoreline"_s, {*line});
    else
        item.rich(u"finding.scoreline"_s, {});
    item.text(u"finding.hosts.count"_s,
              QString::number(report::parts::distinctHosts(finding.hosts)));
    item.text(u"finding.hosts.list"_s, report::parts::hostList(finding.hosts));
    item.rich(u"finding.references"_s,
              report::parts::references(row.references, settings.maxReferences));
    const bool output = settings.includeScannerOutput;
    // Evidence is used when scanner output is wanted and host-by-host items exist; otherwise the
    // whole additional info is used below, so at most one of the two is filled.
    item.rich(u"finding.evidence"_s,
              output && !finding.evidence.items.isEmpty()
                  ? report::parts::evidence(finding.evidence, settings.outputLines)
                  : QList<report::Block>());
    // Evidence is the output host by host: the output as a whole would say
    // the same again.
    item.rich(u"finding.output"_s,
              output && finding.evidence.items.isEmpty() && !row.additionalInfo.trimmed().isEmpty()
                  ? QList<report::Block>{report::parts::scannerOutput(row.additionalInfo,
                                                                        settings.outputLines)}
                  : QList<report::Block>());
    // An empty version means no CVSS version was found in the vector; then finding.cvss and
    // finding.cvss.vector are left empty too.
    const QString vector = report::cleanText(row.vector).trimmed();
    const QString version = report::cvssVersionOf(vector);
    item.text(u"finding.cvss"_s, version.isEmpty() ? QString() : u"CVSS %1"_s.arg(version));
    item.text(u"finding.cvss.version"_s, version);
    item.text(u"finding.cvss.vector"_s, version.isEmpty() ? QString() : vector);
    // Stores the plain form and the blocks from the same client-substituted text, so both forms
    // show the same words.
    const auto formatted = [&](const QString &name, const QString &text) {
        item.rich(name, report::formattedPlainText(text, client),
                  report::formattedBlocks(text, client));
    };
    formatted(u"finding.description"_s, row.description);
    formatted(u"finding.impact"_s, row.impact);
    formatted(u"finding.recommendation"_s, row.recommendation);

    QList<Values> hosts;
    static const HostNames hostNames(u"host"_s);
    hosts.reserve(finding.hosts.size());
    for (const QString &entry : finding.hosts)
        hosts << hostItem(hostNames, entry);
    item.list(u"hosts"_s, hosts);

    QList<Values> references;
    // Receives how many references fell past maxReferences; when there are any, one extra item
    // "and N more" with no url is appended.
    qsizetype more = 0;
    for (const QString &reference : report::clientReferences(report::cleanText(row.references),
                                                             settings.maxReferences, &more)) {
        Values reference_;
        reference_.text(u"reference.text"_s, reference);
        reference_.text(u"reference.url"_s,
                        report::isWebAddress(reference) ? reference : QString());
        references << reference_;
    }
    if (more > 0) {
        Values rest;
        rest.text(u"reference.text"_s, u"and %1 more"_s.arg(more));
        rest.text(u"reference.url"_s, QString());
        references << rest;
    }
    item.list(u"references"_s, references);

    // As the built-in report: evidence only where scanner output is wanted,
    // its first items, each cut after the lines the settings show.
    QList<Values> evidence;
    if (settings.includeScannerOutput) {
        // Keeps at most kEvidenceKept items, fewer if the finding has fewer.
        for (const store::Evidence &piece : finding.evidence.items.mid(0, report::kEvidenceKept)) {
            Values entry;
            entry.text(u"evidence.host"_s, report::cleanText(piece.host));
            // Each piece is cut after outputLines lines, and a line saying how many were left out
            // is added in their place.
            entry.text(u"evidence.text"_s,
                       report::cutLines(report::textLines(report::cleanText(piece.detail)),
                                        settings.outputLines, u"[\u2026 %1 more lines]"_s)
                           .join(u'\n'));
            evidence << entry;
        }
    }
    item.list(u"evidence"_s, evidence);

    // Empty when statuses are not shown, so a block on finding.status is hidden.
    item.text(u"finding.status"_s, statuses ? report::parts::statusLineText(finding.status) : QString());
    // The tester's evidence, numbered through the report as the built-in
    // report numbers it: only a finding with a section shows it.
    QList<Values> attachments;
    QList<report::Block> whole;
    if (section) {
        // Only findings with a section call figures(), so findings without one take no figure
        // numbers.
        for (const report::parts::Figure &figure_ : report::parts::figures(
                 finding.attachments, settings.outputLines,
                 report::writing::textWidthMm(settings.pageSize), figure)) {
            Values entry;
            entry.text(u"attachment.number"_s, QString::number(figure_.number));
            entry.text(u"attachment.caption"_s, figure_.caption);
            entry.text(u"attachment.kind"_s, figure_.kind == store::Attachment::Kind::Picture
                                                 ? u"picture"_s
                                                 : u"text"_s);
            // The picture or the box, without the caption the template places.
            entry.rich(u"attachment.content"_s, figure_.blocks.mid(0, figure_.blocks.size() - 1));
            attachments << entry;
            // The whole list keeps every block, captions included, for templates that place
            // finding.attachments in one go.
            whole << figure_.blocks;
        }
    }
    item.list(u"attachments"_s, attachments);
    item.rich(u"finding.attachments"_s, whole);
    return item;
}

} // namespace

// A list counts when it has items; text or rich values count when the text is not blank or there
// are blocks. Whitespace-only text is unset, while a rich value with empty text but one block,
// such as the contents, is set.
bool Value::isSet() const
{
    if (type == List)
        return !items.isEmpty();
    return !text.trimmed().isEmpty() || !blocks.isEmpty();
}

void Values::text(const QString &name, const QString &value)
{
    // operator[] adds the entry if the name is new, or reuses the existing one, so a later call
    // with the same name wins.
    Value &entry = values[name];
    entry.type = Value::Text;
    entry.text = value;
}

void Values::rich(const QString &name, const QList<report::Block> &blocks)
{
    // The plain form is derived from the blocks, following the rules of plainText.
    rich(name, plainText(blocks), blocks);
}

void Values::rich(const QString &name, const QString &plain, const QList<report::Block> &blocks)
{
    Value &entry = values[name];
    entry.type = Value::Rich;
    entry.text = plain;
    entry.blocks = blocks;
}

void Values::list(const QString &name, const QList<Values> &items)
{
    Value &entry = values[name];
    entry.type = Value::List;
    entry.items = items;
}

// One line per block in order, joined by newlines: a bullet with spans "a" and "b" gives "• ab", a
// table row with cells "x" and "y" gives "x\ty", a code block gives its code, and pictures,
// contents and page breaks give no line.
QString plainText(const QList<report::Block> &blocks)
{
    QStringList lines;
    for (const report::Block &block : blocks) {
        switch (block.type) {
        case report::BlockType::BulletItem:
            lines << u"\u2022 "_s + spansText(block.spans);
            break;
        case report::BlockType::Code:
            lines << block.code;
            break;
        case report::BlockType::Table:
            for (const QList<report::Cell> &row : block.table.rows) {
                QStringList cells;
                for (const report::Cell &cell : row)
                    cells << spansText(cell.spans);
                lines << cells.join(u'\t');
            }
            break;
        case report::BlockType::Picture:
        case report::BlockType::TableOfContents:
        case report::BlockType::PageBreak:
            break;
        default:
            lines << spansText(block.spans);
        }
    }
    return lines.join(u'\n');
}

Values templateValues(const report::ReportInput &input)
{
    // Cleaned once, then used for the client value and for every finding's text.
    const QString client = report::cleanText(input.data.clientName);
    const report::ReportSettings &settings = input.settings;
    const store::Engagement &engagement = input.engagement;
    // The findings come in report order; the first content.sectioned of them get sections, which
    // is what i < content.sectioned tests below.
    const report::ReportFindings content = report::reportFindings(input);
    const QList<report::ReportFinding> &findings = content.findings;

    Values values;
    values.text(u"title"_s, report::cleanText(settings.title));
    values.text(u"client"_s, client);
    values.text(u"date"_s, report::reportDate(input));
    values.text(u"author"_s, report::cleanText(settings.author));
    values.text(u"company"_s, report::cleanText(settings.company));
    values.text(u"engagement.client"_s, report::cleanText(engagement.client));
    values.text(u"engagement.contact"_s, report::cleanText(engagement.contact));
    values.text(u"engagement.start"_s, report::cleanText(engagement.start));
    values.text(u"engagement.end"_s, report::cleanText(engagement.end));
    values.text(u"engagement.testers"_s, report::cleanText(engagement.testers));
    values.text(u"engagement.version"_s, report::cleanText(engagement.version));
    values.text(u"engagement.date"_s, report::reportDate(input));
    values.text(u"engagement.marking"_s, report::cleanText(engagement.marking));
    values.text(u"engagement.period"_s, report::parts::testPeriod(engagement));
    values.text(u"lowest.rating"_s, settings.lowestSectionRating);
    values.text(u"summary.leftout"_s,
                report::parts::leftOutLine(content, settings.lowestSectionRating));
    // Set only when findings or left-out findings exist but none reached a section, so a template
    // can say why the section is empty.
    values.text(u"findings.none"_s,
                content.sectioned == 0 && findings.size() + content.leftOut > 0
                    ? u"No finding is rated %1 or higher."_s.arg(settings.lowestSectionRating)
                    : QString());
    values.text(u"listed.title"_s, report::parts::belowRatingsName(settings.lowestSectionRating));
    QList<report::Block> logo;
    // No logo file, or one that yields no picture, leaves logo as an empty list and unset.
    if (!settings.logoFile.isEmpty()) {
        if (std::optional<report::Block> picture = report::parts::logo(settings.logoFile, nullptr))
            logo << *picture;
    }
    values.rich(u"logo"_s, logo);

    const QStringList ratings = report::ratingNames();
    // One list per rating name, indexed by each finding's rank.
    QList<QList<Values>> byRating(ratings.size());
    QList<Values> findingItems;
    // Shared by every findingItem call, so attachment figures are numbered through the report in
    // finding order.
    int figure = 0;
    for (int i = 0; i < findings.size(); ++i) {
        const Values item = findingItem(findings.at(i), i + 1, i < content.sectioned, client,
                                        settings, content.statuses, &figure);
        findingItems << item;
        byRating[findings.at(i).rank] << item;
    }
    QList<Values> ratingItems;
    for (int r = 0; r < ratings.size(); ++r) {
        // A count is set for every rating, zero included, but a ratings item is made only for
        // ratings that have findings.
        values.text(u"counts."_s + ratings.at(r).toLower(), QString::number(byRating.at(r).size()));
        if (byRating.at(r).isEmpty())
            continue;
        Values rating;
        rating.text(u"rating.name"_s, ratings.at(r));
        rating.text(u"rating.count"_s, QString::number(byRating.at(r).size()));
        rating.list(u"findings"_s, byRating.at(r));
        ratingItems << rating;
    }
    values.text(u"counts.total"_s, QString::number(findings.size()));
    values.list(u"findings"_s, findingItems);
    values.list(u"ratings"_s, ratingItems);

    QList<Values> scope;
    QSet<QString> scopeHosts;
    // Blank lines are skipped; hosts.count counts distinct host parts, so two entries with the
    // same host count once.
    for (const QString &line : report::textLines(input.data.scope.value_or(QString()))) {
        if (line.trimmed().isEmpty())
            continue;
        const QString entry = report::cleanText(line);
        static const HostNames entryNames(u"entry"_s);
        scope << hostItem(entryNames, entry);
        scopeHosts.insert(report::splitHostEntry(entry).host);
    }
    values.list(u"scope"_s, scope);
    values.text(u"hosts.count"_s, QString::number(scopeHosts.size()));
    QStringList affected;
    for (const report::ReportFinding &finding : findings)
        affected << finding.hosts;
    // distinctHosts over the hosts of all findings together, so a host affected by several
    // findings counts once.
    values.text(u"hosts.affected"_s, QString::number(report::parts::distinctHosts(affected)));

    // Shared by the three note sections in this order, so their anchors do not clash.
    int anchors = 0;
    values.rich(u"summary"_s, report::noteBlocks(input.notes, report::NoteSection::ExecutiveSummary,
                                                 u"Executive Summary"_s, client, &anchors));
    values.rich(u"methodology"_s, report::noteBlocks(input.notes, report::NoteSection::Methodology,
                                                     u"Methodology"_s, client, &anchors));
    values.rich(u"appendix"_s, report::noteBlocks(input.notes, report::NoteSection::Appendix,
                                                  u"Appendix"_s, client, &anchors));

    report::Block overview;
    overview.type = report::BlockType::Table;
    overview.table = report::parts::overview(findings, client);
    values.rich(u"overview"_s, {overview});
    report::Block statuses;
    statuses.type = report::BlockType::Table;
    statuses.table = report::parts::statusCounts(findings);
    // The status table is built every time but is handed to the template only when statuses are
    // shown.
    values.rich(u"statuses"_s, content.statuses ? QList<report::Block>{statuses}
                                                : QList<report::Block>());

    QList<int> counts;
    QStringList chartLines;
    for (int r = 0; r < ratings.size(); ++r) {
        counts << int(byRating.at(r).size());
        chartLines << u"%1\t%2"_s.arg(ratings.at(r)).arg(byRating.at(r).size());
    }
    // The plain form lists every rating, including those with no findings, as "name\tcount", one
    // per line.
    values.rich(u"chart"_s, chartLines.join(u'\n'), {report::parts::chart(counts)});

    // Chapters numbered as the built-in report numbers them: the summary,
    // the overview and the scope, then those that are there.
    int chapter = 3;
    const auto number = [&chapter](bool there) {
        return there ? QString::number(++chapter) : QString();
    };
    // Relies on methodology and appendix already being set above, and on these four calls running
    // in this order, since each present chapter increments the counter.
    values.text(u"chapter.methodology"_s, number(values.values.value(u"methodology"_s).isSet()));
    values.text(u"chapter.findings"_s, number(true));
    values.text(u"chapter.appendix"_s, number(values.values.value(u"appendix"_s).isSet()));
    values.text(u"chapter.listed"_s, number(findings.size() > content.sectioned));
    report::Block contents;
    contents.type = report::BlockType::TableOfContents;
    // Empty plain text, but its one block makes the value set, so the filler can build the
    // contents from the filled headings.
    values.rich(u"contents"_s, QString(), {contents});
    return values;
}

} // namespace report::templates
