#pragma once

#include <QString>

// The reference Library, library.db in the working directory. It is only ever
// read.
namespace library {

// Whether library.db is there to be read. SQLite would create a missing file
// on open; an empty library.db left behind would hide the real one later.
bool available();

// The status-bar text of a Library search without library.db.
QString missingText();

// The text shown when no search has filled the viewer.
QString emptyViewerText();

} // namespace library
