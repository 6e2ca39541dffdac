/*
 * Builds the HTML report as one string: the head file's text as given, a scope table of three
 * entries per row, one table per exported title holding the labelled fields of its first row, and
 * a footer with the product link and the session. scopeTableBody and detailBlock are also used by
 * the PDF report, so each returns a fragment and leaves the closing tags to its caller. htmlReport
 * writes the row and table close right after the scope body.
 */
#include "report/classic/html.h"

#include "report/formattedtext.h"

#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace report::classic {

// Only '<' is replaced, so '>' and '&' stay as stored; the text is taken by value, so the caller's
// copy is left alone.
QString escapeLessThan(QString text)
{
    return text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
}

QString scopeTableBody(const std::optional<QString> &scope)
{
    // The header cell spans three columns, the width of the rows the loop below fills.
    QString out = QStringLiteral(
        "<THEAD>\n<tr border=\"1\">\n<th colspan=\"3\"><center><b>SCOPE</b></center></th>\n"
        "</tr>\n</thead>\n<tbody align=\"left\" valign=\"top\">\n<TR>\n");
    // A missing scope file and an empty one both give the single "No scope defined." cell.
    if (!scope || scope->isEmpty()) {
        out += QLatin1String("<td span=\"3\">No scope defined.</td>\n");
        return out;
    }
    // A file of nothing but line feeds is not empty: it gives an empty row.
    const QStringList entries = scope->split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Three cells per row: after every third cell the row is closed and a new one opened. Four
    // entries put cells one to three in the first row and the fourth in a second row.
    for (qsizetype i = 0; i < entries.size(); ++i) {
        out += QLatin1String("<TD>") + escapeHtml(entries.at(i)) + QLatin1String("</TD>\n");
        if ((i + 1) % 3 == 0)
            out += QLatin1String("</TR>\n<TR>\n");
    }
    // The last row is padded to three cells: four entries leave one cell, so two empty ones
    // follow; five leave two, so one follows. The row itself stays open for the caller to close.
    if (entries.size() % 3 == 1)
        out += QLatin1String("<TD></TD>\n<TD></TD>\n");
    else if (entries.size() % 3 == 2)
        out += QLatin1String("<TD></TD>\n");
    return out;
}

QString detailBlock(const store::Issue &row, const QString &score, const QString &clientName,
                    bool escapeScannerText)
{
    const QString br = QStringLiteral("<BR/>");
    QString severity, printedScore, vector, description, recommendation, additional, references,
        hosts;
    // Both branches fill the same eight strings, so the labelled markup below is shared by every
    // report that calls this.
    if (escapeScannerText) {
        // Every field comes from a scan file or the user: none of it may
        // script, load or break the report.
        severity = escapeHtml(row.severity);
        printedScore = escapeHtml(score);
        vector = escapeHtml(row.vector);
        // Formatted text as HTML; a plain text prints as it always has, its
        // line breaks left to the browser.
        const QString lineBreak = QStringLiteral("\n");
        description = formattedHtml(row.description, clientName, lineBreak, lineBreak + lineBreak);
        recommendation =
            formattedHtml(row.recommendation, clientName, lineBreak, lineBreak + lineBreak);
        additional = htmlLines(row.additionalInfo, br);
        references = referenceLinks(row.references, br);
        hosts = htmlLines(row.hosts, br);
    } else {
        // The document report shows this text as it is, markup included.
        const QString client = QStringLiteral("_client_");
        severity = row.severity;
        printedScore = score;
        vector = row.vector;
        description = escapeLessThan(row.description).replace(client, clientName);
        recommendation = escapeLessThan(row.recommendation).replace(client, clientName);
        // Line feeds of additional information, references and hosts become <BR/>; description and
        // recommendation keep theirs.
        additional = QString(row.additionalInfo).replace(QLatin1Char('\n'), br);
        references = QString(row.references).replace(QLatin1Char('\n'), br);
        hosts = QString(row.hosts).replace(QLatin1Char('\n'), br);
    }

    QString out;
    // Labels and their order are fixed. Additional information follows the description under the
    // same label, with no heading of its own.
    out += QLatin1String("<B>SEVERITY: ") + severity + QLatin1String("</B>\n<BR/>");
    out += QLatin1String("<B>CVSS: ") + printedScore + QLatin1String("</B>\n<BR/>");
    out += QLatin1String("<I>CVSS STRING: ") + vector + QLatin1String("</I>\n<BR/>");
    out += QLatin1String("<B>DESCRIPTION: </B>\n<BR/>") + description + QLatin1String("\n<BR/>\n") +
           additional + QLatin1String("\n<BR/>");
    out += QLatin1String("<B>RECOMMENDATION: </B>\n<BR/>") + recommendation +
           QLatin1String("\n<BR/>\n");
    out += QLatin1String("<B>REFERENCE: </B>\n<BR/>") + references + QLatin1String("\n<BR/>");
    out += QLatin1String("<B>AFFECTED HOSTS: </B>\n<BR/>") + hosts + QLatin1String("\n<BR/>");
    return out;
}

QString htmlReport(const ReportData &data, const std::optional<QString> &head)
{
    // The head text goes in verbatim when the file exists; everything after it is built here.
    QString out;
    if (head)
        out += *head;
    out +=
        QLatin1String("<table class=\"formatHTML5\" valign=\"top\" border=\"1\" width=\"95%\">\n");
    out += scopeTableBody(data.scope);
    out += QLatin1String("</TR>\n</tbody>\n</table>\n<br/>");
    out += QLatin1String("<center><h2>ISSUE DETAILS</h2></center>\n");

    // A database that could not be opened leaves the issue section as its heading alone.
    if (data.databaseOpen) {
        for (const ExportedTitle &exported : data.titles) {
            out += QLatin1String("<table class=\"formatHTML5\" valign=\"top\" id=\"aip1\" "
                                 "border=\"1\" width=\"95%\">\n");
            out += QLatin1String("<thead>\n<tr border=\"1\">\n");
            out += QLatin1String("<th width=\"100\"><b>") + escapeHtml(exported.title) +
                   QLatin1String("</b></th>\n</tr>\n</thead>");
            out += QLatin1String("<tbody align=\"left\" valign=\"top\">\n<TR>\n<TD>\n");
            // A title whose lookup found no row still gets its table, with an empty cell.
            if (!exported.rows.isEmpty()) {
                const store::Issue &row = exported.rows.first();
                // The score is formatted here because detailBlock prints what it is given; the
                // default escapes every field.
                out += detailBlock(row, formatScore(row.score), data.clientName);
            }
            out += QLatin1String("</TD>\n</TR>\n</TBODY>\n</TABLE>\n");
        }
    }

    // The product address is both link target and link text; of the footer's values only the
    // session id is escaped.
    const QString url = productUrl();
    out += QLatin1String("<BR/>Report generated by ") + kGeneratedBy + QLatin1String(" [<A href=\"") + url +
           QLatin1String("\"> ") + url + QLatin1String("</A>]&nbsp;&nbsp;Report Session: ") +
           escapeHtml(data.sessionId) + QLatin1String("\n");
    out += QLatin1String("</DIV>\n<BR/>\n</BODY>\n</HTML>");
    return out;
}

} // namespace report::classic
