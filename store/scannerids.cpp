/*
 * Keeps scanner ids for findings in one SQLite table, scanner_ids, whose rows name the finding
 * table, title, scanner and id, with seq keeping write order. ScannerIdRows works on one finding
 * table's rows over a given connection and records write errors in m_error. A folder made before
 * the table existed still works: insert creates the table, byTitle reads no ids, and changes
 * succeed.
 */
#include "store/scannerids.h"

#include "store/database.h"

#include <QSqlError>
#include <QVariant>

namespace store {

namespace {

// seq is an INTEGER PRIMARY KEY, so SQLite numbers rows in insertion order; the index serves the
// lookups by finding table and title.
const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS scanner_ids (seq INTEGER PRIMARY KEY, findings TEXT NOT NULL, "
    "title TEXT NOT NULL, scanner TEXT NOT NULL, id TEXT NOT NULL)");
const QString kCreateIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS scanner_ids_title ON scanner_ids (findings, title)");

QString textOf(const QString &text)
{
    // A null QString would bind as SQL NULL and break the NOT NULL columns, so an empty string is
    // stored instead.
    return text.isNull() ? QStringLiteral("") : text;
}

int hasTable(const QSqlDatabase &db, QString *error = nullptr)
{
    return rowFound(db,
                    QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {QStringLiteral("scanner_ids")}, error);
}

} // namespace

bool ensureScannerIdTable(const QSqlDatabase &db, QString *error)
{
    return execSchema(db, {kCreateTable, kCreateIndex}, error);
}

ScannerIdRows::ScannerIdRows(const QSqlDatabase &db, FindingTable table) : m_db(db), m_table(table)
{
}

bool ScannerIdRows::insert(const QString &title, const ScannerId &id)
{
    static const QString statement = QStringLiteral(
        "INSERT INTO scanner_ids (findings, title, scanner, id) SELECT ?, ?, ?, ? WHERE NOT EXISTS "
        "(SELECT 1 FROM scanner_ids WHERE findings = ? AND title = ? AND scanner = ? AND id = ?)");
    // Prepared once and kept in m_insert for every later insert on this object.
    if (!m_insert) {
        QSqlQuery query(m_db);
        // The first id written into a folder made before the table existed.
        if (!query.prepare(statement) &&
            !(ensureScannerIdTable(m_db, &m_error) && query.prepare(statement))) {
            if (m_error.isEmpty())
                m_error = query.lastError().text();
            return false;
        }
        m_insert.emplace(std::move(query));
    }
    const QVariantList values{tableName(m_table), textOf(title), textOf(id.scanner), textOf(id.id)};
    // The eight placeholders are the four values twice: 0 to 3 feed the insert and 4 to 7 the NOT
    // EXISTS check, so i % 4 maps placeholder 6 to the scanner. An identical row already there
    // makes the insert write nothing and still succeed.
    for (int i = 0; i < 8; ++i)
        m_insert->bindValue(i, values.at(i % 4));
    if (!m_insert->exec()) {
        m_error = m_insert->lastError().text();
        return false;
    }
    return true;
}

std::optional<QHash<QString, QList<ScannerId>>> ScannerIdRows::byTitle(QString *error)
{
    QHash<QString, QList<ScannerId>> ids;
    const int present = hasTable(m_db, error);
    // 1 goes on to read; 0, no table, is an empty map; -1 is none.
    if (present <= 0)
        return present == 0 ? std::optional(ids) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool ran = exec(
        query,
        QStringLiteral("SELECT title, scanner, id FROM scanner_ids WHERE findings = ? ORDER BY seq"),
        {tableName(m_table)});
    // ORDER BY seq keeps each title's ids in the order they were written.
    if (!ran || !readRows(query, [&]() {
            ids[query.value(0).toString()].append(
                {query.value(1).toString(), query.value(2).toString()});
            return true;
        })) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return ids;
}

bool ScannerIdRows::change(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(m_db);
    if (exec(query, statement, values))
        return true;
    // The driver's text is kept even when a missing table then makes this count as success; a
    // failed table check (-1) answers false.
    m_error = query.lastError().text();
    // A folder without the table has no ids to change.
    return hasTable(m_db) == 0;
}

bool ScannerIdRows::remove(const QString &title)
{
    return change(QStringLiteral("DELETE FROM scanner_ids WHERE findings = ? AND title = ?"),
                  {tableName(m_table), title});
}

bool ScannerIdRows::rename(const QString &title, const QString &newTitle)
{
    return change(
        QStringLiteral("UPDATE scanner_ids SET title = ? WHERE findings = ? AND title = ?"),
        {textOf(newTitle), tableName(m_table), title});
}

bool ScannerIdRows::clear()
{
    return change(QStringLiteral("DELETE FROM scanner_ids WHERE findings = ?"),
                  {tableName(m_table)});
}

bool ScannerIdRows::copyFrom(FindingTable from, const QString &title)
{
    // Copies `title`'s ids from `from` into this table in source order, skipping ids already kept
    // here; source ids A, B with A kept adds only B.
    return change(
        QStringLiteral("INSERT INTO scanner_ids (findings, title, scanner, id) "
                       "SELECT ?, title, scanner, id FROM scanner_ids AS source "
                       "WHERE source.findings = ? AND source.title = ? AND NOT EXISTS "
                       "(SELECT 1 FROM scanner_ids AS kept WHERE kept.findings = ? "
                       "AND kept.title = source.title AND kept.scanner = source.scanner "
                       "AND kept.id = source.id) ORDER BY source.seq"),
        {tableName(m_table), tableName(from), title, tableName(m_table)});
}

} // namespace store
