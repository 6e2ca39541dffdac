// The report writers as pure functions: each turns the same small Selection
// into its whole output, compared byte for byte, plus the rules that decide
// single pieces (file name, score, banner, XML that stays well-formed).
#include "report/reportdata.h"
#include "report/classic/html.h"
#include "report/classic/odt.h"
#include "report/classic/pdf.h"
#include "report/classic/text.h"
#include "import/parsers/vulnxmlwriter.h"
#include "support/exportsupport.h"

#include <QTest>
#include <QXmlStreamReader>

using namespace report;
using namespace report::classic;
using namespace exportsupport;

namespace {

// Compares with the expected file; a mismatch leaves the actual output beside
// the build for a look.
void compareWithFile(const QByteArray &actual, const QString &name)
{
    // The expected bytes come from expectedFile, matched by name; the actual output is compared
    // against exactly those bytes.
    const QByteArray expected = expectedFile(name);
    if (actual != expected) {
        // The copy is written as "actual-" plus the name, for example "actual-report.html", into
        // the working directory. If it cannot be opened, nothing is written and the comparison
        // below still fails the test.
        QFile out(QStringLiteral("actual-") + name);
        if (out.open(QIODevice::WriteOnly))
            out.write(actual);
    }
    // Both sides are compared as text, so a failure prints readable report text rather than raw
    // bytes.
    QCOMPARE(QString::fromUtf8(actual), QString::fromUtf8(expected));
}

// The texts the XML reader hands back: element texts (CDATA joined) and
// attribute values, each as "name=value", in document order.
QStringList xmlValues(const QByteArray &xml, QString *error)
{
    // Each StartElement contributes one "name=value" per non-empty attribute. Each EndElement
    // contributes one for the text gathered since the last element boundary.
    QStringList values;
    QXmlStreamReader reader(xml);
    QString text;
    // atEnd also turns true once the reader hits an error, so a malformed document stops the loop
    // early and the error is reported below.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            // Text is reset at every element boundary. In <A>x<B>y</B>z</A>, B gets "y" and A gets
            // only "z", never "xz".
            text.clear();
            for (const QXmlStreamAttribute &attribute : reader.attributes()) {
                // Empty attributes such as ipv6="" are skipped, so the list holds only values that
                // carry text.
                if (!attribute.value().isEmpty())
                    values << attribute.name().toString() + QLatin1Char('=') +
                                  attribute.value().toString();
            }
            break;
        case QXmlStreamReader::Characters:
            // CDATA sections arrive as Characters events too, so a text split across several
            // sections is joined back into one value here.
            text += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // Text that is only blanks, like the line feeds between elements, adds nothing. Text
            // with content is kept untrimmed.
            if (!text.trimmed().isEmpty())
                values << reader.name().toString() + QLatin1Char('=') + text;
            text.clear();
            break;
        default:
            break;
        }
    }
    *error = reader.hasError() ? reader.errorString() : QString();
    return values;
}

// The host part of a VulnXML file: what follows the list of Vuln elements.
QString hostsSection(const QByteArray &xml)
{
    const QString text = QString::fromUtf8(xml);
    // The first "</Vulns>\n" is the end of the top-level Vuln list, because it comes before any
    // Host element's own Vulns. The 9 is that marker's length. For "</Vulns>\n<Hosts/>\n<Groups/>"
    // the start lands on "<Hosts/>".
    const qsizetype start = text.indexOf(QLatin1String("</Vulns>\n")) + 9;
    // The slice stops where "<Groups/>" begins, so it includes the line feed after the host part.
    return text.mid(start, text.indexOf(QLatin1String("<Groups/>")) - start);
}

// Only titles, session id and client name are set; every other ReportData field keeps its default.
ReportData reportOf(const QList<ExportedTitle> &titles)
{
    ReportData data;
    data.titles = titles;
    data.sessionId = kSessionId;
    data.clientName = kClient;
    return data;
}

// Each row is Low with score "2"; with no hosts given, the host list is empty.
store::Issue row(const QString &title, const QString &hosts = QString())
{
    store::Issue r;
    r.title = title;
    r.severity = QStringLiteral("Low");
    r.score = QStringLiteral("2");
    r.hosts = hosts;
    return r;
}

} // namespace

