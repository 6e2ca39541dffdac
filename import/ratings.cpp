/*
 * Maps the rating words and codes that scanners write onto one ordered scale, and back to the
 * program's rating words. severityRank gives a rank, ratingOfRank turns that rank into a word, and
 * ratingWord chains the two so that any letter case or synonym comes back in one spelling; the
 * riskcode and CVSS helpers give the same words from numbers.
 */
#include "import/ratings.h"

#include "cvss/cvss.h"

#include <QStringList>

namespace import {

int severityRank(const QString &severity)
{
    // Surrounding blanks are ignored, so " high " ranks 4.
    const QString word = severity.trimmed();
    static const QStringList ordered{QStringLiteral("None"), QStringLiteral("Info"),
                                     QStringLiteral("Low"), QStringLiteral("Medium"),
                                     QStringLiteral("High"), QStringLiteral("Critical")};
    // A word's index in the list is its rank: "Medium" stands at index 3.
    for (qsizetype i = 0; i < ordered.size(); ++i) {
        if (word.compare(ordered.at(i), Qt::CaseInsensitive) == 0)
            return int(i);
    }
    // The synonyms are looked at only after the list, and both rank with Info.
    if (word.compare(QLatin1String("Information"), Qt::CaseInsensitive) == 0 ||
        word.compare(QLatin1String("Informational"), Qt::CaseInsensitive) == 0)
        return 1;
    // -1 sits below every known rank, so any known rating outranks an unknown word.
    return -1;
}

QString ratingOfRank(int rank)
{
    switch (rank) {
    case 5:
        return QStringLiteral("Critical");
    case 4:
        return QStringLiteral("High");
    case 3:
        return QStringLiteral("Medium");
    case 2:
        return QStringLiteral("Low");
    case 1:
    // None folds into Info, so ratingWord("None") gives "Info".
    case 0:
        return QStringLiteral("Info");
    default:
        return {};
    }
}

QString ratingWord(const QString &word)
{
    // An unknown word ranks -1, which falls to the default case and yields an empty text.
    return ratingOfRank(severityRank(word));
}

QString zapRating(const QString &riskcode)
{
    const QString code = riskcode.trimmed();
    // The comparison is exact after trimming, so "03" or "3.0" give an empty text.
    if (code == QLatin1String("3"))
        return QStringLiteral("High");
    if (code == QLatin1String("2"))
        return QStringLiteral("Medium");
    if (code == QLatin1String("1"))
        return QStringLiteral("Low");
    if (code == QLatin1String("0"))
        return QStringLiteral("Info");
    return {};
}

QString ratingOnScale(const QString &score, const QString &vector)
{
    bool ok = false;
    const double value = score.trimmed().toDouble(&ok);
    const std::optional<cvss::Vector> parsed = cvss::parse(vector.trimmed());
    // A score outside 0..10 is refused even with a valid vector; "7.5" with a parsed vector goes
    // on to cvss::rating with that vector's version.
    if (!ok || !parsed || value < 0 || value > 10)
        return {};
    return cvss::rating(value, parsed->version);
}

} // namespace import
