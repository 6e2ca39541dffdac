// The reading under every XML importer: the byte filter that lets scanner
// files as they really are through (XML 1.1 references, raw NUL bytes), and
// the readers' behaviour on hostile and failing input.
#include "import/parsers/acunetix.h"
#include "import/parsers/burp.h"
#include "import/parsers/nessusv2.h"
#include "import/parsers/nexpose.h"
#include "import/parsers/nikto.h"
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/openvas.h"
#include "import/parsers/owaspzap.h"
#include "import/parsers/qualys.h"
#include "import/parsers/surecheck.h"
#include "import/parsers/vulnxml.h"
#include "import/parsers/xmlstream.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QTest>
#include <QUrl>

using import::Finding;
using parserstest::readAll;

namespace {

// Gives the input to an InputFilter in blocks of `block` bytes, then makes one last call with no
// bytes and the end flag set. For 5 bytes in blocks of 2, the feeds are bytes 0–1, 2–3 and 4 alone
// (`qMin(2, 5 - 4)` is 1). The last inputFilter row expects a reference cut off at the end to come
// out unchanged after that closing call.
QByteArray filtered(const QByteArray &input, qsizetype block)
{
    import::xml::InputFilter filter;
    QByteArray out;
    for (qsizetype at = 0; at < input.size(); at += block)
        filter.feed(input.constData() + at, qMin(block, input.size() - at), false, out);
    filter.feed(nullptr, 0, true, out);
    return out;
}

// One importer under test: the row name, the reader, the element that yields a finding, and a
// sample that must give findings on its own.
struct Format
{
    const char *name;
    parserstest::Reader reader;
    const char *entry; // the element that makes a finding
    QByteArray sample;  // a small well-formed file with findings
};

// Builds the list anew at each call, re-reading the fixture files. The data functions call it on
// every loop pass, and each row is keyed by its index here, so this order fixes which reader each
// index stands for.
QList<Format> formats()
{
    using namespace parserstest;
    // Wraps readNessusV2 in a lambda that takes the Reader's three arguments.
    const auto nessus = [](QIODevice &d, const import::FindingSink &s, QString *e) {
        return import::readNessusV2(d, s, e);
    };
    // The readers that also name the hosts, with no one listening for them.
    const auto hostless = [](HostReader read) {
        // Captures `read` by value, so the reader stays held after `hostless` returns. The empty
        // fourth argument leaves the host names unheard.
        return [read](QIODevice &d, const import::FindingSink &s, QString *e) {
            return read(d, s, e, {});
        };
    };
    return {
        {"burp", import::readBurp, "issue", fixture("burp.xml")},
        {"nmap", import::readNmap, "host", fixture("nmap.xml")},
        {"zap", import::readOwaspZap, "site", fixture("zap-2.16.xml")},
        {"nipper", import::readNipper, "section", fixture("nipper.xml")},
        {"surecheck", import::readSurecheck, "finding", fixture("surecheck.xml")},
        {"vulnxml", import::readVulnXml, "Vuln", fixture("vulnxml.xml")},
        {"nessus", nessus, "ReportHost",
         "<NessusClientData_v2><Report><ReportHost name=\"h\"><ReportItem port=\"80\" "
         "protocol=\"tcp\" pluginName=\"P\"><description>d</description></ReportItem>"
         "</ReportHost></Report></NessusClientData_v2>"},
        {"nexpose", hostless(import::readNexpose), "node",
         "<?xml version=\"1.0\"?><NexposeReport version=\"2.0\"><nodes><node address=\"h\">"
         "<tests><test id=\"c\" status=\"vulnerable-exploited\"><Paragraph>e</Paragraph></test>"
         "</tests></node></nodes><VulnerabilityDefinitions><vulnerability id=\"c\" title=\"C\" "
         "cvssScore=\"5.0\"/></VulnerabilityDefinitions></NexposeReport>"},
        {"openvas", hostless(import::readOpenVas), "result",
         "<?xml version=\"1.0\"?><report><report><results><result><host>h</host>"
         "<port>80/tcp</port><nvt oid=\"1.2\"><name>N</name></nvt><threat>Low</threat>"
         "<description>e</description></result></results></report></report>"},
        {"qualys", hostless(import::readQualys), "HOST",
         "<?xml version=\"1.0\"?><ASSET_DATA_REPORT><HOST_LIST><HOST><IP>h</IP><VULN_INFO_LIST>"
         "<VULN_INFO><QID id=\"qid_1\">1</QID><TYPE>Vuln</TYPE><RESULT>e</RESULT></VULN_INFO>"
         "</VULN_INFO_LIST></HOST></HOST_LIST><GLOSSARY><VULN_DETAILS_LIST><VULN_DETAILS "
         "id=\"qid_1\"><QID id=\"qid_1\">1</QID><TITLE>Q</TITLE><SEVERITY>3</SEVERITY>"
         "</VULN_DETAILS></VULN_DETAILS_LIST></GLOSSARY></ASSET_DATA_REPORT>"},
        {"acunetix", hostless(import::readAcunetix), "ReportItem",
         "<?xml version=\"1.0\"?><ScanGroup><Scan><StartURL>http://h/</StartURL><ReportItems>"
         "<ReportItem><Name>A</Name><Severity>low</Severity><Affects>/</Affects></ReportItem>"
         "</ReportItems></Scan></ScanGroup>"},
        {"nikto", hostless(import::readNikto), "item",
         "<?xml version=\"1.0\"?><niktoscan><scandetails targetip=\"h\" targetport=\"80\">"
         "<item id=\"1\" method=\"GET\"><description>/: m</description><uri>/</uri></item>"
         "</scandetails></niktoscan>"},
    };
}

// A device that hands out its bytes up to a point and then fails, as the
// import's device does once the user cancels.
class FailingDevice : public QIODevice
{
public:
    // `failAt` is the byte offset where reads start to fail. Being sequential, the device offers
    // no size and no seeking to the reader.
    FailingDevice(const QByteArray &bytes, qint64 failAt) : m_bytes(bytes), m_failAt(failAt) {}
    bool isSequential() const override { return true; }
    // Counts every call to readData, the failing ones included, so failingReadStops can bound how
    // often the reader tried.
    int reads = 0;

protected:
    // Hands out bytes only up to `m_failAt` and returns -1 from then on. With a 100-byte sample
    // failing at 50 and a large `max`, the first call gives 50 bytes and the second fails.
    qint64 readData(char *data, qint64 max) override
    {
        ++reads;
        if (m_at >= m_failAt)
            return -1;
        const qint64 n = qMin(max, qMin(m_failAt, qint64(m_bytes.size())) - m_at);
        memcpy(data, m_bytes.constData() + m_at, size_t(n));
        m_at += n;
        return n;
    }
    // The device is for reading only, so writes are refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_bytes;
    qint64 m_failAt;
    // Read position, which only moves forward.
    qint64 m_at = 0;
};

} // namespace

