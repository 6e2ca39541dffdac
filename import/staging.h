#pragma once


#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <memory>

#include "import/finding.h"
#include "store/evidence.h"
#include "store/scannerids.h"
#include "store/workingtables.h"

// Status-bar messages shared by every parser, and the state of one parse.
namespace import {

inline const QString kFileNotPresent = QStringLiteral("Import file not present ...");
inline const QString kCannotOpenXml = QStringLiteral("Unable to open xml document. Returning ...");
inline const QString kMalformedXml =
    QStringLiteral("Unable to load xml document for reading. Returning ...");

// The lines of a staged host list, as a set. It keeps only a hash of each line
// and looks at the lines themselves (taken from the list) only when a hash
// repeats, so a parse that meets each entry once holds no copy of them.
class HostEntries
{
public:
    // Every line ever added (an empty one included) is in the set; every
    // non-empty one without a line break is also a line of the host list the
    // caller passes.
    bool contains(const QString &line, const QString &hostList);
    // Adds `line` when it is not in the set yet; true when it was added.
    bool insert(const QString &line, const QString &hostList);
    void add(const QString &line);

private:
    bool exactContains(const QString &line, const QString &hostList);

    QSet<size_t> m_hashes;
    QSet<QString> m_lines; // the non-empty lines, once a hash repeated
                           // (entries with a line break always)
    bool m_exact = false;
    bool m_hasEmpty = false;
};

// The finding with every null text replaced by an empty one, so that none is
// bound as SQL NULL.
Finding withEmptyTexts(const Finding &finding);

// True when every non-empty line of `hostEntry` is already one of `entries`
// (whole-entry, case-sensitive). An empty host entry counts as present.
bool hostEntryPresent(HostEntries &entries, const QString &hostList, const QString &hostEntry);

// What a parse knows about one staged title, so that merging a host needs
// neither a read nor a re-split of the whole host list.
struct StagedRow
{
    bool exists = false;       // a row with this title is in table import
    bool known = false;        // the title is on the import title list
    QString affips;            // host list as it stands (or will once written)
    QString addlinfo;          // additional information as read
    HostEntries entries;       // affips split at "\n"
    bool dirty = false;        // affips changed since it was read or inserted
    bool writeAddlinfo = false; // write addlinfo back beside affips
    // The rating the row has: a finding staged from several of one title
    // takes the highest rating among them, with that one's score and vector.
    QString severity, score, vector;
    bool writeScore = false;
};

// One parse: a private connection with one open transaction, the title list as
// it was before the parse, and the index of staged titles.
struct Staging
{
    QString connectionName;
    QSqlDatabase db;
    bool open = false;
    // Table import's statements, each prepared once for the parse.
    std::unique_ptr<store::StagedFindings> table;
    std::unique_ptr<store::EvidenceRows> evidence;
    std::unique_ptr<store::ScannerIdRows> scannerIds;
    // Per title, the scanner ids written during the parse ("scanner\nid").
    QHash<QString, QSet<QString>> scannerIdsSeen;
    // The hosts the file covers: those of its findings' host entries and
    // those a reader names without a finding (see scannedHostOf).
    QSet<QString> scannedHosts;
    QString lastHostEntry; // the entry whose host was added last
    // Per title, a hash of each (host, text) pair of evidence it has, so a
    // repeated pair is stored once without a read per item.
    QHash<QString, QSet<size_t>> evidenceSeen;
    // Whether table import had evidence when the parse began; without any,
    // a title met again has none to read.
    bool evidenceBefore = true;
    QStringList titlesBefore;
    QSet<QString> known;            // titles of the import title list
    QHash<QString, StagedRow> rows; // titles read or staged during the parse
    QStringList dirtyTitles;        // in the order they first changed
    QString error;                  // why the database did not open or keep the rows
    int stagedTitles = 0;           // rows inserted by this parse
    int stagedHosts = 0;            // host entries (lines) those rows gained
    int falsePositives = 0;         // findings left out as marked false positives
    // Attachments a file carried that were left out, each with why.
    QStringList notices;
};

// The staging engine, without a window: the window's Import tab and the
// command line both stage through these. `titles` is the caller's import
// title list; a parse adds the titles it stages to it.
//
// Opens a private connection on `dbPath` with one transaction; check `open`.
std::shared_ptr<Staging> beginStaging(const QString &dbPath, const QStringList &titles);
// Writes the grown host lists and commits (`keep`), or rolls back. Rows that
// are not kept take their titles off `titles` again. True when stored.
bool endStaging(std::shared_ptr<Staging> &staging, bool keep, QStringList &titles,
                QString *error = nullptr);
// The one way a finding is staged: a row for a new title, else its host entry
// merged into the row of that title (which takes the finding's rating when it
// is higher); either way its evidence items that the title does not have yet.
// A finding marked as a false positive is only counted.
void stageFinding(Staging &staging, QStringList &titles, const Finding &finding,
                  const StageVariant &variant);
// The host of a host entry: what stands before " :" ("10.0.0.1 :443/tcp"),
// the host of an address ("https://www.example.com/login"), else the entry
// up to its first space; lower case, as host names compare.
QString scannedHostOf(const QString &hostEntry);
// Adds a host the file covers.
void addScannedHost(Staging &staging, const QString &host);

// Adds a host entry to a staged title: set when the list is empty, else
// appended after "\n"; nothing when the entry is already listed or no row has
// the title.
void appendStagedHost(Staging &staging, const QString &title, const QString &hostEntry);

} // namespace import
