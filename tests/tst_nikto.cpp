// The Nikto reader: the real samples (XML in both layouts, JSON) counted and
// one finding checked field by field, the mapping's rules on small reports,
// hostile input refused with a reason, and a sample staged through the real
// window.
#include "app/scrivane.h"
#include "import/parsers/nikto.h"
#include "import/references.h"
#include "richtext/richtext.h"
#include "support/importsupport.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace testsupport;

namespace {

using Read = parserstest::HostRead;

// Runs the Nikto reader over bytes in memory through the shared helper. The returned Read carries
// ok, error, findings and hosts, and the rules and hostile tests check all four.
Read readBytes(const QByteArray &bytes)
{
    return parserstest::readWithHosts(import::readNikto, bytes);
}

// An empty result means the sample files are absent. Every sample-based test checks for that and
// skips rather than fails, so the suite still passes without them.
QString samplePath(const QString &name)
{
    return parserstest::samplePath("nikto", name);
}

// Same as readBytes, but the reader takes the sample's path instead of bytes.
Read readSample(const QString &name)
{
    return parserstest::readWithHosts(import::readNikto, samplePath(name));
}

QByteArray xmlReport(const QByteArray &items)
{
    return "<?xml version=\"1.0\" ?>\n<niktoscan><niktoscan version=\"2.5.0\">\n"
           "<scandetails targetip=\"10.0.0.7\" targethostname=\"www.example\" "
           "targetport=\"8080\">\n" +
           items + "\n</scandetails></niktoscan></niktoscan>\n";
}

// Builds one item whose method is always GET. The message and URI go inside CDATA, so slashes,
// colons and query strings pass unescaped. `more` is placed inside the item for optional child
// elements such as references.
QByteArray xmlItem(const QByteArray &id, const QByteArray &osvdb, const QByteArray &message,
                   const QByteArray &uri, const QByteArray &more = {})
{
    return "<item id=\"" + id + "\" osvdbid=\"" + osvdb +
           "\" method=\"GET\"><description><![CDATA[" + message +
           "]]></description><uri><![CDATA[" + uri + "]]></uri>" + more + "</item>\n";
}

} // namespace

