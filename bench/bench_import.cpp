// Import benchmark.
//   bench_import generate FILE HOSTS ITEMS PLUGINS [DROP]   writes a Nessus v2 report;
//       with DROP, the same report without every DROP-th item (a later scan
//       in which 1/DROP of the findings were fixed)
//   bench_import run FILE                            parses it with the
//       window's Parse button (Nessus v2), then commits every staged finding, and prints
//       "parse_s parse_cpu_s peak_rss_mb commit_s staged_titles host_entries"
//   bench_import parse FILE                          the same parse alone,
//       printing "parse_s parse_cpu_s peak_rss_mb staged_titles host_entries"
//   bench_import read|tokens FILE                    the reader alone, or only
//       Qt's XML tokenizer, printing "wall_s cpu_s count peak_rss_mb"
//   bench_import generate-burp FILE ISSUES           writes a Burp issue export:
//       the issues of a small export repeated over new hosts, each with a
//       base64 request and response
//   bench_import read-burp FILE                      the Burp reader alone,
//       printing "wall_s cpu_s count peak_rss_mb"
#include "app/scrivane.h"
#include "bench/benchsupport.h"
#include "import/parsers/burp.h"
#include "import/parsers/nessusv2.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>
#include <QXmlStreamReader>
#include <QDir>

#include <cstdio>

namespace {

using bench::cpuSeconds;
using bench::dropMessages;
using bench::peakRssMb;

// The same paragraph is written as every Nessus description and every Burp issue background, so
// file size grows in step with the item or issue count.
const char *kLorem =
    "The remote host is affected by a flaw in the way it handles requests. An unauthenticated, "
    "remote attacker can exploit this, via a specially crafted request, to disclose sensitive "
    "information, cause a denial of service or execute arbitrary code with the privileges of "
    "the service. Note that Nessus has not tested for this issue but has instead relied only on "
    "the application's self-reported version number.";

// Writes one ReportHost per host with `items` ReportItems each, skipping some when `drop` is above
// zero. Returns 0 on success, or 1 when the file cannot be opened or the stream reports an error.
// `drop` 0 keeps every item.
int generate(const QString &path, int hosts, int items, int plugins, int drop = 0)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QTextStream out(&file);
    out << "<?xml version=\"1.0\" ?>\n<NessusClientData_v2>\n<Policy><policyName>bench</policyName>"
           "</Policy>\n<Report name=\"bench\" xmlns:cm=\"http://www.nessus.org/cm\">\n";
    for (int h = 0; h < hosts; ++h) {
        // Spreads the host index over three octets; for example h = 70000 gives 70000/65536 = 1,
        // 273 % 256 = 17 and 70000 % 256 = 112, so the address is 10.1.17.112.
        const QString ip = QStringLiteral("10.%1.%2.%3").arg(h / 65536).arg((h / 256) % 256).arg(h % 256);
        out << "<ReportHost name=\"" << ip << "\"><HostProperties>\n"
            << "<tag name=\"HOST_END\">Thu Jan 10 10:00:00 2026</tag>\n"
            << "<tag name=\"operating-system\">Linux Kernel 5.10 on Debian 11</tag>\n"
            << "<tag name=\"host-ip\">" << ip << "</tag>\n"
            << "<tag name=\"HOST_START\">Thu Jan 10 09:00:00 2026</tag>\n</HostProperties>\n";
        for (int j = 0; j < items; ++j) {
            // The skip counts items over the whole file by the global index h*items+j, not per
            // host. For example, with drop 4 and items 10, host 0 loses j 3 and 7, and host 1
            // (indices 10 to 19) loses j 1, 5 and 9. The items that remain sit at the same (h, j)
            // positions as in the full report.
            if (drop > 0 && (h * items + j) % drop == drop - 1)
                continue;
            // Each item steps by plugins/items and each host is offset by 7, so hosts share
            // plugins and titles repeat across hosts. With plugins 100 and items 10, host 0 gets
            // 0, 10, …, 90 and host 1 gets 7, 17, …, 97. If items exceeds plugins the step is 0,
            // and every item of a host gets the same plugin.
            const int plugin = (h * 7 + j * (plugins / items)) % plugins;
            // Plugins that are multiples of 3 go on 443; all others land on ports 1000 to 1049.
            const int port = plugin % 3 == 0 ? 443 : 1000 + plugin % 50;
            // The ampersand is written already escaped so the document stays well formed, and the
            // reader has to unescape it into the title.
            const QString name = plugin == 0 ? QStringLiteral("Nessus SYN scanner")
                                             : QStringLiteral("Bench Plugin %1 &amp; Friends").arg(plugin);
            out << "<ReportItem port=\"" << port << "\" svc_name=\"www\" protocol=\"tcp\" severity=\"2\" "
                << "pluginID=\"" << 10000 + plugin << "\" pluginName=\"" << name
                << "\" pluginFamily=\"General\">\n"
                << "<description>" << kLorem << "</description>\n"
                << "<synopsis>The remote service is vulnerable.</synopsis>\n"
                << "<solution>Upgrade the software.</solution>\n"
                << "<risk_factor>" << (plugin % 4 == 0 ? "High" : "Medium") << "</risk_factor>\n"
                << "<cvss_base_score>" << (plugin % 10) << ".5</cvss_base_score>\n"
                << "<cvss_vector>CVSS2#AV:N/AC:L/Au:N/C:P/I:P/A:P</cvss_vector>\n"
                << "<see_also>https://vendor.example/advisories/" << plugin << "</see_also>\n"
                << "<cve>CVE-2024-" << 1000 + plugin << "</cve>\n<bid>" << 50000 + plugin << "</bid>\n"
                << "<vuln_publication_date>2024/01/15</vuln_publication_date>\n"
                << "<plugin_output>\n  Installed version : 2." << plugin % 9 << "\n  Fixed version     : 2.9\n</plugin_output>\n"
                << "</ReportItem>\n";
        }
        out << "</ReportHost>\n";
    }
    out << "</Report>\n</NessusClientData_v2>\n";
    // QTextStream only records errors in its status, so the status is checked once after
    // everything has been written.
    return out.status() == QTextStream::Ok ? 0 : 1;
}

