#include "report/templatefill.h"

#include "report/package.h"
#include "report/templaterich.h"

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace report::templates {

namespace {

// One token of a part's XML as QXmlStreamReader reads it, numbered as the
// template reader numbers them, with the characters it was written as.
struct Token
{
    QXmlStreamReader::TokenType type = QXmlStreamReader::NoToken;
    qsizetype from = 0, to = 0; // in the part's text
    QString text;               // Characters: the text it stands for
    QString qualifiedName, name;
    int parent = -1; // the element it stands in
    int match = -1;  // of an element's start: its end, and the other way round
};

// Characters [offset, offset + length) of a token's text become `text`.
struct Edit
{
    int offset = 0, length = 0;
    QString text;
    bool markup = false; // `text` is already XML
};

// Where a block's content stands in the part's tokens: whole paragraphs or
// rows from `first` to `last`, or, inline, inside one paragraph's text.
struct Region
{
    bool inlined = false;
    int first = -1, last = -1;
};

QString escaped(const QString &text)
{
    return report::package::xmlSafe(text).toHtmlEscaped();
}

QString prefixOf(const QString &qualifiedName)
{
    const qsizetype colon = qualifiedName.indexOf(u':');
    return colon < 0 ? QString() : qualifiedName.left(colon + 1);
}

class PartFiller
{
public:
    PartFiller(const Template &tpl, const Check &check, int part, const QString &key,
               QList<RichSlot> *richSlots)
        : m_tpl(tpl), m_check(check), m_part(part), m_text(tpl.parts.at(part)), m_key(key),
          m_slots(richSlots)
    {
    }

    // The filled XML of the part, or empty with m_error set.
    QByteArray run(const Values &values)
    {
        const QByteArray xml = m_tpl.files.value(m_text.name);
        m_source = QString::fromUtf8(xml);
        if (m_source.toUtf8() != xml)
            return fail(u"%1 is not UTF-8"_s.arg(m_text.name));
        if (!tokenize())
            return {};
        prepare();
        if (!m_error.isEmpty())
            return {};
        m_scopes = {&values};
        QString out;
        out.reserve(m_source.size());
        render(0, int(m_tokens.size()) - 1, -1, out);
        out += m_source.mid(m_tokens.isEmpty() ? 0 : m_tokens.last().to);
        if (!m_error.isEmpty())
            return {};
        return out.toUtf8();
    }

    QString error() const { return m_error; }

private:
    QByteArray fail(const QString &why)
    {
        if (m_error.isEmpty())
            m_error = why;
        return {};
    }

    bool docx() const { return m_tpl.format == Format::Docx; }

    bool tokenize()
    {
        QXmlStreamReader reader(m_source);
        QList<int> open;
        qsizetype at = 0;
        while (!reader.atEnd()) {
            Token token;
            token.type = reader.readNext();
            if (token.type == QXmlStreamReader::Invalid)
                break;
            token.from = at;
            token.to = at = reader.characterOffset();
            // The reader has read on to the '<' that ends a text.
            if (token.type == QXmlStreamReader::Characters) {
                const bool cdata = reader.isCDATA();
                const qsizetype end = cdata ? m_source.indexOf(u"]]>"_s, token.from) + 3
                                            : m_source.indexOf(u'<', token.from);
                if (end >= token.from && end <= token.to)
                    token.to = at = end;
            }
            token.parent = open.isEmpty() ? -1 : open.last();
            const int index = int(m_tokens.size());
            if (token.type == QXmlStreamReader::StartElement) {
                token.qualifiedName = reader.qualifiedName().toString();
                token.name = reader.name().toString();
                open << index;
            } else if (token.type == QXmlStreamReader::EndElement) {
                token.qualifiedName = reader.qualifiedName().toString();
                token.name = reader.name().toString();
                token.match = open.takeLast();
                token.parent = open.isEmpty() ? -1 : open.last();
                m_tokens[token.match].match = index;
            } else if (token.type == QXmlStreamReader::Characters) {
                token.text = reader.text().toString();
            }
            m_tokens << token;
        }
        if (reader.hasError()) {
            fail(u"%1 cannot be read (line %2: %3)"_s.arg(m_text.name)
                     .arg(reader.lineNumber())
                     .arg(reader.errorString()));
            return false;
        }
        return true;
    }

    const Paragraph &paragraphOf(const Tag &tag) const
    {
        return m_text.paragraphs.at(tag.paragraph);
    }

    // The table row (w:tr, table:table-row) a token stands in.
    int rowOf(qint64 token) const
    {
        for (int at = m_tokens.at(token).parent; at >= 0; at = m_tokens.at(at).parent) {
            const QString &name = m_tokens.at(at).name;
            if (name == (docx() ? u"tr"_s : u"table-row"_s))
                return at;
        }
        return -1;
    }

    // Whether a region of rows holds every row of its table.
    bool allRows(const Region &region) const
    {
        const int table = m_tokens.at(region.first).parent;
        for (int at = table + 1; at < m_tokens.at(table).match; ++at) {
            const Token &token = m_tokens.at(at);
            if (token.type == QXmlStreamReader::StartElement &&
                (at < region.first || at > region.last) &&
                token.name == (docx() ? u"tr"_s : u"table-row"_s))
                return false;
        }
        return true;
    }

    void prepare()
    {
        m_tagsOf.resize(m_text.paragraphs.size());
        for (int t = 0; t < m_check.tags.size(); ++t) {
            if (m_check.tags.at(t).part == m_part)
                m_tagsOf[m_check.tags.at(t).paragraph] << t;
        }
        for (int p = 0; p < m_text.paragraphs.size(); ++p)
            m_paragraphAt.insert(m_text.paragraphs.at(p).startToken, p);
        m_blockOf.fill(-1, m_check.tags.size());
        m_regions.resize(m_check.blocks.size());
        for (int b = 0; b < m_check.blocks.size(); ++b) {
            const Block &block = m_check.blocks.at(b);
            const Tag &open = m_check.tags.at(block.open);
            if (open.part != m_part)
                continue;
            m_blockOf[block.open] = b;
            m_blockOf[block.close] = b;
            const Tag &close = m_check.tags.at(block.close);
            const Paragraph &from = paragraphOf(open);
            const Paragraph &to = paragraphOf(close);
            Region &region = m_regions[b];
            if (block.rowLoop) {
                region.first = rowOf(from.startToken);
                const int lastRow = rowOf(to.startToken);
                region.last = lastRow < 0 ? -1 : m_tokens.at(lastRow).match;
                if (region.first < 0 || region.last < 0 ||
                    m_tokens.at(region.first).parent != m_tokens.at(lastRow).parent) {
                    fail(u"%1 (%2) and %3 do not wrap rows of one table"_s.arg(
                        open.written, from.where.text(), close.written));
                    return;
                }
            } else if (open.paragraph == close.paragraph) {
                region.inlined = true;
                continue;
            } else {
                region.first = int(from.startToken);
                region.last = int(to.endToken);
                if (m_tokens.at(region.first).parent != m_tokens.at(to.startToken).parent) {
                    fail(u"%1 (%2) and %3 (%4) stand in paragraphs at different levels (a list, "
                         u"a frame or a section holds one of them): put both where the other is"_s
                             .arg(open.written, from.where.text(), close.written, to.where.text()));
                    return;
                }
            }
            m_startsAt.insert(region.first, b);
            if (block.rowLoop && allRows(region))
                m_wholeTable.insert(m_tokens.at(region.first).parent, b);
        }
        // Blocks side by side cannot share a paragraph or a row: each is
        // repeated on its own.
        for (int b = 0; b < m_regions.size(); ++b) {
            for (int c = b + 1; c < m_regions.size(); ++c) {
                const Region &x = m_regions.at(b), &y = m_regions.at(c);
                if (x.inlined || y.inlined || x.first < 0 || y.first < 0)
                    continue;
                const bool nested = (x.first <= y.first && y.last <= x.last);
                if (!nested && y.first <= x.last) {
                    const Tag &a = m_check.tags.at(m_check.blocks.at(b).close);
                    const Tag &d = m_check.tags.at(m_check.blocks.at(c).open);
                    fail(u"%1 and %2 share %3: put them in paragraphs of their own"_s.arg(
                        a.written, d.written, paragraphOf(d).where.text()));
                    return;
                }
            }
        }
        // A paragraph that holds only the tags of blocks over paragraphs or
        // rows is left out of the result, but for the one paragraph a table
        // cell must keep.
        m_removable.fill(false, m_text.paragraphs.size());
        for (int p = 0; p < m_text.paragraphs.size(); ++p) {
            const Paragraph &paragraph = m_text.paragraphs.at(p);
            if (m_tagsOf.at(p).isEmpty() || (paragraph.firstInCell && paragraph.lastInCell))
                continue;
            QString rest = paragraph.text;
            bool onlyBlocks = true;
            for (int t : m_tagsOf.at(p)) {
                const Tag &tag = m_check.tags.at(t);
                if (tag.type == Tag::Comment ||
                    (m_blockOf.at(t) >= 0 && !m_regions.at(m_blockOf.at(t)).inlined))
                    rest.replace(tag.start, tag.length, QString(tag.length, u' '));
                else
                    onlyBlocks = false;
            }
            m_removable[p] = onlyBlocks && rest.trimmed().isEmpty();
        }
        // A paragraph that is one block inside it, nothing around, goes as a
        // whole when the block shows nothing: no empty line stays behind.
        m_wholeBlock.fill(-1, m_text.paragraphs.size());
        for (int p = 0; p < m_text.paragraphs.size(); ++p) {
            const QList<int> &tags = m_tagsOf.at(p);
            if (tags.isEmpty())
                continue;
            const int block = m_blockOf.at(tags.first());
            if (block < 0 || !m_regions.at(block).inlined ||
                m_check.blocks.at(block).open != tags.first() ||
                m_check.blocks.at(block).close != tags.last())
                continue;
            const Paragraph &paragraph = m_text.paragraphs.at(p);
            const Tag &open = m_check.tags.at(tags.first());
            const Tag &close = m_check.tags.at(tags.last());
            if (paragraph.text.left(open.start).trimmed().isEmpty() &&
                paragraph.text.mid(close.start + close.length).trimmed().isEmpty())
                m_wholeBlock[p] = block;
        }
    }

    const Value *lookUp(const QString &name) const
    {
        for (qsizetype i = m_scopes.size() - 1; i >= 0; --i) {
            const auto found = m_scopes.at(i)->values.constFind(name);
            if (found != m_scopes.at(i)->values.cend())
                return &found.value();
        }
        return nullptr;
    }

    QString textOf(const QString &name) const
    {
        const Value *value = lookUp(name);
        return value && value->type != Value::List ? value->text : QString();
    }

    // The scopes a block's content is shown in: one per item of a list, one
    // for a condition that holds, none otherwise.
    QList<const Values *> copiesOf(const Tag &open) const
    {
        const Value *value = lookUp(open.name);
        const bool set = value && value->isSet();
        QList<const Values *> copies;
        if (open.type == Tag::Inverted) {
            if (!set)
                copies << nullptr;
        } else if (open.type == Tag::Open && value && value->type == Value::List) {
            for (const Values &item : value->items)
                copies << &item;
        } else if (set) {
            copies << nullptr;
        }
        return copies;
    }

    // The text of a paragraph from `from` to `to`, its tags filled: what an
    // inline block repeats.
    QString renderText(int paragraph, int from, int to, int tagFrom, int tagTo)
    {
        const QString &text = m_text.paragraphs.at(paragraph).text;
        const QList<int> &tags = m_tagsOf.at(paragraph);
        QString out;
        int at = from;
        for (int i = tagFrom; i < tagTo; ++i) {
            const Tag &tag = m_check.tags.at(tags.at(i));
            out += text.mid(at, tag.start - at);
            at = tag.start + tag.length;
            if (tag.type == Tag::Field || tag.type == Tag::Rich) {
                out += textOf(tag.name);
            } else if (tag.type == Tag::Open || tag.type == Tag::Inverted || tag.type == Tag::If) {
                const int block = m_blockOf.at(tags.at(i));
                const Tag &close = m_check.tags.at(m_check.blocks.at(block).close);
                const int closeIndex = int(tags.indexOf(m_check.blocks.at(block).close));
                for (const Values *scope : copiesOf(tag)) {
                    if (scope)
                        m_scopes << scope;
                    out += renderText(paragraph, at, close.start, i + 1, closeIndex);
                    if (scope)
                        m_scopes.removeLast();
                }
                at = close.start + close.length;
                i = closeIndex;
            }
        }
        return out + text.mid(at, to - at);
    }

    // Characters [start, start + length) of a paragraph's text replaced by
    // `value`, written where the first of them stands; the others removed.
    void edit(const Paragraph &paragraph, int start, int length, const QString &value)
    {
        bool placed = false;
        for (const Span &span : paragraph.spans) {
            if (span.start + span.length <= start || span.start >= start + length)
                continue;
            if (m_tokens.at(span.token).type != QXmlStreamReader::Characters)
                continue; // a tab or a break inside a tag: left as it is
            const int from = std::max(start, span.start);
            const int to = std::min(start + length, span.start + span.length);
            m_edits[span.token] << Edit{span.offset + from - span.start, to - from,
                                        placed ? QString() : value, false};
            placed = true;
        }
    }

    void enterParagraph(int p)
    {
        const Paragraph &paragraph = m_text.paragraphs.at(p);
        for (const Span &span : paragraph.spans)
            m_edits.remove(span.token);
        const QList<int> &tags = m_tagsOf.at(p);
        for (int i = 0; i < tags.size(); ++i) {
            const Tag &tag = m_check.tags.at(tags.at(i));
            const int block = m_blockOf.at(tags.at(i));
            if (tag.type == Tag::Field) {
                edit(paragraph, tag.start, tag.length, textOf(tag.name));
            } else if (block >= 0 && m_regions.at(block).inlined &&
                       m_check.blocks.at(block).open == tags.at(i)) {
                const Tag &close = m_check.tags.at(m_check.blocks.at(block).close);
                const int closeIndex = int(tags.indexOf(m_check.blocks.at(block).close));
                QString text;
                for (const Values *scope : copiesOf(tag)) {
                    if (scope)
                        m_scopes << scope;
                    text += renderText(p, tag.start + tag.length, close.start, i + 1, closeIndex);
                    if (scope)
                        m_scopes.removeLast();
                }
                edit(paragraph, tag.start, close.start + close.length - tag.start, text);
                i = closeIndex;
            } else {
                edit(paragraph, tag.start, tag.length, QString()); // block tags, comments
            }
        }
    }

    // Text as the format writes it: line breaks, tabs and, in OpenDocument,
    // runs of spaces as their elements.
    QString markup(const QString &text, const QString &prefix) const
    {
        QString out;
        const QString safe = report::package::xmlSafe(text);
        int spaces = 0;
        const auto flushSpaces = [&]() {
            if (spaces == 0)
                return;
            // OpenDocument folds a run of spaces into one.
            if (!docx() && spaces > 1)
                out += u" <%1s %1c=\"%2\"/>"_s.arg(prefix).arg(spaces - 1);
            else
                out += QString(spaces, u' ');
            spaces = 0;
        };
        out.reserve(safe.size() + 16);
        for (const QChar c : safe) {
            if (c == u' ') {
                ++spaces;
                continue;
            }
            flushSpaces();
            switch (c.unicode()) {
            case u'\n':
                out += docx() ? u"</%1t><%1br/><%1t xml:space=\"preserve\">"_s.arg(prefix)
                              : u"<%1line-break/>"_s.arg(prefix);
                break;
            case u'\t':
                out += docx() ? u"</%1t><%1tab/><%1t xml:space=\"preserve\">"_s.arg(prefix)
                              : u"<%1tab/>"_s.arg(prefix);
                break;
            case u'\r':
                break;
            case u'&':
                out += u"&amp;"_s;
                break;
            case u'<':
                out += u"&lt;"_s;
                break;
            case u'>':
                out += u"&gt;"_s;
                break;
            default:
                out += c;
            }
        }
        flushSpaces();
        return out;
    }

    // The prefix of the elements text stands in: Word's w:, OpenDocument's text:.
    QString textPrefix(int token) const
    {
        if (docx())
            return prefixOf(m_tokens.at(m_tokens.at(token).parent).qualifiedName);
        for (int at = m_tokens.at(token).parent; at >= 0; at = m_tokens.at(at).parent) {
            if (m_tokens.at(at).name == u"p"_s || m_tokens.at(at).name == u"h"_s)
                return prefixOf(m_tokens.at(at).qualifiedName);
        }
        return u"text:"_s;
    }

    QString editedText(int token)
    {
        QList<Edit> edits = m_edits.value(token);
        std::sort(edits.begin(), edits.end(),
                  [](const Edit &a, const Edit &b) { return a.offset < b.offset; });
        const QString &text = m_tokens.at(token).text;
        const QString prefix = textPrefix(token);
        QString out;
        int at = 0;
        for (const Edit &e : std::as_const(edits)) {
            out += escaped(text.mid(at, e.offset - at));
            out += markup(e.text, prefix);
            at = e.offset + e.length;
        }
        return out + escaped(text.mid(at));
    }

    // The source of an element's start, with xml:space="preserve" for a w:t
    // whose text now may begin or end with spaces.
    void appendStart(QString &out, int token) const
    {
        const Token &t = m_tokens.at(token);
        const QStringView view = QStringView(m_source).mid(t.from, t.to - t.from);
        const bool preserve = docx() && t.name == u"t"_s && token + 1 < m_tokens.size() &&
                              m_edits.contains(token + 1) && !view.contains(u"xml:space"_s);
        // Most starts are copied as they are.
        if (!preserve && !(m_repeating && docx() && view.contains(u"w14:"_s))) {
            out += view;
            return;
        }
        out += startSource(token);
    }

    QString startSource(int token) const
    {
        QString source =
            m_source.mid(m_tokens.at(token).from, m_tokens.at(token).to - m_tokens.at(token).from);
        if (m_repeating)
            source = withoutIds(source);
        if (docx() && m_tokens.at(token).name == u"t"_s && !source.contains(u"xml:space"_s) &&
            token + 1 < m_tokens.size() && m_edits.contains(token + 1)) {
            const qsizetype end = source.lastIndexOf(u'>');
            source.insert(end, u" xml:space=\"preserve\""_s);
        }
        return source;
    }

    // Word numbers paragraphs for its own tracking, each number once in a
    // document: copies go without, as in a document Word did not write.
    QString withoutIds(QString source) const
    {
        static const QRegularExpression ids(u"\\s+w14:(paraId|textId)=\"[^\"]*\""_s);
        // Most elements have none: the regular expression only where one may be.
        return docx() && source.contains(u"w14:"_s) ? source.remove(ids) : source;
    }

    // The source of tokens [first, last], whole.
    QString sourceOf(int first, int last) const
    {
        return m_source.mid(m_tokens.at(first).from,
                            m_tokens.at(last).to - m_tokens.at(first).from);
    }

    // A paragraph holding only {{{name}}}: one paragraph of the same style
    // per line of the value (the tag's run keeping its look in Word).
    QString richParagraphs(int p, const Tag &tag)
    {
        const Paragraph &paragraph = m_text.paragraphs.at(p);
        const Token &start = m_tokens.at(paragraph.startToken);
        QString properties, runStart, runEnd, runProperties;
        const QString prefix = prefixOf(start.qualifiedName);
        if (docx()) {
            for (int at = int(paragraph.startToken) + 1; at < paragraph.endToken; ++at) {
                if (m_tokens.at(at).type == QXmlStreamReader::StartElement &&
                    m_tokens.at(at).parent == paragraph.startToken &&
                    m_tokens.at(at).name == u"pPr"_s) {
                    properties = sourceOf(at, m_tokens.at(at).match);
                    break;
                }
            }
            // The run of the tag's first character.
            for (const Span &span : paragraph.spans) {
                if (span.start + span.length <= tag.start)
                    continue;
                const int t = m_tokens.at(span.token).parent;
                const int run = t >= 0 ? m_tokens.at(t).parent : -1;
                if (run >= 0 && m_tokens.at(run).name == u"r"_s) {
                    runStart = sourceOf(run, run);
                    runEnd = u"</%1>"_s.arg(m_tokens.at(run).qualifiedName);
                    for (int at = run + 1; at < m_tokens.at(run).match; ++at) {
                        if (m_tokens.at(at).parent == run && m_tokens.at(at).name == u"rPr"_s) {
                            runProperties = sourceOf(at, m_tokens.at(at).match);
                            break;
                        }
                    }
                }
                break;
            }
            if (runStart.isEmpty()) {
                runStart = u"<%1r>"_s.arg(prefix);
                runEnd = u"</%1r>"_s.arg(prefix);
            }
        }
        QString head = sourceOf(int(paragraph.startToken), int(paragraph.startToken));
        if (m_repeating)
            head = withoutIds(head);
        const QString tail = u"</%1>"_s.arg(start.qualifiedName);
        // Formatted content goes in after the filling, written by the
        // built-in report's writer; its paragraphs take this one's style.
        const Value *rich = lookUp(tag.name);
        if (rich && rich->type == Value::Rich &&
            (!rich->blocks.isEmpty() || tag.name == u"contents"_s)) {
            static const QRegularExpression docxStyle(u"<(?:\\w+:)?pStyle\\s[^>]*?val=\"([^\"]*)\""_s);
            static const QRegularExpression odtStyle(u"\\sstyle-name=\"([^\"]*)\""_s);
            const QRegularExpressionMatch style =
                docx() ? docxStyle.match(properties) : odtStyle.match(head);
            RichSlot slot;
            slot.part = m_text.name;
            slot.blocks = rich->blocks;
            slot.style = style.hasMatch() ? style.captured(1) : QString();
            slot.inCell = paragraph.firstInCell && paragraph.lastInCell;
            slot.contents = tag.name == u"contents"_s;
            m_slots->append(slot);
            return richMarker(m_key, int(m_slots->size()) - 1);
        }
        QStringList lines;
        if (const Value *value = lookUp(tag.name); value && !value->text.isEmpty())
            lines = value->text.split(u'\n');
        // A table cell keeps one paragraph.
        if (lines.isEmpty() && paragraph.firstInCell && paragraph.lastInCell)
            lines << QString();
        QString out;
        for (const QString &line : std::as_const(lines)) {
            if (!out.isEmpty())
                head = withoutIds(head);
            if (docx()) {
                out += head + properties + runStart + runProperties +
                       u"<%1t xml:space=\"preserve\">"_s.arg(prefix) + markup(line, prefix) +
                       u"</%1t>"_s.arg(prefix) + runEnd + tail;
            } else {
                out += head + markup(line, prefix) + tail;
            }
        }
        return out;
    }

    // Tokens [from, to] as the template has them, tags filled and the
    // blocks inside `current` (-1: the whole part) repeated.
    void render(int from, int to, int current, QString &out)
    {
        for (int i = from; i <= to && m_error.isEmpty(); ++i) {
            bool repeated = false;
            for (auto it = m_startsAt.constFind(i); it != m_startsAt.cend() && it.key() == i;
                 ++it) {
                const int block = it.value();
                if (m_check.blocks.at(block).parent != current)
                    continue;
                const Region &region = m_regions.at(block);
                const QList<const Values *> copies =
                    copiesOf(m_check.tags.at(m_check.blocks.at(block).open));
                for (int copy = 0; copy < copies.size(); ++copy) {
                    if (copies.at(copy))
                        m_scopes << copies.at(copy);
                    m_repeating += copy > 0;
                    render(region.first, region.last, block, out);
                    m_repeating -= copy > 0;
                    if (copies.at(copy))
                        m_scopes.removeLast();
                }
                i = region.last;
                repeated = true;
                break;
            }
            if (repeated)
                continue;
            const Token &token = m_tokens.at(i);
            // A bookmark is one place in the document: the first copy keeps it.
            if (m_repeating && docx() && token.type == QXmlStreamReader::StartElement &&
                (token.name == u"bookmarkStart"_s || token.name == u"bookmarkEnd"_s)) {
                i = token.match;
                continue;
            }
            // A table all of whose rows repeat for no item goes: a table
            // without rows is no table.
            if (const auto whole = m_wholeTable.constFind(i);
                whole != m_wholeTable.cend() &&
                m_check.blocks.at(whole.value()).parent == current &&
                copiesOf(m_check.tags.at(m_check.blocks.at(whole.value()).open)).isEmpty()) {
                i = token.match;
                continue;
            }
            if (token.type == QXmlStreamReader::StartElement) {
                const auto paragraph = m_paragraphAt.constFind(i);
                if (paragraph != m_paragraphAt.cend()) {
                    const int p = paragraph.value();
                    const Paragraph &paragraph = m_text.paragraphs.at(p);
                    const int whole = m_wholeBlock.at(p);
                    if (m_removable.at(p) ||
                        (whole >= 0 && !(paragraph.firstInCell && paragraph.lastInCell) &&
                         copiesOf(m_check.tags.at(m_check.blocks.at(whole).open)).isEmpty())) {
                        i = int(paragraph.endToken);
                        continue;
                    }
                    const QList<int> &tags = m_tagsOf.at(p);
                    if (tags.size() == 1 && m_check.tags.at(tags.first()).type == Tag::Rich) {
                        out += richParagraphs(p, m_check.tags.at(tags.first()));
                        i = int(m_text.paragraphs.at(p).endToken);
                        continue;
                    }
                    enterParagraph(p);
                }
                appendStart(out, i);
            } else if (token.type == QXmlStreamReader::Characters && m_edits.contains(i)) {
                out += editedText(i);
            } else {
                out += QStringView(m_source).mid(token.from, token.to - token.from);
            }
        }
    }

    const Template &m_tpl;
    const Check &m_check;
    const int m_part;
    const TextPart &m_text;
    const QString m_key;
    QList<RichSlot> *m_slots;
    QString m_source;
    QList<Token> m_tokens;
    QList<QList<int>> m_tagsOf;         // per paragraph: indexes into m_check.tags
    QHash<qint64, int> m_paragraphAt;   // start token -> paragraph
    QList<int> m_blockOf;               // per tag: the block it opens or closes
    QList<Region> m_regions;            // per block
    QHash<int, int> m_wholeTable;       // a table -> the block that repeats all its rows
    QMultiMap<int, int> m_startsAt;     // first token of a region -> block
    QList<bool> m_removable;            // per paragraph
    QList<int> m_wholeBlock;            // per paragraph: the inline block it is, or -1
    QHash<qint64, QList<Edit>> m_edits; // of the paragraphs entered, by token
    QList<const Values *> m_scopes;
    int m_repeating = 0; // inside a second or later copy of a block
    QString m_error;
};

} // namespace

std::optional<QMap<QString, QByteArray>> fill(const Template &tpl, const Check &check,
                                              const Values &values, QString *error)
{
    if (!check.problems.isEmpty()) {
        *error = u"%1 has problems: %2"_s.arg(tpl.name, check.problems.first().text());
        return std::nullopt;
    }
    QMap<QString, QByteArray> files = tpl.files;
    // Markers of formatted content carry a key of this fill's own: text in
    // the template cannot stand for one.
    const QString key = QString::number(QRandomGenerator::global()->generate64(), 16);
    QList<RichSlot> richSlots;
    for (int part = 0; part < tpl.parts.size(); ++part) {
        PartFiller filler(tpl, check, part, key, &richSlots);
        const QByteArray xml = filler.run(values);
        if (!filler.error().isEmpty()) {
            *error = filler.error();
            return std::nullopt;
        }
        files[tpl.parts.at(part).name] = xml;
    }
    if (!insertRich(tpl.format, key, richSlots, &files, error))
        return std::nullopt;
    return files;
}

bool writeFilled(Format format, const QMap<QString, QByteArray> &parts, const QString &file,
                 QString *error)
{
    report::package::Writer writer(file);
    bool ok = writer.open();
    const QString first = format == Format::Odt ? u"mimetype"_s : u"[Content_Types].xml"_s;
    if (ok && parts.contains(first))
        ok = writer.add(first, parts.value(first), format == Format::Odt);
    for (auto it = parts.cbegin(); ok && it != parts.cend(); ++it) {
        if (it.key() != first)
            ok = writer.add(it.key(), it.value());
    }
    if (ok)
        ok = writer.commit();
    if (!ok)
        *error = writer.error();
    return ok;
}

} // namespace report::templates
