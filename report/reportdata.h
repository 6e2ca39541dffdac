#pragma once

#include "files/safefile.h"
#include "store/attachments.h"
#include "store/evidence.h"
#include "store/findingstatus.h"
#include "store/issue.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QSqlDatabase;

// What every report writer shares: the rows of the Selection as the writers
// read them, the scope text, the footer and the rules for the file name. The
// writers themselves (htmlreport.h, textreport.h, vulnxml.h, pdfreport.h,
// odfreport.h) are pure functions of a ReportData.
namespace report {


// One title of the export list with the rows its lookup found (none when the
// lookup failed or matched nothing).
struct ExportedTitle
{
    QString title;
    QList<store::Issue> rows;
    // Its first kEvidenceKept items of evidence and their count (read only
    // for RowsWanted::FirstWithEvidence).
    store::EvidenceList evidence = {};
    // The tester's own evidence (pictures and texts with captions), in order.
    QList<store::Attachment> attachments = {};
    // Where the finding stands (read for FirstWithEvidence and
    // FirstWithStatus): its current status (Open, dated nothing, when
    // none was ever set), the current statuses of its host entries that have
    // one, and the status before the current one (for the retest report).
    store::StatusEntry status = {};
    QList<store::StatusEntry> hostStatuses = {};
    std::optional<store::StatusEntry> previousStatus = {};
};

inline constexpr qsizetype kEvidenceKept = 5;

struct ReportData
{
    QList<ExportedTitle> titles;  // in export-list order, repeats included
    bool databaseOpen = true;     // false: no lookup was run at all
    // Why the rows could not be read whole (empty when they were): a report
    // made of what was read would silently leave findings out.
    QString readError;
    // Why a file of the working folder (scope.txt) could not be read whole.
    QString fileError;
    std::optional<QString> scope; // scope.txt as read; nullopt when it could not be read
    QString sessionId;
    QString clientName;
};

// FirstWithEvidence: the first row, the title's evidence and attachments,
// and where it stands (statuses); FirstWithStatus: the first row and the
// statuses only.
enum class RowsWanted { First, All, FirstWithEvidence, FirstWithStatus };

// The address printed in every report footer.
QString productUrl();

// The program and its version as every report footer names them.
inline const QString kGeneratedBy = QStringLiteral("tessivar " TESSIVAR_VERSION);

// Runs "SELECT * FROM selected WHERE title = ?" once per title, in order.
// With First only the first row of each lookup is kept.
// `progress` is told the titles done of all; when it answers false the
// lookups stop there. A lookup that fails, or stops before its last row,
// ends the lookups with the database's reason in `readError`.
using Progress = std::function<bool(qint64 done, qint64 total)>;
QList<ExportedTitle> lookUpTitles(const QSqlDatabase &db, const QStringList &titles,
                                  RowsWanted wanted, const Progress &progress = {},
                                  QString *readError = nullptr);

// Everything a writer needs: scope.txt from the working directory, and the
// rows of the titles from the issue database, opened and closed here
// (ReportData::readError says when they could not be read whole).
ReportData collect(const QString &databasePath, const QStringList &titles, RowsWanted wanted,
                   const QString &sessionId, const QString &clientName,
                   const Progress &progress = {});

// A regular file of at most `limit` bytes read whole, up to its first zero
// byte; nullopt, with why in `refusal`, when it is missing, no regular file,
// larger, or cannot be read.
std::optional<QByteArray> readUpToZero(const QString &path, qint64 limit,
                                       files::Refusal *refusal = nullptr);


// The format's extension is added unless the file's own name (not a folder
// above it) already ends in one of the format's extensions, in any case.
// The first extension listed is the one added.
QString withExtension(const QString &fileName, const QStringList &extensions);

// A CVSS score as the HTML and text reports print it: the text read as a
// number (0 when it is none) in the shortest of plain or exponent notation
// with at most six significant digits, so "5.0" prints as 5.
QString formatScore(const QString &score);

// Text from a row, a scan file, scope.txt or the user written into a report
// that a browser or the printer renders: "&", "<", ">" and '"' become entities,
// so no text can open a tag, end an attribute or spell an entity.
QString escapeHtml(const QString &text);

// escapeHtml, then every line feed becomes `lineBreak`.
QString htmlLines(const QString &text, const QString &lineBreak);

// "_client_" in already escaped text becomes the escaped client name.
QString withClient(QString escaped, const QString &clientName);

// True when `line` is one http:// or https:// address with no white space.
bool isWebAddress(const QString &line);

// The references of a row: a line that is one web address becomes a link to
// it, every other line (another scheme included) is escaped text; the lines
// are joined by `lineBreak`.
QString referenceLinks(const QString &references, const QString &lineBreak);


} // namespace report
