#include "bench/scannergen.h"

namespace bench {

int generateAcunetix(const QString &, qint64)
{
    return 1;
}

} // namespace bench
