// The retest by re-import: stage, match with the Selection, commit what is
// new, mark every finding and host entry.
#include "import/retest.h"

#include "import/commit.h"
#include "import/staging.h"
#include "store/database.h"
#include "store/scannerids.h"
#include "store/workingtables.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace import {

namespace {

// Every PrivateConnection registers under this one name, so the blocks below open their
// connections one after another and close each before the next opens.
const QString kRetestConnection = QStringLiteral("tessivar-retest");

// A private connection for the life of the object.
class PrivateConnection
{
public:
    explicit PrivateConnection(const QString &file)
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRetestConnection);
        m_db.setDatabaseName(file);
        // A failed open is not thrown; isOpen() reports it, and database().lastError() holds the
        // text.
        m_open = m_db.open();
    }
    ~PrivateConnection()
    {
        m_db.close();
        // The handle is released before removeDatabase, because Qt expects no QSqlDatabase object
        // to still refer to a connection when it is removed.
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(kRetestConnection);
    }
    PrivateConnection(const PrivateConnection &) = delete;
    PrivateConnection &operator=(const PrivateConnection &) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase &database() { return m_db; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

QStringList entriesOf(const QString &hosts)
{
    // Blank lines are dropped and the first copy of a repeat is kept: "a\n\na\nb" gives a and b.
    QStringList entries = hosts.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    entries.removeDuplicates();
    return entries;
}

QString idKey(const store::ScannerId &id)
{
    // The newline keeps equal ids from different scanners apart.
    return id.scanner + QLatin1Char('\n') + id.id;
}

// Every title of a findings table with its host entries, in table order.
bool readHosts(store::FindingRows &rows, QList<QPair<QString, QStringList>> *out, QString *error)
{
    const std::optional<QStringList> titles = rows.titles(error);
    if (!titles)
        return false;
    QSet<QString> seen;
    for (const QString &title : *titles) {
        // A title that appears more than once is read only once, at its first place.
        if (seen.contains(title))
            continue;
        seen.insert(title);
        const std::optional<store::Issue> row = rows.hostsOf(title, error);
        // A missing row with no error text still lists the title, with no entries.
        if (!row && !error->isEmpty())
            return false;
        out->append({title, entriesOf(row ? row->hosts : QString())});
    }
    return true;
}

// The status an entry takes from its mark, given the one it has.
store::Status statusFor(store::RetestMark mark, store::Status current)
{
    // NotRescanned and None leave the status as it is.
    switch (mark) {
    case store::RetestMark::StillPresent:
        // Found again after it was reported fixed: open once more.
        return current == store::Status::Fixed ? store::Status::Open : current;
    case store::RetestMark::NotFound:
        // A status the tester chose (accepted, false positive, ...) stands.
        return current == store::Status::Open ? store::Status::Fixed : current;
    case store::RetestMark::New:
        // A new entry is always Open, whatever status it had before.
        return store::Status::Open;
    default:
        return current;
    }
}

void count(RetestCounts &counts, store::RetestMark mark)
{
    switch (mark) {
    case store::RetestMark::StillPresent:
        ++counts.stillPresent;
        break;
    case store::RetestMark::NotFound:
        ++counts.notFound;
        break;
    case store::RetestMark::New:
        ++counts.added;
        break;
    case store::RetestMark::NotRescanned:
        ++counts.notRescanned;
        break;
    // None is counted nowhere.
    case store::RetestMark::None:
        break;
    }
}

bool emptyStaging(const QString &dbPath, QString *error)
{
    PrivateConnection connection(dbPath);
    if (!connection.isOpen()) {
        *error = connection.database().lastError().text();
        return false;
    }
    store::StagedFindings staged(connection.database());
    // Each call opens its own connection and deletes every staged row.
    if (staged.clear())
        return true;
    *error = staged.lastError();
    return false;
}

// Gives staged `from` the title `to`; when `to` is staged already the two
// rows become one with the host entries of both.
bool restage(QSqlDatabase &db, const QString &from, const QString &to, QString *error)
{
    store::StagedFindings staged(db);
    // The rename is done first; reading the rows titled `to` afterwards shows whether two rows now
    // share that title.
    if (!staged.rename(from, to)) {
        *error = staged.lastError();
        return false;
    }
    const std::optional<QList<store::Issue>> rows = staged.rows(to, false, error);
    if (!rows)
        return false;
    // A single row needs no merging.
    if (rows->size() < 2)
        return true;
    // The first row's fields are kept and only the host entries are joined: "a\nb" and "b\nc" give
    // "a\nb\nc".
    store::Issue merged = rows->first();
    QStringList entries;
    for (const store::Issue &row : *rows)
        entries << entriesOf(row.hosts);
    entries.removeDuplicates();
    merged.hosts = entries.join(QLatin1Char('\n'));
    QSqlQuery query(db);
    // Every row with the title is deleted and the merged row is inserted as the only one.
    if (!store::exec(query, QStringLiteral("DELETE FROM import WHERE title = ?"), {to}) ||
        !staged.insert(merged)) {
        *error = query.lastError().isValid() ? query.lastError().text() : staged.lastError();
        return false;
    }
    return true;
}

} // namespace

