/*
 * Builds reference links by joining a fixed base text with the caller's identifier. Two of them
 * add a fixed page suffix, and one takes no argument and returns a fixed link. The argument is
 * inserted as given, with no check or encoding, so an empty id yields the bare base and any spaces
 * or symbols in it stay in the result.
 */
#include "editor/references.h"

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
    // The number sits between the base and the suffix, so "79" yields the base, then 79, then the
    // suffix.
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
    return QStringLiteral("http://osvdb.org/") + number;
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

} // namespace references
