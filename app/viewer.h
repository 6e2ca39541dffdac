#pragma once

#include "store/evidence.h"

#include <QString>
#include <QStringList>

namespace viewer {

// Evidence items shown in full; a line counts the others.
inline constexpr qsizetype kEvidenceShown = 20;

// The rich text the Viewer shows for one row of table selected (values by
// column position), with `client` in place of "_client_", the impact (the
// tenth value) under its own heading when there is one, and after its hosts
// the first kEvidenceShown items of `evidence`.
QString renderRow(const QStringList &row, const QString &client,
                  const store::EvidenceList &evidence = {});

} // namespace viewer
