// The Qualys reader: the real SCAN and asset data reports of the shared
// samples, the field rules on small reports of both layouts, the glossary of
// an asset data report found wherever it stands, bad input, and a parse
// staged as the window and the command line stage it.
#include "import/parsers/qualys.h"
#include "import/references.h"
#include "import/stagefile.h"
#include "richtext/richtext.h"
#include "store/database.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QSet>
#include <QStringEncoder>
#include <QTest>

using namespace testsupport;

namespace {

using Read = parserstest::HostRead;

// Runs the reader on in-memory XML through the shared helper that also collects the listed hosts;
// every hand-built report below is read this way, so each one is parsed the same way.
Read readBytes(const QByteArray &xml)
{
    return parserstest::readWithHosts(import::readQualys, xml);
}

// Resolves a file in the shared samples folder. The tests take an empty result to mean the samples
// are absent, and skip instead of failing.
QString samplePath(const QString &name)
{
    return parserstest::samplePath("qualys", name);
}

// Reads a sample by its path rather than by its bytes, so the reader gets a device it can reopen
// or rewind.
Read readSample(const QString &name)
{
    return parserstest::readWithHosts(import::readQualys, samplePath(name));
}

// A device that cannot go back to its start, as a pipe.
class OneWayBuffer : public QBuffer
{
public:
    using QBuffer::QBuffer;
    // Refuses every seek except one to the current position. A rewind therefore fails as it would
    // on a pipe, while a no-op seek still succeeds. This lets a test tell a reader that needs two
    // passes from one that reads once.
    bool seek(qint64 pos) override { return pos == this->pos() && QBuffer::seek(pos); }
};

// SCAN layout: hosts of categories of items.
QString scanItem(const QString &element, const QString &qid, const QString &severity,
                 const QString &children)
{
    // The element name fills both the opening and the closing tag, so callers pass VULN, INFO or
    // PRACTICE. For example, ("VULN", "100", "3", "<TITLE>T</TITLE>") gives <VULN number="100"
    // severity="3"><TITLE>T</TITLE></VULN>.
    return QStringLiteral("<%1 number=\"%2\" severity=\"%3\">%4</%1>").arg(element, qid, severity, children);
}

QString cat(const QString &attributes, const QString &items)
{
    // Attributes are spliced in verbatim after value="c". Callers pass a whole attribute text such
    // as port="443" protocol="tcp", or an empty string, and that port then applies to every item
    // in the category.
    return "<CAT value=\"c\" " + attributes + ">" + items + "</CAT>";
}

QByteArray scan(const QString &ips)
{
    // Adds the declaration, document type and header around the hosts so that the reader sees a
    // complete SCAN document; ips is a concatenation of ip() results.
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<!DOCTYPE SCAN SYSTEM \"https://qualysguard.example/scan-1.dtd\">\n"
            "<SCAN value=\"scan/1\"><HEADER><KEY value=\"TITLE\">t</KEY></HEADER>" +
            ips + "</SCAN>")
        .toUtf8();
}

QString ip(const QString &address, const QString &groups)
{
    // Each host gets the same name and OS, so the tests vary only the address and the groups of
    // items inside it.
    return "<IP value=\"" + address + "\" name=\"host\"><OS>Linux</OS>" + groups + "</IP>";
}

// ASSET_DATA_REPORT layout: hosts listing QIDs, then the glossary.
QString vulnInfo(const QString &qid, const QString &type, const QString &more = QString())
{
    // The id carries the same "qid_" prefix as details(), which is what ties a host's entry to its
    // glossary text. Extra children such as PORT, PROTOCOL or RESULT go inside the entry after
    // TYPE.
    return "<VULN_INFO><QID id=\"qid_" + qid + "\">" + qid + "</QID><TYPE>" + type + "</TYPE>" + more +
           "</VULN_INFO>";
}

