// The NeXpose reader: XML Export (read twice, the definitions found wherever
// they stand), Simple XML, NeXpose's formatted text, hostile files, and the
// Import tab's NeXpose button.
#include "app/scrivane.h"
#include "import/parsers/nexpose.h"
#include "richtext/richtext.h"
#include "support/importsupport.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace testsupport;

namespace {

using Read = parserstest::HostRead;

// Feeds raw bytes through the shared reading helper, which returns the findings, the hosts, an ok
// flag and an error reason together in one Read. Every hand-built report below is read this way.
Read readBytes(const QByteArray &bytes)
{
    return parserstest::readWithHosts(import::readNexpose, bytes);
}

// Reads a file by name from the samples' "nexpose" folder. Each test that calls it first asks
// haveSamples and skips when it is false, because the folder may be empty.
Read readSample(const QString &name)
{
    return parserstest::readWithHosts(import::readNexpose,
                                      parserstest::samplePath("nexpose", name));
}

// True when the sample folder lists at least one file. It is the gate for every test that reads a
// real export.
bool haveSamples()
{
    return !parserstest::sampleFiles(QStringLiteral("nexpose")).isEmpty();
}

import::Finding titled(const Read &read, const QString &title, const QString &hosts = {})
{
    // Returns the first finding whose title matches. When a hosts string is given, the finding's
    // place must match it exactly as well. An empty hosts argument accepts any place, so the first
    // finding with that title wins.
    for (const import::Finding &f : read.findings) {
        if (f.title == title && (hosts.isEmpty() || f.hosts == hosts))
            return f;
    }
    // Finding no match gives a default Finding with empty fields. The caller's QCOMPARE then fails
    // on a field instead of the test crashing.
    return {};
}

// An XML Export 2.0 report around the given nodes and definitions.
QByteArray report(const QString &nodes, const QString &definitions, const QString &head = {})
{
    // The head goes before the root element, so a row can add an XML declaration. The body always
    // puts scans, then nodes, then the definitions last. Rows that need another order build their
    // bytes by hand.
    return (head + "<NexposeReport version=\"2.0\"><scans><scan id=\"1\"/></scans><nodes>" + nodes +
            "</nodes><VulnerabilityDefinitions>" + definitions +
            "</VulnerabilityDefinitions></NexposeReport>")
        .toUtf8();
}

QString node(const QString &address, const QString &content)
{
    // Wraps content in a node with a fixed fingerprint. The content may be a node-level tests
    // element, endpoints, or both, so one host can carry findings with and without a port.
    return "<node address=\"" + address + "\"><fingerprints><os family=\"Linux\"/></fingerprints>" +
           content + "</node>";
}

QString test(const QString &id, const QString &status = "vulnerable-exploited",
             const QString &proof = "<Paragraph>Proof.</Paragraph>")
{
    // By default this makes a test with a vulnerable status and a one-paragraph proof. The status
    // decides whether the reader makes a finding at all. The proof becomes the finding's evidence.
    return "<test id=\"" + id + "\" status=\"" + status + "\">" + proof + "</test>";
}

QString endpoint(const QString &port, const QString &protocol, const QString &tests)
{
    return "<endpoint port=\"" + port + "\" protocol=\"" + protocol +
           "\" status=\"open\"><services><service name=\"X\"><tests>" + tests +
           "</tests></service></services></endpoint>";
}

QString definition(const QString &id, const QString &attributes, const QString &children = {})
{
    // The title is always "Title " followed by the id, so expected places read as "Title v @ ...".
    // The attributes carry the score, vector or severity that a row is testing.
    return "<vulnerability id=\"" + id + "\" title=\"Title " + id + "\" " + attributes + ">" +
           children + "</vulnerability>";
}

QStringList placesOf(const Read &read)
{
    // Makes one "title @ place" string per finding, in the order read. A single QCOMPARE then
    // checks both which findings exist and their sequence.
    QStringList places;
    for (const import::Finding &f : read.findings)
        places << f.title + " @ " + f.hosts;
    return places;
}

QString plain(const QString &formatted)
{
    // Descriptions and recommendations are stored as formatted text. Comparing their plain form
    // keeps expectations free of markup details.
    return richtext::toPlainText(formatted);
}

// A device that cannot go back: a pipe as the reader would meet it.
class OneWayDevice : public QIODevice
{
public:
    // The device opens itself read-only on construction, so it can go straight to the reader.
    explicit OneWayDevice(const QByteArray &data) : m_data(data) { open(QIODevice::ReadOnly); }
    // Reporting itself as sequential tells any reader that it cannot seek back. This is what
    // deviceThatCannotSeek depends on.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Copies at most what remains. Once m_at reaches the end, n is 0, which QIODevice takes as
        // end of data.
        const qint64 n = qMin<qint64>(maxSize, m_data.size() - m_at);
        std::memcpy(data, m_data.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // The device is for reading only, so every write is refused with -1.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // The whole content, served from m_at onward.
    QByteArray m_data;
    // The read position, which only ever grows.
    qint64 m_at = 0;
};

} // namespace

class TestNexpose : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test function and turns any warning matching "No matching signal" into a
    // failure. This catches window slots that auto-connection could not pair with a signal.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Every real sample: the places of its findings and the hosts it covers.
    void samples_data()
    {
        // Each row names a sample file, the places of its findings in order, and the hosts the
        // reader reports.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QStringList>("hosts");
        const QString cookies = "Apache HTTPD: error responses can expose cookies (CVE-2012-0053)";
        const QString etag = "Apache HTTPD: ETag Inode Information Leakage (CVE-2003-1418)";
        QTest::newRow("full") << "full.xml"
                              << QStringList{cookies + " @ 1.1.1.1 :123/udp",
                                             etag + " @ 1.1.1.1 :123/udp"}
                              << QStringList{"1.1.1.1"};
        // A definition no test marks vulnerable is no finding.
        QTest::newRow("ssl") << "ssl.xml" << QStringList() << QStringList{"1.1.1.1"};
        // The same two titles appear once per port and protocol, so a finding is made per place,
        // not per definition. Tcp comes before udp here, following the sample's own order.
        QTest::newRow("dns") << "dd-dns.xml"
                             << QStringList{
                                    "DNS server allows cache snooping @ 192.168.1.1 :53/tcp",
                                    "Nameserver Processes Recursive Queries @ 192.168.1.1 :53/tcp",
                                    "DNS server allows cache snooping @ 192.168.1.1 :53/udp",
                                    "Nameserver Processes Recursive Queries @ 192.168.1.1 :53/udp",
                                    "DNS Traffic Amplification @ 192.168.1.1 :53/udp"}
                             << QStringList{"192.168.1.1"};
        // Its one vulnerable test has no definition; its one definition no test.
        QTest::newRow("no vulnerability") << "dd-no_vuln.xml" << QStringList()
                                          << QStringList{"192.168.1.1"};
        // This sample is in the Simple XML format. Its places keep the port exactly as written,
        // "000".
        QTest::newRow("simple") << "simple.xml"
                                << QStringList{"ntpd-crypto @ 1.1.1.1 :000/udp",
                                               "ntp-clock-radio, he cannot afford, wah wah wee "
                                               "wah @ 1.1.1.1 :000/udp"}
                                << QStringList{"1.1.1.1"};
        // A file holding only formatted text still reads as ok, but it yields no findings and no
        // hosts.
        QTest::newRow("formatted text alone") << "lists.xml" << QStringList() << QStringList();
    }
    void samples()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, places);
        QFETCH(QStringList, hosts);
        if (!haveSamples())
            QSKIP("the NeXpose samples are not there");
        // The read must succeed before places and hosts are compared. QVERIFY2 prints the reader's
        // reason if it does not.
        const Read read = readSample(name);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(placesOf(read), places);
        QCOMPARE(read.hosts, hosts);
    }

    // One finding of a real export, every field.
    void exportFindingInFull()
    {
        if (!haveSamples())
            QSKIP("the NeXpose samples are not there");
        const Read read = readSample("dd-dns.xml");
        // The same title also exists on 53/tcp, so the place picks the udp copy.
        const import::Finding f =
            titled(read, "DNS server allows cache snooping", "192.168.1.1 :53/udp");
        QCOMPARE(f.severity, QString("Medium"));
        // The score is kept as the text found in the file. A score of 5.0 rates Medium.
        QCOMPARE(f.score, QString("5.0"));
        // The vector has no surrounding parentheses. Compare v2 in exportRules_data, whose input
        // vector is wrapped in parentheses but is expected back without them.
        QCOMPARE(f.vector, QString("AV:N/AC:L/Au:N/C:P/I:N/A:N"));
        QCOMPARE(plain(f.description),
                 QString("This DNS server is susceptible to DNS cache snooping, whereby an attacker "
                         "can make non-recursive queries to a DNS server, looking for records "
                         "potentially already resolved by this DNS server for other clients. "
                         "Depending on the response, an attacker can use this information to "
                         "potentially launch other attacks."));
        QCOMPARE(plain(f.recommendation),
                 QString("Restrict the processing of DNS queries to only systems that should be "
                         "allowed to use this nameserver."));
        // References come out as "TYPE: value" lines, here a single URL entry.
        QCOMPARE(f.references,
                 QString("URL: http://cs.unc.edu/~fabian/course_papers/cache_snooping.pdf"));
        QCOMPARE(f.scanner, QString("nexpose"));
        QCOMPARE(f.scannerId, QString("dns-allows-cache-snooping"));
        // The finding carries exactly one evidence entry, taken from its test's text.
        QCOMPARE(f.evidence.size(), 1);
        QCOMPARE(f.evidence.first().detail,
                 QString("Received 4 answers to a non-recursive query for www.rapid7.com"));
        QVERIFY(!f.falsePositive);

        // A score of 0.0 rates nothing: Info. A list in a test's text.
        const import::Finding amplification = titled(read, "DNS Traffic Amplification");
        QCOMPARE(amplification.severity, QString("Info"));
        // With two references of the same type, each gets its own line, joined by a newline.
        QCOMPARE(amplification.references, QString("CERT: TA13-088A\nCERT: TA14-017A"));
        const import::Finding recursive =
            titled(read, "Nameserver Processes Recursive Queries", "192.168.1.1 :53/tcp");
        // A list inside a test's text comes out as a bullet line, separated from the paragraph
        // before it by a blank line.
        QCOMPARE(recursive.evidence.first().detail,
                 QString("Nameserver resolved www.google.com to:\n\n"
                         "\u2022 www.google.com. 12 IN A 172.217.17.100"));
    }

    // NeXpose's lists and links become the program's own.
    void formattedTextOfTheSamples()
    {
        if (!haveSamples())
            QSKIP("the NeXpose samples are not there");
        const Read read = readSample("full.xml");
        const import::Finding etag =
            titled(read, "Apache HTTPD: ETag Inode Information Leakage (CVE-2003-1418)");
        // Parses the stored recommendation back into blocks of runs, so list structure and links
        // can be checked rather than only the text.
        const QList<richtext::Block> blocks = richtext::parse(etag.recommendation);
        QStringList items;
        QStringList links;
        // For each list item this builds a marker, "*" or its number with a dot, then one ">" per
        // nesting level, then the first line of its text. Every run that carries a link is noted
        // as "text -> address".
        for (const richtext::Block &block : blocks) {
            QString text;
            for (const richtext::Run &run : block.runs) {
                text += run.text;
                if (!run.link.isEmpty())
                    links << run.text + " -> " + run.link;
            }
            // The section call keeps only the first line, so an item's following lines do not
            // affect the comparison.
            if (block.kind == richtext::Kind::BulletItem || block.kind == richtext::Kind::NumberedItem)
                items << (block.kind == richtext::Kind::BulletItem
                              ? QString("*")
                              : QString::number(block.number) + ".") +
                             QString(block.level, QLatin1Char('>')) + text.section("\n", 0, 0);
        }
        // Bullets sit at level 1 with numbered steps at level 2 under them. Numbering restarts in
        // each list, giving 1, 2, then 1, 2, 3, then 1, 2.
        QCOMPARE(items, (QStringList{"*>Microsoft Windows", "1.>>Open the Windows Control Panel.",
                                     "2.>>Select \"Administrative Tools\".", "*>Microsoft Windows",
                                     "1.>>Open the \"Performance and Maintenance\" control panel.",
                                     "2.>>Select \"Administrative Tools\".",
                                     "3.>>Restart the system for the changes to take effect.",
                                     "*>Microsoft Windows",
                                     "1.>>Open the \"Administrative Tools\" control panel.",
                                     "2.>>Restart the system for the changes to take effect.",
                                     "*>OpenBSD"}));
        // A link whose text is its own address keeps that as its text. The "patch" link keeps its
        // own word, and both point to the same address.
        QCOMPARE(links, (QStringList{
                            "http://www.openbsd.org/errata32.html#httpd -> "
                            "http://www.openbsd.org/errata32.html#httpd",
                            "patch -> http://www.openbsd.org/errata32.html#httpd"}));
        // Each reference type and value stands on its own line.
        QCOMPARE(etag.references, QString("BID: 6939\nBID: 6943\nCVE: CVE-2003-1418\nXF: 11438"));

        // The test's text as evidence: its paragraphs, its link's address.
        QCOMPARE(etag.evidence.first().detail,
                 QString("Vulnerable URL: https://1.2.3.4/ More info\n\n"
                         "CRAWL TRAFFIC Vulnerable response matched:\n\n"
                         "ATTACK TRAFFIC Vulnerability proven via 1 attack\n\n"
                         "(1) Attack proof: Attack description: Missing HTTP header "
                         "\"Content-Security-Policy\" Vulnerable response matched:"));
    }

    // Formatted text beyond the samples: preformatted paragraphs, tables,
    // links with their own text, nested lists.
    void formattedText_data()
    {
        // The same content serves as both the test's proof and the definition's description. The
        // description is compared as plain text, while the evidence is compared exactly as stored,
        // which shows that evidence is already plain.
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("description"); // as plain text
        QTest::addColumn<QString>("evidence");
        // Leading spaces survive in a preformatted paragraph, and its trailing newline is dropped.
        QTest::newRow("preformatted")
            << "<Paragraph preformat=\"true\">  line one\n    line two\n</Paragraph>"
            << "  line one\n    line two" << "  line one\n    line two";
        // Each table row becomes one line, with its cells joined by " | ".
        QTest::newRow("table")
            << "<Table><TableRow><TableCell>Port</TableCell><TableCell>State</TableCell></TableRow>"
               "<TableRow><TableCell>22</TableCell><TableCell>open</TableCell></TableRow></Table>"
            << "Port | State\n22 | open" << "Port | State\n22 | open";
        // A link with its own text becomes "text (address)" in both fields.
        QTest::newRow("link with its own text")
            << "<Paragraph>See <URLLink LinkURL=\"https://a.example/x\">the advisory</URLLink>.</Paragraph>"
            << "See the advisory (https://a.example/x)." << "See the advisory (https://a.example/x).";
        // A nested ordered list is indented two spaces under its bullet and numbered from 1.
        QTest::newRow("nested lists")
            << "<UnorderedList><ListItem>One<OrderedList><ListItem>a</ListItem><ListItem>b</ListItem>"
               "</OrderedList></ListItem><ListItem>Two</ListItem></UnorderedList>"
            << "\u2022 One\n  1. a\n  2. b\n\u2022 Two" << "\u2022 One\n  1. a\n  2. b\n\u2022 Two";
        // Entities are decoded once. Characters with meaning in other markups must come back
        // literally after the formatted round trip.
        QTest::newRow("markup characters stay text")
            << "<Paragraph>a &lt;b&gt; *c* [d](e) &amp; #f</Paragraph>"
            << "a <b> *c* [d](e) & #f" << "a <b> *c* [d](e) & #f";
    }
    void formattedText()
    {
        QFETCH(QString, content);
        QFETCH(QString, description);
        QFETCH(QString, evidence);
        // One container element wraps the content, so the same block can be placed in the test and
        // in the definition.
        const QString block = "<ContainerBlockElement>" + content + "</ContainerBlockElement>";
        // A "vulnerable-version" status counts as vulnerable. Together with a scored definition,
        // this gives exactly one finding.
        const Read read =
            readBytes(report(node("10.0.0.1", endpoint("80", "tcp", test("v", "vulnerable-version", block))),
                             definition("v", "cvssScore=\"5.0\"",
                                        "<description>" + block + "</description>")));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.findings.size(), 1);
        QCOMPARE(plain(read.findings.first().description), description);
        QCOMPARE(read.findings.first().evidence.first().detail, evidence);
    }

    // Which tests are findings, and the rating and score they get.
    void exportRules_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QStringList>("places");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("vector");
        // This vector is written with parentheses. The expected vector in each row using v2 has
        // none, so the reader strips them.
        const QString v2 = "cvssScore=\"7.5\" cvssVector=\"(AV:N/AC:L/Au:N/C:P/I:P/A:P)\"";
        const QString v3 = "cvssV3Score=\"9.8\" cvssV3Vector=\"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H\"";
        // Test v appears twice: once at node level and once on endpoint 443/tcp with a
        // "vulnerable-potential" status. That yields two findings, one on the bare host and one
        // with the port.
        const QString nodes = node("10.0.0.1", "<tests>" + test("v") + "</tests>" +
                                                   endpoint("443", "tcp", test("v", "vulnerable-potential")));
        const QStringList both{"Title v @ 10.0.0.1", "Title v @ 10.0.0.1 :443/tcp"};
        // A score of 7.5 rates High.
        QTest::newRow("node and endpoint tests, version 2")
            << report(nodes, definition("v", v2)) << both << "High" << "7.5"
            << "AV:N/AC:L/Au:N/C:P/I:P/A:P";
        // When both versions are present, the version 3 score and vector win, and 9.8 rates
        // Critical.
        QTest::newRow("version 3 preferred")
            << report(nodes, definition("v", v2 + " " + v3)) << both << "Critical" << "9.8"
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H";
        // With no score attribute, a severity attribute of 8 gives High. Score and vector stay
        // empty.
        QTest::newRow("no score: NeXpose's severity")
            << report(nodes, definition("v", "severity=\"8\"")) << both << "High" << "" << "";
        QTest::newRow("tests not vulnerable")
            << report(node("10.0.0.1", "<tests>" + test("v", "not-vulnerable") +
                                           test("v", "skipped-version") + test("v", "") + "</tests>"),
                      definition("v", v2))
            << QStringList() << "" << "" << "";
        // Test v has only a definition for w, so it yields nothing.
        QTest::newRow("a test without definition")
            << report(nodes, definition("w", v2)) << QStringList() << "" << "" << "";
        // The definitions found wherever they stand and however the file is
        // written: before the nodes, after a comment that names their
        // element, in Latin-1.
        const QByteArray before =
            QString("<NexposeReport version=\"2.0\"><VulnerabilityDefinitions>" + definition("v", v2) +
                    "</VulnerabilityDefinitions><nodes>" + nodes + "</nodes></NexposeReport>")
                .toUtf8();
        // The result is identical with the definitions ahead of the nodes.
        QTest::newRow("definitions first") << before << both << "High" << "7.5"
                                           << "AV:N/AC:L/Au:N/C:P/I:P/A:P";
        // A comment holding the section's start tag must not be taken for the section itself.
        QTest::newRow("a comment naming the section")
            << report(nodes + "<!-- <VulnerabilityDefinitions> -->", definition("v", v2)) << both
            << "High" << "7.5" << "AV:N/AC:L/Au:N/C:P/I:P/A:P";
        // A complete section inside a comment, with a different title. Each row using it still
        // expects "Title v", so comment content is ignored whether it stands before or after the
        // real section.
        const QString commented =
            "<!-- <VulnerabilityDefinitions><vulnerability id=\"v\" title=\"Title v, withdrawn\"/>"
            "</VulnerabilityDefinitions> -->";
        QTest::newRow("a commented-out section before")
            << report(nodes + commented, definition("v", v2)) << both << "High" << "7.5"
            << "AV:N/AC:L/Au:N/C:P/I:P/A:P";
        QTest::newRow("a commented-out section after")
            << report(nodes, definition("v", v2))
                   .replace("</NexposeReport>", commented.toUtf8() + "</NexposeReport>")
            << both << "High" << "7.5" << "AV:N/AC:L/Au:N/C:P/I:P/A:P";
        // The declaration names a single-byte encoding, and the title is given one byte above
        // 0x7f. The expected title holds the matching character only if the reader honours the
        // declaration.
        QByteArray latin1 = report(nodes, definition("v", v2),
                                   "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>")
                                .replace("Title v", "Titl\xe9 v");
        QTest::newRow("Latin-1") << latin1
                                 << QStringList{"Titl\u00e9 v @ 10.0.0.1", "Titl\u00e9 v @ 10.0.0.1 :443/tcp"}
                                 << "High" << "7.5" << "AV:N/AC:L/Au:N/C:P/I:P/A:P";
    }
    void exportRules()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QStringList, places);
        QFETCH(QString, severity);
        QFETCH(QString, score);
        QFETCH(QString, vector);
        const Read read = readBytes(xml);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(placesOf(read), places);
        QCOMPARE(read.hosts, QStringList{"10.0.0.1"});
        for (const import::Finding &f : read.findings) {
            QCOMPARE(f.severity, severity);
            QCOMPARE(f.score, score);
            QCOMPARE(f.vector, vector);
            QCOMPARE(f.scannerId, QString("v"));
        }
    }

    void simpleXmlInFull()
    {
        if (!haveSamples())
            QSKIP("the NeXpose samples are not there");
        const Read read = readSample("simple.xml");
        const import::Finding f = titled(read, "ntpd-crypto");
        QCOMPARE(f.scanner, QString("nexpose"));
        QCOMPARE(f.scannerId, QString("ntpd-crypto"));
        QCOMPARE(f.hosts, QString("1.1.1.1 :000/udp"));
        // The sample's references give 18 lines, checked at both ends rather than in full.
        QCOMPARE(f.references.split('\n').size(), 18);
        QVERIFY(f.references.startsWith("CVE: CVE-2009-1252\nBID: 35017\nSECUNIA: 35137\n"));
        QVERIFY(f.references.endsWith("\nURL: https://lists.ntp.org/pipermail/announce/2009-May/000062.html"));
        // In this format the evidence is built from the result code, "VV", spelled out with the
        // code in parentheses.
        QCOMPARE(f.evidence.first().detail, QString("Result: vulnerable version (VV)"));
        // This sample gives the finding no description.
        QVERIFY(f.description.isEmpty());
    }

    // Simple XML: a device's own vulnerabilities, and those not found.
    void simpleXmlRules()
    {
        const QByteArray xml =
            "<NeXposeSimpleXML version=\"1.0\"><devices><device address=\"10.0.0.2\">"
            "<vulnerabilities><vulnerability id=\"a\" resultCode=\"VE\"/>"
            "<vulnerability id=\"b\" resultCode=\"NV\"/></vulnerabilities>"
            "<services><service name=\"HTTP\" port=\"80\" protocol=\"tcp\"><vulnerabilities>"
            "<vulnerability id=\"c\" resultCode=\"VP\"><id type=\"url\">https://c.example/</id>"
            "</vulnerability><vulnerability id=\"d\" resultCode=\"SV\"/></vulnerabilities></service>"
            "</services></device><device address=\"10.0.0.3\"/></devices></NeXposeSimpleXML>";
        const Read read = readBytes(xml);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(placesOf(read), (QStringList{"a @ 10.0.0.2", "c @ 10.0.0.2 :80/tcp"}));
        QCOMPARE(read.hosts, (QStringList{"10.0.0.2", "10.0.0.3"}));
        QCOMPARE(read.findings.last().references, QString("URL: https://c.example/"));
    }

    // Files that are not NeXpose reports, or broken ones, are refused with
    // a reason; nothing crashes.
    void hostile_data()
    {
        // An empty message expects no particular words, since every string contains "". Such a row
        // only needs some non-empty reason.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message"); // a piece of the reason
        const QByteArray whole = report(node("10.0.0.1", "<tests>" + test("v") + "</tests>"),
                                        definition("v", "cvssScore=\"5.0\""));
        // Keeps the bytes up to the start of the paragraph plus five, so the file ends in "<Para"
        // inside the nodes.
        QTest::newRow("cut in the nodes") << whole.left(whole.indexOf("<Paragraph>") + 5) << "";
        // The three closing tags at the end take 59 bytes. Dropping 40 leaves the file cut inside
        // the definitions section's closing tag.
        QTest::newRow("cut in the definitions") << whole.left(whole.size() - 40) << "";
        // The length is given explicitly because the bytes include zeros, and construction from a
        // plain char pointer would stop at the first one.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe", 18) << "";
        QTest::newRow("empty") << QByteArray() << "";
        // Three hundred node elements are opened and none is closed.
        QByteArray deep = "<NexposeReport><nodes>";
        for (int i = 0; i < 300; ++i)
            deep += "<node>";
        QTest::newRow("deep nesting") << deep << "";
        // The reason must name the unexpected root element.
        QTest::newRow("wrong root") << QByteArray("<nessus><node/></nessus>") << "<nessus>";
        // With no encoding declaration, these two bytes are not valid UTF-8, so the whole file is
        // refused.
        QTest::newRow("bad bytes in definitions")
            << QByteArray(whole).replace("Title v", "Title \xff\xfe") << "";
    }
    // Every row must fail with a non-empty reason that contains its expected piece.
    void hostile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const Read read = readBytes(bytes);
        QVERIFY(!read.ok);
        QVERIFY(!read.error.isEmpty());
        QVERIFY2(read.error.contains(message), qPrintable(read.error));
    }

    // An export is read twice: a device that cannot go back is refused.
    void deviceThatCannotSeek()
    {
        // The export is complete and valid, so the device is the only thing that can cause a
        // refusal.
        OneWayDevice device(report(node("10.0.0.1", "<tests>" + test("v") + "</tests>"),
                                   definition("v", "cvssScore=\"5.0\"")));
        // The device is passed directly instead of bytes, so the reader meets a source it cannot
        // rewind.
        const Read read = parserstest::readWithHosts(import::readNexpose, device);
        QVERIFY(!read.ok);
        // The reason must say that the file is read twice.
        QVERIFY2(read.error.contains("read twice"), qPrintable(read.error));
    }

    // The Import tab's NeXpose button stages a real export.
    void importTabStagesTheSample()
    {
        if (!haveSamples())
            QSKIP("the NeXpose samples are not there");
        const QString path = samplesDir() + "/nexpose/dd-dns.xml";
        WorkDir dir;
        Scrivane window;
        // Drives the window's import through the radio button with this object name, on the given
        // path.
        importsupport::parseWith(window, "rbImportNexpose", path);
        // Five findings make three listed titles: each title appears once however many places it
        // has.
        QCOMPARE(importsupport::listedTitles(window),
                 (QStringList{"DNS server allows cache snooping",
                              "Nameserver Processes Recursive Queries", "DNS Traffic Amplification"}));
        QStringList entries;
        // Column 0 of each staged row is the title and column 1 its places, one per line. Joining
        // the places with commas lets the tcp and udp places of one title be checked in a single
        // string.
        for (const QStringList &row : importsupport::stagedRows())
            entries << row.at(0) + ":" + row.at(1).trimmed().split('\n').join(",");
        QCOMPARE(entries,
                 (QStringList{"DNS server allows cache snooping:192.168.1.1 :53/tcp,192.168.1.1 :53/udp",
                              "Nameserver Processes Recursive Queries:192.168.1.1 :53/tcp,192.168.1.1 :53/udp",
                              "DNS Traffic Amplification:192.168.1.1 :53/udp"}));
        // The counter shows 3, one per staged title, not the five findings.
        QCOMPARE(importsupport::importCounter(window), QString("| Import: 3"));
    }
};

// Generates main to run TestNexpose. The moc include follows because the Q_OBJECT class is
// declared in this source file.
QTEST_MAIN(TestNexpose)
#include "tst_nexpose.moc"
