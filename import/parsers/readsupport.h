#pragma once

#include "import/finding.h"

#include <QString>

// Small steps the XML importers share.
namespace import {

// Scanner rating words ("High", "Medium", "Low", "Information") mapped to the
// stored severity and a nominal CVSS score. Other words keep their text and
// get 0.9.
void severityFromRating(const QString &rating, QString *severity, QString *score);

} // namespace import
