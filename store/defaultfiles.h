#pragma once

#include <QString>
#include <QStringList>

namespace app {

// The files an installed Tessivar ships for a new working directory: the HTML
// report's head and the reference Library.
QStringList defaultFileNames();

// Where the installed copy of `name` is: the data directories
// (.../share/tessivar/NAME), then ../share/tessivar beside the executable.
// Empty when there is none.
QString installedDefaultFile(const QString &name);

// Copies every default file that `workDir` lacks from its installed copy; a
// file already there, even an empty one, is left alone. Returns the names
// copied.
QStringList provideDefaultFiles(const QString &workDir);

} // namespace app