// Each `_data` function over formats() runs its test once per importer.
class TestXmlRead : public QObject
{
    Q_OBJECT

private slots:
    // Whatever the block sizes the file arrives in, the same bytes come out.
    void inputFilter_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QByteArray>("output");
        // The length is given because the literal holds a NUL, where a plain C string would end.
        // Splitting `"\x01" "c"` keeps the hex escape from swallowing the letters c and d. DEL
        // (0x7F) is expected to stay.
        QTest::newRow("raw control bytes dropped, tab and line ends kept")
            << QByteArray("a\0b\x01" "c\x1f" "d\te\nf\rg\x7f", 14) << QByteArray("abcd\te\nf\rg\x7f");
        // References to 0x1 and 31 go, in attribute values and in text, even when written with
        // leading zeros as in `&#0001;`.
        QTest::newRow("references only XML 1.1 allows")
            << QByteArray("<a t=\"&#x1;\">x&#x1;y&#31;z&#x1F;&#0001;</a>") << QByteArray("<a t=\"\">xyz</a>");
        // Tab, line feed, carriage return and space stay. So do NUL references, which
        // otherFaultsStillFail expects the reader to refuse, and malformed or unterminated
        // references.
        QTest::newRow("references XML 1.0 allows or refuses stay")
            << QByteArray("&#9;&#xA;&#13;&#x20;&#0;&#x0;&#32;&amp;&#x;&#;&#x1g;&#1")
            << QByteArray("&#9;&#xA;&#13;&#x20;&#0;&#x0;&#32;&amp;&#x;&#;&#x1g;&#1");
        // Inside CDATA `&#x1;` is plain text and is kept, and the extra `]` before `]]>` does not
        // end the section early. After the sections, both references are dropped.
        QTest::newRow("a reference inside CDATA is text")
            << QByteArray("<![CDATA[&#x1;]]]>&#x1;<![CDATA[]]>&#2;")
            << QByteArray("<![CDATA[&#x1;]]]><![CDATA[]]>");
        QTest::newRow("raw bytes inside CDATA dropped")
            << QByteArray("<![CDATA[a\0b\x02]]>", 17) << QByteArray("<![CDATA[ab]]>");
        // A reference this long comes through unchanged, so whether it is allowed is decided by
        // the XML reader.
        QTest::newRow("over-long reference left to the tokenizer")
            << QByteArray("&#x000000000000001;") << QByteArray("&#x000000000000001;");
        // The 15 bytes put NUL and `&#x1;` between UTF-8 sequences of two, three and four bytes.
        // No block size may split or drop a byte of those sequences.
        QTest::newRow("multibyte characters whole")
            << QByteArray("\xc3\xa9\0\xe2\x82\xac&#x1;\xf0\x9f\x98\x80", 15)
            << QByteArray("\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80");
        // The FF FE mark starts UTF-16, where zero bytes are halves of characters, so nothing is
        // taken out.
        QTest::newRow("UTF-16 passes unchanged")
            << QByteArray("\xff\xfe<\0a\0/\0>\0", 10) << QByteArray("\xff\xfe<\0a\0/\0>\0", 10);
        QTest::newRow("cut reference at the end") << QByteArray("x&#x1") << QByteArray("x&#x1");
    }
    void inputFilter()
    {
        QFETCH(QByteArray, input);
        QFETCH(QByteArray, output);
        // Every block size from 1 to the whole input puts a cut at each position inside a
        // reference, a CDATA marker and a multibyte character.
        for (qsizetype block = 1; block <= input.size(); ++block)
            QCOMPARE(filtered(input, block), output);
    }

    // A Burp export as Burp writes it: XML 1.1, a reference to 0x1, raw NUL
    // and other control bytes in its requests and responses.
    void burpXml11WithNulBytes()
    {
        const QByteArray content = parserstest::fixture("burp-xml11-nul-bytes.xml");
        // Checks that the fixture really has the XML 1.1 declaration, a raw NUL and the reference,
        // so the read below depends on the filter.
        QVERIFY(content.startsWith("<?xml version=\"1.1\"?>"));
        QVERIFY(content.contains('\0') && content.contains("&#x1;"));
        bool ok = false;
        QString error;
        QList<Finding> found;
        QByteArray bytes = content;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        ok = import::readBurp(buffer, [&found](const Finding &f) { found << f; }, &error);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(found.size(), 3);
        QCOMPARE(found.at(0).title, QStringLiteral("SQL injection"));
        QCOMPARE(found.at(0).description, QStringLiteral("Background 1."));
        // The issue's own detail is its host's evidence.
        QVERIFY(found.at(0).evidence.value(0).detail.contains(QLatin1String("Detail 1\tend")));
        // One host, written as address, then port and protocol.
        QCOMPARE(found.at(0).hosts, QStringLiteral("10.0.0.1 :443/tcp"));
        QCOMPARE(found.at(2).title, QStringLiteral("Cookie without HttpOnly flag set"));
        QCOMPARE(found.at(2).severity, QStringLiteral("Low"));
    }

    // Anything else broken still fails, with the reader's text.
    void otherFaultsStillFail_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The filter keeps `&#0;` (see inputFilter), so refusing it is left to the reader.
        QTest::newRow("reference to NUL") << QByteArray("<issues><issue><name>&#0;</name></issue></issues>");
        QTest::newRow("bad UTF-8") << QByteArray("<issues><issue><name>\xff</name></issue></issues>");
        QTest::newRow("unclosed") << QByteArray("<issues><issue><name>a</name></issue>");
        QTest::newRow("two roots") << QByteArray("<issues/><issues/>");
        QTest::newRow("text only") << QByteArray("just text");
        // The filter passes this declaration through, and the reader must still refuse a version
        // it does not know.
        QTest::newRow("version 2.0") << QByteArray("<?xml version=\"2.0\"?><issues/>");
    }
    void otherFaultsStillFail()
    {
        QFETCH(QByteArray, content);
        QByteArray bytes = content;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString error;
        // The sink ignores findings. Only the failure and its text count here.
        QVERIFY(!import::readBurp(buffer, [](const Finding &) {}, &error));
        QVERIFY(!error.isEmpty());
    }

    // The small files below stand for each format: each gives findings, so
    // what the hostile variants of them do is the hostility's doing.
    void samplesRead_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < formats().size(); ++i)
            QTest::newRow(formats().at(i).name) << i;
    }
    void samplesRead()
    {
        QFETCH(int, index);
        const Format format = formats().at(index);
        bool ok = false;
        // `readAll` reports through `ok` whether the reader itself succeeded.
        QVERIFY(!readAll(format.reader, format.sample, &ok).isEmpty());
        QVERIFY(ok);
    }

    // 200,000 nested entry elements (1.4 MB): refused as soon as the nesting
    // passes the reader's limit, whatever the importer.
    void deepNesting_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < formats().size(); ++i)
            QTest::newRow(formats().at(i).name) << i;
    }
    void deepNesting()
    {
        QFETCH(int, index);
        const Format format = formats().at(index);
        const QByteArray open = QByteArray("<") + format.entry + ">";
        const QByteArray close = QByteArray("</") + format.entry + ">";
        // Every entry opens inside the one before it, so the depth reaches 200,001 counting the
        // `<r>` root.
        const QByteArray content = "<r>" + open.repeated(200000) + close.repeated(200000) + "</r>";
        // Starts true, so only a failing reader can make the check below pass.
        bool ok = true;
        QVERIFY(readAll(format.reader, content, &ok).isEmpty());
        QVERIFY(!ok);
    }

    // What a file names outside itself is never read, and entities that
    // expand to gigabytes are refused.
    void hostileEntities_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < formats().size(); ++i)
            QTest::newRow(formats().at(i).name) << i;
    }
    void hostileEntities()
    {
        QFETCH(int, index);
        const Format format = formats().at(index);
        testsupport::WorkDir dir;
        testsupport::writeFile("secret.txt", "TOPSECRET");
        const QString url = QUrl::fromLocalFile(dir.filePath("secret.txt")).toString();

        // The sample with an external entity declared and used in it.
        QByteArray external = format.sample;
        // Finds the root element's `<` after any declaration. For a sample without one,
        // `indexOf("?>")` gives -1, so the search starts at 0.
        const qsizetype root = external.indexOf('<', external.indexOf("?>") + 1);
        external.insert(root, "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + url.toUtf8() + "\">]>");
        // Puts a reference to the entity before every closing entry tag, so each finding's text
        // would carry the file's content if it were loaded.
        external.replace(QByteArray("</") + format.entry + ">",
                         QByteArray("&x;</") + format.entry + ">");
        // The read may succeed or fail here. Only what the findings hold is checked.
        bool ok = false;
        const QList<Finding> found = readAll(format.reader, external, &ok);
        for (const Finding &f : found) {
            for (const QString &text : {f.title, f.description, f.recommendation, f.references,
                                        f.hosts, f.additionalInfo})
                QVERIFY(!text.contains(QLatin1String("TOPSECRET")));
        }

        // Each entity a1 to a10 is ten references to the one before, so a10 would expand to 10^10
        // copies of "lol", 3·10^10 bytes. a1 is already 30 bytes and a2 300.
        QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY a0 \"lol\">";
        for (int i = 1; i <= 10; ++i)
            laughs += "<!ENTITY a" + QByteArray::number(i) + " \"" +
                      QByteArray("&a" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
        // The expansion is used both in an attribute and in the entry's text.
        laughs += "]><r><" + QByteArray(format.entry) + " id=\"&a10;\">&a10;</" + format.entry +
                  "></r>";
        const QList<Finding> expanded = readAll(format.reader, laughs, &ok);
        QVERIFY(!ok);
        QVERIFY(expanded.isEmpty());
    }

    // A read that fails (the user cancelled) ends the parse as a failure,
    // without reading on.
    void failingReadStops_data()
    {
        QTest::addColumn<int>("index");
        for (int i = 0; i < formats().size(); ++i)
            QTest::newRow(formats().at(i).name) << i;
    }
    void failingReadStops()
    {
        QFETCH(int, index);
        const Format format = formats().at(index);
        // Fails at half the sample, after the reader has had some bytes to parse.
        FailingDevice device(format.sample, format.sample.size() / 2);
        device.open(QIODevice::ReadOnly);
        QString error;
        QVERIFY(!format.reader(device, [](const Finding &) {}, &error));
        QVERIFY(!error.isEmpty());
        // The reader must give up after a few failed reads and not keep asking the device.
        QVERIFY(device.reads <= 3);
    }
};

// Runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestXmlRead)
#include "tst_xmlread.moc"