// Writes `issues` issues, with five consecutive issues sharing one host. Returns 0 on success, or
// 1 on an open failure or a short write.
int generateBurp(const QString &path, int issues)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // Built once and base64-encoded once, then reused in every request/response pair; the 400-byte
    // cookie pads each request.
    const QByteArray request =
        QByteArray("POST /account/login HTTP/1.1\r\nHost: shop.example\r\nCookie: session=")
            .append(QByteArray(400, 'c'))
            .append("\r\nContent-Type: application/x-www-form-urlencoded\r\n\r\nuser=admin'--&pw=x")
            .toBase64();
    // 120 repeated paragraphs make the response body several kilobytes before encoding.
    QByteArray body("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>");
    for (int i = 0; i < 120; ++i)
        body.append("<p>Welcome back, dear customer. Your basket holds items.</p>\n");
    const QByteArray response = body.append("</body></html>").toBase64();
    // `names` and `severities` are parallel arrays indexed by kind = n % 5.
    const char *names[] = {"SQL injection", "Cross-site scripting (reflected)",
                           "Cookie without HttpOnly flag set", "Strict transport security not enforced",
                           "Password field with autocomplete enabled"};
    const char *severities[] = {"High", "High", "Low", "Low", "Information"};

    // The header carries a DOCTYPE with an internal subset, so the reader must step over a DTD
    // before it reaches the first issue.
    QByteArray out = "<?xml version=\"1.1\"?>\n<!DOCTYPE issues [\n<!ELEMENT issues (issue*)>\n"
                     "<!ATTLIST issues burpVersion CDATA \"\">\n]>\n"
                     "<issues burpVersion=\"2023.10.3.7\" exportTime=\"Sun Dec 13 20:00:00 UTC 2026\">\n";
    for (int n = 0; n < issues; ++n) {
        const int kind = n % 5;
        const QByteArray host = QByteArray::number(n / 5);
        out += "<issue><serialNumber>" + QByteArray::number(1000000 + n) +
               "</serialNumber><type>5245344</type><name>" + names[kind] + "</name>"
               "<host ip=\"10.1." + QByteArray::number((n / 5) / 256 % 256) + "." +
               QByteArray::number((n / 5) % 256) + "\">https://shop" + host +
               ".example</host><path><![CDATA[/account/login]]></path>"
               "<location><![CDATA[/account/login [user parameter]]]></location>"
               "<severity>" + severities[kind] + "</severity><confidence>Firm</confidence>"
               "<issueBackground><![CDATA[" + QByteArray(kLorem) + "]]></issueBackground>"
               "<remediationBackground><![CDATA[Validate and encode every input.]]>"
               "</remediationBackground><issueDetail><![CDATA[The <b>user</b> parameter "
               "appears to be vulnerable.]]></issueDetail>";
        // Every issue gets two identical request/response pairs.
        for (int r = 0; r < 2; ++r)
            out += "<requestresponse><request base64=\"true\"><![CDATA[" + request +
                   "]]></request><response base64=\"true\"><![CDATA[" + response +
                   "]]></response><responseRedirected>false</responseRedirected></requestresponse>";
        out += "</issue>\n";
        // The buffer is written out whenever it passes 1 MiB, which bounds memory whatever the
        // issue count; any short write ends with 1.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return 1;
            out.clear();
        }
    }
    out += "</issues>\n";
    // Writes the closing tag together with whatever is left in the buffer.
    return file.write(out) == out.size() ? 0 : 1;
}

