// The Nessus v2 importer: the reader's field rules on small reports, the
// window routine on bad input, and whole real reports checked against a
// count made with a document model.
#include "app/scrivane.h"
#include "import/references.h"
#include "import/parsers/nessusv2.h"
#include "import/staging.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;
using namespace importsupport;

namespace {

// Runs readNessusV2 over bytes held in memory and collects findings through the callback, in the
// order the reader emits them. ok gets the reader's return value and error its message, each only
// when a pointer is given. Findings emitted before a failure are still returned.
QList<import::Finding> readAll(const QByteArray &xml, bool *ok = nullptr, QString *error = nullptr)
{
    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    QList<import::Finding> findings;
    const bool result =
        import::readNessusV2(buffer, [&](const import::Finding &f) { findings << f; }, error);
    if (ok)
        *ok = result;
    return findings;
}

// The status text expected when a file name lacks the report suffix, compared word for word.
const QString kNessusName = QStringLiteral("Import file is not an XML file. Select Nessus .xml file ...");

} // namespace

class TestNessusV2 : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // The rating follows the chosen score's own CVSS version: Nessus rates a
    // version 2 score of 10 "Critical", which version 2 does not have.
    void ratingOnItsVersionsScale_data()
    {
        // newest selects the score source, children are the item's child elements, and severity is
        // the rating expected on the finding.
        QTest::addColumn<bool>("newest");
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("severity");
        const QString v2 = "<risk_factor>Critical</risk_factor><cvss_base_score>10.0</cvss_base_score>"
                           "<cvss_vector>CVSS2#AV:N/AC:L/Au:N/C:C/I:C/A:C</cvss_vector>";
        const QString v3 = "<cvss3_base_score>9.8</cvss3_base_score>"
                           "<cvss3_vector>CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H</cvss3_vector>";
        // Under the v2 setting the 10.0 score is rated on the v2 scale as High, although
        // risk_factor says Critical.
        QTest::newRow("v2 10.0 is High") << false << v2 + v3 << "High";
        // Under the newest setting the 3.1 score of 9.8 falls in the Critical band.
        QTest::newRow("3.1 9.8 is Critical") << true << v2 + v3 << "Critical";
        // With no score at all, the risk_factor text is taken as it stands.
        QTest::newRow("no score: the scanner's word")
            << true << QString("<risk_factor>None</risk_factor>") << "None";
    }
    void ratingOnItsVersionsScale()
    {
        QFETCH(bool, newest);
        QFETCH(QString, children);
        QFETCH(QString, severity);
        QBuffer buffer;
        buffer.setData(report(host("10.0.0.5", item("Flaw", "80", "tcp", children))));
        buffer.open(QIODevice::ReadOnly);
        QList<import::Finding> findings;
        // Called directly, so the score source is passed in here rather than read from the
        // window's setting.
        QVERIFY(import::readNessusV2(
            buffer, [&](const import::Finding &f) { findings << f; }, nullptr, {},
            newest ? import::NessusScoreSource::Newest : import::NessusScoreSource::Cvss2));
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.first().severity, severity);
    }

    // Which items become findings, with which host entry.
    void itemsAndHosts()
    {
        // Four findings come out. OS Identification, service detection, web server detection and
        // the nameless item are dropped. The lowercase 'os identification' is kept, so the
        // skipping compares titles with case.
        const QByteArray xml = report(
            host("10.0.0.5", item("Alpha", "80", "tcp") + item("OS Identification", "0", "tcp") +
                                 item("Service Detection (GET request)", "80", "tcp") +
                                 item("Web Server Detection", "80", "tcp") + item("", "1", "tcp") +
                                 item("os identification", "0", "tcp")) +
            // An item standing first, before any property block, is read too.
            QStringLiteral("<ReportHost name=\"web.example\">") + item("Beta", "443", "tcp") +
            QStringLiteral("<HostProperties/>") + item("Alpha", "443", "udp") +
            QStringLiteral("</ReportHost>"));
        bool ok = false;
        const QList<import::Finding> findings = readAll(xml, &ok);
        QVERIFY(ok);
        // Each finding is flattened to title@hosts, so order and host entry are checked together.
        QStringList seen;
        for (const import::Finding &f : findings)
            seen << f.title + QLatin1Char('@') + f.hosts;
        // Port 0 is the host itself: its entry is the host alone.
        QCOMPARE(seen, (QStringList{"Alpha@10.0.0.5 :80/tcp", "os identification@10.0.0.5",
                                    "Beta@web.example :443/tcp", "Alpha@web.example :443/udp"}));
    }

    // What the child elements of an item make of the finding's fields.
    void fields_data()
    {
        // children go inside one item, field names which Finding member is compared, and expected
        // is that member's value.
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        // The synopsis follows the description on a new line, and a publication date adds a blank
        // line and a labelled date.
        QTest::newRow("description, synopsis, publication date")
            << "<description>D</description><synopsis>S</synopsis>"
               "<vuln_publication_date>2012/03/13</vuln_publication_date>"
            << "description" << "D\nS\n\nVulnerability Publication Date: 2012/03/13";
        // Order matters here: a description read after the synopsis replaces it instead of joining
        // it.
        QTest::newRow("description after synopsis replaces it")
            << "<synopsis>S</synopsis><description>D</description>" << "description" << "D";
        QTest::newRow("solution and patch date")
            << "<solution>Patch it.</solution><patch_publication_date>2012/03/13</patch_publication_date>"
            << "recommendation" << "Patch it.\n\nPatch Publication Date: 2012/03/13";
        QTest::newRow("risk factor kept as written") << "<risk_factor>None</risk_factor>"
                                                     << "severity" << "None";
        QTest::newRow("score") << "<cvss_base_score>9.3</cvss_base_score>" << "score" << "9.3";
        QTest::newRow("vector") << "<cvss_vector>CVSS2#AV:N/AC:M</cvss_vector>" << "vector"
                                << "CVSS2#AV:N/AC:M";
        // Plugin output is kept raw, with its leading and trailing newlines and its indentation.
        QTest::newRow("plugin output keeps its blank lines")
            << "<plugin_output>\n  line 1\n\n  line 2\n</plugin_output>" << "info"
            << "\n  line 1\n\n  line 2\n";
        // Each CVE gives two lines, its entry and its details reference. Each reference line is
        // preceded by a newline, so the field starts with one.
        QTest::newRow("two cve in report order")
            << "<cve>CVE-2012-0002</cve><cve>CVE-2012-0152</cve>" << "references"
            << "\n" + references::cveEntry("CVE-2012-0002") + "\n" +
                   references::cveDetails("CVE-2012-0002") + "\n" +
                   references::cveEntry("CVE-2012-0152") + "\n" + references::cveDetails("CVE-2012-0152");
        // One line per reference, in report order. IAVA has no helper and is written as 'IAVA:'
        // plus its id, the owasp id follows the guide name in brackets, and the edb id gets a
        // trailing slash before it is passed to its helper.
        QTest::newRow("every other reference kind")
            << "<see_also>https://a.example/x</see_also><bid>52353</bid><osvdb>80000</osvdb>"
               "<owasp>OWASP-CM-001</owasp><cwe>79</cwe><cisco-sa>cisco-sa-1</cisco-sa>"
               "<cisco-bug-id>CSCxx1</cisco-bug-id><iava>2012-A-0039</iava><cert>737611</cert>"
               "<edb-id>18606</edb-id>"
            << "references"
            << "\nhttps://a.example/x\n" + references::bugtraq("52353") + "\n" +
                   references::osvdb("80000") + "\n" + references::owaspTestingGuide() +
                   " (OWASP-CM-001)\n" + references::cweDefinition("79") + "\n" +
                   references::ciscoAdvisory("cisco-sa-1") + "\n" + references::ciscoBug("CSCxx1") +
                   "\nIAVA:2012-A-0039\n" + references::cert("737611") + "\n" +
                   references::exploit("18606/");
        // Entities are decoded, and CDATA text joins the text around it unchanged, so its '<c>'
        // stays literal.
        QTest::newRow("entities, CDATA and non-ASCII text")
            << "<description>a &lt;b&gt; &amp; <![CDATA[<c> ]]>Fran\u00e7ais \u65e5\u672c</description>"
            << "description" << "a <b> & <c> Fran\u00e7ais \u65e5\u672c";
        // Plugin output made only of white space counts as empty.
        QTest::newRow("white space alone is no text") << "<plugin_output>\n   \n</plugin_output>"
                                                      << "info" << "";
    }

    void fields()
    {
        QFETCH(QString, children);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        // The item before carries every field, so nothing may leak into the next.
        const QString full = "<description>x</description><solution>x</solution><risk_factor>High"
                             "</risk_factor><cvss_base_score>1</cvss_base_score><cvss_vector>v"
                             "</cvss_vector><plugin_output>x</plugin_output><cve>x</cve>";
        // Before fills every field, so a value left over from it would show up in T.
        const QList<import::Finding> findings =
            readAll(report(host("h", item("Before", "1", "tcp", full) + item("T", "1", "tcp", children))));
        QCOMPARE(findings.size(), 2);
        const import::Finding &f = findings.last();
        const QHash<QString, QString> values{{"description", f.description},
                                             {"recommendation", f.recommendation},
                                             {"severity", f.severity},
                                             {"score", f.score},
                                             {"vector", f.vector},
                                             {"info", f.additionalInfo},
                                             {"references", f.references}};
        QCOMPARE(values.value(field), expected);
        // Every other field of T must be empty or be text found in T's own children, which shows
        // that nothing carried over from Before.
        for (auto it = values.begin(); it != values.end(); ++it) {
            if (it.key() != field && !(field == "description" && it.key() == "description"))
                QVERIFY2(it.value().isEmpty() || children.contains(it.value()), qPrintable(it.key()));
        }
    }

    // Every kind of bad input shows its message, stages nothing and leaves
    // what an earlier parse staged as it was.
    void badInput_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");

        const QByteArray good = report(host("10.0.0.9", item("Gamma", "22", "tcp")));
        // A null content means no file is written, which is how the missing-file and empty-name
        // rows are made.
        QTest::newRow("missing file") << "absent.nessus" << QByteArray() << import::kFileNotPresent;
        QTest::newRow("empty name") << "" << QByteArray() << import::kFileNotPresent;
        QTest::newRow("wrong suffix") << "scan.xml" << good << kNessusName;
        QTest::newRow("suffix in another case") << "scan.NESSUS" << good << kNessusName;
        // folder.nessus is made a directory below, so the name exists and has the right suffix but
        // cannot be opened as a file.
        QTest::newRow("cannot be opened") << "folder.nessus" << QByteArray() << import::kCannotOpenXml;
        // QByteArray("") is empty but not null, so a zero-length file is written.
        QTest::newRow("empty file") << "empty.nessus" << QByteArray("") << import::kMalformedXml;
        // Cut before the closing host tag: every item can be read, but the document never ends.
        QTest::newRow("truncated after items")
            << "cut.nessus" << good.left(good.indexOf("</ReportHost>")) << import::kMalformedXml;
        // Renaming each closing item tag leaves the start and end tags unmatched.
        QTest::newRow("mismatched tags")
            << "bad.nessus" << QByteArray(good).replace("</ReportItem>", "</Item>") << import::kMalformedXml;
        QTest::newRow("text of another format")
            << "scan.nessus" << QByteArray("1|2|3|results|10.0.0.1|http (80/tcp)|x\n")
            << import::kMalformedXml;
        // The explicit length of 11 keeps the embedded zero bytes in the array.
        QTest::newRow("binary junk") << "junk.nessus" << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff", 11)
                                     << import::kMalformedXml;
    }

    void badInput()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        WorkDir dir;
        Scrivane window;
        // A first good parse stages one row, so the test can show that bad input leaves it
        // untouched.
        writeFile("first.nessus", report(host("10.0.0.5", item("Alpha", "80", "tcp"))));
        parseWith(window, "rbImportNessus", "first.nessus");
        const QList<QStringList> before = stagedRows();
        QCOMPARE(before.size(), 1);

        if (file == "folder.nessus")
            QDir().mkdir(file);
        else if (!content.isNull())
            writeFile(file, content);
        parseWith(window, "rbImportNessus", file);

        // The status, the staged rows, the listed titles and the import counter all stay as they
        // were after the first parse.
        QCOMPARE(statusMessage(window), message);
        QCOMPARE(stagedRows(), before);
        QCOMPARE(listedTitles(window), QStringList{"Alpha"});
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 1"));
    }

    // A later parse merges hosts into titles an earlier one staged, and a
    // report that only breaks near its end undoes all of its own staging.
    void secondParseMergesOrDropsWhole()
    {
        WorkDir dir;
        Scrivane window;
        writeFile("a.nessus", report(host("10.0.0.5", item("Alpha", "80", "tcp"))));
        const QByteArray second =
            report(host("10.0.0.6", item("Alpha", "80", "tcp") + item("Beta", "25", "tcp")));
        writeFile("b.nessus", second);
        // The broken file is the second report cut 10 bytes short, with another whole report
        // appended. The document therefore goes wrong only after Alpha and Beta have been read.
        writeFile("broken.nessus", second.left(second.size() - 10) +
                                       report(host("10.0.0.7", item("Delta", "1", "tcp"))));
        parseWith(window, "rbImportNessus", "a.nessus");
        parseWith(window, "rbImportNessus", "broken.nessus");
        // Only Alpha from a.nessus remains, so nothing staged by the broken file survived. The
        // third column, the plugin output, is empty.
        QCOMPARE(stagedRows(), (QList<QStringList>{{"Alpha", "10.0.0.5 :80/tcp", ""}}));
        QCOMPARE(listedTitles(window), QStringList{"Alpha"});

        // MessageLog captures messages only from here on, so only the b.nessus parse is counted.
        MessageLog log;
        parseWith(window, "rbImportNessus", "b.nessus");
        // Alpha's host list grows by one newline-separated entry, and Beta is added as a new
        // title.
        QCOMPARE(stagedRows(), (QList<QStringList>{{"Alpha", "10.0.0.5 :80/tcp\n10.0.0.6 :80/tcp", ""},
                                                   {"Beta", "10.0.0.6 :25/tcp", ""}}));
        QCOMPARE(listedTitles(window), (QStringList{"Alpha", "Beta"}));
        // Exactly one log line reads 'insert: ' with nothing after it.
        QCOMPARE(log.lines().filter(QRegularExpression("^insert: $")).size(), 1);
        QVERIFY(log.contains("\"ReportItem\""));
        QVERIFY(log.contains("\"HostProperties\""));
    }

    // Host lists grown for several titles at once are written back whole, and
    // the tables' schema is the same after the parse as before.
    void mergesLeaveSchemaAsItWas()
    {
        WorkDir dir;
        Scrivane window;
        // The schema is read before the parse so it can be compared with the schema afterwards.
        const QList<QStringList> schemaBefore =
            queryRows("issues.db", "SELECT sql FROM sqlite_master ORDER BY name");
        writeFile("a.nessus",
                  report(host("10.0.0.5", item("Alpha", "80", "tcp") + item("Beta", "22", "tcp")) +
                         host("10.0.0.6", item("Beta", "22", "tcp") + item("Alpha", "80", "tcp") +
                                              item("Alpha", "80", "tcp"))));
        parseWith(window, "rbImportNessus", "a.nessus");
        QCOMPARE(stagedRows(), (QList<QStringList>{{"Alpha", "10.0.0.5 :80/tcp\n10.0.0.6 :80/tcp", ""},
                                                   {"Beta", "10.0.0.5 :22/tcp\n10.0.0.6 :22/tcp", ""}}));
        // Tables the parse adds (the scanner ids it keeps) aside, every table
        // keeps its schema.
        QList<QStringList> schemaAfter =
            queryRows("issues.db", "SELECT sql FROM sqlite_master ORDER BY name");
        // Tables whose SQL mentions scanner_ids are removed from the comparison.
        schemaAfter.removeIf([](const QStringList &row) {
            return row.value(0).contains(QLatin1String("scanner_ids"));
        });
        QCOMPARE(schemaAfter, schemaBefore);
    }

    // Every child of a host leaves one trace line with its name in quotes, in
    // file order, whatever it is; nothing deeper does, nor anything outside a host.
    void childTraceLines()
    {
        // The ReportItem inside Extra lies outside any host and leaves no trace. The helper host
        // writes a HostProperties block first, which is the first trace line. The SYN scanner item
        // is traced but makes no finding, which leaves Alpha twice and Beta twice.
        const QByteArray xml = report(
            QStringLiteral("<Extra><ReportItem pluginName=\"Outside\"/></Extra>") +
            host("10.0.0.5", item("Alpha", "80", "tcp") + QStringLiteral("<note>n</note>") +
                                 item("Alpha", "81", "tcp") + item("Nessus SYN scanner", "0", "tcp") +
                                 item("Beta", "22", "tcp", "<solution>s</solution>")) +
            QStringLiteral("<ReportHost name=\"10.0.0.6\">") + item("Beta", "22", "tcp") +
            QStringLiteral("<HostProperties/><ReportItemX/></ReportHost>"));
        MessageLog log;
        bool ok = false;
        const QList<import::Finding> findings = readAll(xml, &ok);
        QVERIFY(ok);
        QCOMPARE(findings.size(), 4);
        QCOMPARE(log.lines().filter(QRegularExpression("^\"")),
                 (QStringList{"\"HostProperties\"", "\"ReportItem\"", "\"note\"", "\"ReportItem\"",
                              "\"ReportItem\"", "\"ReportItem\"", "\"ReportItem\"",
                              "\"HostProperties\"", "\"ReportItemX\""}));
    }

    // Text outside ASCII reaches the staging table and the list unchanged.
    void nonAsciiSurvivesStaging()
    {
        WorkDir dir;
        Scrivane window;
        // The strings use several scripts, including a character outside the Basic Multilingual
        // Plane that QString holds as a surrogate pair.
        const QString title = QStringLiteral("\u00dcberpr\u00fcfung \u2013 \u65e5\u672c\u8a9e \U0001F512");
        const QString output = QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln\n\u041f\u0440\u0438\u0432\u0435\u0442");
        writeFile("intl.nessus",
                  report(host("b\u00fccher.example", item(title, "443", "tcp",
                                                          "<plugin_output>" + output + "</plugin_output>"))));
        parseWith(window, "rbImportNessus", "intl.nessus");
        QCOMPARE(listedTitles(window), QStringList{title});
        QCOMPARE(stagedRows(), (QList<QStringList>{{title, "b\u00fccher.example :443/tcp", output}}));
    }

    // Whole real reports: the staged titles, host lists and references equal
    // what a document model finds in the file's items.
    void realReports_data()
    {
        QTest::addColumn<QString>("path");
        // With no samples directory, no rows are added.
        const QString samples = samplesDir();
        if (samples.isEmpty())
            return;
        const QDir dir(samples + "/nessus");
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            // SOURCES.txt in the sample folder is not a report.
            if (name != "SOURCES.txt")
                QTest::newRow(qPrintable(name)) << dir.filePath(name);
        }
    }

    void realReports()
    {
        if (samplesDir().isEmpty())
            QSKIP("scanner samples are not there");
        QFETCH(QString, path);

        // The independent count.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The file is parsed whole with QDomDocument, a second reader that works independently of
        // the importer.
        QDomDocument doc;
        QVERIFY(doc.setContent(&file));
        QStringList titles;
        QHash<QString, QStringList> hosts;
        QHash<QString, QString> refs;
        const QDomNodeList reportHosts = doc.documentElement().elementsByTagName("ReportHost");
        for (int i = 0; i < reportHosts.size(); ++i) {
            const QDomElement reportHost = reportHosts.at(i).toElement();
            // Only ReportItem elements directly under each host count, the same rule the trace
            // test shows for the importer.
            for (QDomElement it = reportHost.firstChildElement("ReportItem"); !it.isNull();
                 it = it.nextSiblingElement("ReportItem")) {
                const QString title = it.attribute("pluginName");
                // Items without a name, or with a title the importer skips, are left out of the
                // count as well.
                if (title.isEmpty() || import::isSkippedNessusTitle(title))
                    continue;
                const QString entry = it.attribute("port") == "0"
                                          ? reportHost.attribute("name")
                                          : reportHost.attribute("name") + " :" +
                                                it.attribute("port") + "/" + it.attribute("protocol");
                // References come only from the first item of each title; later items of the same
                // title add hosts alone.
                if (!titles.contains(title)) {
                    titles << title;
                    QString r;
                    for (QDomElement c = it.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
                        // tenable.io writes see_also as a JSON array: one
                        // reference per address.
                        if (c.tagName() == "see_also" && c.text().startsWith('['))
                            r += "\n" + c.text().mid(1, c.text().size() - 2).remove('"').split(',').join('\n');
                        else if (c.tagName() == "see_also")
                            r += "\n" + c.text();
                        else if (c.tagName() == "cve")
                            r += "\n" + references::cveEntry(c.text()) + "\n" + references::cveDetails(c.text());
                        else if (c.tagName() == "bid")
                            r += "\n" + references::bugtraq(c.text());
                        else if (c.tagName() == "cwe")
                            r += "\n" + references::cweDefinition(c.text());
                        else if (c.tagName() == "osvdb")
                            r += "\n" + references::osvdb(c.text());
                        else if (c.tagName() == "cert")
                            r += "\n" + references::cert(c.text());
                        else if (c.tagName() == "iava")
                            r += "\nIAVA:" + c.text();
                        else if (c.tagName() == "owasp")
                            r += "\n" + references::owaspTestingGuide() + " (" + c.text() + ")";
                        else if (c.tagName() == "cisco-sa")
                            r += "\n" + references::ciscoAdvisory(c.text());
                        else if (c.tagName() == "cisco-bug-id")
                            r += "\n" + references::ciscoBug(c.text());
                        else if (c.tagName() == "edb-id")
                            r += "\n" + references::exploit(c.text() + "/");
                    }
                    refs.insert(title, r);
                }
                // Each host entry is added once per title, in the order first seen.
                if (!hosts[title].contains(entry))
                    hosts[title] << entry;
            }
        }

        WorkDir dir;
        Scrivane window;
        // A symbolic link gives the report a fixed name in the working directory without copying
        // the file.
        QVERIFY(QFile::link(path, "report.nessus"));
        parseWith(window, "rbImportNessus", "report.nessus");
        // An empty status message means the parse reported no error.
        QCOMPARE(statusMessage(window), QString());
        QCOMPARE(listedTitles(window), titles);
        const QList<QStringList> rows =
            queryRows("issues.db", "SELECT title, affips, refern FROM import ORDER BY rowid");
        // Rows are read in insertion order and must equal the titles in first-seen order, each
        // with its joined host list and its references.
        QCOMPARE(rows.size(), titles.size());
        for (const QStringList &row : rows) {
            QCOMPARE(row.at(1), hosts.value(row.at(0)).join('\n'));
            QCOMPARE(row.at(2), refs.value(row.at(0)));
        }
    }
};

QTEST_MAIN(TestNessusV2)
#include "tst_nessusv2.moc"
