// The Nuclei reader: the real samples (both spellings of the keys) counted
// and one finding checked field by field, the mapping's rules on small
// records, hostile input refused with a reason, and a sample staged through
// the real window.
#include "app/scrivane.h"
#include "import/parsers/nuclei.h"
#include "import/references.h"
#include "richtext/richtext.h"
#include "support/importsupport.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace testsupport;

namespace {

using Read = parserstest::HostRead;

// Hands the bytes to the Nuclei reader through the shared helper. The returned read carries ok,
// the error text, the findings handed on and the listed hosts, and the tests below check each of
// these.
Read readBytes(const QByteArray &bytes)
{
    return parserstest::readWithHosts(import::readNuclei, bytes);
}

// Same as readBytes, but the reader opens the file at the given path itself.
Read readPath(const QString &path)
{
    return parserstest::readWithHosts(import::readNuclei, path);
}

// An empty result means the sample is not there, and the tests then skip rather than fail.
QString samplePath(const QString &name)
{
    return parserstest::samplePath("nuclei", name);
}

// Returns the first finding whose scannerId equals id, or null when none does. The pointer points
// into read.findings, so it is only good while that Read is alive.
const import::Finding *findingWithId(const Read &read, const QString &id)
{
    for (const import::Finding &f : read.findings) {
        if (f.scannerId == id)
            return &f;
    }
    return nullptr;
}

// One record of the newer spelling with the members of `object` added (a
// member named again replaces the earlier one).
QByteArray record(const QByteArray &object = {})
{
    const QByteArray text =
        "{\"template-id\":\"t1\",\"info\":{\"name\":\"Test template\",\"severity\":\"high\"},"
        "\"type\":\"http\",\"host\":\"https://a.example\",\"matched-at\":\"https://a.example/x\","
        "\"ip\":\"10.0.0.5\"}";
    return object.isEmpty() ? text : text.chopped(1) + ',' + object.sliced(1);
}

} // namespace

