#include "report/clientreport.h"
#include "report/fonts.h"
#include "report/pdfnavigation.h"
#include "report/writersupport.h"

#include "files/savefile.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <memory>
#include <vector>

namespace report {

namespace {

constexpr int kResolution = 600; // device units per inch
const QStringList kSans = fonts::clientSans();
const QStringList kMono = fonts::clientMono();

double mm(double millimetres)
{
    return millimetres * kResolution / 25.4;
}

// Device units as PDF points.
double points(double units)
{
    return units * 72.0 / kResolution;
}

QFont makeFont(const QStringList &families, double points, bool bold = false, bool italic = false)
{
    QFont font = fonts::font(families, points);
    font.setBold(bold);
    font.setItalic(italic);
    font.setKerning(true);
    return font;
}

// The text of a run list for one QTextLayout, with its formats. Line breaks
// inside a run become line separators, which a layout breaks on.
struct RichText
{
    QString text;
    QList<QTextLayout::FormatRange> formats;
    bool plain = true; // one run without any look of its own
};

RichText richText(const QList<Span> &spans, const QFont &base)
{
    RichText result;
    result.plain = spans.size() <= 1;
    for (const Span &span : spans) {
        QString text = span.text;
        text.replace(QLatin1Char('\n'), QChar::LineSeparator);
        text.replace(QLatin1Char('\t'), QStringLiteral("    "));
        QTextLayout::FormatRange range;
        range.start = int(result.text.size());
        range.length = int(text.size());
        QFont font = base;
        if (span.monospace) {
            font.setFamily(kMono.constFirst());
            font.setFamilies(kMono);
        }
        if (span.bold)
            font.setBold(true);
        if (span.italic)
            font.setItalic(true);
        range.format.setFont(font);
        if (span.color.isValid())
            range.format.setForeground(span.color);
        if (span.background.isValid())
            range.format.setBackground(span.background);
        if (!span.link.isEmpty()) {
            // The PDF engine turns an anchor into a clickable link.
            range.format.setAnchor(true);
            range.format.setAnchorHref(span.link);
            range.format.setForeground(QColor(0x1a, 0x0d, 0xab));
            range.format.setFontUnderline(true);
        }
        if (span.bold || span.italic || span.monospace || span.color.isValid() ||
            span.background.isValid() || !span.link.isEmpty() || text.contains(QChar::LineSeparator))
            result.plain = false;
        result.text += text;
        result.formats.append(range);
    }
    return result;
}

struct TocEntry
{
    QString text;
    int level = 1;
    QString anchor;
};

// Lays the document out on pages and, when it has a painter, paints it. The
// first run only measures, to learn the page of every heading and the number
// of pages; the second paints with both known.
class Pager
{
public:
    Pager(QPdfWriter &writer, const Document &document, QPainter *painter, const Progress &progress,
          qint64 progressBase, qint64 progressTotal)
        : m_writer(writer), m_document(document), m_painter(painter), m_progress(progress),
          m_progressBase(progressBase), m_progressTotal(progressTotal)
    {
        const QSizeF pageMm = writer.pageLayout().fullRect(QPageLayout::Millimeter).size();
        m_pageWidth = mm(pageMm.width());
        m_pageHeight = mm(pageMm.height());
        m_left = mm(writing::kMarginMm);
        m_width = m_pageWidth - 2 * m_left;
        m_top = mm(24);
        m_bottom = m_pageHeight - mm(20);
        m_y = m_top;
        m_body = makeFont(kSans, 10);
        m_small = makeFont(kSans, 8);
        m_table = makeFont(kSans, 9);
        m_tableBold = makeFont(kSans, 9, true);
        m_code = makeFont(kMono, 8);
        const QFontMetricsF table(m_table, &m_writer), tableBold(m_tableBold, &m_writer);
        m_tableLine = std::max(table.height(), tableBold.height());
        m_tableAscent = table.ascent();
        m_tableMaxChar = std::max(table.maxWidth(), tableBold.maxWidth());
    }

    QHash<QString, int> headingPages;
    int pageCount = 0;   // filled in by the measuring run
    bool cancelled = false;
    // Where each heading with an anchor starts: what the links and the
    // bookmarks of the PDF point at.
    QHash<QString, pdfnav::Place> headingPlaces;

