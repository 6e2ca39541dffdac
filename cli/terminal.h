#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdio>

// What the command line prints reaches a terminal, and much of it quotes what
// the user or a file gave (file names, vectors, titles): control characters
// there would be obeyed by the terminal (clear the screen, set its title, ...).
namespace cli {

// `text` with every control character but line feed and tab written as an
// escape: \xHH for C0 and DEL, \uHHHH for C1.
QString printable(const QString &text);
// The same on UTF-8 bytes.
QByteArray printableUtf8(const QByteArray &bytes);

// Standard output or error as a device that escapes control characters on
// the way out, so no message needs to remember to.
class TerminalSafeDevice : public QIODevice
{
public:
    explicit TerminalSafeDevice(std::FILE *stream);
    ~TerminalSafeDevice() override;

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override;

private:
    std::FILE *m_stream;
    bool m_pendingC2 = false; // a lead byte whose C1 continuation may follow
};

} // namespace cli