// QTest runs each private slot as a test. A slot named X_data supplies the rows for the slot X,
// and the test body runs once for each row.
class TestNuclei : public QObject
{
    Q_OBJECT

private slots:
    // Every sample: the findings the reader hands on (one per record), the
    // titles and the distinct host entries per title, counted from the
    // files by hand.
    void samples_data()
    {
        // findings counts the records, titles the distinct titles, and entries the distinct
        // title-and-host-entry pairs. hosts is compared as a set with what the reader lists.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("findings");
        QTest::addColumn<int>("titles");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QStringList>("hosts");
        // The older-keys sample's 18 records come down to 7 titles and 9 entries, so several
        // records share one title and one host entry.
        QTest::newRow("many_findings (older keys)")
            << "many_findings.json" << 18 << 7 << 9 << QStringList{"178.21.15.56", "127.0.0.1"};
        QTest::newRow("many_findings_new")
            << "many_findings_new.json" << 2 << 2 << 2 << QStringList{"127.0.0.1"};
        QTest::newRow("multiple_matches")
            << "multiple_matches.json" << 2 << 1 << 1 << QStringList{"3.160.231.125"};
    }
    void samples()
    {
        QFETCH(QString, name);
        QFETCH(int, findings);
        QFETCH(int, titles);
        QFETCH(int, entries);
        QFETCH(QStringList, hosts);
        const QString path = samplePath(name);
        // A missing sample skips the row, so the suite still passes where the samples are not
        // installed.
        if (path.isEmpty())
            QSKIP("no Nuclei samples");
        const Read read = readPath(path);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.findings.size(), findings);
        // read.hosts is turned into a set, so its order and any repeats do not matter for this
        // comparison.
        QSet<QString> titleSet, entrySet, hostSet(read.hosts.cbegin(), read.hosts.cend());
        for (const import::Finding &f : read.findings) {
            QVERIFY(!f.title.isEmpty());
            QVERIFY(!f.scannerId.isEmpty());
            QCOMPARE(f.scanner, QStringLiteral("nuclei"));
            titleSet << f.title;
            // Two findings with the same title on the same host entry count once. In
            // multiple_matches, 2 findings give 1 entry, so both matches land on one host entry.
            entrySet << f.title + " @ " + f.hosts;
        }
        QCOMPARE(titleSet.size(), titles);
        QCOMPARE(entrySet.size(), entries);
        QCOMPARE(hostSet, QSet<QString>(hosts.cbegin(), hosts.cend()));
    }

    // One finding of each spelling, field by field.
    void sampleFindingInFull()
    {
        const QString newer = samplePath("many_findings_new.json");
        const QString older = samplePath("many_findings.json");
        if (newer.isEmpty() || older.isEmpty())
            QSKIP("no Nuclei samples");
        const Read read = readPath(newer);
        QVERIFY2(read.ok, qPrintable(read.error));
        // QVERIFY(f) ends the test if the id is absent, before f is dereferenced below.
        const import::Finding *f = findingWithId(read, "CVE-2018-15473");
        QVERIFY(f);
        QCOMPARE(f->title, QStringLiteral("OpenSSH Username Enumeration v7.7"));
        QCOMPARE(f->severity, QStringLiteral("Medium"));
        QCOMPARE(f->score, QStringLiteral("5.3"));
        QCOMPARE(f->vector, QStringLiteral("CVSS:3.0/AV:N/AC:L/PR:N/UI:N/S:U/C:L/I:N/A:N"));
        QVERIFY(f->description.startsWith(
            "OpenSSH through 7.7 is prone to a user enumeration vulnerability"));
        QVERIFY(f->description.endsWith("and auth2-pubkey.c."));
        QVERIFY(f->recommendation.isEmpty());
        // The expected order is the record's own link, then the two CVE links built by the
        // references helpers, then the CWE definition for 362.
        QCOMPARE(f->references.split('\n'),
                 QStringList({"https://nvd.nist.gov/vuln/detail/cve-2018-15473",
                              references::cveEntry("CVE-2018-15473"),
                              references::cveDetails("CVE-2018-15473"),
                              references::cweDefinition("362")}));
        // The host entry takes the form "address :port/proto". The address is the record's ip,
        // while the URL line below keeps the host name from the record.
        QCOMPARE(f->hosts, QStringLiteral("127.0.0.1 :22/tcp"));
        QCOMPARE(f->evidence.size(), 1);
        // The evidence is a "URL:" line followed by an "Evidence:" line, joined by a single
        // newline.
        QCOMPARE(f->evidence.first().detail,
                 QStringLiteral("URL: nuclei-example.com:22\n"
                                "Evidence: SSH-2.0-OpenSSH_7.4p1 Debian-10+deb9u7"));
        QCOMPARE(f->scannerId, QStringLiteral("CVE-2018-15473"));

        // The scheme's port, and the curl command as the evidence's output.
        const import::Finding *metrics = findingWithId(read, "prometheus-metrics");
        QVERIFY(metrics);
        QCOMPARE(metrics->hosts, QStringLiteral("127.0.0.1 :443/tcp"));
        QCOMPARE(metrics->severity, QStringLiteral("Low"));
        // A finding with no classification has both score and vector empty.
        QVERIFY(metrics->score.isEmpty() && metrics->vector.isEmpty());
        QCOMPARE(metrics->references, QStringLiteral("https://github.com/prometheus/prometheus\n"
                                                     "https://hackerone.com/reports/1026196"));
        // Here a blank line separates the URL line from the curl command, unlike the single
        // newline before "Evidence:".
        QVERIFY(metrics->evidence.first().detail.startsWith(
            "URL: https://nuclei-example.com/metrics\n\ncurl -X 'GET' -d ''"));

        // Older keys: templateID, matched, matcher_name, a reference text of
        // "- " lines.
        const Read old = readPath(older);
        // old.ok is not checked. If that read failed, findingWithId returns null and the QVERIFY
        // below fails instead.
        const import::Finding *ssh = findingWithId(old, "openssh5.3-detect");
        QVERIFY(ssh);
        QCOMPARE(ssh->hosts, QStringLiteral("178.21.15.56 :22/tcp"));
        // The "- " prefixes of the older reference text are stripped, which leaves one link per
        // line.
        QCOMPARE(ssh->references.split('\n'),
                 QStringList({"http://seclists.org/fulldisclosure/2016/Jul/51",
                              "https://security-tracker.debian.org/tracker/CVE-2016-6210",
                              "http://openwall.com/lists/oss-security/2016/08/01/2"}));
        QCOMPARE(ssh->evidence.first().detail, QStringLiteral("URL: nuclei-example.com:22"));
        const import::Finding *tech = findingWithId(old, "tech-detect");
        QVERIFY(tech);
        QCOMPARE(tech->hosts, QStringLiteral("127.0.0.1 :8080/tcp"));
        // The older matcher_name key comes out as a "Matcher:" line after the URL.
        QCOMPARE(tech->evidence.first().detail,
                 QStringLiteral("URL: http://127.0.0.1:8080/WebGoat\nMatcher: animate.css"));
        const import::Finding *nginx = findingWithId(old, "nginx-version");
        QVERIFY(nginx);
        QCOMPARE(nginx->severity, QStringLiteral("Info"));
        QVERIFY(nginx->evidence.first().detail.endsWith("Evidence: nginx/1.14.2"));
    }

    // The mapping's rules, one record each.
    void rules_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QString>("hosts");
        QTest::addColumn<QString>("evidence");
        // The port is taken from matched-at when it names one, here 8443, while the address is
        // still the record's ip.
        QTest::newRow("explicit port")
            << record("{\"matched-at\":\"https://a.example:8443/x\"}") << "High"
            << "10.0.0.5 :8443/tcp"
            << "URL: https://a.example:8443/x";
        // With no port, the http scheme gives 80. The whole URL, query included, stays in the
        // evidence.
        QTest::newRow("http default port")
            << record("{\"matched-at\":\"http://a.example/login?next=1\"}") << "High"
            << "10.0.0.5 :80/tcp"
            << "URL: http://a.example/login?next=1";
        // With ip set to empty, the bracketed IPv6 host is listed without its brackets, and its
        // port comes from matched-at.
        QTest::newRow("IPv6 address") << record("{\"ip\":\"\",\"host\":\"[2001:db8::1]\",\"matched-"
                                                "at\":\"https://[2001:db8::1]:9443/x\"}")
                                      << "High"
                                      << "2001:db8::1 :9443/tcp"
                                      << "URL: https://[2001:db8::1]:9443/x";
        // A dns record is rated 53/udp. Its extracted results follow "Evidence:", one per line.
        QTest::newRow("dns: udp, port 53")
            << record("{\"type\":\"dns\",\"matched-at\":\"a.example\",\"extracted-results\":[\"1.2."
                      "3.4\",\"5.6.7.8\"]}")
            << "High"
            << "10.0.0.5 :53/udp"
            << "URL: a.example\nEvidence: 1.2.3.4\n5.6.7.8";
        // With ip null, the name a.example stands in for the address, and port 25 comes from
        // matched-at.
        QTest::newRow("no ip: the host's name")
            << record("{\"ip\":null,\"matched-at\":\"a.example:25\"}") << "High"
            << "a.example :25/tcp"
            << "URL: a.example:25";
        // With no scheme and no port in matched-at and a javascript type, the entry is the address
        // alone, with no port part.
        QTest::newRow("no port anywhere: the host alone")
            << record(
                   "{\"host\":\"a.example\",\"matched-at\":\"a.example\",\"type\":\"javascript\"}")
            << "High"
            << "10.0.0.5"
            << "URL: a.example";
        QTest::newRow("severity unknown: no rating")
            << record("{\"info\":{\"name\":\"n\",\"severity\":\"unknown\"}}") << ""
            << "10.0.0.5 :443/tcp"
            << "URL: https://a.example/x";
        // The severity is matched regardless of case and written with a capital first letter.
        QTest::newRow("severity critical, upper case")
            << record("{\"info\":{\"name\":\"n\",\"severity\":\"CRITICAL\"}}") << "Critical"
            << "10.0.0.5 :443/tcp"
            << "URL: https://a.example/x";
    }
    void rules()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, severity);
        QFETCH(QString, hosts);
        QFETCH(QString, evidence);
        const Read read = readBytes(input);
        QVERIFY2(read.ok, qPrintable(read.error));
        QCOMPARE(read.findings.size(), 1);
        const import::Finding &f = read.findings.first();
        QCOMPARE(f.severity, severity);
        QCOMPARE(f.hosts, hosts);
        QCOMPARE(f.evidence.size(), 1);
        QCOMPARE(f.evidence.first().detail, evidence);
        QCOMPARE(read.hosts, QStringList{hosts.section(' ', 0, 0)});
    }

    // A JSON array reads as the same records written one a line; a match
    // Nuclei reports as not matched (-matcher-status) lists its host only;
    // texts, request and response go where they belong.
    void arrayAndTexts()
    {
        // This record carries a description, a remediation, an impact, a CVE and a CVSS score and
        // vector, plus a request and a response.
        const QByteArray withTexts =
            "{\"template-id\":\"t3\",\"info\":{\"name\":\"Texts\",\"severity\":\"low\","
            "\"description\":\"First line.\\nSecond line.\",\"remediation\":\"Upgrade.\","
            "\"impact\":\"Data "
            "leaks.\",\"classification\":{\"cve-id\":\"CVE-2020-1\",\"cvss-score\":\"7.5\","
            "\"cvss-metrics\":\"AV:N/AC:L/Au:N/C:P/I:P/A:P\"}},\"host\":\"h\",\"ip\":\"10.0.0.9\","
            "\"matched-at\":\"https://h/x\",\"request\":\"GET / HTTP/1.1\\r\\nHost: "
            "h\\r\\n\\r\\n\","
            "\"response\":\"HTTP/1.1 200 OK\\r\\n\\r\\nhello\"}";
        const QByteArray notMatched =
            "{\"template-id\":\"t4\",\"info\":{\"name\":\"Missed\",\"severity\":\"high\"},\"host\":"
            "\"h2\","
            "\"ip\":\"10.0.0.10\",\"matched-at\":\"https://h2/x\",\"matcher-status\":false}";
        // The blank line and the CRLF line ending check that the line-by-line reading tolerates
        // both.
        const Read lines = readBytes(record() + "\n\n" + withTexts + "\r\n" + notMatched + "\n");
        const Read array =
            readBytes("[\n " + record() + ",\n " + withTexts + ",\n " + notMatched + "\n]\n");
        QVERIFY2(lines.ok, qPrintable(lines.error));
        QVERIFY2(array.ok, qPrintable(array.error));
        QCOMPARE(lines.findings.size(), 2);
        QCOMPARE(lines.hosts, QStringList({"10.0.0.5", "10.0.0.9", "10.0.0.10"}));
        QCOMPARE(array.hosts, lines.hosts);
        QCOMPARE(array.findings.size(), 2);
        // Index 1 is the withTexts record, the second finding in both reads.
        const import::Finding &f = array.findings.at(1);
        QCOMPARE(f.title, lines.findings.at(1).title);
        QCOMPARE(f.description, lines.findings.at(1).description);
        // The description goes through richtext::fromScannerText, so it is compared with that
        // conversion rather than with the raw text.
        QCOMPARE(f.description, richtext::fromScannerText("First line.\nSecond line."));
        QCOMPARE(f.recommendation, QStringLiteral("Upgrade."));
        QCOMPARE(f.impact, QStringLiteral("Data leaks."));
        QCOMPARE(f.score, QStringLiteral("7.5"));
        QCOMPARE(f.vector, QStringLiteral("AV:N/AC:L/Au:N/C:P/I:P/A:P"));
        // With a CVE but no CWE and no links of its own, the references are just the two CVE
        // links.
        QCOMPARE(f.references,
                 references::cveEntry("CVE-2020-1") + '\n' + references::cveDetails("CVE-2020-1"));
        // The request keeps its own trailing CRLFs, so "\r\n\r\n" is followed by the blank line
        // that separates it from "Response:".
        QCOMPARE(
            f.evidence.first().detail,
            QStringLiteral("URL: https://h/x\n\nRequest:\nGET / HTTP/1.1\r\nHost: h\r\n\r\n\n\n"
                           "Response:\nHTTP/1.1 200 OK\r\n\r\nhello"));
        QCOMPARE(f.evidence.first().detail, lines.findings.at(1).evidence.first().detail);
    }

    // What is no Nuclei output, or is broken or hostile, is refused with the
    // reason, and nothing crashes.
    void hostile_data()
    {
        // message is a regular expression that must match the whole error.
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("message");
        const QByteArray good = record();
        QTest::newRow("truncated record") << good + '\n' + good.left(good.size() / 2)
                                          << "Not valid JSON \\(line 2, byte [0-9,]+\\): .*";
        QTest::newRow("truncated array") << "[" + good + ",\n" + good << "Not valid JSON .*";
        QTest::newRow("junk after a record") << good + " x\n"
                                             << "Not valid JSON \\(line 1.*";
        QByteArray binary;
        // The multiplier is odd, so each of the 256 byte values appears 16 times in a fixed order
        // across the 4096 bytes.
        for (int i = 0; i < 4096; ++i)
            binary += char((i * 7919) % 256);
        QTest::newRow("binary") << binary << "Not valid JSON .*";
        // 5000 opened objects go far past the 200-level limit named in the message.
        QTest::newRow("deep nesting") << QByteArray("{\"a\":").repeated(5000)
                                      << "JSON nested deeper than 200 levels \\(line 1\\): refused";
        // This is valid JSON, but not an object, so it is refused as not Nuclei output.
        QTest::newRow("a string, not a record")
            << QByteArray("\"hello\"\n") << "Not Nuclei output: line 1 holds .*";
        QTest::newRow("array of arrays")
            << QByteArray("[[1]]") << "Not Nuclei output: line 1 holds .*";
        // An object with neither template-id nor info is refused, and the message names the line
        // where the record ends.
        QTest::newRow("Nikto JSON")
            << QByteArray(
                   "{\"host\":\"h\",\"ip\":\"1.2.3.4\",\"port\":\"80\",\"vulnerabilities\":[]}")
            << "Not Nuclei output: the record ending on line 1 has no template-id and info";
        // The prefix {"template-id":" is 16 bytes, so the input ends at byte 100,016. The reason
        // is capped at 20 to 220 characters, so it cannot quote the whole run of 'a'.
        QTest::newRow("unclosed text: the message stays short")
            << "{\"template-id\":\"" + QByteArray(100000, 'a')
            << "Not valid JSON \\(line 1, byte 100,016\\): .{20,220}";
        // The 65 MB string exceeds the 64 MB limit, and the record starts at offset 0, hence "from
        // byte 0".
        QTest::newRow("record over 64 MB")
            << "{\"template-id\":\"t\",\"x\":\"" + QByteArray(65 * 1024 * 1024, 'a') + "\"}"
            << "A JSON record or value of more than 64 MB \\(from byte 0\\): refused";
    }
    void hostile()
    {
        QFETCH(QByteArray, input);
        QFETCH(QString, message);
        const Read read = readBytes(input);
        QVERIFY(!read.ok);
        // The ^ and $ anchors force the whole error to match. On failure, QVERIFY2 prints the
        // actual error.
        QVERIFY2(QRegularExpression("^" + message + "$").match(read.error).hasMatch(),
                 qPrintable(read.error));
    }

    // A read that fails part-way ends the parse with the device's reason;
    // the records before it were handed on.
    void readFailure()
    {
        // A buffer whose reads fail after its first 300 kB.
        class FailingBuffer : public QBuffer
        {
        protected:
            // Once the position reaches 300 KB, every read returns -1, and setErrorString supplies
            // the reason that the reader appends to its own prefix.
            qint64 readData(char *data, qint64 size) override
            {
                if (pos() >= 300 * 1024) {
                    setErrorString(QStringLiteral("disk gone"));
                    return -1;
                }
                return QBuffer::readData(data, size);
            }
        };
        QByteArray lines;
        // Records are appended until there are 600 KB, so about half the data lies past the
        // failure point and the parse cannot reach the end.
        while (lines.size() < 600 * 1024)
            lines += record() + '\n';
        FailingBuffer buffer;
        buffer.setData(lines);
        buffer.open(QIODevice::ReadOnly);
        const Read read = parserstest::readWithHosts(import::readNuclei, buffer);
        QVERIFY(!read.ok);
        QCOMPARE(read.error, QStringLiteral("The file could not be read to its end: disk gone"));
        // The read reports failure, yet the records read before 300 KB were still handed on.
        QVERIFY(!read.findings.isEmpty());
    }

    // A sample staged through the Import tab: its titles in the list.
    void stagedInTheWindow()
    {
        const QString path = samplePath("many_findings.json");
        if (path.isEmpty())
            QSKIP("no Nuclei samples");
        // dir is declared before window, so it is destroyed after it and outlasts the window for
        // the whole test.
        WorkDir dir;
        Scrivane window;
        importsupport::parseWith(window, "rbImportNuclei", path);
        QStringList listed = importsupport::listedTitles(window);
        // The titles are sorted because only their set is checked, not the order in which they are
        // listed.
        listed.sort();
        QCOMPARE(listed, QStringList({"MySQL DB with enabled native password",
                                      "OpenSSH 5.3 Detection", "WAF Detection",
                                      "Wappalyzer Technology Detection", "nginx version detect",
                                      "phpMyAdmin Panel", "phpMyAdmin setup page"}));
        // row.at(0) is the title and row.at(1) the host entries, one per line. Wappalyzer's three
        // entries on two addresses end up in a single row.
        for (const QStringList &row : importsupport::stagedRows()) {
            if (row.at(0) == QLatin1String("Wappalyzer Technology Detection"))
                QCOMPARE(row.at(1), QStringLiteral("127.0.0.1 :8080/tcp\n127.0.0.1 :9090/tcp\n"
                                                   "178.21.15.56 :443/tcp"));
        }
    }
};

// QTEST_MAIN generates main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestNuclei)
#include "tst_nuclei.moc"
