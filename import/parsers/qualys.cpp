#include "import/parsers/qualys.h"

namespace import {

bool readQualys(QIODevice &, const FindingSink &, QString *error, const HostSink &)
{
    if (error)
        *error = QStringLiteral("no reader yet");
    return false;
}

} // namespace import
