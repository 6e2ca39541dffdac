// A Greenbone report as GVM 22 writes it: results host by host, each with
// its NVT (tags, severities, refs), then the report's host list.
#include "bench/scannergen.h"

#include <QByteArray>
#include <QFile>
#include <QList>

namespace bench {

namespace {

// The 300 NVT elements are built once and reused: each result copies one by index instead of
// building the long NVT text again.
constexpr int kNvts = 300;
// Each host gets 24 result elements before the buffer size is checked.
constexpr int kResultsPerHost = 24;

// kThreats, kSeverities and kVectors are read in parallel with kind = n % 5, so each must keep
// five entries and the same index must describe one finding; kind 0, for example, pairs "High"
// with "9.8" and the first vector.
const char *const kThreats[] = {"High", "Medium", "Medium", "Low", "Log"};
const char *const kSeverities[] = {"9.8", "6.5", "5.3", "3.7", "0.0"};
// The first two vectors are in CVSS 3.1 form and the last three in version 2 form, which is why
// nvtElement types the severity cvss_base_v3 only for kind < 2.
const char *const kVectors[] = {"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H",
                                "CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:U/C:H/I:N/A:N",
                                "AV:N/AC:L/Au:N/C:P/I:N/A:N", "AV:N/AC:H/Au:N/C:P/I:N/A:N",
                                "AV:N/AC:L/Au:N/C:N/I:N/A:N"};

// Builds the NVT element for index n: its oid ends in 800000 + n, and its name, tag texts and
// solution differ from other NVTs only by the number n. The tags are one text of key=value pairs
// split by '|', some of them spanning several lines.
QByteArray nvtElement(int n)
{
    // For example, n = 7 gives kind 2: severity "5.3", the first version 2 vector, and a severity
    // typed cvss_base_v2.
    const int kind = n % 5;
    const QByteArray number = QByteArray::number(n);
    QByteArray out = "<nvt oid=\"1.3.6.1.4.1.25623.1.0." + QByteArray::number(800000 + n) +
                     "\"><type>nvt</type><name>Bench Product " + number +
                     " Multiple Vulnerabilities (Linux)</name><family>General</family><cvss_base>" +
                     kSeverities[kind] + "</cvss_base><severities score=\"" + kSeverities[kind] +
                     "\"><severity type=\"" + (kind < 2 ? "cvss_base_v3" : "cvss_base_v2") +
                     "\"><origin>NVD</origin><date>2024-05-02T10:00:00Z</date><score>" +
                     kSeverities[kind] + "</score><value>" + kVectors[kind] +
                     "</value></severity></severities><tags>cvss_base_vector=" + kVectors[kind] +
                     "|summary=Bench Product " + number +
                     " is prone to multiple vulnerabilities that an\n"
                     "  unauthenticated remote attacker can reach over the network.|insight=The following flaws exist:\n\n"
                     "  - A buffer overflow in the request parser when a header is longer than\n"
                     "  the configured limit.\n\n"
                     "  - Improper validation of the session token that lets an attacker reuse\n"
                     "  an expired session.\n\n"
                     "  - An information disclosure in the error pages.|affected=Bench Product "
                     "prior to version 2." + number + ".|impact=Successful exploitation will allow\n"
                     "  remote attackers to execute arbitrary code, bypass authentication or\n"
                     "  disclose sensitive information on the affected system.|solution=Update to version 2." +
                     number + " or later.|vuldetect=Checks if a vulnerable version is present on the\n"
                     "  target host.|solution_type=VendorFix|qod_type=remote_banner</tags>"
                     "<solution type=\"VendorFix\">Update to version 2." + number +
                     " or later.</solution><refs>";
    // Each NVT takes six CVE numbers, 10000 + n * 6 + c. These blocks never overlap: n = 0 gives
    // 10000 to 10005, n = 1 gives 10006 to 10011, and n = 299 ends at 11799.
    for (int c = 0; c < 6; ++c)
        out += "<ref type=\"cve\" id=\"CVE-2024-" + QByteArray::number(10000 + n * 6 + c) + "\"/>";
    // One url, one cert-bund and one dfn-cert reference close the list; each is offset by n, so no
    // two NVTs share an id.
    out += "<ref type=\"url\" id=\"https://vendor.example/security/advisory-" + number +
           ".html\"/><ref type=\"cert-bund\" id=\"WID-SEC-2024-" + QByteArray::number(1000 + n) +
           "\"/><ref type=\"dfn-cert\" id=\"DFN-CERT-2024-" + QByteArray::number(2000 + n) +
           "\"/></refs></nvt>";
    return out;
}

QByteArray ipOf(int host)
{
    return "10." + QByteArray::number(host / 65536) + "." + QByteArray::number(host / 256 % 256) + "." +
           QByteArray::number(host % 256);
}

} // namespace

// Writes a report of at least `bytes` bytes to `path`. Returns 1 if the file cannot be opened or
// any write is short, and 0 otherwise.
int generateOpenVas(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // All NVT texts are held in memory for the whole run, because any result may pick any of them.
    QList<QByteArray> nvts;
    for (int n = 0; n < kNvts; ++n)
        nvts << nvtElement(n);

    // The header opens two nested report elements, and the trailer closes both.
    QByteArray out =
        "<?xml version=\"1.0\"?>\n<report id=\"5d1f0b0e-0000-4000-8000-000000000001\" "
        "format_id=\"a994b278-1f62-11e1-96ac-406186ea4fc5\" extension=\"xml\" content_type=\"text/xml\">"
        "<owner><name>admin</name></owner><name>2026-12-01T10:00:00Z</name>"
        "<report id=\"5d1f0b0e-0000-4000-8000-000000000001\"><gmp><version>22.4</version></gmp>"
        "<scan_run_status>Done</scan_run_status><task id=\"t\"><name>Bench</name></task>"
        "<scan_start>2026-12-01T10:00:00Z</scan_start><results max=\"-1\" start=\"1\">\n";
    // `written` counts the bytes already flushed to the file, so `written + out.size()` is the
    // report's size so far.
    qint64 written = 0;
    int hosts = 0;
    // The size is checked once per host, so the file can pass `bytes` by up to one host's results,
    // plus the host list and trailer. If `bytes` is no more than the header, no host is written
    // and the results element stays empty.
    for (; written + out.size() < bytes; ++hosts) {
        const QByteArray ip = ipOf(hosts);
        for (int r = 0; r < kResultsPerHost; ++r) {
            // For example, host 0, r = 1 picks NVT 13, and host 1, r = 0 picks NVT 7. Since 13 and
            // 300 share no factor, the 24 results of one host always name 24 different NVTs.
            const int n = (hosts * 7 + r * 13) % kNvts;
            const int kind = n % 5;
            // Every 500th result a tester has overridden as a false positive.
            const bool overridden = (hosts * kResultsPerHost + r) % 500 == 499;
            // Log findings (kind 4) get general/tcp. The others get 443 when r % 3 == 0 and
            // otherwise 8000 + n % 40; for example, n = 13, r = 1 gives 8013/tcp.
            const QByteArray port = kind == 4 ? QByteArray("general/tcp")
                                              : QByteArray::number(r % 3 == 0 ? 443 : 8000 + n % 40) + "/tcp";
            // The result id "host-r" is unique per result. The asset id a-<host> matches the one
            // the host list writes later.
            out += "<result id=\"" + QByteArray::number(hosts) + "-" + QByteArray::number(r) +
                   "\"><name>Bench Product " + QByteArray::number(n) +
                   " Multiple Vulnerabilities (Linux)</name><owner><name>admin</name></owner>"
                   "<modification_time>2026-12-01T11:00:00Z</modification_time><comment/>"
                   "<creation_time>2026-12-01T11:00:00Z</creation_time><host>" + ip +
                   "<asset asset_id=\"a-" + QByteArray::number(hosts) + "\"/><hostname>host" +
                   QByteArray::number(hosts) + ".bench.example</hostname></host><port>" + port +
                   "</port>" + nvts.at(n) +
                   "<scan_nvt_version>2024-05-02T10:00:00Z</scan_nvt_version><threat>" + kThreats[kind] +
                   "</threat><severity>" + kSeverities[kind] +
                   "</severity><qod><value>80</value><type>remote_banner</type></qod><description>"
                   "Installed version: 2." + QByteArray::number(n % 7) +
                   ".1\nFixed version:     2." + QByteArray::number(n) +
                   "\nInstallation\npath / port:       /opt/bench/product\n\n</description>"
                   "<original_threat>" + kThreats[kind] + "</original_threat><original_severity>" +
                   kSeverities[kind] + "</original_severity>";
            // The override goes inside the result, before compliance. It keeps the original threat
            // and sets the new severity to -1.0.
            if (overridden)
                out += "<overrides><override id=\"o\"><nvt oid=\"x\"><name>n</name></nvt><text>Not "
                       "exposed.</text><threat>" + QByteArray(kThreats[kind]) +
                       "</threat><new_threat>False Positive</new_threat><new_severity>-1.0</new_severity>"
                       "<active>1</active></override></overrides>";
            out += "<compliance>undefined</compliance></result>\n";
        }
        // Flushes once the buffer passes 1 MiB (1 << 20 = 1048576 bytes), so memory holds at most
        // about one chunk plus one host.
        if (out.size() > (1 << 20)) {
            // A short write returns at once, leaving a partial file behind.
            if (file.write(out) != out.size())
                return 1;
            written += out.size();
            out.clear();
        }
    }
    out += "</results>";
    // One host element for every host index that got results, with the same addresses and asset
    // ids, so the two lists agree.
    for (int h = 0; h < hosts; ++h)
        out += "<host><ip>" + ipOf(h) + "</ip><asset asset_id=\"a-" + QByteArray::number(h) +
               "\"/><start>2026-12-01T10:00:00Z</start><end>2026-12-01T10:40:00Z</end>"
               "<port_count><page>6</page></port_count><detail><name>hostname</name><value>host" +
               QByteArray::number(h) + ".bench.example</value></detail></host>\n";
    out += "<scan_end>2026-12-01T12:00:00Z</scan_end></report></report>\n";
    // Only the remaining buffer is written here; earlier chunks were checked when they were
    // flushed.
    return file.write(out) == out.size() ? 0 : 1;
}

} // namespace bench
