/*
 * Writes rich-text blocks as Markdown: toMarkdown walks the blocks and picks list markers and
 * indents, heading levels, fenced code and pipe tables. Paragraph, item and heading text goes
 * through writeText and cell text through writeCell. Both split runs into lines with splitLines
 * and give each line to a LineWriter. LineWriter writes each run with emphasis markers, code spans
 * and escapes, and joins neighbouring runs with the same link into one link. It leaves out
 * emphasis markers wherever the characters around them would keep CommonMark from reading them as
 * emphasis.
 */
#include "richtext/internal.h"

#include <QStringList>

namespace richtext::detail {

namespace {

bool isSpaceChar(QChar c)
{
    // A null character stands for a line boundary and counts as white space.
    return c.isNull() || c.isSpace();
}

bool isPunctuationChar(QChar c)
{
    return c.isPunct() || c.isSymbol();
}

// A code span: a fence longer than any backtick run inside, padded when the
// code starts or ends with a backtick.
QString codeSpan(const QString &code)
{
    int longest = 0, run = 0;
    for (const QChar c : code) {
        // Tracks the longest run of backticks. Example: "a``b" has 2, so the fence is three
        // backticks.
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    const QString fence(longest + 1, QLatin1Char('`'));
    const bool pad = code.startsWith(QLatin1Char('`')) || code.endsWith(QLatin1Char('`'))
                     || (code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' ')));
    const QString space = pad ? QStringLiteral(" ") : QString();
    return fence + space + code + space + fence;
}

// A link destination in pointy brackets: the characters that would end it
// or be read as escapes or references are escaped, white space encoded.
QString destination(const QString &address)
{
    QString out;
    for (const QChar c : address) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('&'))
            out += QLatin1Char('\\') + QString(c);
        else if (c == QLatin1Char(' '))
            out += QLatin1String("%20");
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            out += c;
    }
    return out;
}

bool plainAutolink(const QString &address)
{
    for (const QChar c : address) {
        // A bare <address> is used only when nothing in it could end the autolink or be read as an
        // escape or entity.
        if (c.unicode() <= 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>')
            || c == QLatin1Char('&') || c == QLatin1Char('\\') || c.unicode() == 0x7f)
            return false;
    }
    return true;
}

class LineWriter
{
public:
    explicit LineWriter(bool inTable) : m_inTable(inTable) {}

    // One line's runs (no "\n" in them).
    QString write(const QList<Run> &runs)
    {
        m_out.clear();
        for (qsizetype i = 0; i < runs.size();) {
            qsizetype end = i + 1;
            if (!runs[i].link.isEmpty()) {
                // Neighbouring runs with the same link are written as a single link, whatever
                // their looks.
                while (end < runs.size() && runs[end].link == runs[i].link)
                    ++end;
                writeLink(runs.mid(i, end - i), end < runs.size() ? firstChar(runs[end]) : QChar());
            } else {
                writeRun(runs[i], end < runs.size() ? firstChar(runs[end]) : QChar());
            }
            i = end;
        }
        return m_out;
    }

private:
    bool m_inTable;
    bool m_inLink = false;
    QString m_out;

    static QChar firstChar(const Run &run)
    {
        // Predicts how the next run's output starts: a link starts with '['; a code, bold or
        // italic run gives '*', or a space if its text starts with white space; a plain run gives
        // its first character.
        if (!run.link.isEmpty())
            return QLatin1Char('[');
        if (run.code || run.bold || run.italic)
            return run.text.isEmpty() || run.text[0].isSpace() ? QChar(u' ') : QChar(u'*');
        return run.text.isEmpty() ? QChar() : run.text[0];
    }

    QChar lastOut() const { return m_out.isEmpty() ? QChar() : m_out[m_out.size() - 1]; }

    QString cellSafe(QString text) const
    {
        // In a table cell a bare pipe would end the cell.
        if (m_inTable)
            text.replace(QLatin1Char('|'), QLatin1String("\\|"));
        return text;
    }

