#pragma once

#include <QLoggingCategory>

// The program's one logging category, "tessivar": the trace lines of the
// window, the importers and the stores go to the debug channel under it, so
// QT_LOGGING_RULES="tessivar.debug=false" silences them all.
Q_DECLARE_LOGGING_CATEGORY(lcTessivar)
