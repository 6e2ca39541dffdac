#pragma once

#include "report/reportdata.h"
#include "store/engagement.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

// The findings of the Selection as a spreadsheet a remediation team works in:
// a "Findings" sheet with one row per finding and host entry, and a
// "Summary" sheet with the engagement and the counts per rating and per
// host. One workbook is made from the report data, and each format (ODS,
// XLSX, CSV) has a writer that takes it row by row.
namespace sheets {

enum class Format { Ods, Xlsx, Csv };

enum class CellType { Empty, Text, Number, Date };

struct Cell
{
    CellType type = CellType::Empty;
    QString text;  // Text: as cellText() made it; Number and Date: as CSV writes them
    double number = 0;
    QDate date;
    int rating = -1;     // into report::ratingNames(): coloured as the client report's badge
    bool bold = false;   // a label or a heading
    bool header = false; // a cell of a table's header row
    int decimals = -1;   // Number: shown with this many decimals (-1: as it is)
};

Cell textCell(const QString &text, bool bold = false);
Cell numberCell(double number, int decimals = -1);
Cell dateCell(const QDate &date);

using Row = QList<Cell>;

struct Sheet
{
    QString name;
    QList<double> widths; // per column, in characters of the default font
    bool headerRow = false; // its first row is frozen and has the filter buttons
};

// The document's properties: the engagement's details.
struct Properties
{
    QString title;
    QString subject;
    QString author;   // the testers
    QString keywords; // the marking
    QString comments;
    QList<std::pair<QString, QString>> custom; // label and value of each detail set
    QDateTime created;
};

// One host entry of a finding: a row of the Findings sheet.
struct HostRow
{
    QString host, port, protocol;
    QString status;     // the entry's status, else the finding's
    QDate statusDate;   // when that status was set; invalid when never
    QString evidence;   // the first line of the scanner's evidence for the entry
};

struct Finding
{
    QString title, rating, version, vector;
    int rank = 0;
    std::optional<double> score;
    QString scoreText; // a stored score that is no number
    QString description, impact, recommendation, references;
    QString status;
    QDate statusDate;
    QList<HostRow> hosts; // none: the finding gets one row without a host
};

struct Workbook
{
    Properties properties;
    Sheet findingsSheet, summarySheet;
    QList<Finding> findings; // in the client report's order: rating, score, title
    QList<Row> summary;
    qint64 findingRows = 0; // rows of the Findings sheet under its header
};

// The first line of the scanner's evidence of each host entry of `title`,
// by the entry as the host list writes it; none, with the reason, when it
// cannot be read.
using EvidenceLookup =
    std::function<std::optional<QHash<QString, QString>>(const QString &title, QString *error)>;

// The workbook of the report data: `engagement` fills the properties and the
// summary, `written` is the day and time it is made.
std::optional<Workbook> makeWorkbook(const report::ReportData &data,
                                     const store::Engagement &engagement,
                                     const QDateTime &written, const EvidenceLookup &evidence,
                                     QString *error);

// The column titles of the Findings sheet.
QStringList findingColumns();
// The cells of one row of the Findings sheet: the host entry `host` of
// `finding` (-1: the finding without host entries).
Row findingRow(const Finding &finding, qsizetype host);

// A spreadsheet format's writer: the sheets are begun in order, each takes
// its rows in order. Any call that fails says why in error().
class SheetWriter
{
public:
    virtual ~SheetWriter() = default;
    virtual bool begin(const Properties &properties, const QList<Sheet> &sheets) = 0;
    virtual bool beginSheet(int index) = 0;
    virtual bool row(const Row &cells) = 0;
    virtual bool endSheet() = 0;
    // Puts the file in place; until then nothing is at its name.
    virtual bool finish() = 0;
    virtual QString error() const = 0;
};

std::unique_ptr<SheetWriter> writerFor(Format format, const QString &file);

// Writes the workbook through `writer`; `progress` is told the findings
// written of all and cancels when it answers false ("Cancelled" then).
using Progress = std::function<bool(qint64 done, qint64 total)>;
bool writeWorkbook(const Workbook &workbook, SheetWriter &writer, QString *error,
                   const Progress &progress = {});

// The report data written as `format` to `file`, the evidence and the
// engagement read from `databasePath` (Unreadable when they cannot be read
// whole). Nothing is left at `file` unless it is Written; anything else
// comes with the reason in `error`.
enum class Outcome { Written, Unreadable, Failed, Cancelled };
Outcome writeSpreadsheet(Format format, const report::ReportData &data,
                      const QString &databasePath, const QDateTime &written,
                      const QString &file, QString *error, const Progress &progress = {});

} // namespace sheets