// Data-driven QTest suite: each slot ending in _data fills rows, and QTest runs every row through
// the slot of the same name without the suffix, fetching the columns with QFETCH.
class TestNikto : public QObject
{
    Q_OBJECT

private slots:
    // Every sample: the findings handed on (one per item), the titles (one
    // per item id) and the host entries per title, counted from the files by
    // hand.
    void samples_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("findings");
        QTest::addColumn<int>("titles");
        QTest::addColumn<QStringList>("hosts");
        QTest::newRow("XML, nested niktoscan")
            << "tdh.xml" << 6 << 4 << QStringList{"64.220.43.153"};
        QTest::newRow("XML, old layout")
            << "nikto-report-old-format.xml" << 1 << 1 << QStringList{"192.168.0.24"};
        QTest::newRow("JSON") << "tdh.json" << 8 << 6 << QStringList{"64.220.43.153"};
        QTest::newRow("JSON, larger")
            << "juice-shop.json" << 151 << 10 << QStringList{"52.51.36.193"};
    }
    void samples()
    {
        QFETCH(QString, name);
        QFETCH(int, findings);
        QFETCH(int, titles);
        QFETCH(QStringList, hosts);
        // Skips the row when the sample is missing, which is why each row checks its own file
        // before reading.
        if (samplePath(name).isEmpty())
            QSKIP("no Nikto samples");
        const Read read = readSample(name);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.findings.size(), findings);
        QCOMPARE(read.hosts, hosts);
        // Findings that share an id share a title, so both the set of titles and the set of ids
        // must have the size of the titles column. In the nested XML sample, 6 findings fold into
        // 4 titles.
        QSet<QString> titleSet, ids;
        for (const import::Finding &f : read.findings) {
            QCOMPARE(f.severity, QStringLiteral("Info"));
            QCOMPARE(f.scanner, QStringLiteral("nikto"));
            // Every sample scanned a single address on port 443, so each finding's host entry is
            // that address followed by " :443/tcp", one space before the colon.
            QCOMPARE(f.hosts, hosts.first() + " :443/tcp");
            titleSet << f.title;
            ids << f.scannerId;
        }
        QCOMPARE(titleSet.size(), titles);
        QCOMPARE(ids.size(), titles);
    }

    // One finding of the XML sample field by field: the items of one id
    // share the first one's title; the others' messages are their evidence.
    void sampleFindingInFull()
    {
        if (samplePath("tdh.xml").isEmpty())
            QSKIP("no Nikto samples");
        const Read read = readSample("tdh.xml");
        QVERIFY2(read.ok, qPrintable(read.error));
        QList<import::Finding> headers;
        for (const import::Finding &f : read.findings) {
            // Picks out the findings with this scanner id; the nested XML sample has three of
            // them, all reporting uncommon headers.
            if (f.scannerId == QLatin1String("999100"))
                headers << f;
        }
        QCOMPARE(headers.size(), 3);
        // The first item's message becomes the title of all three findings, although the later two
        // have different messages of their own.
        const QString title = QStringLiteral("Uncommon header 'x-cache' found, with contents: HIT");
        for (const import::Finding &f : headers) {
            QCOMPARE(f.title, title);
            QCOMPARE(f.severity, QStringLiteral("Info"));
            // The expected score, vector, recommendation and references are all empty. The
            // description is just the title converted to rich text.
            QVERIFY(f.score.isEmpty() && f.vector.isEmpty());
            QCOMPARE(f.description, richtext::fromPlainText(title));
            QVERIFY(f.recommendation.isEmpty());
            QVERIFY(f.references.isEmpty());
            QCOMPARE(f.hosts, QStringLiteral("64.220.43.153 :443/tcp"));
            QCOMPARE(f.evidence.size(), 1);
        }
        // The first item's evidence holds only the URL and method, since its message is already
        // the title. The other two append their own message after a blank line, which is how their
        // differing headers are kept.
        QCOMPARE(headers.at(0).evidence.first().detail, QStringLiteral("URL: /\nMethod: GET"));
        QCOMPARE(headers.at(1).evidence.first().detail,
                 QStringLiteral("URL: /\nMethod: GET\n\n"
                                "Uncommon header 'x-cacheable' found, with contents: YES"));
        QCOMPARE(headers.at(2).evidence.first().detail,
                 QStringLiteral("URL: /iqeVqbOU.\nMethod: GET\n\n"
                                "Uncommon header 'x-redirect-by' found, with contents: WordPress"));

        // Another method on a URI seen before has its own evidence.
        const Read json = readSample("tdh.json");
        // Collects the evidence of every JSON finding with this id. Exactly one is expected, and
        // it shows the reported method as it stands rather than GET.
        QStringList junk;
        for (const import::Finding &f : json.findings) {
            if (f.scannerId == QLatin1String("999967"))
                junk << f.evidence.first().detail;
        }
        QCOMPARE(junk, QStringList{"URL: /\nMethod: SOWBGYUF"});
    }

    // Titles without the URI, references, hosts: XML and JSON alike.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QStringList>("references");
        QTest::addColumn<QStringList>("hosts");
        // Three cuts of the title are checked. A leading "/admin/: " prefix is dropped. An
        // "OSVDB-3233: " prefix before the URI goes as well. A URI prefix carrying a query string
        // is dropped even though the uri element lacks it. Only the non-zero osvdbid gives a
        // reference; "0" and "" give an empty string.
        QTest::newRow("XML: leading URI, OSVDB")
            << xmlReport(xmlItem("001234", "3092", "/admin/: Admin login page found.", "/admin/") +
                         xmlItem("001235", "0", "OSVDB-3233: /icons/README: Apache default file.",
                                 "/icons/README") +
                         xmlItem("001236", "", "/a.php?x=1: Query answered.", "/a.php"))
            << QStringList{"Admin login page found.", "Apache default file.", "Query answered."}
            << QStringList{"10.0.0.7 :8080/tcp", "10.0.0.7 :8080/tcp", "10.0.0.7 :8080/tcp"}
            << QStringList{references::osvdb("3092"), "", ""} << QStringList{"10.0.0.7"};
        // The references element is split on its commas and rejoined with newlines, one address
        // per line. osvdbid 0 adds nothing in front of them.
        QTest::newRow("XML: references element")
            << xmlReport(xmlItem("001237", "0", "Old PHP.", "/",
                                 "<references><![CDATA[https://a.example/1,https://b.example/2]]>"
                                 "</references>"))
            << QStringList{"Old PHP."} << QStringList{"10.0.0.7 :8080/tcp"}
            << QStringList{"https://a.example/1\nhttps://b.example/2"} << QStringList{"10.0.0.7"};
        // A scanned host with no items still appears in read.hosts while no findings are produced.
        QTest::newRow("XML: a host without items")
            << xmlReport("") << QStringList() << QStringList() << QStringList()
            << QStringList{"10.0.0.7"};
        QTest::newRow("JSON: array of hosts, names, references")
            << QByteArray(
                   "[{\"host\":\"a.example\",\"ip\":\"\",\"port\":\"80\",\"vulnerabilities\":["
                   "{\"id\":\"000001\",\"OSVDB\":\"12\",\"method\":\"GET\",\"url\":\"/"
                   "x\",\"msg\":\"/x: Found x.\","
                   "\"references\":[\"https://r.example/1\"]}]},"
                   "{\"host\":\"b.example\",\"ip\":\"10.0.0.8\",\"port\":\"443\","
                   "\"vulnerabilities\":[]}]")
            << QStringList{"Found x."} << QStringList{"a.example :80/tcp"}
            << QStringList{references::osvdb("12") + "\nhttps://r.example/1"}
            << QStringList{"a.example", "10.0.0.8"};
        // Read in a second pass: the other host's items come first.
        QTest::newRow("JSON: items before the address")
            << QByteArray(
                   "[{\"vulnerabilities\":[{\"id\":\"000002\",\"OSVDB\":\"0\",\"method\":"
                   "\"HEAD\",\"url\":\"/x\",\"msg\":\"Seen.\"}],\"port\":8443,\"ip\":"
                   "\"10.0.0.9\"},\n{\"ip\":\"10.0.0.10\",\"port\":\"80\",\"vulnerabilities\":"
                   "[{\"id\":\"000003\",\"url\":\"/y\",\"msg\":\"Also.\"}]}]")
            << QStringList{"Also.", "Seen."}
            << QStringList{"10.0.0.10 :80/tcp", "10.0.0.9 :8443/tcp"} << QStringList{"", ""}
            << QStringList{"10.0.0.9", "10.0.0.10"};
    }
    void rules()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, titles);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, references);
        QFETCH(QStringList, hosts);
        // Titles, host entries and references are gathered in the reader's order, so each column
        // checks the order as well as the content.
        const Read read = readBytes(input);
        QVERIFY2(read.ok, qPrintable(read.error));
        QStringList gotTitles, gotEntries, gotReferences;
        for (const import::Finding &f : read.findings) {
            gotTitles << f.title;
            gotEntries << f.hosts;
            gotReferences << f.references;
        }
        QCOMPARE(gotTitles, titles);
        QCOMPARE(gotEntries, entries);
        QCOMPARE(gotReferences, references);
        QCOMPARE(read.hosts, hosts);
    }

    // What is no Nikto report, or is broken or hostile, is refused with the
    // reason, and nothing crashes.
    void hostile_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        // A valid one-item report in each format, cut short below to build the truncation rows.
        const QByteArray xml = xmlReport(xmlItem("1", "0", "m", "/"));
        const QByteArray json = "{\"host\":\"h\",\"ip\":\"10.0.0.1\",\"port\":\"80\","
                                "\"vulnerabilities\":[{\"id\":\"1\",\"msg\":\"m\"}]}";
        // Removing the last 30 bytes leaves elements unclosed. The error must end with the line
        // and column of the parse failure.
        QTest::newRow("truncated XML")
            << xml.left(xml.size() - 30) << ".*\\(line \\d+, column \\d+\\)";
        QTest::newRow("truncated JSON") << json.left(json.size() - 5) << "Not valid JSON .*";
        QByteArray binary;
        // Filled with a fixed arithmetic sequence rather than random bytes, so a failure repeats
        // identically on every run.
        for (int i = 0; i < 4096; ++i)
            binary += char((i * 7919 + 1) % 256);
        QTest::newRow("binary") << binary << "Not a Nikto report: neither XML nor JSON";
        // With a leading < the input is handled as XML. Only a non-empty message is required here,
        // so the exact parse wording is not pinned down.
        QTest::newRow("binary after <") << "<" + binary << ".+";
        // 400 nested elements without closing tags. The expected outcome is a positioned parse
        // error, and nothing else may give way.
        QTest::newRow("deep XML") << "<niktoscan>" + QByteArray("<a>").repeated(400)
                                  << ".*\\(line \\d+, column \\d+\\)";
        // 400 open brackets exceed the depth of 200 that the message names. The input is refused
        // with that message rather than a truncation error.
        QTest::newRow("deep JSON") << "[{\"vulnerabilities\":" + QByteArray("[").repeated(400)
                                   << "JSON nested deeper than 200 levels \\(line 1\\): refused";
        QTest::newRow("XML of another scanner")
            << QByteArray("<?xml version=\"1.0\"?><nmaprun><host/></nmaprun>")
            << "Not a Nikto report: the root element is <nmaprun>, not <niktoscan>";
        // A JSON object without a vulnerabilities list is refused, and the message gives the line
        // on which the object ends.
        QTest::newRow("Nuclei JSON")
            << QByteArray("{\"template-id\":\"t\",\"info\":{\"name\":\"n\"},\"host\":\"h\",\"ip\":"
                          "\"10.0.0.1\"}")
            << "Not a Nikto report: the object ending on line 1 has no \"vulnerabilities\" list";
        QTest::newRow("JSON array of numbers")
            << QByteArray("[1]") << "Not a Nikto report: line 1 holds .*";
        // Input made only of whitespace counts as an empty file.
        QTest::newRow("empty") << QByteArray(" \n") << "Not a Nikto report: the file is empty";
    }
    void hostile()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const Read read = readBytes(input);
        QVERIFY(!read.ok);
        // The pattern is anchored at both ends and dot matches newlines, so each row must describe
        // the whole error text, which may span several lines.
        QVERIFY2(
            QRegularExpression("^" + message + "$", QRegularExpression::DotMatchesEverythingOption)
                .match(read.error)
                .hasMatch(),
            qPrintable(read.error));
    }

    // A sample staged through the Import tab: its titles in the list, each
    // with the one host entry.
    void stagedInTheWindow()
    {
        const QString path = samplePath("tdh.json");
        if (path.isEmpty())
            QSKIP("no Nikto samples");
        WorkDir dir;
        Scrivane window;
        importsupport::parseWith(window, "rbImportNikto", path);
        // Sorted before the comparison, so the check does not depend on the order in which the
        // list shows the titles.
        QStringList listed = importsupport::listedTitles(window);
        listed.sort();
        QCOMPARE(listed,
                 QStringList({"\"robots.txt\" contains 2 entries which should be manually viewed.",
                              "Default account found for 'Restricted' at /status (ID '', PW "
                              "'cisco'). Cisco device.",
                              "Entry '/wp-admin/' in robots.txt returned a non-forbidden or "
                              "redirect HTTP code (302)",
                              "The Content-Encoding header is set to \"deflate\" this may mean "
                              "that the server is vulnerable to the BREACH attack.",
                              "Uncommon header 'x-cacheable' found, with contents: YES",
                              "Web Server returns a valid response with junk HTTP methods, this "
                              "may cause false positives."}));
        const QList<QStringList> rows = importsupport::stagedRows();
        // The six staged rows match the six distinct titles the samples test expects for this
        // file. Each row's second column is the single host entry.
        QCOMPARE(rows.size(), 6);
        for (const QStringList &row : rows)
            QCOMPARE(row.at(1), QStringLiteral("64.220.43.153 :443/tcp"));
    }
};

// Generates main for the suite. The moc include after it is needed because the Q_OBJECT class is
// declared in this .cpp.
QTEST_MAIN(TestNikto)
#include "tst_nikto.moc"
