/*
 * Shared helpers for the report writers: run text, page geometry, header and footer text, picture
 * and table sizing, code-block lines and page-break decisions. BlockProgress counts one unit per
 * cover and body block plus one for finishing. Each tick reports the unit to the callback and then
 * flushes the package writer. commit reports the full total and then commits the package, so tick
 * is called once per block and commit once at the end.
 */
#include "report/writersupport.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace report::writing {

QString spansText(const QList<Span> &spans)
{
    QString text;
    for (const Span &span : spans)
        text += span.text;
    return text;
}

double textWidthMm(PageSize size)
{
    // Both side margins come off the page width: at 20 mm each, a page 210 mm wide leaves 170 mm
    // of text.
    return package::pageWidthMm(size) - 2 * kMarginMm;
}

QString pageHeader(const Document &document)
{
    QString header = document.title;
    if (!document.client.isEmpty())
        header += u" — "_s + document.client;
    return header;
}

QString footerPrefix(const Document &document)
{
    return document.marking.isEmpty() ? QString() : document.marking + u"  ·  "_s;
}

QSizeF pictureSizeMm(const Image &image)
{
    // A size with a negative or zero side counts as having no size, so it falls back to 80 x 50
    // mm.
    return image.sizeMm.isValid() && !image.sizeMm.isEmpty() ? image.sizeMm : QSizeF(80, 50);
}

QString packageName(const QString &name)
{
    static const QRegularExpression unsafe(u"[^A-Za-z0-9._-]"_s);
    QString safe = name;
    safe.replace(unsafe, u"_"_s);
    return safe;
}

int columnCount(const Table &table)
{
    int columns = 0;
    for (const QList<Cell> &row : table.rows)
        columns = qMax(columns, int(row.size()));
    return columns;
}

QList<double> columnWidths(const Table &table, int columns)
{
    QList<double> widths;
    for (int i = 0; i < columns; ++i)
        widths << (i < table.columnWidths.size() && table.columnWidths.at(i) > 0
                       ? table.columnWidths.at(i)
                       : 1.0);
    return widths;
}

QStringList codeLines(const Block &block)
{
    QStringList lines = block.code.split(u'\n');
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool startsChapter(const Block &block)
{
    return block.type == BlockType::Heading && block.level <= 1;
}

bool isSpareBreak(const QList<Block> &blocks, const Block &block)
{
    if (block.type != BlockType::PageBreak)
        return false;
    // The block must be an element of blocks itself, not a copy, because its index comes from its
    // address minus the list's data pointer.
    const qsizetype next = &block - blocks.constData() + 1;
    return next >= blocks.size() || startsChapter(blocks.at(next));
}

bool chapterFollows(const QList<Block> &blocks, const Block &block)
{
    qsizetype next = &block - blocks.constData() + 1;
    // One page break between the block and the heading is stepped over, so paragraph, break,
    // heading still counts as a chapter following.
    if (next < blocks.size() && blocks.at(next).type == BlockType::PageBreak)
        ++next;
    return next < blocks.size() && startsChapter(blocks.at(next));
}

BlockProgress::BlockProgress(const Document &document, const Progress &progress,
                             package::Writer &zip)
    : m_progress(progress), m_zip(zip), m_total(document.cover.size() + document.body.size() + 1)
{
}

bool BlockProgress::tick()
{
    ++m_done;
    // Without a callback nothing can cancel; a false from the callback stops before the flush, so
    // nothing more is written.
    if (m_progress && !m_progress(m_done, m_total))
        return false;
    return m_zip.flush();
}

QString BlockProgress::failure() const
{
    // No package error means the false came from the callback.
    return m_zip.error().isEmpty() ? u"Cancelled"_s : m_zip.error();
}

QString BlockProgress::commit()
{
    if (m_progress && !m_progress(m_total, m_total))
        return u"Cancelled"_s;
    if (!m_zip.commit())
        return m_zip.error();
    return {};
}

} // namespace report::writing