    void writeRun(const Run &run, QChar next)
    {
        // White space goes outside the emphasis markers, where it does not
        // keep them from opening or closing.
        qsizetype start = 0, end = run.text.size();
        // Leading and trailing white space is split off and written outside the markers.
        while (start < end && run.text[start].isSpace())
            ++start;
        while (end > start && run.text[end - 1].isSpace())
            --end;
        const QString lead = run.text.left(start);
        const QString core = run.text.mid(start, end - start);
        const QString trail = run.text.mid(end);
        m_out += lead;
        if (core.isEmpty()) {
            m_out += trail;
            return;
        }
        // Bold gives "**", italic "*", both "***".
        QString marker = QString(run.bold ? 2 : 0, QLatin1Char('*')) + QString(run.italic ? 1 : 0, QLatin1Char('*'));
        if (!marker.isEmpty()) {
            const QChar before = lastOut();
            // A trailing space stands after the closing marker; with no trail, the first character
            // of the next run does.
            const QChar after = trail.isEmpty() ? next : QChar(u' ');
            const bool firstPunct = run.code || isPunctuationChar(core[0]);
            const bool lastPunct = run.code || isPunctuationChar(core[core.size() - 1]);
            // Where CommonMark would not take the markers as emphasis the
            // text stays, without its look.
            const bool opens = before != QLatin1Char('*')
                               && (!firstPunct || isSpaceChar(before) || isPunctuationChar(before));
            const bool closes = after != QLatin1Char('*')
                                && (!lastPunct || isSpaceChar(after) || isPunctuationChar(after));
            if (!opens || !closes)
                marker.clear();
        }
        const QChar before = marker.isEmpty() ? lastOut() : QChar(u'*');
        // With markers written, the escaper sees '*' around the text; without them, the real
        // neighbours.
        const QChar after = marker.isEmpty() ? (trail.isEmpty() ? next : QChar(u' ')) : QChar(u'*');
        QString inner = run.code ? codeSpan(core) : escapeInline(core, before, after);
        // In a link's text a bracket would end the text.
        if (m_inLink && !run.code)
            inner.replace(QLatin1Char(']'), QLatin1String("\\]"));
        m_out += marker + cellSafe(inner) + marker + trail;
    }

    void writeLink(const QList<Run> &runs, QChar next)
    {
        Q_UNUSED(next);
        const QString address = runs.first().link;
        QString text;
        for (const Run &run : runs)
            text += run.text;
        bool plain = true;
        for (const Run &run : runs)
            plain = plain && !run.bold && !run.italic && !run.code;
        // A plain link whose text is its own address is written as an autolink.
        if (plain && text == address && plainAutolink(address)) {
            m_out += QLatin1Char('<') + cellSafe(address) + QLatin1Char('>');
            return;
        }
        LineWriter inner(m_inTable);
        inner.m_inLink = true;
        // A separate writer builds the link text with bracket escaping on; the runs' links are
        // cleared so writeRun sees them as plain text.
        inner.m_out = QStringLiteral("[");
        QList<Run> unlinked = runs;
        for (Run &run : unlinked)
            run.link.clear();
        // A link with blank text shows its address as the text.
        if (text.trimmed().isEmpty()) {
            Run run;
            run.text = address;
            unlinked = {run};
        }
        for (qsizetype i = 0; i < unlinked.size(); ++i)
            inner.writeRun(unlinked[i], i + 1 < unlinked.size() ? firstChar(unlinked[i + 1]) : QChar(u']'));
        m_out += inner.m_out + QLatin1String("](<") + cellSafe(destination(address))
                 + QLatin1String(">)");
    }
};

// The lines of runs, split at line breaks; white space at line ends dropped.
QList<QList<Run>> splitLines(const QList<Run> &runs)
{
    // Splits runs at newlines and drops empty pieces, but keeps empty lines as empty lists. Each
    // line is then trimmed of white space at both ends, and runs left empty are removed. Example:
    // "a \n\n b" gives lines "a", empty, "b".
    QList<QList<Run>> lines{QList<Run>()};
    for (const Run &run : runs) {
        const QStringList pieces = run.text.split(QLatin1Char('\n'));
        for (qsizetype p = 0; p < pieces.size(); ++p) {
            if (p > 0)
                lines.append(QList<Run>());
            if (!pieces[p].isEmpty()) {
                Run piece = run;
                piece.text = pieces[p];
                lines.last().append(piece);
            }
        }
    }
    for (QList<Run> &line : lines) {
        while (!line.isEmpty()) {
            QString &text = line.first().text;
            qsizetype i = 0;
            while (i < text.size() && text[i].isSpace())
                ++i;
            text.remove(0, i);
            if (!text.isEmpty())
                break;
            line.removeFirst();
        }
        while (!line.isEmpty()) {
            QString &text = line.last().text;
            qsizetype end = text.size();
            while (end > 0 && text[end - 1].isSpace())
                --end;
            text.truncate(end);
            if (!text.isEmpty())
                break;
            line.removeLast();
        }
    }
    return lines;
}

// A paragraph's (or an item's) text: lines that do not start a block, an
// empty line between an item's paragraphs, continuation lines indented.
QString writeText(const QList<Run> &runs, const QString &indent)
{
    QStringList out;
    bool blankPending = false;
    for (const QList<Run> &line : splitLines(runs)) {
        if (line.isEmpty()) {
            // Empty lines mark a blank only between written lines, so several in a row give one
            // blank line and those at the start or end give none.
            blankPending = !out.isEmpty();
            continue;
        }
        if (blankPending)
            out << QString();
        blankPending = false;
        // Each line is made unable to start a block; lines after the first get the indent that
        // keeps them inside a list item.
        const QString text = escapeLineStart(LineWriter(false).write(line));
        out << (out.isEmpty() ? text : indent + text);
    }
    return out.join(QLatin1Char('\n'));
}

