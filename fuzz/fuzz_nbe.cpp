// NBE: the whole file through the reader, and the input as one line.
#include "import/parsers/nbe.h"

#include <QBuffer>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    import::readNessusNbe(buffer, [](const import::Finding &){}, nullptr);

    import::Finding finding;
    import::readNbeLine(QString::fromUtf8(bytes), &finding);
    return 0;
}
