// The Acunetix reader: the real export, the field rules on small exports,
// false positives left out of staging, and hostile files.
#include "import/formats.h"
#include "import/parsers/acunetix.h"
#include "import/stagefile.h"
#include "richtext/richtext.h"
#include "support/importsupport.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QRegularExpression>
#include <QTest>

using namespace testsupport;

namespace {

using Read = parserstest::HostRead;

Read readBytes(const QByteArray &bytes)
{
    // Runs the Acunetix reader over in-memory bytes, answering findings, hosts, ok and error
    // together in one Read.
    return parserstest::readWithHosts(import::readAcunetix, bytes);
}

QString samplePath()
{
    // The first Acunetix sample file, or an empty path when none ships, which the sample tests use
    // to skip.
    const QStringList files = parserstest::sampleFiles(QStringLiteral("acunetix"));
    return files.isEmpty() ? QString() : files.first();
}

Read readSample()
{
    return parserstest::readWithHosts(import::readAcunetix, samplePath());
}

// One report item from the given children.
QString item(const QString &name, const QString &children)
{
    // The name is wrapped in CDATA so markup characters in it are read as text, while `children`
    // goes into the item as raw XML.
    return "<ReportItem id=\"1\" color=\"orange\"><Name><![CDATA[" + name + "]]></Name>" + children +
           "</ReportItem>";
}

QByteArray scanGroup(const QString &startUrl, const QString &items, const QString &crawler = {})
{
    // A null start URL leaves out the StartURL element entirely, unlike an empty one; the crawler
    // row of hostEntries depends on this.
    const QString start = startUrl.isNull() ? QString() : "<StartURL><![CDATA[" + startUrl + "]]></StartURL>";
    return ("<?xml version=\"1.0\"?><ScanGroup ExportedOn=\"x\"><Scan><Name>n</Name>" + start +
            crawler + "<ReportItems>" + items + "</ReportItems></Scan></ScanGroup>")
        .toUtf8();
}

import::Finding titled(const Read &read, const QString &title)
{
    // The first finding with the title, or a default-constructed Finding when none matches, so the
    // comparisons that follow fail on empty fields instead of crashing.
    for (const import::Finding &f : read.findings) {
        if (f.title == title)
            return f;
    }
    return {};
}

} // namespace

class TestAcunetix : public QObject
{
    Q_OBJECT

private slots:
    // Before each test function, any warning that matches "No matching signal" is turned into a
    // failure.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    void sampleCounts()
    {
        if (samplePath().isEmpty())
            QSKIP("the Acunetix sample is not there");
        const Read read = readSample();
        QVERIFY2(read.ok, qPrintable(read.error));
        // The sample's 19 items fall under 7 distinct titles, all on one host; the titles are
        // compared in order of first appearance.
        QCOMPARE(read.findings.size(), 19);
        QCOMPARE(read.hosts, QStringList{"example.co.id"});
        QStringList titles;
        for (const import::Finding &f : read.findings) {
            // An entry is the host, a space, a colon, then the port followed by /tcp.
            QCOMPARE(f.hosts, QString("example.co.id :9000/tcp"));
            if (!titles.contains(f.title))
                titles << f.title;
        }
        QCOMPARE(titles, (QStringList{"HTML form without CSRF protection",
                                      "Slow HTTP Denial of Service Attack",
                                      "Vulnerable Javascript library",
                                      "Cookie(s) without HttpOnly flag set (verified)",
                                      "Cookie(s) without Secure flag set (verified)",
                                      "Unencrypted connection (verified)",
                                      "Content Security Policy (CSP) not implemented"}));
    }

