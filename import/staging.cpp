// Staging parsed findings into table import. A parse runs inside one
// transaction on a private connection and keeps an index of the titles it has
// seen with their host lists, so that merging one more host costs the same
// however large the scan: no read, no re-split of the list, and the grown host
// lists are written once when the parse ends.
#include "import/staging.h"
#include "store/attachments.h"

#include "import/ratings.h"

#include "store/database.h"
#include "base/logging.h"

#include <QFile>
#include <QUrl>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace import {

bool HostEntries::exactContains(const QString &line, const QString &hostList)
{
    if (!m_exact) {
        for (const QString &listed : hostList.split(QLatin1Char('\n'))) {
            if (!listed.isEmpty())
                m_lines.insert(listed);
        }
        m_exact = true;
    }
    return m_lines.contains(line);
}

bool HostEntries::contains(const QString &line, const QString &hostList)
{
    if (line.isEmpty())
        return m_hasEmpty;
    return m_hashes.contains(qHash(line)) && exactContains(line, hostList);
}

bool HostEntries::insert(const QString &line, const QString &hostList)
{
    if (line.isEmpty()) {
        const bool added = !m_hasEmpty;
        m_hasEmpty = true;
        return added;
    }
    const size_t hash = qHash(line);
    const qsizetype before = m_hashes.size();
    m_hashes.insert(hash);
    if (m_hashes.size() == before && exactContains(line, hostList))
        return false;
    if (m_exact)
        m_lines.insert(line);
    return true;
}

void HostEntries::add(const QString &line)
{
    if (line.isEmpty()) {
        m_hasEmpty = true;
        return;
    }
    m_hashes.insert(qHash(line));
    // An entry of several lines is never a line of the list: keep it as is.
    if (m_exact || line.contains(QLatin1Char('\n')))
        m_lines.insert(line);
}

bool hostEntryPresent(HostEntries &entries, const QString &hostList, const QString &hostEntry)
{
    if (!hostEntry.contains(QLatin1Char('\n')))
        return hostEntry.isEmpty() || entries.contains(hostEntry, hostList);
    const QStringList lines = hostEntry.split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.isEmpty() && !entries.contains(line, hostList))
            return false;
    }
    return true;
}

Finding withEmptyTexts(const Finding &finding)
{
    Finding result = finding;
    for (QString *text : {&result.title, &result.description, &result.recommendation,
                          &result.references, &result.severity, &result.score, &result.vector,
                          &result.hosts, &result.additionalInfo, &result.impact}) {
        if (text->isNull())
            *text = QLatin1String("");
    }
    return result;
}

namespace {

const QString kStagingConnection = QStringLiteral("tessivar-staging");
// Evidence rows a parse writes with the title index kept up; past them, the
// index is made again once at the end (a small parse into a folder with much
// evidence would otherwise pay for indexing all of it).
constexpr qint64 kIndexDeferredAfter = 2000;

void addEntries(HostEntries &entries, const QString &hostEntry)
{
    if (!hostEntry.contains(QLatin1Char('\n'))) {
        entries.add(hostEntry);
        return;
    }
    for (const QString &line : hostEntry.split(QLatin1Char('\n')))
        entries.add(line);
}

// The row of a title staged before this parse began, read once.
StagedRow &rowOf(Staging &staging, const QString &title)
{
    auto it = staging.rows.find(title);
    if (it != staging.rows.end())
        return it.value();
    StagedRow row;
    if (staging.open) {
        QString error;
        if (const std::optional<store::Issue> stored = staging.table->hostsOf(title, &error)) {
            row.exists = true;
            row.affips = stored->hosts;
            row.addlinfo = stored->additionalInfo;
            row.severity = stored->severity;
            row.score = stored->score;
            row.vector = stored->vector;
            addEntries(row.entries, row.affips);
        } else if (!error.isEmpty() && staging.error.isEmpty()) {
            // A staged row that could not be read is no missing one: the
            // parse is not kept (see endStaging).
            staging.error = error;
        }
    }
    return staging.rows.insert(title, row).value();
}

void markDirty(Staging &staging, StagedRow &row, const QString &title)
{
    if (!row.dirty) {
        row.dirty = true;
        staging.dirtyTitles << title;
    }
}

} // namespace

