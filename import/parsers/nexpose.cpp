#include "import/parsers/nexpose.h"

namespace import {

bool readNexpose(QIODevice &, const FindingSink &, QString *error, const HostSink &)
{
    if (error)
        *error = QStringLiteral("no reader yet");
    return false;
}

} // namespace import
