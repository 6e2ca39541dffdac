#include "bench/scannergen.h"

namespace bench {

int generateNexpose(const QString &, qint64)
{
    return 1;
}

} // namespace bench
