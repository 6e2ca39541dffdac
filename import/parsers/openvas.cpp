#include "import/parsers/openvas.h"

namespace import {

bool readOpenVas(QIODevice &, const FindingSink &, QString *error, const HostSink &)
{
    if (error)
        *error = QStringLiteral("no reader yet");
    return false;
}

} // namespace import
