// The streaming XML readers; the first byte picks which one reads the rest.
#include "import/parsers/burp.h"
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/owaspzap.h"
#include "import/parsers/surecheck.h"
#include "import/parsers/vulnxml.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Reader = bool (*)(QIODevice &, const import::FindingSink &, QString *);
    static const Reader readers[] = {import::readBurp,      import::readNmap,
                                     import::readOwaspZap,  import::readNipper,
                                     import::readSurecheck, import::readVulnXml};
    if (size < 1)
        return 0;
    // The first byte picks the reader modulo the table's six entries, so byte 7 gives 7 % 6 = 1,
    // which is readNmap.
    const Reader reader = readers[data[0] % std::size(readers)];
    QBuffer buffer;
    // The buffer holds only the bytes after the selector, and the earlier size check keeps size -
    // 1 from wrapping.
    buffer.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    buffer.open(QIODevice::ReadOnly);
    QString error;
    // The sink drops every finding, and the result and error text are ignored, so only the parse
    // itself is exercised.
    reader(
        buffer, [](const import::Finding &) {}, &error);
    return 0;
}
