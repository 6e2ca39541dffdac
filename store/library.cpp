#include "store/library.h"

#include "store/database.h"

#include <QFileInfo>

namespace library {

bool available()
{
    return QFileInfo(store::kLibraryDbFile).isFile();
}

QString missingText()
{
    return QStringLiteral("No Library: library.db is not in the working folder. Build it with "
                          "\"cmake --build build --target library\" (or start Tessivar with "
                          "scripts/start.sh) and copy build/library.db here");
}

QString emptyViewerText()
{
    return QStringLiteral("No search results. Use Search tab to find some.");
}

} // namespace library
