// The readers of the scanner formats, without a window: what each one makes of
// small files written to show one rule at a time, and of broken input.
#include "import/references.h"
#include "import/parsers/burp.h"
#include "import/parsers/nbe.h"
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/owaspzap.h"
#include "import/parsers/readsupport.h"
#include "import/parsers/surecheck.h"
#include "import/parsers/vulnxml.h"
#include "import/parsers/vulnxmlwriter.h"
#include "import/parsers/xmlstream.h"
#include "support/parserssupport.h"

#include <QBuffer>
#include <QDomDocument>
#include <QTest>

using import::Finding;
using parserstest::readAll;

namespace {

// Runs the shared entry reader over `content`, handing each `name` entry to
// `entry`.
bool readEntries(const QByteArray &content, const char *name,
                 const std::function<void(const import::xml::Node &)> &entry)
{
    // QBuffer needs a pointer to a modifiable byte array, so the const content is copied into a
    // local that lives exactly as long as the buffer reading from it.
    QByteArray bytes = content;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    // The name list holds the one entry name, and the last argument is left null. The result is
    // handed back unchanged, and both callers QVERIFY it, so a failed read stops the test before
    // any text is compared.
    return import::xml::forEachEntry(buffer, {QByteArray(name)}, entry, nullptr);
}

// Plugin text as NBE writes it: line breaks as backslash-n.
QString escaped(QString text)
{
    // replace works on the by-value parameter and returns it, so the caller's string is untouched.
    // For example, "a\nb" comes back as a, backslash, n, b: four characters on one line.
    return text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
}

// The sections are built in a fixed order: Synopsis (with a full stop appended), Description,
// Solution, Risk factor, then an optional Plugin output. The Solution text "Upgrade.\nThen
// restart." is what the tests expect as the recommendation.
QString nbePlugin(const QString &synopsis, const QString &risk, const QString &output = QString(),
                  const QString &description = QStringLiteral("Some description."))
{
    QString text =
        QStringLiteral("Synopsis :\n\n") + synopsis + QStringLiteral(".\n\nDescription :\n\n") +
        description +
        QStringLiteral("\n\nSolution :\n\nUpgrade.\nThen restart.\n\nRisk factor :\n\n") + risk;
    // Only a null output leaves the Plugin output section out; an empty but non-null string would
    // still add its heading. nbeRisk uses the null case to put the risk text at the very end of
    // the line.
    if (!output.isNull())
        text += QStringLiteral("\n\nPlugin output :\n") + output;
    // Escaping comes last, so every line break, including those inside the arguments, becomes
    // backslash-n and the whole plugin text stays on one NBE line.
    return escaped(text);
}

QString nbeLine(const QString &plugin, const QString &port = QStringLiteral("www (80/tcp)"),
                const QString &host = QStringLiteral("10.0.0.1"))
{
    return QStringLiteral("results|10.0.0|") + host + QLatin1Char('|') + port +
           QStringLiteral("|11213|Security Warning|") + plugin;
}

// The finding is returned even when readNbeLine refuses the line, so nbeLinesSkipped can check
// that a refused line leaves the title empty. A null `read` means the caller doesn't care whether
// the line was taken.
Finding nbeFinding(const QString &line, bool *read = nullptr)
{
    Finding f;
    const bool ok = import::readNbeLine(line, &f);
    if (read)
        *read = ok;
    return f;
}

// Titles are kept in reading order, so one QCOMPARE checks the number of findings, their order and
// their names together.
QStringList titles(const QList<Finding> &findings)
{
    QStringList list;
    for (const Finding &f : findings)
        list << f.title;
    return list;
}

// Each finding's hosts text goes in as one list entry, even when it holds several lines or is
// empty, so an empty entry still takes its place.
QStringList hostEntries(const QList<Finding> &findings)
{
    QStringList list;
    for (const Finding &f : findings)
        list << f.hosts;
    return list;
}

// Fixtures are loaded once, at static initialisation. The per-format tests read them whole, and
// xmlBadInput cuts them in half or feeds them to the wrong reader.
const QByteArray kBurp = parserstest::fixture(QStringLiteral("burp.xml"));

const QByteArray kNmap = parserstest::fixture(QStringLiteral("nmap.xml"));

// Old (2.4) layout: the URL on the alert item itself, the title at position 1.
const QByteArray kZapOld = parserstest::fixture(QStringLiteral("zap-2.4.xml"));

// Newer layout: alertRef ahead of the title, the URL inside the instances.
const QByteArray kZapNew = parserstest::fixture(QStringLiteral("zap-2.16.xml"));

// This sample drives nipperSections and the Nipper rows of xmlBadInput.
const QByteArray kNipper = parserstest::fixture(QStringLiteral("nipper.xml"));

// Every text of T as the tool writes it: a heading of 19 characters, the
// description, a closing tag of 7, then "Recommendation", 5 characters, text.
const QByteArray kSurecheck = parserstest::fixture(QStringLiteral("surecheck.xml"));

// This maps the format names used in data rows to reader functions. A name missing from the hash
// gives a default-constructed Reader through QHash::value. The hash is rebuilt on every call.
parserstest::Reader xmlReader(const QString &format)
{
    const QHash<QString, parserstest::Reader> readers{
        {"burp", import::readBurp},           {"nmap", import::readNmap},
        {"zap", import::readOwaspZap},        {"nipper", import::readNipper},
        {"surecheck", import::readSurecheck}, {"vulnxml", import::readVulnXml}};
    return readers.value(format);
}

// The bytes are Base64 of UTF-8, so the reader must decode a Base64 Description as UTF-8 for the
// accented text in vulnXmlFindings to compare equal.
QByteArray base64(const QString &text)
{
    return text.toUtf8().toBase64();
}

} // namespace

// QTest runs each slot once per row of the matching _data slot, fetching the columns by name with
// QFETCH. A slot without a _data partner runs once.
class TestParsers : public QObject
{
    Q_OBJECT

private slots:
    // -- NBE ------------------------------------------------------------------

