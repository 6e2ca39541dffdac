/*
 * Gathers the data a report needs from the scope file and the findings database, and supplies
 * small helpers that turn stored text into escaped HTML. collect reads the scope file, opens the
 * database, walks the selection table, then hands the titles to lookUpTitles, returning early at
 * the first failure with whatever it had filled in. lookUpTitles reads each title's rows in order;
 * for FirstWithEvidence it adds evidence and attachments, and for both FirstWithEvidence and
 * FirstWithStatus it adds status entries. Read errors travel through one shared error string, and
 * the titles read so far are kept. The HTML helpers escape text before adding their own markup.
 */
#include "report/reportdata.h"

#include "store/scope.h"

#include "files/safefile.h"
#include "store/attachments.h"
#include "store/database.h"
#include "store/findingstatus.h"
#include "store/workingtables.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QVariant>

namespace report {

QString productUrl()
{
    return QStringLiteral("https://tessivar.org");
}

namespace {

// The first items of each title's evidence and the tester's attachments.
bool readEvidence(const QSqlDatabase &db, QList<ExportedTitle> &result, QString *readError)
{
    // All titles' evidence with one statement, not one per title.
    QString error;
    const std::optional<QHash<QString, store::EvidenceList>> evidence =
        store::EvidenceRows(db, store::FindingTable::Selected).byTitle(kEvidenceKept, &error);
    if (!evidence) {
        if (readError)
            *readError = error;
        return false;
    }
    // Titles with no evidence rows get an empty list from value().
    for (ExportedTitle &exported : result)
        exported.evidence = evidence->value(exported.title);

    // The tester's own evidence, read for the titles that have any.
    store::AttachmentRows attachments(db, store::FindingTable::Selected);
    // The counts mean one attachment query is made per title that has any, rather than per title.
    const std::optional<QHash<QString, int>> attached = attachments.counts(&error);
    if (!attached) {
        if (readError)
            *readError = error;
        return false;
    }
    for (ExportedTitle &exported : result) {
        if (!attached->contains(exported.title))
            continue;
        std::optional<QList<store::Attachment>> items = attachments.of(exported.title, &error);
        if (!items) {
            if (readError)
                *readError = error;
            return false;
        }
        exported.attachments = std::move(*items);
    }
    return true;
}

} // namespace

QList<ExportedTitle> lookUpTitles(const QSqlDatabase &db, const QStringList &titles,
                                  RowsWanted wanted, const Progress &progress, QString *readError)
{
    QList<ExportedTitle> result;
    result.reserve(titles.size());
    store::Selection selection(db);
    for (const QString &title : titles) {
        // Progress is told how many titles are done before each one; returning false stops the
        // loop and keeps the partial list.
        if (progress && !progress(result.size(), titles.size()))
            break;
        std::optional<QList<store::Issue>> rows =
            selection.rows(title, wanted != RowsWanted::All, readError);
        // A failed read has already written readError. Without one, the loop still stops, so a
        // short list is the only sign.
        if (!rows)
            break;
        result.append(ExportedTitle{title, std::move(*rows)});
    }
    // Only the two richer modes go on, and only when something was read and no error is already
    // recorded.
    if ((wanted != RowsWanted::FirstWithEvidence && wanted != RowsWanted::FirstWithStatus) ||
        result.isEmpty() || (readError && !readError->isEmpty()))
        return result;
    // A local string, because readError may be null and the store calls still need somewhere to
    // write.
    QString error;
    // A failed evidence read returns the titles without any statuses.
    if (wanted == RowsWanted::FirstWithEvidence && !readEvidence(db, result, readError))
        return result;

    // Where each finding stands: its status, its host entries' and, for the
    // retest report, the status before the current one.
    store::StatusRows statuses(db);
    const std::optional<QList<store::StatusEntry>> current = statuses.allCurrent(&error);
    if (!current) {
        if (readError)
            *readError = error;
        return result;
    }
    QHash<QString, store::StatusEntry> ofFinding;
    QHash<QString, QList<store::StatusEntry>> ofHosts;
    // Entries with an empty host describe the finding itself. If a title has several, the last one
    // inserted wins. The rest are grouped by title.
    for (const store::StatusEntry &entry : *current) {
        if (entry.host.isEmpty())
            ofFinding.insert(entry.title, entry);
        else
            ofHosts[entry.title] << entry;
    }
    for (ExportedTitle &exported : result) {
        exported.hostStatuses = ofHosts.value(exported.title);
        const auto found = ofFinding.constFind(exported.title);
        // A title with no finding-level entry still gets a status carrying its title, with the
        // other fields left default.
        if (found == ofFinding.cend()) {
            exported.status.title = exported.title;
            continue;
        }
        exported.status = *found;
        const std::optional<QList<store::StatusEntry>> earlier =
            statuses.history(exported.title, QString(), &error);
        if (!earlier) {
            if (readError)
                *readError = error;
            return result;
        }
        // The first history entry is taken as the previous status. An empty history leaves
        // previousStatus untouched.
        if (!earlier->isEmpty())
            exported.previousStatus = earlier->first();
    }
    return result;
}

ReportData collect(const QString &databasePath, const QStringList &titles, RowsWanted wanted,
                   const QString &sessionId, const QString &clientName, const Progress &progress)
{
    ReportData data;
    data.sessionId = sessionId;
    data.clientName = clientName;
    // No scope.txt is no scope; one that is there but cannot be read whole
    // would leave the report's scope short.
    files::Refusal refusal;
    if (const auto scope = readUpToZero(scope::kScopeFile, scope::kScopeFileLimit, &refusal))
        data.scope = QString::fromLocal8Bit(*scope);
    else if (refusal.kind != files::Refusal::Missing)
        data.fileError = QStringLiteral("scope.txt ") + refusal.why();
    // Callers tell which step failed by checking fileError, databaseOpen and readError in that
    // order.
    if (!data.fileError.isEmpty())
        return data;
    store::Connection connection(databasePath);
    data.databaseOpen = connection.isOpen();
    if (!data.databaseOpen)
        return data;
    // The titles come from the window's list, which is empty when the
    // Selection could not be read at the start: the table is walked whole
    // first, so a damaged one never gives an empty or short report.
    if (connection.database().tables().contains(QStringLiteral("selected"))) {
        if (!store::Selection(connection.database()).count(&data.readError))
            return data;
    }
    data.titles = lookUpTitles(connection.database(), titles, wanted, progress, &data.readError);
    return data;
}

std::optional<QByteArray> readUpToZero(const QString &path, qint64 limit, files::Refusal *refusal)
{
    files::FileRead read = files::readRegularFile(path, limit);
    // The refusal is copied even on success, so callers can always inspect its kind.
    if (refusal)
        *refusal = read.refusal;
    if (!read.ok())
        return std::nullopt;
    // Content is cut at the first NUL byte, for example "abc\0def" becomes "abc".
    const qsizetype zero = read.data.indexOf('\0');
    if (zero >= 0)
        read.data.truncate(zero);
    return read.data;
}

QString withExtension(const QString &fileName, const QStringList &extensions)
{
    // Only the file-name part is compared, and case is ignored. For example, "out.dir/report" with
    // {".html"} becomes "out.dir/report.html", while "Report.HTML" is returned unchanged.
    const QString name = QFileInfo(fileName).fileName();
    for (const QString &extension : extensions) {
        if (name.endsWith(extension, Qt::CaseInsensitive))
            return fileName;
    }
    return fileName + extensions.value(0);
}

QString formatScore(const QString &score)
{
    // Text that is not a number parses as 0. Six significant digits are kept, so "7.50" gives
    // "7.5" and "9.8765432" gives "9.87654".
    return QString::number(score.toDouble(), 'g', 6);
}

QString escapeHtml(const QString &text)
{
    return text.toHtmlEscaped();
}

QString htmlLines(const QString &text, const QString &lineBreak)
{
    // Escaping happens first, so the lineBreak markup is inserted raw and is not escaped.
    return escapeHtml(text).replace(QLatin1Char('\n'), lineBreak);
}

QString withClient(QString escaped, const QString &clientName)
{
    // The input must already be escaped. The placeholder has no characters that escaping changes,
    // so it survives, and only the client name is escaped here.
    return escaped.replace(QLatin1String("_client_"), escapeHtml(clientName));
}

bool isWebAddress(const QString &line)
{
    // The whole line must be one http or https address with no whitespace, so a trailing space or
    // any leading words fail. The static keeps it compiled once.
    static const QRegularExpression address(QStringLiteral("^https?://\\S+$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return address.match(line).hasMatch();
}

QString referenceLinks(const QString &references, const QString &lineBreak)
{
    const QStringList lines = references.split(QLatin1Char('\n'));
    QString out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += lineBreak;
        const QString &line = lines.at(i);
        if (isWebAddress(line)) {
            // The escaped address serves as both the href and the visible text. Each input line
            // yields exactly one output line, joined by lineBreak.
            const QString address = escapeHtml(line);
            out += QLatin1String("<a href=\"") + address + QLatin1String("\">") + address +
                   QLatin1String("</a>");
        } else {
            out += escapeHtml(line);
        }
    }
    return out;
}

} // namespace report
