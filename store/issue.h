#pragma once

#include <QString>

namespace store {

// One finding as the working folder's tables (the Selection and the staged
// findings) hold it, and as the reports and the VulnXML file take it.
struct Issue
{
    QString title;
    QString description;
    QString recommendation;
    QString references;
    QString severity;
    QString score;  // as stored: "5.0", "10", ...
    QString vector; // CVSS vector, any version
    QString hosts;  // affected host entries ("10.0.0.5 :443/tcp"), one per line
    QString additionalInfo;
    // What the finding means for the client, formatted text like the
    // description. Last, as its column is the last of every table: databases
    // made before it had one get it added at the end.
    QString impact;
};

} // namespace store
