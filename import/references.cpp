/*
 * Builds the links of public vulnerability pages by joining an identifier onto a fixed page
 * address; translate chooses among these builders by looking for markers in a typed identifier.
 * The builders neither check nor escape their argument: it goes into the link exactly as given.
 */
#include "import/references.h"

namespace references {

QString cveEntry(const QString &id)
{
    return QStringLiteral("https://cve.mitre.org/cgi-bin/cvename.cgi?name=") + id;
}

QString cveDetails(const QString &id)
{
    return QStringLiteral("https://www.cvedetails.com/cve-details.php?cve_id=") + id;
}

QString cweDefinition(const QString &number)
{
    // The number goes between the path and the ".html" ending, so "79" gives the page for
    // definition 79.
    return QStringLiteral("https://cwe.mitre.org/data/definitions/") + number +
           QStringLiteral(".html");
}

QString bugtraq(const QString &number)
{
    return QStringLiteral("https://www.securityfocus.com/bid/") + number;
}

QString msBulletin(const QString &id)
{
    return QStringLiteral("https://technet.microsoft.com/en-us/security/bulletin/") + id;
}

QString osvdb(const QString &number)
{
    return QStringLiteral("https://osvdb.org/") + number;
}

QString exploit(const QString &value)
{
    return QStringLiteral("https://www.exploit-db.com/exploits/") + value;
}

QString owaspTestingGuide()
{
    return QStringLiteral(
        "https://www.owasp.org/index.php/OWASP_Testing_Guide_v3_Table_of_Contents");
}

QString ciscoAdvisory(const QString &id)
{
    return QStringLiteral("https://www.cisco.com/en/US/products/csa/") + id +
           QStringLiteral(".html");
}

QString ciscoBug(const QString &id)
{
    return QStringLiteral("https://tools.cisco.com/cisco/psn/bssprt/"
                          "bss?searchType=bstbugidsearch&page=bstBugDetail&BugID=") +
           id;
}

QString cert(const QString &id)
{
    return QStringLiteral("https://www.kb.cert.org/vuls/id/") + id;
}

QString translate(const QString &id)
{
    // Only the all-upper and the all-lower spelling of a marker are found; "Cve" matches neither.
    auto has = [](const QString &text, const char *upper, const char *lower) {
        return text.contains(QLatin1String(upper)) || text.contains(QLatin1String(lower));
    };
    // rest loses its prefix as markers are cut off, while out starts as the whole id, so text that
    // matches nothing comes back unchanged.
    QString rest = id;
    QString out = id;
    // "CVE-2012-0002" gives two links, one per line, both built from the whole id.
    if (has(rest, "CVE", "cve"))
        out = cveEntry(rest) + QLatin1Char('\n') + cveDetails(rest);
    // Only the text between the first and second '-' is used: "CWE-79" gives "79".
    if (has(rest, "CWE", "cwe"))
        out = cweDefinition(rest.section(QLatin1Char('-'), 1, 1));
    // The prefix is cut by length wherever the marker stood, so XBID-5 keeps "-5".
    if (has(rest, "BID-", "bid-")) {
        // "BID-12345" loses four characters and becomes "12345", which no longer holds "BID", so
        // the next branch does not run again.
        rest = rest.mid(4).simplified();
        out = bugtraq(rest);
    }
    if (has(rest, "BID", "bid")) {
        // "BID 12345" becomes " 12345" and then "12345" after simplified().
        rest = rest.mid(3).simplified();
        out = bugtraq(rest);
    }
    // "MS" is searched anywhere in what is left, so it overrides any link built above.
    if (has(rest, "MS", "ms"))
        out = msBulletin(rest);
    if (has(rest, "OSVDB", "osvdb")) {
        // "OSVDB 1234" loses five characters and becomes "1234".
        rest = rest.mid(5).simplified();
        out = osvdb(rest);
    }
    return out;
}

} // namespace references
