// The newer scanner readers on a 200 MB file: each reads it to the end as a
// stream, handing on every finding of every host, however many there are.
// The file is written to disk entry by entry (a host with its findings, each
// on a host of its own) and read through QFile as an import reads it.
#include "import/parsers/acunetix.h"
#include "import/parsers/nexpose.h"
#include "import/parsers/nikto.h"
#include "import/parsers/nuclei.h"
#include "import/parsers/openvas.h"
#include "import/parsers/qualys.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace {

// A file as its start, one entry repeated with its host put in for %1, and
// its end; `findings` is what one entry gives.
struct Layout
{
    // Called as read(file, onFinding, &error, onHost); it returns false and fills error when the
    // file cannot be read to its end.
    parserstest::HostReader read;
    QByteArray head;
    QByteArray entry;
    QByteArray tail;
    // Findings per entry: 2 for nexpose, whose entry holds a vulnerable node test and a vulnerable
    // service test beside a not-vulnerable one; 1 for the rest.
    int findings;
};

// About a kilobyte and a half of scanner text in every entry, as real
// evidence has, so that 200 MB are a hundred thousand entries or so.
const QByteArray kText = QByteArray("The server answered the request with its full version banner "
                                    "and the list of modules it loaded. ")
                             .repeated(12);

// Built anew on each call. Nexpose's vulnerability definitions and Qualys's glossary come only in
// the tail, after every entry. Nuclei is JSON lines, one object per line, so it has no head or
// tail, and its entry holds %1 three times.
QHash<QString, Layout> layouts()
{
    return {
        {"nexpose",
         {import::readNexpose,
          "<?xml version=\"1.0\"?>\n<NexposeReport version=\"2.0\"><scans><scan id=\"1\" "
          "name=\"s\" status=\"finished\"/></scans><nodes>\n",
          "<node address=\"%1\" status=\"alive\"><tests><test id=\"node-check\" "
          "status=\"vulnerable-exploited\" scan-id=\"1\"><Paragraph>" + kText +
              "</Paragraph></test></tests><endpoints><endpoint protocol=\"tcp\" port=\"443\" "
              "status=\"open\"><services><service name=\"HTTPS\"><tests><test id=\"svc-check\" "
              "status=\"vulnerable-version\" scan-id=\"1\"><Paragraph>" + kText +
              "</Paragraph></test><test id=\"ok-check\" status=\"not-vulnerable\" "
              "scan-id=\"1\"/></tests></service></services></endpoint></endpoints></node>\n",
          "</nodes><VulnerabilityDefinitions>"
          "<vulnerability id=\"node-check\" title=\"Node check\" severity=\"4\" cvssScore=\"5.0\" "
          "cvssVector=\"(AV:N/AC:L/Au:N/C:P/I:N/A:N)\"><description><ContainerBlockElement>"
          "<Paragraph>D</Paragraph></ContainerBlockElement></description><solution>"
          "<ContainerBlockElement><Paragraph>S</Paragraph></ContainerBlockElement></solution>"
          "</vulnerability><vulnerability id=\"svc-check\" title=\"Service check\" severity=\"8\" "
          "cvssScore=\"7.5\" cvssVector=\"(AV:N/AC:L/Au:N/C:P/I:P/A:P)\"/>"
          "<vulnerability id=\"ok-check\" title=\"Not found\" severity=\"2\"/>"
          "</VulnerabilityDefinitions></NexposeReport>\n",
          2}},
        {"openvas",
         {import::readOpenVas,
          "<?xml version=\"1.0\"?>\n<report id=\"r\"><report id=\"r\"><results>\n",
          "<result id=\"x\"><name>Check</name><host>%1</host><port>443/tcp</port>"
          "<nvt oid=\"1.3.6.1.4.1.25623.1.0.1\"><name>Check</name><tags>"
          "cvss_base_vector=AV:N/AC:L/Au:N/C:P/I:N/A:N|summary=S|insight=I|solution=F</tags>"
          "</nvt><threat>Medium</threat><severity>5.0</severity><description>" + kText +
              "</description></result>\n",
          "</results></report></report>\n", 1}},
        {"qualys",
         {import::readQualys,
          "<?xml version=\"1.0\"?>\n<ASSET_DATA_REPORT><HEADER/><HOST_LIST>\n",
          "<HOST><IP>%1</IP><VULN_INFO_LIST><VULN_INFO><QID id=\"qid_11\">11</QID>"
          "<TYPE>Vuln</TYPE><PORT>443</PORT><PROTOCOL>tcp</PROTOCOL><RESULT><![CDATA[" + kText +
              "]]></RESULT></VULN_INFO></VULN_INFO_LIST></HOST>\n",
          "</HOST_LIST><GLOSSARY><VULN_DETAILS_LIST><VULN_DETAILS id=\"qid_11\">"
          "<QID id=\"qid_11\">11</QID><TITLE>Hidden RPC Services</TITLE><SEVERITY>2</SEVERITY>"
          "<THREAT>T</THREAT><IMPACT>I</IMPACT><SOLUTION>S</SOLUTION></VULN_DETAILS>"
          "</VULN_DETAILS_LIST></GLOSSARY></ASSET_DATA_REPORT>\n",
          1}},
        {"acunetix",
         {import::readAcunetix, "<?xml version=\"1.0\"?>\n<ScanGroup ExportedOn=\"x\">\n",
          "<Scan><Name>s</Name><StartURL>http://%1:8080/</StartURL><ReportItems>"
          "<ReportItem id=\"0\"><Name>Cross site scripting</Name><ModuleName>xss</ModuleName>"
          "<Severity>high</Severity><Affects>/search</Affects><Parameter>q</Parameter>"
          "<Description>" + kText +
              "</Description><TechnicalDetails><Request>GET /search?q=x HTTP/1.1</Request>"
              "</TechnicalDetails></ReportItem></ReportItems></Scan>\n",
          "</ScanGroup>\n", 1}},
        {"nikto",
         {import::readNikto, "<?xml version=\"1.0\"?>\n<niktoscan>\n",
          "<niktoscan version=\"2.1.6\"><scandetails targetip=\"%1\" targethostname=\"h\" "
          "targetport=\"80\"><item id=\"999100\" osvdbid=\"0\" method=\"GET\"><description>"
          "<![CDATA[/x: " + kText +
              "]]></description><uri><![CDATA[/x]]></uri></item></scandetails></niktoscan>\n",
          "</niktoscan>\n", 1}},
        {"nuclei",
         {import::readNuclei, QByteArray(),
          "{\"template-id\":\"tech-detect\",\"info\":{\"name\":\"Technology\",\"severity\":"
          "\"info\"},\"type\":\"http\",\"host\":\"http://%1:8080\",\"ip\":\"%1\","
          "\"matched-at\":\"http://%1:8080/x\",\"extracted-results\":[\"" + kText + "\"]}\n",
          QByteArray(), 1}},
    };
}

