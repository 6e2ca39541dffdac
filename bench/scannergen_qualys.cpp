#include "bench/scannergen.h"

namespace bench {

int generateQualys(const QString &, qint64)
{
    return 1;
}

} // namespace bench
