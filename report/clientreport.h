#pragma once

#include "report/reportdata.h"
#include "report/document.h"

#include "store/engagement.h"

#include <QDate>
#include <QIODevice>
#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

// The client report: what goes into it, how it is built into a Document, and
// the three writers over that document.
namespace report {

// Where a note of the Notes tab goes in the client report.
enum class NoteSection { None, ExecutiveSummary, Methodology, Appendix };

// A note as the report takes it: rich text (a QTextDocument's HTML) whose
// images are named in <img src="NAME"> by the keys of `images`.
struct ReportNote
{
    QString title;
    NoteSection section = NoteSection::None;
    QString html;
    QMap<QString, QByteArray> images; // name -> image file data (PNG, JPEG or SVG)
};

// What becomes of the findings rated below the lowest rating that has a
// section of its own.
enum class BelowLowest {
    Appendix, // one table row each (title, rating, hosts) in an appendix of their own
    Omit,     // left out; the executive summary says how many
};

// The choices for the lowest rating with a section of its own, from the
// highest: "Critical", "High", "Medium", "Low", "Info". Info and None are one
// level here (Nessus rates its informational plugins None), so "Info", the
// default, gives every finding its section. A rating that is none of
// ratingNames() ("Other") always keeps its section: how much it matters is
// not known.
QStringList sectionRatings();

inline constexpr int kDefaultMaxReferences = 10;
inline constexpr int kMaxReferencesLimit = 1000;
inline constexpr int kDefaultOutputLines = 60;
inline constexpr int kOutputLinesLimit = 10000;

// The user's report settings (Settings tab, group "Client Report").
struct ReportSettings
{
    QString title = QStringLiteral("Penetration Test Report");
    QString author;
    QString company;
    QString logoFile;           // PNG or SVG; empty for none
    // A finding's scanner output and its evidence table, each text cut after
    // `outputLines` lines (1 to kOutputLinesLimit).
    bool includeScannerOutput = true;
    int outputLines = kDefaultOutputLines;
    QString lowestSectionRating = QStringLiteral("Info"); // one of sectionRatings()
    BelowLowest belowLowest = BelowLowest::Appendix;
    // Distinct references listed per finding (1 to kMaxReferencesLimit), then "and N more".
    int maxReferences = kDefaultMaxReferences;
    // Findings whose status is False positive are left out (and counted in
    // the executive summary's line of what was left out).
    bool omitFalsePositives = false;
    // The retest report: it leads with what the retest found and gives a
    // section only to the findings still open or new. Chosen per run, never saved.
    bool retest = false;
    PageSize pageSize = PageSize::A4;
    QString wordTemplate;       // .docx whose styles, layout, headers and footers are used
    // The company template the Word and the OpenDocument report are filled
    // from: empty for the built-in layout (which `wordTemplate` styles), else
    // a shipped template's name or a file.
    QString docxTemplate;
    QString odtTemplate;
};

// The keys under which loadReportSettings() finds the company templates.
inline constexpr char kDocxTemplateKey[] = "report/docxTemplate";
inline constexpr char kOdtTemplateKey[] = "report/odtTemplate";
inline constexpr char kOmitFalsePositivesKey[] = "report/omitFalsePositives";

// From QSettings ("report/..."); a value out of its range or choices reads
// as the default.
ReportSettings loadReportSettings();

struct ReportInput
{
    report::ReportData data; // rows of the export list (first row per title), scope, session, client
    ReportSettings settings;
    QDate date;              // the day the report is written
    QList<ReportNote> notes; // in note order; section None is left out
    store::Engagement engagement; // its report date, when set, is the cover's
};

// One finding as the client report shows it, taken from the first row of a
// title.
struct ReportFinding
{
    store::Issue row;
    int rank = 0;       // index into ratingNames(), "Other" last
    double score = 0;   // for sorting; a missing score sorts as 0
    QStringList hosts;  // non-empty entries of the affected host list
    store::EvidenceList evidence;
    QList<store::Attachment> attachments;
    store::StatusEntry status;
    QList<store::StatusEntry> hostStatuses;
    std::optional<store::StatusEntry> previousStatus;
};

// The findings in report order (rating, then score from the highest, then
// title), those with a section of their own first (`sectioned` of them),
// then those listed in the appendix; the ones left out are only counted.
struct ReportFindings
{
    QList<ReportFinding> findings;
    int sectioned = 0;
    int leftOut = 0;
    int falsePositivesLeftOut = 0; // with ReportSettings::omitFalsePositives
    // Whether any finding or host entry has a status set (not Open dated
    // nothing): only then does the report show statuses.
    bool statuses = false;
    // The retest report: every finding the retest looked at, in report order
    // (false positives left out as above); `findings` then holds only those
    // still open or new.
    QList<ReportFinding> retested;
};

ReportFindings reportFindings(const ReportInput &input);

// "Open", "Fixed", "Partially fixed", "Risk accepted", "False positive".
QString statusText(store::Status status);
// "Still present", "Not found", "New", "Not rescanned"; empty for none.
QString retestMarkText(store::RetestMark mark);
// "Fixed (2026-12-01)", the date left out when not set.
QString statusWithDate(const store::StatusEntry &entry);
// Whether a finding still needs work after a retest: Open or Partially
// fixed, or new in the retest.
bool stillOpen(const ReportFinding &finding);

// A finding's rating as written: its own severity word, else the rating's name.
QString ratingText(const ReportFinding &finding);

// The report date the engagement names, else the day the report is written.
QString reportDate(const ReportInput &input);

// Lines of a stored multi-line text, "\r\n" and lone "\r" counted as breaks.
QStringList textLines(const QString &text);

// The first `kept` lines, and a last line made by `mark` from how many more
// there were.
QStringList cutLines(QStringList lines, int kept, const QString &mark);

// The notes of a section, each under its title (a heading numbered by
// `anchorCount`); a note titled as the chapter it stands in needs no heading.
QList<Block> noteBlocks(const QList<ReportNote> &notes, NoteSection section, const QString &chapter,
                        const QString &client, int *anchorCount);

// Called now and then while a report is built or written: `done` of `total`
// units. Returning false cancels; the writer then leaves no file behind.
using Progress = std::function<bool(qint64 done, qint64 total)>;

// The title of the note that draftExecutiveSummary() fills.
inline const QString kSummaryNoteTitle = QStringLiteral("Executive summary");

// A first executive summary for the tester to edit, as a note's rich text
// (HTML): the engagement, counts per rating and per host, the highest-rated
// findings by title, the test period and the scope's size. "_client_" stands
// for the client's name, as in every note.
QString draftExecutiveSummary(const ReportInput &input);

// When the logo the settings name cannot be used (refused, unreadable, no
// picture), the report is built without it and `problem` says why.
Document buildClientReport(const ReportInput &input, QString *problem = nullptr);

// Each writes the whole document to `file` through a temporary file renamed
// into place at the end: on failure or cancel nothing is left at `file`, and
// `error` says why ("Cancelled" when the progress callback said so).
bool writePdf(const Document &document, const QString &file, QString *error,
              const Progress &progress = {});
bool writeOdt(const Document &document, const QString &file, QString *error,
              const Progress &progress = {});
bool writeDocx(const Document &document, const QString &file, const QString &wordTemplate,
               QString *error, const Progress &progress = {});


// The pieces the built-in report is made of, for a company template to place
// where its designer wants them: each as the built-in report writes it.
namespace parts {

// "2026-12-01 to 2026-12-12", the one day of a one-day test, or empty.
QString testPeriod(const store::Engagement &engagement);
// The logo of the settings as a picture; none, with why in `problem`, when
// it cannot be used.
std::optional<Block> logo(const QString &file, QString *problem);
// The bar chart of the findings per rating; `counts` per ratingNames().
Block chart(const QList<int> &counts);
// "7.5 (CVSS 3.1)"; "-" for a score that is not CVSS.
QString overviewScore(const store::Issue &row);
// The rating as a badge: white on the rating's colour.
Span badge(const ReportFinding &finding);
// The distinct hosts of host entries, and "10.0.0.5, 10.0.0.6 and 3 more".
qsizetype distinctHosts(const QStringList &entries);
QString hostList(const QStringList &entries);
// One row per finding: number, title, rating badge, score and host count.
Table overview(const QList<ReportFinding> &findings, const QString &client);
// "CVSS 3.1 score: 7.5   Vector: ..."; none without a vector.
std::optional<Block> scoreLine(const store::Issue &row);
// A bullet per reference, web addresses linked, "and N more" for the rest.
QList<Block> references(const QString &references, int maxReferences);
// The evidence table (Host | Evidence) and "and N more".
QList<Block> evidence(const store::EvidenceList &evidence, int outputLines);
// The scanner's output as a monospaced block, cut after `outputLines`.
Block scannerOutput(const QString &additionalInfo, int outputLines);
// "Low and Informational Findings": the ratings below `lowest`.
QString belowRatingsName(const QString &lowest);
// "3 findings rated below Medium were left out of this report.", or empty.
QString leftOutSentence(int leftOut, const QString &lowest);
// "Fixed (2026-12-01) — the comment", as a finding's status line writes it.
QString statusLineText(const store::StatusEntry &entry);
// That sentence, and one for the false positives left out, in one line.
QString leftOutLine(const ReportFindings &content, const QString &lowest);
// The tester's evidence of a finding: each picture at the text width (never
// past its own size at 150 dpi) or text in a monospaced box cut after
// `outputLines`, each followed by "Figure N: caption", N counting on from
// `*figure`. Nothing for a finding without attachments.
struct Figure
{
    int number = 0;
    QString caption;
    store::Attachment::Kind kind = store::Attachment::Kind::Picture;
    QList<Block> blocks; // the picture or the box, then the caption
};
QList<Figure> figures(const QList<store::Attachment> &attachments, int outputLines,
                      double textWidthMm, int *figure);
// The Status | Findings table of the executive summary.
Table statusCounts(const QList<ReportFinding> &findings);

} // namespace parts

} // namespace report