    void run()
    {
        collectToc();
        layCover();
        newPage();
        for (qsizetype i = 0; i < m_document.body.size(); ++i) {
            if (!tick(1))
                return;
            layBlock(i);
        }
        if (m_page > 0)
            pageCount = m_page;
    }

    // The outline: the entries of the contents, each at its heading.
    QList<pdfnav::Bookmark> bookmarks() const
    {
        QList<pdfnav::Bookmark> result;
        for (const TocEntry &entry : m_toc)
            result.append({entry.text, entry.level, headingPlaces.value(entry.anchor)});
        return result;
    }

    // Every line of the contents, linked to its entry's heading.
    QList<pdfnav::Link> links() const
    {
        QList<pdfnav::Link> result;
        for (const EntryLine &line : m_entryLines)
            result.append({line.page, line.area, headingPlaces.value(line.anchor)});
        return result;
    }

    qint64 units() const { return m_units; }

    // What one run reports as progress: a unit per block, one more per 200 table rows.
    static qint64 unitsOf(const Document &document)
    {
        qint64 units = 0;
        for (const Block &block : document.body)
            units += 1 + block.table.rows.size() / 200;
        return units;
    }

    void setPageCount(int count) { m_knownPages = count; }
    void setHeadingPages(const QHash<QString, int> &pages) { m_knownHeadingPages = pages; }

private:
    bool tick(qint64 units)
    {
        m_units += units;
        if (m_progress && !m_progress(m_progressBase + m_units, m_progressTotal)) {
            cancelled = true;
            return false;
        }
        return true;
    }

    // Only headings with an anchor have a page to show.
    void collectToc()
    {
        for (const HeadingEntry &entry : contentsEntries(m_document)) {
            const Block &block = *entry.block;
            if (!block.anchor.isEmpty() && !block.spans.isEmpty())
                m_toc.append({entryText(block), block.level, block.anchor});
        }
    }

    void newPage()
    {
        if (m_page > 0 && m_painter)
            m_writer.newPage();
        ++m_page;
        m_y = m_top;
        if (m_painter)
            paintHeaderFooter();
    }

    void paintHeaderFooter()
    {
        m_painter->save();
        m_painter->setFont(m_small);
        m_painter->setPen(QColor(0x55, 0x55, 0x55));
        const QFontMetricsF metrics(m_small, &m_writer);
        const double headerBase = mm(14);
        m_painter->drawText(
            QPointF(m_left, headerBase),
            metrics.elidedText(writing::pageHeader(m_document), Qt::ElideRight, m_width));
        m_painter->setPen(QPen(QColor(0xbb, 0xbb, 0xbb), mm(0.2)));
        m_painter->drawLine(QPointF(m_left, headerBase + mm(2)),
                            QPointF(m_left + m_width, headerBase + mm(2)));
        const QString footer = writing::footerPrefix(m_document) +
                               QStringLiteral("Page %1 of %2").arg(m_page).arg(m_knownPages);
        m_painter->setPen(QColor(0x55, 0x55, 0x55));
        m_painter->drawText(QPointF(m_left + (m_width - metrics.horizontalAdvance(footer)) / 2,
                                    m_pageHeight - mm(10)),
                            footer);
        m_painter->restore();
    }

    bool atTop() const { return m_y <= m_top + 1; }

    void ensureRoom(double height)
    {
        if (m_y + height > m_bottom && !atTop())
            newPage();
    }