QString assetHost(const QString &address, const QString &infos)
{
    // The address is the IP element's text, not an attribute as in the SCAN layout, and the
    // vulnerability list sits after the DNS name.
    return "<HOST><IP network_id=\"0\">" + address + "</IP><DNS><![CDATA[name]]></DNS>"
           "<VULN_INFO_LIST>" + infos + "</VULN_INFO_LIST></HOST>";
}

QString details(const QString &qid, const QString &title, const QString &severity,
                const QString &more = QString())
{
    // A glossary entry: the title is wrapped in CDATA, and further children such as scores or
    // texts follow SEVERITY.
    return "<VULN_DETAILS id=\"qid_" + qid + "\"><QID id=\"qid_" + qid + "\">" + qid + "</QID><TITLE><![CDATA[" +
           title + "]]></TITLE><SEVERITY>" + severity + "</SEVERITY>" + more + "</VULN_DETAILS>";
}

// glossaryFirst puts the glossary ahead of the host list, so a reader that expects it after the
// hosts would miss it. The comment after the root element checks that trailing content is
// accepted.
QByteArray assetReport(const QString &hosts, const QString &glossary, bool glossaryFirst = false)
{
    const QString hostList = "<HOST_LIST>" + hosts + "</HOST_LIST>";
    const QString glossaryPart = "<GLOSSARY><VULN_DETAILS_LIST>" + glossary + "</VULN_DETAILS_LIST></GLOSSARY>";
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
            "<!DOCTYPE ASSET_DATA_REPORT SYSTEM \"https://qualysguard.example/asset_data_report.dtd\">\n"
            "<ASSET_DATA_REPORT><HEADER><COMPANY><![CDATA[C]]></COMPANY></HEADER>" +
            (glossaryFirst ? glossaryPart + hostList : hostList + glossaryPart) +
            "<APPENDICES><NO_RESULTS/></APPENDICES></ASSET_DATA_REPORT>\n<!-- Copyright -->\n")
        .toUtf8();
}

// Text fields are compared as plain text, so tests pin down the words and links rather than the
// exact markup the reader produces.
QString plain(const QString &markdown)
{
    return richtext::toPlainText(markdown);
}

QString cveLines(const QString &id)
{
    // The expected reference text for one CVE: its entry line, a newline, then its details. Both
    // come from the same references helpers, so the tests follow their format.
    return references::cveEntry(id) + "\n" + references::cveDetails(id);
}

} // namespace

