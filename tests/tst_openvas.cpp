// The Greenbone/OpenVAS reader: the real reports of the shared samples,
// the field rules on small reports, false positives, the hosts a report
// lists, bad input, and a parse through the window.
#include "app/scrivane.h"
#include "import/parsers/openvas.h"
#include "import/references.h"
#include "richtext/richtext.h"
#include "support/importsupport.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QListWidget>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;

namespace {

using Read = parserstest::HostRead;

// Feeds the XML bytes to the Greenbone/OpenVAS reader through the shared helper, which returns ok,
// the error, the findings and the listed hosts.
Read readBytes(const QByteArray &xml)
{
    return parserstest::readWithHosts(import::readOpenVas, xml);
}

// Reads one named file of the shared openvas samples from its path.
Read readSample(const QString &name)
{
    return parserstest::readWithHosts(import::readOpenVas,
                                      parserstest::samplePath("openvas", name));
}

// One result with the given NVT children and result children (raw XML).
QString result(const QString &host, const QString &port, const QString &nvt,
               const QString &rest = QString(), const QString &oid = "1.3.6.1.4.1.25623.1.0.1")
{
    // For example, result("h", "80/tcp", "<name>N</name>") gives <result
    // id="r"><host>h</host><port>80/tcp</port><nvt
    // oid="1.3.6.1.4.1.25623.1.0.1"><name>N</name></nvt></result>. The arguments go in unescaped,
    // so host may itself carry child elements and rest adds children after the NVT.
    return QStringLiteral("<result id=\"r\"><host>%1</host><port>%2</port><nvt oid=\"%3\">%4</nvt>%5"
                          "</result>")
        .arg(host, port, oid, nvt, rest);
}

QByteArray report(const QString &results, const QString &afterResults = QString())
{
    // The results are wrapped in a report nested inside a report. afterResults goes inside the
    // inner report, after the results element.
    return QStringLiteral("<report id=\"a\"><report id=\"a\"><results>%1</results>%2</report></report>")
        .arg(results, afterResults)
        .toUtf8();
}

QString plain(const QString &markdown)
{
    // Converts the rich text to plain text, so the comparisons ignore markup and bullets become
    // plain characters.
    return richtext::toPlainText(markdown);
}

} // namespace