// A Qt Test case with a private slot per check; a slot ending in _data supplies the rows for the
// slot of the same name.
class TestExportWriters : public QObject
{
    Q_OBJECT

private slots:
    // Each row names the expected file, and that name also selects which writer runs.
    void wholeReports_data()
    {
        QTest::addColumn<QString>("expected");
        QTest::newRow("html") << "report.html";
        QTest::newRow("text") << "report.txt";
        QTest::newRow("vulnxml") << "report.xml";
        QTest::newRow("pdf html") << "report-pdf.html";
        QTest::newRow("document text") << "report-odt.txt";
    }
    void wholeReports()
    {
        QFETCH(QString, expected);
        const ReportData data = fixtureReport();
        QByteArray actual;
        // The last branch takes every name not matched above, which here is only "report-odt.txt".
        if (expected == QLatin1String("report.html"))
            actual = htmlReport(data, std::nullopt).toUtf8();
        else if (expected == QLatin1String("report.txt"))
            actual = textReport(data).toUtf8();
        else if (expected == QLatin1String("report.xml"))
            actual = import::vulnXml(data, QStringLiteral("Mon Apr 15 09:30:12 2013"));
        else if (expected == QLatin1String("report-pdf.html"))
            actual = pdfHtml(data).toUtf8();
        else
            actual = documentText(data).toUtf8();
        compareWithFile(actual, expected);
    }

    // The original layouts print no impact: a Selection with one writes the
    // same file as one without.
    void classicLayoutsLeaveTheImpactOut()
    {
        const ReportData without = fixtureReport();
        // The copy differs from the fixture only in the impact of each row, so any difference in
        // output could come only from the impact.
        ReportData with = without;
        for (ExportedTitle &title : with.titles) {
            for (store::Issue &row : title.rows)
                row.impact = QStringLiteral("IMPACT TEXT of ") + row.title;
        }
        QCOMPARE(htmlReport(with, std::nullopt), htmlReport(without, std::nullopt));
        QCOMPARE(textReport(with), textReport(without));
        QCOMPARE(pdfHtml(with), pdfHtml(without));
        QCOMPARE(documentText(with), documentText(without));
    }