    // A run list laid out in `width`, its lines not yet placed.
    std::unique_ptr<QTextLayout> textLayout(const QList<Span> &spans, const QFont &font, double width,
                                            Qt::Alignment align = Qt::AlignLeft)
    {
        const RichText rich = richText(spans, font);
        auto layout = std::make_unique<QTextLayout>(rich.text, font, &m_writer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        option.setAlignment(align);
        layout->setTextOption(option);
        layout->setFormats(rich.formats);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        for (QTextLine line = layout->createLine(); line.isValid(); line = layout->createLine())
            line.setLineWidth(width);
        layout->endLayout();
        return layout;
    }

    // Height of the first `lines` lines of a run list in `width`; of all its
    // lines when `lines` is negative.
    double textHeight(const QList<Span> &spans, const QFont &font, double width, int lines = -1)
    {
        const std::unique_ptr<QTextLayout> layout = textLayout(spans, font, width);
        double height = 0;
        for (int i = 0; i < layout->lineCount() && (lines < 0 || i < lines); ++i)
            height += layout->lineAt(i).height();
        return height;
    }

    // Lays a run list out in `width` from the current position, going on to
    // new pages line by line. `boxes` gets the page (from 0) and the place of
    // each line when given.
    void layText(const QList<Span> &spans, const QFont &font, double x, double width,
                 const QColor &color = Qt::black, Qt::Alignment align = Qt::AlignLeft,
                 QList<std::pair<int, QRectF>> *boxes = nullptr)
    {
        const std::unique_ptr<QTextLayout> layout = textLayout(spans, font, width, align);
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            ensureRoom(line.height());
            if (m_painter) {
                m_painter->setPen(color);
                line.draw(m_painter, QPointF(x, m_y - line.y()));
            }
            if (boxes)
                boxes->append({m_page - 1, QRectF(x, m_y, width, line.height())});
            m_y += line.height();
        }
    }

    // Height of a cell's text in `width`; paints it at (x, y) when painting,
    // only the lines that start within `shown` (from the text's top) when
    // that is given. `lines`, when given, gets where each line lies.
    double cellText(const Cell &cell, const QFont &font, double x, double y, double width,
                    QList<std::pair<double, double>> *lines = nullptr,
                    const std::pair<double, double> *shown = nullptr)
    {
        auto isShown = [shown](double top) {
            return !shown || (top >= shown->first - 1 && top < shown->second - 1);
        };
        if (cell.spans.isEmpty())
            return m_tableLine;
        const Span &first = cell.spans.first();
        if (cell.spans.size() == 1 && first.link.isEmpty() && !first.background.isValid() &&
            !first.monospace && !first.italic && !first.text.contains(QLatin1Char('\n')) &&
            !first.text.contains(QLatin1Char('\t'))) {
            // The common case, short text in one look: no layout needed, and
            // no measuring either when even the widest glyphs would fit.
            const QFont &cellFont = first.bold ? m_tableBold : m_table;
            bool fits = first.text.size() * m_tableMaxChar <= width;
            if (!fits)
                fits = QFontMetricsF(cellFont, &m_writer).horizontalAdvance(first.text) <= width;
            if (fits) {
                if (m_painter && !first.text.isEmpty() && isShown(0)) {
                    m_painter->setFont(cellFont);
                    m_painter->setPen(first.color.isValid() ? first.color : QColor(Qt::black));
                    m_painter->drawText(QPointF(x, y + m_tableAscent), first.text);
                }
                if (lines)
                    lines->append({0, m_tableLine});
                return m_tableLine;
            }
        }
        const RichText rich = richText(cell.spans, font);
        QTextLayout layout(rich.text, font, &m_writer);
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.setFormats(rich.formats);
        layout.beginLayout();
        double height = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(width);
            line.setPosition(QPointF(0, height));
            if (lines)
                lines->append({height, height + line.height()});
            height += line.height();
        }
        layout.endLayout();
        if (m_painter) {
            m_painter->setPen(Qt::black);
            for (int i = 0; i < layout.lineCount(); ++i) {
                const QTextLine line = layout.lineAt(i);
                if (isShown(line.y()))
                    line.draw(m_painter, QPointF(x, y));
            }
        }
        return height;
    }

    // Widths of a table's columns across the text: as many as its first row
    // has cells.
    QList<double> tableWidths(const Table &table) const
    {
        const int columns = table.rows.isEmpty() ? 0 : int(table.rows.first().size());
        QList<double> widths;
        double total = 0;
        for (int c = 0; c < columns; ++c)
            total += table.columnWidths.value(c, 1);
        for (int c = 0; c < columns; ++c)
            widths.append(m_width * table.columnWidths.value(c, 1) / total);
        return widths;
    }

    double rowHeight(const QList<Cell> &row, const QList<double> &widths)
    {
        QPainter *painter = m_painter;
        m_painter = nullptr;
        double height = 0;
        for (int c = 0; c < widths.size() && c < row.size(); ++c)
            height = std::max(height, cellText(row.at(c), m_table, 0, 0, widths.at(c) - 2 * cellPad()));
        m_painter = painter;
        return height + 2 * cellPad();
    }