std::shared_ptr<Staging> beginStaging(const QString &dbPath, const QStringList &titles)
{
    auto staging = std::make_shared<Staging>();
    staging->titlesBefore = titles;
    staging->known = QSet<QString>(titles.begin(), titles.end());
    staging->connectionName = kStagingConnection;
    staging->db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), staging->connectionName);
    staging->db.setDatabaseName(dbPath);
    staging->open = staging->db.open() && staging->db.transaction();
    if (staging->open) {
        staging->table = std::make_unique<store::StagedFindings>(staging->db);
        staging->evidence =
            std::make_unique<store::EvidenceRows>(staging->db, store::FindingTable::Import);
        staging->scannerIds =
            std::make_unique<store::ScannerIdRows>(staging->db, store::FindingTable::Import);
        // A scan writes an evidence row for nearly every item; kept up item
        // by item, the title index would have its pages written out and
        // read back for most of them. When no staged title has evidence to
        // read during the parse, a large parse makes the index once at its end.
        staging->evidenceBefore = staging->evidence->hasItems() != 0;
        if (!staging->evidenceBefore)
            staging->evidence->deferTitleIndexAfter(kIndexDeferredAfter);
    }
    else
        staging->error = staging->db.lastError().text();
    return staging;
}

bool endStaging(std::shared_ptr<Staging> &staging, bool keep, QStringList &titles, QString *error)
{
    if (!staging)
        return false;
    bool kept = keep && staging->error.isEmpty();
    if (staging->open) {
        if (kept) {
            store::StagedFindings &table = *staging->table;
            // Each update finds its rows by title. Without an index that is a
            // pass over the whole table per title; one made for these updates
            // and dropped before the commit leaves the schema as it was.
            const bool indexed = staging->dirtyTitles.size() > 1 && table.createTitleIndex();
            for (const QString &title : std::as_const(staging->dirtyTitles)) {
                const StagedRow &row = *staging->rows.constFind(title);
                if (row.writeScore)
                    table.setScore(title, row.severity, row.score, row.vector);
                if (row.writeAddlinfo)
                    table.setHostsAndInfo(title, row.affips, row.addlinfo);
                else
                    table.setHosts(title, row.affips);
            }
            if (indexed && !table.dropTitleIndex())
                qCDebug(lcTessivar).noquote() << "staging: " + table.lastError();
            // Evidence without its index would be read by a scan for every title.
            if (!staging->evidence->finishInserts())
                staging->error = staging->evidence->lastError();
            // No statement of the parse may stay open over the commit.
            staging->table.reset();
            staging->evidence.reset();
            staging->scannerIds.reset();
            kept = staging->error.isEmpty() && staging->db.commit();
            if (!kept) {
                if (staging->error.isEmpty())
                    staging->error = staging->db.lastError().text();
                qCDebug(lcTessivar).noquote() << "staging: " + staging->error;
                staging->db.rollback();
            }
        } else {
            staging->db.rollback();
        }
    } else {
        kept = false;
    }
    staging->table.reset();
    staging->evidence.reset();
    staging->scannerIds.reset();
    staging->db.close();
    // Rows that were not kept take their titles with them, so the list and the
    // table stay in step. A parse without a database lists its titles all the
    // same (the window has always done so).
    if (!kept && (keep == false || staging->open))
        titles = staging->titlesBefore;
    if (error)
        *error = staging->error;
    const QString name = staging->connectionName;
    staging->db = QSqlDatabase();
    staging.reset();
    QSqlDatabase::removeDatabase(name);
    return kept;
}

