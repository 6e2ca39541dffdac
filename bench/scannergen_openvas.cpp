#include "bench/scannergen.h"

namespace bench {

int generateOpenVas(const QString &, qint64)
{
    return 1;
}

} // namespace bench