    // Going by these rows, a name is kept only if it ends in one of the extensions, ignoring case.
    // Otherwise the first extension is appended, even when the key appears elsewhere in the name
    // or in a folder.
    void fileNameGetsItsExtension_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("extensions");
        QTest::addColumn<QString>("expected");
        const QStringList html{".html", ".htm"};
        QTest::newRow("bare name") << "report" << html << "report.html";
        QTest::newRow("capitals kept") << "report.HTML" << html << "report.HTML";
        QTest::newRow("short form kept") << "out/report.htm" << html << "out/report.htm";
        QTest::newRow("folder does not count") << "htmlout/report" << html << "htmlout/report.html";
        QTest::newRow("key inside the name") << "report.html.bak" << html << "report.html.bak.html";
        QTest::newRow("key without dot") << "myhtml" << html << "myhtml.html";
        // "report.html" with only ".pdf" allowed becomes "report.html.pdf"; an extension of
        // another format is not replaced.
        QTest::newRow("other format") << "report.html" << QStringList{".pdf"} << "report.html.pdf";
        QTest::newRow("dotted folder")
            << "/tmp/a.xml/out" << QStringList{".xml"} << "/tmp/a.xml/out.xml";
        QTest::newRow("document") << "Report.ODT" << QStringList{".odt"} << "Report.ODT";
    }
    void fileNameGetsItsExtension()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, extensions);
        QFETCH(QString, expected);
        QCOMPARE(withExtension(name, extensions), expected);
    }

    // The stored text is trimmed and read as a number; empty or unreadable text prints as 0. The
    // number prints with six significant digits in the style of %g. So 3.14159265 gives 3.14159,
    // and 1234567 switches to 1.23457e+06.
    void scorePrintsAsANumber_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("printed");
        QTest::newRow("trailing zero") << "5.0"
                                       << "5";
        QTest::newRow("ten") << "10.0"
                             << "10";
        QTest::newRow("fraction") << "7.5"
                                  << "7.5";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("not a number") << "n/a"
                                      << "0";
        QTest::newRow("blanks around") << " 4.3 "
                                       << "4.3";
        QTest::newRow("six digits") << "3.14159265"
                                    << "3.14159";
        QTest::newRow("exponent form") << "1234567"
                                       << "1.23457e+06";
    }
    void scorePrintsAsANumber()
    {
        QFETCH(QString, stored);
        QFETCH(QString, printed);
        QCOMPARE(formatScore(stored), printed);
    }

    // The banner pads with stars to 100 characters and never shortens the text. "SESSION DETAILS"
    // has 15 characters and gets 45 stars before and 40 after. Texts of 60 and 70 characters get
    // all their 40 or 30 stars after. An empty text gives 100 stars.
    void starBanner_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("banner");
        QTest::newRow("session") << "SESSION DETAILS"
                                 << QString(45, '*') + "SESSION DETAILS" + QString(40, '*');
        QTest::newRow("70 characters") << QString(70, 'T') << QString(70, 'T') + QString(30, '*');
        QTest::newRow("60 characters") << QString(60, 'T') << QString(60, 'T') + QString(40, '*');
        QTest::newRow("never cut") << QString(120, 'T') << QString(120, 'T');
        QTest::newRow("empty") << "" << QString(100, '*');
    }
    void starBanner()
    {
        QFETCH(QString, text);
        QFETCH(QString, banner);
        QCOMPARE(report::classic::starBanner(text), banner);
    }

    // section is what follows the scope: a line feed, the banner of the first title "T", and a
    // blank line.
    void textScopeBlock_data()
    {
        QTest::addColumn<std::optional<QString>>("scope");
        QTest::addColumn<QString>("expected");
        const QString section = "\n" + report::classic::starBanner("T") + "\n\n";
        // With no scope at all, even the "SCOPE:" heading is left out.
        QTest::newRow("no file") << std::optional<QString>() << section;
        // An empty scope still writes the heading, followed by nothing.
        QTest::newRow("empty file") << std::optional<QString>("") << "SCOPE:\n" + section;
        // Without a final line feed the scope runs into the first section.
        QTest::newRow("no final line feed") << std::optional<QString>("a :1/tcp\nb :2/tcp")
                                            << "SCOPE:\na :1/tcp\nb :2/tcp" + section;
    }
    void textScopeBlock()
    {
        QFETCH(std::optional<QString>, scope);
        QFETCH(QString, expected);
        // A single title "T" makes starBanner("T") the first section banner, matching section
        // above.
        ReportData data = reportOf({{"T", {row("T")}}});
        data.scope = scope;
        const QString text = textReport(data);
        const QString head = "Report for Session: " + kSessionId + "\n\n";
        // The check starts right after the session header and reads only as many characters as
        // expected holds, so the rest of the report is not compared.
        const qsizetype start = text.indexOf(head) + head.size();
        QCOMPARE(text.mid(start, expected.size()), expected);
    }

    void rowsPerTitle()
    {
        // Two rows share a title that the export list holds twice: the text
        // report and VulnXML write every row each time, the HTML reports the
        // first row once per listing.
        store::Issue first = row("Dup", "h1");
        first.description = "first";
        store::Issue second = row("Dup", "h2");
        second.description = "second";
        // The same title with the same two rows is listed twice in the export list.
        const ReportData data = reportOf({{"Dup", {first, second}}, {"Dup", {first, second}}});

        const QString text = textReport(data);
        // Each description appears twice, once per listing of the title, and "first" comes before
        // "second" in row order.
        QCOMPARE(text.count("\nDESCRIPTION: \nfirst\n"), 2);
        QCOMPARE(text.count("\nDESCRIPTION: \nsecond\n"), 2);
        QVERIFY(text.indexOf("first") < text.indexOf("second"));

        const QString xml = QString::fromUtf8(import::vulnXml(data, "d"));
        // Each id appears twice, one Vuln element per row per listing.
        QCOMPARE(xml.count("<Vuln group=\"\" id=\"0\">"), 2);
        QCOMPARE(xml.count("<Vuln group=\"\" id=\"1\">"), 2);

        // The HTML check uses one row per title. Two counts of "first" mean the description is
        // written once per listing.
        const ReportData firstOnly = reportOf({{"Dup", {first}}, {"Dup", {first}}});
        for (const QString &html : {htmlReport(firstOnly, std::nullopt), pdfHtml(firstOnly)}) {
            QCOMPARE(html.count("<b>Dup</b>"), 2);
            QCOMPARE(html.count("first"), 2);
        }
    }

    void clientNameIsPutInAfterEscaping()
    {
        store::Issue r = row("T");
        r.description = "_client_ <x>";
        r.recommendation = "ask _client_";
        // The client name is escaped as well: it is typed text, not markup.
        const QString block = detailBlock(r, "2", "<b>A&B</b>");
        // The name's "&" becomes "&amp;" once, not "&amp;amp;", so the escaped name is put into
        // text that is already escaped. The description's own "<x>" is escaped as well.
        QVERIFY2(block.contains("<BR/>&lt;b&gt;A&amp;B&lt;/b&gt; &lt;x&gt;\n"), qPrintable(block));
        QVERIFY2(block.contains("<BR/>ask &lt;b&gt;A&amp;B&lt;/b&gt;\n"), qPrintable(block));
    }

    // The database is marked closed while a title with a row is still listed; each writer must
    // leave that row out.
    void withoutDatabaseNoIssueIsWritten()
    {
        ReportData data = fixtureReport();
        data.databaseOpen = false;
        data.titles = {{"Weak", {row("Weak", "10.0.0.1")}}};
        // No scope makes the HTML and document writers print "No scope defined.".
        data.scope.reset();

        const QString url = productUrl();
        QCOMPARE(htmlReport(data, QString("<HEAD>")),
                 "<HEAD><table class=\"formatHTML5\" valign=\"top\" border=\"1\" width=\"95%\">\n"
                 "<THEAD>\n<tr border=\"1\">\n<th colspan=\"3\"><center><b>SCOPE</b></center>"
                 "</th>\n</tr>\n</thead>\n<tbody align=\"left\" valign=\"top\">\n<TR>\n"
                 "<td span=\"3\">No scope defined.</td>\n</TR>\n</tbody>\n</table>\n<br/>"
                 "<center><h2>ISSUE DETAILS</h2></center>\n<BR/>Report generated by tessivar 3.0 "
                 "[<A href=\"" +
                     url + "\"> " + url + "</A>]&nbsp;&nbsp;Report Session: " + kSessionId +
                     "\n</DIV>\n<BR/>\n</BODY>\n</HTML>");
        // The text report keeps only the session banner, the session line, a 100-character rule
        // and the footer.
        QCOMPARE(textReport(data), report::classic::starBanner("SESSION DETAILS") +
                                       "\nReport for Session: " + kSessionId + "\n\n" +
                                       QString(100, QChar(0x0905)) +
                                       "\n\nReport generated by tessivar 3.0 [" + url +
                                       "]    Report Session: " + kSessionId);
        // The VulnXML document is closed all the same.
        QCOMPARE(import::vulnXml(data, "d"),
                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Results Date=\"d\" "
                 "Tool=\"Scrivane\">\n<Vulns>\n</Vulns>\n<Hosts/>\n<Groups/>\n</Results>\n");
        QVERIFY(!pdfHtml(data).contains("aip1"));
        // The document text still has both headings, with no issue text between them.
        QCOMPARE(documentText(data), "SCAN DETAILS\nNo scope defined.\nISSUE DETAILS\n\n\n"
                                     "Report generated by tessivar 3.0 [" +
                                         url + "]    Report Session: " + kSessionId + "\n");
    }

    void vulnXmlHosts_data()
    {
        // Each string is the host list of one title, so Vuln ids below follow title order.
        QTest::addColumn<QStringList>("hostLists"); // one row per title
        QTest::addColumn<QString>("expected");
        // One host name fills dnsname, hostname and ipv4 alike.
        const QString open = "<Host dnsname=\"%1\" hostname=\"%1\" ipv4=\"%1\" ipv6=\"\" "
                             "mac-address=\"\" netbios-name=\"\" os=\"\">\n<Vulns>\n";
        const QString close = "</Vulns>\n</Host>\n";
        auto vuln = [](int id, const QString &port) {
            return QString("<Vuln TestPhase=\"\" id=\"%1\">\n<Data Type=\"afh:Port(s)\" "
                           "encoding=\"\">%2</Data></Vuln>\n")
                .arg(id)
                .arg(port);
        };
        // No titles write an empty Hosts element. An empty host list still opens Hosts but adds no
        // Host.
        QTest::newRow("no rows") << QStringList() << "<Hosts/>\n";
        QTest::newRow("empty host list") << QStringList{""} << "<Hosts>\n</Hosts>\n";
        QTest::newRow("exact match only")
            << QStringList{"10.0.0.1 :80/tcp", "110.0.0.1 :80/tcp"}
            << "<Hosts>\n" + open.arg("10.0.0.1") + vuln(0, "80/tcp") + close +
                   open.arg("110.0.0.1") + vuln(1, "80/tcp") + close + "</Hosts>\n";
        // A repeated entry is not merged: the same Vuln is written twice under one host.
        QTest::newRow("entry twice in one row") << QStringList{"a :1/tcp\na :1/tcp"}
                                                << "<Hosts>\n" + open.arg("a") + vuln(0, "1/tcp") +
                                                       vuln(0, "1/tcp") + close + "</Hosts>\n";
        QTest::newRow("blanks simplified, empty lines skipped")
            << QStringList{"\n  10.0.0.2   x :22/udp:extra\n"}
            << "<Hosts>\n" + open.arg("10.0.0.2 x") + vuln(0, "22/udp") + close + "</Hosts>\n";
    }
    void vulnXmlHosts()
    {
        QFETCH(QStringList, hostLists);
        QFETCH(QString, expected);
        QList<ExportedTitle> titles;
        // Every host list gets its own title "T" holding a single row.
        for (const QString &hosts : hostLists)
            titles.append({"T", {row("T", hosts)}});
        QCOMPARE(hostsSection(import::vulnXml(reportOf(titles), "d")), expected);
    }

    void vulnXmlStaysWellFormed()
    {
        // Texts a scanner can hand over, in every place the file carries text.
        store::Issue r;
        // "]]>" would close a CDATA section early, so finding the full title below shows the
        // writer still carries it intact.
        r.title = "A ]]> B & <C> \"q\"";
        r.description = "d";
        // The references are split at the line feed into two Ref values, "ref ]]> <x>" and "R&D".
        r.references = "ref ]]> <x>\nR&D";
        r.score = "5 & <6>";
        r.vector = "AV:N/\"x\"&<y>";
        r.severity = "High's <b>";
        // The host part before " :" becomes the host name. The text after the colon becomes the
        // port Data, with its markup characters kept as text.
        r.hosts = "host&\"a\"<b> :443/tcp&<c>";
        QString error;
        const QStringList values =
            xmlValues(import::vulnXml(reportOf({{r.title, {r}}}), "Mon & <d>"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        for (const QString &expected :
             QStringList{"Date=Mon & <d>", "Title=" + r.title, "Ref=ref ]]> <x>", "Ref=R&D",
                         "OverallScore=" + r.score, "Vector=" + r.vector, "Severity=" + r.severity,
                         QString("dnsname=host&\"a\"<b>"), QString("Data=443/tcp&<c>")})
            QVERIFY2(values.contains(expected),
                     qPrintable(expected + " not in " + values.join(" | ")));

        // Control characters XML cannot carry are left out.
        r.title = QString("bell") + QChar(7) + "end";
        // The error string is overwritten by this second parse, so the check below sees only this
        // document's outcome.
        const QStringList cleaned = xmlValues(import::vulnXml(reportOf({{r.title, {r}}}), "d"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The bell character is dropped, leaving "bell" and "end" joined.
        QVERIFY(cleaned.contains("Title=bellend"));
    }
};

// QTEST_GUILESS_MAIN runs the test under a QCoreApplication, with no GUI needed.
QTEST_GUILESS_MAIN(TestExportWriters)
#include "tst_exportwriters.moc"
