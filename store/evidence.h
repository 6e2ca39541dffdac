#pragma once

#include "store/workingtables.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>

#include <memory>
#include <optional>

// What a scanner said about a finding on one host: table evidence of
// issues.db, rows kept for a title of `selected` or `import` (column
// `findings` names which), each with the host entry as the finding's host
// list writes it and the scanner's text. Folders made before the table
// existed have none: it is made where evidence is first written, and a
// missing table reads as no evidence.
namespace store {

struct Evidence
{
    QString host;
    QString detail;
    bool operator==(const Evidence &other) const
    {
        return host == other.host && detail == other.detail;
    }
};

// The first items of a title, in the order they were stored, and how many
// it has in all.
struct EvidenceList
{
    QList<Evidence> items;
    qint64 total = 0;
};

// Makes the table and its index when they are missing.
bool ensureEvidenceTable(const QSqlDatabase &db, QString *error = nullptr);
// 1 when the database has the table, 0 when not, -1 when that could not be read.
int hasEvidenceTable(const QSqlDatabase &db, QString *error = nullptr);

// The evidence of one findings table on an open database; every statement
// runs on that connection, so inside whatever transaction it has open.
class EvidenceRows
{
public:
    EvidenceRows(const QSqlDatabase &db, FindingTable table);
    ~EvidenceRows();
    EvidenceRows(const EvidenceRows &) = delete;
    EvidenceRows &operator=(const EvidenceRows &) = delete;

    // One more item of `title` (prepared once; makes the table the first time).
    bool insert(const QString &title, const QString &host, const QString &detail);
    // For a run of many inserts inside one transaction: once `rows` items
    // have been inserted, the title index is dropped, and finishInserts()
    // makes it again over the whole table. One sort costs far less than an
    // index insert per row at scattered places; reads by title meanwhile
    // scan the table, so callers ask this only when they read none.
    void deferTitleIndexAfter(qint64 rows);
    // Makes the title index again when it was dropped; call before the commit.
    bool finishInserts();
    // 1 when the table holds items of this findings table, 0 when not (or
    // there is no table), -1 when that could not be read.
    int hasItems(QString *error = nullptr);
    // The first `keep` items of `title` (all with keep < 0) and its count.
    std::optional<EvidenceList> of(const QString &title, qsizetype keep,
                                   QString *error = nullptr);
    // The same for every title, read with one statement; the texts of items
    // past the first `keep` of a title are counted, not read.
    std::optional<QHash<QString, EvidenceList>> byTitle(qsizetype keep, QString *error = nullptr);
    // The start (at most `chars` characters) of the first item of each host
    // entry of `title`, by the entry: a spreadsheet row shows its first line.
    std::optional<QHash<QString, QString>> firstOfHosts(const QString &title, int chars = 4000,
                                                        QString *error = nullptr);

    bool remove(const QString &title);
    bool rename(const QString &title, const QString &newTitle);
    bool clear();
    // Copies the items of `title` from the other findings table, leaving out
    // those whose host and text the title has here already.
    bool copyFrom(FindingTable from, const QString &title);

    QString lastError() const { return m_error; }

private:
    // Runs a change; a missing table is nothing to change.
    bool change(const QString &statement, const QVariantList &values);
    // Counts an insert; drops the title index once it is to be made later.
    bool afterInsert();

    QSqlDatabase m_db;
    FindingTable m_table;
    // The insert, on SQLite's own statement when the driver is SQLite's
    // (binding through QSqlQuery costs more than the insert itself), else
    // through QSqlQuery.
    struct NativeInsert;
    std::unique_ptr<NativeInsert> m_native;
    std::optional<QSqlQuery> m_insert;
    qint64 m_inserted = 0;
    qint64 m_deferIndexAfter = -1; // never
    bool m_indexDropped = false;
    bool m_hostIndexChecked = false;
    QString m_error;
};

} // namespace store
