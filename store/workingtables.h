#pragma once

#include "store/issue.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>

#include <optional>

// The working folder's tables of findings in issues.db: `selected` (the
// Selection) and `import` (the findings staged from scanner files, until
// they are committed). Both have the columns of an Issue. Every statement is
// bound; a table is only ever named from this list, never from text.
namespace store {

enum class FindingTable { Selected, Import };

// "selected" or "import".
QString tableName(FindingTable table);
// The table of that name; none for any other name.
std::optional<FindingTable> findingTable(const QString &name);

// An issue from the columns of a row read by position ("SELECT *").
Issue issueOf(const QSqlQuery &query);

// The columns the editor writes back one at a time.
enum class TextColumn { Description, Recommendation, References };

// The statements of one table on an open database. A read that stops before
// its last row is a failure, with the driver's reason in `error`: a short
// list would pass for the whole one.
class FindingRows
{
public:
    FindingRows(const QSqlDatabase &db, FindingTable table);

    // Every title, in table order.
    std::optional<QStringList> titles(QString *error = nullptr);
    // The rows of `title`, in table order; with `firstOnly` at most one.
    std::optional<QList<Issue>> rows(const QString &title, bool firstOnly, QString *error = nullptr);
    // 1 when a row has the title, 0 when none has, -1 when it could not be
    // read (`error` says why).
    int exists(const QString &title, QString *error = nullptr);
    // Titles whose title, description or recommendation holds `text`
    // (LIKE, so "%" and "_" match as in SQL), or whose severity is `text`.
    enum class Match { Title, Description, Recommendation, Severity };
    std::optional<QStringList> titlesMatching(Match match, const QString &text,
                                              QString *error = nullptr);

    bool setText(const QString &title, TextColumn column, const QString &text);
    bool setScore(const QString &title, const QString &severity, const QString &score,
                  const QString &vector);
    bool setHosts(const QString &title, const QString &hosts);
    bool remove(const QString &title);
    bool clear();

    // The driver's text of the last statement that failed.
    QString lastError() const { return m_query.lastError().text(); }
    // Whether the last read that failed had run and then stopped early
    // (rather than not run at all).
    bool readStopped() const { return m_readStopped; }

private:
    std::optional<QStringList> readTitles(QString *error);

    FindingTable m_table;
    QSqlQuery m_query;
    bool m_readStopped = false;
};

// The Selection, and the findings staged for it.
class Selection : public FindingRows
{
public:
    explicit Selection(const QSqlDatabase &db) : FindingRows(db, FindingTable::Selected) {}
};

class StagedFindings : public FindingRows
{
public:
    explicit StagedFindings(const QSqlDatabase &db) : FindingRows(db, FindingTable::Import) {}
};

} // namespace store
