/*
 * Keeps status history as added rows: setting an entry adds a row with current = 1 and turns that
 * entry's former current row to 0, so rows with 0 are its history. Statuses and retest marks are
 * stored as their display names, looked up both ways in two small tables; a name no longer known
 * reads as Open or as no mark. Every read checks for the table first, so a folder without it reads
 * as all Open. setAll moves entries through a temporary table inside one transaction. rename,
 * removeAll and clear go through change, which treats a missing table as nothing to change.
 */
#include "store/findingstatus.h"

#include <QSet>

#include "store/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace store {

namespace {

// An entry is keyed by title and host, with the host empty for the finding as a whole; id orders
// the rows, so it tells newer history from older.
const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS statuses (id INTEGER PRIMARY KEY, title TEXT NOT NULL, "
    "host TEXT NOT NULL, status TEXT NOT NULL, date TEXT NOT NULL, comment TEXT NOT NULL, "
    "mark TEXT NOT NULL, current INTEGER NOT NULL)");
// Serves the lookups of current() and history() and the UPDATE in setAll, which all match on
// title, host and current.
const QString kCreateIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS statuses_entry ON statuses (title, host, current)");

struct Named
{
    Status status;
    const char *name;
};
// These names are what the table stores. Renaming one here makes rows written before it read back
// as Open, through entryOf's fallback.
const Named kStatusNames[] = {{Status::Open, "Open"},
                              {Status::Fixed, "Fixed"},
                              {Status::PartiallyFixed, "Partially fixed"},
                              {Status::RiskAccepted, "Risk accepted"},
                              {Status::FalsePositive, "False positive"}};

struct NamedMark
{
    RetestMark mark;
    const char *name;
};
// None is stored as the empty text, so rows without a mark hold "".
const NamedMark kMarkNames[] = {{RetestMark::None, ""},
                                {RetestMark::StillPresent, "Still present"},
                                {RetestMark::NotFound, "Not found"},
                                {RetestMark::New, "New"},
                                {RetestMark::NotRescanned, "Not rescanned"}};

QString textOf(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// 1 when the statuses table exists, 0 when not, -1 when the lookup fails.
int hasTable(const QSqlDatabase &db, QString *error = nullptr)
{
    return rowFound(db,
                    QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {QStringLiteral("statuses")}, error);
}

// An entry from "SELECT title, host, status, date, comment, mark". A name the
// program does not know (a hand-edited file) reads as Open, resp. no mark.
StatusEntry entryOf(const QSqlQuery &query)
{
    // Reads by position, in kColumns' order; an empty or malformed date text gives an invalid
    // QDate.
    StatusEntry entry;
    entry.title = query.value(0).toString();
    entry.host = query.value(1).toString();
    entry.status = statusFromName(query.value(2).toString()).value_or(Status::Open);
    entry.date = QDate::fromString(query.value(3).toString(), Qt::ISODate);
    entry.comment = query.value(4).toString();
    entry.mark = retestMarkFromName(query.value(5).toString()).value_or(RetestMark::None);
    return entry;
}

// Ends in a space so each caller can append its WHERE clause directly.
const QString kColumns = QStringLiteral("SELECT title, host, status, date, comment, mark FROM statuses ");

} // namespace

// A linear search over the five pairs; a value not in the table gives a null QString.
QString statusName(Status status)
{
    for (const Named &named : kStatusNames) {
        if (named.status == status)
            return QString::fromLatin1(named.name);
    }
    return QString();
}

// Matches the stored text exactly and with case: "open" gives nullopt.
std::optional<Status> statusFromName(const QString &name)
{
    for (const Named &named : kStatusNames) {
        if (name == QLatin1String(named.name))
            return named.status;
    }
    return std::nullopt;
}

// In the table's order, Open first.
QList<Status> allStatuses()
{
    QList<Status> statuses;
    for (const Named &named : kStatusNames)
        statuses << named.status;
    return statuses;
}

QString retestMarkName(RetestMark mark)
{
    for (const NamedMark &named : kMarkNames) {
        if (named.mark == mark)
            return QString::fromLatin1(named.name);
    }
    return QString();
}

// The empty text gives None, as the first pair holds it.
std::optional<RetestMark> retestMarkFromName(const QString &name)
{
    for (const NamedMark &named : kMarkNames) {
        if (name == QLatin1String(named.name))
            return named.mark;
    }
    return std::nullopt;
}

// Both statements use IF NOT EXISTS, so a folder that has the table and index is left unchanged.
bool ensureStatusTable(const QSqlDatabase &db, QString *error)
{
    return execSchema(db, {kCreateTable, kCreateIndex}, error);
}

StatusRows::StatusRows(const QSqlDatabase &db) : m_db(db) {}

// A missing table and an entry with no current row both give the entry built here. It holds the
// title and host asked for, Open, no date, no comment and no mark.
std::optional<StatusEntry> StatusRows::current(const QString &title, const QString &host,
                                               QString *error)
{
    StatusEntry entry;
    entry.title = title;
    entry.host = host;
    const int present = hasTable(m_db, error);
    if (present <= 0)
        return present == 0 ? std::optional(entry) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // A null host is the finding as a whole, stored as the empty text.
    if (!exec(query, kColumns + QStringLiteral("WHERE title = ? AND host = ? AND current = 1"),
              {textOf(title), textOf(host)})) {
        if (error)
            *error = query.lastError().text();
        return std::nullopt;
    }
    if (query.next())
        return entryOf(query);
    // next() returning false means either no row or a failed read. readFailed tells the two apart,
    // so a read error never passes for Open.
    if (readFailed(query)) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return entry;
}

std::optional<QList<StatusEntry>> StatusRows::allCurrent(QString *error)
{
    // Ordered by id, which is the order the statuses were set.
    return read(QStringLiteral("WHERE current = 1 ORDER BY id"), {}, error);
}

std::optional<QList<StatusEntry>> StatusRows::history(const QString &title, const QString &host,
                                                      QString *error)
{
    // History rows only; id DESC puts the newest first.
    return read(QStringLiteral("WHERE title = ? AND host = ? AND current = 0 ORDER BY id DESC"),
                {textOf(title), textOf(host)}, error);
}

std::optional<QList<StatusEntry>> StatusRows::read(const QString &where, const QVariantList &values,
                                                   QString *error)
{
    QList<StatusEntry> entries;
    const int present = hasTable(m_db, error);
    if (present <= 0)
        return present == 0 ? std::optional(entries) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // where follows the column list, and its placeholders are bound from values.
    const bool ran = exec(query, kColumns + where, values);
    if (!ran || !readRows(query, [&]() {
            entries << entryOf(query);
            return true;
        })) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return entries;
}

bool StatusRows::set(const StatusEntry &entry)
{
    return setAll({entry});
}

bool StatusRows::setAll(const QList<StatusEntry> &entries)
{
    // An empty list returns before the table is made or a transaction is begun.
    m_error.clear();
    if (entries.isEmpty())
        return true;
    if (!ensureStatusTable(m_db, &m_error))
        return false;
    // An entry named twice: the last one is its current status, the others
    // history.
    QList<bool> last(entries.size(), false);
    QSet<QString> seen;
    // Walking from the end, an entry's first sighting is its last mention. The key joins title and
    // host with a NUL, so "a"+"bc" and "ab"+"c" differ. For A/h, B/(empty), A/h this gives last =
    // false, true, true.
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
        const QString key = entries.at(i).title + QChar(0) + entries.at(i).host;
        last[i] = !seen.contains(key);
        seen.insert(key);
    }
    // In the caller's transaction when it has one open, else in one of ours:
    // an entry never loses its current row without the new one in place.
    // The entries go through a table of the connection's own, many to a
    // statement, and move over with three statements: one statement each
    // would cost more than the retest's matching.
    const bool own = m_db.transaction();
    QSqlQuery query(m_db);
    // The temporary table belongs to this connection; the DELETE empties anything a failed earlier
    // call left behind.
    bool done = query.exec(QStringLiteral(
                    "CREATE TEMP TABLE IF NOT EXISTS status_batch (title TEXT, host TEXT, "
                    "status TEXT, date TEXT, comment TEXT, mark TEXT, current INTEGER)")) &&
                query.exec(QStringLiteral("DELETE FROM status_batch"));
    // 500 rows of 7 values bind 3500 parameters per statement.
    constexpr qsizetype kRows = 500; // 7 values a row, well under SQLite's bound
    QSqlQuery insert(m_db);
    qsizetype prepared = 0;
    for (qsizetype from = 0; done && from < entries.size(); from += kRows) {
        const qsizetype rows = std::min(kRows, entries.size() - from);
        // The statement is prepared again only when the chunk size changes: 1200 entries run as
        // 500, 500 and 200 rows with two prepares.
        if (rows != prepared) {
            QStringList values(rows, QStringLiteral("(?, ?, ?, ?, ?, ?, ?)"));
            done = insert.prepare(QStringLiteral("INSERT INTO status_batch VALUES ") +
                                  values.join(QStringLiteral(", ")));
            prepared = rows;
            if (!done)
                break;
        }
        // Positions run from 0 to seven times rows minus one over the chunk, in the column order
        // of status_batch.
        int at = 0;
        for (qsizetype i = from; i < from + rows; ++i) {
            const StatusEntry &entry = entries.at(i);
            insert.bindValue(at++, textOf(entry.title));
            insert.bindValue(at++, textOf(entry.host));
            insert.bindValue(at++, statusName(entry.status));
            // An invalid date is stored as the empty text, which entryOf reads back as an invalid
            // date.
            insert.bindValue(at++, entry.date.isValid() ? entry.date.toString(Qt::ISODate)
                                                        : QStringLiteral(""));
            insert.bindValue(at++, textOf(entry.comment));
            insert.bindValue(at++, retestMarkName(entry.mark));
            insert.bindValue(at++, last.at(i) ? 1 : 0);
        }
        done = insert.exec();
    }
    // The insert's message when it has one, else that of the statements on the temporary table.
    if (!done)
        m_error = insert.lastError().isValid() ? insert.lastError().text()
                                               : query.lastError().text();
    insert.finish();
    // Three steps. The current rows of every batched entry become history. The batch rows are
    // copied by rowid, so their ids follow the list's order. Then the batch is emptied. The UPDATE
    // runs before the copy, so it never touches a row of this batch, and an entry named twice
    // keeps only its last as current.
    done = done &&
           query.exec(QStringLiteral(
               "UPDATE statuses SET current = 0 WHERE current = 1 AND (title, host) IN "
               "(SELECT title, host FROM status_batch)")) &&
           query.exec(QStringLiteral(
               "INSERT INTO statuses (title, host, status, date, comment, mark, current) "
               "SELECT title, host, status, date, comment, mark, current FROM status_batch "
               "ORDER BY rowid")) &&
           query.exec(QStringLiteral("DELETE FROM status_batch"));
    if (!done && m_error.isEmpty())
        m_error = query.lastError().text();
    query.finish();
    // Inside the caller's transaction nothing is committed or rolled back here.
    if (!own)
        return done;
    if (done && m_db.commit())
        return true;
    if (done)
        m_error = m_db.lastError().text();
    // Reached after failed work or a failed commit; either way nothing of this call stays.
    m_db.rollback();
    return false;
}

bool StatusRows::change(const QString &statement, const QVariantList &values)
{
    // Cleared first, so lastError() tells only about this call. On a missing table it keeps the
    // failed statement's message even though true is returned.
    m_error.clear();
    QSqlQuery query(m_db);
    if (exec(query, statement, values))
        return true;
    m_error = query.lastError().text();
    // A folder without the table has no statuses to change.
    return hasTable(m_db) == 0;
}

bool StatusRows::rename(const QString &title, const QString &newTitle)
{
    // Moves every row of the title: current and history, finding-wide and per host.
    return change(QStringLiteral("UPDATE statuses SET title = ? WHERE title = ?"),
                  {textOf(newTitle), title});
}

bool StatusRows::removeAll(const QString &title)
{
    // Deletes the title's history along with its current entries.
    return change(QStringLiteral("DELETE FROM statuses WHERE title = ?"), {title});
}

bool StatusRows::clear()
{
    // Every row of every finding and host entry.
    return change(QStringLiteral("DELETE FROM statuses"), {});
}

} // namespace store
