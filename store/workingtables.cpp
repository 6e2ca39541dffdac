#include "store/workingtables.h"

#include "store/database.h"

#include <QSqlError>
#include <QVariant>

namespace store {

QString tableName(FindingTable table)
{
    return table == FindingTable::Selected ? QStringLiteral("selected") : QStringLiteral("import");
}

std::optional<FindingTable> findingTable(const QString &name)
{
    for (FindingTable table : {FindingTable::Selected, FindingTable::Import}) {
        if (name == tableName(table))
            return table;
    }
    return std::nullopt;
}

Issue issueOf(const QSqlQuery &query)
{
    return Issue{query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                 query.value(3).toString(), query.value(4).toString(), query.value(5).toString(),
                 query.value(6).toString(), query.value(7).toString(), query.value(8).toString()};
}

FindingRows::FindingRows(const QSqlDatabase &db, FindingTable table)
    : m_table(table), m_query(db)
{
    m_query.setForwardOnly(true);
}

std::optional<QStringList> FindingRows::readTitles(QString *error)
{
    QStringList titles;
    if (!store::readRows(m_query, [&]() {
            titles << m_query.value(0).toString();
            return true;
        })) {
        m_readStopped = true;
        if (error)
            *error = store::readError(m_query);
        return std::nullopt;
    }
    m_query.finish();
    return titles;
}

std::optional<QStringList> FindingRows::titles(QString *error)
{
    if (!exec(m_query, QStringLiteral("SELECT title FROM ") + tableName(m_table))) {
        if (error)
            *error = lastError();
        return std::nullopt;
    }
    return readTitles(error);
}

std::optional<QList<Issue>> FindingRows::rows(const QString &title, bool firstOnly, QString *error)
{
    QList<Issue> found;
    const bool read =
        exec(m_query, QStringLiteral("SELECT * FROM %1 WHERE title = ?").arg(tableName(m_table)),
             {title}) &&
        readRows(m_query, [&]() {
            found.append(issueOf(m_query));
            return !firstOnly;
        });
    if (!read) {
        if (error)
            *error = store::readError(m_query);
        return std::nullopt;
    }
    m_query.finish();
    return found;
}

int FindingRows::exists(const QString &title, QString *error)
{
    if (!exec(m_query, QStringLiteral("SELECT * FROM %1 WHERE title = ?").arg(tableName(m_table)),
              {title})) {
        if (error)
            *error = lastError();
        return -1;
    }
    // A title that could not be read is not taken for absent.
    const int found = m_query.next() ? 1 : (readFailed(m_query) ? -1 : 0);
    if (found < 0 && error)
        *error = store::readError(m_query);
    m_query.finish();
    return found;
}

std::optional<QStringList> FindingRows::titlesMatching(Match match, const QString &text,
                                                       QString *error)
{
    static const char *const columns[] = {"title", "descp", "recomm", "severity"};
    const QString column = QLatin1String(columns[int(match)]);
    const bool like = match != Match::Severity;
    const QString statement = QStringLiteral("SELECT title FROM %1 WHERE %2 %3 ?")
                                  .arg(tableName(m_table), column,
                                       like ? QStringLiteral("LIKE") : QStringLiteral("="));
    m_readStopped = false;
    if (!exec(m_query, statement, {like ? QLatin1Char('%') + text + QLatin1Char('%') : text})) {
        if (error)
            *error = lastError();
        return std::nullopt;
    }
    return readTitles(error);
}

bool FindingRows::setText(const QString &title, TextColumn column, const QString &text)
{
    static const char *const columns[] = {"descp", "recomm", "refern"};
    return exec(m_query,
                QStringLiteral("UPDATE %1 SET %2=? WHERE title=?")
                    .arg(tableName(m_table), QLatin1String(columns[int(column)])),
                {text, title});
}

bool FindingRows::setScore(const QString &title, const QString &severity, const QString &score,
                           const QString &vector)
{
    return exec(m_query,
                QStringLiteral("UPDATE %1 SET severity=?, cvssval=?, cvssstr=? WHERE title=?")
                    .arg(tableName(m_table)),
                {severity, score, vector, title});
}

bool FindingRows::setHosts(const QString &title, const QString &hosts)
{
    return exec(m_query,
                QStringLiteral("UPDATE %1 SET affips=? WHERE title=?").arg(tableName(m_table)),
                {hosts, title});
}

bool FindingRows::remove(const QString &title)
{
    return exec(m_query, QStringLiteral("DELETE FROM %1 WHERE title = ?").arg(tableName(m_table)),
                {title});
}

bool FindingRows::clear()
{
    return exec(m_query, QStringLiteral("DELETE FROM ") + tableName(m_table));
}

} // namespace store
