/*
 * Escapes control characters in text bound for a terminal, as functions on strings and UTF-8 bytes
 * and as a write-only device over a C stream that escapes each write before passing it on.
 */
#include "cli/terminal.h"

namespace cli {

namespace {

bool isC0(uchar c)
{
    // DEL (0x7F) is escaped with the C0 range; line feed and tab pass through so line layout stays
    // intact.
    return (c < 0x20 && c != '\n' && c != '\t') || c == 0x7F;
}

void appendHex(QByteArray &out, const char *prefix, uint value, int digits)
{
    out += prefix;
    out += QByteArray::number(value, 16).toUpper().rightJustified(digits, '0');
}

} // namespace

QString printable(const QString &text)
{
    return QString::fromUtf8(printableUtf8(text.toUtf8()));
}

QByteArray printableUtf8(const QByteArray &bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const uchar c = uchar(bytes.at(i));
        if (isC0(c)) {
            appendHex(out, "\\x", c, 2);
        } else if (c == 0xC2 && i + 1 < bytes.size() && uchar(bytes.at(i + 1)) >= 0x80 &&
                   uchar(bytes.at(i + 1)) <= 0x9F) {
            appendHex(out, "\\u", uchar(bytes.at(++i)), 4); // U+0080..U+009F
        } else {
            out += char(c);
        }
    }
    return out;
}

TerminalSafeDevice::TerminalSafeDevice(std::FILE *stream) : m_stream(stream)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TerminalSafeDevice::~TerminalSafeDevice()
{
    if (m_pendingC2)
        std::fputc(0xC2, m_stream);
    std::fflush(m_stream);
}

qint64 TerminalSafeDevice::writeData(const char *data, qint64 size)
{
    QByteArray bytes;
    // A C2 held back from the previous write is put in front here, so it meets its continuation
    // byte.
    if (m_pendingC2)
        bytes += char(0xC2);
    bytes.append(data, size);
    // A C1 character split between two writes is escaped whole.
    m_pendingC2 = !bytes.isEmpty() && uchar(bytes.back()) == 0xC2;
    if (m_pendingC2)
        bytes.chop(1);
    const QByteArray safe = printableUtf8(bytes);
    if (std::fwrite(safe.constData(), 1, size_t(safe.size()), m_stream) != size_t(safe.size()))
        return -1;
    std::fflush(m_stream);
    // Returns the caller's size, not the escaped one, since escapes lengthen the output.
    return size;
}

} // namespace cli
