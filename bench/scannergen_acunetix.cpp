// An Acunetix XML export: a ScanGroup of many scans, one site each, with the
// crawler's list of the site's files and the report items as Acunetix writes
// them (HTML texts in CDATA, the request, CVSS 2 and 3, references), drawn
// from a few hundred checks.
#include "bench/scannergen.h"

#include <QByteArray>
#include <QFile>

namespace bench {

namespace {

// Each scan carries 60 items, whose checks are drawn from 300.
constexpr int kChecks = 300;
constexpr int kItemsPerScan = 60;

// The description, detail and recommendation texts are the same in every item. They hold HTML
// markup and entities inside CDATA, and none of them contains "]]>", which would close the section
// early.
const char *kDescription =
    "Cross-Site Request Forgery (CSRF, or XSRF) is a vulnerability wherein an attacker tricks a "
    "victim into making a request the victim did not intend to make. Therefore, with CSRF, an "
    "attacker abuses the trust a web application has with a victim's browser.<br/><br/>\n"
    "Acunetix found an HTML form with no apparent anti-CSRF protection implemented. Consult the "
    "'Attack details' section for more information about the affected HTML form.";

const char *kDetailed =
    "During an attack, the browser is tricked into sending HTTP requests to the web application "
    "as intended by the attacker. This could include submitting forms to alter various forms of "
    "data.<br/><br/>  Upon sending an HTTP request, the victim's browser will include the Cookie "
    "header.<br/><pre> &lt;img src=&quot;http://example.com/changePassword/?newPassword=x&quot;&gt; "
    "</pre><br/><strong>iFrame</strong> <pre> &lt;iframe src=&quot;http://attacker.example/&quot;"
    "&gt;&lt;/iframe&gt; </pre>";

const char *kRecommendation =
    "Verify if this form requires anti-CSRF protection and implement countermeasures if "
    "necessary.<br/><br/>\n<ul>\n  <li>The token should be unique for each user session</li>\n"
    "  <li>The session should automatically expire after a suitable amount of time</li>\n"
    "  <li>The token should be a cryptographically random value of significant length</li>\n"
    "</ul><br/>\nWhen a user submits a form, the token should be included in the request.";

// Indexed by check % 6, so medium and low come up twice as often as high or informational: check 7
// gives medium.
const char *kSeverities[] = {"high", "medium", "medium", "low", "low", "informational"};

// Builds one ReportItem. The id sets the form path and the check sets the name, severity and
// references. For id 45 the path is /app/section5/page3.php, from 45 % 40 and 45 % 7.
QByteArray item(int id, int check, const QByteArray &host, int port)
{
    const QByteArray n = QByteArray::number(check);
    const QByteArray path = "/app/section" + QByteArray::number(id % 40) + "/page" +
                            QByteArray::number(id % 7) + ".php";
    QByteArray out =
        "<ReportItem id=\"" + QByteArray::number(id) + "\" color=\"orange\">\n"
        "<Name><![CDATA[Bench web check " + n + " <verified>]]></Name>\n"
        "<ModuleName><![CDATA[/Scripts/PerFile/Bench_Check_" + n + ".script]]></ModuleName>\n"
        "<Details><![CDATA[Form name: &lt;form" + QByteArray::number(id) + "&gt; <br/>Form action: " +
        path + " <br/>Form method: POST <br/><br/>Form inputs: <br/><ul><li> user [text]</li><li> "
        "pass [password]</li></ul>]]></Details>\n"
        "<Affects><![CDATA[" + path + "]]></Affects>\n"
        "<Parameter><![CDATA[" + (id % 3 ? QByteArray("user") : QByteArray("<empty>")) +
        "]]></Parameter>\n<AOP_SourceFile><![CDATA[]]></AOP_SourceFile>\n"
        "<AOP_SourceLine></AOP_SourceLine>\n<AOP_Additional><![CDATA[]]></AOP_Additional>\n"
        "<IsFalsePositive><![CDATA[" + (id % 97 == 0 ? QByteArray("True") : QByteArray()) +
        "]]></IsFalsePositive>\n<Severity><![CDATA[" + kSeverities[check % 6] +
        "]]></Severity>\n<Type><![CDATA[csrf]]></Type>\n"
        "<Impact><![CDATA[An attacker could use this to trick a victim into accessing a website "
        "hosted by the attacker, or clicking a URL containing malicious requests.]]></Impact>\n"
        "<Description><![CDATA[" + kDescription + "]]></Description>\n"
        "<DetailedInformation><![CDATA[" + (check % 2 ? QByteArray(kDetailed) : QByteArray()) +
        "]]></DetailedInformation>\n"
        "<Recommendation><![CDATA[" + kRecommendation + "]]></Recommendation>\n"
        "<TechnicalDetails>\n<Request><![CDATA[POST " + path + " HTTP/1.1\n"
        "Referer: http://" + host + ":" + QByteArray::number(port) + "/\n"
        "Content-Type: application/x-www-form-urlencoded\n"
        "Cookie: PHPSESSID=0f3a9b1c2d4e5f60718293a4b5c6d7e8; lang=en\n"
        "Accept: text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8\n"
        "Accept-Encoding: gzip,deflate\nHost: " + host + ":" + QByteArray::number(port) + "\n"
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like "
        "Gecko) Chrome/120.0.0.0 Safari/537.36\nConnection: Keep-alive\n\n"
        "user=admin%27--&pass=x\n]]></Request>\n</TechnicalDetails>\n"
        "<CWEList>\n<CWE id=\"352\"><![CDATA[CWE-352]]></CWE>\n</CWEList>\n<CVEList>\n</CVEList>\n"
        "<CVSS>\n<Descriptor><![CDATA[AV:N/AC:H/Au:N/C:N/I:P/A:N]]></Descriptor>\n"
        "<Score><![CDATA[2.6]]></Score>\n<AV><![CDATA[Network_Accessible]]></AV>\n"
        "<AC><![CDATA[High]]></AC>\n<Au><![CDATA[None]]></Au>\n<C><![CDATA[None]]></C>\n"
        "<I><![CDATA[Partial]]></I>\n<A><![CDATA[None]]></A>\n<E><![CDATA[]]></E>\n"
        "<RL><![CDATA[]]></RL>\n<RC><![CDATA[]]></RC>\n</CVSS>\n"
        "<CVSS3>\n<Descriptor><![CDATA[CVSS:3.0/AV:N/AC:L/PR:N/UI:R/S:U/C:N/I:L/A:N]]></Descriptor>\n"
        "<Score><![CDATA[4.3]]></Score>\n<TempScore><![CDATA[]]></TempScore>\n"
        "<EnvScore><![CDATA[]]></EnvScore>\n<AV><![CDATA[Network]]></AV>\n"
        "<AC><![CDATA[Low]]></AC>\n<PR><![CDATA[None]]></PR>\n<UI><![CDATA[Required]]></UI>\n"
        "<S><![CDATA[Unchanged]]></S>\n<C><![CDATA[None]]></C>\n<I><![CDATA[Low]]></I>\n"
        "<A><![CDATA[None]]></A>\n</CVSS3>\n<References>\n";
    // Each item has three references, with URLs built from the check number and r.
    for (int r = 0; r < 3; ++r)
        out += "<Reference>\n<Database><![CDATA[Bench reference " + QByteArray::number(r) +
               " of check " + n + "]]></Database>\n<URL><![CDATA[https://vendor.example/checks/" +
               n + "/" + QByteArray::number(r) + "]]></URL>\n</Reference>\n";
    out += "</References>\n</ReportItem>\n";
    return out;
}

// Builds one Scan for site s. itemId is taken by reference and goes up once per item, so ids stay
// unique across all the scans in the file.
QByteArray scan(int s, int &itemId)
{
    const QByteArray host = "site" + QByteArray::number(s) + ".bench.example";
    // Every fourth site (s = 0, 4, 8 and so on) listens on 8080; the rest listen on 80.
    const int port = s % 4 == 0 ? 8080 : 80;
    const QByteArray start = s % 2 ? "http://" + host + ":" + QByteArray::number(port) + "/"
                                   : host + ":" + QByteArray::number(port);
    QByteArray out = "<Scan>\n<Name><![CDATA[scan " + QByteArray::number(s) +
                     "]]></Name>\n<ShortName><![CDATA[scan]]></ShortName>\n<StartURL><![CDATA[" +
                     start + "]]></StartURL>\n<StartTime><![CDATA[28/04/2026, 05:36:46]]></StartTime>\n"
                     "<FinishTime><![CDATA[28/04/2026, 06:07:03]]></FinishTime>\n"
                     "<Aborted><![CDATA[False]]></Aborted>\n<Responsive><![CDATA[True]]></Responsive>\n"
                     "<Os><![CDATA[Unknown]]></Os>\n<WebServer><![CDATA[nginx]]></WebServer>\n"
                     "<Crawler StartUrl=\"http://" + host + ":" + QByteArray::number(port) +
                     "/\">\n<Cookies>\n</Cookies>\n<SiteFiles>\n";
    // Each site lists twenty crawled files, and their full URLs leave out the port.
    for (int f = 0; f < 20; ++f)
        out += "<SiteFile id=\"" + QByteArray::number(f) + "\">\n<Name><![CDATA[page" +
               QByteArray::number(f) + ".php]]></Name>\n<URL><![CDATA[/app/page" +
               QByteArray::number(f) + ".php]]></URL>\n<FullURL><![CDATA[http://" + host +
               "/app/page" + QByteArray::number(f) + ".php]]></FullURL>\n</SiteFile>\n";
    out += "</SiteFiles>\n</Crawler>\n<ReportItems>\n";
    // i * 5 stays below 300, so the 60 items of a scan hit 60 different checks; site 1 starts at
    // check 17 and steps by 5.
    for (int i = 0; i < kItemsPerScan; ++i, ++itemId)
        out += item(itemId, (s * 17 + i * 5) % kChecks, host, port);
    out += "</ReportItems>\n</Scan>\n";
    return out;
}

} // namespace

// Answers 1 if the file can't be opened or a write comes up short, and 0 otherwise.
int generateAcunetix(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QByteArray out = "<?xml version=\"1.0\"?>\n<ScanGroup ExportedOn=\"28/04/2026, 14:29:33\">\n";
    qint64 written = 0;
    int itemId = 1;
    // The test runs before each scan, so the file ends up to one scan plus the closing tag past
    // bytes. If bytes is no larger than the header, the group holds no scans.
    for (int s = 0; written + out.size() < bytes; ++s) {
        out += scan(s, itemId);
        // Output is buffered until it passes 1 MiB (1,048,576 bytes). written counts what has
        // reached the file, so written + out.size() is the length so far.
        if (out.size() > (1 << 20)) {
            written += out.size();
            if (file.write(out) != out.size())
                return 1;
            out.clear();
        }
    }
    // The remainder, less than 1 MiB plus one scan, goes out together with the closing tag in the
    // last write.
    out += "</ScanGroup>\n";
    return file.write(out) == out.size() ? 0 : 1;
}

} // namespace bench
