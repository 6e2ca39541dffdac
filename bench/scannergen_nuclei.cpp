#include "bench/scannergen.h"

namespace bench {

int generateNuclei(const QString &, qint64)
{
    return 1;
}

} // namespace bench