    // Where the lines of a row's cells lie, from the row's top, in the order
    // of their tops.
    QList<std::pair<double, double>> rowLines(const QList<Cell> &row, const QList<double> &widths)
    {
        QPainter *painter = m_painter;
        m_painter = nullptr;
        QList<std::pair<double, double>> lines, cellLines;
        for (int c = 0; c < widths.size() && c < row.size(); ++c) {
            cellLines.clear();
            cellText(row.at(c), m_table, 0, 0, widths.at(c) - 2 * cellPad(), &cellLines);
            for (const auto &[top, bottom] : std::as_const(cellLines))
                lines.append({top + cellPad(), bottom + cellPad()});
        }
        m_painter = painter;
        std::sort(lines.begin(), lines.end());
        return lines;
    }

    // The room a row has on a page of its own, below the table's header row.
    double rowRoom(const Table &table, double headerHeight) const
    {
        return m_bottom - m_top - (table.headerRow ? headerHeight : 0);
    }

    // How much of a row must be on the page it starts on: all of it, or, for
    // a row taller than a page, its first lines.
    double rowStart(double height, double room) const
    {
        return height <= room ? height : std::min(height, 2 * cellPad() + 3 * m_tableLine);
    }

    // What a table needs on the page it starts on: its header row with the
    // start of the row under it, or the start of its first row.
    double tableStart(const Table &table)
    {
        if (table.rows.isEmpty())
            return 0;
        const QList<double> widths = tableWidths(table);
        const double first = rowHeight(table.rows.first(), widths);
        if (!table.headerRow || table.rows.size() < 2)
            return rowStart(first, rowRoom(table, 0));
        return first + rowStart(rowHeight(table.rows.at(1), widths), rowRoom(table, first));
    }

    static double cellPad() { return mm(1.2); }

    // The end of the piece of a row that fits in `room` from `from` (both
    // from the row's top): the lowest line's end at or above from + room that
    // cuts no line of another cell, else the lowest line's end there (a line
    // it cuts is printed whole above it), else from + room. `lines` are in
    // the order of their tops.
    static double rowCut(const QList<std::pair<double, double>> &lines, double from, double room)
    {
        const double limit = from + room;
        std::vector<double> ends;
        for (const auto &[top, bottom] : lines)
            ends.push_back(bottom);
        std::sort(ends.begin(), ends.end());
        // A cut is clean when no line that starts above it ends below it.
        double clean = from, any = from, reach = from;
        qsizetype started = 0;
        for (const double end : ends) {
            if (end > limit)
                break;
            while (started < lines.size() && lines.at(started).first < end)
                reach = std::max(reach, lines.at(started++).second);
            if (end <= from)
                continue;
            any = end;
            if (reach <= end)
                clean = end;
        }
        return clean > from ? clean : any > from ? any : limit;
    }

