#include "import/parsers/nikto.h"

namespace import {

bool readNikto(QIODevice &, const FindingSink &, QString *error, const HostSink &)
{
    if (error)
        *error = QStringLiteral("no reader yet");
    return false;
}

} // namespace import
