#include "import/parsers/nuclei.h"

namespace import {

bool readNuclei(QIODevice &, const FindingSink &, QString *error, const HostSink &)
{
    if (error)
        *error = QStringLiteral("no reader yet");
    return false;
}

} // namespace import
