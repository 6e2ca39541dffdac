#pragma once

#include "store/issue.h"

#include <QList>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <functional>
#include <optional>

// The working folder's tables of findings in issues.db: `selected` (the
// Selection) and `import` (the findings staged from scanner files, until
// they are committed). Both have the columns of an Issue. Every statement is
// bound; a table is only ever named from this list, never from text.
namespace store {

class AttachmentRows;
class EvidenceRows;

enum class FindingTable { Selected, Import };

// "selected" or "import".
QString tableName(FindingTable table);
// The table of that name; none for any other name.
std::optional<FindingTable> findingTable(const QString &name);

// An issue from the columns of a row read by position ("SELECT *").
Issue issueOf(const QSqlQuery &query);

// The columns the editor writes back one at a time.
enum class TextColumn { Description, Recommendation, References, Impact };

// Where an issue that joins the Selection comes from.
enum class IssueSource {
    IssueDb, // the Issue DB (a server's when one is chosen)
    Staged,  // table import
    Editor,  // the editor's form and ticked hosts
    Other    // nowhere: an empty row; a known title merges the ticked hosts
};

// The statements of one table on an open database. A read that stops before
// its last row is a failure, with the driver's reason in `error`: a short
// list would pass for the whole one.
class FindingRows
{
public:
    FindingRows(const QSqlDatabase &db, FindingTable table);
    FindingRows(const FindingRows &) = delete;
    FindingRows &operator=(const FindingRows &) = delete;

    // Every title, in table order.
    std::optional<QStringList> titles(QString *error = nullptr);
    // The number of rows; none with the database's reason when the table
    // could not be read.
    std::optional<qint64> count(QString *error = nullptr);
    // The rows of `title`, in table order; with `firstOnly` at most one.
    std::optional<QList<Issue>> rows(const QString &title, bool firstOnly, QString *error = nullptr);
    // The host list, additional information, severity, score and vector of
    // the first row of `title` (only those are set, never null). None with an
    // empty `error` when no row has the title, with the database's reason
    // when the row could not be read.
    std::optional<Issue> hostsOf(const QString &title, QString *error = nullptr);
    // 1 when a row has the title, 0 when none has, -1 when it could not be
    // read (`error` says why).
    int exists(const QString &title, QString *error = nullptr);
    // Titles whose title, description, recommendation or impact holds `text`
    // (LIKE, so "%" and "_" match as in SQL), or whose severity is `text`.
    // A table without an impact column matches nothing on it.
    enum class Match { Title, Description, Recommendation, Severity, Impact };
    std::optional<QStringList> titlesMatching(Match match, const QString &text,
                                              QString *error = nullptr);

    // A new row. Without `withAdditionalInfo` its additional information is
    // left NULL, as the scanners that have none have always staged it.
    // A table made before the impact column that could not be given one
    // takes a row without an impact, and refuses one with an impact rather
    // than drop its text (lastError() says so); setText() likewise.
    bool insert(const Issue &issue, bool withAdditionalInfo = true);
    bool setText(const QString &title, TextColumn column, const QString &text);
    bool setScore(const QString &title, const QString &severity, const QString &score,
                  const QString &vector);
    bool setHosts(const QString &title, const QString &hosts);
    bool setHostsAndInfo(const QString &title, const QString &hosts, const QString &info);
    // These three take the title's evidence (store/evidence.h) and its
    // attachments (store/attachments.h) along.
    bool rename(const QString &title, const QString &newTitle);
    bool remove(const QString &title);
    // Every row and what is kept beside it; the tester's attachments too
    // unless `keepAttachments`, which keeps them for their titles.
    bool clear(bool keepAttachments = false);

    // An index on the titles, for a run of updates by title over a large
    // table; dropped again before the transaction ends, so the schema stays
    // as it was.
    bool createTitleIndex();
    bool dropTitleIndex();

    // The driver's text of the last statement that failed.
    QString lastError() const;
    // Whether the last read that failed had run and then stopped early
    // (rather than not run at all).
    bool readStopped() const { return m_readStopped; }

protected:
    QSqlDatabase database() const { return m_db; }

private:
    // The statements the staging engine runs for every title of a scan:
    // prepared once for the life of the object.
    enum class Kept { Insert, InsertWithoutInfo, HostsOf, SetHosts, SetHostsAndInfo };
    static constexpr std::size_t kKeptCount = 5;
    QString keptStatement(Kept kept) const;
    QString titleIndexName() const;
    bool runKept(Kept kept, const QVariantList &values);
    QSqlQuery &keptQuery(Kept kept) { return *m_kept[std::size_t(kept)]; }
    // m_query, for a statement prepared on each call.
    QSqlQuery &query();

    std::optional<QStringList> readTitles(QString *error);
    // Whether the table has the impact column, asked once.
    bool hasImpact();
    bool refuseImpact();
    bool withEvidence(const std::function<bool()> &rowChange,
                      const std::function<bool(EvidenceRows &)> &evidenceChange,
                      const std::function<bool(AttachmentRows &)> &attachmentChange);

    QSqlDatabase m_db;
    FindingTable m_table;
    QSqlQuery m_query;
    std::array<std::optional<QSqlQuery>, kKeptCount> m_kept;
    std::array<bool, kKeptCount> m_prepared{};
    int m_last = -1; // the kept statement that ran last, -1 for m_query
    bool m_readStopped = false;
    std::optional<bool> m_hasImpact;
    // Why the last change failed when no statement says: the evidence did
    // not follow the row, or the table has no column for the impact.
    QString m_ownError;
};

// The Selection, and the findings staged for it.
class Selection : public FindingRows
{
public:
    explicit Selection(const QSqlDatabase &db) : FindingRows(db, FindingTable::Selected) {}

    // The one way an issue joins the Selection: a new row for `title` from
    // `source`, or, when the title is `present` already, its hosts merged
    // into that row (from table import together with the additional
    // information; from anywhere else the hosts of `fromEditor`, one per
    // line, later duplicates dropped). `fromEditor` also gives the texts of
    // an issue from the editor. Appends the host entries that go to the
    // scope; true when a row was inserted. A row that cannot be read writes
    // nothing; `readError` then says why, as it does when the new row could
    // not be written.
    // From table import the title's evidence comes along, each host and
    // text that the title does not have yet, and its attachments; from the
    // Issue DB the write-up's attachments. Attachments the finding holds
    // already are not added twice. Staged attachments that cannot be
    // copied fail the add (`readError` says why), so that a commit never
    // drops them with the staged row.
    bool add(const QString &title, bool present, IssueSource source, const Issue &fromEditor,
             QStringList *toScope, QString *readError = nullptr);

private:
    bool copyStagedEvidence(const QString &title);
    bool copyStagedAttachments(const QString &title, QString *error);
    bool copyWriteUpAttachments(const QString &title, QString *error);
};

class StagedFindings : public FindingRows
{
public:
    explicit StagedFindings(const QSqlDatabase &db) : FindingRows(db, FindingTable::Import) {}
};

} // namespace store
