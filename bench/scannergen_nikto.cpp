#include "bench/scannergen.h"

namespace bench {

int generateNikto(const QString &, qint64)
{
    return 1;
}

} // namespace bench