    void layTable(const Table &table)
    {
        if (table.rows.isEmpty())
            return;
        const int columns = int(table.rows.first().size());
        const QList<double> widths = tableWidths(table);
        const double pad = cellPad();
        const QColor headerShade(0xe4, 0xe7, 0xec);
        const QPen border(QColor(0xb0, 0xb0, 0xb0), mm(0.15));
        // Shading and text per row; the rules once per row and, for the
        // columns, once per piece of the table on a page. A row taller than a
        // page is painted in slices: the lines from `from` down, `height` high.
        double segmentTop = m_y;
        auto paintRow = [&](const QList<Cell> &row, double height, bool header, double from = -1) {
            if (!m_painter)
                return;
            // A slice's lines, from the top of a cell's text.
            const bool slice = from >= 0;
            from = std::max(from, 0.0);
            const std::pair<double, double> shown{from - pad, from + height - pad};
            double x = m_left;
            for (int c = 0; c < columns; ++c) {
                const Cell cell = row.value(c);
                const QColor shade = cell.background.isValid() ? cell.background
                                     : header                  ? headerShade
                                                               : QColor();
                if (shade.isValid())
                    m_painter->fillRect(QRectF(x, m_y, widths.at(c), height), shade);
                cellText(cell, m_table, x + pad, m_y - from + pad, widths.at(c) - 2 * pad, nullptr,
                         slice ? &shown : nullptr);
                x += widths.at(c);
            }
            m_painter->setPen(border);
            m_painter->drawLine(QPointF(m_left, m_y), QPointF(m_left + m_width, m_y));
        };
        auto closeSegment = [&]() {
            if (!m_painter || m_y <= segmentTop)
                return;
            m_painter->setPen(border);
            m_painter->drawLine(QPointF(m_left, m_y), QPointF(m_left + m_width, m_y));
            double x = m_left;
            for (int c = 0; c <= columns; ++c) {
                m_painter->drawLine(QPointF(x, segmentTop), QPointF(x, m_y));
                x += widths.value(c);
            }
        };
        auto nextPage = [&]() {
            closeSegment();
            newPage();
            segmentTop = m_y;
        };
        const double headerHeight = table.headerRow ? rowHeight(table.rows.first(), widths) : 0;
        auto repeatHeader = [&]() {
            if (table.headerRow) {
                paintRow(table.rows.first(), headerHeight, true);
                m_y += headerHeight;
            }
        };

        const double room = rowRoom(table, headerHeight);
        for (qsizetype r = 0; r < table.rows.size(); ++r) {
            if (r > 0 && r % 200 == 0 && !tick(1))
                return;
            const QList<Cell> &row = table.rows.at(r);
            const bool header = table.headerRow && r == 0;
            const double height = header ? headerHeight : rowHeight(row, widths);
            // A header row stays with the start of the row below it.
            const double needed = header && table.rows.size() > 1
                                      ? height + rowStart(rowHeight(table.rows.at(1), widths), room)
                                      : rowStart(height, room);
            if (m_y + needed > m_bottom && !atTop()) {
                nextPage();
                if (!header)
                    repeatHeader();
            }
            if (r == 0)
                segmentTop = m_y;
            if (m_y + height <= m_bottom || header) {
                paintRow(row, height, header);
                m_y += height;
                continue;
            }
            // Taller than the page has room for: as much as fits on each
            // page, cut between lines.
            const QList<std::pair<double, double>> lines = rowLines(row, widths);
            for (double from = 0; from < height;) {
                const double to = std::min(height, rowCut(lines, from, m_bottom - m_y));
                paintRow(row, to - from, false, from);
                m_y += to - from;
                from = to;
                if (from < height) {
                    nextPage();
                    repeatHeader();
                }
            }
        }
        closeSegment();
        m_y += mm(3);
    }

    // Every printed line of a code block: a short source line as it is, a
    // long one as the lines of its layout (wrapped anywhere, as a terminal
    // shows it).
    struct CodeLines
    {
        struct Piece
        {
            QString text;
            int layout = -1; // index into layouts, -1 for plain text
            int line = 0;
            double height = 0;
        };
        std::vector<std::unique_ptr<QTextLayout>> layouts;
        std::vector<Piece> pieces;
    };

    static double codePad() { return mm(2); }

    // The printed lines of `code`; the first `limit` of them at least when
    // `limit` is not negative.
    CodeLines codeLines(const QString &code, int limit = -1)
    {
        const QFontMetricsF metrics(m_code, &m_writer);
        const double width = m_width - 2 * codePad();
        const double maxChar = metrics.maxWidth();
        CodeLines lines;
        for (QString text : code.split(QLatin1Char('\n'))) {
            if (limit >= 0 && lines.pieces.size() >= size_t(limit))
                break;
            text.replace(QLatin1Char('\t'), QStringLiteral("    "));
            if (text.size() * maxChar <= width || metrics.horizontalAdvance(text) <= width) {
                lines.pieces.push_back({text, -1, 0, metrics.height()});
                continue;
            }
            auto layout = std::make_unique<QTextLayout>(text, m_code, &m_writer);
            QTextOption option;
            option.setWrapMode(QTextOption::WrapAnywhere);
            layout->setTextOption(option);
            layout->beginLayout();
            for (QTextLine part = layout->createLine(); part.isValid(); part = layout->createLine())
                part.setLineWidth(width);
            layout->endLayout();
            for (int i = 0; i < layout->lineCount(); ++i)
                lines.pieces.push_back({QString(), int(lines.layouts.size()), i, layout->lineAt(i).height()});
            lines.layouts.push_back(std::move(layout));
        }
        return lines;
    }