class TestOpenVas : public QObject
{
    Q_OBJECT

private slots:
    // init runs before every test. failOnWarning fails the test on any warning matching "No
    // matching signal", which Qt emits when a slot named by the on_<object>_<signal> pattern finds
    // no such signal.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Every sample reads, with its findings on their host entries and the
    // hosts the report lists.
    void samples_data()
    {
        // Each entry is the title and host entry joined by "@" with no spaces. The list comparison
        // also checks the order.
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("entries"); // title @ host entry, in file order
        QTest::addColumn<QStringList>("hosts");
        const QString etag = "Apache Web Server ETag Header Information Disclosure Weakness";
        const QString ciphers = "Check for SSL Weak Ciphers";
        // A report with no results still reads as ok, with no findings and no hosts.
        QTest::newRow("no results") << "dd-no_vuln.xml" << QStringList() << QStringList();
        // A host entry with no port part is the bare address.
        QTest::newRow("one result on the host itself")
            << "dd-one_vuln.xml"
            << QStringList{"Mozilla Firefox Security Update (mfsa_2023-32_2023-36) - Windows@10.0.101.2"}
            << QStringList{"10.0.101.2"};
        QTest::newRow("current layout")
            << "dd-report_detail_v2.xml"
            << QStringList{"Microsoft Windows Multiple Vulnerabilities (KB5062557)@10.99.99.99 :42/tcp"}
            << QStringList{"10.99.99.99"};
        QTest::newRow("named port") << "report_v24.xml" << QStringList{etag + "@188.111.11.85 :80/tcp"}
                                    << QStringList{"188.111.11.85"};
        QTest::newRow("a result as the root")
            << "result2.xml" << QStringList{etag + "@188.111.11.85 :80/tcp"} << QStringList{"188.111.11.85"};
        // The weak-ciphers NVT yields two findings, one on 443 and one on 1443. The window test
        // below shows them merged into one row.
        QTest::newRow("version 7, one NVT on two ports")
            << "report_v7.xml"
            << QStringList{"OpenSSL CCS Man in the Middle Security Bypass Vulnerability@10.10.10.10 :1443/tcp",
                           "Apache Tomcat 'Transfer-Encoding' Information Disclosure and Denial Of "
                           "Service Vulnerabilities@10.10.10.10 :8443/tcp",
                           "SSL Certification Expired@10.10.10.10 :3390/tcp",
                           ciphers + "@10.10.10.10 :443/tcp", ciphers + "@10.10.10.10 :1443/tcp",
                           "Apache Tomcat 'sort' and 'orderBy' Parameters Cross Site Scripting "
                           "Vulnerabilities@10.10.10.10 :8443/tcp"}
            << QStringList{"10.10.10.10"};
    }
    void samples()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, entries);
        QFETCH(QStringList, hosts);
        if (parserstest::sampleFiles("openvas").isEmpty())
            QSKIP("no Greenbone/OpenVAS samples");
        const Read r = readSample(file);
        QVERIFY2(r.ok, qPrintable(r.error));
        QStringList seen;
        for (const import::Finding &f : r.findings) {
            seen << f.title + "@" + f.hosts;
            QCOMPARE(f.scanner, QString("openvas"));
            // Every scannerId must start with the same OID prefix that the result() helper's
            // default OID uses.
            QVERIFY(f.scannerId.startsWith("1.3.6.1.4.1.25623."));
            QVERIFY(!f.falsePositive);
        }
        // Comparing the lists, not sets, requires the findings to come out in the file's order.
        QCOMPARE(seen, entries);
        // The hosts are compared as an ordered list, so their order counts here too.
        QCOMPARE(r.hosts, hosts);
    }

    // One finding of a current report, every field.
    void oneFindingInFull()
    {
        if (parserstest::sampleFiles("openvas").isEmpty())
            QSKIP("no Greenbone/OpenVAS samples");
        const Read r = readSample("dd-report_detail_v2.xml");
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), 1);
        const import::Finding &f = r.findings.first();
        QCOMPARE(f.title, QString("Microsoft Windows Multiple Vulnerabilities (KB5062557)"));
        QCOMPARE(f.severity, QString("High"));
        QCOMPARE(f.score, QString("9.8"));
        QCOMPARE(f.vector, QString("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"));
        // The summary (its wrapped line joined); the insight is empty.
        QCOMPARE(plain(f.description),
                 QString("This host is missing an important security update according to "
                         "Microsoft KB5062557"));
        QCOMPARE(plain(f.impact),
                 QString("Successful exploitation allows an attacker to elevate privileges, execute "
                         "arbitrary commands, disclose information, bypass security restrictions, "
                         "conduct spoofing and denial of service attacks."));
        QCOMPARE(plain(f.recommendation),
                 QString("The vendor has released updates. Please see the references for more "
                         "information."));
        const QStringList refs = f.references.split('\n');
        // 93 CVEs (two links each), the vendor's page, then the CERT advisories.
        QCOMPARE(refs.size(), 2 * 93 + 1 + 5);
        QCOMPARE(refs.at(0), references::cveEntry("CVE-2025-49659"));
        QCOMPARE(refs.at(1), references::cveDetails("CVE-2025-49659"));
        // mid() takes the last six lines: the vendor page, then the five CERT advisories in file
        // order.
        QCOMPARE(refs.mid(refs.size() - 6),
                 (QStringList{"https://support.microsoft.com/en-us/help/5062557", "WID-SEC-2025-1850",
                              "WID-SEC-2025-1790", "WID-SEC-2025-1495", "DFN-CERT-2025-2181",
                              "DFN-CERT-2025-1825"}));
        QCOMPARE(f.hosts, QString("10.99.99.99 :42/tcp"));
        QCOMPARE(f.evidence.size(), 1);
        // The evidence host is empty, since the finding's host entry already names the address.
        QCOMPARE(f.evidence.first().host, QString());
        // The result's description keeps its internal alignment spaces, including the double space
        // after "range:".
        QCOMPARE(f.evidence.first().detail,
                 QString("Vulnerable range:  10.0.17763.0 - 10.0.17763.7557\n"
                         "File checked:      C:\\Windows\\system32\\Ntoskrnl.exe\n"
                         "File version:      10.0.17763.7434"));
        QCOMPARE(f.scanner, QString("openvas"));
        QCOMPARE(f.scannerId, QString("1.3.6.1.4.1.25623.1.0.836484"));
        QVERIFY(!f.falsePositive);
    }

    // What a result's parts make of the finding.
    void fields_data()
    {
        // field picks one entry from the table built in fields(), and expected is its value.
        QTest::addColumn<QString>("xml"); // one result
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");

        const QString v2 = "AV:N/AC:M/Au:N/C:P/I:N/A:N";
        // The threat Log becomes Info even though the severity is 0.0.
        QTest::newRow("threat Log is Info")
            << result("h", "general/tcp", "<name>N</name>", "<threat>Log</threat><severity>0.0</severity>")
            << "severity" << "Info";
        // When a threat is given, it wins over the score: 9.8 alone would rate higher than Medium.
        QTest::newRow("threat kept over the score")
            << result("h", "80/tcp", "<name>N</name>", "<threat>Medium</threat><severity>9.8</severity>")
            << "severity" << "Medium";
        // With no threat, the 7.5 score rates the finding High.
        QTest::newRow("no threat: rated by its score")
            << result("h", "80/tcp", "<name>N</name><tags>cvss_base_vector=" + v2 + "</tags>",
                      "<severity>7.5</severity>")
            << "severity" << "High";
        // With no severity element in the result, the score comes from the NVT's cvss_base.
        QTest::newRow("no severity: the NVT's base score")
            << result("h", "80/tcp", "<name>N</name><cvss_base>4.3</cvss_base>", "<threat>Medium</threat>")
            << "score" << "4.3";
        // The tags split into key=value parts, and cvss_base_vector gives the vector.
        QTest::newRow("vector from the tag")
            << result("h", "80/tcp", "<name>N</name><tags>summary=S|cvss_base_vector=" + v2 + "</tags>")
            << "vector" << v2;
        // For a named port, the number and protocol come from the parentheses: "https (443/tcp)"
        // gives ":443/tcp".
        QTest::newRow("named port") << result("10.0.0.1", "https (443/tcp)", "<name>N</name>") << "hosts"
                                    << "10.0.0.1 :443/tcp";
        // general/icmp has no port, so the entry is the address alone.
        QTest::newRow("general/icmp is the host")
            << result("10.0.0.1", "general/icmp", "<name>N</name>") << "hosts" << "10.0.0.1";
        // Only the host element's own text, the address, is kept. The nested asset and hostname
        // elements are dropped.
        QTest::newRow("host name inside host is left out")
            << result("10.0.0.1<asset asset_id=\"x\"/><hostname>web</hostname>", "22/tcp", "<name>N</name>")
            << "hosts" << "10.0.0.1 :22/tcp";
        // A '|' inside a value, as in "a|b", stays, while "|insight=" and "|impact=" start new
        // parts. Wrapped lines join with one space, "- " items become bullets, summary and insight
        // join with a blank line, and impact stays out of the description.
        QTest::newRow("summary and insight, a '|' inside a value")
            << result("h", "80/tcp",
                      "<name>N</name><tags>summary=A value may hold a pipe of its own, a|b, and it is\n"
                      "  kept.|insight=Why it happens, written on more than one line\n"
                      "  of the tag, as the scanner wraps it:\n\n  - first\n\n  - second|impact=Bad.</tags>")
            << "description"
            << "A value may hold a pipe of its own, a|b, and it is kept.\n\nWhy it happens, written "
               "on more than one line of the tag, as the scanner wraps it:\n\n• first\n\n• second";
        // The newline and indentation become one space, and the x=y part after '|' is not taken
        // into the impact.
        QTest::newRow("impact, lines broken anywhere")
            << result("h", "80/tcp", "<name>N</name><tags>impact=Bad\n  things.|x=y</tags>") << "impact"
            << "Bad things.";
        // When both exist, the solution element wins over the solution tag.
        QTest::newRow("solution element over the tag")
            << result("h", "80/tcp",
                      "<name>N</name><tags>solution=From the tag.</tags><solution type=\"VendorFix\">"
                      "From the element.</solution>")
            << "recommendation" << "From the element.";
        QTest::newRow("solution tag") << result("h", "80/tcp", "<name>N</name><tags>solution=Patch.</tags>")
                                      << "recommendation" << "Patch.";
        // The escaped HTML in the tag is read as markup: <br> becomes a line break and <b> leaves
        // only its text in the plain form.
        QTest::newRow("HTML text")
            << result("h", "80/tcp", "<name>N</name><tags>summary=One&lt;br&gt;Two &lt;b&gt;bold&lt;/b&gt;</tags>")
            << "description" << "One\nTwo bold";
        // Each CVE gives two links. Only the URL: entries of xref are kept, the repeated one once,
        // and OSVDB is left out. The bid gives no line, and the cert_ref id comes last.
        QTest::newRow("older references: cve, xref and cert")
            << result("h", "80/tcp",
                      "<name>N</name><cve>CVE-2010-2227, CVE-2010-1157</cve><bid>41544</bid>"
                      "<xref>URL:http://a.example/1, OSVDB:1, URL:http://a.example/1, URL:http://b.example/</xref>"
                      "<cert><cert_ref id=\"DFN-CERT-2012-1832\" type=\"DFN-CERT\"/></cert>")
            << "references"
            << QStringList{references::cveEntry("CVE-2010-2227"), references::cveDetails("CVE-2010-2227"),
                           references::cveEntry("CVE-2010-1157"), references::cveDetails("CVE-2010-1157"),
                           "http://a.example/1", "http://b.example/", "DFN-CERT-2012-1832"}
                   .join('\n');
        // NOCVE and NOXREF add no references.
        QTest::newRow("no references") << result("h", "80/tcp",
                                                 "<name>N</name><cve>NOCVE</cve><xref>NOXREF</xref>")
                                       << "references" << "";
        // The result's description becomes the evidence, with its leading and trailing newlines
        // trimmed.
        QTest::newRow("result description is the evidence")
            << result("h", "80/tcp", "<name>N</name>", "<description>\nInode: 1050855\nSize: 177\n</description>")
            << "evidence" << "Inode: 1050855\nSize: 177";
        // An NVT with no name falls back to the name of the result.
        QTest::newRow("no name in the NVT: the result's")
            << "<result><name>Result name</name><host>h</host><port>80/tcp</port><nvt oid=\"1\"/></result>"
            << "title" << "Result name";
    }
    void fields()
    {
        QFETCH(QString, xml);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Read r = readBytes(report(xml));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), 1);
        const import::Finding &f = r.findings.first();
        // Description, impact and recommendation are compared as plain text. Evidence is the first
        // detail, or empty when there is none.
        const QHash<QString, QString> values{
            {"title", f.title},
            {"severity", f.severity},
            {"score", f.score},
            {"vector", f.vector},
            {"hosts", f.hosts},
            {"description", plain(f.description)},
            {"impact", plain(f.impact)},
            {"recommendation", plain(f.recommendation)},
            {"references", f.references},
            {"evidence", f.evidence.isEmpty() ? QString() : f.evidence.first().detail},
        };
        // value() returns an empty string for a field missing from the table, so a misspelled
        // field compares against empty.
        QCOMPARE(values.value(field), expected);
    }

    // What the scanner or the tester marked a false positive is handed on
    // marked so (counted, not staged); an override that is not active is not.
    void falsePositives_data()
    {
        QTest::addColumn<QString>("rest"); // the result's children after the NVT
        QTest::addColumn<bool>("falsePositive");
        // Wraps the given children in one override of NVT "1" inside an overrides element, as the
        // result's later children.
        auto override = [](const QString &children) {
            return "<overrides><override id=\"o\"><nvt oid=\"1\"/>" + children + "</override></overrides>";
        };
        // The result's own threat False Positive marks the finding, whatever original_threat says.
        QTest::newRow("threat") << "<threat>False Positive</threat><original_threat>High</original_threat>"
                                << true;
        QTest::newRow("override's new threat")
            << "<threat>High</threat>" + override("<threat>High</threat><new_threat>False Positive</new_threat>")
            << true;
        // An override's new_severity of -1.0 marks the finding a false positive even without a
        // new_threat.
        QTest::newRow("override's new severity")
            << "<threat>High</threat>" + override("<new_severity>-1.0</new_severity>") << true;
        // The override says False Positive, but active 0 keeps it from marking the finding.
        QTest::newRow("inactive override")
            << "<threat>High</threat>" + override("<new_threat>False Positive</new_threat><active>0</active>")
            << false;
        // An override to another rating leaves the finding unmarked.
        QTest::newRow("override to another rating")
            << "<threat>High</threat>" + override("<new_threat>Low</new_threat><new_severity>2.0</new_severity>")
            << false;
        // An empty overrides element changes nothing.
        QTest::newRow("plain result") << "<threat>High</threat><overrides/>" << false;
    }
    void falsePositives()
    {
        QFETCH(QString, rest);
        QFETCH(bool, falsePositive);
        const Read r = readBytes(report(result("10.0.0.1", "80/tcp", "<name>N</name>", rest)));
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), 1);
        QCOMPARE(r.findings.first().falsePositive, falsePositive);
    }

    // The hosts of the report's host elements are listed, with or without
    // results; the hosts of its port list and scan settings are not.
    void listedHosts()
    {
        const QByteArray xml =
            "<get_reports_response status=\"200\" status_text=\"OK\"><report id=\"a\"><report id=\"a\">"
            "<ports><port>22/tcp<host>10.9.9.9</host></port></ports>"
            "<scan><task><slave><host>10.8.8.8</host></slave></task></scan>"
            "<results>" +
            result("10.0.0.1", "22/tcp", "<name>N</name>").toUtf8() +
            "</results>"
            "<host><ip>10.0.0.1</ip><detail><name>hostname</name></detail></host>"
            "<host><ip>10.0.0.2</ip></host>"
            "</report></report></get_reports_response>";
        const Read r = readBytes(xml);
        QVERIFY2(r.ok, qPrintable(r.error));
        QCOMPARE(r.findings.size(), 1);
        // The listed order follows the host elements of the report.
        QCOMPARE(r.hosts, (QStringList{"10.0.0.1", "10.0.0.2"}));
    }

    // Input that is no report reads as false with the reason, and no crash.
    void badInput_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message"); // a part of the error
        const QByteArray good = report(result("10.0.0.1", "80/tcp", "<name>N</name>"));
        // Dropping the last 20 bytes removes the closing tags, so the XML ends early.
        QTest::newRow("truncated") << good.left(good.size() - 20) << "line";
        // The explicit length of 12 keeps the bytes after the embedded NULs, which the literal
        // alone would cut off.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\xff\xfe", 12) << "line";
        QTest::newRow("empty") << QByteArray() << "line 1";
        // 5000 unclosed <a> elements test that very deep nesting is refused with a reason instead
        // of crashing.
        QByteArray deep = "<report>";
        for (int i = 0; i < 5000; ++i)
            deep += "<a>";
        QTest::newRow("deep nesting") << deep << "line";
        // A root element of another format is refused, and the error names that element.
        QTest::newRow("another format's root")
            << QByteArray("<NessusClientData_v2><Report/></NessusClientData_v2>") << "NessusClientData_v2";
        // An error response is refused with its status_text carried into the error.
        QTest::newRow("an error response")
            << QByteArray("<get_reports_response status=\"404\" status_text=\"Failed to find report\"/>")
            << "Failed to find report";
    }
    void badInput()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        const Read r = readBytes(content);
        QVERIFY(!r.ok);
        // The expected message is only a part of the error, matched regardless of case.
        QVERIFY2(r.error.contains(message, Qt::CaseInsensitive), qPrintable(r.error));
    }

    // The format's button on the Import tab stages a real report.
    void throughTheWindow()
    {
        if (parserstest::sampleFiles("openvas").isEmpty())
            QSKIP("no Greenbone/OpenVAS samples");
        WorkDir dir;
        Scrivane window;
        // The reader is chosen by the name of the Import tab's radio button.
        importsupport::parseWith(window, "rbImportOpenvas",
                                 parserstest::samplePath("openvas", "report_v7.xml"));
        QStringList titles = importsupport::listedTitles(window);
        titles.sort();
        QCOMPARE(titles,
                 (QStringList{"Apache Tomcat 'Transfer-Encoding' Information Disclosure and Denial Of "
                              "Service Vulnerabilities",
                              "Apache Tomcat 'sort' and 'orderBy' Parameters Cross Site Scripting "
                              "Vulnerabilities",
                              "Check for SSL Weak Ciphers",
                              "OpenSSL CCS Man in the Middle Security Bypass Vulnerability",
                              "SSL Certification Expired"}));
        // The NVT found on two ports is one row with both host entries.
        for (const QStringList &row : importsupport::stagedRows()) {
            // value() returns an empty string on a short row, where at() would fail. The two
            // entries come in file order, 443 before 1443.
            if (row.value(0) == "Check for SSL Weak Ciphers")
                QCOMPARE(row.value(1), QString("10.10.10.10 :443/tcp\n10.10.10.10 :1443/tcp"));
        }
    }
};

// QTEST_MAIN generates main(), and the moc include builds the meta-object of the class declared in
// this file.
QTEST_MAIN(TestOpenVas)
#include "tst_openvas.moc"
