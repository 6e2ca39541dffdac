// Nessus v2 streaming reader. The first byte decides whether the caller asks
// for every title's texts or only for the first occurrence of each.
#include "import/parsers/nessusv2.h"

#include <QBuffer>
#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const bool textsOnce = data[0] & 1;
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    buffer.open(QIODevice::ReadOnly);
    QSet<QString> seen;
    QString error;
    import::readNessusV2(
        buffer, [&](const import::Finding &f) { seen.insert(f.title);
}, &error,
        [&](const QString &title) {
    return !textsOnce || !seen.contains(title); });
return 0;
}