    void layCode(const QString &code)
    {
        const QFontMetricsF metrics(m_code, &m_writer);
        const double pad = codePad();
        const QColor shade(0xf2, 0xf2, 0xf2);
        const CodeLines lines = codeLines(code);
        const auto &pieces = lines.pieces;
        const auto &layouts = lines.layouts;

        // Page by page: the shading of the part that fits, then its lines.
        m_y += mm(1);
        size_t next = 0;
        while (next < pieces.size()) {
            ensureRoom(pieces[next].height);
            size_t end = next;
            double height = 0;
            while (end < pieces.size() && (end == next || m_y + height + pieces[end].height <= m_bottom))
                height += pieces[end++].height;
            if (m_painter) {
                m_painter->fillRect(QRectF(m_left, m_y, m_width, height), shade);
                m_painter->setFont(m_code);
                m_painter->setPen(Qt::black);
                double y = m_y;
                for (size_t i = next; i < end; ++i) {
                    const CodeLines::Piece &piece = pieces[i];
                    if (piece.layout < 0) {
                        if (!piece.text.isEmpty())
                            m_painter->drawText(QPointF(m_left + pad, y + metrics.ascent()), piece.text);
                    } else {
                        const QTextLine part = layouts[piece.layout]->lineAt(piece.line);
                        part.draw(m_painter, QPointF(m_left + pad, y - part.y()));
                    }
                    y += piece.height;
                }
            }
            m_y += height;
            next = end;
            if (next < pieces.size())
                newPage();
        }
        m_y += mm(3);
    }

    // A picture's size on the page: its own, made smaller to fit the text's
    // width and a page's height.
    QSizeF pictureSize(const Image &image) const
    {
        double width = mm(image.sizeMm.width());
        double height = mm(image.sizeMm.height());
        const double room = m_bottom - m_top;
        if (width > m_width) {
            height *= m_width / width;
            width = m_width;
        }
        if (height > room) {
            width *= room / height;
            height = room;
        }
        return {width, height};
    }

    // `lead`: what must share the page below the picture (its caption).
    void layPicture(const Image &image, double lead = 0)
    {
        const QSizeF size = pictureSize(image);
        const double width = size.width();
        const double height = size.height();
        ensureRoom(lead > 0 ? std::min(m_bottom - m_top, height + mm(3) + lead) : height);
        if (m_painter) {
            QImage picture;
            picture.loadFromData(image.png, "PNG");
            m_painter->drawImage(QRectF(m_left, m_y, width, height), picture);
        }
        m_y += height + mm(3);
    }

    void layToc()
    {
        const QFontMetricsF metrics(m_body, &m_writer);
        const double numberWidth = metrics.horizontalAdvance(QStringLiteral("00000"));
        for (const TocEntry &entry : std::as_const(m_toc)) {
            const double indent = mm(6) * (entry.level - 1);
            QFont font = m_body;
            font.setBold(entry.level == 1);
            if (entry.level == 1)
                m_y += mm(1.5);
            Span span;
            span.text = entry.text;
            // Each line of an entry, its page number's column with it, links
            // to the heading.
            QList<std::pair<int, QRectF>> boxes;
            layText({span}, font, m_left + indent, m_width - indent - numberWidth, Qt::black,
                    Qt::AlignLeft, &boxes);
            for (const auto &[page, box] : std::as_const(boxes)) {
                const QRectF area(points(box.left()), points(box.top()),
                                  points(m_left + m_width - box.left()), points(box.height()));
                m_entryLines.append({page, area, entry.anchor});
            }
            if (m_painter) {
                const QString number = QString::number(m_knownHeadingPages.value(entry.anchor));
                m_painter->setFont(font);
                m_painter->setPen(Qt::black);
                const QFontMetricsF fontMetrics(font, &m_writer);
                m_painter->drawText(QPointF(m_left + m_width - fontMetrics.horizontalAdvance(number),
                                            m_y - fontMetrics.descent()),
                                    number);
            }
        }
        m_y += mm(3);
    }

    void layCover()
    {
        m_page = 1;
        m_y = m_top;
        for (const Block &block : m_document.cover) {
            switch (block.type) {
            case BlockType::Picture:
                layPicture(block.image);
                break;
            case BlockType::Title:
                m_y = std::max(m_y, m_top + (m_bottom - m_top) * 0.3);
                layText(block.spans, makeFont(kSans, 28, true), m_left, m_width, QColor(0x1f, 0x2a, 0x44));
                m_y += mm(8);
                break;
            default:
                layText(block.spans, makeFont(kSans, 14), m_left, m_width, QColor(0x33, 0x33, 0x33));
                m_y += mm(2);
                break;
            }
        }
    }

