#pragma once

#include "store/workingtables.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <optional>

// The scanner's own names for the checks behind a finding (Nessus plugin id,
// ZAP plugin id, Burp issue type): table scanner_ids of issues.db, rows kept
// for a title of `selected` or `import` (column `findings`), each id once per
// title. A retest matches a finding of a later scan by them, so a write-up
// the tester renamed is still found. They follow their title through commit,
// rename and removal as the evidence does; a folder made before the table
// existed has none, and a missing table reads as no ids.
namespace store {

struct ScannerId
{
    QString scanner; // "nessus", "zap", "burp", ...
    QString id;
    bool operator==(const ScannerId &other) const
    {
        return scanner == other.scanner && id == other.id;
    }
};

bool ensureScannerIdTable(const QSqlDatabase &db, QString *error = nullptr);

class ScannerIdRows
{
public:
    ScannerIdRows(const QSqlDatabase &db, FindingTable table);

    // Adds the id to `title` unless the title has it already (makes the
    // table the first time).
    bool insert(const QString &title, const ScannerId &id);
    // Every title's ids, in the order they were stored.
    std::optional<QHash<QString, QList<ScannerId>>> byTitle(QString *error = nullptr);

    bool remove(const QString &title);
    bool rename(const QString &title, const QString &newTitle);
    bool clear();
    // Copies the ids of `title` from the other findings table, leaving out
    // those the title has here already.
    bool copyFrom(FindingTable from, const QString &title);

    QString lastError() const { return m_error; }

private:
    bool change(const QString &statement, const QVariantList &values);

    QSqlDatabase m_db;
    FindingTable m_table;
    std::optional<QSqlQuery> m_insert;
    QString m_error;
};

} // namespace store
