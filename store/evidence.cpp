/*
 * Keeps the scanner evidence of one findings table in table evidence, and tags each row with that
 * findings table's name. Inserts prepare their statement once. They use SQLite's own API when the
 * connection exposes a sqlite3 handle, and QSqlQuery otherwise. Both paths end in afterInsert,
 * which can drop the title/host index during a long load; finishInserts then rebuilds it before
 * the commit. Every read first checks that the table exists, so an older folder reads as empty. A
 * change that fails counts as success when the table is missing. copyFrom rebuilds the index once
 * per object before its copy that skips duplicates.
 */
#include "store/evidence.h"

#include "store/database.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

namespace store {

namespace {

// Looked up by name in sqlite_master to tell a folder without the table from one with it.
const QString kTable = QStringLiteral("evidence");
// seq is the INTEGER PRIMARY KEY, which SQLite fills in on insert, and every read orders by it to
// give items back in the order they were stored. Every text column is NOT NULL, which is why
// textOf and bindText keep nulls out.
const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS evidence (seq INTEGER PRIMARY KEY, findings TEXT NOT NULL, "
    "title TEXT NOT NULL, host TEXT NOT NULL, detail TEXT NOT NULL)");
// By title, then host: a title's items are read together, and copying one
// title's items leaves out those whose host and text it holds already,
// which the host narrows to one or two rows.
const QString kCreateIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS evidence_title_host ON evidence (findings, title, host)");
// The index of folders made before the host was in it.
const QString kDropOldIndex = QStringLiteral("DROP INDEX IF EXISTS evidence_title");

// A column's text, never null: the table's columns take no NULL.
QString textOf(const QString &text)
{
    // An empty but non-null text passes as it is; only a null QString becomes the empty literal.
    return text.isNull() ? QStringLiteral("") : text;
}

// The connection's own handle when its driver is SQLite's, else null.
sqlite3 *sqliteHandle(const QSqlDatabase &db)
{
    // A connection without a driver yields an invalid variant. The type name check keeps a handle
    // of another driver, such as QPSQL's, from being cast.
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant stores the sqlite3 pointer itself; constData() points at that pointer, so one
    // dereference yields the handle.
    return *static_cast<sqlite3 *const *>(handle.constData());
}

// Binds UTF-8 text without a copy: SQLite reads it during the step. (Text
// bound as UTF-16 is converted by SQLite at the bind, at several times the
// cost of Qt's conversion.) constData() is never null: no NULL is bound.
int bindText(sqlite3_stmt *statement, int column, const QByteArray &text)
{
    // With SQLITE_STATIC, SQLite keeps only the pointer, so the byte array must stay alive and
    // unchanged until the statement is stepped or rebound. The length is passed in bytes, so no
    // terminating zero is needed.
    return sqlite3_bind_text(statement, column, text.constData(), int(text.size()), SQLITE_STATIC);
}

} // namespace

// Owns the prepared insert; the destructor finalizes it, which SQLite treats as a no-op while it
// is still null. db is the connection's handle and is not closed here.
struct EvidenceRows::NativeInsert
{
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    QByteArray findings; // bound once: a binding stays over a reset
    ~NativeInsert() { sqlite3_finalize(statement); }
};

bool ensureEvidenceTable(const QSqlDatabase &db, QString *error)
{
    return execSchema(db, {kCreateTable, kDropOldIndex, kCreateIndex}, error);
}

int hasEvidenceTable(const QSqlDatabase &db, QString *error)
{
    return rowFound(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {kTable}, error);
}

EvidenceRows::EvidenceRows(const QSqlDatabase &db, FindingTable table) : m_db(db), m_table(table) {}

EvidenceRows::~EvidenceRows() = default;

// The first call picks the path once: SQLite's own statement when the handle is available, else a
// QSqlQuery. When preparing fails, as when the folder has no table yet, the table is made and the
// prepare is tried once more. A failure there leaves neither path set, so the next call tries
// again from the start.
bool EvidenceRows::insert(const QString &title, const QString &host, const QString &detail)
{
    static const char kInsert[] =
        "INSERT INTO evidence (findings, title, host, detail) VALUES (?, ?, ?, ?)";
    if (!m_native && !m_insert) {
        if (sqlite3 *handle = sqliteHandle(m_db)) {
            auto native = std::make_unique<NativeInsert>();
            native->db = handle;
            // The first item written into a folder made before the table existed.
            if (sqlite3_prepare_v2(handle, kInsert, -1, &native->statement, nullptr) != SQLITE_OK &&
                !(ensureEvidenceTable(m_db, &m_error) &&
                  sqlite3_prepare_v2(handle, kInsert, -1, &native->statement, nullptr) == SQLITE_OK)) {
                // ensureEvidenceTable's message wins when it failed; otherwise the connection's
                // own message is the reason.
                if (m_error.isEmpty())
                    m_error = QString::fromUtf8(sqlite3_errmsg(handle));
                return false;
            }
            // Column 1 takes the findings table's name once. A binding survives sqlite3_reset, and
            // this byte array lives as long as the statement, so the static binding stays valid
            // for every later step.
            native->findings = tableName(m_table).toUtf8();
            if (bindText(native->statement, 1, native->findings) != SQLITE_OK) {
                m_error = QString::fromUtf8(sqlite3_errmsg(handle));
                return false;
            }
            // Only a statement that prepared and bound is kept. On the early returns above, native
            // goes out of scope and finalizes its statement.
            m_native = std::move(native);
        }
    }
    if (m_native) {
        sqlite3_stmt *statement = m_native->statement;
        // Held here until the step: SQLite reads them there.
        const QByteArray texts[] = {title.toUtf8(), host.toUtf8(), detail.toUtf8()};
        int result = SQLITE_OK;
        // Columns 2 to 4 take title, host and detail; the loop stops at the first bind that fails
        // and leaves its code in result.
        for (int column = 0; column < 3 && result == SQLITE_OK; ++column)
            result = bindText(statement, column + 2, texts[column]);
        if (result == SQLITE_OK)
            result = sqlite3_step(statement);
        // Reset after every step, failed or not, so the statement can run again. Columns 2 to 4
        // still point at texts, which dies on return, but each call binds them afresh before
        // stepping.
        sqlite3_reset(statement);
        // An insert that completes returns SQLITE_DONE; a failed bind leaves its own code in
        // result and takes the same branch.
        if (result != SQLITE_DONE) {
            m_error = QString::fromUtf8(sqlite3_errmsg(m_native->db));
            return false;
        }
        return afterInsert();
    }
    // The path for any other driver, with the same single retry after making the table.
    if (!m_insert) {
        const QString statement = QString::fromLatin1(kInsert);
        QSqlQuery query(m_db);
        // The first item written into a folder made before the table existed.
        if (!query.prepare(statement) &&
            !(ensureEvidenceTable(m_db, &m_error) && query.prepare(statement))) {
            if (m_error.isEmpty())
                m_error = query.lastError().text();
            return false;
        }
        m_insert.emplace(std::move(query));
    }
    QSqlQuery &query = *m_insert;
    // Unlike the native statement, this path binds all four values on every call, the findings
    // name included.
    query.bindValue(0, tableName(m_table));
    query.bindValue(1, textOf(title));
    query.bindValue(2, textOf(host));
    query.bindValue(3, textOf(detail));
    if (!query.exec()) {
        m_error = query.lastError().text();
        return false;
    }
    return afterInsert();
}

bool EvidenceRows::afterInsert()
{
    // m_inserted counts the inserts of both paths. The drop happens only at the exact count in
    // m_deferIndexAfter. With its default of -1 it never happens; after deferTitleIndexAfter(1000)
    // from a count of 0, it happens on the 1000th insert. As the count only grows, one request
    // drops the index at most once.
    if (++m_inserted == m_deferIndexAfter && !m_indexDropped) {
        QSqlQuery drop(m_db);
        if (!drop.exec(QStringLiteral("DROP INDEX IF EXISTS evidence_title_host"))) {
            m_error = drop.lastError().text();
            return false;
        }
        m_indexDropped = true;
    }
    return true;
}

void EvidenceRows::deferTitleIndexAfter(qint64 rows)
{
    // Counted from the inserts made so far, and at least one more. After 250 inserts, rows = 0 or
    // 1 both give 251, so the next insert drops the index.
    m_deferIndexAfter = m_inserted + qMax<qint64>(rows, 1);
}

bool EvidenceRows::finishInserts()
{
    // Nothing was dropped, so the index is in place already.
    if (!m_indexDropped)
        return true;
    // Tells the driver the prepared insert's results are no longer needed before CREATE INDEX runs
    // over the table.
    if (m_insert)
        m_insert->finish();
    QSqlQuery query(m_db);
    if (!query.exec(kCreateIndex)) {
        m_error = query.lastError().text();
        return false;
    }
    // Cleared only once the index exists again; a failed build leaves it set, so a later call
    // builds again.
    m_indexDropped = false;
    return true;
}

int EvidenceRows::hasItems(QString *error)
{
    // Asking sqlite_master first makes a folder without the table give 0 instead of a query error;
    // -1 passes through.
    const int present = hasEvidenceTable(m_db, error);
    if (present <= 0)
        return present;
    return rowFound(m_db, QStringLiteral("SELECT 1 FROM evidence WHERE findings = ? LIMIT 1"),
                    {tableName(m_table)}, error);
}

// keep caps the items appended, not the rows read. With keep = 2 and five stored items, items
// holds the first two by seq and total is 5. A missing table gives an empty list, and a failed
// check gives nullopt.
std::optional<EvidenceList> EvidenceRows::of(const QString &title, qsizetype keep, QString *error)
{
    EvidenceList list;
    const int present = hasEvidenceTable(m_db, error);
    if (present <= 0)
        return present == 0 ? std::optional<EvidenceList>(list) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool ran = exec(query,
                          QStringLiteral("SELECT host, detail FROM evidence WHERE findings = ? "
                                         "AND title = ? ORDER BY seq"),
                          {tableName(m_table), title});
    if (!ran || !readRows(query, [&]() {
            if (keep < 0 || list.items.size() < keep)
                list.items.append({query.value(0).toString(), query.value(1).toString()});
            ++list.total;
            return true;
        })) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return list;
}

// Groups by host entry after trimming, so entries that differ only in surrounding whitespace share
// a key. Rows come by seq, so each host keeps its earliest item and later ones are passed over.
// substr(detail, 1, chars) counts characters of the text, starting at 1.
std::optional<QHash<QString, QString>> EvidenceRows::firstOfHosts(const QString &title, int chars,
                                                                 QString *error)
{
    QHash<QString, QString> first;
    const int present = hasEvidenceTable(m_db, error);
    if (present <= 0)
        return present == 0 ? std::optional<QHash<QString, QString>>(first) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Only the start of each text is read: plugin output runs to megabytes.
    const bool ran = exec(query,
                          QStringLiteral("SELECT host, substr(detail, 1, ?) FROM evidence "
                                         "WHERE findings = ? AND title = ? ORDER BY seq"),
                          {chars, tableName(m_table), title});
    if (!ran || !readRows(query, [&]() {
            const QString host = query.value(0).toString().trimmed();
            if (!first.contains(host))
                first.insert(host, query.value(1).toString());
            return true;
        })) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return first;
}

std::optional<QHash<QString, EvidenceList>> EvidenceRows::byTitle(qsizetype keep, QString *error)
{
    QHash<QString, EvidenceList> lists;
    const int present = hasEvidenceTable(m_db, error);
    if (present <= 0)
        return present == 0 ? std::optional<QHash<QString, EvidenceList>>(lists) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool ran = exec(
        query, QStringLiteral("SELECT title, host, detail FROM evidence WHERE findings = ? ORDER BY seq"),
        {tableName(m_table)});
    if (!ran || !readRows(query, [&]() {
            // operator[] makes an empty list for a title met for the first time. Every row then
            // adds to that title's total, and adds to its items only while fewer than keep are
            // held.
            EvidenceList &list = lists[query.value(0).toString()];
            if (keep < 0 || list.items.size() < keep)
                list.items.append({query.value(1).toString(), query.value(2).toString()});
            ++list.total;
            return true;
        })) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return lists;
}

// On failure the reason stays in m_error. True comes back only when the table is shown to be
// missing (0); a check that itself fails (-1) gives false.
bool EvidenceRows::change(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(m_db);
    if (exec(query, statement, values))
        return true;
    m_error = query.lastError().text();
    // A folder without the table has no evidence to change.
    return hasEvidenceTable(m_db) == 0;
}

bool EvidenceRows::remove(const QString &title)
{
    return change(QStringLiteral("DELETE FROM evidence WHERE findings = ? AND title = ?"),
                  {tableName(m_table), title});
}

bool EvidenceRows::rename(const QString &title, const QString &newTitle)
{
    // textOf keeps the new title out of NULL; the old title is matched as given, within this
    // findings table only.
    return change(QStringLiteral("UPDATE evidence SET title = ? WHERE findings = ? AND title = ?"),
                  {textOf(newTitle), tableName(m_table), title});
}

bool EvidenceRows::clear()
{
    // Only this findings table's rows go; the other findings table's evidence stays.
    return change(QStringLiteral("DELETE FROM evidence WHERE findings = ?"), {tableName(m_table)});
}

bool EvidenceRows::copyFrom(FindingTable from, const QString &title)
{
    // A folder made before the index had the host: made once, here.
    if (!m_hostIndexChecked) {
        QSqlQuery query(m_db);
        // The index is rebuilt only when the table exists. Without it the copy below has nothing
        // to read, and ensureEvidenceTable makes the new index whenever it later runs. Either way
        // the check is made once per object.
        if (hasEvidenceTable(m_db) == 1 &&
            (!query.exec(kDropOldIndex) || !query.exec(kCreateIndex))) {
            m_error = query.lastError().text();
            return false;
        }
        m_hostIndexChecked = true;
    }
    // Copies the rows of title from the other findings table under this table's name, skipping any
    // whose title, host and detail this table holds already. With source items h1/x and h1/y, and
    // h1/x kept here, only h1/y is added. ORDER BY source.seq gives the copies seq values in the
    // source's order.
    return change(
        QStringLiteral("INSERT INTO evidence (findings, title, host, detail) "
                       "SELECT ?, title, host, detail FROM evidence AS source "
                       "WHERE source.findings = ? AND source.title = ? AND NOT EXISTS "
                       "(SELECT 1 FROM evidence AS kept WHERE kept.findings = ? "
                       "AND kept.title = source.title AND kept.host = source.host "
                       "AND kept.detail = source.detail) ORDER BY source.seq"),
        {tableName(m_table), tableName(from), title, tableName(m_table)});
}

} // namespace store