    // Heading sizes and the room before and after a heading, by level.
    QFont headingFont(int level) const
    {
        const double sizes[] = {18, 14, 11.5};
        return makeFont(kSans, sizes[std::clamp(level, 1, 3) - 1], true);
    }
    static double spaceBeforeHeading(int level) { return mm(level == 2 ? 5 : 2.5); }
    static double spaceAfterHeading(int level) { return mm(level == 1 ? 4 : 1.5); }

    // What must share a page with the heading before it: the first line of a
    // text, a table's header row with the row below it (its first row
    // without a header), a code block's first lines, a picture, and another
    // heading with what it keeps. A chapter starts a page of its own.
    double leadOf(qsizetype index)
    {
        if (index >= m_document.body.size())
            return 0;
        const Block &block = m_document.body.at(index);
        switch (block.type) {
        case BlockType::Heading: {
            if (writing::startsChapter(block))
                return 0;
            const int level = std::clamp(block.level, 1, 3);
            return spaceBeforeHeading(level) + textHeight(block.spans, headingFont(level), m_width) +
                   spaceAfterHeading(level) + leadOf(index + 1);
        }
        case BlockType::Title:
            return textHeight(block.spans, makeFont(kSans, 24, true), m_width, 1);
        case BlockType::Subtitle:
            return textHeight(block.spans, makeFont(kSans, 14), m_width, 1);
        case BlockType::Paragraph:
            return textHeight(block.spans, m_body, m_width, 1);
        case BlockType::BulletItem:
        case BlockType::NumberedItem: {
            const double indent = mm(6) * std::max(1, block.level);
            return std::max(QFontMetricsF(m_body, &m_writer).height(),
                            textHeight(block.spans, m_body, m_width - indent, 1));
        }
        case BlockType::Code: {
            double height = mm(1);
            for (const CodeLines::Piece &piece : codeLines(block.code, writing::kCodeLinesKept).pieces)
                height += piece.height;
            return height;
        }
        case BlockType::Table:
            return tableStart(block.table);
        case BlockType::Picture:
            return pictureSize(block.image).height();
        case BlockType::TableOfContents:
        case BlockType::PageBreak:
            return 0;
        }
        return 0;
    }

    void layBlock(qsizetype index)
    {
        const Block &block = m_document.body.at(index);
        if (block.type != BlockType::NumberedItem)
            m_numbers.clear();
        switch (block.type) {
        case BlockType::Title:
            layText(block.spans, makeFont(kSans, 24, true), m_left, m_width);
            m_y += mm(4);
            break;
        case BlockType::Subtitle:
            layText(block.spans, makeFont(kSans, 14), m_left, m_width);
            m_y += mm(2);
            break;
        case BlockType::Heading: {
            const int level = std::clamp(block.level, 1, 3);
            const QFont font = headingFont(level);
            if (writing::startsChapter(block)) {
                if (!atTop())
                    newPage();
            } else {
                m_y += spaceBeforeHeading(level);
            }
            // Never the last line of a page: what follows starts on its page.
            ensureRoom(std::min(m_bottom - m_top, textHeight(block.spans, font, m_width) +
                                                      spaceAfterHeading(level) + leadOf(index + 1)));
            if (!block.anchor.isEmpty()) {
                headingPages.insert(block.anchor, m_page);
                headingPlaces.insert(block.anchor,
                                     {m_page - 1, points(std::max(0.0, m_y - mm(3)))});
            }
            layText(block.spans, font, m_left, m_width, QColor(0x1f, 0x2a, 0x44));
            m_y += spaceAfterHeading(level);
            break;
        }
        case BlockType::Paragraph:
            layText(block.spans, m_body, m_left, m_width);
            m_y += mm(2);
            break;
        case BlockType::BulletItem:
        case BlockType::NumberedItem: {
            const int level = std::max(1, block.level);
            const double indent = mm(6) * level;
            QString marker = QStringLiteral("\u2022");
            if (block.type == BlockType::NumberedItem) {
                m_numbers.resize(level);
                marker = QString::number(++m_numbers[level - 1]) + QLatin1Char('.');
            }
            const QFontMetricsF metrics(m_body, &m_writer);
            ensureRoom(metrics.height());
            if (m_painter) {
                m_painter->setFont(m_body);
                m_painter->setPen(Qt::black);
                m_painter->drawText(QPointF(m_left + indent - mm(5), m_y + metrics.ascent()), marker);
            }
            layText(block.spans, m_body, m_left + indent, m_width - indent);
            m_y += mm(1);
            break;
        }
        case BlockType::Code:
            layCode(block.code);
            break;
        case BlockType::Table:
            layTable(block.table);
            break;
        case BlockType::Picture:
            layPicture(block.image, block.keepWithNext ? leadOf(index + 1) : 0);
            break;
        case BlockType::TableOfContents:
            layToc();
            break;
        case BlockType::PageBreak:
            if (!atTop())
                newPage();
            break;
        }
    }

