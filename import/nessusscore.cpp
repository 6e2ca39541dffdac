/*
 * Picks the CVSS score and vector a Nessus item is imported with, and keeps the user's choice of
 * source in QSettings. The reader feeds each element it meets to NessusScores::collect, which
 * keeps only the six score and vector texts. chooseNessusScore then takes version 4, else version
 * 3, under Newest, and version 2 otherwise. For versions 3 and 4 the pair is trimmed, and a
 * missing score is computed from its vector.
 */
#include "import/nessusscore.h"

#include "cvss/cvss.h"

#include <QSettings>

namespace import {

namespace {

const QString kKey = QStringLiteral("cvss/nessusScoreSource");

ChosenScore pair(const QString &score, const QString &vector)
{
    ChosenScore chosen{score.trimmed(), vector.trimmed()};
    // When cvss::evaluate scores a lone vector at 9.8, the score becomes "9.8"; an invalid vector
    // leaves the score empty.
    if (chosen.score.isEmpty() && !chosen.vector.isEmpty()) {
        const cvss::Evaluation result = cvss::evaluate(chosen.vector);
        if (result.valid)
            chosen.score = QString::number(result.score, 'f', 1);
    }
    return chosen;
}

bool present(const QString &score, const QString &vector)
{
    return !score.trimmed().isEmpty() || !vector.trimmed().isEmpty();
}

} // namespace

NessusScoreSource nessusScoreSource()
{
    // Version 2 only when the user chose it: NVD retired it, and scans carry
    // newer scores beside it.
    return QSettings().value(kKey).toString() == QLatin1String("cvss2") ? NessusScoreSource::Cvss2
                                                                        : NessusScoreSource::Newest;
}

void setNessusScoreSource(NessusScoreSource source)
{
    QSettings().setValue(kKey, source == NessusScoreSource::Newest ? QStringLiteral("newest")
                                                                   : QStringLiteral("cvss2"));
}

bool NessusScores::collect(QStringView element, const QString &text)
{
    QString *field = nullptr;
    if (element == u"cvss_base_score")
        field = &v2Score;
    else if (element == u"cvss_vector")
        field = &v2Vector;
    else if (element == u"cvss3_base_score")
        field = &v3Score;
    else if (element == u"cvss3_vector")
        field = &v3Vector;
    else if (element == u"cvss4_base_score")
        field = &v4Score;
    else if (element == u"cvss4_vector")
        field = &v4Vector;
    // When an element repeats, its later text overwrites the earlier one.
    if (field)
        *field = text;
    return field;
}

ChosenScore chooseNessusScore(const NessusScores &scores, NessusScoreSource source)
{
    if (source == NessusScoreSource::Newest) {
        if (present(scores.v4Score, scores.v4Vector))
            return pair(scores.v4Score, scores.v4Vector);
        if (present(scores.v3Score, scores.v3Vector))
            return pair(scores.v3Score, scores.v3Vector);
    }
    // As the scan gives it, untouched: today's behaviour.
    return {scores.v2Score, scores.v2Vector};
}

} // namespace import
