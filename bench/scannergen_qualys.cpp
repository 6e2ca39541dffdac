// A Qualys asset data report: many hosts listing the QIDs found on them,
// then the glossary with the texts of every QID, then the appendices.
#include "bench/scannergen.h"

#include <QByteArray>
#include <QFile>

namespace bench {

namespace {

// There are 400 QIDs, numbered 38000 + q, and each has exactly one glossary entry that the
// findings point to.
constexpr int kQids = 400;
// Each host lists 30 findings.
constexpr int kFindingsPerHost = 30;

// kTypes is read with q % 5, so three QIDs in five are of type Vuln.
const char *const kTypes[] = {"Vuln", "Vuln", "Vuln", "Practice", "Ig"};

// Gives the same address scheme as the other generator: host 70000 maps to 10.1.17.112.
QByteArray ipOf(int host)
{
    return "10." + QByteArray::number(host / 65536) + "." + QByteArray::number(host / 256 % 256) + "." +
           QByteArray::number(host % 256);
}

// Builds the glossary entry of QID 38000 + q. Its id "qid_<QID>" is the same as the one each
// finding writes, which is what links the two.
QByteArray details(int q)
{
    const QByteArray qid = QByteArray::number(38000 + q);
    const QByteArray number = QByteArray::number(q);
    // The severity q % 5 + 1 runs from 1 to 5. The CVSS base is q % 10 followed by ".5", and the
    // CVSS3 base is "-" when q % 3 == 0 and q % 10 followed by ".8" otherwise; for example, q = 7
    // gives 7.5 and 7.8. The texts are CDATA holding HTML-like markup.
    QByteArray out =
        "<VULN_DETAILS id=\"qid_" + qid + "\"><QID id=\"qid_" + qid + "\">" + qid +
        "</QID><TITLE><![CDATA[Bench Service " + number +
        " Remote Code Execution Vulnerability]]></TITLE><SEVERITY>" + QByteArray::number(q % 5 + 1) +
        "</SEVERITY><CATEGORY>General remote services</CATEGORY><THREAT><![CDATA[Bench Service " + number +
        " is a network service used on many servers. A flaw in the way it parses requests lets a remote, "
        "unauthenticated attacker corrupt memory.\n<P>\nAffected versions:<BR>\nBench Service 1.x before "
        "1." + number + "<BR>\nBench Service 2.x before 2." + number +
        "\n<P>\nQID Detection Logic (Unauthenticated):<BR>\nThis QID checks the version in the banner "
        "the service returns.]]></THREAT><IMPACT><![CDATA[Successful exploitation allows a remote attacker "
        "to execute arbitrary code with the privileges of the service, or to crash it.]]></IMPACT>"
        "<SOLUTION><![CDATA[The vendor has released updates. Refer to <A HREF=\"https://vendor.example/"
        "advisory-" + number + "\" TARGET=\"_blank\">advisory " + number +
        "</A> for details.\n<P>Patch:<BR>\nFollowing are links for downloading patches to fix the "
        "vulnerabilities:\n<P> <A HREF=\"https://vendor.example/download/" + number +
        "\" TARGET=\"_blank\">Bench Service 2." + number + "</A>]]></SOLUTION>"
        "<PCI_FLAG>1</PCI_FLAG><LAST_UPDATE>2024-06-01T08:00:00Z</LAST_UPDATE>"
        "<CVSS_SCORE><CVSS_BASE source=\"service\">" + QByteArray::number(q % 10) +
        ".5</CVSS_BASE><CVSS_TEMPORAL>5.9</CVSS_TEMPORAL></CVSS_SCORE><CVSS3_SCORE><CVSS3_BASE>" +
        (q % 3 == 0 ? QByteArray("-") : QByteArray::number(q % 10) + ".8") +
        "</CVSS3_BASE><CVSS3_TEMPORAL>-</CVSS3_TEMPORAL></CVSS3_SCORE><VENDOR_REFERENCE_LIST>"
        "<VENDOR_REFERENCE><ID><![CDATA[BSA-" + number + "]]></ID><URL><![CDATA[https://vendor.example/"
        "advisory-" + number + "]]></URL></VENDOR_REFERENCE></VENDOR_REFERENCE_LIST><CVE_ID_LIST>";
    // Four CVE numbers per QID, 20000 + q * 4 + c, in disjoint blocks; for example, q = 1 gives
    // 20004 to 20007.
    for (int c = 0; c < 4; ++c) {
        const QByteArray cve = "CVE-2024-" + QByteArray::number(20000 + q * 4 + c);
        out += "<CVE_ID><ID><![CDATA[" + cve + "]]></ID><URL><![CDATA[http://cve.mitre.org/cgi-bin/"
               "cvename.cgi?name=" + cve + "]]></URL></CVE_ID>";
    }
    out += "</CVE_ID_LIST></VULN_DETAILS>\n";
    return out;
}

} // namespace

// Writes a report of about `bytes` bytes to `path`. Returns 1 on a failed open or a short write,
// and 0 otherwise.
int generateQualys(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // The glossary is built before any host, because its size decides how many bytes the host list
    // may take.
    QByteArray glossary = "<GLOSSARY><VULN_DETAILS_LIST>\n";
    for (int q = 0; q < kQids; ++q)
        glossary += details(q);
    glossary += "</VULN_DETAILS_LIST></GLOSSARY>\n";
    QByteArray out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
        "<!DOCTYPE ASSET_DATA_REPORT SYSTEM \"https://qualysguard.qg2.apps.qualys.com/asset_data_report.dtd\">\n"
        "<ASSET_DATA_REPORT>\n<HEADER><COMPANY><![CDATA[Bench Ltd.]]></COMPANY><USERNAME>bench</USERNAME>"
        "<GENERATION_DATETIME>2026-12-01T10:00:00Z</GENERATION_DATETIME><TEMPLATE><![CDATA[Technical "
        "Report]]></TEMPLATE><TARGET><USER_ASSET_GROUPS><ASSET_GROUP_TITLE><![CDATA[All]]>"
        "</ASSET_GROUP_TITLE></USER_ASSET_GROUPS></TARGET></HEADER>\n<HOST_LIST>\n";
    qint64 written = 0;
    // If the glossary alone reaches `bytes`, hostBytes is no larger than the header, the loop
    // never runs, and HOST_LIST is empty.
    const qint64 hostBytes = bytes - glossary.size();
    // The check runs once per host, so the host list can pass hostBytes by up to one host.
    for (int host = 0; written + out.size() < hostBytes; ++host) {
        const QByteArray ip = ipOf(host);
        out += "<HOST><IP network_id=\"0\">" + ip + "</IP><TRACKING_METHOD>IP</TRACKING_METHOD>"
               "<DNS><![CDATA[host" + QByteArray::number(host) + ".bench.example]]></DNS><NETBIOS><![CDATA[HOST" +
               QByteArray::number(host) + "]]></NETBIOS><OPERATING_SYSTEM><![CDATA[Ubuntu Linux 22.04]]>"
               "</OPERATING_SYSTEM><VULN_INFO_LIST>\n";
        for (int f = 0; f < kFindingsPerHost; ++f) {
            // For example, host 0, f = 1 picks q = 13. Since 13 and 400 share no factor, one
            // host's 30 findings always name different QIDs.
            const int q = (host * 11 + f * 13) % kQids;
            const char *type = kTypes[q % 5];
            out += "<VULN_INFO><QID id=\"qid_" + QByteArray::number(38000 + q) + "\">" +
                   QByteArray::number(38000 + q) + "</QID><TYPE>" + type + "</TYPE>";
            // Findings with q % 4 == 0 carry no port, protocol or SSL element. Of the others, odd
            // q get port 443 with SSL true and even q get 8000 + q % 50 with SSL false; for
            // example, q = 6 gives 8006.
            if (q % 4 != 0)
                out += "<PORT>" + QByteArray::number(q % 2 ? 443 : 8000 + q % 50) +
                       "</PORT><PROTOCOL>tcp</PROTOCOL><SSL>" + (q % 2 ? "true" : "false") + "</SSL>";
            // The table is tab-separated with a header row. Inside CDATA, the &quot; entities stay
            // literal text.
            out += "<RESULT format=\"table\"><![CDATA[Service\tInstalled Version\tRequired Version\n"
                   "bench-service\t2." + QByteArray::number(q % 7) + ".0\t2." + QByteArray::number(q) +
                   "\nbanner: BenchService/2." + QByteArray::number(q % 7) +
                   ".0 (Ubuntu) &quot;ready&quot;]]></RESULT><FIRST_FOUND>2026-10-01T10:00:00Z</FIRST_FOUND>"
                   "<LAST_FOUND>2026-12-01T10:00:00Z</LAST_FOUND><TIMES_FOUND>12</TIMES_FOUND>"
                   "<VULN_STATUS>Active</VULN_STATUS><CVSS_FINAL>5.9</CVSS_FINAL><CVSS3_FINAL>7.4</CVSS3_FINAL>"
                   "</VULN_INFO>\n";
        }
        out += "</VULN_INFO_LIST></HOST>\n";
        // Flushes once the buffer passes 1 MiB, which bounds memory just as in the other
        // generator.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return 1;
            written += out.size();
            out.clear();
        }
    }
    // The tail closes the host list, then adds the glossary, an appendix with one no-results
    // range, and a comment after the root element.
    out += "</HOST_LIST>\n" + glossary +
           "<APPENDICES><NO_RESULTS><IP_LIST><RANGE network_id=\"-100\"><START>10.200.0.0</START>"
           "<END>10.200.255.255</END></RANGE></IP_LIST></NO_RESULTS></APPENDICES>\n</ASSET_DATA_REPORT>\n"
           "<!-- CONFIDENTIAL AND PROPRIETARY INFORMATION. -->\n";
    return file.write(out) == out.size() ? 0 : 1;
}

} // namespace bench