    // One item of the real export, every field.
    void sampleFindingInFull()
    {
        if (samplePath().isEmpty())
            QSKIP("the Acunetix sample is not there");
        const Read read = readSample();
        const import::Finding f = titled(read, "Unencrypted connection (verified)");
        QCOMPARE(f.severity, QString("Low")); // Acunetix's own rating, not the score's
        QCOMPARE(f.score, QString("9.1"));
        QCOMPARE(f.vector, QString("CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:N"));
        QCOMPARE(richtext::toPlainText(f.description),
                 QString("This scan target was connected to over an unencrypted connection. A "
                         "potential attacker can intercept and modify data sent and received from "
                         "this site."));
        QCOMPARE(richtext::toPlainText(f.impact), QString("Possible information disclosure."));
        QCOMPARE(richtext::toPlainText(f.recommendation),
                 QString("The site should send and receive data over a secure (HTTPS) connection."));
        QCOMPARE(f.references, QString("https://cwe.mitre.org/data/definitions/310.html"));
        QCOMPARE(f.scanner, QString("acunetix"));
        QCOMPARE(f.scannerId, QString("/RPA/no_https.js"));
        QCOMPARE(f.evidence.size(), 1);
        QCOMPARE(f.evidence.first().detail,
                 QString("URL: /\n\nRequest:\nGET / HTTP/1.1\nReferer: http://example.co.id:9000/\n"
                         "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\n"
                         "Accept-Encoding: gzip,deflate\nHost: example.co.id:9000\n"
                         "User-Agent: Mozilla/5.0 (Windows NT 6.1; WOW64) AppleWebKit/537.21 "
                         "(KHTML, like Gecko) Chrome/41.0.2228.0 Safari/537.21\n"
                         "Connection: Keep-alive\n"));

        // References with their database's name; an empty request is none.
        const import::Finding slow = titled(read, "Slow HTTP Denial of Service Attack");
        QCOMPARE(slow.references,
                 QString("Slowloris DOS Mitigation Guide: https://www.funtoo.org/Slowloris_DOS_Mitigation_Guide\n"
                         "Protect Apache Against Slowloris Attack: https://web.archive.org/web/"
                         "20180329210925/http://blog.secaserver.com/2011/08/protect-apache-slowloris-attack/"));
        // This item's request is empty, so its evidence holds only the URL line and no Request
        // section.
        QCOMPARE(slow.evidence.first().detail, QString("URL: /"));
        // Only a version 2 vector: that one.
        const import::Finding csp = titled(read, "Content Security Policy (CSP) not implemented");
        QCOMPARE(csp.severity, QString("Info"));
        // With no CVSS3 block, the version 2 vector and its score are used.
        QCOMPARE(csp.vector, QString("AV:N/AC:L/Au:N/C:N/I:N/A:N"));
        QCOMPARE(csp.score, QString("0.0"));
    }

