// A Nuclei scan as `nuclei -jsonl` writes it: one record per match, a few
// hundred templates over some thousands of hosts, HTTP matches with their
// request, response and curl command, network, SSL and DNS matches without.
#include "bench/scannergen.h"

#include <QByteArray>
#include <QFile>

namespace bench {

namespace {

// Each record picks one of 300 templates.
constexpr int kTemplates = 300;

// A few sentences of template text, different in length per template.
QByteArray prose(int seed, int sentences)
{
    static const char *parts[] = {
        "The remote service exposes information that helps an attacker plan further steps.",
        "An unauthenticated request returns the page without asking for credentials.",
        "The version string reveals software with publicly known vulnerabilities.",
        "Default configuration files are reachable from the internet.",
        "The administrative interface accepts requests from any address.",
        "Responses carry headers that disclose internal host names.",
    };
    // The sentences cycle through the six parts starting at seed: seed 4 with 3 sentences gives
    // parts 4, 5 and 0, joined by single spaces.
    QByteArray text;
    for (int i = 0; i < sentences; ++i) {
        if (i)
            text += ' ';
        text += parts[(seed + i) % 6];
    }
    return text;
}

struct Template
{
    QByteArray id, name, severity, type, tags, block; // block: the "info" object
};

Template makeTemplate(int n)
{
    static const char *severities[] = {"info",   "info", "info",     "low",
                                       "medium", "high", "critical", "unknown"};
    static const char *types[] = {"http", "http", "http", "http", "network", "ssl", "dns", "http"};
    Template t;
    const QByteArray number = QByteArray::number(n);
    // Every third template is a CVE one: n = 3 gives the id CVE-2021-20003. Only these templates
    // get the classification below.
    const bool cve = n % 3 == 0;
    t.id = cve ? "CVE-2021-" + QByteArray::number(20000 + n) : "exposure-check-" + number;
    t.name = cve ? "Product " + number + " - Remote Code Execution"
                 : "Exposed configuration " + number + " Detection";
    // Severity and type share the index n % 8. So network templates are always medium, ssl always
    // high and dns always critical, and five in eight are http.
    t.severity = severities[n % 8];
    t.type = types[n % 8];
    // The strings go into the JSON without escaping, since none of the names or prose parts
    // contains a quote or backslash. The description runs from 2 to 5 sentences.
    QByteArray info = "{\"name\":\"" + t.name + "\",\"author\":[\"pdteam\",\"researcher" + number +
                      "\"],\"tags\":[\"" + t.type + "\",\"exposure\",\"tag" + number +
                      "\"],\"description\":\"" + prose(n, 2 + n % 4) +
                      "\",\"reference\":[\"https://example.org/advisories/" + number +
                      "\",\"https://vendor.example/security/" + number + "\"],\"severity\":\"" +
                      t.severity + "\"";
    // The EPSS score is "0.0" followed by the two digits of n % 90 + 10: n = 3 gives 0.013.
    if (cve)
        info += ",\"classification\":{\"cve-id\":[\"cve-2021-" + QByteArray::number(20000 + n) +
                "\"],\"cwe-id\":[\"cwe-" + QByteArray::number(20 + n % 700) +
                "\"],\"cvss-metrics\":\"CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H\","
                "\"cvss-score\":9.8,\"epss-score\":0.0" +
                QByteArray::number(n % 90 + 10) + "}";
    if (n % 2 == 0)
        info += ",\"remediation\":\"" + prose(n + 3, 1) + "\"";
    // Closes the metadata object and then the info object itself.
    info += ",\"metadata\":{\"max-request\":" + QByteArray::number(1 + n % 4) + "}}";
    t.block = info;
    return t;
}

} // namespace

int generateNuclei(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QList<Template> templates;
    for (int n = 0; n < kTemplates; ++n)
        templates << makeTemplate(n);
    QByteArray body;
    for (int i = 0; i < 12; ++i)
        body += "\\u003cdiv class=\\\"row\\\"\\u003e\\u003cp\\u003eWelcome to the portal.\\u003c/"
                "p\\u003e\\u003c/div\\u003e\\n";
    // The empty name at index 5 makes every sixth record leave out matcher-name.
    static const char *matchers[] = {"nginx", "bootstrap", "jquery", "php", "wordpress", ""};

    QByteArray out;
    out.reserve(2 << 20);
    qint64 written = 0;
    quint32 random = 12345;
    // The test runs before each record, so the file overshoots bytes by less than one record. No
    // trailer follows the last record.
    for (qint64 n = 0; written + out.size() < bytes; ++n) {
        random = random * 1103515245u + 12345u;
        const Template &t = templates[int((random >> 8) % kTemplates)];
        // Fifteen consecutive records share one host: record 31 belongs to host 2.
        const qint64 hostNumber = n / 15;
        const QByteArray ip = "10." + QByteArray::number(hostNumber / 65536 % 256) + '.' +
                              QByteArray::number(hostNumber / 256 % 256) + '.' +
                              QByteArray::number(hostNumber % 256);
        const QByteArray name = "app" + QByteArray::number(hostNumber) + ".corp.example";
        const QByteArray timestamp = "2026-12-01T10:" + QByteArray::number(10 + n % 50) + ":" +
                                     QByteArray::number(10 + n % 49) + ".123456789Z";
        // The template path sits under http/exposures for every type, not only http.
        out += "{\"template\":\"http/exposures/" + t.id +
               ".yaml\",\"template-url\":\"https://"
               "cloud.projectdiscovery.io/public/" +
               t.id + "\",\"template-id\":\"" + t.id +
               "\",\"template-path\":\"/home/user/nuclei-templates/http/" + t.id +
               ".yaml\",\"info\":" + t.block;
        const char *matcher = matchers[n % 6];
        if (*matcher)
            out += QByteArray(",\"matcher-name\":\"") + matcher + '"';
        out += ",\"type\":\"" + t.type + "\"";
        if (t.type == "http") {
            // The URL ends in config0 to config39, set by n % 40, while the path field stays
            // /admin/config.
            const QByteArray url = "https://" + name + "/admin/config" + QByteArray::number(n % 40);
            out += ",\"host\":\"" + name + "\",\"port\":\"443\",\"scheme\":\"https\",\"url\":\"" +
                   url + "\",\"path\":\"/admin/config\",\"matched-at\":\"" + url +
                   "\",\"request\":\"GET /admin/config HTTP/1.1\\r\\nHost: " + name +
                   "\\r\\nUser-Agent: Mozilla/5.0 (X11; Linux x86_64; rv:128.0) Gecko/20100101 "
                   "Firefox/128.0\\r\\nConnection: close\\r\\nAccept: */*\\r\\nAccept-Encoding: "
                   "gzip\\r\\n\\r\\n\",\"response\":\"HTTP/1.1 200 OK\\r\\nConnection: close\\r\\n"
                   "Content-Type: text/html\\r\\nServer: nginx/1.24.0\\r\\n\\r\\n" +
                   body + "\",\"ip\":\"" + ip + "\",\"timestamp\":\"" + timestamp +
                   "\",\"curl-command\":\"curl -X 'GET' -H 'Accept: */*' -H 'User-Agent: "
                   "Mozilla/5.0' '" +
                   url + "'\"";
        } else if (t.type == "dns") {
            out += ",\"host\":\"" + name + "\",\"matched-at\":\"" + name +
                   "\",\"extracted-results\":[\"" + ip + "\"],\"ip\":\"" + ip +
                   "\",\"timestamp\":\"" + timestamp + "\"";
        } else {
            // Network records use port 22 and ssl records use 443; both carry the same SSH banner
            // in their extracted results.
            const QByteArray port = t.type == "ssl" ? "443" : "22";
            out += ",\"host\":\"" + name + "\",\"port\":\"" + port + "\",\"matched-at\":\"" + name +
                   ':' + port +
                   "\",\"extracted-results\":[\"SSH-2.0-OpenSSH_8.4p1 "
                   "Debian-5+deb11u1\"],\"ip\":\"" +
                   ip + "\",\"timestamp\":\"" + timestamp + "\"";
        }
        // Each record ends with a newline. Any newlines inside its values are written escaped, so
        // each record stays on one line.
        out += ",\"matcher-status\":true}\n";
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return 1;
            written += out.size();
            out.clear();
        }
    }
    // Writes whatever is left after the last flush.
    return file.write(out) == out.size() ? 0 : 1;
}

} // namespace bench
