#pragma once

#include "report/clientreport.h"
#include "report/package.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

// What the OpenDocument and Word writers (and the PDF writer where it fits)
// do alike, so that the formats keep agreeing.
namespace report::writing {

// The text of all runs, without their looks.
QString spansText(const QList<Span> &spans);

// The side margins of every page.
constexpr double kMarginMm = 20.0;

// Width of the text between the side margins.
double textWidthMm(PageSize size);

// The page header: "title — client", or the title alone without a client.
QString pageHeader(const Document &document);

// What every page's footer says before "Page N of M": the classification
// marking and a separator, or nothing without a marking.
QString footerPrefix(const Document &document);

// A picture's size on the page; one without a size of its own gets 80 x 50 mm.
QSizeF pictureSizeMm(const Image &image);

// A picture's name as part of a path in a package: anything but letters,
// digits, ".", "_" and "-" becomes "_".
QString packageName(const QString &name);

// Columns of a table: as many as its longest row has.
int columnCount(const Table &table);
// Relative widths of `columns` columns; a missing or non-positive width counts 1.
QList<double> columnWidths(const Table &table, int columns);

// The lines of a code block; a final line break starts no empty line.
QStringList codeLines(const Block &block);

// Lines of a code block that stay on the page of the heading before it.
constexpr int kCodeLinesKept = 3;

// Whether a block is a chapter's heading, which starts a new page in every
// format (level 1).
bool startsChapter(const Block &block);

// A page break that ends a part, or that stands right before a chapter's
// heading, is left out: the next part or chapter starts on a new page anyway,
// and a second break would leave a blank page.
bool isSpareBreak(const QList<Block> &blocks, const Block &block);

// Whether a chapter's heading comes next after a block of `blocks`, a spare
// page break aside.
bool chapterFollows(const QList<Block> &blocks, const Block &block);

// Progress of a packaged writer: a unit per block of the cover and the body
// and one for finishing. Each unit also moves the XML gathered so far into
// the package, so that a large part never sits whole in memory.
class BlockProgress
{
public:
    BlockProgress(const Document &document, const Progress &progress, package::Writer &zip);

    // False when the callback cancelled or the package failed.
    bool tick();
    // Why tick() said false: the package's failure, else "Cancelled".
    QString failure() const;
    // The last unit, then the package renamed into place: empty on success,
    // else why not ("Cancelled" when the callback said so).
    QString commit();

private:
    const Progress &m_progress;
    package::Writer &m_zip;
    qint64 m_done = 0;
    qint64 m_total = 0;
};

} // namespace report::writing
