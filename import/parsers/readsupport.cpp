/*
 * Turns a scanner's rating word into the stored severity and a fixed score string, and writes both
 * outputs on every path.
 */
#include "import/parsers/readsupport.h"

#include "import/staging.h"

#include <QFile>
#include <QIODevice>

namespace import {

void severityFromRating(const QString &rating, QString *severity, QString *score)
{
    // Matching is exact and case-sensitive, so "high" falls to the last branch and keeps its own
    // text with score 0.9; only "Information" is renamed.
    if (rating == QLatin1String("High")) {
        *severity = rating;
        *score = QStringLiteral("8.0");
    } else if (rating == QLatin1String("Medium")) {
        *severity = rating;
        *score = QStringLiteral("5.0");
    } else if (rating == QLatin1String("Low")) {
        *severity = rating;
        *score = QStringLiteral("3.0");
    } else if (rating == QLatin1String("Information")) {
        *severity = QStringLiteral("Info");
        *score = QStringLiteral("0.9");
    } else {
        *severity = rating;
        *score = QStringLiteral("0.9");
    }
}

} // namespace import
