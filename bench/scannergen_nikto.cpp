// A Nikto run over many hosts as `nikto -Format xml` writes it: the
// niktoscan root holding one niktoscan per run and one scandetails per host,
// a few hundred distinct checks, messages led by the URI they concern.
#include "bench/scannergen.h"

#include <QByteArray>
#include <QFile>

namespace bench {

namespace {

constexpr int kChecks = 400;

// One distinct check: its id, its database number, its message and the URI it concerns.
struct Check
{
    QByteArray id, osvdb, message, uri;
};

Check makeCheck(int n)
{
    static const char *messages[] = {
        "This might be interesting.",
        "Directory indexing found.",
        "Admin login page/section found.",
        "Apache default file found. See: https://www.vntweb.co.uk/apache-restricting-access-to-"
        "iconsreadme/",
        "The anti-clickjacking X-Frame-Options header is not present. See: "
        "https://developer.mozilla.org/en-US/docs/Web/HTTP/Headers/X-Frame-Options",
        "Backup file found which may contain sensitive information, such as database "
        "credentials or source code.",
        "Server may leak inodes via ETags, header found with file /, inode: 2aa6, size: "
        "5e4c9b5a2b7c0, mtime: gzip.",
    };
    static const char *paths[] = {"/admin/",  "/icons/README",  "/backup.tar.gz", "/phpinfo.php",
                                  "/config/", "/server-status", "/login.jsp",     "/"};
    Check check;
    // The first 100 checks get ids 999900 to 999999. Later checks get 1000 + n * 7, padded with
    // zeros to six digits, so n = 100 gives 001700. Only the first kind starts with "9999", which
    // the header-message rule below depends on.
    check.id = QByteArray::number(n < 100 ? 999900 + n : 1000 + n * 7).rightJustified(6, '0');
    // Every fourth check has a number, 3000 + n (n = 8 gives 3008). The others carry "0", which
    // later leaves their link empty.
    check.osvdb = n % 4 == 0 ? QByteArray::number(3000 + n) : QByteArray("0");
    // Checks with n divisible by 3 add n to the end of the path: n = 3 gives /phpinfo.php3.
    check.uri = QByteArray(paths[n % 8]) + (n % 3 ? QByteArray() : QByteArray::number(n));
    // Nikto words many checks alike ("This might be interesting."); most
    // name what they found.
    check.message = check.uri + ": " +
                    (n % 3 ? "Component " + QByteArray::number(n) + " found. " : QByteArray()) +
                    messages[n % 7];
    return check;
}

} // namespace

int generateNikto(const QString &path, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    QList<Check> checks;
    for (int n = 0; n < kChecks; ++n)
        checks << makeCheck(n);

    // The outer niktoscan element wraps a single inner run element, which is why the end of the
    // file closes niktoscan twice.
    QByteArray out = "<?xml version=\"1.0\" ?>\n<!DOCTYPE niktoscan SYSTEM \"docs/nikto.dtd\">\n"
                     "<niktoscan>\n<niktoscan hoststest=\"0\" options=\"-h hosts.txt -o "
                     "scan.xml\" version=\"2.5.0\" scanstart=\"Mon Dec  7 08:33:14 2026\" "
                     "scanend=\"Mon Dec  7 18:00:00 2026\" scanelapsed=\"34000 seconds\" "
                     "nxmlversion=\"1.2\">\n\n";
    // Reserves 2 MiB so the buffer seldom has to grow before it reaches the 1 MiB flush point.
    out.reserve(2 << 20);
    qint64 written = 0;
    // The seed is fixed, so a given bytes value always produces the same file.
    quint32 random = 4242;
    for (qint64 host = 0; written + out.size() < bytes; ++host) {
        // Each octet is taken mod 256: host 70000 gives 10.1.17.112.
        const QByteArray ip = "10." + QByteArray::number(host / 65536 % 256) + '.' +
                              QByteArray::number(host / 256 % 256) + '.' +
                              QByteArray::number(host % 256);
        const QByteArray name = "www" + QByteArray::number(host) + ".corp.example";
        // Two hosts in three (host % 3 nonzero) use https on 443; hosts 0, 3, 6 and so on use http
        // on 80.
        const QByteArray port = host % 3 ? "443" : "80";
        const QByteArray scheme = host % 3 ? "https" : "http";
        const QByteArray site = scheme + "://" + name + ':' + port;
        const QByteArray siteIp = scheme + "://" + ip + ':' + port;
        out += "<scandetails targetip=\"" + ip + "\" targethostname=\"" + name +
               "\" targetport=\"" + port +
               "\" targetbanner=\"Apache/2.4.57 (Debian)\" "
               "starttime=\"2026-12-07 08:33:16\" sitename=\"" +
               site + "/\" siteip=\"" + siteIp + "/\" hostheader=\"" + name +
               "\" errors=\"0\" checks=\"6955\">\n";
        // Only the hosts on 443 get an ssl element.
        if (port == "443")
            out += "<ssl ciphers=\"TLS_AES_256_GCM_SHA384\" issuers=\"/C=US/O=Let's Encrypt/"
                   "CN=R3\" info=\"/CN=" +
                   name + "\" altnames=\"" + name + "\" />\n";
        out += '\n';
        // Each host gets between 40 and 119 items.
        const int items = 40 + int(host % 80);
        for (int i = 0; i < items; ++i) {
            // A linear congruential step, where unsigned overflow does the wrap mod 2^32. The low
            // bits of such a generator repeat soonest, so the pick below drops the lowest 8.
            random = random * 1103515245u + 12345u;
            const Check &check = checks[int((random >> 8) % kChecks)];
            // Some checks report a header's contents: a message of their own.
            const QByteArray message = check.id.startsWith("9999") && i % 2
                                           ? "Uncommon header 'x-backend-" + QByteArray::number(i) +
                                                 "' found, with contents: node" +
                                                 QByteArray::number(host % 17)
                                           : check.message;
            // When the number is "0", the link is left empty.
            out += "<item id=\"" + check.id + "\" osvdbid=\"" + check.osvdb + "\" osvdblink=\"" +
                   (check.osvdb == "0" ? QByteArray() : "http://osvdb.org/" + check.osvdb) +
                   "\" method=\"GET\">\n<description><![CDATA[" + message +
                   "]]></description>\n<uri><![CDATA[" + check.uri +
                   "]]></uri>\n<namelink><![CDATA[" + site + check.uri +
                   "]]></namelink>\n<iplink><![CDATA[" + siteIp + check.uri +
                   "]]></iplink>\n</item>\n\n";
        }
        out += "<statistics elapsed=\"1210\" itemsfound=\"" + QByteArray::number(items) +
               "\" itemstested=\"6955\" endtime=\"2026-12-07 08:53:26\" />\n</scandetails>\n\n";
        // The buffer is flushed only after a whole host, once it has passed 1 MiB.
        if (out.size() > (1 << 20)) {
            if (file.write(out) != out.size())
                return 1;
            written += out.size();
            out.clear();
        }
    }
    out += "</niktoscan>\n\n</niktoscan>\n";
    return file.write(out) == out.size() ? 0 : 1;
}

} // namespace bench