    // The host entry from the start URL.
    void hostEntries_data()
    {
        QTest::addColumn<QString>("startUrl");
        QTest::addColumn<QString>("crawler");
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("entry");
        // Without a scheme the port comes from the start URL; without one either it is 80.
        QTest::newRow("no scheme, a port") << "example.co.id:9000" << "" << "example.co.id"
                                           << "example.co.id :9000/tcp";
        QTest::newRow("no scheme, no port") << "10.0.0.7" << "" << "10.0.0.7" << "10.0.0.7 :80/tcp";
        // The host is lowercased and the path dropped, and https with no port means 443.
        QTest::newRow("https default") << "https://Shop.Example/app/" << "" << "shop.example"
                                       << "shop.example :443/tcp";
        QTest::newRow("http default") << "http://a.example" << "" << "a.example" << "a.example :80/tcp";
        // The brackets of an IPv6 literal are stripped from both the host and the entry.
        QTest::newRow("IPv6 with port") << "http://[2001:db8::1]:8443/" << "" << "2001:db8::1"
                                        << "2001:db8::1 :8443/tcp";
        // The null start URL omits StartURL, so the host comes from the Crawler element's StartUrl
        // attribute instead.
        QTest::newRow("the crawler's when none")
            << QString() << "<Crawler StartUrl=\"https://b.example:8443/\"><SiteFiles/></Crawler>"
            << "b.example" << "b.example :8443/tcp";
    }
    void hostEntries()
    {
        QFETCH(QString, startUrl);
        QFETCH(QString, crawler);
        QFETCH(QString, host);
        QFETCH(QString, entry);
        // Each row reads a single high-severity item under the row's start URL and crawler.
        const Read read = readBytes(scanGroup(startUrl, item("X", "<Severity>high</Severity>"), crawler));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.hosts, QStringList{host});
        QCOMPARE(read.findings.size(), 1);
        QCOMPARE(read.findings.first().hosts, entry);
    }

    // Fields of an item from its children.
    void fields_data()
    {
        QTest::addColumn<QString>("children");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        // Severity words map to ratings regardless of case, and both "info" and "informational"
        // become Info.
        for (const auto &[word, rating] : {std::pair{"high", "High"}, {"Medium", "Medium"},
                                           {"low", "Low"}, {"info", "Info"},
                                           {"informational", "Info"}})
            QTest::newRow(qPrintable(QString("severity ") + word))
                << QString("<Severity>%1</Severity>").arg(word) << "severity" << rating;
        const QString cvss2 = "<CVSS><Descriptor>AV:N/AC:L/Au:N/C:P/I:N/A:N</Descriptor>"
                              "<Score>5.0</Score></CVSS>";
        const QString cvss3 = "<CVSS3><Descriptor>CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:L/I:N/A:N</Descriptor>"
                              "<Score>5.3</Score></CVSS3>";
        // When both CVSS and CVSS3 are present, CVSS3 supplies the vector and the score.
        QTest::newRow("CVSS3 preferred") << cvss2 + cvss3 << "vector"
                                         << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:L/I:N/A:N";
        QTest::newRow("its score") << cvss2 + cvss3 << "score" << "5.3";
        // An empty CVSS3 descriptor counts as none, so the version 2 vector is used.
        QTest::newRow("empty CVSS3: CVSS")
            << cvss2 + "<CVSS3><Descriptor></Descriptor></CVSS3>" << "vector"
            << "AV:N/AC:L/Au:N/C:P/I:N/A:N";
        // The scanner id is taken first from ModuleName, then from TypeId, and otherwise from the
        // item's Name, "X" here.
        QTest::newRow("module as id") << "<ModuleName>/Scripts/x.script</ModuleName>" << "scannerId"
                                      << "/Scripts/x.script";
        QTest::newRow("type id without module")
            << "<TypeId>csrf-form</TypeId>" << "scannerId" << "csrf-form";
        QTest::newRow("name when neither") << "" << "scannerId" << "X";
        // Evidence holds a URL line, a Parameter line, a blank line, then the Request section; the
        // Details text does not appear in it.
        QTest::newRow("affects, parameter, request")
            << "<Affects>/login</Affects><Parameter>user</Parameter><Details>Payload "
               "<b>'</b></Details><TechnicalDetails><Request>POST /login HTTP/1.1</Request>"
               "</TechnicalDetails>"
            << "evidence" << "URL: /login\nParameter: user\n\nRequest:\nPOST /login HTTP/1.1";
        // The request "GET /" plus 5000 letters is 5005 bytes; 4096 are kept ("GET /" plus 4091
        // letters) and the marker reports the remaining 5005 − 4096 = 909.
        QTest::newRow("a long request cut as messages are")
            << "<TechnicalDetails><Request>GET /" + QString(5000, 'a') + "</Request></TechnicalDetails>"
            << "evidence"
            << "Request:\nGET /" + QString(4091, 'a') + "\n[\u2026 909 more bytes not shown]";
        // A parameter written as <empty> leaves out the Parameter line, so only the URL line
        // remains.
        QTest::newRow("no parameter written <empty>")
            << "<Affects>/</Affects><Parameter>&lt;empty&gt;</Parameter>" << "evidence" << "URL: /";
        // The detailed information is escaped markup read as rich text, so its plain text loses
        // the tags, and it follows the description after a blank line.
        QTest::newRow("description and detailed information")
            << "<Description>First.</Description><DetailedInformation>More "
               "&lt;b&gt;detail&lt;/b&gt;.</DetailedInformation>"
            << "description" << "First.\n\nMore detail.";
        // A CWE id and a CVE name each become a reference URL, one per line, CWE first.
        QTest::newRow("CWE and CVE lists")
            << "<CWEList><CWE id=\"79\">CWE-79</CWE></CWEList><CVEList><CVE>CVE-2020-1</CVE></CVEList>"
            << "references"
            << "https://cwe.mitre.org/data/definitions/79.html\n"
               "https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2020-1";
    }
    void fields()
    {
        QFETCH(QString, children);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        const Read read = readBytes(scanGroup("http://a.example/", item("X", children)));
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.findings.size(), 1);
        const import::Finding &f = read.findings.first();
        // Maps each row's field name to the finding's value; missing evidence reads as an empty
        // string.
        const QHash<QString, QString> values{
            {"severity", f.severity}, {"vector", f.vector}, {"score", f.score},
            {"scannerId", f.scannerId},
            {"evidence", f.evidence.isEmpty() ? QString() : f.evidence.first().detail},
            {"description", richtext::toPlainText(f.description)}, {"references", f.references}};
        QCOMPARE(values.value(field), expected);
    }

    // An item Acunetix marks as a false positive is counted and not staged.
    void falsePositiveNotStaged()
    {
        // WorkDir makes the temporary directory current, so issues.db and scan.xml are created and
        // read there.
        WorkDir dir;
        createIssueDb();
        writeFile("scan.xml",
                  scanGroup("http://a.example/",
                            item("Kept", "<IsFalsePositive>False</IsFalsePositive><Severity>high</Severity>") +
                                item("Dropped", "<IsFalsePositive>True</IsFalsePositive><Severity>high</Severity>")));
        QStringList titles;
        const import::ParseResult result =
            import::stageFile(import::FileType::Acunetix, "scan.xml", "issues.db", titles);
        QCOMPARE(int(result.status), int(import::ParseStatus::Done));
        // The false positive is counted in the result but appears neither among the titles nor
        // among the staged rows.
        QCOMPARE(result.falsePositives, 1);
        QCOMPARE(titles, QStringList{"Kept"});
        const QList<QStringList> rows = importsupport::stagedRows();
        QCOMPARE(rows.size(), 1);
        // Column 1 of a staged row holds the host entry, compared after trimming.
        QCOMPARE(rows.first().at(1).trimmed(), QString("a.example :80/tcp"));
    }

    // The real export staged as the Import tab and the command line stage it.
    void sampleStaged()
    {
        if (samplePath().isEmpty())
            QSKIP("the Acunetix sample is not there");
        WorkDir dir;
        createIssueDb();
        QStringList titles;
        const import::ParseResult result =
            import::stageFile(import::FileType::Acunetix, samplePath(), "issues.db", titles);
        QCOMPARE(int(result.status), int(import::ParseStatus::Done));
        // The 19 items stage as 7 titles.
        QCOMPARE(result.titles, 7);
        QCOMPARE(result.hosts, 7); // one entry per title: every item is on the one site
        QCOMPARE(titles.size(), 7);
    }

    void hostile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray whole = scanGroup("http://a.example/", item("X", "<Severity>high</Severity>"));
        // Half of a valid document, cut off partway through its markup.
        QTest::newRow("truncated") << whole.left(whole.size() / 2) << "";
        // A short binary blob that is not XML.
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01\0\0\0\0\xff", 13) << "";
        QTest::newRow("empty") << QByteArray() << "";
        // 300 nested ReportItem elements that are never closed.
        QByteArray deep = "<ScanGroup><Scan><ReportItems>";
        for (int i = 0; i < 300; ++i)
            deep += "<ReportItem>";
        QTest::newRow("deep nesting") << deep << "";
        // Only this row needs a particular text: the error must name the root element that was
        // found, while the empty messages of the other rows are contained in any error.
        QTest::newRow("wrong root") << QByteArray("<NessusClientData_v2/>") << "<NessusClientData_v2>";
    }
    void hostile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        const Read read = readBytes(bytes);
        // Every hostile input must be refused with a non-empty error.
        QVERIFY(!read.ok);
        QVERIFY(!read.error.isEmpty());
        QVERIFY2(read.error.contains(message), qPrintable(read.error));
    }
};

QTEST_MAIN(TestAcunetix)
#include "tst_acunetix.moc"
