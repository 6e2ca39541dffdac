#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

class QFile;

// Reading a file named by the user, a setting or a stored record, which may
// be anything: only a regular file is opened, never blocking on the way (a
// FIFO swapped in for the file would otherwise wait for a writer), and a
// whole read stops at a stated limit.
namespace files {

inline constexpr qint64 kMegabyte = 1024 * 1024;

// Why a file was not read.
struct Refusal
{
    enum Kind { None, Missing, NotRegular, TooLarge, Unreadable };
    Kind kind = None;
    qint64 size = 0;     // of a file over the limit
    qint64 limit = 0;    // the limit it went over
    QString systemError; // for Unreadable: what the system said

    explicit operator bool() const { return kind != None; }
    // To follow the file's name: "is not a regular file", "is larger than
    // 20 MB", "does not exist", "cannot be read: Permission denied".
    QString why() const;
    // The same as a bare phrase: "not a regular file", "larger than 20 MB",
    // "no such file", "Permission denied".
    QString reason() const;
};

// "20 MB" for 20 << 20 bytes.
QString sizeText(qint64 bytes);

// Opens `file` (named by its file name) with `mode`, which must be a read
// mode, when it is a regular file; the check is made again on the opened
// handle, so nothing swapped in between is read.
Refusal openRegularFile(QFile &file, QIODevice::OpenMode mode = QIODevice::ReadOnly);

// The whole of a regular file of at most `limit` bytes.
struct FileRead
{
    QByteArray data;
    Refusal refusal;
    bool ok() const { return !refusal; }
};
FileRead readRegularFile(const QString &path, qint64 limit);

} // namespace files
