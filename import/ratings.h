#pragma once

#include <QString>

// The rating words scanners give their findings, in one order.
namespace import {

// Critical 5, High 4, Medium 3, Low 2, Info (or Information, Informational) 1,
// None 0; any other word -1, so that every known rating outranks it.
int severityRank(const QString &severity);

// The program's rating word of a severityRank rank: 5 Critical, 4 High,
// 3 Medium, 2 Low, 1 and 0 Info; empty for any other rank.
QString ratingOfRank(int rank);
// A scanner's rating word in any letter case ("high", "Informational",
// "None") as the program's rating; empty for a word that is no rating.
QString ratingWord(const QString &word);

// A ZAP alert's `riskcode` (3 High, 2 Medium, 1 Low, 0 Informational) as the
// rating word; empty for anything else.
QString zapRating(const QString &riskcode);

// The rating a CVSS score has on the scale of its vector's version (2.0
// knows only Low, Medium and High); empty when the vector is no CVSS vector
// or the score no number.
QString ratingOnScale(const QString &score, const QString &vector);

} // namespace import