RetestResult retest(const QString &dbPath, const QList<RetestFile> &files, const QDate &date,
                    const Progress &progress)
{
    using store::RetestMark;
    RetestResult result;
    // Records the failure in result and returns a copy of it, so each early return hands back what
    // failed and why.
    const auto failed = [&](RetestResult::Failure failure, const QString &what,
                            const QString &error) {
        result.failure = failure;
        result.failedFile = what;
        result.error = error;
        return result;
    };
    {
        PrivateConnection connection(dbPath);
        QString error;
        const std::optional<qint64> selected =
            connection.isOpen() ? store::Selection(connection.database()).count(&error)
                                : std::nullopt;
        if (!selected)
            return failed(RetestResult::Failure::Database, dbPath,
                          connection.isOpen() ? error : connection.database().lastError().text());
        // With an empty Selection there is nothing to compare the later scan against.
        if (*selected == 0)
            return failed(RetestResult::Failure::NoSelection, dbPath,
                          QStringLiteral("the Selection is empty: commit the first scan "
                                         "(import --commit) before a retest"));
    }

    // The staged findings are the later scan's alone.
    QString error;
    // Emptying the staging first makes the staged rows belong to this retest's files alone.
    if (!emptyStaging(dbPath, &error))
        return failed(RetestResult::Failure::Database, dbPath, error);
    QStringList titles;
    QSet<QString> scanned;
    QStringList fileNames;
    for (const RetestFile &file : files) {
        const ParseResult parsed = stageFile(file.type, file.path, dbPath, titles, progress);
        // Any failing file empties the staging again, so no half-staged scan is left behind; a
        // parse fault names the file, while a storage fault names the database.
        if (parsed.status != ParseStatus::Done || !parsed.stored) {
            QString ignored;
            emptyStaging(dbPath, &ignored);
            if (parsed.status != ParseStatus::Done)
                return failed(RetestResult::Failure::Input, file.shownName, parsed.reason);
            return failed(RetestResult::Failure::Database, dbPath, parsed.databaseError);
        }
        // The union of scanned hosts later separates NotFound from NotRescanned.
        scanned.unite(parsed.scannedHosts);
        fileNames << QFileInfo(file.shownName).fileName();
        result.parsed << parsed;
    }
    titles.removeDuplicates();

    QList<QPair<QString, QStringList>> selection; // title, entries
    QHash<QString, QStringList> stagedEntries;     // per Selection title matched
    QStringList newTitles;
    QHash<QString, store::StatusEntry> current;   // title + "\n" + host
    {
        PrivateConnection connection(dbPath);
        if (!connection.isOpen())
            return failed(RetestResult::Failure::Database, dbPath,
                          connection.database().lastError().text());
        QSqlDatabase &db = connection.database();
        // Matching and restaging run in one transaction, so a rollback also undoes the renames
        // restage has already made.
        if (!db.transaction())
            return failed(RetestResult::Failure::Database, dbPath, db.lastError().text());
        const auto rollback = [&](const QString &why) {
            db.rollback();
            return failed(RetestResult::Failure::Database, dbPath, why);
        };
        QList<QPair<QString, QStringList>> staged;
        std::optional<QHash<QString, QList<store::ScannerId>>> selectedIds, stagedIds;
        std::optional<QList<store::StatusEntry>> statuses;
        {
            store::Selection selectionRows(db);
            store::StagedFindings stagedRows(db);
            if (!readHosts(selectionRows, &selection, &error) ||
                !readHosts(stagedRows, &staged, &error))
                return rollback(error);
        }
        // Each read runs only when the previous one succeeded, so the single check of statuses
        // covers all three, and error holds the first failure's text.
        selectedIds = store::ScannerIdRows(db, store::FindingTable::Selected).byTitle(&error);
        if (selectedIds)
            stagedIds = store::ScannerIdRows(db, store::FindingTable::Import).byTitle(&error);
        if (stagedIds)
            statuses = store::StatusRows(db).allCurrent(&error);
        if (!statuses)
            return rollback(error);
        for (const store::StatusEntry &entry : *statuses)
            current.insert(entry.title + QLatin1Char('\n') + entry.host, entry);

        QSet<QString> selectedTitles;
        QHash<QString, QString> byId; // scanner id -> the first Selection title with it
        for (const auto &entry : std::as_const(selection))
            selectedTitles.insert(entry.first);
        // Backwards, as insert replaces: the first title of each id stays.
        for (auto it = selection.crbegin(); it != selection.crend(); ++it) {
            for (const store::ScannerId &id : selectedIds->value(it->first))
                byId.insert(idKey(id), it->first);
        }
        // A staged title matches a Selection title of the same name; failing that, it matches the
        // first Selection title that shares one of its scanner ids, taking its ids in order.
        for (const auto &[title, entries] : std::as_const(staged)) {
            QString target;
            if (selectedTitles.contains(title)) {
                target = title;
            } else {
                for (const store::ScannerId &id : stagedIds->value(title)) {
                    target = byId.value(idKey(id));
                    if (!target.isEmpty())
                        break;
                }
            }
            if (target.isEmpty()) {
                // An unmatched title stays staged under its own name and is committed as a new
                // finding.
                newTitles << title;
                continue;
            }
            // Several staged titles can feed one Selection title; their entries are gathered
            // together.
            stagedEntries[target] << entries;
            if (target != title) {
                // A renamed write-up: the scan's finding joins it.
                if (!restage(db, title, target, &error))
                    return rollback(error);
                // The list handed to commit must name the target, not the staged title that has
                // been renamed away.
                titles.removeAll(title);
                if (!titles.contains(target))
                    titles << target;
            }
        }
        if (!db.commit())
            return rollback(db.lastError().text());
    }

    // What is new joins the Selection as any import does (the scope too).
    const CommitResult committed = commit(dbPath, titles, std::nullopt, progress);
    if (!committed.stored)
        return failed(RetestResult::Failure::Database, dbPath, committed.error);

    const QString comment = QStringLiteral("Retest: ") + fileNames.join(QStringLiteral(", "));
    // Builds one status row for a title and host: its new status comes from its mark and its
    // current status, with the retest's date and the list of files as its comment.
    const auto mark = [&](const QString &title, const QString &host, RetestMark how) {
        store::StatusEntry entry;
        entry.title = title;
        entry.host = host;
        const store::Status was =
            current.value(title + QLatin1Char('\n') + host).status; // Open when none
        entry.status = statusFor(how, was);
        entry.date = date;
        entry.comment = comment;
        entry.mark = how;
        result.marks << entry;
    };
    for (const auto &[title, entries] : std::as_const(selection)) {
        const QStringList found = stagedEntries.value(title);
        const QSet<QString> foundSet(found.cbegin(), found.cend());
        const QSet<QString> had(entries.cbegin(), entries.cend());
        // Matched means some staged title mapped here, even when it brought no entries.
        const bool matched = stagedEntries.contains(title);
        RetestMark whole = RetestMark::NotRescanned;
        bool anyFound = false, anyPresent = false;
        // Such a finding is still present when it is matched and not found otherwise, since no
        // host can be unscanned; it counts as one entry.
        if (entries.isEmpty()) {
            // A finding without host entries is of the whole scan.
            const RetestMark how = matched ? RetestMark::StillPresent : RetestMark::NotFound;
            count(result.entries, how);
            whole = how;
        }
        for (const QString &entry : entries) {
            RetestMark how = RetestMark::NotRescanned;
            // An entry seen again is present; an unseen one counts as not found only when
            // scannedHostOf(entry) is among the scanned hosts, and otherwise as not rescanned.
            if (foundSet.contains(entry))
                how = RetestMark::StillPresent;
            else if (scanned.contains(scannedHostOf(entry)))
                how = RetestMark::NotFound;
            anyPresent = anyPresent || how == RetestMark::StillPresent;
            anyFound = anyFound || how == RetestMark::NotFound;
            mark(title, entry, how);
            count(result.entries, how);
        }
        // An entry the scan found that the finding did not list before is New, and it also makes
        // the finding present.
        for (const QString &entry : found) {
            if (!had.contains(entry)) {
                anyPresent = true;
                mark(title, entry, RetestMark::New);
                count(result.entries, RetestMark::New);
            }
        }
        // One present entry makes the finding present; with none present, one NotFound entry makes
        // it NotFound. For example, entries a (found) and b (unseen on a scanned host) give
        // StillPresent, while b alone gives NotFound.
        if (!entries.isEmpty())
            whole = anyPresent ? RetestMark::StillPresent
                               : (anyFound ? RetestMark::NotFound : RetestMark::NotRescanned);
        // The finding's own mark has an empty host.
        mark(title, QString(), whole);
        count(result.findings, whole);
    }
    {
        PrivateConnection connection(dbPath);
        QSqlDatabase &db = connection.database();
        store::Selection selectionRows(db);
        for (const QString &title : std::as_const(newTitles)) {
            // New titles have been committed by now, so their entries are read from the Selection;
            // a missing row leaves them with no entries.
            const std::optional<store::Issue> row = selectionRows.hostsOf(title, &error);
            const QStringList entries = entriesOf(row ? row->hosts : QString());
            mark(title, QString(), RetestMark::New);
            count(result.findings, RetestMark::New);
            for (const QString &entry : entries) {
                mark(title, entry, RetestMark::New);
                count(result.entries, RetestMark::New);
            }
            // A new finding without entries still counts as one new entry, as with the whole-scan
            // case above.
            if (entries.isEmpty())
                count(result.entries, RetestMark::New);
        }
        store::StatusRows statuses(db);
        // Every mark, for findings and entries alike, is stored by a single setAll call.
        if (!connection.isOpen() || !statuses.setAll(result.marks))
            return failed(RetestResult::Failure::Database, dbPath,
                          connection.isOpen() ? statuses.lastError()
                                              : db.lastError().text());
    }
    return result;
}

} // namespace import
