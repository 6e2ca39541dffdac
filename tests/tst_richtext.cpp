// The formatted text of findings: reading it, rendering it to HTML and plain
// text, and making it from scanner HTML and plain scanner text.
#include "richtext/internal.h"
#include "richtext/richtext.h"
#include "support/parserssupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTest>
#include <QXmlStreamReader>

using namespace richtext;

namespace {

// The first tag or attribute toHtml may not produce, or empty.
QString disallowedMarkup(const QString &html)
{
    // The only element names toHtml output may hold; the match is case-sensitive, so "<B>" or
    // "<img>" is returned as disallowed.
    static const QStringList allowed = {"b", "i", "code", "a", "ul", "ol", "li", "pre",
                                        "table", "tr", "th", "td", "br"};
    static const QRegularExpression tag("<(/?)([^\\s>/]*)([^>]*)>");
    // An opening a tag passes only when its whole rest is one space and a single http or https
    // href whose address holds no quote or angle bracket; a title or second attribute fails it.
    static const QRegularExpression href("^ href=\"https?://[^\"<>]*\"$");
    // Matches are walked from left to right, so the first offending tag in the output is the one
    // returned.
    for (auto it = tag.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString attributes = m.captured(3);
        // The name is checked before any attribute, so "<img src=x>" is returned here whatever its
        // attributes.
        if (!allowed.contains(m.captured(2)))
            return m.captured(0);
        // Only "<br>" and "<br/>" pass here. "<br />" has the rest " /", so it falls through to
        // the attribute check below and is returned.
        if (m.captured(2) == QLatin1String("br") && (attributes == "/" || attributes.isEmpty()))
            continue;
        // Only opening anchors need an href; "</a>" has the slash in capture 1 and goes to the
        // branch below, where its empty rest passes.
        if (m.captured(2) == QLatin1String("a") && m.captured(1).isEmpty()) {
            if (!href.match(attributes).hasMatch())
                return m.captured(0);
        } else if (!attributes.isEmpty()) {
            // Any other allowed element with attribute text, such as "<b onclick=x>", is returned.
            return m.captured(0);
        }
    }
    // Empty means every tag passed; the text between tags is not looked at.
    return {};
}

// The old way the reports printed a plain text.
QString oldHtml(const QString &text)
{
    // Escaping comes first, so the "<br/>" added afterwards stays markup. For example, "a<b\nc"
    // becomes "a&lt;b<br/>c".
    return text.toHtmlEscaped().replace("\n", "<br/>");
}

// Blocks in one comparable line each: kind, level/number, runs with their look.
QString describe(const QList<Block> &blocks)
{
    // Turns a run list into one string, so two parses that cut the same styled text at different
    // places compare equal.
    auto runs = [](const QList<Run> &given) {
        // White space at a styled run's ends shows no look: it counts as plain.
        QList<Run> list;
        // Drops empty runs and glues a run onto the previous one when bold, italic, code and link
        // all agree.
        auto add = [&list](const Run &run) {
            if (run.text.isEmpty())
                return;
            if (!list.isEmpty() && list.last().bold == run.bold && list.last().italic == run.italic
                && list.last().code == run.code && list.last().link == run.link)
                list.last().text += run.text;
            else
                list << run;
        };
        for (const Run &run : given) {
            // Code runs keep their spaces, and runs of only white space are added whole; only the
            // other runs are split at their trimmed ends.
            if (run.code || run.text.trimmed().isEmpty()) {
                add(run);
                continue;
            }
            // The leading white space can't hold the trimmed text, so indexOf lands on the first
            // non-space character. For a bold run "  a b ", start is 2 and end is 5.
            const qsizetype start = run.text.indexOf(run.text.trimmed());
            const qsizetype end = start + run.text.trimmed().size();
            // The copy keeps the run's code flag and link, and only loses bold and italic. For "
            // a b " it adds a plain "  ", then a bold "a b", then a plain " ".
            Run space = run;
            space.bold = space.italic = false;
            space.text = run.text.left(start);
            add(space);
            Run core = run;
            // The core keeps every flag of the run; its spaces on either side have already gone to
            // the plain copy.
            core.text = run.text.mid(start, end - start);
            add(core);
            // The same plain copy is reused for the trailing white space, which may be empty and
            // is then dropped by add.
            space.text = run.text.mid(end);
            add(space);
        }
        QString out;
        for (const Run &run : list) {
            // Flags always come in the order b, i, c, so a bold italic run reads "{bi:...}".
            QString flags = QString(run.bold ? "b" : "") + (run.italic ? "i" : "") + (run.code ? "c" : "");
            // GitHub's autolinks make addresses written as text links.
            if (!run.link.isEmpty() && run.link != run.text && "http://" + run.text != run.link)
                flags += "@" + run.link;
            out += flags.isEmpty() ? run.text : "{" + flags + ":" + run.text + "}";
        }
        return out;
    };
    QStringList lines;
    for (const Block &block : blocks) {
        // Each block becomes one entry. A paragraph with a line break, or a code block, spans more
        // than one output line.
        switch (block.kind) {
        case Kind::Paragraph: lines << "P " + runs(block.runs); break;
        case Kind::Heading: lines << QString("H%1 ").arg(block.level) + runs(block.runs); break;
        case Kind::BulletItem: lines << QString("UL%1 ").arg(block.level) + runs(block.runs); break;
        case Kind::NumberedItem:
            // A numbered item shows its level and then its number, as in "OL1 3. x".
            lines << QString("OL%1 %2. ").arg(block.level).arg(block.number) + runs(block.runs);
            break;
        // Code blocks print block.code as it is, with indentation kept, because they carry no
        // runs.
        case Kind::Code: lines << "CODE " + block.code; break;
        // Cells are joined by " | " and rows by " / ", so a header row of A, B and a row of 1, 2
        // reads "TABLE A | B / 1 | 2".
        case Kind::Table: {
            QStringList rows;
            for (const auto &row : block.rows) {
                QStringList cells;
                for (const auto &cell : row)
                    cells << runs(cell);
                rows << cells.join(" | ");
            }
            lines << "TABLE " + rows.join(" / ");
            break;
        }
        }
    }
    // Blocks are joined with newlines. A reader tells blocks apart only by their prefixes, so "P
    // one\ntwo" is one paragraph with a line break.
    return lines.join("\n");
}

// Every text under the records named `record` (a Burp issue, a ZAP alert),
// by the element that holds it; requests and responses left out.
QList<QPair<QString, QString>> sampleTexts(const QString &path, const QString &record)
{
    // A file that can't be opened gives no texts, and the caller's loop then checks nothing.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    QList<QPair<QString, QString>> texts;
    // A depth counter rather than a flag, so a record nested in a record of the same name stays
    // inside until the outer one closes.
    int inRecord = 0;
    // A stack of the names of the open elements, used to tell whether an end tag lies under a
    // request, response or header element.
    QStringList open;
    QString text;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            // The name is pushed before anything else, so it stays on the stack while the
            // element's text is gathered.
            open << xml.name().toString();
            if (xml.name() == record)
                ++inRecord;
            // Clearing at each start tag keeps only the text after an element's last child. For
            // "<a>x<b>y</b>z</a>" the pairs are ("b", "y") and then ("a", "z").
            text.clear();
        } else if (xml.isCharacters()) {
            // Character data may come in several pieces (entities, CDATA), so the pieces are
            // appended.
            text += xml.text();
        } else if (xml.isEndElement()) {
            // This is checked before removeLast, so a closing "requestresponse" element is itself
            // skipped, as is anything inside one.
            const bool skipped = open.contains("requestresponse") || open.contains("collaboratorEvent")
                                 || open.contains("requestheader") || open.contains("responseheader");
            // Texts of only white space, such as the indentation between child elements, are not
            // kept.
            if (inRecord && !skipped && !text.trimmed().isEmpty())
                texts << qMakePair(xml.name().toString(), text);
            text.clear();
            // The count drops after the check, so text right before the record's own end tag still
            // counts as inside.
            if (xml.name() == record)
                --inRecord;
            open.removeLast();
        }
    }
    return texts;
}

} // namespace

