// TEMPORARY stand-ins for the parsers being written on branch `parsers`, so
// that the Parse dispatch and the autodetection can call every format now.
// Each only says that its format is not ready. Delete this file when the real
// importFrom* routines land.
#include "app/scrivane.h"

#include <QStatusBar>

namespace {
const QString kPending = QStringLiteral("This import format is not available yet ...");
}

void Scrivane::importFromNessusNbe(const QString &) { statusBar()->showMessage(kPending); }
void Scrivane::importFromBurp(const QString &) { statusBar()->showMessage(kPending); }
void Scrivane::importFromNmap(const QString &) { statusBar()->showMessage(kPending); }
void Scrivane::importFromOwaspZap(const QString &) { statusBar()->showMessage(kPending); }
void Scrivane::importFromNipper(const QString &) { statusBar()->showMessage(kPending); }
void Scrivane::importFromSurecheck(const QString &) { statusBar()->showMessage(kPending); }
void Scrivane::importFromVulnXml(const QString &) { statusBar()->showMessage(kPending); }