namespace {

// The number of non-empty lines, counted without splitting the text.
int lineCount(const QString &hostEntry)
{
    int lines = 0;
    bool inLine = false;
    for (const QChar c : hostEntry) {
        if (c == QLatin1Char('\n')) {
            inLine = false;
        } else if (!inLine) {
            inLine = true;
            ++lines;
        }
    }
    return lines;
}

size_t evidenceHash(const QString &host, const QString &detail)
{
    return qHashMulti(qGlobalQHashSeed(), host, detail);
}

// The finding's evidence items that its title has not had yet. A title staged
// before this parse has its pairs read once, the first time it gets any.
void stageEvidence(Staging &s, const QString &title, const Finding &finding)
{
    if (finding.evidence.isEmpty() || !s.open || !s.error.isEmpty())
        return;
    auto seen = s.evidenceSeen.find(title);
    if (seen == s.evidenceSeen.end() && !s.evidenceBefore)
        seen = s.evidenceSeen.insert(title, {});
    if (seen == s.evidenceSeen.end()) {
        QSet<size_t> hashes;
        QString error;
        const std::optional<store::EvidenceList> stored = s.evidence->of(title, -1, &error);
        if (!stored) {
            s.error = error;
            return;
        }
        for (const store::Evidence &item : stored->items)
            hashes.insert(evidenceHash(item.host, item.detail));
        seen = s.evidenceSeen.insert(title, hashes);
    }
    for (const EvidenceItem &item : finding.evidence) {
        const QString &host = item.host.isEmpty() ? finding.hosts : item.host;
        const qsizetype before = seen->size();
        seen->insert(evidenceHash(host, item.detail));
        if (seen->size() == before)
            continue;
        if (!s.evidence->insert(title, host, item.detail)) {
            // Rows without their evidence are not kept (see endStaging).
            s.error = s.evidence->lastError();
            qCDebug(lcTessivar).noquote() << "staging: " + s.error;
            return;
        }
    }
}

// The finding's scanner id for its title, once per parse; the table keeps
// each id of a title once across parses.
void stageScannerId(Staging &s, const QString &title, const Finding &finding)
{
    if (finding.scannerId.isEmpty() || !s.open || !s.error.isEmpty())
        return;
    QSet<QString> &seen = s.scannerIdsSeen[title];
    const qsizetype before = seen.size();
    seen.insert(finding.scanner + QLatin1Char('\n') + finding.scannerId);
    if (seen.size() == before)
        return;
    if (!s.scannerIds->insert(title, {finding.scanner, finding.scannerId})) {
        // Rows without their ids are not kept (see endStaging).
        s.error = s.scannerIds->lastError();
        qCDebug(lcTessivar).noquote() << "staging: " + s.error;
    }
}

// The finding's attachments that its title does not hold yet. A failed write
// fails the parse, as evidence does: rows are not kept without them.
void stageAttachments(Staging &s, const QString &title, const Finding &finding)
{
    if (finding.attachments.isEmpty() || !s.open || !s.error.isEmpty())
        return;
    store::AttachmentRows attachments(s.db, store::FindingTable::Import);
    if (!attachments.addMissing(title, finding.attachments)) {
        s.error = attachments.lastError();
        qCDebug(lcTessivar).noquote() << "staging: " + s.error;
    }
}

// The hosts of a finding's entry, which the file covers.
void addScannedHosts(Staging &s, const QString &hostEntry)
{
    // Findings come host by host: most repeat the entry before them.
    if (hostEntry.isEmpty() || hostEntry == s.lastHostEntry)
        return;
    s.lastHostEntry = hostEntry;
    if (!hostEntry.contains(QLatin1Char('\n'))) {
        addScannedHost(s, scannedHostOf(hostEntry));
        return;
    }
    for (const QString &line : hostEntry.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        addScannedHost(s, scannedHostOf(line));
}

// stageFinding for a title not yet on the import title list: inserts its row.
void stageNewTitle(Staging &s, QStringList &titles, const Finding &given,
                   const StageVariant &variant)
{
    // A null text would be bound as SQL NULL, and table import takes no NULL
    // title: a finding with a null title would be listed but never staged.
    // Null texts are staged as empty ones.
    const Finding finding = withEmptyTexts(given);
    const QString &title = finding.title;
    titles << title;
    s.known.insert(title);
    if (!s.open)
        return;
    const bool ok = s.table->insert(
        store::Issue{title, finding.description, finding.recommendation, finding.references,
                     finding.severity, finding.score, finding.vector, finding.hosts,
                     finding.additionalInfo, finding.impact},
        variant.withAdditionalInfo);
    const QString error = ok ? QString() : s.table->lastError();
    if (variant.insertTrace == StageVariant::InsertTrace::Plain)
        qCDebug(lcTessivar).noquote() << "insert: " + error;
    else if (variant.insertTrace == StageVariant::InsertTrace::Quoted)
        qCDebug(lcTessivar).noquote() << "insert: \"" + error + "\"";

    StagedRow row;
    row.known = true;
    row.exists = ok;
    if (ok) {
        row.affips = finding.hosts;
        row.addlinfo = variant.withAdditionalInfo ? finding.additionalInfo : QString();
        row.severity = finding.severity;
        row.score = finding.score;
        row.vector = finding.vector;
        addEntries(row.entries, finding.hosts);
        ++s.stagedTitles;
        s.stagedHosts += lineCount(finding.hosts);
        // A new row has no evidence yet: nothing to read.
        s.evidenceSeen.insert(title, {});
    }
    s.rows.insert(title, row);
    if (ok) {
        stageEvidence(s, title, finding);
        stageScannerId(s, title, finding);
        stageAttachments(s, title, finding);
    }
}

} // namespace

void stageFinding(Staging &s, QStringList &titles, const Finding &finding,
                  const StageVariant &variant)
{
    // A new title's row is inserted with its null texts made empty; merging
    // reads only the title, looked up as that empty text, and the host entry,
    // where null and empty agree.
    static const QString emptyTitle = QLatin1String("");
    // A host is covered by the scan whatever was found on it.
    addScannedHosts(s, finding.hosts);
    s.notices << finding.attachmentProblems;
    if (finding.falsePositive) {
        ++s.falsePositives;
        return;
    }
    const QString &title = finding.title.isNull() ? emptyTitle : finding.title;

    // Most findings repeat a title already staged in this parse: one lookup
    // finds its row.
    const auto it = s.rows.find(title);
    StagedRow *found = it == s.rows.end() ? nullptr : &it.value();
    if (!found || !found->known) {
        if (!s.known.contains(title)) {
            stageNewTitle(s, titles, finding, variant);
            return;
        }
        if (!s.open)
            return;
        found = &rowOf(s, title);
        found->known = true;
    }
    StagedRow &row = *found;
    // Without a row the merge would read empty values and update nothing.
    if (!row.exists)
        return;
    if (severityRank(finding.severity) > severityRank(row.severity)) {
        row.severity = finding.severity;
        row.score = finding.score;
        row.vector = finding.vector;
        row.writeScore = true;
        markDirty(s, row, title);
    }
    // Evidence comes along also for a host entry that is listed already.
    stageEvidence(s, title, finding);
    stageScannerId(s, title, finding);
    stageAttachments(s, title, finding);
    const QString &entry = finding.hosts;
    if (variant.skipPresentHosts && !entry.isEmpty() && !entry.contains(QLatin1Char('\n'))) {
        // One line: adding it to the set tells whether it was there.
        if (!row.entries.insert(entry, row.affips))
            return;
    } else {
        if (variant.skipPresentHosts && hostEntryPresent(row.entries, row.affips, entry))
            return;
        addEntries(row.entries, entry);
    }
    row.affips += QLatin1Char('\n');
    row.affips += entry;
    s.stagedHosts += lineCount(entry);
    if (variant.withAdditionalInfo)
        row.writeAddlinfo = true;
    markDirty(s, row, title);
}

QString scannedHostOf(const QString &hostEntry)
{
    QString entry = hostEntry.trimmed();
    const qsizetype port = entry.indexOf(QLatin1String(" :"));
    if (port >= 0)
        return entry.left(port).trimmed().toLower();
    const qsizetype scheme = entry.indexOf(QLatin1String("://"));
    if (scheme > 0) {
        const QString host = QUrl(entry).host();
        if (!host.isEmpty())
            return host.toLower();
    }
    const qsizetype space = entry.indexOf(QLatin1Char(' '));
    return (space < 0 ? entry : entry.left(space)).toLower();
}

void addScannedHost(Staging &s, const QString &host)
{
    if (!host.isEmpty())
        s.scannedHosts.insert(host.toLower());
}

void appendStagedHost(Staging &s, const QString &title, const QString &hostEntry)
{
    if (!s.open)
        return;
    addScannedHosts(s, hostEntry);
    StagedRow &row = rowOf(s, title);
    if (!row.exists || row.entries.contains(hostEntry, row.affips))
        return;
    row.affips = row.affips.isEmpty() ? hostEntry : row.affips + QLatin1Char('\n') + hostEntry;
    row.entries.add(hostEntry);
    s.stagedHosts += lineCount(hostEntry);
    markDirty(s, row, title);
}

} // namespace import
