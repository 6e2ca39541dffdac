/*
 * Evaluates each command-line vector in turn, printing results to out and faults to err; any
 * invalid vector makes the returned status 1.
 */
#include "cvss/cvsscommand.h"

#include "cvss/cvss.h"

namespace cvss {

int runCommand(const QStringList &vectors, QTextStream &out, QTextStream &err)
{
    int status = 0;
    for (const QString &text : vectors) {
        const Evaluation result = evaluate(text);
        if (!result.valid) {
            err << "tessivar: " << text << ": " << result.error << '\n';
            status = 1;
            continue;
        }
        // The score is Evaluation's most specific defined score.
        out << QString::number(result.score, 'f', 1) << ' ' << result.rating << ' '
            << versionText(result.version) << '\n';
    }
    out.flush();
    err.flush();
    return status;
}

} // namespace cvss