// The Burp reader alone, into a sink that only counts.
int readBurpFile(const QString &path)
{
    // Silences the reader's trace output so that writing it is not counted in the timing.
    qInstallMessageHandler(dropMessages);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    long count = 0;
    // No error string is requested; a false result only prints a note, and the figures are still
    // printed with status 0.
    if (!import::readBurp(file, [&](const import::Finding &) { ++count; }, nullptr))
        std::fprintf(stderr, "not read to its end\n");
    std::printf("%.3f %.3f %ld %.1f\n", timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu, count,
                peakRssMb());
    return 0;
}

// Runs one aggregate statement against issues.db in the current directory on its own named
// connection. Returns the first column of the first row, or -1 when the open or query fails.
int countRows(const QString &statement)
{
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "bench-count");
    // The name is relative, so under run() it resolves inside the temporary directory that run()
    // made current.
    db.setDatabaseName("issues.db");
    int n = -1;
    if (db.open()) {
        // The query lives inside this block so it is destroyed before the connection is closed.
        QSqlQuery q(db);
        if (q.exec(statement) && q.next())
            n = q.value(0).toInt();
    }
    db.close();
    // The handle is cleared first because removeDatabase warns while a QSqlDatabase still refers
    // to the connection.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-count");
    return n;
}

// The reader alone, into a sink that only counts.
int read(const QString &path, bool tokensOnly)
{
    qInstallMessageHandler(dropMessages);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    long count = 0;
    // In tokens mode the count covers every token readNext returns, text and whitespace included,
    // not only elements. Otherwise it counts findings, and the set of seen titles makes the
    // predicate true only for a title's first finding.
    if (tokensOnly) {
        QXmlStreamReader xml(&file);
        while (!xml.atEnd())
            xml.readNext(), ++count;
    } else {
        // As the import asks: the texts of each title once.
        QSet<QString> known;
        import::readNessusV2(
            file, [&](const import::Finding &f) { ++count, known.insert(f.title); }, nullptr,
            [&](const QString &title) { return !known.contains(title); });
    }
    // The result of readNessusV2 is ignored here; the figures are printed whatever it returned.
    std::printf("%.3f %.3f %ld %.1f\n", timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu, count,
                peakRssMb());
    return 0;
}