// QTest runs each private slot in turn, and a slot ending in _data supplies the rows its namesake
// fetches with QFETCH.
class TestRichtext : public QObject
{
    Q_OBJECT

private slots:
    void parseReadsBlocks_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("blocks");
        // A single newline stays inside the paragraph as a line break; only a blank line starts a
        // new "P".
        QTest::newRow("soft breaks are line breaks") << "one\ntwo\n\nthree" << "P one\ntwo\nP three";
        QTest::newRow("looks") << "**b** *i* `c` ***bi***" << "P {b:b} {i:i} {c:c} {bi:bi}";
        // Only the https link keeps its address; the javascript and file links are left as their
        // text.
        QTest::newRow("links") << "[a](https://x.test) [j](javascript:alert(1)) [f](file:///etc/passwd)"
                               << "P {@https://x.test:a} j f";
        QTest::newRow("raw html block is text") << "<script>alert(1)</script>"
                                                << "P <script>alert(1)</script>";
        QTest::newRow("raw inline html is text") << "a <b onclick=x>b</b>" << "P a <b onclick=x>b</b>";
        // "&amp;amp;" is decoded once to "&amp;", not twice to "&".
        QTest::newRow("entities decoded once") << "&amp;amp; &lt;p&gt;" << "P &amp; <p>";
        QTest::newRow("nested items") << "- a\n  - b\n- c\n\n3. x\n4. y"
                                      << "UL1 a\nUL2 b\nUL1 c\nOL1 3. x\nOL1 4. y";
        // A second paragraph of an item stays in that item, after a blank line, instead of
        // becoming a new "P".
        QTest::newRow("item paragraphs") << "- a\n\n  more" << "UL1 a\n\nmore";
        // The quote marker is dropped and the thematic break gives no block at all.
        QTest::newRow("quote and break") << "> quoted\n\n---\n\nafter" << "P quoted\nP after";
        QTest::newRow("heading and code") << "## T\n\n```\nx\n  y\n```" << "H2 T\nCODE x\n  y";
        QTest::newRow("table") << "| **A** | B |\n|---|---|\n| 1 | `2` |" << "TABLE {b:A} | B / 1 | {c:2}";
        QTest::newRow("image is its text") << "![alt text](http://x.test/i.png)" << "P alt text";
    }
    void parseReadsBlocks()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, blocks);
        QCOMPARE(describe(parse(markdown)), blocks);
    }

    void toHtml_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("html");
        QTest::newRow("looks") << "**b** *i* `c<`" << "<b>b</b> <i>i</i> <code>c&lt;</code>";
        // The "&" of the address is escaped to "&amp;" inside href.
        QTest::newRow("link") << "[t](https://x.test/?a=1&b=2)"
                              << "<a href=\"https://x.test/?a=1&amp;b=2\">t</a>";
        // No address holds a bare quote: such a link is its text only.
        QTest::newRow("quote in address") << "[x](https://a.test/\"onmouseover=\"alert(1))"
                                          << "x";
        // The address inside the raw tag is not made into a link; the whole tag comes out escaped.
        QTest::newRow("autolink runs into markup")
            << "holds <img src=\"https://t.example/p.png\"> markup"
            << "holds &lt;img src=&quot;https://t.example/p.png&quot;&gt; markup";
        QTest::newRow("javascript link") << "[t](javascript:alert(1))" << "t";
        QTest::newRow("file link") << "[t](file:///etc/passwd)" << "t";
        QTest::newRow("autolink") << "see https://a.test/x" << "see <a href=\"https://a.test/x\">https://a.test/x</a>";
        QTest::newRow("script") << "<script>alert(1)</script>" << "&lt;script&gt;alert(1)&lt;/script&gt;";
        QTest::newRow("img onerror") << "<img src=x onerror=alert(1)>" << "&lt;img src=x onerror=alert(1)&gt;";
        QTest::newRow("inline tag") << "a <b onclick=\"x\">b</b>" << "a &lt;b onclick=&quot;x&quot;&gt;b&lt;/b&gt;";
        QTest::newRow("nested list") << "- a\n  - b\n- c" << "<ul><li>a<ul><li>b</li></ul></li><li>c</li></ul>";
        QTest::newRow("numbered after bullets") << "- a\n\n1. b" << "<ul><li>a</li></ul><ol><li>b</li></ol>";
        // A heading is printed in bold, followed by the paragraph break, which here is
        // "<br/><br/>".
        QTest::newRow("heading") << "# Title\n\nText" << "<b>Title</b><br/><br/>Text";
        QTest::newRow("code") << "```\nx < y\n  z\n```" << "<pre>x &lt; y\n  z</pre>";
        QTest::newRow("table") << "| A | B |\n|---|---|\n| 1 | 2 |"
                               << "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>";
        // Quoted text and a break read like ordinary paragraphs, with only paragraph breaks
        // between them.
        QTest::newRow("quote and break") << "a\n\n> b\n\n***\n\nc" << "a<br/><br/>b<br/><br/>c";
        QTest::newRow("entities") << "&amp; &copy; \"q\"" << "&amp; © &quot;q&quot;";
    }
    void toHtml()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, html);
        QCOMPARE(richtext::toHtml(markdown), html);
    }

    void toHtmlUsesGivenBreaks()
    {
        HtmlOptions options;
        options.lineBreak = "\n";
        options.paragraphBreak = "</p><p>";
        // "a\nb\n\nc" puts lineBreak between a and b and paragraphBreak between b and c, in place
        // of the "<br/>" forms seen above.
        QCOMPARE(richtext::toHtml("a\nb\n\nc", options), QString("a\nb</p><p>c"));
    }

    // These rows have no expected output: each one only has to come out with no element or
    // attribute outside the allowed set.
    void toHtmlEmitsOnlyAllowedMarkup_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::newRow("img") << "<img src=x onerror=alert(1)>";
        QTest::newRow("inline img") << "text <img src=x onerror=alert(1)> text";
        QTest::newRow("javascript autolink") << "<javascript:alert(1)>";
        QTest::newRow("data link") << "[x](data:text/html;base64,PHNjcmlwdD4=)";
        QTest::newRow("image") << "![x\" onerror=\"alert(1)](https://x.test/a.png)";
        QTest::newRow("link title") << "[x](https://x.test \"t\\\" onclick=\\\"y\")";
        QTest::newRow("html block") << "<div onclick=x>\n\n*a*\n\n</div>";
        QTest::newRow("comment") << "<!-- x --><iframe src=https://x.test>";
        QTest::newRow("table with html") << "| <b>a</b> | b |\n|---|---|\n| <i onmouseover=x>c | d |";
    }
    void toHtmlEmitsOnlyAllowedMarkup()
    {
        QFETCH(QString, markdown);
        const QString html = richtext::toHtml(markdown);
        QVERIFY2(disallowedMarkup(html).isEmpty(), qPrintable(html));
        // A quoted handler can only appear with a literal quote in raw markup, since text escaping
        // turns quotes into "&quot;".
        QVERIFY2(!html.contains("onerror=\"") && !html.contains("onclick=\""), qPrintable(html));
    }

    void toPlainText_data()
    {
        QTest::addColumn<QString>("markdown");
        QTest::addColumn<QString>("plain");
        QTest::newRow("looks dropped") << "**b**, *i* and `c`" << "b, i and c";
        // Bullets become "• ", indented by two spaces per level; the continuation line "more"
        // keeps its item's two spaces but gets no bullet.
        QTest::newRow("nested bullets") << "- a\n  - b\n    more\n- c" << "• a\n  • b\n  more\n• c";
        QTest::newRow("numbers") << "3. x\n4. y" << "3. x\n4. y";
        // Link text comes first, then the address in parentheses; the next row shows that an
        // address written as its own text is printed once.
        QTest::newRow("link text and address") << "[docs](https://x.test)" << "docs (https://x.test)";
        QTest::newRow("link that is its address") << "<https://x.test> and www.x.test" << "https://x.test and www.x.test";
        // Links of other schemes keep only their text, as in HTML.
        QTest::newRow("other scheme") << "[t](ftp://x.test)" << "t";
        QTest::newRow("table") << "| A | B |\n|---|---|\n| 1 | 2 |" << "A | B\n1 | 2";
        QTest::newRow("code keeps indentation") << "text\n\n```\n  code\n\tline\n```" << "text\n\n  code\n\tline";
        QTest::newRow("heading") << "# T\n\nText" << "T\n\nText";
        // Both forms of hard break, two trailing spaces and a trailing backslash, become plain
        // newlines.
        QTest::newRow("hard break") << "a  \nb\\\nc" << "a\nb\nc";
        QTest::newRow("list after a line") << "Steps:\n- one\n- two\n\nDone." << "Steps:\n• one\n• two\n\nDone.";
        QTest::newRow("item paragraphs") << "- a\n\n  b\n- c" << "• a\n\nb\n• c";
        QTest::newRow("empty") << "" << "";
    }
    void toPlainText()
    {
        QFETCH(QString, markdown);
        QFETCH(QString, plain);
        QCOMPARE(richtext::toPlainText(markdown), plain);
    }

    // Plain scanner texts come back as they were; list markers become "• ".
    void plainTextRoundTrip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("plain");
        // True where the text has no Markdown meaning, so it must also render through toHtml
        // exactly as oldHtml did.
        QTest::addColumn<bool>("markupFree");
        QTest::newRow("windows paths") << "Shares \\\\server\\share and C:\\Windows\\* found"
                                       << "Shares \\\\server\\share and C:\\Windows\\* found" << false;
        QTest::newRow("trailing backslash") << "C:\\Temp\\\nnext\\" << "C:\\Temp\\\nnext\\" << false;
        QTest::newRow("underscores") << "a_b_c and __init__ and _x_" << "a_b_c and __init__ and _x_" << false;
        QTest::newRow("identifiers") << "a_b_c" << "a_b_c" << true;
        // A lone star would start a list item, so fromPlainText must escape it for toPlainText to
        // give back "*".
        QTest::newRow("lone star") << "*" << "*" << false;
        // Stars between spaces start no emphasis, so the raw text is already markup-free.
        QTest::newRow("stars between spaces") << "2 * 3 * 4" << "2 * 3 * 4" << true;
        QTest::newRow("emphasis-like") << "*x* **y** a*b*c" << "*x* **y** a*b*c" << false;
        QTest::newRow("link-like") << "[x](y) ![i](j) [ref]: z" << "[x](y) ![i](j) [ref]: z" << false;
        QTest::newRow("entity") << "&amp; &#39; AT&T" << "&amp; &#39; AT&T" << false;
        QTest::newRow("tags") << "<script>alert(1)</script> <b>" << "<script>alert(1)</script> <b>" << false;
        QTest::newRow("tag line") << "<script>" << "<script>" << true;
        QTest::newRow("hash") << "#1 issue" << "#1 issue" << true;
        QTest::newRow("heading-like") << "# not a heading\nx\n===\ny\n---" << "# not a heading\nx\n===\ny\n---" << false;
        QTest::newRow("numbered") << "1. step\n2) next" << "1. step\n2) next" << false;
        // The only change a plain text goes through: a line that starts with a list marker comes
        // back with "• ".
        QTest::newRow("dash item") << "- item" << "• item" << false;
        QTest::newRow("list after text") << "Affected:\n- a\n* b\n\nEnd" << "Affected:\n• a\n• b\n\nEnd" << false;
        QTest::newRow("plus and quote") << "+ plus\n> quote" << "+ plus\n> quote" << false;
        QTest::newRow("backticks and fences") << "`x`\n```\n~~~" << "`x`\n```\n~~~" << false;
        QTest::newRow("table-like") << "a | b\n--|--\n1 | 2" << "a | b\n--|--\n1 | 2" << false;
        QTest::newRow("indented output") << "Output:\n\n    line one\n      line two\n\nEnd"
                                         << "Output:\n\n    line one\n      line two\n\nEnd" << false;
        QTest::newRow("indented inside paragraph") << "Path:\n  C:\\x\n\tC:\\y\nmore"
                                                   << "Path:\n  C:\\x\n\tC:\\y\nmore" << false;
        QTest::newRow("indented first") << "    code\nthen text" << "    code\nthen text" << false;
        QTest::newRow("paragraphs and quotes") << "Line one\nLine two & <three>\n\nPara \"two\""
                                               << "Line one\nLine two & <three>\n\nPara \"two\"" << true;
        QTest::newRow("address") << "See http://x.test/a_b_(c) now" << "See http://x.test/a_b_(c) now" << false;
    }
    void plainTextRoundTrip()
    {
        QFETCH(QString, text);
        QFETCH(QString, plain);
        QFETCH(bool, markupFree);
        const QString markdown = fromPlainText(text);
        // fromPlainText must escape just enough that toPlainText reads the original back.
        QCOMPARE(richtext::toPlainText(markdown), plain);
        // A plain text stored before prints as it did.
        if (markupFree)
            QCOMPARE(richtext::toHtml(text), oldHtml(text));
    }

    void fromPlainTextEscapesSparingly()
    {
        // Nothing here can start markup: underscores inside words, a spaced star, "x<y", an inline
        // tag, a bare "&" and the stars and brackets inside an address are all left as they are.
        QCOMPARE(fromPlainText("a_b 2 * 3 x<y and <b> a&b https://x.test/*a_(b)_"),
                 QString("a_b 2 * 3 x<y and <b> a&b https://x.test/*a_(b)_"));
        // Backslashes go only before the emphasis stars, the "[", an entity's "&", the "<" of an
        // autolink and a "<p>" that starts a line; the closing "]" stays bare.
        QCOMPARE(fromPlainText("*x* [y] &amp; <https://x.test>\n<p>"),
                 QString("\\*x\\* \\[y] \\&amp; \\<https://x.test>\n\\<p>"));
    }

    void fromHtml_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("blocks");
        // White space inside an HTML paragraph collapses, so "Two\n  words" reads "Two words".
        QTest::newRow("paragraphs") << "<p>One</p>\n<p>Two\n  words</p>" << "P One\nP Two words";
        QTest::newRow("line breaks") << "a<br>b<br/>  c" << "P a\nb\nc";
        // Two br tags end the first paragraph, and the h4 becomes a paragraph in bold rather than
        // a heading block.
        QTest::newRow("burp breaks and heading")
            << "Intro text.<br><br><h4>Issue detail</h4>The <b>header</b> is set."
            << "P Intro text.\nP {b:Issue detail}\nP The {b:header} is set.";
        QTest::newRow("zap paragraph")
            << "<p>Web browser data loading may be possible</p><p></p>" << "P Web browser data loading may be possible";
        // A table with one cell in each row becomes one paragraph per row, and "&nbsp;&nbsp;"
        // collapses to a single space.
        QTest::newRow("certificate table")
            << "<table><tr><td><b>Issued to:</b>&nbsp;&nbsp;example.org</td></tr>"
               "<tr><td><b>Issued by:</b>&nbsp;Test CA</td></tr></table>"
            << "P {b:Issued to:} example.org\nP {b:Issued by:} Test CA";
        // The short last row is padded with an empty cell ("c | "), and the "|" inside a cell
        // survives.
        QTest::newRow("table with bold header")
            << "<table><tr><th><b>Name</b></th><th>Value</th></tr><tr><td>a|b</td><td>1</td></tr><tr><td>c</td></tr></table>"
            << "TABLE {b:Name} | Value / a|b | 1 / c | ";
        // The inner table is kept as the table, and the outer row's other cell follows as a
        // paragraph.
        QTest::newRow("nested table")
            << "<table><tr><td><table><tr><td>a</td><td>b</td></tr></table></td><td>c</td></tr></table>"
            << "TABLE a | b\nP c";
        // An item with two p elements keeps "z" as a second paragraph of the same item.
        QTest::newRow("lists") << "<ul><li>a<ul><li>b</li><li>c</li></ul></li><li>d</li></ul><ol><li>x</li><li><p>y</p><p>z</p></li></ol>"
                               << "UL1 a\nUL2 b\nUL2 c\nUL1 d\nOL1 1. x\nOL1 2. y\n\nz";
        // An item holding only a list gives an empty first-level item ("UL1 ") before the nested
        // one, and a br inside an item gives a line break.
        QTest::newRow("item holding only a list") << "<ul><li><ul><li>x</li></ul></li><li>y<br>z</li></ul>"
                                                  << "UL1 \nUL2 x\nUL1 y\nz";
        // The start attribute sets the number of the first item.
        QTest::newRow("list start") << "<ol start=\"4\"><li>x</li></ol>" << "OL1 4. x";
        QTest::newRow("entities decoded once") << "<p>&amp;amp; &lt;b&gt; &quot;q&quot;</p>" << "P &amp; <b> \"q\"";
        QTest::newRow("links") << "<a href=\"https://x.test/a?b=1&amp;c=2\">docs</a> <a href=\"javascript:alert(1)\">js</a> "
                                  "<a href=\"file:///etc/passwd\">f</a> <a>none</a>"
                               << "P {@https://x.test/a?b=1&c=2:docs} js f none";
        QTest::newRow("brackets in a link") << "<a href=\"https://x.test/(a)\">a]b [c] <b>d]</b> <code>e]</code></a>"
                                            << "P {@https://x.test/(a):a]b [c] }{b@https://x.test/(a):d]}{@https://x.test/(a): }{c@https://x.test/(a):e]}";
        QTest::newRow("encoding fixed") << "<meta charset=\"ISO-8859-1\"><p>\u00e9 \u00fc</p>" << "P \u00e9 \u00fc";
        // An image becomes its alt text; an image without alt leaves nothing.
        QTest::newRow("image") << "<p>a <img src=\"file:///etc/passwd\" alt=\"logo\"> b <img src=x></p>" << "P a logo b";
        // The head, style and script elements and the comment are dropped with their content, so
        // "a" and "b" join up.
        QTest::newRow("dropped") << "<head><title>t</title></head><style>p{}</style>a<script>alert(1)</script>b<!-- c -->"
                                 << "P ab";
        // The newline right after "<pre>" is dropped, and inner tags are removed while indentation
        // is kept.
        QTest::newRow("pre") << "<pre>\nline 1\n  <b>line</b> 2\n</pre>" << "CODE line 1\n  line 2";
        QTest::newRow("code") << "<p>Use <code>a*b `c`</code> or <tt>x</tt></p>" << "P Use {c:a*b `c`} or {c:x}";
        // Markdown characters in the HTML text must come back as the same literal text, so
        // fromHtml has to escape them in what it writes.
        QTest::newRow("markdown characters") << "<p>*x* _y_ [a](b) \\ `c` &lt;div&gt;</p><p># h</p><p>1. n</p><p>- m</p><p>---</p>"
                                             << "P *x* _y_ [a](b) \\ `c` <div>\nP # h\nP 1. n\nP - m\nP ---";
        // The expected blocks show bold lost where it sits between letters, as "a(b)c", and bold
        // right before italic lost, leaving only "{i:y}".
        QTest::newRow("emphasis around punctuation") << "<p>a<b>(b)</b>c <i>i</i>, <b>x</b><i>y</i></p>"
                                                     << "P a(b)c {i:i}, x{i:y}";
        // Elements outside the known set keep only their text.
        QTest::newRow("other elements") << "<div><span>x</span> <font color=red>y</font><u>z</u></div>" << "P x yz";
    }
    void fromHtml()
    {
        QFETCH(QString, html);
        QFETCH(QString, blocks);
        const QString markdown = richtext::fromHtml(html);
        QCOMPARE(describe(parse(markdown)), blocks);
    }

    void fromHtmlReadsAsPlainText()
    {
        QCOMPARE(richtext::toPlainText(richtext::fromHtml(
                     "<p>See <a href=\"https://x.test\">the docs</a>:</p><ul><li>one</li><li>two<ul><li>three</li></ul></li></ul>"
                     "<table><tr><th>A</th><th>B</th></tr><tr><td>1</td><td>2</td></tr></table>")),
                 QString("See the docs (https://x.test):\n\n• one\n• two\n  • three\n\nA | B\n1 | 2"));
    }

    void deepNestingNeitherCrashesNorLosesText()
    {
        // Below the HTML parser's own depth limit the text is all there.
        const QString html = QString("<div>").repeated(150) + "deep" + QString("<b>").repeated(100) + "er";
        // None of the 100 "<b>" tags is closed, yet "deeper" comes through whole.
        QCOMPARE(richtext::toPlainText(richtext::fromHtml(html)), QString("deep**er**").remove('*'));
        // 100000 open elements; the result is not checked, and only a return without a crash is
        // required.
        richtext::fromHtml(QString("<div><b>").repeated(50000));
        // Five thousand quote markers, a list marker and five thousand unclosed brackets; only the
        // final "x" has to survive.
        const QString markdown = QString("> ").repeated(5000) + "- " + QString("[").repeated(5000) + "x";
        QVERIFY(richtext::toPlainText(markdown).endsWith("x"));
    }

    void looksLikeHtml_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("html");
        // Rows marked true each hold a known tag or a named or numeric entity.
        QTest::newRow("p") << "<p>x</p>" << true;
        QTest::newRow("br") << "a<BR/>b" << true;
        QTest::newRow("heading") << "<h4>Issue</h4>" << true;
        QTest::newRow("anchor") << "<a href=\"x\">y</a>" << true;
        QTest::newRow("list") << "<ul>\n<li>x" << true;
        QTest::newRow("amp") << "a &amp; b" << true;
        QTest::newRow("nbsp") << "a&nbsp;b" << true;
        QTest::newRow("numeric") << "it&#39;s" << true;
        QTest::newRow("comparison") << "version < 2.0 and > 1.0" << false;
        QTest::newRow("lone a") << "x <a y" << false;
        // "script" is not among the recognised tags, so this text stays plain.
        QTest::newRow("unknown tag") << "payload <script>alert(1)</script>" << false;
        // A bare "&" or an unknown entity name does not count as HTML.
        QTest::newRow("ampersand") << "AT&T and R&D; &unknown;" << false;
        QTest::newRow("plain") << "The remote host is running a vulnerable service." << false;
    }
    void looksLikeHtml()
    {
        QFETCH(QString, text);
        QFETCH(bool, html);
        QCOMPARE(richtext::looksLikeHtml(text), html);
    }

    void fromScannerTextChoosesByMarkup()
    {
        // The text is taken as HTML because of the b tag, and its stars stay literal text.
        QCOMPARE(describe(parse(fromScannerText("<b>bold</b> *x*"))), QString("P {b:bold} *x*"));
        // Without a recognised tag the text goes the plain-text way, and its stars are escaped so
        // they come back as written.
        QCOMPARE(describe(parse(fromScannerText("<script> *x*"))), QString("P <script> *x*"));
    }

    void referenceLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");
        QTest::newRow("zap") << "<p>https://a.test/1</p><p>http://b.test/2?x=1&amp;y=2</p><p></p>"
                             << "https://a.test/1\nhttp://b.test/2?x=1&y=2";
        QTest::newRow("burp") << "<ul>\n<li><a href=\"https://a.test/x\">X <b>title</b></a></li>\n"
                                 "<li><a href=\"https://b.test\">B</a> and <a href=\"https://c.test\">C</a></li></ul>"
                              << "https://a.test/x\nhttps://b.test\nhttps://c.test";
        QTest::newRow("anchor without address") << "<p><a href=\"javascript:x()\">CWE-79</a></p>" << "CWE-79";
        QTest::newRow("plain") << "https://a\n\n  https://b  \nhttps://a\r\nCVE-2020-1" << "https://a\nhttps://b\nCVE-2020-1";
        QTest::newRow("addresses on one line") << "<p>https://a.test https://b.test</p>" << "https://a.test\nhttps://b.test";
        // An address given once as text and once as an href comes out once.
        QTest::newRow("duplicates") << "<p>https://a.test</p><p><a href=\"https://a.test\">A</a></p>" << "https://a.test";
        // A trailing note in parentheses and a trailing full stop are cut from the address.
        QTest::newRow("address with a note") << "<p>http://a.test/x (obsoleted by rfc7234)</p><p>www.b.test/y.</p>"
                                             << "http://a.test/x\nwww.b.test/y";
        QTest::newRow("empty") << "<p></p>" << "";
    }
    void referenceLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, lines);
        QCOMPARE(richtext::referenceLines(text), lines);
    }

    void joinWrappedLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("joined");
        const QString a = "The remote web server is affected by a vulnerability that allows";
        const QString b = "an attacker to read arbitrary files from the system.";
        // A long line followed by another line is taken as wrapped and joined with a single space.
        QTest::newRow("wrapped") << a + "\n" + b << a + " " + b;
        QTest::newRow("paragraphs kept") << a + "\n" + b + "\n\n" + a + "\n" + b
                                         << a + " " + b + "\n\n" + a + " " + b;
        // A short line ends where it does, so the next line is not joined to it.
        QTest::newRow("short line") << "Affected versions\n" + a << "Affected versions\n" + a;
        QTest::newRow("colon") << a + ":\n" + b << a + ":\n" + b;
        // Continuation lines indented under an item join that item; each new marker ("- ", "* ",
        // "• ", "12. ", "a) ") starts its own line.
        QTest::newRow("items") << a + "\n- " + a + "\n  " + b + "\n* " + b + "\n• x\n12. " + a + "\n    " + b + "\na) y"
                               << a + "\n- " + a + " " + b + "\n* " + b + "\n• x\n12. " + a + " " + b + "\na) y";
        QTest::newRow("item continued at the margin") << "- " + a + "\n" + b << "- " + a + " " + b;
        // A line indented more than the one before it is kept on its own line.
        QTest::newRow("indented more") << a + "\n    " + b << a + "\n    " + b;
        QTest::newRow("indented paragraph") << "  " + a + "\n  " + b << "  " + a + " " + b;
        QTest::newRow("table-like") << "  Path    : C:\\x\n  Version : 1.2" << "  Path    : C:\\x\n  Version : 1.2";
        // "\r\n" becomes "\n" and the trailing spaces of the last line are removed.
        QTest::newRow("carriage returns") << a + "\r\n" + b + "  \r\n" << a + " " + b + "\n";
    }
    void joinWrappedLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, joined);
        QCOMPARE(richtext::joinWrappedLines(text), joined);
    }

    // Called once per distinct title of a large scan: time grows with the
    // text, whatever its characters.
    void plainTextConversionsStayLinear()
    {
        // Each line mixes emphasis characters, backslashes, a link, a tag start, an entity, a code
        // fence, a list marker, an indented line, a hard break and a numbered item.
        const QString lines = "*_*_ \\\\*[x](y) <a &amp; __a__ ``` - x\n    indented\\\n1. x\n";
        // One line of many tag starts, addresses and delimiters, no newline.
        const QString line = "<a x <b (https://x.test/( &#x _*_*a ";
        QElapsedTimer timer;
        timer.start();
        // Each input is just under 2,000,000 characters. The second is a single line that gets its
        // only ">" at the very end, so every "<" before it stays open until then.
        for (const QString &text : {lines.repeated(2000000 / lines.size()), line.repeated(2000000 / line.size()) + ">"}) {
            QVERIFY(!fromPlainText(text).isEmpty());
            QVERIFY(!richtext::joinWrappedLines(text).isEmpty());
        }
        // All four conversions of both inputs together must finish within 20 seconds; the elapsed
        // milliseconds are printed on failure.
        QVERIFY2(timer.elapsed() < 20000, qPrintable(QString::number(timer.elapsed())));
    }

    void samplesRenderWithoutMarkup_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("record");
        for (const QString &path : parserstest::sampleFiles("burp"))
            QTest::newRow(qPrintable("burp/" + QFileInfo(path).fileName())) << path << "issue";
        for (const QString &path : parserstest::sampleFiles("zap"))
            QTest::newRow(qPrintable("zap/" + QFileInfo(path).fileName())) << path << "alertitem";
        // If the first sample set is empty, a placeholder row is added so the test has a row,
        // which it then skips.
        if (parserstest::sampleFiles("burp").isEmpty())
            QTest::newRow("no samples") << QString() << QString();
    }
    void samplesRenderWithoutMarkup()
    {
        QFETCH(QString, path);
        QFETCH(QString, record);
        if (path.isEmpty())
            QSKIP("no samples");
        // Catches the start of common HTML elements in any case; it is used only on the plain text
        // of inputs that were taken as HTML.
        static const QRegularExpression tag("<(p|br|b|i|u|ul|ol|li|table|tr|td|th|div|span|h[1-6]|pre|code|a|strong|em)[\\s>/]",
                                            QRegularExpression::CaseInsensitiveOption);
        // These fields list references and are checked through referenceLines, not rendered.
        static const QStringList referenceFields = {"references", "vulnerabilityClassifications", "reference"};
        for (const auto &[field, text] : sampleTexts(path, record)) {
            const QString where = field + ": " + text.left(200);
            if (referenceFields.contains(field)) {
                for (const QString &line : richtext::referenceLines(text).split('\n', Qt::SkipEmptyParts))
                    QVERIFY2((detail::isWebAddress(line) || line.startsWith("www.")) && !line.contains(' '), qPrintable(where + " -> " + line));
                continue;
            }
            const QString markdown = fromScannerText(text);
            const QString plain = richtext::toPlainText(markdown);
            const QString html = richtext::toHtml(markdown);
            // Whatever the scanner wrote, the rendered HTML must pass the same element and
            // attribute check as the fixed rows.
            QVERIFY2(disallowedMarkup(html).isEmpty(), qPrintable(where + " -> " + disallowedMarkup(html)));
            if (richtext::looksLikeHtml(text)) {
                QVERIFY2(!tag.match(plain).hasMatch(), qPrintable(where + " -> " + plain));
                // Entities must be decoded in the plain text and not carried through as text.
                QVERIFY2(!plain.contains("&nbsp;") && !plain.contains("&amp;"), qPrintable(where + " -> " + plain));
                // The Markdown written reads back as the blocks it was made from.
                QCOMPARE(describe(parse(markdown)), describe(detail::htmlToBlocks(text)));
            } else {
                // Capture 1 keeps the newline, or the start of the text, before a "- " or "* "
                // marker, so only the marker is swapped for "• ".
                static const QRegularExpression marker("(^|\\n)[-*] ");
                // Both sides are simplified, so only the words and the marker swap are compared,
                // not the line breaks or spaces.
                QCOMPARE(plain.simplified(), QString(text).replace(marker, "\\1• ").simplified());
            }
        }
    }
};

// Builds a main that creates a core application object with no GUI and runs the TestRichtext
// slots.
QTEST_GUILESS_MAIN(TestRichtext)
#include "tst_richtext.moc"