// The address of entry `i`: a host of its own in 10.0.0.0/8.
QByteArray address(int i)
{
    // Spreads i over the last three octets; for example, 70000 gives 10.1.17.112. Addresses stay
    // distinct while i is below 2^24, far above the entry counts here.
    return "10." + QByteArray::number((i >> 16) & 255) + '.' + QByteArray::number((i >> 8) & 255) +
           '.' + QByteArray::number(i & 255);
}

} // namespace

class TestLargeScans : public QObject
{
    Q_OBJECT

private slots:
    void twoHundredMegabytes_data()
    {
        QTest::addColumn<QString>("format");
        // Each literal becomes a QString; the row is named after the format.
        for (const QString format : {"nexpose", "openvas", "qualys", "acunetix", "nikto", "nuclei"})
            QTest::newRow(qPrintable(format)) << format;
    }
    void twoHundredMegabytes()
    {
        QFETCH(QString, format);
        const Layout layout = layouts().value(format);
        testsupport::WorkDir dir;
        const QString path = dir.filePath("scan");
        // Counts written entries; it gives each one its address and later sets the expected
        // counts.
        int entries = 0;
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.write(layout.head) == layout.head.size());
            // 200 << 20 is 209,715,200 bytes. The size is checked before each entry, so the file
            // ends up to one entry larger, plus the tail.
            while (file.size() < 200 << 20) {
                QByteArray entry = layout.entry;
                // QByteArray::replace swaps every "%1", so all of an entry's host fields name the
                // same address.
                entry.replace("%1", address(entries++));
                QVERIFY(file.write(entry) == entry.size());
            }
            QVERIFY(file.write(layout.tail) == layout.tail.size());
        }

        QFile file(path);
        // Read unbuffered through QFile, as an import would read it, with no copy of the file held
        // in memory here.
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        qint64 findings = 0;
        QSet<QString> hostsOfFindings, listed;
        QString firstTitle;
        QString error;
        const bool ok = layout.read(
            file,
            [&](const import::Finding &f) {
                // The post-increment tests the old count, so only the first finding sets
                // firstTitle.
                if (findings++ == 0)
                    firstTitle = f.title;
                // Only the first space-separated word of hosts is kept, giving one address per
                // finding.
                hostsOfFindings.insert(f.hosts.section(QLatin1Char(' '), 0, 0));
            },
            &error, [&](const QString &host) { listed.insert(host); });
        // Closed and removed before the checks, which return early on failure, so a failing row
        // does not leave 200 MB behind.
        file.close();
        QFile::remove(path);
        QVERIFY2(ok, qPrintable(error));
        QVERIFY(!firstTitle.isEmpty());
        // Every finding of every entry arrived; for example, nexpose with N entries must give 2N.
        QCOMPARE(findings, qint64(entries) * layout.findings);
        QCOMPARE(hostsOfFindings.size(), entries);
        QCOMPARE(listed.size(), entries);
    }
};

// No widgets are needed, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(TestLargeScans)
#include "tst_largescans.moc"
