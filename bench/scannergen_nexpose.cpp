// A NeXpose XML Export 2.0 report: nodes with their fingerprints, software
// and endpoints, each endpoint's service with its vulnerable tests and their
// proof text, then the definitions of a few hundred vulnerabilities in
// NeXpose's formatted text.
#include "bench/scannergen.h"

#include <QByteArray>
#include <QFile>

namespace bench {

namespace {

// Definitions are written for all 300 checks, whether or not any test uses them.
constexpr int kChecks = 300;

// Appears twice in each definition's description.
const char *kProse =
    "The remote service answers requests in a way that discloses more than it should. An "
    "unauthenticated attacker who can reach the port can use this to learn about the "
    "configuration of the host, to prepare further attacks, or in some configurations to read "
    "data that belongs to other users of the service.";

// A test and its definition carry the same id, which links them: check 7 gives bench-check-7.
QByteArray checkId(int check)
{
    return "bench-check-" + QByteArray::number(check);
}

// Severity runs from 1 to 10, and the CVSS score ends in .5; both come from check % 10. Check 123
// gives severity 4 and score 3.5.
QByteArray definition(int check)
{
    const QByteArray n = QByteArray::number(check);
    QByteArray out;
    out += "<vulnerability id=\"" + checkId(check) + "\" title=\"Bench Service Flaw " + n +
           " &amp; Friends\" severity=\"" + QByteArray::number(check % 10 + 1) +
           "\" pciSeverity=\"3\" cvssScore=\"" + QByteArray::number(check % 10) +
           ".5\" cvssVector=\"(AV:N/AC:L/Au:N/C:P/I:P/A:P)\"";
    // Only even checks get the CVSS 3 attributes.
    if (check % 2 == 0)
        out += " cvssV3Score=\"7.5\" cvssV3Vector=\"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:N/A:N\"";
    out += " published=\"20200101T000000000\" added=\"20200102T000000000\" "
           "modified=\"20240101T000000000\" riskScore=\"512.5\">\n"
           "<malware/><exploits><exploit id=\"" + n + "\" title=\"Exploit " + n +
           "\" type=\"exploitdb\" link=\"http://www.exploit-db.com/exploits/" + n +
           "\" skillLevel=\"Expert\"/></exploits>\n"
           "<description><ContainerBlockElement><Paragraph>\n      " + kProse +
           "\n    </Paragraph><Paragraph>Versions before 2." + n + " are affected. " + kProse +
           "</Paragraph></ContainerBlockElement></description>\n<references>";
    // Six references alternate between CVE (even r) and URL (odd r). The CVE number is 10000 +
    // check * 8 + r, and with r below 8 no two checks share one: check 5 with r 2 gives
    // CVE-2024-10042.
    for (int r = 0; r < 6; ++r)
        out += "<reference source=\"" + QByteArray(r % 2 ? "URL" : "CVE") + "\">" +
               (r % 2 ? "https://vendor.example/advisories/" + n + "/" + QByteArray::number(r)
                      : "CVE-2024-" + QByteArray::number(10000 + check * 8 + r)) +
               "</reference>";
    out += "</references>\n<tags><tag>Network</tag><tag>Bench</tag></tags>\n"
           "<solution><ContainerBlockElement><UnorderedList><ListItem><Paragraph>Debian Linux"
           "</Paragraph><Paragraph><OrderedList><ListItem>Update the package list.</ListItem>"
           "<ListItem>Upgrade the service to version 2.9 or later.</ListItem></OrderedList>"
           "</Paragraph></ListItem><ListItem><Paragraph>Other platforms</Paragraph><Paragraph>"
           "Download and apply the upgrade from: <URLLink LinkURL=\"https://vendor.example/download/" +
           n + "\" LinkTitle=\"https://vendor.example/download/" + n +
           "\"/></Paragraph></ListItem></UnorderedList></ContainerBlockElement></solution>\n"
           "</vulnerability>\n";
    return out;
}

// Divisibility by 11 is tested first, so check 33 is not-vulnerable even though it is also
// divisible by 3.
QByteArray test(int check, int port, int host)
{
    // Most tests found the flaw; a few report a check that did not.
    const char *status = check % 11 == 0   ? "not-vulnerable"
                         : check % 3 == 0 ? "vulnerable-version"
                                          : "vulnerable-exploited";
    // The proof URL uses 10.0.0. with only host % 256, plus the port passed in, which is 0 for the
    // node-level test.
    return "<test id=\"" + checkId(check) + "\" key=\"\" status=\"" + status +
           "\" scan-id=\"42\" vulnerable-since=\"20241110T161846666\" pci-compliance-status=\"fail\">\n"
           "<Paragraph><Paragraph>The service on port " + QByteArray::number(port) +
           " answered the probe with a banner that names version 2." + QByteArray::number(check % 9) +
           ".</Paragraph><Paragraph>Vulnerable URL: <URLLink LinkURL=\"http://10.0.0." +
           QByteArray::number(host % 256) + ":" + QByteArray::number(port) +
           "/status\" LinkTitle=\"status\"/></Paragraph><UnorderedList><ListItem>Received: 220 "
           "bench-service ready</ListItem><ListItem>Sent: STATUS</ListItem></UnorderedList>"
           "</Paragraph>\n</test>\n";
}

// The address splits h the same way the export bench does: h = 300 gives 10.0.1.44.
QByteArray node(int h)
{
    const QByteArray ip = "10." + QByteArray::number(h / 65536) + "." +
                          QByteArray::number((h / 256) % 256) + "." + QByteArray::number(h % 256);
    QByteArray out = "<node address=\"" + ip + "\" status=\"alive\" device-id=\"" +
                     QByteArray::number(h) +
                     "\" site-name=\"Bench\" site-importance=\"Normal\" scan-template=\"Full audit\" "
                     "risk-score=\"1234.5\">\n<names><name>host" + QByteArray::number(h) +
                     ".bench.example</name></names>\n<fingerprints><os certainty=\"0.85\" "
                     "device-class=\"General\" vendor=\"Linux\" family=\"Linux\" product=\"Linux\" "
                     "version=\"5.10\"/></fingerprints>\n<software>";
    for (int s = 0; s < 3; ++s)
        out += "<fingerprint certainty=\"1.00\" software-class=\"General\" vendor=\"Vendor\" "
               "family=\"Family\" product=\"Product " + QByteArray::number(s) +
               "\" version=\"1.2." + QByteArray::number(s) + "\"/>";
    // Each node has one node-level test, check (h * 13) % 300, on port 0.
    out += "</software>\n<tests>" + test((h * 13) % kChecks, 0, h) + "</tests>\n<endpoints>\n";
    for (int e = 0; e < 4; ++e) {
        // The ports are 22, 80, 443, and one port from 8000 to 8099 set by h % 100: h = 257 gives
        // 8057.
        const int port = e == 0 ? 22 : e == 1 ? 80 : e == 2 ? 443 : 8000 + h % 100;
        out += "<endpoint protocol=\"tcp\" port=\"" + QByteArray::number(port) +
               "\" status=\"open\"><services><service name=\"HTTP\"><fingerprints><fingerprint "
               "certainty=\"0.90\" vendor=\"Vendor\" family=\"Server\" product=\"Server\" "
               "version=\"2.4\"/></fingerprints><configuration><config name=\"http.banner\">"
               "Server/2.4</config></configuration><tests>\n";
        // Each endpoint gets three tests, so each node holds 13 tests in all.
        for (int t = 0; t < 3; ++t)
            out += test((h * 7 + e * 31 + t * 101) % kChecks, port, h);
        out += "</tests></service></services></endpoint>\n";
    }
    out += "</endpoints>\n</node>\n";
    return out;
}

// Clears the buffer whether or not the write succeeded; the result only says whether every byte
// was written.
bool flush(QFile &file, QByteArray &out)
{
    const bool ok = file.write(out) == out.size();
    out.clear();
    return ok;
}

} // namespace

int generateNexpose(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // The definitions are built first so that their size can count toward the loop's limit, but
    // they are written only after the nodes.
    QByteArray definitions;
    for (int check = 0; check < kChecks; ++check)
        definitions += definition(check);
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<NexposeReport version=\"2.0\">\n"
                     "<scans><scan id=\"42\" name=\"Bench\" startTime=\"20241110T094538362\" "
                     "endTime=\"20241110T175832478\" status=\"finished\"/></scans>\n<nodes>\n";
    qint64 written = 0;
    // Stops once the nodes so far plus the pending definitions reach bytes, overshooting by at
    // most one node and the closing tags. If the header and definitions alone reach bytes, no node
    // is written.
    for (int h = 0; written + out.size() + definitions.size() < bytes; ++h) {
        out += node(h);
        // Flushed whenever the buffer passes 1 MiB; written then holds the bytes already in the
        // file.
        if (out.size() > (1 << 20)) {
            written += out.size();
            if (!flush(file, out))
                return 1;
        }
    }
    out += "</nodes>\n<VulnerabilityDefinitions>\n" + definitions +
           "</VulnerabilityDefinitions>\n</NexposeReport>\n";
    return flush(file, out) ? 0 : 1;
}

} // namespace bench
