/*
 * Converts the XML weakness catalogue into HTML entries and writes them to an SQLite library file.
 * readCatalogue walks every token of the document and hands each Weakness start element to
 * weakness(). That function reads the children through richContent, itemList with consequence or
 * mitigation, and section. All of these share one QXmlStreamReader by reference, and each returns
 * with the reader on the end of the element it was given, so the caller's loop resumes at the next
 * sibling. writeLibrary then fills a ".part" SQLite file through a uniquely named connection and
 * renames it over the target only after a full commit.
 */
#include "tools/makelibrary/cwecatalogue.h"

#include "import/references.h"

#include <QFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QXmlStreamReader>

namespace cwe {

namespace {

// Only elements in this namespace can keep their tags; catalogue elements such as Description are
// not in it and contribute only their content.
const QString kXhtml = QStringLiteral("http://www.w3.org/1999/xhtml");

// The markup of the catalogue's structured text that the Library's text pane
// can show; anything else keeps only its text.
bool keptTag(QStringView tag)
{
    // Built once on first call; the lookup converts the view to a QString because the set holds
    // QStrings.
    static const QSet<QString> tags{"p",  "div", "br", "b",  "i",   "ul",    "ol", "li",
                                    "table", "tbody", "tr", "th", "td", "sup", "sub", "pre", "code"};
    return tags.contains(tag.toString());
}

// The content of the current element as HTML: text escaped, catalogue markup
// kept where it helps reading, attributes and images dropped.
QString richContent(QXmlStreamReader &xml)
{
    // Precondition: the reader is on a start element. Each child is converted by a recursive call,
    // and the function returns after consuming this element's end. For an XHTML b holding "a < b"
    // followed by an unknown element holding "c", the result is "<b>a &lt; b</b>c".
    QString html;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isCharacters()) {
            html += xml.text().toString().toHtmlEscaped();
        } else if (xml.isStartElement()) {
            const QString tag = xml.name().toString();
            const bool kept = xml.namespaceUri() == kXhtml && keptTag(tag);
            // The recursive call consumes the child's end element, so this loop continues with the
            // parent's next token. For br the inner text is empty and a self-closing tag is
            // written instead.
            const QString inner = richContent(xml);
            if (!kept)
                html += inner;
            else if (tag == QLatin1String("br"))
                html += QStringLiteral("<br/>");
            else if (tag == QLatin1String("table"))
                html += QStringLiteral("<table border=\"1\" cellpadding=\"3\">") + inner +
                        QStringLiteral("</table>");
            else
                html += QLatin1Char('<') + tag + QLatin1Char('>') + inner + QStringLiteral("</") +
                        tag + QLatin1Char('>');
        } else if (xml.isEndElement()) {
            // This is the end of the element richContent was called on, because the ends of
            // children are consumed by the recursive calls.
            break;
        }
    }
    // Strips the whitespace that XML indentation leaves at both edges.
    return html.trimmed();
}

// An empty list gives an empty string, so the line vanishes. Values are escaped but the label is
// not. For label Scope and values Integrity and Availability: "<div><b>Scope:</b> Integrity,
// Availability</div>".
QString labelled(const QString &label, const QStringList &values)
{
    if (values.isEmpty())
        return {};
    QStringList escaped;
    for (const QString &value : values)
        escaped << value.toHtmlEscaped();
    return QStringLiteral("<div><b>%1:</b> %2</div>").arg(label, escaped.join(QStringLiteral(", ")));
}

QString consequence(QXmlStreamReader &xml)
{
    QStringList scopes, impacts, likelihoods;
    QString note;
    // Returns false at the end of the Consequence element. readElementText with
    // IncludeChildElements flattens any nested markup to plain text.
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("Scope"))
            scopes << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("Impact"))
            impacts << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("Likelihood"))
            likelihoods << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("Note"))
            note = richContent(xml);
        else
            xml.skipCurrentElement();
    }
    return QStringLiteral("<li>") + labelled(QStringLiteral("Scope"), scopes) +
           labelled(QStringLiteral("Impact"), impacts) +
           labelled(QStringLiteral("Likelihood"), likelihoods) + note + QStringLiteral("</li>");
}

QString mitigation(QXmlStreamReader &xml)
{
    QStringList phases, strategies, effectiveness;
    QString description, notes;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("Phase"))
            phases << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("Strategy"))
            strategies << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("Effectiveness"))
            effectiveness << xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (name == QLatin1String("Description"))
            description = richContent(xml);
        else if (name == QLatin1String("Effectiveness_Notes"))
            notes = richContent(xml);
        else
            xml.skipCurrentElement();
    }
    QString html = QStringLiteral("<li>") + labelled(QStringLiteral("Phase"), phases) +
                   labelled(QStringLiteral("Strategy"), strategies) + description;
    // Effectiveness notes are shown only together with an effectiveness value.
    if (!effectiveness.isEmpty())
        html += labelled(QStringLiteral("Effectiveness"), effectiveness) + notes;
    return html + QStringLiteral("</li>");
}

