#pragma once

#include <QString>
#include <QStringView>

namespace import {

// Which CVSS score and vector a Nessus finding is imported with: version 2
// as the scan gives it in cvss_base_score/cvss_vector, or the newest version
// the item carries (4.0, else 3.x, else 2.0). Stored under
// cvss/nessusScoreSource as "cvss2" or "newest".
enum class NessusScoreSource { Cvss2, Newest };

NessusScoreSource nessusScoreSource(); // the user's setting; Newest when unset
void setNessusScoreSource(NessusScoreSource source);

// The score and vector fields of one ReportItem.
struct NessusScores
{
    QString v2Score, v2Vector;
    QString v3Score, v3Vector;
    QString v4Score, v4Vector;

    // Keeps the text when the element is one of the six; true if it was.
    bool collect(QStringView element, const QString &text);
};

struct ChosenScore
{
    QString score;
    QString vector; // as the scan writes it, version prefix included
};

// The newest version is the first of 4.0, 3.x with a score or a vector; a
// vector without its score gets the score computed from it.
ChosenScore chooseNessusScore(const NessusScores &scores, NessusScoreSource source);

} // namespace import
