
/*
 * Formats a stored score with QString's 'g' form at six significant digits, which drops trailing
 * zeros.
 */
#include "cvss/cvss.h"
#include "app/cvsscalculator.h"
#include "app/editortab.h"
#include "app/score.h"
#include "store/database.h"
#include "store/issuedb.h"

#include <QSignalBlocker>

#include <cmath>

namespace editor {

QString scoreText(double score)
{
    return QString::number(score, 'g', 6);
}

} // namespace editor