    void nbeCutting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("marker");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("before");
        // With two markers, nbeAfter stops at the second one: "a|b|c" gives "b", not "b|c".
        // nbeBefore takes what stands before the first marker.
        QTest::newRow("twice") << "a|b|c"
                               << "|"
                               << "b"
                               << "a";
        QTest::newRow("once") << "a|bc"
                              << "|"
                              << "bc"
                              << "a";
        // When the marker is missing, nbeAfter gives an empty string and nbeBefore gives the whole
        // text.
        QTest::newRow("missing") << "abc"
                                 << "|"
                                 << ""
                                 << "abc";
        // A marker at index 0 gives an empty text before it and the rest after it.
        QTest::newRow("at start") << "|x"
                                  << "|"
                                  << "x"
                                  << "";
        // The search is case-sensitive, so "risk" is not found in "Risk factor" and the whole text
        // counts as before.
        QTest::newRow("case matters") << "Risk factor"
                                      << "risk"
                                      << ""
                                      << "Risk factor";
    }
    void nbeCutting()
    {
        QFETCH(QString, text);
        QFETCH(QString, marker);
        QFETCH(QString, after);
        QFETCH(QString, before);
        // Both functions are checked on each row, so the two halves are seen to split at the same
        // first marker.
        QCOMPARE(import::nbeAfter(text, marker), after);
        QCOMPARE(import::nbeBefore(text, marker), before);
    }

    void nbeReadsResult()
    {
        // The output has a banner line, a blank line, then reference lines. The expectations below
        // show the banner going to additionalInfo and the BID and CVE lines becoming links.
        const QString output =
            QStringLiteral("Server: Apache 2.2 returns 403 FORBIDDEN\n\nCVE : CVE-2012-0053\n"
                           "BID : 51706\nOther references : OSVDB:78556\n");
        bool read = false;
        const Finding f = nbeFinding(
            nbeLine(
                nbePlugin(QStringLiteral("The remote web server is affected"),
                          QStringLiteral(
                              "Medium / CVSS Base Score : 5.0\n(CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N)"),
                          output, QStringLiteral("Line one\nLine two"))),
            &read);
        QVERIFY(read);
        // The title is the synopsis without the full stop that nbePlugin appended.
        QCOMPARE(f.title, QStringLiteral("The remote web server is affected"));
        // The description keeps the plugin output up to the reference lines.
        // The description; the plugin output up to the reference lines is
        // the scanner output.
        QCOMPARE(f.description, QStringLiteral("Line one\nLine two"));
        // The Solution section keeps its inner line break once the escaped backslash-n is read
        // back as a real one.
        QCOMPARE(f.recommendation, QStringLiteral("Upgrade.\nThen restart."));
        // BID comes first, then the CVE entry and the CVE details links, each ending in a line
        // break, although the CVE line stands above the BID line in the output.
        QCOMPARE(f.references,
                 references::bugtraq(QStringLiteral("51706")) + QLatin1Char('\n') +
                     references::cveEntry(QStringLiteral("CVE-2012-0053")) + QLatin1Char('\n') +
                     references::cveDetails(QStringLiteral("CVE-2012-0053")) + QLatin1Char('\n'));
        // "5.0" is the number after "CVSS Base Score : ". The vector is the text inside the
        // parentheses on the next line, without the parentheses.
        QCOMPARE(f.score, QStringLiteral("5.0"));
        QCOMPARE(f.vector, QStringLiteral("CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N"));
        // Medium matches the score band that nbeRisk shows for 6.9: below 7.0 and at least 1.0.
        QCOMPARE(f.severity, QStringLiteral("Medium"));
        // The port field "www (80/tcp)" loses its service name: the host, a space, a colon and
        // "80/tcp".
        QCOMPARE(f.hosts, QStringLiteral("10.0.0.1 :80/tcp"));
        // Only the banner before the blank line is kept; the reference lines after it are not
        // repeated here.
        QCOMPARE(f.additionalInfo, QStringLiteral("Server: Apache 2.2 returns 403 FORBIDDEN"));
    }

    // The text runs to the end of the line: a "|" in it once cut it there.
    void nbeTextWithBarKept()
    {
        // The description carries " | ". Because the plugin text is the last field, the bar must
        // stay part of the text and not start a new field.
        const Finding f = nbeFinding(nbeLine(
            nbePlugin(QStringLiteral("S"), QStringLiteral("None"), QString(),
                      QStringLiteral("Run cat a | grep b to see it."))));
        QCOMPARE(f.description, QStringLiteral("Run cat a | grep b to see it."));
        // The recommendation after the description must still be found, so the bar does not shift
        // the sections either.
        QCOMPARE(f.recommendation, QStringLiteral("Upgrade.\nThen restart."));
    }

    void nbeOtherReferences_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("references");
        // Expected links are built with the same references helpers and a trailing line break, so
        // the rows don't depend on the URL each helper forms.
        const QString osvdb = references::osvdb(QStringLiteral("1234")) + QLatin1Char('\n');
        const QString cwe = references::cweDefinition(QStringLiteral("79")) + QLatin1Char('\n');
        // One link per id: a list joined by commas once gave a single broken
        // link ("bid/35206,35208") or lost all but the first id.
        QTest::newRow("as Nessus writes it") << "x\nOther references : OSVDB:1234, CWE:79\n"
                                             << osvdb + cwe;
        // The colon may follow "Other references" with no blank before it.
        QTest::newRow("without blank") << "x\nOther references: OSVDB:1234, CWE:79\n"
                                       << osvdb + cwe;
        // Links come out in the order the ids stand on the line, not grouped by kind.
        QTest::newRow("CWE ahead of OSVDB") << "x\nOther references : CWE:79,OSVDB:1234\n"
                                            << cwe + osvdb;
        QTest::newRow("no OSVDB") << "x\nOther references : CWE:79\n" << cwe;
        // EDB-ID gives an exploit link built from the id plus a slash. IAVA has no helper, so its
        // raw "IAVA:2012-A-0017" text is kept as its own line.
        QTest::newRow("exploit and IAVA")
            << "x\nOther references : OSVDB:1234,EDB-ID:18442,IAVA:2012-A-0017\n"
            << osvdb + references::exploit("18442/") + "\nIAVA:2012-A-0017\n";
        // Ids separated by commas, with or without a blank after the comma, give one link each,
        // with the blanks dropped.
        QTest::newRow("BID list") << "x\nBID : 35206,35208, 35209\n"
                                  << references::bugtraq("35206") + "\n" +
                                         references::bugtraq("35208") + "\n" +
                                         references::bugtraq("35209") + "\n";
        // Each CVE gives two links, entry then details, before the next CVE's pair. The blank line
        // ahead of the CVE list is allowed.
        QTest::newRow("CVE list") << "x\n\nCVE : CVE-2009-0228,CVE-2009-0229\n"
                                  << references::cveEntry("CVE-2009-0228") + "\n" +
                                         references::cveDetails("CVE-2009-0228") + "\n" +
                                         references::cveEntry("CVE-2009-0229") + "\n" +
                                         references::cveDetails("CVE-2009-0229") + "\n";
    }
    void nbeOtherReferences()
    {
        QFETCH(QString, output);
        QFETCH(QString, references);
        const Finding f =
            nbeFinding(nbeLine(nbePlugin(QStringLiteral("S"), QStringLiteral("None"), output)));
        QCOMPARE(f.references, references);
    }

    void nbeRisk_data()
    {
        QTest::addColumn<QString>("risk");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QString>("vector");
        QTest::addColumn<QString>("severity");
        // The vector line begins with a line break, which nbePlugin escapes like every other one.
        const QString v = QStringLiteral("\n(CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N)");
        // Severity follows the score, not the word before it. 6.9 gives Medium, 7.0 gives High, a
        // "Low" at 0.9 gives Info, 1.0 gives Low, and a "Critical" at 10.0 gives High.
        QTest::newRow("6.9") << "Medium / CVSS Base Score : 6.9" + v << "6.9"
                             << "CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N"
                             << "Medium";
        QTest::newRow("7.0") << "High / CVSS Base Score : 7.0" + v << "7.0"
                             << "CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N"
                             << "High";
        QTest::newRow("0.9") << "Low / CVSS Base Score : 0.9" + v << "0.9"
                             << "CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N"
                             << "Info";
        QTest::newRow("1.0") << "Low / CVSS Base Score : 1.0" + v << "1.0"
                             << "CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N"
                             << "Low";
        QTest::newRow("10.0") << "Critical / CVSS Base Score : 10.0" + v << "10.0"
                              << "CVSS2#AV:N/AC:L/Au:N/C:P/I:N/A:N"
                              << "High";
        // "None" gives the score "0", no vector and Info. A bare word without a score gives an
        // empty score and Info, even when the word is "Medium".
        QTest::newRow("None") << "None"
                              << "0"
                              << ""
                              << "Info";
        QTest::newRow("no score") << "Medium"
                                  << ""
                                  << ""
                                  << "Info";
    }
    void nbeRisk()
    {
        QFETCH(QString, risk);
        QFETCH(QString, score);
        QFETCH(QString, vector);
        QFETCH(QString, severity);
        // Once with plugin output behind the risk text, once without.
        for (const QString &output : {QStringLiteral("banner"), QString()}) {
            const Finding f = nbeFinding(nbeLine(nbePlugin(QStringLiteral("S"), risk, output)));
            QCOMPARE(f.score, score);
            QCOMPARE(f.severity, severity);
            // With no plugin output the risk text ends the line. Only score and severity are
            // compared then, so their reading must not depend on a following section.
            if (!output.isNull())
                QCOMPARE(f.vector, vector);
        }
    }

    void nbeLinesSkipped_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QString>("title");
        // Both rows use synopses the reader passes over: the line is refused and the returned
        // finding keeps an empty title.
        QTest::newRow("scan information")
            << nbeLine(nbePlugin(QStringLiteral("Information about the Nessus scan"),
                                 QStringLiteral("None")))
            << false << "";
        QTest::newRow("OS guess") << nbeLine(nbePlugin(
                                         QStringLiteral(
                                             "It is possible to guess the remote operating system"),
                                         QStringLiteral("None")))
                                  << false << "";
        // The skip list matches case exactly. A lower-case first letter makes this an ordinary
        // finding titled by its synopsis.
        QTest::newRow("skip list is case-sensitive")
            << nbeLine(nbePlugin(QStringLiteral("information about the Nessus scan"),
                                 QStringLiteral("None")))
            << true << "information about the Nessus scan";
        // Nikto writes NBE without a synopsis: the message's first sentence is
        // the title (an empty one once merged every such line into one).
        QTest::newRow("no synopsis: the message")
            << QStringLiteral("results||somehost|80|999999|Security Warning|OSVDB-637: GET : users. More.")
            << true << "OSVDB-637: GET : users";
        // With only a blank as text, the title is "Plugin " followed by the fifth field, the
        // plugin id.
        QTest::newRow("no text: the plugin id")
            << QStringLiteral("results||somehost|80|999999|Security Warning| ")
            << true << "Plugin 999999";
        // A synopsis without a closing full stop once ran on into the
        // description, "\n" and all.
        QTest::newRow("synopsis without full stop")
            << nbeLine(QStringLiteral("Synopsis :\\n\\nIt is possible to execute code\\nthrough Excel"
                                      "\\n\\nDescription :\\n\\nThe remote host is running"))
            << true << "It is possible to execute code through Excel";
        // In the NBE text a doubled backslash stands for one backslash, while backslash-n stays a
        // line break. The C++ literal here writes two backslash characters, and the expected title
        // holds one.
        QTest::newRow("backslashes")
            << nbeLine(nbePlugin(QStringLiteral("Key HKLM\\\\Software\\\\Acme is writable"),
                                 QStringLiteral("None")))
            << true << "Key HKLM\\Software\\Acme is writable";
        // Six fields are too few for a result line, so the line is refused.
        QTest::newRow("six fields")
            << QStringLiteral("results|a|10.0.0.1|80|1|Note") << false << "";
        // Only a first field of exactly "results" is a finding. Timestamps and other kinds of line
        // are refused.
        QTest::newRow("not a result")
            << QStringLiteral("timestamps||10.0.0.1|host_start|Wed|x|y") << false << "";
        // The first field is compared case-sensitively, so "Results" is refused.
        QTest::newRow("case of results") << QStringLiteral("Results|a|b|c|d|e|f") << false << "";
        // A null line is refused without a crash, and the finding stays empty.
        QTest::newRow("blank line") << QString() << false << "";
    }
    void nbeLinesSkipped()
    {
        QFETCH(QString, line);
        QFETCH(bool, read);
        QFETCH(QString, title);
        bool wasRead = false;
        const Finding f = nbeFinding(line, &wasRead);
        QCOMPARE(wasRead, read);
        QCOMPARE(f.title, title);
    }

    void nbePorts_data()
    {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("entry");
        // The port in parentheses is kept with its protocol, and the service name before it is
        // dropped.
        QTest::newRow("service name") << "www (80/tcp)"
                                      << "10.0.0.1 :80/tcp";
        // A finding on the host itself is the host alone.
        QTest::newRow("general") << "general/tcp"
                                 << "10.0.0.1";
        QTest::newRow("general udp") << "general/udp"
                                     << "10.0.0.1";
        // A bare number is taken as a TCP port.
        QTest::newRow("bare port, as Nikto writes it") << "80"
                                                       << "10.0.0.1 :80/tcp";
        // The protocol is kept, so UDP stays UDP.
        QTest::newRow("udp") << "snmp (161/udp)"
                             << "10.0.0.1 :161/udp";
        // An empty port field gives the host alone, as the general rows do.
        QTest::newRow("empty") << ""
                               << "10.0.0.1";
    }
    void nbePorts()
    {
        QFETCH(QString, port);
        QFETCH(QString, entry);
        const Finding f =
            nbeFinding(nbeLine(nbePlugin(QStringLiteral("S"), QStringLiteral("None")), port));
        QCOMPARE(f.hosts, entry);
    }

    void nbeFile()
    {
        // The plugin has output "x", so its text ends with a Plugin output section.
        const QString plugin =
            nbePlugin(QStringLiteral("Weak cipher"), QStringLiteral("None"), QStringLiteral("x"));
        // White space runs collapse, a NUL ends the line, every result is
        // handed on (the same one twice too), other lines are passed over.
        QByteArray content = "timestamps|||scan_start|Wed Jul 11 13:42:11 2012|\n";
        content += nbeLine(plugin, QStringLiteral("www (443/tcp)")).toUtf8() + "\r\n";
        content += nbeLine(plugin, QStringLiteral("www (443/tcp)")).toUtf8() + "\n";
        // The port field has runs of blanks around the service name and still yields ":80/tcp".
        // The bytes after the NUL give no finding of their own.
        content += "results|a|10.0.0.2|  www   (80/tcp) |1|Hole|" +
                   nbePlugin(QStringLiteral("Other"), QStringLiteral("None")).toUtf8() + '\0' +
                   "garbage\n";
        // This line is encoded as Latin-1, not UTF-8, and has no final line break. It must still
        // give a finding whose title keeps the accented letter.
        content += "results|a|10.0.0.3|www (80/tcp)|1|Hole|" +
                   nbePlugin(QStringLiteral("Caf\u00e9 server"), QStringLiteral("None")).toLatin1();
        bool ok = false;
        const QList<Finding> found = readAll(import::readNessusNbe, content, &ok);
        QVERIFY(ok);
        // There are four findings, in file order, with the duplicate kept.
        QCOMPARE(titles(found), (QStringList{"Weak cipher", "Weak cipher", "Other",
                                             QStringLiteral("Caf\u00e9 server")}));
        // Hosts follow the same order. The third has its port read from the blank-padded field.
        QCOMPARE(hostEntries(found), (QStringList{"10.0.0.1 :443/tcp", "10.0.0.1 :443/tcp",
                                                  "10.0.0.2 :80/tcp", "10.0.0.3 :80/tcp"}));
    }

    void nbeBadInput_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        // Arbitrary bytes, including NULs and values above 0x7f, stand in a file that is not NBE
        // at all.
        QTest::newRow("binary") << QByteArray::fromHex("00ff7f454c460102010000000000e0a0ff00fe");
        // Only the first 40 characters survive, so the line ends inside the plugin text.
        QTest::newRow("truncated")
            << nbeLine(nbePlugin(QStringLiteral("S"), QStringLiteral("None"))).left(40).toUtf8();
        QTest::newRow("xml") << QByteArray("<?xml version=\"1.0\"?>\n<issues><issue/></issues>\n");
        // Lines made of empty fields: the first has enough bars to count as a result, the second
        // does not.
        QTest::newRow("pipes only") << QByteArray("results||||||||||||\n|||\n");
    }
    void nbeBadInput()
    {
        QFETCH(QByteArray, content);
        bool ok = false;
        const QList<Finding> found = readAll(import::readNessusNbe, content, &ok);
        // The NBE reader reports success on every row here. The checks only bound what it makes of
        // the input: at most one finding, and every description shorter than 100 characters.
        QVERIFY(ok);
        for (const Finding &f : found)
            QVERIFY(f.description.size() < 100);
        QVERIFY(found.size() <= 1);
    }

    // -- Burp -----------------------------------------------------------------

    void burpIssues()
    {
        bool ok = false;
        // The sample holds four issues, checked in file order below.
        const QList<Finding> found = readAll(import::readBurp, kBurp, &ok);
        QVERIFY(ok);
        QCOMPARE(found.size(), 4);

        const Finding &full = found.at(0);
        QCOMPARE(full.title, QStringLiteral("Cleartext submission of password"));
        // The background describes the finding; this issue's own detail is
        // the evidence for its host.
        QCOMPARE(full.description, QStringLiteral("Passwords travel in clear."));
        // Each issue gives one evidence entry, whose detail holds the issue's own detail text.
        QCOMPARE(full.evidence.size(), 1);
        QVERIFY(full.evidence.first().detail.contains(QLatin1String("The form at /login posts to http.")));
        QCOMPARE(full.recommendation, QStringLiteral("Use TLS."));
        // The severity/score pairs checked in this test are High 8.0, Info 0.9, Low 3.0 and
        // Critical 0.9.
        QCOMPARE(full.severity, QStringLiteral("High"));
        QCOMPARE(full.score, QStringLiteral("8.0"));
        QCOMPARE(full.hosts, QStringLiteral("10.1.1.1 :80/tcp"));
        // The URL list begins with two line breaks and the heading "Affected URLs:", one URL per
        // line.
        QCOMPARE(full.additionalInfo,
                 QStringLiteral("\n\nAffected URLs:\nhttp://shop.example/login"));
        // A sample issue without references or classifications leaves both fields empty.
        QVERIFY(full.references.isEmpty() && full.vector.isEmpty());

        // Today's exports: no issueBackground, references and classifications
        // added. Nothing shifts.
        const Finding &modern = found.at(1);
        QCOMPARE(modern.title, QStringLiteral("Frameable response"));
        QCOMPARE(modern.description, QStringLiteral("No framing header."));
        QVERIFY(!modern.references.isEmpty());
        // References are kept as text with no markup: not one '<' may remain.
        QVERIFY(!modern.references.contains(QLatin1Char('<')));
        QCOMPARE(modern.recommendation, QStringLiteral("Send X-Frame-Options."));
        QCOMPARE(modern.severity, QStringLiteral("Info"));
        QCOMPARE(modern.score, QStringLiteral("0.9"));
        // Without an IP the host name from the site is used, and the explicit port 8443 is kept.
        QCOMPARE(modern.hosts, QStringLiteral("shop.example :8443/tcp"));

        const Finding &sparse = found.at(2);
        QCOMPARE(sparse.description, QStringLiteral("Downgrade is possible."));
        // A missing remediation leaves the recommendation empty, and the texts around it don't
        // move into its place.
        QVERIFY(sparse.recommendation.isEmpty());
        QCOMPARE(sparse.severity, QStringLiteral("Low"));
        QCOMPARE(sparse.score, QStringLiteral("3.0"));
        QCOMPARE(sparse.hosts, QStringLiteral("www.example.org :443/tcp"));

        QCOMPARE(found.at(3).severity, QStringLiteral("Critical"));
        QCOMPARE(found.at(3).score, QStringLiteral("0.9"));
        // The affected URL text names this issue's host.
        QVERIFY(found.at(3).additionalInfo.contains(QLatin1String("www.example.org")));
    }

    void burpHostEntry_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("entry");
        // When an IP is given, it wins over the site's host name; the port comes from the scheme,
        // 80 for http.
        QTest::newRow("ip, http") << "10.1.1.1"
                                  << "http://a.example"
                                  << "10.1.1.1 :80/tcp";
        QTest::newRow("ip, https") << "10.1.1.1"
                                   << "https://a.example"
                                   << "10.1.1.1 :443/tcp";
        // An explicit port in the site wins over the scheme's default.
        QTest::newRow("ip, explicit port") << "10.1.1.1"
                                           << "https://a.example:8443"
                                           << "10.1.1.1 :8443/tcp";
        QTest::newRow("name, http port") << ""
                                         << "http://a.example:8080"
                                         << "a.example :8080/tcp";
        // The scheme is matched without regard to case.
        QTest::newRow("scheme case") << ""
                                     << "HTTP://a.example"
                                     << "a.example :80/tcp";
        // A colon after the first slash belongs to the path, not to a port, so https keeps 443.
        QTest::newRow("path behind") << ""
                                     << "https://a.example/x:1"
                                     << "a.example :443/tcp";
        // The brackets around an IPv6 address are removed, and the port after them is read.
        QTest::newRow("v6") << ""
                            << "https://[2001:db8::1]:8443"
                            << "2001:db8::1 :8443/tcp";
        // A site without a scheme defaults to 443.
        QTest::newRow("no scheme") << ""
                                   << "a.example"
                                   << "a.example :443/tcp";
        // Nothing in gives an empty host: the entry starts with the blank before the colon.
        QTest::newRow("nothing") << ""
                                 << ""
                                 << " :443/tcp";
    }
    void burpHostEntry()
    {
        QFETCH(QString, ip);
        QFETCH(QString, site);
        QFETCH(QString, entry);
        QCOMPARE(import::burpHostEntry(ip, site), entry);
    }

    // -- Nmap -----------------------------------------------------------------

    void nmapScripts()
    {
        bool ok = false;
        // One finding per script result, in file order. The titles are the script ids.
        const QList<Finding> found = readAll(import::readNmap, kNmap, &ok);
        QVERIFY(ok);
        // The host that is down gives nothing; the first port is read though
        // no extraports stands ahead of it; scripts are found wherever they
        // stand in the port; IPv6-only hosts get their address, dual hosts
        // the IPv4 one.
        QCOMPARE(titles(found), (QStringList{"http-title", "http-server-header", "snmp-info",
                                             "ssh-hostkey", "ssh-hostkey"}));
        QCOMPARE(hostEntries(found),
                 (QStringList{"10.0.0.1 :80/tcp", "10.0.0.1 :80/tcp", "10.0.0.1 :161/udp",
                              "fe80::1 :22/tcp", "192.0.2.5 :22/tcp"}));
        // The script's output text becomes additionalInfo.
        QCOMPARE(found.at(0).additionalInfo, QStringLiteral("Welcome"));
        QCOMPARE(found.at(4).additionalInfo, QStringLiteral("dual"));
        // Script results carry no description, severity or score.
        for (const Finding &f : found)
            QVERIFY(f.description.isEmpty() && f.severity.isEmpty() && f.score.isEmpty());
    }

    // -- OWASP ZAP ------------------------------------------------------------

    void zapLayouts()
    {
        bool ok = false;
        const QList<Finding> old = readAll(import::readOwaspZap, kZapOld, &ok);
        QVERIFY(ok);
        QCOMPARE(titles(old), (QStringList{"Web Browser XSS Protection Not Enabled",
                                           "X-Frame-Options Header Not Set"}));
        QCOMPARE(old.at(0).description, QStringLiteral("The header is missing."));
        QCOMPARE(old.at(0).recommendation, QStringLiteral("Set the header."));
        QCOMPARE(old.at(0).references, QStringLiteral("http://blog.example/xss"));
        // The host and port come from the alert's URL, here localhost with port 8080.
        QCOMPARE(old.at(0).hosts, QStringLiteral("localhost :8080/tcp"));
        QCOMPARE(old.at(0).additionalInfo,
                 QStringLiteral("\n\nAffected URLs:\nhttp://localhost:8080/bodgeit"));
        // An empty URL gives no heading; missing children give empty texts.
        QVERIFY(old.at(1).additionalInfo.isEmpty());
        QVERIFY(old.at(1).references.isEmpty());

        // The newer layout is read by the same reader as the old one.
        const QList<Finding> modern = readAll(import::readOwaspZap, kZapNew, &ok);
        QVERIFY(ok);
        QCOMPARE(titles(modern), (QStringList{"Content Security Policy (CSP) Header Not Set",
                                              "Insufficient Site Isolation",
                                              "Content Security Policy (CSP) Header Not Set"}));
        // ZAP's HTML is made formatted text.
        QCOMPARE(modern.at(0).description, QStringLiteral("No CSP."));
        QCOMPARE(modern.at(0).recommendation, QStringLiteral("Send a CSP header."));
        QCOMPARE(modern.at(0).references, QStringLiteral("https://csp.example/"));
        QCOMPARE(modern.at(0).additionalInfo,
                 QStringLiteral("\n\nAffected URLs:\nhttps://shop.example/"));
        // An https URL without a port gives 443; the third alert stands on a site at 8080.
        QCOMPARE(hostEntries(modern), (QStringList{"shop.example :443/tcp", "shop.example :443/tcp",
                                                   "shop.example :8080/tcp"}));
        // The rating is the scanner's riskcode; ZAP gives no CVSS score.
        QCOMPARE(modern.at(0).severity, QStringLiteral("Medium"));
        // The second alert has no severity at all, where NBE falls back to Info.
        QVERIFY(modern.at(1).severity.isEmpty());
        // The lists of both layouts are joined so one loop covers every alert.
        for (const Finding &f : modern + old)
            QVERIFY(f.score.isEmpty() && f.vector.isEmpty());
    }

    // -- Nipper ---------------------------------------------------------------

    void nipperSections()
    {
        bool ok = false;
        // Findings follow the section order of the sample file.
        const QList<Finding> found = readAll(import::readNipper, kNipper, &ok);
        QVERIFY(ok);
        // Front matter by title, 2.10 by index length and a section without
        // devices are passed over; sub-sections (2.9.1) are never findings.
        QCOMPARE(titles(found),
                 (QStringList{"Introduction to the audit", "Weak Passwords", "Old Layout"}));

        const Finding &weak = found.at(1);
        // Device names are given one per line, each ending in a line break.
        QCOMPARE(weak.hosts, QStringLiteral("fw1\ncore2\n"));
        // The device list puts each device's type in parentheses after its name, under an
        // "Affected Devices:" heading.
        QCOMPARE(weak.additionalInfo,
                 QStringLiteral(
                     "\n\nAffected Devices:\nfw1(Palo Alto Firewall)\ncore2(Cisco Router)\n"));
        // The "Affected Device" section of Nipper Studio 2.8 does not shift
        // the texts.
        QCOMPARE(weak.description, QStringLiteral("Two accounts use the vendor password.\nNobody "
                                                  "changed them.\nFull control.\nTrivial.\n"));
        QCOMPARE(weak.recommendation,
                 QStringLiteral("Change the passwords.\nUse a vault.\nAudit yearly.\n"));
        // Critical pairs with 0.9 here as it does for readBurp.
        QCOMPARE(weak.severity, QStringLiteral("Critical"));
        QCOMPARE(weak.score, QStringLiteral("0.9"));

        QCOMPARE(found.at(0).severity, QStringLiteral("Info"));
        // Each paragraph becomes one line ending in a line break, so the texts always end with
        // "\n".
        QCOMPARE(found.at(2).description, QStringLiteral("F.\nI.\nE.\n"));
        QCOMPARE(found.at(2).recommendation, QStringLiteral("R.\n"));
        QCOMPARE(found.at(2).severity, QStringLiteral("Medium"));
        QCOMPARE(found.at(2).score, QStringLiteral("5.0"));
    }

    void nipperSkippedTitles_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("skipped");
        // Titles are matched exactly against a list of front-matter names.
        QTest::newRow("version") << "Nipper Studio Version" << true;
        QTest::newRow("abbreviations") << "Abbreviations" << true;
        QTest::newRow("conventions") << "Report Conventions" << true;
        QTest::newRow("introduction") << "Introduction" << true;
        // "Configuration Report" anywhere in the title skips the section.
        QTest::newRow("configuration report inside") << "PA-200 Configuration Report" << true;
        // Starting with a listed word is not enough: only the exact "Introduction" is skipped,
        // which is why nipperSections keeps "Introduction to the audit".
        QTest::newRow("starts with Introduction") << "Introduction to X" << false;
        // The match is case-sensitive.
        QTest::newRow("case") << "abbreviations" << false;
    }
    void nipperSkippedTitles()
    {
        QFETCH(QString, title);
        QFETCH(bool, skipped);
        QCOMPARE(import::nipperSkippedTitle(title), skipped);
    }

    // -- Surecheck ------------------------------------------------------------

    void surecheckCutting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("recommendation");
        // The description starts right after these 19 characters and runs to "[/text]".
        const QString head = QStringLiteral("[b]Description[/b]:"); // 19 characters
        // The recommendation starts five characters after "Recommendation", skipping "[b]: ", and
        // runs to the end.
        QTest::newRow("both") << head + " Weak.[/text]Recommendation[b]: Fix."
                              << " Weak."
                              << "Fix.";
        // A second "Recommendation" ends the first one's text: "R1 " keeps its trailing blank.
        QTest::newRow("second recommendation")
            << head + " D.[/text]Recommendation[b]: R1 Recommendation tail"
            << " D."
            << "R1 ";
        // Without "Recommendation" the recommendation is empty, while the description is still
        // cut.
        QTest::newRow("no recommendation") << head + " Only.[/text]"
                                           << " Only."
                                           << "";
        // An escaped CR LF pair becomes one line break, and a lone escaped "\n" is dropped, so
        // "b", "\n", "c" joins as "bc". After "Recommendation" exactly five characters, here
        // "12345", are skipped.
        QTest::newRow("escaped breaks") << head + " a\\r\\nb\\nc[/text]Recommendation12345x\\r\\ny"
                                        << " a\nbc"
                                        << "x\ny";
        // Text shorter than the 19-character head gives two empty results, not an out-of-range
        // cut.
        QTest::newRow("shorter than cut") << "tiny"
                                          << ""
                                          << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void surecheckCutting()
    {
        QFETCH(QString, text);
        QFETCH(QString, description);
        QFETCH(QString, recommendation);
        QCOMPARE(import::surecheckDescription(text), description);
        QCOMPARE(import::surecheckRecommendation(text), recommendation);
    }

    void surecheckFindings()
    {
        bool ok = false;
        const QList<Finding> found = readAll(import::readSurecheck, kSurecheck, &ok);
        QVERIFY(ok);
        QCOMPARE(titles(found), (QStringList{"Guest account enabled", "No recommendation given"}));
        // Each host entry is the name, a blank, a colon and "build", ending in a line break.
        QCOMPARE(found.at(0).hosts, QStringLiteral("WS01 :build\nWS02 :build\n"));
        // The description keeps the blank that follows the head, as surecheckCutting shows.
        QCOMPARE(found.at(0).description, QStringLiteral(" The guest account\nis enabled."));
        QCOMPARE(found.at(0).recommendation, QStringLiteral("Disable it.\nNow."));
        QCOMPARE(found.at(0).severity, QStringLiteral("High"));
        QCOMPARE(found.at(0).score, QStringLiteral("8.0"));
        // A finding with no hosts still comes out, with an empty hosts text.
        QVERIFY(found.at(1).hosts.isEmpty());
        QCOMPARE(found.at(1).severity, QStringLiteral("Info"));
        QCOMPARE(found.at(1).score, QStringLiteral("0.9"));
        QVERIFY(found.at(1).recommendation.isEmpty());
    }

    // -- VulnXML --------------------------------------------------------------

    void vulnXmlFindings()
    {
        // The text is accented, holds a non-Latin-1 dash, a line break and leading blanks. Base64
        // must bring every character and blank back unchanged.
        const QString accented = QStringLiteral("Caf\u00e9 \u2013 line one\n  line two");
        const QByteArray xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Results Date=\"x\" "
            "Tool=\"Other\">\n<Vulns>\n"
            "<Vuln group=\"\" id=\"0\">\n<Title><![CDATA[First]]></Title>\n"
            "<Description encoding=\"Base64\">\n<![CDATA[" +
            base64(accented) +
            "]]>\n</Description>\n"
            "<Recommendation>  Plain   text\n  spread </Recommendation>\n"
            "<References>\n<Ref><![CDATA[http://a.example]]></Ref>\n<Ref><![CDATA[]]></Ref>\n</"
            "References>\n"
            "<CVSS>\n<OverallScore>7.5</OverallScore>\n<Vector>AV:N/AC:L</Vector>\n</CVSS>\n"
            "<Severity>High</Severity>\n</Vuln>\n"
            "<Vuln group=\"\" id=\"1\">\n<Title>Second</Title>\n"
            "<Description encoding=\"base64\">QUJD</Description>\n"
            "<References>\n<Ref/>\n</References>\n</Vuln>\n"
            "<Vuln id=\"2\"><Title>Third</Title><Severity>Low</Severity></Vuln>\n"
            "</Vulns>\n<Hosts>\n"
            "<Host dnsname=\"10.0.0.5\" hostname=\"10.0.0.5\" ipv4=\"10.0.0.5\">\n<Vulns>\n"
            "<Vuln TestPhase=\"\" id=\"0\">\n<Data Type=\"afh:Port(s)\" "
            "encoding=\"\">443/tcp</Data></Vuln>\n"
            "<Vuln TestPhase=\"\" id=\"2\">\n<Data Type=\"afh:Port(s)\" "
            "encoding=\"\">22/tcp</Data></Vuln>\n"
            "<Vuln TestPhase=\"\" id=\"7\">\n<Data>80/tcp</Data></Vuln>\n"
            "</Vulns>\n</Host>\n"
            "<Host hostname=\"10.0.0.6\"><Vulns><Vuln "
            "id=\"0\"><Data>443/tcp</Data></Vuln></Vulns></Host>\n"
            "</Hosts>\n<Groups/>\n</Results>\n";
        bool ok = false;
        const QList<Finding> found = readAll(import::readVulnXml, xml, &ok);
        QVERIFY(ok);
        // One finding per host entry, each tied to the Vuln its id names; the
        // unknown id 7 is dropped; the host entries' own Vuln elements are no
        // findings.
        QCOMPARE(titles(found), (QStringList{"First", "First", "Second", "Third"}));
        // Second has no host entry yet still gives one finding, with an empty hosts text. Findings
        // follow the order of the Vulns list, not the order of the hosts.
        QCOMPARE(hostEntries(found),
                 (QStringList{"10.0.0.5 :443/tcp", "10.0.0.6 :443/tcp", "", "10.0.0.5 :22/tcp"}));

        const Finding &first = found.at(0);
        QCOMPARE(first.description, accented);
        // Plain text has its runs of white space collapsed to one blank and trimmed at both ends.
        QCOMPARE(first.recommendation, QStringLiteral("Plain text spread"));
        // Each Ref gives its text and a line break, so the empty CDATA Ref adds an empty line.
        QCOMPARE(first.references, QStringLiteral("http://a.example\n\n"));
        // The score comes from OverallScore and the vector from Vector, both inside CVSS.
        QCOMPARE(first.score, QStringLiteral("7.5"));
        QCOMPARE(first.vector, QStringLiteral("AV:N/AC:L"));
        QCOMPARE(first.severity, QStringLiteral("High"));
        // A file without Impact elements (any other program's) has none.
        for (const Finding &f : found)
            QVERIFY(f.impact.isEmpty());

        // Fields start empty for every Vuln: nothing of First leaks into
        // Second; an encoding other than "Base64" is plain text.
        const Finding &second = found.at(2);
        // The lower-case encoding name is not taken as Base64, so the text stays exactly as
        // written.
        QCOMPARE(second.description, QStringLiteral("QUJD"));
        QVERIFY(second.recommendation.isEmpty());
        // The one empty Ref still adds its line break.
        QCOMPARE(second.references, QStringLiteral("\n"));
        QVERIFY(second.severity.isEmpty() && second.score.isEmpty() && second.vector.isEmpty());
        // Third has only a title and a severity, and the severity is read.
        QCOMPARE(found.at(3).severity, QStringLiteral("Low"));
    }

    // The impact goes out in an Impact element of this program's own and
    // comes back as written; a row without one is written as before, so the
    // file is what it was for any reader that does not know the element.
    void vulnXmlImpactRoundTrip()
    {
        // One issue has an impact and a copy of it has none. The impact holds markup characters,
        // "]]>", which would end a CDATA section, and blank lines.
        report::ReportData data;
        store::Issue with;
        with.title = QStringLiteral("Weak TLS");
        with.description = QStringLiteral("desc");
        with.impact = QStringLiteral("An attacker **reads** traffic \u2013 ]]> <b>\n\n- line two");
        with.recommendation = QStringLiteral("fix");
        with.hosts = QStringLiteral("10.0.0.5 :443/tcp");
        store::Issue without = with;
        without.title = QStringLiteral("No impact");
        without.impact.clear();
        // Each title is paired with a one-issue list, in this order.
        data.titles = {{with.title, {with}}, {without.title, {without}}};
        // The byte array produced here is both inspected as XML and fed back to readVulnXml.
        const QByteArray xml = import::vulnXml(data, QStringLiteral("d"));

        // One Impact element, between Description and Recommendation.
        QDomDocument document;
        // A successful parse shows that the impact text, whatever it holds, left the document
        // well-formed.
        QVERIFY(document.setContent(xml));
        // The Vulns element under the root holds the listed Vuln elements, one per title.
        const QDomNodeList vulns = document.documentElement().firstChildElement("Vulns").childNodes();
        QCOMPARE(vulns.size(), 2);
        const QDomElement impact = vulns.at(0).firstChildElement("Impact");
        // The element is Base64-encoded, which is why the markup and "]]>" in the impact need no
        // escaping.
        QCOMPARE(impact.attribute("encoding"), QStringLiteral("Base64"));
        QCOMPARE(impact.previousSiblingElement().tagName(), QStringLiteral("Description"));
        QCOMPARE(impact.nextSiblingElement().tagName(), QStringLiteral("Recommendation"));
        QVERIFY(vulns.at(1).firstChildElement("Impact").isNull());
        // Counting on the raw bytes shows that no other part of the file, such as the hosts,
        // repeats the element.
        QCOMPARE(xml.count("<Impact"), 1);

        bool ok = false;
        const QList<Finding> found = readAll(import::readVulnXml, xml, &ok);
        QVERIFY(ok);
        QCOMPARE(titles(found), (QStringList{"Weak TLS", "No impact"}));
        // The impact comes back equal, character for character, including its markup, dash and
        // blank lines.
        QCOMPARE(found.at(0).impact, with.impact);
        QCOMPARE(found.at(0).description, with.description);
        QCOMPARE(found.at(0).recommendation, with.recommendation);
        // A Vuln written without an Impact element reads back with an empty impact.
        QVERIFY(found.at(1).impact.isEmpty());
    }

    void vulnXmlBase64CutAtZero()
    {
        // The five Base64-encoded bytes hold a NUL in the middle.
        const QByteArray content = "<r><Description encoding=\"Base64\">" +
                                   QByteArray("ab\0cd", 5).toBase64() + "</Description></r>";
        QString text;
        // The callback keeps the text of the last Description seen; this document has one.
        QVERIFY(readEntries(content, "Description", [&text](const import::xml::Node &n) {
            text = import::vulnXmlText(n);
        }));
        // The decoded text stops at the NUL, leaving only the bytes before it.
        QCOMPARE(text, QStringLiteral("ab"));
    }

    // -- Every XML reader -----------------------------------------------------

    void xmlBadInput_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("wellFormed");
        // VulnXML is not in this list; vulnXmlBadInput covers it.
        const QList<QPair<QString, QByteArray>> formats{{"burp", kBurp},
                                                        {"nmap", kNmap},
                                                        {"zap", kZapNew},
                                                        {"nipper", kNipper},
                                                        {"surecheck", kSurecheck}};
        for (const auto &[format, sample] : formats) {
            const QByteArray name = format.toLatin1();
            // Empty input and a sample cut in half must both set ok to false.
            QTest::newRow(name + " empty") << format << QByteArray() << false;
            QTest::newRow(name + " truncated") << format << sample.left(sample.size() / 2) << false;
            QTest::newRow(name + " binary")
                << format << QByteArray::fromHex("00ff7f454c4601020100e0a0ff") << false;
            // The bytes after "<a>" are not valid UTF-8 in a document that declares UTF-8, so the
            // read must fail.
            QTest::newRow(name + " invalid bytes")
                << format << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?><a>\xff\xfe</a>")
                << false;
            // Another format's well-formed file reads without failure. The Nmap reader gets the
            // Burp sample and all the others get the Nmap one.
            QTest::newRow(name + " other format")
                << format << (format == "nmap" ? kBurp : kNmap) << true;
            // One document holds each reader's entry names with no children, some nested in
            // others. Every reader must cope with the missing children and still report success.
            QTest::newRow(name + " bare elements")
                << format
                << QByteArray(
                       "<r><issue/><host/><site/><alertitem/><section "
                       "index=\"1\"/><finding/><Vuln/>"
                       "<Host/><issue><host/></issue><site><alerts><alertitem/></alerts></site>"
                       "<section "
                       "index=\"2\"><issuedetails><devices><device/></devices></issuedetails>"
                       "</section><finding><a/></finding></r>")
                << true;
        }
    }
    void xmlBadInput()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        QFETCH(bool, wellFormed);
        // ok starts true, so the rows expecting false pass only if the reader actually writes
        // false.
        bool ok = true;
        // The findings are discarded; only the success flag is compared.
        readAll(xmlReader(format), content, &ok);
        QCOMPARE(ok, wellFormed);
    }

    // An entry nested inside another of its kind is part of the outer one's
    // text and not read again on its own: reading every level again made a
    // deeply nested file of a few dozen kilobytes take minutes.
    void xmlNestedEntries_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        // The inner issue's name is part of the outer name text, "outerinner", and gives no
        // finding of its own. The following issue is still read.
        QTest::newRow("burp issue in issue")
            << "burp"
            << QByteArray("<issues><issue><name>outer<issue><name>inner</name></issue></name>"
                          "</issue><issue><name>next</name></issue></issues>")
            << QStringList{"outerinner", "next"};
        // An issue wrapped in another element is still found.
        QTest::newRow("burp issue below other elements")
            << "burp" << QByteArray("<issues><group><issue><name>a</name></issue></group></issues>")
            << QStringList{"a"};
        // The site inside the alert's desc gives no alert of its own.
        QTest::newRow("zap site in site")
            << "zap"
            << QByteArray("<r><site><alerts><alertitem><alert>outer</alert><desc><site><alerts>"
                          "<alertitem><alert>inner</alert></alertitem></alerts></site></desc>"
                          "</alertitem></alerts></site></r>")
            << QStringList{"outer"};
        // Only the listed Vuln gives a finding, once. The Vuln deep inside the Host adds no title.
        QTest::newRow("vulnxml vuln deep in a host")
            << "vulnxml"
            << QByteArray("<Results><Vulns><Vuln id=\"1\"><Title>listed</Title></Vuln></Vulns>"
                          "<Hosts><Host><x><y><Vuln id=\"1\"><Title>entry</Title></Vuln></y></x>"
                          "</Host></Hosts></Results>")
            << QStringList{"listed"};
        // Here both titles come out, in document order.
        QTest::newRow("vulnxml vuln in vuln")
            << "vulnxml"
            << QByteArray("<Results><Vulns><Vuln><Title>outer</Title><Vuln><Title>inner</Title>"
                          "</Vuln></Vuln></Vulns></Results>")
            << QStringList{"outer", "inner"};
    }
    void xmlNestedEntries()
    {
        QFETCH(QString, format);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        bool ok = false;
        const QList<Finding> found = readAll(xmlReader(format), content, &ok);
        QVERIFY(ok);
        QCOMPARE(titles(found), expected);
    }

    // The readers keep an entry as a small tree; its texts must be what a
    // document model's own text() gives, for the element and for an inner
    // one that has siblings after it.
    void xmlNodeText_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::newRow("empty") << QByteArray("<a><b/></a>");
        // The inner element b has a sibling e after it, and b itself holds text on both sides of
        // its children.
        QTest::newRow("nested") << QByteArray("<a><b>2<c>3</c><d/>4</b><e>5</e>6</a>");
        QTest::newRow("last child deepest") << QByteArray("<a><b><c><d>deep</d></c></b></a>");
        // Comments and processing instructions add nothing to text(), while CDATA content counts,
        // including an empty section.
        QTest::newRow("cdata, comments, instructions")
            << QByteArray("<a><b><!--x--><![CDATA[<1>]]><c><?pi y?>2</c><![CDATA[]]></b>z</a>");
        // Entity and character references must be resolved, one of them to a character outside the
        // Basic Multilingual Plane.
        QTest::newRow("references") << QByteArray("<a><b>&lt;&amp;<c>&#x1F600;</c></b>x</a>");
    }
    void xmlNodeText()
    {
        QFETCH(QByteArray, xml);
        QDomDocument doc;
        // QDomDocument supplies the reference texts that the streamed node must match.
        QVERIFY(doc.setContent(xml));
        const QDomElement root = doc.documentElement();
        const QDomElement inner = root.firstChildElement();
        QString rootText, innerText;
        // Wrapping the row in doc makes "a" an entry below the root, as entries stand in a real
        // file.
        QVERIFY(readEntries("<doc>" + xml + "</doc>", "a", [&](const import::xml::Node &a) {
            rootText = a.text();
            // firstChildElement is b, which in most rows has siblings after it.
            innerText = a.firstChildElement().text();
        }));
        QCOMPARE(rootText, root.text());
        QCOMPARE(innerText, inner.text());
    }

    void vulnXmlBadInput()
    {
        bool ok = true;
        // The file stops inside a Title, so reading fails.
        QVERIFY(
            readAll(import::readVulnXml, QByteArray("<Results><Vulns><Vuln id=\"0\"><Title>T"), &ok)
                .isEmpty());
        // The failed read returns no findings and sets ok to false.
        QVERIFY(!ok);
        // Hosts without a vulnerability list, entries without data or id.
        const QList<Finding> found =
            readAll(import::readVulnXml,
                    "<Results><Hosts><Host hostname=\"h\"><Vulns><Vuln/><Vuln "
                    "id=\"\"/></Vulns></Host><Host/></Hosts>"
                    "<Vulns><Vuln><Title>No id</Title></Vuln></Vulns></Results>",
                    &ok);
        // Host h has two entries, neither with a port, so both give "h :" with nothing after the
        // colon. The Host with no attributes or Vulns gives no finding.
        QVERIFY(ok);
        // The Vuln without id is what an empty id names.
        QCOMPARE(hostEntries(found), (QStringList{"h :", "h :"}));
    }
};

// The test needs only a QCoreApplication; the moc include is required because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestParsers)
#include "tst_parsers.moc"