// Reads a list element (consequences or mitigations) into list items.
template <typename Item>
QString itemList(QXmlStreamReader &xml, const QString &itemName, Item item)
{
    QString items;
    // Children with other names are skipped whole, so the reader stays in step.
    while (xml.readNextStartElement()) {
        if (xml.name() == itemName)
            items += item(xml);
        else
            xml.skipCurrentElement();
    }
    // No matching items gives an empty string, which makes section() drop the heading too.
    return items.isEmpty() ? QString() : QStringLiteral("<ul>") + items + QStringLiteral("</ul>");
}

QString section(const QString &heading, const QString &body)
{
    if (body.isEmpty())
        return {};
    return QStringLiteral("<h3>") + heading + QStringLiteral("</h3>") + body;
}

Entry weakness(QXmlStreamReader &xml)
{
    Entry entry;
    // For ID 89 and Name X, the title is "CWE-89: X".
    entry.id = xml.attributes().value(QLatin1String("ID")).toString();
    entry.title = QStringLiteral("CWE-") + entry.id + QStringLiteral(": ") +
                  xml.attributes().value(QLatin1String("Name")).toString();
    entry.refurl = references::cweDefinition(entry.id);

    QString description, extended, consequences, mitigations;
    while (xml.readNextStartElement()) {
        const auto name = xml.name();
        if (name == QLatin1String("Description"))
            description = richContent(xml);
        else if (name == QLatin1String("Extended_Description"))
            extended = richContent(xml);
        else if (name == QLatin1String("Common_Consequences"))
            consequences = itemList(xml, QStringLiteral("Consequence"), consequence);
        else if (name == QLatin1String("Potential_Mitigations"))
            mitigations = itemList(xml, QStringLiteral("Mitigation"), mitigation);
        else
            xml.skipCurrentElement();
    }
    // Wraps the rich text in a div; empty stays empty so section() can omit it.
    auto block = [](const QString &html) {
        return html.isEmpty() ? html : QStringLiteral("<div>") + html + QStringLiteral("</div>");
    };
    entry.text = section(QStringLiteral("Description"), block(description)) +
                 section(QStringLiteral("Extended Description"), block(extended)) +
                 section(QStringLiteral("Common Consequences"), consequences) +
                 section(QStringLiteral("Potential Mitigations"), mitigations);
    return entry;
}

} // namespace

// weakness() consumes the whole Weakness element, so its nested elements are never seen by this
// loop. Start elements with other names, or without an ID, are passed over.
QList<Entry> readCatalogue(QIODevice *device, QString *error)
{
    QList<Entry> entries;
    QXmlStreamReader xml(device);
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QLatin1String("Weakness") &&
            xml.attributes().hasAttribute(QLatin1String("ID")))
            entries << weakness(xml);
    }
    // Any parse error discards the entries read so far, and the message carries the reader's line
    // number.
    if (xml.hasError()) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(xml.lineNumber()).arg(xml.errorString());
        return {};
    }
    return entries;
}

bool writeLibrary(const QString &file, const QList<Entry> &entries, QString *error)
{
    // A stale ".part" from an earlier run is removed first, so the table is created in a new file.
    const QString partial = file + QStringLiteral(".part");
    QFile::remove(partial);
    // A UUID connection name cannot clash with other connections. The inner block destroys db and
    // query before removeDatabase below.
    const QString name = QUuid::createUuid().toString();
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(partial);
        if (db.open()) {
            QSqlQuery query(db);
            // The steps short-circuit. The transaction makes every insert land in one commit.
            ok = query.exec(QStringLiteral(
                     "CREATE TABLE issues (title TEXT NOT NULL, text TEXT, refurl TEXT)")) &&
                 db.transaction() &&
                 query.prepare(QStringLiteral("INSERT INTO issues (title, text, refurl) "
                                              "VALUES (?, ?, ?)"));
            for (int i = 0; ok && i < entries.size(); ++i) {
                query.addBindValue(entries.at(i).title);
                query.addBindValue(entries.at(i).text);
                query.addBindValue(entries.at(i).refurl);
                ok = query.exec();
            }
            // The commit is attempted only if every insert succeeded.
            ok = ok && db.commit();
            // The query's error is preferred; the database's error covers failures of the
            // transaction or commit.
            if (!ok && error)
                *error = query.lastError().isValid() ? query.lastError().text()
                                                     : db.lastError().text();
            query.finish();
            db.close();
        } else if (error) {
            *error = db.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);

    if (ok) {
        // The old file is removed first because QFile::rename does not overwrite an existing file.
        QFile::remove(file);
        ok = QFile::rename(partial, file);
        if (!ok && error)
            *error = QStringLiteral("cannot write ") + file;
    }
    // On any failure the partial file is deleted.
    if (!ok)
        QFile::remove(partial);
    return ok;
}

} // namespace cwe
