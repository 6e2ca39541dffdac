// The Selection: the one way an issue joins it (addToSelection).

#include "store/workingtables.h"
#include "store/attachments.h"
#include "store/database.h"
#include "store/evidence.h"
#include "store/scannerids.h"
#include "store/issuedb.h"
#include "base/logging.h"

#include <QSet>
#include <QSqlQuery>
#include <QVariant>

namespace {

// The entries in order, later duplicates dropped.
QStringList uniqueEntries(QStringList entries)
{
    entries.removeDuplicates();
    return entries;
}

// The editor's hosts, one per line; none when the text is empty.
QStringList lines(const QString &hosts)
{
    return hosts.isEmpty() ? QStringList() : hosts.split(QLatin1Char('\n'));
}

// A text, never null: the driver binds a null QString as SQL NULL, and the
// Selection's columns hold texts, empty when there is nothing.
QString nonNull(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// The texts of the local Issue DB's row of `title` (description to vector,
// and the impact), into `values`; `failed` gets the database's reason when it
// could not be read. The table is fixed: no statement is made from a name.
void localIssueTexts(const QSqlDatabase &db, const QString &title, QStringList *values,
                     QString *failed)
{
    QSqlQuery query(db);
    if (store::exec(query, QStringLiteral("SELECT * FROM issues WHERE title = ?"), {title}) &&
        query.next()) {
        // issues has no hosts or additional information
        for (int i = 1; i <= 6; ++i)
            (*values)[i - 1] = nonNull(query.value(i).toString());
        // After the keywords; none in a table made before the column.
        (*values)[8] = nonNull(query.value(8).toString());
    } else if (store::readFailed(query)) {
        *failed = store::readError(query);
    }
}

} // namespace

namespace store {

bool Selection::add(const QString &title, bool present, IssueSource source,
                    const Issue &fromEditor, QStringList *toScope, QString *readError)
{
    // A row that could not be read is not taken for an empty one.
    QString failed;
    const auto unread = [&]() {
        if (readError)
            *readError = failed;
        return !failed.isEmpty();
    };
    if (present) {
        qCDebug(lcTessivar).noquote() << "present in selection. updating";
        const std::optional<Issue> stored = hostsOf(title, &failed);
        QString hosts = stored ? stored->hosts : QStringLiteral("");
        QString info = stored ? stored->additionalInfo : QStringLiteral("");
        if (source == IssueSource::Staged) {
            QString stagedError;
            const std::optional<Issue> staged = StagedFindings(database()).hostsOf(title, &stagedError);
            if (!stagedError.isEmpty())
                failed = stagedError;
            if (staged) {
                const QString &newHosts = staged->hosts;
                info = staged->additionalInfo;
                // Only the entries the row does not list yet: an entry is
                // never listed twice in a finding.
                const QStringList entries = hosts.split(QLatin1Char('\n'));
                QSet<QString> known(entries.cbegin(), entries.cend());
                QStringList added;
                for (const QString &line : newHosts.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
                    if (!known.contains(line)) {
                        known.insert(line);
                        added << line;
                    }
                }
                if (!added.isEmpty()) {
                    hosts += (hosts.isEmpty() ? QString() : QStringLiteral("\n")) +
                             added.join(QLatin1Char('\n'));
                    *toScope << added;
                }
            }
        } else {
            QStringList list = hosts.split(QLatin1Char('\n'));
            list << lines(fromEditor.hosts);
            hosts = uniqueEntries(list).join(QLatin1Char('\n'));
        }
        if (unread())
            return false;
        setHostsAndInfo(title, hosts, info);
        if (source == IssueSource::Staged) {
            copyStagedEvidence(title);
            if (!copyStagedAttachments(title, &failed))
                unread();
        } else if (source == IssueSource::IssueDb) {
            copyWriteUpAttachments(title, nullptr);
        }
        return false;
    }

    // Description, recommendation, references, severity, score, vector,
    // hosts, additional information, impact.
    QStringList values(9, QStringLiteral(""));
    store::ServerSettings server;
    if (source == IssueSource::IssueDb && store::currentServer(&server)) {
        // The write-up comes from the server; the Selection stays in the folder.
        store::IssueRow row;
        if (store::IssueDb(server).fetch(title, &row)) {
            values = QStringList{row.description,    row.recommendation, row.references,
                                 row.severity,       row.score,          row.vector,
                                 QStringLiteral(""), QStringLiteral(""), row.impact};
        }
    } else if (source == IssueSource::IssueDb) {
        localIssueTexts(database(), title, &values, &failed);
    } else if (source == IssueSource::Staged) {
        const std::optional<QList<Issue>> staged =
            StagedFindings(database()).rows(title, true, &failed);
        if (staged && !staged->isEmpty()) {
            const Issue &issue = staged->first();
            values = QStringList{issue.description, issue.recommendation, issue.references,
                                 issue.severity,    issue.score,          issue.vector,
                                 issue.hosts,       issue.additionalInfo, issue.impact};
            for (QString &value : values)
                value = nonNull(value);
        }
        *toScope << values.at(6).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (source == IssueSource::Editor) {
        values[0] = fromEditor.description;
        values[1] = fromEditor.recommendation;
        values[2] = fromEditor.references;
        values[3] = fromEditor.severity;
        values[4] = fromEditor.score;
        values[5] = fromEditor.vector;
        values[6] = uniqueEntries(lines(fromEditor.hosts)).join(QLatin1Char('\n'));
        values[8] = nonNull(fromEditor.impact);
    }
    if (unread())
        return false;
    // A row that was not written has not joined: the caller says so, and a
    // commit keeps the staged finding.
    if (!insert(Issue{title, values.at(0), values.at(1), values.at(2), values.at(3),
                      values.at(4), values.at(5), values.at(6), values.at(7), values.at(8)})) {
        failed = lastError();
        unread();
        return false;
    }
    if (source == IssueSource::Staged) {
        copyStagedEvidence(title);
        if (!copyStagedAttachments(title, &failed)) {
            unread();
            return false;
        }
    } else if (source == IssueSource::IssueDb) {
        copyWriteUpAttachments(title, nullptr);
    }
    return true;
}

bool Selection::copyStagedEvidence(const QString &title)
{
    EvidenceRows evidence(database(), FindingTable::Selected);
    ScannerIdRows ids(database(), FindingTable::Selected);
    if (!evidence.copyFrom(FindingTable::Import, title)) {
        qCDebug(lcTessivar).noquote() << "evidence: " + evidence.lastError();
        return false;
    }
    if (!ids.copyFrom(FindingTable::Import, title)) {
        qCDebug(lcTessivar).noquote() << "scanner ids: " + ids.lastError();
        return false;
    }
    return true;
}

bool Selection::copyStagedAttachments(const QString &title, QString *error)
{
    AttachmentRows attachments(database(), FindingTable::Selected);
    if (attachments.copyFrom(FindingTable::Import, title))
        return true;
    *error = QStringLiteral("the attachments of \"%1\" were not copied: %2")
                 .arg(title, attachments.lastError());
    qCDebug(lcTessivar).noquote() << "attachments: " + *error;
    return false;
}

bool Selection::copyWriteUpAttachments(const QString &title, QString *error)
{
    // The write-up's attachments from the Issue DB it came from: the
    // server's when one is chosen, else this file's table.
    QString reason;
    std::optional<QList<Attachment>> found;
    ServerSettings server;
    if (currentServer(&server))
        found = IssueDb(server).attachments(title, &reason);
    else
        found = IssueDb::onDatabase(database()).attachments(title, &reason);
    AttachmentRows attachments(database(), FindingTable::Selected);
    if (found && attachments.addMissing(title, *found))
        return true;
    if (found)
        reason = attachments.lastError();
    qCDebug(lcTessivar).noquote() << "attachments of the write-up \"" + title + "\": " + reason;
    if (error)
        *error = reason;
    return false;
}

} // namespace store