// QtTest suite: each private slot is a test, and a slot named with _data supplies the rows that
// the slot of the same name reads with QFETCH.
class TestQualys : public QObject
{
    Q_OBJECT

private slots:
    // Every sample reads: its findings, their titles and host entries, and
    // the hosts it lists.
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        // The number of findings read; findings that share a title each count.
        QTest::addColumn<int>("findings");
        QTest::addColumn<int>("titles");
        // Each entry is an address, optionally followed by " :port/protocol".
        QTest::addColumn<QStringList>("entries"); // distinct host entries, sorted
        QTest::addColumn<QStringList>("hosts");
        const QString h157 = "10.0.155.157", h160 = "10.0.155.160";
        // simple.xml gives seven findings with seven different titles, spread over the host itself
        // and its port 80.
        QTest::newRow("scan") << "simple.xml" << 7 << 7 << QStringList{h160, h160 + " :80/tcp"}
                              << QStringList{h160};
        // Fourteen findings but eleven titles, because some issues are reported on both hosts.
        QTest::newRow("scan, two hosts")
            << "two_hosts_common_issue.xml" << 14 << 11
            << QStringList{h157, h157 + " :80/tcp", h160, h160 + " :80/tcp"} << QStringList{h157, h160};
        QTest::newRow("scan, one vulnerability") << "with_ciphers.xml" << 1 << 1
                                                 << QStringList{h160 + " :80/tcp"} << QStringList{h160};
        QTest::newRow("scan, one host-wide vulnerability")
            << "no_result.xml" << 1 << 1 << QStringList{h160} << QStringList{h160};
        QTest::newRow("asset data report") << "simple_asset.xml" << 1 << 1 << QStringList{"10.0.0.1"}
                                           << QStringList{"10.0.0.1"};
    }
    void samples()
    {
        QFETCH(QString, file);
        QFETCH(int, findings);
        QFETCH(int, titles);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, hosts);
        // Skips rather than fails when the shared samples are not installed.
        if (samplePath(file).isEmpty())
            QSKIP("no Qualys samples");
        const Read r = readSample(file);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), findings);
        // Sets are used because findings may repeat a title or a host entry, and the expected
        // counts are of distinct values.
        QSet<QString> seenTitles, seenEntries;
        for (const import::Finding &f : r.findings) {
            seenTitles << f.title;
            seenEntries << f.hosts;
            QCOMPARE(f.scanner, QString("qualys"));
            QVERIFY(!f.scannerId.isEmpty());
            // A "QID " title is what a finding gets when its text is missing from the glossary
            // (see the fields row for QID 300), so real samples must never show one.
            QVERIFY(!f.title.startsWith("QID "));
        }
        QCOMPARE(seenTitles.size(), titles);
        // Sorted because the order of a QSet is not defined.
        QStringList sorted = seenEntries.values();
        sorted.sort();
        QCOMPARE(sorted, entries);
        // Hosts are compared in the order the reader reports them, not sorted.
        QCOMPARE(r.hosts, hosts);
    }

    // One finding of a SCAN, every field.
    void scanFindingInFull()
    {
        if (samplePath("simple.xml").isEmpty())
            QSKIP("no Qualys samples");
        const Read r = readSample("simple.xml");
        QVERIFY2(r.ok, qPrintable(r.error));
        // The finding is looked up by its QID, so the test does not depend on the order of
        // findings.
        const auto it = std::find_if(r.findings.cbegin(), r.findings.cend(), [](const import::Finding &f) {
            return f.scannerId == "86821";
        });
        QVERIFY(it != r.findings.cend());
        const import::Finding &f = *it;
        QCOMPARE(f.title, QString("Apache 1.3 HTTP Server Expect Header Cross-Site Scripting"));
        QCOMPARE(f.severity, QString("Medium"));
        QCOMPARE(f.score, QString("4.3"));
        // The SCAN layout yields no vector here, only the score.
        QCOMPARE(f.vector, QString());
        QCOMPARE(plain(f.description), QString("A vulnerability exists in Apache HTTP Server Versions 1.3.3 "
                                               "to 1.3.34. This issue occurs due to handling of invalid "
                                               "Expect headers."));
        QCOMPARE(plain(f.impact),
                 QString("An attacker can exploit this vulnerability to perform a cross-site scripting attack."));
        // The link of the solution is kept.
        QCOMPARE(plain(f.recommendation),
                 QString("Upgrade to the latest version of Apache, which is available for download from "
                         "the Apache Web site (http://www.apache.org/)."));
        // CVE lines come first, then the vendor link on its own line.
        QCOMPARE(f.references, cveLines("CVE-2006-3918") +
                                   "\nhttp://httpd.apache.org/security/vulnerabilities_13.html");
        QCOMPARE(f.hosts, QString("10.0.155.160 :80/tcp"));
        QCOMPARE(f.additionalInfo, QString());
        QCOMPARE(f.evidence.size(), 1);
        // The result's escaped markup is shown as the scanner saw it.
        const QString evidence = f.evidence.first().detail;
        QVERIFY2(evidence.startsWith("HTTP/1.1 417 Expectation Failed\nDate: Fri, 20 Dec 2011 19:05:57 GMT\n"),
                 qPrintable(evidence));
        QVERIFY(evidence.contains("<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML 2.0//EN\">\n<HTML><HEAD>\n"));
        QVERIFY(evidence.contains("Expect: <script>alert(document.domain)</script>\n"));
        QVERIFY(evidence.endsWith("-CR-"));
        QCOMPARE(f.scanner, QString("qualys"));
        QCOMPARE(f.scannerId, QString("86821"));
    }

    // One finding of an asset data report, its texts from the glossary.
    void assetFindingInFull()
    {
        if (samplePath("simple_asset.xml").isEmpty())
            QSKIP("no Qualys samples");
        const Read r = readSample("simple_asset.xml");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), 1);
        const import::Finding &f = r.findings.first();
        QCOMPARE(f.title, QString("Hidden RPC Services"));
        QCOMPARE(f.severity, QString("Low"));
        // No version 3 score ("-"): the version 2 one.
        QCOMPARE(f.score, QString("5.0"));
        QVERIFY(plain(f.description).startsWith(
            "The Portmapper/Rpcbind listens on port 111 and stores an updated list of registered RPC "
            "services running on the server (RPC name, version and port number). It acts as a \"gateway\" "
            "for clients wanting to connect to any RPC daemon.\n\nWhen the portmapper/rpcbind is removed"));
        QCOMPARE(plain(f.impact), QString("Unauthorized users can build a list of RPC services running on the "
                                          "host. If they discover vulnerable RPC services on the host, they "
                                          "then can exploit them."));
        QVERIFY(plain(f.recommendation).startsWith("Firewalling the portmapper port"));
        QCOMPARE(f.references, QString());
        QCOMPARE(f.hosts, QString("10.0.0.1"));
        QCOMPARE(f.evidence.size(), 1);
        // The result table keeps its tabs and newlines as the scanner wrote them.
        QCOMPARE(f.evidence.first().detail,
                 QString("Package\tInstalled Version\tRequired Version\n"
                         "kernel-debug\t3.10.0-957.27.2.el7.x86_64\t3.10.0-1160.11.1.el7\n"
                         "kernel-debug\t3.10.0-1160.6.1.el7.x86_64\t3.10.0-1160.11.1.el7"));
        QCOMPARE(f.scannerId, QString("11"));
    }

    // The field rules on small reports of both layouts.
    void fields_data()
    {
        QTest::addColumn<QByteArray>("xml"); // one finding
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        auto oneScan = [](const QString &element, const QString &severity, const QString &children,
                          const QString &attributes = QString()) {
            return scan(ip("10.0.0.1", "<VULNS>" +
                                           cat(attributes, scanItem(element, "100", severity,
                                                                    "<TITLE>T</TITLE>" + children)) +
                                           "</VULNS>"));
        };
        auto oneAsset = [](const QString &type, const QString &severity, const QString &detailChildren,
                           const QString &infoChildren = QString()) {
            return assetReport(assetHost("10.0.0.2", vulnInfo("200", type, infoChildren)),
                               details("200", "T", severity, detailChildren));
        };
        // Maps each severity from 5 down to 1 to its word in both layouts, giving ten rows.
        for (const auto &[severity, word] : {std::pair{"5", "Critical"}, {"4", "High"}, {"3", "Medium"},
                                              {"2", "Low"}, {"1", "Info"}}) {
            QTest::addRow("scan severity %s", severity) << oneScan("VULN", severity, "") << "severity" << word;
            QTest::addRow("asset severity %s", severity) << oneAsset("Vuln", severity, "") << "severity" << word;
        }
        // Information gathered reads as Info whatever its rating; here it is rated 4.
        QTest::newRow("information gathered is Info")
            << oneScan("INFO", "4", "") << "severity" << "Info";
        QTest::newRow("asset: information gathered is Info") << oneAsset("Ig", "3", "") << "severity" << "Info";
        // A potential vulnerability keeps its rated severity, and the additional info names it as
        // potential.
        QTest::newRow("potential: rated, and says so")
            << oneScan("PRACTICE", "4", "") << "severity+info" << "High/Potential vulnerability";
        QTest::newRow("asset: potential") << oneAsset("Practice", "3", "") << "severity+info"
                                          << "Medium/Potential vulnerability";
        // A confirmed vulnerability leaves the additional info empty, hence the trailing "/".
        QTest::newRow("confirmed says nothing more") << oneScan("VULN", "3", "") << "severity+info" << "Medium/";
        // When both bases are given, the version 3 base wins: 7.5 rather than 5.
        QTest::newRow("version 3 over version 2")
            << oneScan("VULN", "3", "<CVSS_BASE source=\"service\">5</CVSS_BASE><CVSS3_BASE>7.5</CVSS3_BASE>")
            << "score" << "7.5";
        // In the glossary, the version 3 base (6.1) is used, not its temporal value (5.5) or the
        // version 2 base (4.3).
        QTest::newRow("asset: version 3 over version 2")
            << oneAsset("Vuln", "3",
                        "<CVSS_SCORE><CVSS_BASE>4.3</CVSS_BASE></CVSS_SCORE>"
                        "<CVSS3_SCORE><CVSS3_BASE>6.1</CVSS3_BASE><CVSS3_TEMPORAL>5.5</CVSS3_TEMPORAL></CVSS3_SCORE>")
            << "score" << "6.1";
        QTest::newRow("port and protocol")
            << oneScan("VULN", "3", "", "port=\"443\" protocol=\"tcp\"") << "hosts" << "10.0.0.1 :443/tcp";
        QTest::newRow("no port: the host") << oneScan("VULN", "3", "") << "hosts" << "10.0.0.1";
        // In this layout the port and protocol come from the host's entry, not the glossary.
        QTest::newRow("asset: port and protocol")
            << oneAsset("Vuln", "3", "", "<PORT>53</PORT><PROTOCOL>udp</PROTOCOL>") << "hosts" << "10.0.0.2 :53/udp";
        QTest::newRow("asset: no port") << oneAsset("Vuln", "3", "") << "hosts" << "10.0.0.2";
        // DIAGNOSIS, CONSEQUENCE and SOLUTION fill the description, impact and recommendation.
        QTest::newRow("threat, consequence and solution")
            << oneScan("VULN", "3",
                       "<DIAGNOSIS>The threat.</DIAGNOSIS><CONSEQUENCE>The impact.</CONSEQUENCE>"
                       "<SOLUTION>The fix.</SOLUTION>")
            << "texts" << "The threat.|The impact.|The fix.";
        // A <P> inside CDATA becomes a paragraph break, and a link keeps its address in brackets
        // after its text.
        QTest::newRow("asset: threat, impact and solution")
            << oneAsset("Vuln", "3",
                        "<THREAT><![CDATA[One<P>Two]]></THREAT><IMPACT>The impact.</IMPACT>"
                        "<SOLUTION><![CDATA[See <A HREF=\"https://fix.example/\">the fix</A>.]]></SOLUTION>")
            << "texts" << "One\n\nTwo|The impact.|See the fix (https://fix.example/).";
        // A single newline inside a paragraph is joined into a space; the empty impact and
        // recommendation leave the two trailing bars.
        QTest::newRow("hard-wrapped plain text flows")
            << oneScan("VULN", "3",
                       "<DIAGNOSIS>A description that the scanner wrapped at about sixty\ncolumns "
                       "goes on here.</DIAGNOSIS>")
            << "texts" << "A description that the scanner wrapped at about sixty columns goes on here.||";
        // The expected text lists the CVE lines, then the vendor reference's address, then the
        // bare ID of a vendor reference that has no address. The Bugtraq ID appears nowhere in the
        // expected text.
        QTest::newRow("CVE and vendor references")
            << oneScan("VULN", "3",
                       "<VENDOR_REFERENCE_LIST><VENDOR_REFERENCE><ID>MS17-010</ID><URL>https://v.example/ms17-010"
                       "</URL></VENDOR_REFERENCE><VENDOR_REFERENCE><ID>No address</ID></VENDOR_REFERENCE>"
                       "</VENDOR_REFERENCE_LIST><CVE_ID_LIST><CVE_ID><ID>CVE-2017-0144</ID></CVE_ID>"
                       "</CVE_ID_LIST><BUGTRAQ_ID_LIST><BUGTRAQ_ID><ID>96703</ID></BUGTRAQ_ID></BUGTRAQ_ID_LIST>")
            << "references" << cveLines("CVE-2017-0144") + "\nhttps://v.example/ms17-010\nNo address";
        // A comma-separated cveid attribute gives one block per CVE, in the order written.
        QTest::newRow("CVEs of the attribute")
            << scan(ip("10.0.0.1", "<VULNS>" +
                                       cat("", "<VULN number=\"1\" severity=\"3\" cveid=\"CVE-2020-1,CVE-2020-2\">"
                                               "<TITLE>T</TITLE></VULN>") +
                                       "</VULNS>"))
            << "references" << cveLines("CVE-2020-1") + "\n" + cveLines("CVE-2020-2");
        // Escapes are undone once: &amp;amp; becomes &amp;, not &.
        QTest::newRow("result is the evidence, its escapes undone")
            << oneScan("VULN", "3", "<RESULT><![CDATA[&lt;b&gt; &quot;x&quot; &amp;amp; &#65;]]></RESULT>")
            << "evidence" << "<b> \"x\" &amp; A";
        // QID 300 has no glossary entry, so its title falls back to "QID 300" and its severity to
        // Info.
        QTest::newRow("asset: a QID the glossary lacks")
            << assetReport(assetHost("10.0.0.2", vulnInfo("300", "Vuln")), details("200", "T", "3"))
            << "title+severity" << "QID 300/Info";
    }
    void fields()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Read r = readBytes(xml);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), 1);
        const import::Finding &f = r.findings.first();
        // Picks the compared value by the row's field name. An unknown name would yield an empty
        // string, which no row expects.
        const QHash<QString, QString> values{
            {"severity", f.severity},
            {"severity+info", f.severity + "/" + f.additionalInfo},
            {"title+severity", f.title + "/" + f.severity},
            {"score", f.score},
            {"hosts", f.hosts},
            {"texts", plain(f.description) + "|" + plain(f.impact) + "|" + plain(f.recommendation)},
            {"references", f.references},
            {"evidence", f.evidence.isEmpty() ? QString() : f.evidence.first().detail},
        };
        QCOMPARE(values.value(field), expected);
    }

    // The glossary of an asset data report is found by its markup: neither
    // its name inside texts, comments or attribute values nor a glossary
    // before the hosts misleads it, and a file its quick look cannot follow
    // (another encoding, a document type with declarations) is parsed.
    void glossaryWhereverItStands_data()
    {
        QTest::addColumn<QByteArray>("xml");
        // Glossary tags placed where a text scan could take them for markup: inside CDATA, inside
        // a comment and inside a processing instruction.
        const QString decoys = vulnInfo("200", "Vuln",
                                        "<RESULT><![CDATA[</HOST_LIST><GLOSSARY> <!-- ]]></RESULT>") +
                               "<!-- <GLOSSARY> --><?pi <GLOSSARY>?>";
        // The second host has a ">" inside an attribute value and no vulnerability list, so it
        // adds a host but no finding.
        const QByteArray plainReport = assetReport(
            assetHost("10.0.0.2", decoys) + "<HOST note=\"a > b\"><IP>10.0.0.3</IP></HOST>",
            details("200", "Right", "4"));
        QTest::newRow("decoys") << plainReport;
        QTest::newRow("glossary first")
            << assetReport(assetHost("10.0.0.2", vulnInfo("200", "Vuln")) + "<HOST><IP>10.0.0.3</IP></HOST>",
                           details("200", "Right", "4"), true);
        // An internal subset turns the document type into one with declarations.
        QByteArray withSubset = plainReport;
        withSubset.replace("asset_data_report.dtd\">", "asset_data_report.dtd\" [<!ELEMENT X ANY>]>");
        QTest::newRow("document type with declarations") << withSubset;
        // Re-encodes the whole report as UTF-16 little endian with a byte order mark, after
        // changing the declaration so that it names that encoding.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QByteArray wide = plainReport;
        wide.replace("encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
        QTest::newRow("UTF-16") << QByteArray(utf16.encode(QString::fromUtf8(wide)));
        // Bytes enough that the glossary lies many blocks into the file.
        QString many;
        // 3000 entries of more than 200 bytes each put the glossary more than 600,000 bytes into
        // the file. These entries use QID 999, which the glossary lacks, but only the first
        // finding is checked.
        for (int i = 0; i < 3000; ++i)
            many += vulnInfo("999", "Vuln", "<RESULT><![CDATA[" + QString(200, QLatin1Char('x')) + "]]></RESULT>");
        QTest::newRow("far into the file")
            << assetReport(assetHost("10.0.0.2", decoys) + assetHost("10.0.0.3", many) +
                               "<HOST><IP>10.0.0.3</IP></HOST>",
                           details("200", "Right", "4"));
    }
    void glossaryWhereverItStands()
    {
        QFETCH(QByteArray, xml);
        const Read r = readBytes(xml);
        QVERIFY2(r.ok, qPrintable(r.error));
        QVERIFY(!r.findings.isEmpty());
        const import::Finding &f = r.findings.first();
        QCOMPARE(f.title + "/" + f.severity + "@" + f.hosts, QString("Right/High@10.0.0.2"));
        // Hosts keep document order, including the one that has no findings.
        QCOMPARE(r.hosts.first(), QString("10.0.0.2"));
        QCOMPARE(r.hosts.last(), QString("10.0.0.3"));
    }

    // An asset data report on a device that cannot go back is refused with
    // the reason; a SCAN, read once, reads.
    void readTwiceOrRefuse()
    {
        // An asset data report needs a second pass for its glossary, so on a one-way device the
        // reader must fail with a message containing "read twice".
        QByteArray asset = assetReport(assetHost("10.0.0.2", vulnInfo("200", "Vuln")), details("200", "T", "3"));
        OneWayBuffer oneWay(&asset);
        oneWay.open(QIODevice::ReadOnly);
        const Read refused = parserstest::readWithHosts(import::readQualys, oneWay);
        QVERIFY(!refused.ok);
        QVERIFY2(refused.error.contains("read twice"), qPrintable(refused.error));

        // A SCAN is read in a single pass, so the same kind of device works.
        QByteArray scanned = scan(ip("10.0.0.1", "<VULNS>" + cat("", scanItem("VULN", "1", "3", "<TITLE>T</TITLE>")) +
                                                     "</VULNS>"));
        OneWayBuffer once(&scanned);
        once.open(QIODevice::ReadOnly);
        const Read read = parserstest::readWithHosts(import::readQualys, once);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.findings.size(), 1);
    }

    // Input that is no report reads as false with the reason, and no crash.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // a part of the error
        const QByteArray goodScan =
            scan(ip("10.0.0.1", "<VULNS>" + cat("", scanItem("VULN", "1", "3", "<TITLE>T</TITLE>")) + "</VULNS>"));
        const QByteArray goodAsset =
            assetReport(assetHost("10.0.0.2", vulnInfo("200", "Vuln")), details("200", "T", "3"));
        // Dropping the last 30 bytes loses the closing tags, so the parse must fail with an error
        // that names a line.
        QTest::newRow("truncated scan") << goodScan.left(goodScan.size() - 30) << "line";
        // Cut just before the end of the host list, so the glossary is missing entirely.
        QTest::newRow("asset report cut in its hosts")
            << goodAsset.left(goodAsset.indexOf("</HOST_LIST>")) << "line";
        // Cut inside the first glossary entry.
        QTest::newRow("asset report cut in its glossary")
            << goodAsset.left(goodAsset.indexOf("</VULN_DETAILS>")) << "line";
        // The length is given explicitly because the bytes contain zeros, which would end a
        // C-string length count early.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12) << "line";
        QTest::newRow("empty") << QByteArray() << "line 1";
        // 5000 nested elements that are never closed; the row only needs an error naming a line
        // and a return from the reader.
        QByteArray deep = "<SCAN>";
        for (int i = 0; i < 5000; ++i)
            deep += "<a>";
        QTest::newRow("deep nesting") << deep << "line";
        QByteArray deepAsset = "<ASSET_DATA_REPORT><HOST_LIST>";
        for (int i = 0; i < 5000; ++i)
            deepAsset += "<a>";
        QTest::newRow("deep nesting in an asset report") << deepAsset << "line";
        // A root of neither layout; the error must contain "report", compared without regard to
        // case.
        QTest::newRow("another format's root")
            << QByteArray("<report><report><results/></report></report>") << "report";
    }
    void badInput()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const Read r = readBytes(content);
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(message, Qt::CaseInsensitive), qPrintable(r.error));
    }

    // An asset data report cut anywhere before its end reads as false,
    // whichever part of the quick look at its markup the cut falls in.
    void cutAnywhere()
    {
        // The report holds a "]]" inside CDATA that does not end it, a comment, a processing
        // instruction, and a single-quoted attribute containing ">". Every one of these is a place
        // where a cut can stop the quick look mid-construct.
        const QByteArray whole = assetReport(
            assetHost("10.0.0.2", vulnInfo("200", "Vuln", "<RESULT><![CDATA[a ]] b]]></RESULT><!-- c -->")) +
                "<?pi x?><HOST note='a > b'/>",
            details("200", "T", "3"));
        // 20 is the length of "</ASSET_DATA_REPORT>", so end is the offset just past the root's
        // closing tag. Cuts therefore cover every prefix up to the one missing only its final ">",
        // while the trailing comment is never needed.
        const qsizetype end = whole.indexOf("</ASSET_DATA_REPORT>") + 20;
        // Every prefix from zero bytes up must fail with a non-empty error, and the failing size
        // is printed.
        for (qsizetype size = 0; size < end; ++size) {
            const Read r = readBytes(whole.left(size));
            QVERIFY2(!r.ok && !r.error.isEmpty(), qPrintable(QString::number(size)));
        }
        // The whole document reads, so every failure above comes from the cut itself.
        QVERIFY(readBytes(whole).ok);
    }

    // A real scan staged as the Import tab and the command line stage it:
    // one row per title, every host entry, both hosts scanned.
    void staged()
    {
        const QString sample = samplePath("two_hosts_common_issue.xml");
        if (sample.isEmpty())
            QSKIP("no Qualys samples");
        WorkDir dir;
        // A new database is created before staging, which stores into it by file name.
        store::createNewDatabase("issues.db");
        QStringList titles;
        const import::ParseResult result =
            import::stageFile(import::FileType::Qualys, sample, "issues.db", titles);
        // Compared as ints so that a mismatch prints numbers.
        QCOMPARE(int(result.status), int(import::ParseStatus::Done));
        QVERIFY(result.stored);
        // Eleven titles and fourteen host entries, matching the samples row for this file.
        QCOMPARE(result.titles, 11);
        QCOMPARE(result.hosts, 14);
        QCOMPARE(result.scannedHosts, (QSet<QString>{"10.0.155.157", "10.0.155.160"}));
        // The titles list is filled by stageFile as a side output.
        QVERIFY(titles.contains("TCP Sequence Number Approximation Based Denial of Service"));
        const QList<QStringList> rows =
            queryRows("issues.db", "SELECT affips FROM import WHERE title = "
                                   "'TCP Sequence Number Approximation Based Denial of Service'");
        // The issue common to both hosts is stored as one row, with the two addresses joined by a
        // newline.
        QCOMPARE(rows, (QList<QStringList>{{"10.0.155.157\n10.0.155.160"}}));
    }
};

// Generates main for this suite. The moc include is needed because a Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestQualys)
#include "tst_qualys.moc"
