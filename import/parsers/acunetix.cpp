#include "import/parsers/acunetix.h"

namespace import {

bool readAcunetix(QIODevice &, const FindingSink &, QString *error, const HostSink &)
{
    if (error)
        *error = QStringLiteral("no reader yet");
    return false;
}

} // namespace import
