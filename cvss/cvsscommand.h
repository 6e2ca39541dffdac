#pragma once

#include <QStringList>
#include <QTextStream>

namespace cvss {

// `tessivar cvss VECTOR...`: one line "SCORE RATING VERSION" per vector on
// out (the most specific score the vector defines, one decimal); an invalid
// vector gets "tessivar: VECTOR: reason" on err and makes the status 1, the
// others are still printed.
int runCommand(const QStringList &vectors, QTextStream &out, QTextStream &err);

} // namespace cvss
