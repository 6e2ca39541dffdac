/*
 * Reads and changes the finding rows of the two working tables of issues.db, selected and import,
 * through FindingRows. One-off statements run on the shared m_query after query() resets the error
 * state, while five frequent statements are prepared once per kind into m_kept and reused.
 * lastError reports whichever of these ran last, unless a message of the class's own is set.
 * Whether the table has an impact column is looked up once and decides both the kept statements'
 * column lists and whether an impact text can be written. Renames, removals and clears go through
 * withEvidence, so evidence, scanner ids, attachments and, for selected, statuses change in the
 * same transaction as the rows.
 */
#include "store/workingtables.h"

#include "store/attachments.h"
#include "store/database.h"
#include "store/evidence.h"
#include "store/findingstatus.h"
#include "store/scannerids.h"
#include "base/logging.h"

#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

namespace store {

QString tableName(FindingTable table)
{
    // Any value other than Selected names the import table.
    return table == FindingTable::Selected ? QStringLiteral("selected") : QStringLiteral("import");
}

std::optional<FindingTable> findingTable(const QString &name)
{
    // The inverse of tableName: "selected" or "import" give their table, and any other name,
    // including one differing only in case, gives nothing.
    for (FindingTable table : {FindingTable::Selected, FindingTable::Import}) {
        if (name == tableName(table))
            return table;
    }
    return std::nullopt;
}

Issue issueOf(const QSqlQuery &query)
{
    // Reads a row of SELECT * by position, so the table's columns must come in the order title,
    // descp, recomm, refern, severity, cvssval, cvssstr, affips, addlinfo, impact that the Issue
    // fields follow.
    return Issue{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                 query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                 query.value(6).toString(), query.value(7).toString(), query.value(8).toString(),
                 // Invalid, hence empty, in a table made before the column.
                 query.value(9).toString()};
}

namespace {

// A column's text, never null: the driver binds a null QString as SQL NULL,
// and the tables' columns hold texts, empty when there is nothing.
QString textOf(const QVariant &value)
{
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

FindingRows::FindingRows(const QSqlDatabase &db, FindingTable table)
    : m_db(db), m_table(table), m_query(db)
{
    // Forward only: results are read once from front to back, so the driver need not keep earlier
    // rows.
    m_query.setForwardOnly(true);
}

QSqlQuery &FindingRows::query()
{
    // Marks the shared query as the last one used and drops any message of the class's own, so
    // lastError then reports this statement's failure.
    m_last = -1;
    m_ownError.clear();
    return m_query;
}

QString FindingRows::lastError() const
{
    if (!m_ownError.isEmpty())
        return m_ownError;
    // A message set by refuseImpact or withEvidence wins; otherwise m_last picks the kept
    // statement that ran last, or the shared query when it is -1.
    return (m_last < 0 ? m_query : *m_kept[std::size_t(m_last)]).lastError().text();
}

QString FindingRows::keptStatement(Kept kept) const
{
    const QString table = tableName(m_table);
    // The impact, when the table has its column, is the last value bound.
    const QString impact = m_hasImpact.value_or(true) ? QStringLiteral(", impact") : QString();
    const QString impactValue = impact.isEmpty() ? QString() : QStringLiteral(", ?");
    // For example, for import with an impact column, Insert gives ten columns and ten ? marks, and
    // InsertWithoutInfo leaves out addlinfo and one mark.
    switch (kept) {
    case Kept::Insert:
        return QStringLiteral("INSERT INTO %1 (title, descp, recomm, refern, severity, cvssval, "
                              "cvssstr, affips, addlinfo%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?%3)")
            .arg(table, impact, impactValue);
    case Kept::InsertWithoutInfo:
        return QStringLiteral("INSERT INTO %1 (title, descp, recomm, refern, severity, cvssval, "
                              "cvssstr, affips%2) VALUES (?, ?, ?, ?, ?, ?, ?, ?%3)")
            .arg(table, impact, impactValue);
    case Kept::HostsOf:
        return QStringLiteral("SELECT affips, addlinfo, severity, cvssval, cvssstr FROM %1 WHERE title = ?")
            .arg(table);
    case Kept::SetHosts:
        return QStringLiteral("UPDATE %1 SET affips=? WHERE title=?").arg(table);
    case Kept::SetHostsAndInfo:
        return QStringLiteral("UPDATE %1 SET affips=?, addlinfo=? WHERE title=?").arg(table);
    }
    return QString();
}

bool FindingRows::runKept(Kept kept, const QVariantList &values)
{
    // Kept values index m_kept and m_prepared directly, so every Kept value must stay within their
    // size.
    const std::size_t index = std::size_t(kept);
    if (!m_kept[index]) {
        m_kept[index].emplace(m_db);
        m_kept[index]->setForwardOnly(true);
    }
    QSqlQuery &statement = *m_kept[index];
    // Recorded before preparing, so lastError reports this statement even when the prepare fails.
    m_last = int(index);
    m_ownError.clear();
    // A statement that could not be prepared (no such table yet) is tried
    // again on the next call, and fails with the driver's text each time.
    if (!m_prepared[index])
        m_prepared[index] = statement.prepare(keptStatement(kept));
    if (!m_prepared[index])
        return false;
    // Values bind by position in the order of keptStatement's ? marks: for the updates the SET
    // values come first and the title last.
    for (int i = 0; i < values.size(); ++i)
        statement.bindValue(i, values.at(i));
    return statement.exec();
}

std::optional<QStringList> FindingRows::readTitles(QString *error)
{
    QStringList titles;
    // Each row adds its first column; the callback never asks to stop early.
    if (!store::readRows(m_query, [&]() {
            titles << m_query.value(0).toString();
            return true;
        })) {
        // m_readStopped marks a statement that ran but whose rows could not all be read, as
        // against one that never ran.
        m_readStopped = true;
        if (error)
            *error = store::readError(m_query);
        return std::nullopt;
    }
    // Releases the result, so the statement holds no read on the table.
    m_query.finish();
    return titles;
}

std::optional<QStringList> FindingRows::titles(QString *error)
{
    m_readStopped = false;
    if (!exec(query(), QStringLiteral("SELECT title FROM ") + tableName(m_table))) {
        if (error)
            *error = lastError();
        return std::nullopt;
    }
    return readTitles(error);
}

std::optional<qint64> FindingRows::count(QString *error)
{
    m_readStopped = false;
    const bool ran = exec(query(), QStringLiteral("SELECT count(*) FROM ") + tableName(m_table));
    // A count query yields one row, so a missing row means the read failed; m_readStopped is set
    // only when the statement itself ran.
    if (!ran || !m_query.next()) {
        m_readStopped = ran;
        if (error)
            *error = store::readError(m_query);
        return std::nullopt;
    }
    const qint64 rows = m_query.value(0).toLongLong();
    m_query.finish();
    return rows;
}

std::optional<QList<Issue>> FindingRows::rows(const QString &title, bool firstOnly, QString *error)
{
    QList<Issue> found;
    m_readStopped = false;
    const bool ran =
        exec(query(), QStringLiteral("SELECT * FROM %1 WHERE title = ?").arg(tableName(m_table)),
             {title});
    // With firstOnly the callback returns false after the first row, so only that row is taken;
    // otherwise every row of the title is collected.
    const bool read = ran && readRows(m_query, [&]() {
                          found.append(issueOf(m_query));
                          return !firstOnly;
                      });
    if (!read) {
        m_readStopped = ran;
        if (error)
            *error = store::readError(m_query);
        return std::nullopt;
    }
    m_query.finish();
    return found;
}

std::optional<Issue> FindingRows::hostsOf(const QString &title, QString *error)
{
    // Cleared first because a missing title and a failed read both return nothing; callers tell
    // them apart by whether the error is empty, as Selection::add does with its staged hosts.
    if (error)
        error->clear();
    m_readStopped = false;
    const bool ran = runKept(Kept::HostsOf, {title});
    QSqlQuery &statement = keptQuery(Kept::HostsOf);
    std::optional<Issue> found;
    if (ran && statement.next()) {
        // Only the hosts, additional information, severity, score and vector are filled; the title
        // and the texts stay empty.
        found.emplace();
        found->hosts = textOf(statement.value(0));
        found->additionalInfo = textOf(statement.value(1));
        found->severity = textOf(statement.value(2));
        found->score = textOf(statement.value(3));
        found->vector = textOf(statement.value(4));
    } else if (readFailed(statement)) {
        // Also a statement that did not run: an unread row is no missing one.
        m_readStopped = ran;
        if (error)
            *error = store::readError(statement);
    }
    // Done with the row: a statement left open would hold the table.
    statement.finish();
    return found;
}

int FindingRows::exists(const QString &title, QString *error)
{
    m_readStopped = false;
    if (!exec(query(), QStringLiteral("SELECT * FROM %1 WHERE title = ?").arg(tableName(m_table)),
              {title})) {
        if (error)
            *error = lastError();
        return -1;
    }
    // A title that could not be read is not taken for absent.
    const int found = m_query.next() ? 1 : (readFailed(m_query) ? -1 : 0);
    // A read failure gives -1 here with m_readStopped set, while a statement that did not run has
    // already returned -1 with it false.
    m_readStopped = found < 0;
    if (found < 0 && error)
        *error = store::readError(m_query);
    m_query.finish();
    return found;
}

std::optional<QStringList> FindingRows::titlesMatching(Match match, const QString &text,
                                                       QString *error)
{
    // Indexed by the Match value, so this list has to follow the enum's order; the columns of
    // setText follow TextColumn the same way.
    static const char *const columns[] = {"title", "descp", "recomm", "severity", "impact"};
    const QString column = QLatin1String(columns[int(match)]);
    // Severity is compared whole; the other columns match when they contain the text anywhere, so
    // "inj" is bound as "%inj%", and SQLite's LIKE ignores the case of ASCII letters.
    const bool like = match != Match::Severity;
    m_readStopped = false;
    // A table without an impact column has no impact to match: an empty list, not an error.
    if (match == Match::Impact && !hasImpact())
        return QStringList();
    const QString statement = QStringLiteral("SELECT title FROM %1 WHERE %2 %3 ?")
                                  .arg(tableName(m_table), column,
                                       like ? QStringLiteral("LIKE") : QStringLiteral("="));
    if (!exec(query(), statement, {like ? QLatin1Char('%') + text + QLatin1Char('%') : text})) {
        if (error)
            *error = lastError();
        return std::nullopt;
    }
    return readTitles(error);
}

bool FindingRows::hasImpact()
{
    // Once the table is found the answer is kept for this object's life, and the schema is not
    // read again.
    if (!m_hasImpact) {
        const QSqlRecord record = m_db.record(tableName(m_table));
        // No table at all: the statements say so in the driver's words.
        if (record.isEmpty())
            return true;
        m_hasImpact = record.contains(QStringLiteral("impact"));
    }
    return *m_hasImpact;
}

bool FindingRows::refuseImpact()
{
    m_ownError = tableName(m_table) +
                 QStringLiteral(": the table has no impact column and could not be given one "
                                "(is issues.db read-only?); the Impact text was not written");
    return false;
}

bool FindingRows::insert(const Issue &issue, bool withAdditionalInfo)
{
    QVariantList values{issue.title,    issue.description, issue.recommendation,
                        issue.references, issue.severity,  issue.score,
                        issue.vector,   issue.hosts};
    // Additional information goes before the impact, matching the column list of Kept::Insert.
    if (withAdditionalInfo)
        values << issue.additionalInfo;
    // Asked before the statement is first prepared, which names the column
    // only when the table has it.
    if (hasImpact()) {
        // Never NULL: the driver binds a null QString as SQL NULL.
        values << (issue.impact.isNull() ? QStringLiteral("") : issue.impact);
    } else if (!issue.impact.isEmpty()) {
        // query() clears m_ownError, so it has to run before refuseImpact sets its message.
        query();
        return refuseImpact();
    }
    return runKept(withAdditionalInfo ? Kept::Insert : Kept::InsertWithoutInfo, values);
}

bool FindingRows::setText(const QString &title, TextColumn column, const QString &text)
{
    static const char *const columns[] = {"descp", "recomm", "refern", "impact"};
    if (column == TextColumn::Impact && !hasImpact()) {
        query();
        // No column holds an impact: an empty one is what the row has.
        return text.isEmpty() || refuseImpact();
    }
    // The column name comes from the fixed list, never from the caller's text, and the title and
    // text are bound values.
    return exec(query(),
                QStringLiteral("UPDATE %1 SET %2=? WHERE title=?")
                    .arg(tableName(m_table), QLatin1String(columns[int(column)])),
                {text, title});
}

bool FindingRows::setScore(const QString &title, const QString &severity, const QString &score,
                           const QString &vector)
{
    return exec(query(),
                QStringLiteral("UPDATE %1 SET severity=?, cvssval=?, cvssstr=? WHERE title=?")
                    .arg(tableName(m_table)),
                {severity, score, vector, title});
}

bool FindingRows::setHosts(const QString &title, const QString &hosts)
{
    return runKept(Kept::SetHosts, {hosts, title});
}

bool FindingRows::setHostsAndInfo(const QString &title, const QString &hosts, const QString &info)
{
    return runKept(Kept::SetHostsAndInfo, {hosts, info, title});
}

bool FindingRows::withEvidence(const std::function<bool()> &rowChange,
                               const std::function<bool(EvidenceRows &)> &evidenceChange,
                               const std::function<bool(AttachmentRows &)> &attachmentChange)
{
    // The rows and what is kept beside them (evidence, attachments, and
    // through `evidenceChange` the scanner ids and the Selection's statuses)
    // change together: in the caller's transaction when it has one open,
    // else in one of their own.
    const bool own = m_db.transaction();
    // own is false when transaction() could not begin one, as when the caller already has one
    // open; commit and rollback are then left to the caller.
    EvidenceRows evidence(m_db, m_table);
    AttachmentRows attachments(m_db, m_table);
    const bool rowsChanged = rowChange();
    // The evidence, and through it the scanner ids and statuses, change only after the rows did,
    // and the attachments only after both.
    bool done = rowsChanged && evidenceChange(evidence);
    // A failed row change leaves m_ownError empty, so lastError gives the shared query's own text.
    if (rowsChanged && !done) {
        m_ownError = evidence.lastError();
        if (m_ownError.isEmpty())
            m_ownError = QStringLiteral("the scanner ids or statuses could not follow the row");
    }
    if (done && !attachmentChange(attachments)) {
        done = false;
        m_ownError = attachments.lastError();
    }
    if (!own)
        return done;
    if (done && m_db.commit())
        return true;
    // Also reached when the commit fails, so none of the change stays.
    m_db.rollback();
    return false;
}

namespace {

// Whether a change of what is kept beside the rows was made; `why` goes to
// the log when not (the caller rolls back, and says the evidence's words).
bool keptBeside(bool done, const QString &why)
{
    if (!done)
        qCDebug(lcTessivar).noquote() << "kept beside the rows: " + why;
    return done;
}

} // namespace

bool FindingRows::rename(const QString &title, const QString &newTitle)
{
    // Statuses belong to the Selection only, so a rename in import leaves them alone.
    const bool selected = m_table == FindingTable::Selected;
    const auto beside = [&]() {
        ScannerIdRows ids(m_db, m_table);
        StatusRows statuses(m_db);
        return keptBeside(ids.rename(title, newTitle), ids.lastError()) &&
               (!selected || keptBeside(statuses.rename(title, newTitle), statuses.lastError()));
    };
    return withEvidence(
        [&]() {
            return exec(query(),
                        QStringLiteral("UPDATE %1 SET title=? WHERE title=?").arg(tableName(m_table)),
                        {newTitle, title});
        },
        [&](EvidenceRows &evidence) { return evidence.rename(title, newTitle) && beside(); },
        [&](AttachmentRows &attachments) { return attachments.rename(title, newTitle); });
}

bool FindingRows::remove(const QString &title)
{
    // As in rename, only the selected table removes the title's statuses.
    const bool selected = m_table == FindingTable::Selected;
    const auto beside = [&]() {
        ScannerIdRows ids(m_db, m_table);
        StatusRows statuses(m_db);
        return keptBeside(ids.remove(title), ids.lastError()) &&
               (!selected || keptBeside(statuses.removeAll(title), statuses.lastError()));
    };
    return withEvidence(
        [&]() {
            return exec(query(),
                        QStringLiteral("DELETE FROM %1 WHERE title = ?").arg(tableName(m_table)),
                        {title});
        },
        [&](EvidenceRows &evidence) { return evidence.remove(title) && beside(); },
        [&](AttachmentRows &attachments) { return attachments.removeAll(title); });
}

bool FindingRows::clear(bool keepAttachments)
{
    // keepAttachments lets a clear empty the rows while their attachments stay in place.
    const bool selected = m_table == FindingTable::Selected;
    const auto beside = [&]() {
        ScannerIdRows ids(m_db, m_table);
        StatusRows statuses(m_db);
        return keptBeside(ids.clear(), ids.lastError()) &&
               (!selected || keptBeside(statuses.clear(), statuses.lastError()));
    };
    return withEvidence(
        [&]() { return exec(query(), QStringLiteral("DELETE FROM ") + tableName(m_table)); },
        [&](EvidenceRows &evidence) { return evidence.clear() && beside(); },
        [&](AttachmentRows &attachments) { return keepAttachments || attachments.clear(); });
}

QString FindingRows::titleIndexName() const
{
    // Each table has its own name, because SQLite index names share one namespace per database.
    return m_table == FindingTable::Import ? QStringLiteral("tessivar_staging_title")
                                           : QStringLiteral("tessivar_selected_title");
}

bool FindingRows::createTitleIndex()
{
    // Runs on the shared query through query(), so a failure reaches lastError.
    return query().exec(QStringLiteral("CREATE INDEX %1 ON %2 (title)")
                            .arg(titleIndexName(), tableName(m_table)));
}

bool FindingRows::dropTitleIndex()
{
    // A statement still open on the table would keep the index from going.
    for (std::optional<QSqlQuery> &kept : m_kept) {
        if (kept)
            kept->finish();
    }
    // Dropped by name alone, so it finds the index whichever table it was made on.
    return query().exec(QStringLiteral("DROP INDEX ") + titleIndexName());
}

} // namespace store
