/*
 * Writes an OpenDocument spreadsheet as a zip package. begin stores the sheet descriptions, adds
 * the manifest, meta, styles and settings parts whole, then opens content.xml and writes its head
 * with every automatic style. Then, for each sheet in turn, beginSheet opens a table, row writes
 * each row as raw XML straight into the part, and endSheet closes the table and records how many
 * rows it got. finish uses those counts to add filter ranges over the header rows, closes the
 * document and commits the package. The calls must come in that order, because m_sheets, m_filled
 * and the current row count are shared across them.
 */
#include "sheets/writers.h"

#include "report/package.h"
#include "report/reporttext.h"

#include <QBuffer>
#include <QXmlStreamWriter>

namespace sheets {

namespace {

// Namespace URIs declared on each part's root; kVersion is written as the office version of every
// part and of the manifest's root entry.
const QString kOffice = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kStyle = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kText = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kTable = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kFo = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0");
const QString kNumber = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0");
const QString kSvg = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0");
const QString kMeta = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:meta:1.0");
const QString kDc = QStringLiteral("http://purl.org/dc/elements/1.1/");
const QString kConfig = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:config:1.0");
const QString kManifest = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:manifest:1.0");
const QString kVersion = QStringLiteral("1.3");

// "A", "B", ... "Z", "AA": a column as cell addresses name it.
QString columnName(int column)
{
    QString name;
    // Bijective base 26 with no zero digit, so each step takes (n - 1) % 26 and divides (n - 1):
    // column 27 gives n = 28, which yields "B" and then n = 1, which yields "A", so the result is
    // "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// "'Findings'.A1:'Findings'.O101"
QString rangeAddress(const QString &sheet, int columns, qint64 rows)
{
    // A quote inside the name is doubled before the name is wrapped in quotes: Bob's becomes
    // 'Bob''s'.
    const QString quoted = u'\'' + QString(sheet).replace(u'\'', QStringLiteral("''")) + u'\'';
    // The first arg fills both %1 with the quoted name and %2 with the last column's letters; the
    // second fills %3 with the row count. For example, 15 columns end at columnName(14), which is
    // "O".
    return QStringLiteral("%1.A1:%1.%2%3").arg(quoted, columnName(columns - 1)).arg(rows);
}

// One line of a cell as a paragraph, as raw XML: "&", "<" and ">" escaped
// (cellText() left nothing XML cannot carry); a space written as itself only
// between other characters, every other space (a run's second and later, at
// either end of the line) and every tab as ODF's own elements, which keep
// them as they are where plain white space would be collapsed.
void appendLine(QString &out, QStringView line)
{
    out += QLatin1String("<text:p>");
    qsizetype i = 0;
    while (i < line.size()) {
        const QChar c = line.at(i);
        switch (c.unicode()) {
        case u'&':
            out += QLatin1String("&amp;");
            ++i;
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            ++i;
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            ++i;
            continue;
        case u'\t':
            out += QLatin1String("<text:tab/>");
            ++i;
            continue;
        // Only a space breaks out of the switch into the run handling below; every other character
        // has been written and skipped with continue.
        case u' ':
            break;
        default:
            out += c;
            ++i;
            continue;
        }
        // end is one past the run of spaces that starts at i.
        qsizetype end = i;
        while (end < line.size() && line.at(end) == u' ')
            ++end;
        qsizetype spaces = end - i;
        // A run between other characters keeps one literal space and encodes the rest; at either
        // end of the line the whole run is encoded. For example, "a  b" writes "a <text:s/>b", and
        // "  x" writes <text:s text:c="2"/>x.
        if (i > 0 && end < line.size()) {
            out += u' ';
            --spaces;
        }
        if (spaces == 1)
            out += QLatin1String("<text:s/>");
        else if (spaces > 1)
            out += QStringLiteral("<text:s text:c=\"%1\"/>").arg(spaces);
        // Jumps past the whole run so that it is handled once.
        i = end;
    }
    out += QLatin1String("</text:p>");
}

// OpenDocument spreadsheet: a zip like the ODT client report, content.xml
// streamed into its entry row by row.
class OdsWriter : public SheetWriter
{
public:
    explicit OdsWriter(const QString &file) : m_zip(file) {}

    bool begin(const Properties &properties, const QList<Sheet> &sheets) override
    {
        // Kept because beginSheet, row, finish and settingsXml all read the sheet descriptions
        // given here.
        m_sheets = sheets;
        // The parts are added in this order with mimetype first; any failure stops begin and
        // leaves the reason to error().
        if (!m_zip.open() ||
            !m_zip.add(QStringLiteral("mimetype"),
                       "application/vnd.oasis.opendocument.spreadsheet", true) ||
            !m_zip.add(QStringLiteral("META-INF/manifest.xml"), manifestXml()) ||
            !m_zip.add(QStringLiteral("meta.xml"), metaXml(properties)) ||
            !m_zip.add(QStringLiteral("styles.xml"), stylesXml()) ||
            !m_zip.add(QStringLiteral("settings.xml"), settingsXml()) ||
            !m_zip.beginPart(QStringLiteral("content.xml")))
            return false;
        QXmlStreamWriter &x = m_zip.xml();
        // The namespaces are declared on the root of content.xml, so every later element,
        // including the raw rows, can use these prefixes.
        x.writeStartDocument();
        x.writeNamespace(kOffice, QStringLiteral("office"));
        x.writeNamespace(kStyle, QStringLiteral("style"));
        x.writeNamespace(kText, QStringLiteral("text"));
        x.writeNamespace(kTable, QStringLiteral("table"));
        x.writeNamespace(kFo, QStringLiteral("fo"));
        x.writeNamespace(kNumber, QStringLiteral("number"));
        x.writeStartElement(kOffice, QStringLiteral("document-content"));
        x.writeAttribute(kOffice, QStringLiteral("version"), kVersion);
        // The automatic styles precede the body, and they name every column style and cell style
        // that the rows refer to.
        writeAutomaticStyles(x);
        x.writeStartElement(kOffice, QStringLiteral("body"));
        x.writeStartElement(kOffice, QStringLiteral("spreadsheet"));
        return true;
    }

    bool beginSheet(int index) override
    {
        // m_rows restarts for each sheet, so the header test in row and the count kept by endSheet
        // apply to this sheet only; index must be valid for m_sheets.
        m_sheet = index;
        m_rows = 0;
        const Sheet &sheet = m_sheets.at(index);
        QXmlStreamWriter &x = m_zip.xml();
        x.writeStartElement(kTable, QStringLiteral("table"));
        x.writeAttribute(kTable, QStringLiteral("name"), sheet.name);
        for (qsizetype column = 0; column < sheet.widths.size(); ++column) {
            x.writeEmptyElement(kTable, QStringLiteral("table-column"));
            // These names, such as "co1-3" for sheet 1 and column 3, match the column styles
            // written in writeAutomaticStyles.
            x.writeAttribute(kTable, QStringLiteral("style-name"),
                             QStringLiteral("co%1-%2").arg(index).arg(column));
        }
        return true;
    }

    // Rows go into the part as raw XML (the stream writer's tags closed
    // first), each long text escaped once for all the rows it stands in.
    bool row(const Row &cells) override
    {
        QXmlStreamWriter &x = m_zip.xml();
        // Writing empty characters makes the stream writer finish any start tag it still holds
        // open, so the raw bytes written below land inside that element rather than inside its
        // tag.
        x.writeCharacters(QString());
        // Only the first row of a sheet marked with a header row is wrapped in table-header-rows.
        const bool header = m_sheets.at(m_sheet).headerRow && m_rows == 0;
        // m_row is cleared and reused for every row, so its memory carries over from one row to
        // the next.
        QByteArray &out = m_row;
        out.clear();
        if (header)
            out += "<table:table-header-rows>";
        out += "<table:table-row table:style-name=\"ro1\">";
        for (const Cell &cell : cells) {
            // Only Text cells at or above kEncodedOnce go through the m_encoded cache; the lambda
            // ignores the text it is passed and builds the XML from the cell itself.
            if (cell.type == CellType::Text && cell.text.size() >= kEncodedOnce)
                out += m_encoded.get(cell.text, [&cell](const QString &) { return cellXml(cell); });
            else
                out += cellXml(cell);
        }
        // A row with no cells still gets one empty cell, because a table row element holds at
        // least one cell.
        if (cells.isEmpty())
            out += "<table:table-cell/>";
        out += "</table:table-row>";
        if (header)
            out += "</table:table-header-rows>";
        // The bytes go to the writer's device directly, so the stream writer never escapes them a
        // second time.
        x.device()->write(out); // into the part's buffer in memory
        ++m_rows;
        // The row succeeds or fails with the flush of the package writer.
        return m_zip.flush();
    }

    bool endSheet() override
    {
        // Closes the table opened by beginSheet.
        m_zip.xml().writeEndElement(); // table
        // m_filled grows in the order sheets end, and finish reads it by sheet index, so the two
        // agree only when sheets are written in index order from 0.
        m_filled << m_rows;
        return m_zip.flush();
    }

    bool finish() override
    {
        QXmlStreamWriter &x = m_zip.xml();
        // The filter buttons over the header of each sheet that has one: the
        // sheet's own unnamed database range, as LibreOffice keeps them.
        bool any = false;
        // A sheet that has no header row, or that was never ended, gets no range.
        for (qsizetype i = 0; i < m_sheets.size(); ++i) {
            const Sheet &sheet = m_sheets.at(i);
            if (!sheet.headerRow || i >= m_filled.size())
                continue;
            // The database-ranges element is opened only before the first range, and it is closed
            // after the loop only if it was opened.
            if (!any)
                x.writeStartElement(kTable, QStringLiteral("database-ranges"));
            any = true;
            x.writeEmptyElement(kTable, QStringLiteral("database-range"));
            x.writeAttribute(kTable, QStringLiteral("name"),
                             QStringLiteral("__Anonymous_Sheet_DB__%1").arg(i));
            // A sheet with no rows still gets a one-row range, A1 across its columns.
            x.writeAttribute(kTable, QStringLiteral("target-range-address"),
                             rangeAddress(sheet.name, int(sheet.widths.size()),
                                          std::max<qint64>(1, m_filled.at(i))));
            x.writeAttribute(kTable, QStringLiteral("display-filter-buttons"),
                             QStringLiteral("true"));
        }
        if (any)
            x.writeEndElement();
        // These close the elements opened in begin, from the innermost to the outermost.
        x.writeEndElement(); // spreadsheet
        x.writeEndElement(); // body
        x.writeEndElement(); // document-content
        x.writeEndDocument();
        // The part is ended before the package is committed; the result is false when either step
        // fails.
        return m_zip.endPart() && m_zip.commit();
    }

    QString error() const override { return m_zip.error(); }

private:
    static QString styleOf(const Cell &cell)
    {
        // The first match wins: a rating style beats the header style, which beats date, score and
        // bold. A Number cell with 2 decimals gets no style, and an empty name leaves out the
        // style attribute.
        if (cell.rating >= 0)
            return QStringLiteral("ce-r%1").arg(cell.rating);
        if (cell.header)
            return QStringLiteral("ce-head");
        if (cell.type == CellType::Date)
            return QStringLiteral("ce-date");
        if (cell.type == CellType::Number && cell.decimals == 1)
            return QStringLiteral("ce-score");
        if (cell.bold)
            return QStringLiteral("ce-bold");
        return {};
    }

    static QByteArray cellXml(const Cell &cell)
    {
        const QString style = styleOf(cell);
        QString out = QStringLiteral("<table:table-cell");
        if (!style.isEmpty())
            out += QStringLiteral(" table:style-name=\"%1\"").arg(style);
        switch (cell.type) {
        case CellType::Empty:
            // An empty cell is self-closing but still carries its style.
            return (out + QLatin1String("/>")).toUtf8();
        case CellType::Number:
            // office:value takes cell.text as it stands. The shown text is the number formatted to
            // decimals places when decimals is 0 or more, so 7 with decimals 1 shows "7.0";
            // otherwise it is the text itself.
            out += QStringLiteral(" office:value-type=\"float\" office:value=\"%1\">").arg(cell.text);
            appendLine(out, cell.decimals >= 0 ? QString::number(cell.number, 'f', cell.decimals)
                                               : cell.text);
            break;
        case CellType::Date:
            // The same text serves as the date value and as the shown line, and the N2 style of
            // ce-date formats it.
            out += QStringLiteral(" office:value-type=\"date\" office:date-value=\"%1\">").arg(cell.text);
            appendLine(out, cell.text);
            break;
        case CellType::Text:
            out += QLatin1String(" office:value-type=\"string\">");
            // Each line becomes its own paragraph: "a\n\nb" gives three paragraphs, the middle one
            // empty.
            for (const QStringView line : QStringView(cell.text).split(u'\n'))
                appendLine(out, line);
            break;
        }
        out += QLatin1String("</table:table-cell>");
        return out.toUtf8();
    }

    static void cellStyle(QXmlStreamWriter &x, const QString &name, bool bold,
                          const QString &background, const QString &color,
                          const QString &dataStyle = {})
    {
        // Each cell style inherits from "Default", which stylesXml defines.
        x.writeStartElement(kStyle, QStringLiteral("style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), name);
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        x.writeAttribute(kStyle, QStringLiteral("parent-style-name"), QStringLiteral("Default"));
        if (!dataStyle.isEmpty())
            x.writeAttribute(kStyle, QStringLiteral("data-style-name"), dataStyle);
        if (!background.isEmpty()) {
            x.writeEmptyElement(kStyle, QStringLiteral("table-cell-properties"));
            x.writeAttribute(kFo, QStringLiteral("background-color"), background);
        }
        // Bold is set for Western, Asian and complex scripts alike; text-properties is written
        // only when bold or a colour is asked for.
        if (bold || !color.isEmpty()) {
            x.writeEmptyElement(kStyle, QStringLiteral("text-properties"));
            if (bold) {
                x.writeAttribute(kFo, QStringLiteral("font-weight"), QStringLiteral("bold"));
                x.writeAttribute(kStyle, QStringLiteral("font-weight-asian"), QStringLiteral("bold"));
                x.writeAttribute(kStyle, QStringLiteral("font-weight-complex"), QStringLiteral("bold"));
            }
            if (!color.isEmpty())
                x.writeAttribute(kFo, QStringLiteral("color"), color);
        }
        x.writeEndElement();
    }

    void writeAutomaticStyles(QXmlStreamWriter &x) const
    {
        x.writeStartElement(kOffice, QStringLiteral("automatic-styles"));
        // The score with one decimal, dates as YYYY-MM-DD.
        x.writeStartElement(kNumber, QStringLiteral("number-style"));
        // N1 is the data style of ce-score and N2 that of ce-date, both written further down.
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("N1"));
        x.writeEmptyElement(kNumber, QStringLiteral("number"));
        x.writeAttribute(kNumber, QStringLiteral("decimal-places"), QStringLiteral("1"));
        x.writeAttribute(kNumber, QStringLiteral("min-decimal-places"), QStringLiteral("1"));
        x.writeAttribute(kNumber, QStringLiteral("min-integer-digits"), QStringLiteral("1"));
        x.writeEndElement();
        x.writeStartElement(kNumber, QStringLiteral("date-style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("N2"));
        x.writeEmptyElement(kNumber, QStringLiteral("year"));
        x.writeAttribute(kNumber, QStringLiteral("style"), QStringLiteral("long"));
        x.writeTextElement(kNumber, QStringLiteral("text"), QStringLiteral("-"));
        x.writeEmptyElement(kNumber, QStringLiteral("month"));
        x.writeAttribute(kNumber, QStringLiteral("style"), QStringLiteral("long"));
        x.writeTextElement(kNumber, QStringLiteral("text"), QStringLiteral("-"));
        x.writeEmptyElement(kNumber, QStringLiteral("day"));
        x.writeAttribute(kNumber, QStringLiteral("style"), QStringLiteral("long"));
        x.writeEndElement();

        for (qsizetype sheet = 0; sheet < m_sheets.size(); ++sheet) {
            const QList<double> &widths = m_sheets.at(sheet).widths;
            for (qsizetype column = 0; column < widths.size(); ++column) {
                x.writeStartElement(kStyle, QStringLiteral("style"));
                // One style per sheet and column, with the same names beginSheet gives its
                // columns.
                x.writeAttribute(kStyle, QStringLiteral("name"),
                                 QStringLiteral("co%1-%2").arg(sheet).arg(column));
                x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-column"));
                x.writeEmptyElement(kStyle, QStringLiteral("table-column-properties"));
                x.writeAttribute(kFo, QStringLiteral("break-before"), QStringLiteral("auto"));
                // The width comes from widthInches and is written with three decimals in inches.
                x.writeAttribute(kStyle, QStringLiteral("column-width"),
                                 QString::number(widthInches(widths.at(column)), 'f', 3) +
                                     QStringLiteral("in"));
                x.writeEndElement();
            }
        }
        // Rows of one line: a cell of many lines shows its first, as in
        // Excel, and the program opening the file has no heights to work out.
        x.writeStartElement(kStyle, QStringLiteral("style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("ro1"));
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-row"));
        x.writeEmptyElement(kStyle, QStringLiteral("table-row-properties"));
        x.writeAttribute(kStyle, QStringLiteral("row-height"), QStringLiteral("0.178in"));
        x.writeAttribute(kFo, QStringLiteral("break-before"), QStringLiteral("auto"));
        x.writeAttribute(kStyle, QStringLiteral("use-optimal-row-height"), QStringLiteral("false"));
        x.writeEndElement();

        cellStyle(x, QStringLiteral("ce-head"), true, QStringLiteral("#d9d9d9"), {});
        cellStyle(x, QStringLiteral("ce-bold"), true, {}, {});
        cellStyle(x, QStringLiteral("ce-score"), false, {}, {}, QStringLiteral("N1"));
        cellStyle(x, QStringLiteral("ce-date"), false, {}, {}, QStringLiteral("N2"));
        // One style per rating name, numbered by its rank, so a cell with rating 2 matches
        // "ce-r2"; each uses white bold text on that rating's colour.
        const QStringList ratings = report::ratingNames();
        for (qsizetype rank = 0; rank < ratings.size(); ++rank)
            cellStyle(x, QStringLiteral("ce-r%1").arg(rank), true,
                      report::ratingColor(ratings.at(rank)).name(), QStringLiteral("#ffffff"));
        x.writeEndElement();
    }

    static QByteArray manifestXml()
    {
        QByteArray bytes;
        QXmlStreamWriter x(&bytes);
        x.writeStartDocument();
        x.writeNamespace(kManifest, QStringLiteral("manifest"));
        x.writeStartElement(kManifest, QStringLiteral("manifest"));
        x.writeAttribute(kManifest, QStringLiteral("version"), kVersion);
        // The root entry and the four XML parts; only the root entry gets a version attribute.
        const QList<std::pair<QString, QString>> entries{
            {QStringLiteral("/"), QStringLiteral("application/vnd.oasis.opendocument.spreadsheet")},
            {QStringLiteral("content.xml"), QStringLiteral("text/xml")},
            {QStringLiteral("styles.xml"), QStringLiteral("text/xml")},
            {QStringLiteral("meta.xml"), QStringLiteral("text/xml")},
            {QStringLiteral("settings.xml"), QStringLiteral("text/xml")}};
        for (const auto &[path, type] : entries) {
            x.writeEmptyElement(kManifest, QStringLiteral("file-entry"));
            x.writeAttribute(kManifest, QStringLiteral("full-path"), path);
            if (path == QLatin1String("/"))
                x.writeAttribute(kManifest, QStringLiteral("version"), kVersion);
            x.writeAttribute(kManifest, QStringLiteral("media-type"), type);
        }
        x.writeEndElement();
        x.writeEndDocument();
        return bytes;
    }

    static QByteArray metaXml(const Properties &properties)
    {
        using report::package::xmlSafe;
        QByteArray bytes;
        QXmlStreamWriter x(&bytes);
        x.writeStartDocument();
        x.writeNamespace(kOffice, QStringLiteral("office"));
        x.writeNamespace(kMeta, QStringLiteral("meta"));
        x.writeNamespace(kDc, QStringLiteral("dc"));
        x.writeStartElement(kOffice, QStringLiteral("document-meta"));
        x.writeAttribute(kOffice, QStringLiteral("version"), kVersion);
        x.writeStartElement(kOffice, QStringLiteral("meta"));
        // TESSIVAR_VERSION is pasted in as a string literal, so it must be defined when this file
        // is compiled.
        x.writeTextElement(kMeta, QStringLiteral("generator"), QStringLiteral("tessivar/" TESSIVAR_VERSION));
        // Title and subject are always written, even when empty; description, creator, initial
        // creator and keyword appear only when they have text.
        x.writeTextElement(kDc, QStringLiteral("title"), xmlSafe(properties.title));
        x.writeTextElement(kDc, QStringLiteral("subject"), xmlSafe(properties.subject));
        if (!properties.comments.isEmpty())
            x.writeTextElement(kDc, QStringLiteral("description"), xmlSafe(properties.comments));
        if (!properties.author.isEmpty()) {
            x.writeTextElement(kMeta, QStringLiteral("initial-creator"), xmlSafe(properties.author));
            x.writeTextElement(kDc, QStringLiteral("creator"), xmlSafe(properties.author));
        }
        if (!properties.keywords.isEmpty())
            x.writeTextElement(kMeta, QStringLiteral("keyword"), xmlSafe(properties.keywords));
        // The creation time is converted to UTC and written in ISO form as both creation-date and
        // date.
        const QString created = properties.created.toUTC().toString(Qt::ISODate);
        x.writeTextElement(kMeta, QStringLiteral("creation-date"), created);
        x.writeTextElement(kDc, QStringLiteral("date"), created);
        // Each custom pair becomes a user-defined field, with both its name and its value passed
        // through xmlSafe.
        for (const auto &[name, value] : properties.custom) {
            x.writeStartElement(kMeta, QStringLiteral("user-defined"));
            x.writeAttribute(kMeta, QStringLiteral("name"), xmlSafe(name));
            x.writeCharacters(xmlSafe(value));
            x.writeEndElement();
        }
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndDocument();
        return bytes;
    }

    static QByteArray stylesXml()
    {
        QByteArray bytes;
        QXmlStreamWriter x(&bytes);
        x.writeStartDocument();
        x.writeNamespace(kOffice, QStringLiteral("office"));
        x.writeNamespace(kStyle, QStringLiteral("style"));
        x.writeNamespace(kFo, QStringLiteral("fo"));
        x.writeNamespace(kSvg, QStringLiteral("svg"));
        x.writeStartElement(kOffice, QStringLiteral("document-styles"));
        x.writeAttribute(kOffice, QStringLiteral("version"), kVersion);
        x.writeStartElement(kOffice, QStringLiteral("font-face-decls"));
        x.writeEmptyElement(kStyle, QStringLiteral("font-face"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("Liberation Sans"));
        x.writeAttribute(kSvg, QStringLiteral("font-family"), QStringLiteral("'Liberation Sans'"));
        x.writeEndElement();
        x.writeStartElement(kOffice, QStringLiteral("styles"));
        // The default cell text is 10pt Liberation Sans, declared as a font face above; "Default"
        // is the parent named by every cell style in content.xml.
        x.writeStartElement(kStyle, QStringLiteral("default-style"));
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        x.writeEmptyElement(kStyle, QStringLiteral("text-properties"));
        x.writeAttribute(kStyle, QStringLiteral("font-name"), QStringLiteral("Liberation Sans"));
        x.writeAttribute(kFo, QStringLiteral("font-size"), QStringLiteral("10pt"));
        x.writeEndElement();
        x.writeStartElement(kStyle, QStringLiteral("style"));
        x.writeAttribute(kStyle, QStringLiteral("name"), QStringLiteral("Default"));
        x.writeAttribute(kStyle, QStringLiteral("family"), QStringLiteral("table-cell"));
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndDocument();
        return bytes;
    }

    // The view LibreOffice opens: the Findings sheet, its header row frozen.
    QByteArray settingsXml() const
    {
        QByteArray bytes;
        QXmlStreamWriter x(&bytes);
        // Writes one typed config-item, whose value is its text content.
        auto item = [&x](const QString &name, const QString &type, const QString &value) {
            x.writeStartElement(kConfig, QStringLiteral("config-item"));
            x.writeAttribute(kConfig, QStringLiteral("name"), name);
            x.writeAttribute(kConfig, QStringLiteral("type"), type);
            x.writeCharacters(value);
            x.writeEndElement();
        };
        x.writeStartDocument();
        x.writeNamespace(kOffice, QStringLiteral("office"));
        x.writeNamespace(kConfig, QStringLiteral("config"));
        x.writeStartElement(kOffice, QStringLiteral("document-settings"));
        x.writeAttribute(kOffice, QStringLiteral("version"), kVersion);
        x.writeStartElement(kOffice, QStringLiteral("settings"));
        x.writeStartElement(kConfig, QStringLiteral("config-item-set"));
        x.writeAttribute(kConfig, QStringLiteral("name"), QStringLiteral("ooo:view-settings"));
        x.writeStartElement(kConfig, QStringLiteral("config-item-map-indexed"));
        x.writeAttribute(kConfig, QStringLiteral("name"), QStringLiteral("Views"));
        x.writeStartElement(kConfig, QStringLiteral("config-item-map-entry"));
        item(QStringLiteral("ViewId"), QStringLiteral("string"), QStringLiteral("view1"));
        x.writeStartElement(kConfig, QStringLiteral("config-item-map-named"));
        x.writeAttribute(kConfig, QStringLiteral("name"), QStringLiteral("Tables"));
        // Only sheets with a header row get an entry. A vertical split mode of 2 at position 1,
        // with PositionBottom 1, holds the first row in place above the scrolling rows.
        for (const Sheet &sheet : m_sheets) {
            if (!sheet.headerRow)
                continue;
            x.writeStartElement(kConfig, QStringLiteral("config-item-map-entry"));
            x.writeAttribute(kConfig, QStringLiteral("name"), sheet.name);
            item(QStringLiteral("HorizontalSplitMode"), QStringLiteral("short"), QStringLiteral("0"));
            item(QStringLiteral("VerticalSplitMode"), QStringLiteral("short"), QStringLiteral("2"));
            item(QStringLiteral("HorizontalSplitPosition"), QStringLiteral("int"), QStringLiteral("0"));
            item(QStringLiteral("VerticalSplitPosition"), QStringLiteral("int"), QStringLiteral("1"));
            item(QStringLiteral("ActiveSplitRange"), QStringLiteral("short"), QStringLiteral("2"));
            item(QStringLiteral("PositionLeft"), QStringLiteral("int"), QStringLiteral("0"));
            item(QStringLiteral("PositionRight"), QStringLiteral("int"), QStringLiteral("0"));
            item(QStringLiteral("PositionTop"), QStringLiteral("int"), QStringLiteral("0"));
            item(QStringLiteral("PositionBottom"), QStringLiteral("int"), QStringLiteral("1"));
            x.writeEndElement();
        }
        // Closes the named Tables map.
        x.writeEndElement();
        // ActiveTable is simply the first sheet in m_sheets; with no sheets, the item is left out.
        if (!m_sheets.isEmpty())
            item(QStringLiteral("ActiveTable"), QStringLiteral("string"), m_sheets.first().name);
        // These close, in turn, the map entry, the indexed Views map, the view-settings set,
        // settings and document-settings.
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndElement();
        x.writeEndDocument();
        return bytes;
    }

    report::package::Writer m_zip;
    QList<Sheet> m_sheets;
    // Grows by one entry each time a sheet ends; finish skips every sheet past its end.
    QList<qint64> m_filled; // rows written to each sheet ended
    // The buffer for a single row, reused across rows.
    QByteArray m_row;
    EncodedTexts m_encoded;
    // The index of the sheet being written, -1 before the first beginSheet.
    int m_sheet = -1;
    // Rows written so far to the current sheet; 0 means the next row is its first.
    qint64 m_rows = 0;
};

} // namespace

// The caller owns the returned writer and drives it through begin, the sheets and finish.
std::unique_ptr<SheetWriter> odsWriter(const QString &file)
{
    return std::make_unique<OdsWriter>(file);
}

} // namespace sheets
