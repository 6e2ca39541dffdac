/*
 * Keeps the engagement details as one key/value row per field. engagementFields() maps each key to
 * a label and a member pointer, so loading and saving go through the same list. Loading assigns
 * each known key's value through its member. Saving first runs engagementProblem, then, in one
 * transaction, makes the table, deletes the rows of blank fields and writes the others. The
 * file-path overloads open a Connection and hand its database to the others.
 */
#include "store/engagement.h"

#include "store/database.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace store {

namespace {

const QString kTable = QStringLiteral("engagement");

// The database's own message when it has one, otherwise Qt's text.
QString driverText(const QSqlError &error)
{
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

// 1 when the table is there, 0 when not, -1 when that could not be read.
int hasTable(const QSqlDatabase &db, QString *error)
{
    // rowFound keeps an unreadable catalogue (-1) apart from a missing table (0), so a damaged
    // file is reported rather than read as an empty engagement.
    return rowFound(db, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {kTable}, error);
}

} // namespace

const QList<EngagementField> &engagementFields()
{
    // Static, so the pointers engagementField returns stay valid. This order is also the checking
    // order, so engagementProblem reports the first failing field in it.
    static const QList<EngagementField> fields{
        {QStringLiteral("client"), QStringLiteral("Client"), &Engagement::client, false},
        {QStringLiteral("contact"), QStringLiteral("Client contact"), &Engagement::contact, false},
        {QStringLiteral("start"), QStringLiteral("Test start"), &Engagement::start, true},
        {QStringLiteral("end"), QStringLiteral("Test end"), &Engagement::end, true},
        {QStringLiteral("testers"), QStringLiteral("Testers"), &Engagement::testers, false},
        {QStringLiteral("version"), QStringLiteral("Report version"), &Engagement::version, false},
        {QStringLiteral("date"), QStringLiteral("Report date"), &Engagement::reportDate, true},
        {QStringLiteral("marking"), QStringLiteral("Classification"), &Engagement::marking, false},
    };
    return fields;
}

const EngagementField *engagementField(const QString &key)
{
    for (const EngagementField &field : engagementFields()) {
        // Exact, case-sensitive key match; an unknown key gives nullptr.
        if (field.key == key)
            return &field;
    }
    return nullptr;
}

QDate engagementDate(const QString &value)
{
    const QString trimmed = value.trimmed();
    // Exactly YYYY-MM-DD: Qt's ISO reader also takes a time after the day.
    if (trimmed.size() != 10)
        return {};
    // A day that does not exist (month 13, day 32) gives an invalid date.
    return QDate::fromString(trimmed, Qt::ISODate);
}

QString engagementValueProblem(const EngagementField &field, const QString &value)
{
    // Counted on the untrimmed value: 1000 characters pass, 1001 are refused.
    if (value.size() > kEngagementValueLimit)
        return QStringLiteral("%1 is longer than %2 characters")
            .arg(field.label)
            .arg(kEngagementValueLimit);
    for (const QChar c : value) {
        // Tab and newline fall below 0x20, so every value stays on one line.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return QStringLiteral("%1 holds a line break or control character").arg(field.label);
    }
    // A blank date field is allowed; only a non-blank one must be a real day.
    if (field.isDate && !value.trimmed().isEmpty() && !engagementDate(value).isValid())
        return QStringLiteral("%1 \"%2\" is not a date written YYYY-MM-DD")
            .arg(field.label, value.trimmed());
    return {};
}

QString engagementProblem(const Engagement &engagement)
{
    for (const EngagementField &field : engagementFields()) {
        const QString problem = engagementValueProblem(field, engagement.*field.member);
        if (!problem.isEmpty())
            return problem;
    }
    const QDate start = engagementDate(engagement.start);
    const QDate end = engagementDate(engagement.end);
    // Compared only when both dates parse; equal start and end pass.
    if (start.isValid() && end.isValid() && end < start)
        return QStringLiteral("Test end %1 is before test start %2")
            .arg(engagement.end.trimmed(), engagement.start.trimmed());
    return {};
}

std::optional<Engagement> loadEngagement(const QSqlDatabase &db, QString *error)
{
    Engagement engagement;
    const int present = hasTable(db, error);
    if (present < 0)
        return std::nullopt;
    // No table: the default, all-empty engagement, without running a query.
    if (present == 0)
        return engagement;
    QSqlQuery query(db);
    if (!exec(query, QStringLiteral("SELECT key, value FROM engagement"))) {
        if (error)
            *error = driverText(query.lastError());
        return std::nullopt;
    }
    const bool whole = readRows(query, [&] {
        // Keys this version does not know are left as they are.
        if (const EngagementField *field = engagementField(query.value(0).toString()))
            engagement.*field->member = query.value(1).toString().left(kEngagementValueLimit);
        return true;
    });
    // A read that stopped part-way is discarded, not returned as a partial engagement.
    if (!whole) {
        if (error)
            *error = readError(query);
        return std::nullopt;
    }
    return engagement;
}

bool saveEngagement(const QSqlDatabase &db, const Engagement &engagement, QString *error)
{
    const QString problem = engagementProblem(engagement);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return false;
    }
    // A non-const copy for the transaction calls; it is a handle to the same connection.
    QSqlDatabase database = db;
    if (!database.transaction()) {
        if (error)
            *error = driverText(database.lastError());
        return false;
    }
    QSqlQuery query(database);
    // Made inside the transaction, so a failure later rolls back the new table as well.
    bool ok = query.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS engagement (key TEXT PRIMARY KEY, value TEXT NOT NULL)"));
    for (const EngagementField &field : engagementFields()) {
        // After the first failure the remaining fields are skipped, so query.lastError() still
        // holds that failure's text.
        if (!ok)
            break;
        const QString value = (engagement.*field.member).trimmed();
        // Values are stored trimmed. A blank field has its row deleted, so it reads back empty.
        // INSERT OR REPLACE replaces the earlier row because key is the primary key.
        ok = value.isEmpty()
                 ? exec(query, QStringLiteral("DELETE FROM engagement WHERE key = ?"), {field.key})
                 : exec(query,
                        QStringLiteral("INSERT OR REPLACE INTO engagement (key, value) VALUES (?, ?)"),
                        {field.key, value});
    }
    if (!ok) {
        if (error)
            *error = driverText(query.lastError());
        database.rollback();
        return false;
    }
    if (!database.commit()) {
        if (error)
            *error = driverText(database.lastError());
        database.rollback();
        return false;
    }
    return true;
}

std::optional<Engagement> loadEngagement(const QString &dbFile, QString *error)
{
    // The Connection closes the file on return. The query in the other overload is gone by then,
    // as Connection requires.
    Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = driverText(connection.database().lastError());
        return std::nullopt;
    }
    return loadEngagement(connection.database(), error);
}

bool saveEngagement(const QString &dbFile, const Engagement &engagement, QString *error)
{
    Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = driverText(connection.database().lastError());
        return false;
    }
    return saveEngagement(connection.database(), engagement, error);
}

} // namespace store
