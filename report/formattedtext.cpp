/*
 * Turns a finding's stored text into report blocks, HTML or plain text. Each path passes the text
 * through marked, which swaps every "_client_" for a private-use mark, then lets richtext parse or
 * render it, and only then replaces the mark with the client name, so the name itself never
 * reaches the Markdown parser.
 */
#include "report/formattedtext.h"

#include "report/reportdata.h"
#include "report/reporttext.h"
#include "richtext/richtext.h"

namespace report {

namespace {

// Stands for the placeholder while the text is read: a private-use
// character that no stored text holds once cleanText has been over it.
constexpr QChar kClientMark(0xE000);

QString marked(QString text)
{
    // Any mark already in the text is removed first, so after the next step each mark stands for a
    // placeholder: "Dear _client_" becomes "Dear " plus one mark.
    text.remove(kClientMark);
    return text.replace(QLatin1String("_client_"), QString(kClientMark));
}

QList<Span> spansOf(const QList<richtext::Run> &runs, const QString &client, bool bold = false)
{
    QList<Span> spans;
    for (const richtext::Run &run : runs) {
        Span span;
        // With an empty client name, a run that held only the placeholder comes out empty and is
        // dropped below.
        span.text = QString(run.text).replace(kClientMark, client);
        span.bold = run.bold || bold;
        span.italic = run.italic;
        span.monospace = run.code;
        span.link = run.link;
        if (!span.text.isEmpty())
            spans.append(span);
    }
    return spans;
}

} // namespace

QList<Block> formattedBlocks(const QString &text, const QString &client)
{
    QList<Block> blocks;
    // cleanText runs before marked because, per kClientMark's comment, no private-use character is
    // left once cleanText has been over a text.
    for (const richtext::Block &given : richtext::parse(marked(cleanText(text)))) {
        Block block;
        switch (given.kind) {
        case richtext::Kind::Paragraph:
            block.type = BlockType::Paragraph;
            block.spans = spansOf(given.runs, client);
            break;
        case richtext::Kind::Heading:
            block.type = BlockType::Paragraph;
            block.spans = spansOf(given.runs, client, true);
            break;
        case richtext::Kind::BulletItem:
        case richtext::Kind::NumberedItem:
            block.type = given.kind == richtext::Kind::BulletItem ? BlockType::BulletItem
                                                                  : BlockType::NumberedItem;
            // Parser levels below 1 are raised to 1, the outermost list level.
            block.level = std::max(1, given.level);
            block.spans = spansOf(given.runs, client);
            break;
        case richtext::Kind::Code:
            block.type = BlockType::Code;
            block.code = QString(given.code).replace(kClientMark, client);
            break;
        case richtext::Kind::Table: {
            block.type = BlockType::Table;
            qsizetype columns = 0;
            // The widest row sets the column count and shorter rows are padded below, so rows of 2
            // and 3 cells give 3 equal columns of relative width 1.0.
            for (const auto &row : given.rows)
                columns = std::max(columns, row.size());
            block.table.columnWidths = QList<double>(columns, 1.0);
            block.table.headerRow = true;
            for (const auto &row : given.rows) {
                QList<Cell> cells;
                for (const auto &runs : row) {
                    Cell cell;
                    cell.spans = spansOf(runs, client);
                    cells.append(cell);
                }
                while (cells.size() < columns)
                    cells.append(Cell());
                block.table.rows.append(cells);
            }
            // A table with no cells is skipped; continue moves on to the next parsed block.
            if (columns == 0)
                continue;
            break;
        }
        }
        // Text blocks whose runs all came out empty are dropped, so no empty paragraph or item is
        // produced.
        if (block.type != BlockType::Code && block.type != BlockType::Table && block.spans.isEmpty())
            continue;
        blocks.append(block);
    }
    return blocks;
}

QString formattedHtml(const QString &text, const QString &client, const QString &lineBreak,
                      const QString &paragraphBreak)
{
    richtext::HtmlOptions options;
    options.lineBreak = lineBreak;
    options.paragraphBreak = paragraphBreak;
    // The name is escaped because it goes into HTML that is already rendered.
    return richtext::toHtml(marked(text), options).replace(kClientMark, escapeHtml(client));
}

QString formattedPlainText(const QString &text, const QString &client)
{
    return richtext::toPlainText(marked(text)).replace(kClientMark, client);
}

} // namespace report