// Drives the real window: parse, count what was staged, then, unless parseOnly is set, select
// everything and commit it.
int run(const QString &path, bool parseOnly = false)
{
    // The path is resolved before the current directory changes; a relative path would otherwise
    // be looked up inside the temporary directory.
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // Every run starts in an empty directory, and relative files such as issues.db are removed
    // along with it when the function returns.
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // A windowed program has no console: its trace lines go nowhere.
    qInstallMessageHandler(dropMessages);

    // The window is built before the timer starts, so its setup is not counted.
    Scrivane window;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    // "P A R S E" with Nessus v2 chosen: the import and the list refresh.
    window.findChild<QRadioButton *>("rbImportNessus")->setChecked(true);
    window.findChild<QLineEdit *>("lnImportSelFile")->setText(absolute);
    // click() runs the slot synchronously, so the timer covers the whole parse and list refresh.
    window.findChild<QPushButton *>("btImportParse")->click();
    const double parse = timer.nsecsElapsed() / 1e9;
    const double parseCpu = cpuSeconds() - cpu;
    // Peak RSS is read after the parse; commit work can only raise it, so it is not read again
    // later.
    const double rss = peakRssMb();
    const int titles = countRows("SELECT count(*) FROM import");
    const int entries = countRows("SELECT sum(length(affips) - length(replace(affips, char(10), '')) + 1) FROM import");
    if (parseOnly) {
        std::printf("%.3f %.3f %.1f %d %d\n", parse, parseCpu, rss, titles, entries);
        return 0;
    }

    // Commit everything staged, to the Selection and to the Issue DB.
    window.findChild<QPushButton *>("btImportSelAll")->click();
    window.findChild<QGroupBox *>("cbImport2IssDb")->setChecked(true);
    // Restarting the timer leaves the parse and the counting queries out of the commit time.
    timer.restart();
    window.findChild<QPushButton *>("btImportMain")->click();
    const double commit = timer.nsecsElapsed() / 1e9;
    const int left = countRows("SELECT count(*) FROM import");
    const int selected = countRows("SELECT count(*) FROM selected");
    // The commit counts as complete only if the staging table is empty and every staged title
    // reached `selected`; otherwise "n/a" replaces the commit time.
    const bool committed = left == 0 && selected == titles;
    if (!committed)
        std::fprintf(stderr, "commit incomplete: %d staged, %d selected\n", left, selected);
    std::printf("%.3f %.3f %.1f %s %d %d\n", parse, parseCpu, rss,
                committed ? qPrintable(QString::number(commit, 'f', 3)) : "n/a", titles, entries);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The offscreen platform must be set before QApplication is constructed, because the platform
    // plugin is chosen there; this lets the window run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Dispatch is by argument count and subcommand. With no DROP, args.value(6) is empty and toInt
    // gives 0, so every item is kept; non-numeric numbers also become 0.
    if ((args.size() == 6 || args.size() == 7) && args.at(1) == "generate")
        return generate(args.at(2), args.at(3).toInt(), args.at(4).toInt(), args.at(5).toInt(),
                        args.value(6).toInt());
    if (args.size() == 3 && (args.at(1) == "read" || args.at(1) == "tokens"))
        return read(args.at(2), args.at(1) == "tokens");
    if (args.size() == 4 && args.at(1) == "generate-burp")
        return generateBurp(args.at(2), args.at(3).toInt());
    if (args.size() == 3 && args.at(1) == "read-burp")
        return readBurpFile(args.at(2));
    if (args.size() == 3 && (args.at(1) == "run" || args.at(1) == "parse"))
        return run(args.at(2), args.at(1) == "parse");
    std::fprintf(stderr, "usage: bench_import generate FILE HOSTS ITEMS PLUGINS | generate-burp FILE ISSUES | "
                         "run|parse|read|tokens|read-burp FILE\n");
    return 2;
}