    QPdfWriter &m_writer;
    const Document &m_document;
    QPainter *m_painter;
    const Progress &m_progress;
    qint64 m_progressBase;
    qint64 m_progressTotal;
    qint64 m_units = 0;
    QList<TocEntry> m_toc;
    // A line of the contents: its page (from 0), its place in points and the
    // heading it goes to.
    struct EntryLine
    {
        int page = 0;
        QRectF area;
        QString anchor;
    };
    QList<EntryLine> m_entryLines;
    QHash<QString, int> m_knownHeadingPages;
    int m_knownPages = 0;
    QList<int> m_numbers;
    QFont m_body, m_small, m_table, m_tableBold, m_code;
    double m_tableLine = 0, m_tableAscent = 0, m_tableMaxChar = 0;
    double m_pageWidth = 0, m_pageHeight = 0, m_left = 0, m_width = 0, m_top = 0, m_bottom = 0;
    double m_y = 0;
    int m_page = 0;
};

// The PDF engine grows each page's content buffer a few bytes at a time; at
// the top of the heap every growth asks the system for memory again, which
// took a third of the time of a large report. A generous top pad while
// writing makes those growths cheap; afterwards the default comes back and
// the spare memory is returned.
class HeapPad
{
public:
    HeapPad()
    {
#if defined(__GLIBC__)
        mallopt(M_TOP_PAD, 64 * 1024 * 1024);
#endif
    }
    ~HeapPad()
    {
#if defined(__GLIBC__)
        mallopt(M_TOP_PAD, 128 * 1024); // glibc's default
        malloc_trim(0);
#endif
    }
};

} // namespace

bool writePdf(const Document &document, const QString &file, QString *error,
              const Progress &progress)
{
    const HeapPad heapPad;
    files::ReportSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly)) {
        *error = out.failure();
        return false;
    }
    // Qt's PDF is written in memory first: its links to places inside the
    // document and its bookmarks are added on the way to the file.
    QBuffer pages;
    pages.open(QIODevice::WriteOnly);
    QPdfWriter writer(&pages);
    writer.setResolution(kResolution);
    writer.setPageSize(QPageSize(document.pageSize == PageSize::Letter ? QPageSize::Letter
                                                                       : QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setTitle(document.title);
    writer.setCreator(QStringLiteral("Tessivar"));

    const qint64 total = 2 * Pager::unitsOf(document);
    Pager measure(writer, document, nullptr, progress, 0, total);
    measure.run();
    if (measure.cancelled) {
        out.cancelWriting();
        *error = QStringLiteral("Cancelled");
        return false;
    }

    QPainter painter;
    if (!painter.begin(&writer)) {
        out.cancelWriting();
        *error = QStringLiteral("the PDF could not be started");
        return false;
    }
    Pager paint(writer, document, &painter, progress, measure.units(), total);
    paint.setPageCount(measure.pageCount);
    paint.setHeadingPages(measure.headingPages);
    paint.run();
    painter.end();
    if (paint.cancelled) {
        out.cancelWriting();
        *error = QStringLiteral("Cancelled");
        return false;
    }
    const QString failure =
        pdfnav::addNavigation(pages.data(), paint.bookmarks(), paint.links(), &out);
    if (!failure.isEmpty()) {
        *error = out.writeFailed() ? out.failure() : failure;
        out.cancelWriting();
        return false;
    }
    if (!out.finish()) {
        *error = out.failure();
        return false;
    }
    return true;
}

} // namespace report