QString writeCell(QList<Run> runs)
{
    for (Run &run : runs)
        run.text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    const QList<QList<Run>> lines = splitLines(runs);
    return lines.isEmpty() ? QString() : LineWriter(true).write(lines.first());
}

QString writeTable(const Block &block)
{
    qsizetype columns = 0;
    for (const auto &row : block.rows)
        columns = qMax(columns, row.size());
    QStringList lines;
    for (qsizetype r = 0; r < block.rows.size(); ++r) {
        QStringList cells;
        // Rows shorter than the widest are padded with empty cells; the first row is the header,
        // followed by the rule row.
        for (qsizetype c = 0; c < columns; ++c)
            cells << (c < block.rows[r].size() ? writeCell(block.rows[r][c]) : QString());
        lines << QLatin1String("| ") + cells.join(QLatin1String(" | ")) + QLatin1String(" |");
        if (r == 0) {
            QStringList rule;
            for (qsizetype c = 0; c < columns; ++c)
                rule << QStringLiteral("---");
            lines << QLatin1String("| ") + rule.join(QLatin1String(" | ")) + QLatin1String(" |");
        }
    }
    return lines.join(QLatin1Char('\n'));
}

QString writeCode(const QString &code)
{
    int longest = 0, run = 0;
    for (const QChar c : code) {
        run = c == QLatin1Char('`') ? run + 1 : 0;
        longest = qMax(longest, run);
    }
    // A code fence needs at least three backticks and must be longer than any backtick run in the
    // code.
    const QString fence(qMax(3, longest + 1), QLatin1Char('`'));
    return fence + QLatin1Char('\n') + code + QLatin1Char('\n') + fence;
}

bool isItem(const Block &block)
{
    return block.kind == Kind::BulletItem || block.kind == Kind::NumberedItem;
}

} // namespace

QString toMarkdown(const QList<Block> &blocks)
{
    QString out;
    // Text columns of the open list levels: a nested item starts at its
    // parent item's text.
    QList<qsizetype> columns;
    const Block *previous = nullptr;
    for (const Block &block : blocks) {
        QString written;
        if (isItem(block)) {
            // An item after a non-item is level 1; otherwise the level is clamped between 1 and
            // one past the open levels. Example: a level 3 item after a level 1 item is written at
            // level 2.
            const qsizetype level = (previous && isItem(*previous))
                                        ? qBound<qsizetype>(1, qsizetype(block.level), columns.size() + 1)
                                        : 1;
            // Keeps only the parents' columns, dropping deeper or sibling levels.
            columns.resize(level - 1);
            // A nested item starts at its parent's text column.
            const QString indent(level > 1 ? columns.last() : 0, QLatin1Char(' '));
            const QString marker = block.kind == Kind::BulletItem
                                       ? QStringLiteral("- ")
                                       : QString::number(qBound(0, block.number, 999999999)) + QLatin1String(". ");
            // The text column is the indent plus the marker width: "- " at indent 0 gives 2, "12.
            // " at indent 2 gives 6.
            columns.append(indent.size() + marker.size());
            const QString text = writeText(block.runs, QString(columns.last(), QLatin1Char(' ')));
            // An empty item is written as its bare marker, such as "-" or "3.".
            written = indent + (text.isEmpty() ? marker.trimmed() : marker + text);
        } else {
            // Any other block ends the list, so the next item starts again at level 1.
            columns.clear();
            switch (block.kind) {
            case Kind::Paragraph:
                written = writeText(block.runs, QString());
                break;
            case Kind::Heading: {
                QList<Run> runs = block.runs;
                for (Run &run : runs)
                    run.text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                const QString text = writeText(runs, QString());
                // A heading without text is skipped; its level is clamped to 1 through 6.
                if (!text.isEmpty())
                    written = QString(qBound(1, block.level, 6), QLatin1Char('#')) + QLatin1Char(' ') + text;
                break;
            }
            case Kind::Code:
                written = writeCode(block.code);
                break;
            case Kind::Table:
                if (!block.rows.isEmpty())
                    written = writeTable(block);
                break;
            default:
                break;
            }
            // Empty non-item blocks are skipped and do not become previous; items are always
            // written.
            if (written.isEmpty())
                continue;
        }
        if (!out.isEmpty())
            out += (previous && isItem(*previous) && isItem(block)) ? QLatin1String("\n")
                                                                    : QLatin1String("\n\n");
        out += written;
        previous = &block;
    }
    return out;
}

} // namespace richtext::detail
