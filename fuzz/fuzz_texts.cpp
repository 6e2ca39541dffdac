// The pure text helpers the importers and the editor share: reference
// translation, the Surecheck and NBE cutting, the Burp host entry.
#include "import/references.h"
#include "import/parsers/burp.h"
#include "import/parsers/nbe.h"
#include "import/parsers/surecheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QString>

namespace {

QString text(FuzzedDataProvider &in)
{
    return QString::fromUtf8(in.ConsumeRandomLengthString(1024));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const QString a = text(in);
    const QString b = text(in);
    references::translate(a);
    import::surecheckDescription(a);
    import::surecheckRecommendation(a);
    import::nbeSeverity(a);
    import::nbeAfter(a, b);
    import::nbeBefore(a, b);
    import::burpHostEntry(b, a);
    return 0;
}
