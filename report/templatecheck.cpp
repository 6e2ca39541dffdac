/*
 * Checks a report template's {{...}} tags before it is used. scanTags splits one paragraph's text
 * into typed tags. A Checker walks every part paragraph by paragraph, looks each name up in the
 * field catalogue, and pairs block openings with closings on a stack that is emptied at the start
 * of each part. Each problem carries the paragraph's location and the text around the tag. The
 * Check also records every tag in order and every block, with its closing and whether it wraps
 * whole table rows.
 */
#include "report/templatecheck.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report::templates {

namespace {

// A name is runs of letters, digits and _ joined by single dots. "finding.title" passes; ".title",
// "a..b" and "a-b" do not.
bool validName(const QString &name)
{
    static const QRegularExpression pattern(u"^[A-Za-z0-9_]+(\\.[A-Za-z0-9_]+)*$"_s);
    return pattern.match(name).hasMatch();
}

// The text around characters [start, start + length) of a paragraph, on one
// line, for a message: `near "Dear {{clinet}}, this"`.
QString near(const QString &text, int start, int length)
{
    // A tag at 50 of length 10 in a 100-character paragraph shows characters 30 to 80 before the
    // partial words at the cut ends are trimmed.
    constexpr int Around = 20;
    const int end = start + length;
    const int from = std::max(0, start - Around);
    const int to = std::min(int(text.size()), end + Around);
    // Cut at a space where there is one, not inside a word.
    QString before = text.mid(from, start - from);
    // Trimming happens only where the window cut the text (from > 0). Everything up to and
    // including the first space goes, so no partial word is shown.
    if (from > 0 && before.contains(u' '))
        before = before.mid(before.indexOf(u' ') + 1);
    QString after = text.mid(end, to - end);
    if (to < text.size() && after.contains(u' '))
        after = after.left(after.lastIndexOf(u' '));
    QString shown = before + text.mid(start, length) + after;
    shown.replace(u'\t', u' ').replace(u'\n', u' ');
    shown = shown.trimmed();
    // The ellipses mark the sides where the paragraph goes on.
    if (from > 0)
        shown.prepend(u"…"_s);
    if (to < text.size())
        shown.append(u"…"_s);
    return u" near \"%1\""_s.arg(shown);
}

// Edit distance kept in one rolling row: row[j] is the cost of turning the first i characters of a
// into the first j of b, and diagonal holds the previous row's row[j - 1]. For example, "clinet"
// against "client" gives 2, for two substitutions.
int distance(const QString &a, const QString &b)
{
    QList<int> row(b.size() + 1);
    for (int j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (int i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= b.size(); ++j) {
            const int above = row[j];
            row[j] =
                std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// The catalogue's name closest to a misspelt one, if one is close.
QString closestName(const QString &name)
{
    QString best;
    // Starting at 3 means only names within two edits are suggested, and on a tie the first
    // catalogue name found is kept. Only the written name is lower-cased.
    int bestDistance = 3;
    for (const Field &entry : fields()) {
        const int d = distance(name.toLower(), QString::fromLatin1(entry.name));
        if (d < bestDistance) {
            bestDistance = d;
            best = QString::fromLatin1(entry.name);
        }
    }
    return best;
}

QString blockForm(const QString &name)
{
    return u"{{#%1}}…{{/%1}}"_s.arg(name);
}

// A block still open: the index of its opening tag in Check::tags and of its entry in
// Check::blocks.
struct Open
{
    int tag;
    int block;
};

class Checker
{
public:
    explicit Checker(const Template &tpl) : m_tpl(tpl) {}

    // Parts are checked in order into one Check, and tags and blocks keep their indices across
    // parts.
    Check run()
    {
        for (int p = 0; p < m_tpl.parts.size(); ++p)
            checkPart(p);
        return m_check;
    }

private:
    const Paragraph &paragraphOf(const Tag &tag) const
    {
        return m_tpl.parts.at(tag.part).paragraphs.at(tag.paragraph);
    }

    // Once ProblemLimit problems are kept, later ones are dropped and only truncated is set.
    void problem(const Tag &tag, const QString &message)
    {
        if (m_check.problems.size() >= ProblemLimit) {
            m_check.truncated = true;
            return;
        }
        const Paragraph &paragraph = paragraphOf(tag);
        m_check.problems << Problem{paragraph.where,
                                    message + near(paragraph.text, tag.start, tag.length)};
    }

    // An entry with no within is valid anywhere. Otherwise a {{#name}} block of that name (not an
    // if or inverted block) must be open at any depth of the stack.
    bool inScope(const char *within) const
    {
        if (!within)
            return true;
        for (const Open &open : m_stack) {
            const Tag &tag = m_check.tags.at(open.tag);
            if (tag.type == Tag::Open && tag.name == QLatin1String(within))
                return true;
        }
        return false;
    }

    // The catalogue's entry of a field or block tag, or null after saying why not.
    const Field *entryOf(const Tag &tag)
    {
        const Field *entry = field(tag.name);
        if (!entry) {
            const QString closest = closestName(tag.name);
            // A suggestion is added only when a catalogue name is within two edits of the written
            // one.
            problem(tag, u"unknown field %1%2"_s.arg(tag.written,
                                                     closest.isEmpty()
                                                         ? QString()
                                                         : u" (did you mean %1?)"_s.arg(closest)));
            return nullptr;
        }
        if (!inScope(entry->within)) {
            problem(tag, u"%1 is valid only inside %2"_s.arg(
                             tag.written, blockForm(QString::fromLatin1(entry->within))));
            return nullptr;
        }
        return entry;
    }

    // Both two-brace and three-brace tags count as fields. Writing a block or condition name as a
    // field, a formatted-text name with two braces, or a three-brace tag that shares its paragraph
    // with other text each gives one problem.
    void checkField(const Tag &tag)
    {
        ++m_check.fieldCount;
        const Field *entry = entryOf(tag);
        if (!entry)
            return;
        if (entry->kind == FieldKind::Block || entry->kind == FieldKind::Condition) {
            problem(tag, u"%1 is a %2, not a field: write %3"_s.arg(
                             tag.written, kindName(entry->kind), blockForm(tag.name)));
        } else if (entry->kind == FieldKind::Rich && tag.type == Tag::Field) {
            problem(tag, u"%1 is formatted text: write {{{%2}}}"_s.arg(tag.written, tag.name));
        } else if (entry->kind == FieldKind::Rich &&
                   paragraphOf(tag).text.trimmed() != tag.written) {
            problem(tag,
                    u"%1 must stand alone in its paragraph, which it replaces with formatted text"_s
                        .arg(tag.written));
        }
    }

    void checkOpen(const Tag &tag)
    {
        ++m_check.blockCount;
        const Field *entry = entryOf(tag);
        // Opening a formatted-text name as {{#x}} or {{^x}} is refused, while {{#if x}} around it
        // is allowed. An unknown name still gets its block, so its closing still pairs.
        if (entry && entry->kind == FieldKind::Rich && tag.type != Tag::If)
            problem(tag, u"%1: %2 is formatted text, not a block; {{#if %2}}…{{/if}} shows what it "
                         u"holds only when it is set"_s.arg(tag.written, tag.name));
    }

    // Whether a block's opening and closing stand where its content can be
    // repeated or left out as a whole.
    void checkPlacement(Block &block)
    {
        const Tag &open = m_check.tags.at(block.open);
        const Tag &close = m_check.tags.at(block.close);
        const Paragraph &from = paragraphOf(open);
        const Paragraph &to = paragraphOf(close);
        const Location &a = from.where;
        const Location &b = to.where;
        // Opening and closing in the same table, row and cell: the block's content can be handled
        // as a whole.
        if (a.table == b.table && a.row == b.row && a.cell == b.cell)
            return;
        // Table 0 is outside any table. The opening stands there while the closing stands
        // somewhere else.
        if (a.table == 0) {
            problem(close,
                    u"%1 closes inside table %2 but %3 opens outside it (%4)"_s.arg(close.written)
                        .arg(b.table)
                        .arg(open.written, a.text()));
            return;
        }
        // The opening is in a table and the closing is in another table or outside any table.
        if (a.table != b.table) {
            problem(open,
                    u"%1 opens inside table %2 but %3 closes outside it (%4)"_s.arg(open.written)
                        .arg(a.table)
                        .arg(close.written, b.text()));
            return;
        }
        // Blocks over the same rows open and close side by side: only other
        // openings may stand before an opening, closings after a closing.
        static const QRegularExpression openings(u"\\{\\{\\s*[#^][^}]*\\}\\}"_s);
        static const QRegularExpression closings(u"\\{\\{\\s*/[^}]*\\}\\}"_s);
        // The opening starts its row when its paragraph is the first of the row's first cell and
        // only other openings stand before it. endsRow is the same test for the closing, where
        // only other closings may follow.
        const bool startsRow =
            from.firstInCell && from.firstCell &&
            from.text.left(open.start).remove(openings).trimmed().isEmpty();
        const bool endsRow =
            to.lastInCell && to.lastCell &&
            to.text.mid(close.start + close.length).remove(closings).trimmed().isEmpty();
        // The closing row must not come before the opening row. Such a block is marked rowLoop and
        // gives no problem.
        if (startsRow && endsRow && b.row >= a.row) {
            block.rowLoop = true;
            return;
        }
        problem(
            open,
            u"%1 opens in row %2, cell %3 and %4 closes in row %5, cell %6 of table %7: a block "
            u"in a table stays in one cell, or wraps whole rows (opening at the start of a row's "
            u"first cell, closing at the end of a row's last cell)"_s.arg(open.written)
                .arg(a.row)
                .arg(a.cell)
                .arg(close.written)
                .arg(b.row)
                .arg(b.cell)
                .arg(a.table));
    }

    // Searches the stack from the top for the innermost match. {{/if}} closes the nearest if
    // block; any other closing closes the nearest non-if block of its name, so {{/x}} closes
    // {{^x}} as well as {{#x}}.
    void checkClose(int index)
    {
        const Tag &tag = m_check.tags.at(index);
        int found = -1;
        for (int i = int(m_stack.size()) - 1; i >= 0; --i) {
            const Tag &open = m_check.tags.at(m_stack.at(i).tag);
            if (tag.type == Tag::CloseIf ? open.type == Tag::If
                                         : (open.type != Tag::If && open.name == tag.name)) {
                found = i;
                break;
            }
        }
        if (found < 0) {
            problem(tag, u"%1 closes a block that is not open"_s.arg(tag.written));
            return;
        }
        // The blocks opened after the matched one are reported as crossing but stay on the stack,
        // so they can still be closed later or be reported as unclosed at the end of the part.
        if (found != m_stack.size() - 1) {
            const Tag &open = m_check.tags.at(m_stack.at(found).tag);
            const Tag &inner = m_check.tags.at(m_stack.last().tag);
            problem(
                tag,
                u"%1 closes %2 while %3 (%4) opened inside it is still open: blocks cross"_s.arg(
                    tag.written, open.written, inner.written, paragraphOf(inner).where.text()));
        }
        // The block records its closing and leaves the stack before its placement is checked,
        // which needs both tags.
        Block &block = m_check.blocks[m_stack.at(found).block];
        block.close = index;
        m_stack.removeAt(found);
        checkPlacement(block);
    }

    void checkPart(int part)
    {
        // Blocks cannot span parts: anything left open is reported at the end of its part, and the
        // next part starts with an empty stack.
        m_stack.clear();
        const QList<Paragraph> &paragraphs = m_tpl.parts.at(part).paragraphs;
        for (int p = 0; p < paragraphs.size(); ++p) {
            QList<TagProblem> unreadable;
            QList<Tag> tags = scanTags(paragraphs.at(p).text, &unreadable);
            for (const TagProblem &bad : std::as_const(unreadable)) {
                // Text that is not a tag gets a Tag that holds only a position, so problem can
                // show where it is.
                Tag at;
                at.part = part;
                at.paragraph = p;
                at.start = bad.start;
                at.length = bad.length;
                problem(at, bad.message);
            }
            for (Tag &tag : tags) {
                tag.part = part;
                tag.paragraph = p;
                // The index this tag will have in m_check.tags, which the blocks and the stack
                // refer to.
                const int index = int(m_check.tags.size());
                m_check.tags << tag;
                switch (tag.type) {
                case Tag::Field:
                case Tag::Rich:
                    checkField(tag);
                    break;
                case Tag::Open:
                case Tag::Inverted:
                case Tag::If:
                    checkOpen(tag);
                    // Each opening becomes a Block with no closing yet (-1), the innermost open
                    // block as its enclosing one (-1 at the top level), and rowLoop false.
                    m_check.blocks
                        << Block{index, -1, m_stack.isEmpty() ? -1 : m_stack.last().block, false};
                    m_stack << Open{index, int(m_check.blocks.size()) - 1};
                    break;
                case Tag::Close:
                case Tag::CloseIf:
                    checkClose(index);
                    break;
                case Tag::Comment:
                    break;
                }
            }
        }
        for (const Open &open : std::as_const(m_stack)) {
            const Tag &tag = m_check.tags.at(open.tag);
            problem(tag, u"%1 is not closed in %2 (%3 missing)"_s.arg(
                             tag.written, m_tpl.parts.at(part).name,
                             tag.type == Tag::If ? u"{{/if}}"_s : u"{{/%1}}"_s.arg(tag.name)));
        }
    }

    const Template &m_tpl;
    Check m_check;
    QList<Open> m_stack;
};

} // namespace

// Pairs each {{ with the next }}. "{{{x}}}" is formatted text, "{{!...}}" a comment, "{{#x}}",
// "{{#if x}}", "{{^x}}", "{{/x}}" and "{{/if}}" are block tags, and anything else is a field.
// Scanning resumes after each tag, so tags never nest.
QList<Tag> scanTags(const QString &text, QList<TagProblem> *problems)
{
    QList<Tag> tags;
    qsizetype at = 0;
    while ((at = text.indexOf(u"{{"_s, at)) >= 0) {
        const bool triple = text.mid(at, 3) == u"{{{"_s;
        const qsizetype end = text.indexOf(u"}}"_s, at + 2);
        // A {{ with no later }} ends the scan of this paragraph, and at most 20 characters are
        // marked.
        if (end < 0) {
            problems->append({int(at), int(std::min<qsizetype>(text.size() - at, 20)),
                              u"%1 without its closing }} in the same paragraph"_s.arg(
                                  text.mid(at, triple ? 3 : 2))});
            break;
        }
        const bool closingTriple = text.mid(end, 3) == u"}}}"_s;
        // For "{{{x}}}" at 0: end is 4, the closing is triple, and the length is 4 + 3 - 0 = 7,
        // which leaves the inner text "x".
        const qsizetype length = end + (closingTriple ? 3 : 2) - at;
        Tag tag;
        tag.start = int(at);
        tag.length = int(length);
        tag.written = text.mid(at, length);
        // The scan moves past the tag before any check, so a rejected tag is skipped whole.
        at += length;
        QString inner =
            tag.written.mid(triple ? 3 : 2, length - (triple ? 3 : 2) - (closingTriple ? 3 : 2));
        if (triple != closingTriple) {
            problems->append({tag.start, tag.length,
                              u"%1 has unbalanced braces: write {{name}} for text or "
                              u"{{{name}}} for formatted text"_s.arg(tag.written)});
            continue;
        }
        inner = inner.trimmed();
        // Only a two-brace tag can be a comment, and a comment needs no valid name.
        if (!triple && inner.startsWith(u'!')) {
            tag.type = Tag::Comment;
            tags << tag;
            continue;
        }
        if (triple) {
            tag.type = Tag::Rich;
        } else if (inner.startsWith(u'#')) {
            inner = inner.mid(1).trimmed();
            tag.type = Tag::Open;
            // "if" alone or followed by white space makes an if block. "{{#iffy}}" opens a block
            // named iffy, and "{{#if}}" is left with an empty name.
            if (inner == u"if"_s || (inner.startsWith(u"if"_s) && inner.at(2).isSpace())) {
                tag.type = Tag::If;
                inner = inner.mid(2).trimmed();
            }
        } else if (inner.startsWith(u'^')) {
            tag.type = Tag::Inverted;
            inner = inner.mid(1).trimmed();
        } else if (inner.startsWith(u'/')) {
            inner = inner.mid(1).trimmed();
            tag.type = inner == u"if"_s ? Tag::CloseIf : Tag::Close;
        } else {
            tag.type = Tag::Field;
        }
        // Reached for "{{}}", "{{#}}", "{{#if}}" and similar tags.
        if (inner.isEmpty()) {
            problems->append({tag.start, tag.length, u"%1 names no field"_s.arg(tag.written)});
            continue;
        }
        if (!validName(inner)) {
            problems->append({tag.start, tag.length,
                              u"%1: a name is letters, digits and _, in parts joined by dots"_s.arg(
                                  tag.written)});
            continue;
        }
        tag.name = inner;
        tags << tag;
    }
    return tags;
}

Check checkTemplate(const Template &tpl)
{
    // Each call uses a fresh Checker, so no stack or problem carries over between templates.
    return Checker(tpl).run();
}

} // namespace report::templates
