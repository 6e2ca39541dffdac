/*
 * Builds a two-sheet workbook (findings and summary) from the client report's findings and streams
 * it through a SheetWriter. makeWorkbook turns each report finding into a Finding with one HostRow
 * per host entry. It fills each entry's evidence from an optional lookup, sizes the columns and
 * builds the summary rows. writeWorkbook then emits the sheets in the writer's order: begin,
 * beginSheet, rows, endSheet, and finally finish. writeSpreadsheet opens the database only when
 * the report data says it is open, builds the workbook, releases the database and maps each
 * failure to an Outcome.
 */
#include "sheets/spreadsheet.h"

#include "report/clientreport.h"
#include "report/formattedtext.h"
#include "report/reporttext.h"
#include "sheets/celltext.h"
#include "store/database.h"
#include "store/evidence.h"

#include <QHash>
#include <QLocale>
#include <QMap>
#include <QSet>

#include <algorithm>
#include <climits>
#include <cmath>

namespace sheets {

namespace {

// Columns are as wide as their longest line, within these bounds; a longer
// text runs on in its cell and shows whole in the input line.
constexpr double kNarrowest = 6;
constexpr double kWidest = 60;

// A stored text of the finding, its formatting flattened: lists as lines
// ("• " and "1. "), tables as cells joined by " | ", links as their text and
// address.
QString flattened(const QString &text, const QString &client)
{
    // Formatting is flattened first and the result trimmed, so blank lines that formatting leaves
    // at either end do not reach the cell; client fills the placeholder inside the text.
    return cellText(report::formattedPlainText(report::cleanText(text), client).trimmed());
}

// Used for single-line fields (title, rating, vector, raw score), which get the same cleaning and
// trimming as flattened but no formatting pass.
QString plain(const QString &text)
{
    return cellText(report::cleanText(text).trimmed());
}

// The first line of an evidence text with anything in it.
QString firstLine(const QString &text)
{
    // Returns the line trimmed, and an empty string when the text is empty or every line is blank.
    for (const QString &line : report::textLines(text)) {
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    }
    return {};
}

// How many characters the longest line of a cell holds.
double cellWidth(const Cell &cell)
{
    // Counts characters per '\n'-separated line, with one extra for bold: bold "ab\ncdef" measures
    // 4 + 1 = 5.
    qsizetype longest = 0;
    for (const QStringView line : QStringView(cell.text).split(u'\n'))
        longest = std::max(longest, line.size());
    return double(longest) + (cell.bold ? 1 : 0);
}

void widen(QList<double> &widths, const Row &row)
{
    // Widths only grow and are capped at kWidest: a 10-character cell asks for 10 * 1.1 + 1 = 12,
    // a 100-character one gets 60. Cells past the last known column are ignored.
    for (qsizetype i = 0; i < row.size() && i < widths.size(); ++i)
        widths[i] = std::max(widths[i], std::min(kWidest, cellWidth(row.at(i)) * 1.1 + 1));
}

// Header titles are bold, so "Port" needs 4 + 1 + 3 = 8, above kNarrowest; a short title such as
// "Id" still gets 6.
QList<double> headerWidths(const Row &header)
{
    QList<double> widths;
    // Room for the filter button beside the title.
    for (const Cell &cell : header)
        widths << std::max(kNarrowest, cellWidth(cell) + 3);
    return widths;
}

Row headerRow(const QStringList &titles)
{
    Row row;
    for (const QString &title : titles) {
        // An empty title gives an Empty cell, since textCell picks the type from the text.
        Cell cell = textCell(title, true);
        cell.header = true;
        row << cell;
    }
    return row;
}

Cell ratingCell(const QString &text, int rank)
{
    // The rank travels with the cell so the writer can style the rating; the same rank indexes
    // report::ratingNames() in the summary.
    Cell cell = textCell(text, true);
    cell.rating = rank;
    return cell;
}

// A stored port as a number when it is one.
Cell portCell(const QString &port)
{
    bool ok = false;
    const int number = port.toInt(&ok);
    // "443" becomes the number 443, while "0", "70000" and "https" stay text, so only valid port
    // numbers sort numerically.
    return ok && number > 0 && number <= 65535 ? numberCell(number) : textCell(cellText(port));
}

Properties propertiesOf(const store::Engagement &engagement, const QString &client,
                        const QDateTime &written)
{
    Properties properties;
    // With no client, the title and comments name none; comments read like "Client: X; Test
    // period: Y; Marking: Z", skipping empty parts.
    properties.title = client.isEmpty() ? QStringLiteral("Findings")
                                        : QStringLiteral("Findings \u2014 ") + client;
    properties.subject = QStringLiteral("Penetration test findings");
    properties.author = report::cleanText(engagement.testers);
    properties.keywords = report::cleanText(engagement.marking);
    QStringList comments;
    if (!client.isEmpty())
        comments << QStringLiteral("Client: ") + client;
    if (const QString period = report::parts::testPeriod(engagement); !period.isEmpty())
        comments << QStringLiteral("Test period: ") + period;
    if (!properties.keywords.isEmpty())
        comments << QStringLiteral("Marking: ") + properties.keywords;
    properties.comments = comments.join(QStringLiteral("; "));
    for (const store::EngagementField &field : store::engagementFields()) {
        QString value = report::cleanText(engagement.*field.member).trimmed();
        // The client field always takes the client argument, so the report's placeholder name
        // never shows up as a custom property.
        if (field.key == QLatin1String("client"))
            value = client;
        if (!value.isEmpty())
            properties.custom.append({field.label, value});
    }
    properties.created = written;
    return properties;
}

// The summary: the engagement's details, the counts per rating (findings
// and host entries) and per host (findings of each rating).
QList<Row> summaryRows(const QList<Finding> &findings, const store::Engagement &engagement,
                       const QString &client, const QDateTime &written)
{
    QList<Row> rows;
    rows << Row{textCell(QStringLiteral("Findings summary"), true)};
    for (const store::EngagementField &field : store::engagementFields()) {
        QString value = report::cleanText(engagement.*field.member).trimmed();
        if (field.key == QLatin1String("client"))
            value = client;
        if (value.isEmpty())
            continue;
        // A date field becomes a date cell only when engagementDate parses it; otherwise its text
        // is kept.
        const QDate date = field.isDate ? store::engagementDate(value) : QDate();
        rows << Row{textCell(field.label, true), date.isValid() ? dateCell(date) : textCell(cellText(value))};
    }
    rows << Row{textCell(QStringLiteral("Written"), true), dateCell(written.date())};
    // An empty row is a spacer between the summary's blocks.
    rows << Row{};

    // Every rating the client report knows; None and Other only when a
    // finding has them.
    const QStringList names = report::ratingNames();
    // Both lists are indexed by rank, so every finding's rank must be a valid index into names.
    QList<int> findingCounts(names.size(), 0), entryCounts(names.size(), 0);
    QMap<QString, QList<int>> perHost; // host -> findings per rating
    for (const Finding &finding : findings) {
        ++findingCounts[finding.rank];
        // A finding without hosts counts as one entry, matching the single row written for it.
        entryCounts[finding.rank] += int(std::max<qsizetype>(1, finding.hosts.size()));
        // Hosts are deduplicated per finding: entries a:80 and a:443 add 2 host entries but count
        // one finding for host a.
        QSet<QString> hosts;
        for (const HostRow &host : finding.hosts)
            hosts.insert(host.host);
        for (const QString &host : std::as_const(hosts)) {
            QList<int> &counts = perHost[host];
            if (counts.isEmpty())
                counts = QList<int>(names.size(), 0);
            ++counts[finding.rank];
        }
    }
    QList<int> shown;
    for (int rank = 0; rank < names.size(); ++rank) {
        const QString &name = names.at(rank);
        // Hidden ranks have no findings and hence no entries, so the totals below still cover
        // every finding.
        if (findingCounts.at(rank) > 0 ||
            (name != QLatin1String("None") && name != QLatin1String("Other")))
            shown << rank;
    }

    rows << headerRow({QStringLiteral("Rating"), QStringLiteral("Findings"),
                       QStringLiteral("Host entries")});
    int allFindings = 0, allEntries = 0;
    for (const int rank : std::as_const(shown)) {
        rows << Row{ratingCell(names.at(rank), rank), numberCell(findingCounts.at(rank)),
                    numberCell(entryCounts.at(rank))};
        allFindings += findingCounts.at(rank);
        allEntries += entryCounts.at(rank);
    }
    rows << Row{textCell(QStringLiteral("Total"), true), numberCell(allFindings),
                numberCell(allEntries)};
    rows << Row{};

    QStringList titles{QStringLiteral("Host")};
    for (const int rank : std::as_const(shown))
        titles << names.at(rank);
    titles << QStringLiteral("Total");
    Row header = headerRow(titles);
    // Offset by one for the leading Host column; the rating lets these titles be styled like
    // rating cells.
    for (qsizetype i = 0; i < shown.size(); ++i)
        header[i + 1].rating = shown.at(i);
    rows << header;
    // QMap iterates in key order, so host rows come out sorted by host text.
    for (auto it = perHost.cbegin(); it != perHost.cend(); ++it) {
        Row row{textCell(cellText(it.key()))};
        int total = 0;
        for (const int rank : std::as_const(shown)) {
            row << numberCell(it.value().at(rank));
            total += it.value().at(rank);
        }
        row << numberCell(total);
        rows << row;
    }
    return rows;
}

} // namespace

Cell textCell(const QString &text, bool bold)
{
    Cell cell;
    // Empty text gives an Empty cell, not an empty Text cell.
    cell.type = text.isEmpty() ? CellType::Empty : CellType::Text;
    cell.text = text;
    cell.bold = bold;
    return cell;
}

Cell numberCell(double number, int decimals)
{
    Cell cell;
    cell.type = CellType::Number;
    cell.number = number;
    cell.decimals = decimals;
    // The shortest text that reads back as the same number.
    cell.text = number == std::trunc(number) && std::abs(number) < 1e15
                    ? QString::number(qint64(number))
                    : QString::number(number, 'g', QLocale::FloatingPointShortest);
    return cell;
}

Cell dateCell(const QDate &date)
{
    Cell cell;
    // An invalid date yields a default Cell with no date.
    if (!date.isValid())
        return cell;
    cell.type = CellType::Date;
    cell.date = date;
    cell.text = date.toString(Qt::ISODate);
    return cell;
}

QStringList findingColumns()
{
    // The order must match findingRow and the column indices used in makeWorkbook's measure calls
    // (5 host, 6 port, 7 protocol, 8 status, 9 status date, 14 evidence).
    return {QStringLiteral("Title"),        QStringLiteral("Rating"),
            QStringLiteral("Score"),        QStringLiteral("CVSS version"),
            QStringLiteral("CVSS vector"),  QStringLiteral("Host"),
            QStringLiteral("Port"),         QStringLiteral("Protocol"),
            QStringLiteral("Status"),       QStringLiteral("Status date"),
            QStringLiteral("Description"),  QStringLiteral("Impact"),
            QStringLiteral("Recommendation"), QStringLiteral("References"),
            QStringLiteral("Evidence")};
}

Row findingRow(const Finding &finding, qsizetype host)
{
    // Host -1 means the finding's own row: host fields stay empty and the finding's status and
    // date are used. Any other index must be within finding.hosts.
    const HostRow entry = host >= 0 ? finding.hosts.at(host) : HostRow{};
    const QString status = host >= 0 ? entry.status : finding.status;
    const QDate date = host >= 0 ? entry.statusDate : finding.statusDate;
    return {textCell(finding.title),
            ratingCell(finding.rating, finding.rank),
            finding.score ? numberCell(*finding.score, 1) : textCell(finding.scoreText),
            textCell(finding.version),
            textCell(finding.vector),
            textCell(entry.host),
            entry.port.isEmpty() ? Cell() : portCell(entry.port),
            textCell(entry.protocol),
            textCell(status),
            dateCell(date),
            textCell(finding.description),
            textCell(finding.impact),
            textCell(finding.recommendation),
            textCell(finding.references),
            textCell(entry.evidence)};
}

std::optional<Workbook> makeWorkbook(const report::ReportData &data,
                                     const store::Engagement &engagement,
                                     const QDateTime &written, const EvidenceLookup &evidence,
                                     QString *error)
{
    // The client report's findings and order: each title once, its first row.
    report::ReportInput input;
    input.data = data;
    const report::ReportFindings content = report::reportFindings(input);
    // The name for "_client_" in the texts (the placeholder itself while none
    // is given, as in the other reports); the properties and the summary
    // name no client then.
    const QString named = report::cleanText(data.clientName);
    // named keeps the placeholder for filling texts, while client is empty in that case so
    // properties and summary leave it out.
    const QString client = data.clientName == QLatin1String("_client_") ? QString() : named;

    Workbook workbook;
    for (const report::ReportFinding &given : content.findings) {
        const store::Issue &row = given.row;
        Finding finding;
        finding.title = plain(row.title);
        finding.rank = given.rank;
        finding.rating = plain(report::ratingText(given));
        finding.vector = plain(row.vector);
        finding.version = report::cvssVersionOf(report::cleanText(row.vector));
        bool ok = false;
        const double score = report::cleanText(row.score).trimmed().toDouble(&ok);
        // A scanner's own figure without a CVSS vector is no score (as in
        // the client report), but it is kept as text.
        if (ok && !finding.version.isEmpty() && std::isfinite(score))
            finding.score = score;
        else
            finding.scoreText = plain(row.score);
        finding.description = flattened(row.description, named);
        finding.impact = flattened(row.impact, named);
        finding.recommendation = flattened(row.recommendation, named);
        finding.references =
            cellText(report::clientReferences(report::cleanText(row.references), INT_MAX)
                         .join(QLatin1Char('\n')));
        finding.status = report::statusText(given.status.status);
        finding.statusDate = given.status.date;

        QHash<QString, QString> firstLines;
        // Evidence is read only when a lookup exists and the finding has hosts; a failed read
        // aborts the whole workbook.
        if (evidence && !given.hosts.isEmpty()) {
            std::optional<QHash<QString, QString>> read = evidence(row.title, error);
            if (!read)
                return std::nullopt;
            firstLines = std::move(*read);
        }
        QHash<QString, store::StatusEntry> statuses;
        // Statuses are keyed by cleaned, trimmed host text but looked up by the raw entry, so an
        // entry matches only when it already is in that form.
        for (const store::StatusEntry &entry : given.hostStatuses)
            statuses.insert(report::cleanText(entry.host.trimmed()), entry);
        for (const QString &entry : given.hosts) {
            const report::HostEntry parts = report::splitHostEntry(entry);
            HostRow host;
            host.host = cellText(parts.host);
            host.port = parts.port;
            host.protocol = cellText(parts.protocol);
            const auto status = statuses.constFind(entry);
            // An entry without its own status inherits the finding's status and date.
            host.status = status == statuses.cend() ? finding.status
                                                     : report::statusText(status->status);
            host.statusDate = status == statuses.cend() ? finding.statusDate : status->date;
            // firstLines is keyed by the raw entry; a missing key gives an empty string, so the
            // evidence cell stays empty.
            host.evidence = cellText(firstLine(report::cleanText(firstLines.value(entry))));
            finding.hosts.append(std::move(host));
        }
        // Counts the rows writeWorkbook will emit for this finding: one per host, or one when
        // there are none.
        workbook.findingRows += std::max<qsizetype>(1, finding.hosts.size());
        workbook.findings.append(std::move(finding));
    }

    workbook.properties = propertiesOf(engagement, client, written);
    workbook.findingsSheet.name = QStringLiteral("Findings");
    workbook.findingsSheet.headerRow = true;
    // Widths start from the header titles, so a column is never narrower than its title plus the
    // filter button.
    workbook.findingsSheet.widths = headerWidths(headerRow(findingColumns()));
    // The finding's own texts are measured once, its host entries' each
    // (host, port, protocol, status and evidence: the date is as wide as
    // the first row's).
    QList<double> &widths = workbook.findingsSheet.widths;
    auto measure = [&widths](qsizetype column, const QString &text) {
        Cell cell;
        cell.text = text;
        widths[column] = std::max(widths[column], std::min(kWidest, cellWidth(cell) * 1.1 + 1));
    };
    for (const Finding &finding : std::as_const(workbook.findings)) {
        // The first row is measured whole through findingRow; later host rows only add their
        // per-host columns, since the finding-wide texts repeat unchanged.
        widen(widths, findingRow(finding, finding.hosts.isEmpty() ? -1 : 0));
        for (qsizetype host = 1; host < finding.hosts.size(); ++host) {
            const HostRow &entry = finding.hosts.at(host);
            measure(5, entry.host);
            measure(6, entry.port);
            measure(7, entry.protocol);
            measure(8, entry.status);
            measure(9, entry.statusDate.isValid() ? QStringLiteral("0000-00-00") : QString());
            measure(14, entry.evidence);
        }
    }
    workbook.summary = summaryRows(workbook.findings, engagement, client, written);
    workbook.summarySheet.name = QStringLiteral("Summary");
    qsizetype columns = 0;
    for (const Row &row : std::as_const(workbook.summary))
        columns = std::max(columns, row.size());
    // Summary columns start at kNarrowest + 4 = 10 and widen to their longest cell.
    workbook.summarySheet.widths = QList<double>(columns, kNarrowest + 4);
    for (const Row &row : std::as_const(workbook.summary))
        widen(workbook.summarySheet.widths, row);
    return workbook;
}

bool writeWorkbook(const Workbook &workbook, SheetWriter &writer, QString *error,
                   const Progress &progress)
{
    // Copies the writer's own message, so *error always says why a step stopped.
    auto failed = [&]() {
        *error = writer.error();
        return false;
    };
    // The sheet list order fixes the indices: 0 is Findings and 1 is Summary.
    if (!writer.begin(workbook.properties, {workbook.findingsSheet, workbook.summarySheet}))
        return failed();
    if (!writer.beginSheet(0) || !writer.row(headerRow(findingColumns())))
        return failed();
    const qint64 total = workbook.findings.size();
    qint64 done = 0;
    for (const Finding &finding : workbook.findings) {
        // Progress is asked before each finding with the count done so far; returning false stops
        // writing with the text "Cancelled", which writeSpreadsheet turns into Outcome::Cancelled.
        if (progress && !progress(done, total)) {
            *error = QStringLiteral("Cancelled");
            return false;
        }
        // A finding without hosts still gets one row, built with index -1.
        if (finding.hosts.isEmpty() && !writer.row(findingRow(finding, -1)))
            return failed();
        for (qsizetype host = 0; host < finding.hosts.size(); ++host) {
            if (!writer.row(findingRow(finding, host)))
                return failed();
        }
        ++done;
    }
    if (!writer.endSheet() || !writer.beginSheet(1))
        return failed();
    for (const Row &row : workbook.summary) {
        if (!writer.row(row))
            return failed();
    }
    // endSheet must close the summary before finish, as with the findings sheet above.
    if (!writer.endSheet() || !writer.finish())
        return failed();
    return true;
}

Outcome writeSpreadsheet(Format format, const report::ReportData &data,
                      const QString &databasePath, const QDateTime &written,
                      const QString &file, QString *error, const Progress &progress)
{
    store::Engagement engagement;
    std::optional<store::Connection> connection;
    // Without an open database the engagement stays default-constructed and no evidence lookup is
    // made, so evidence cells stay empty.
    if (data.databaseOpen) {
        connection.emplace(databasePath);
        if (!connection->isOpen()) {
            *error = databasePath + QStringLiteral(": cannot be opened");
            return Outcome::Unreadable;
        }
        std::optional<store::Engagement> read =
            store::loadEngagement(connection->database(), error);
        if (!read)
            return Outcome::Unreadable;
        engagement = std::move(*read);
    }
    EvidenceLookup evidence;
    std::unique_ptr<store::EvidenceRows> rows;
    if (connection) {
        rows = std::make_unique<store::EvidenceRows>(connection->database(),
                                                     store::FindingTable::Selected);
        // The lambda holds rows by reference, which stays valid because rows is reset only after
        // makeWorkbook returns.
        evidence = [&rows](const QString &title, QString *why) {
            return rows->firstOfHosts(title, 4000, why);
        };
    }
    std::optional<Workbook> workbook = makeWorkbook(data, engagement, written, evidence, error);
    // The evidence rows go before the connection they were built on, and both are released before
    // the file is written.
    rows.reset();
    connection.reset();
    if (!workbook)
        return Outcome::Unreadable;
    const std::unique_ptr<SheetWriter> writer = writerFor(format, file);
    if (writeWorkbook(*workbook, *writer, error, progress))
        return Outcome::Written;
    // A cancellation is told apart from a write failure only by the error text that writeWorkbook
    // set.
    return *error == QLatin1String("Cancelled") ? Outcome::Cancelled : Outcome::Failed;
}

} // namespace sheets
