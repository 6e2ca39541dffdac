/*
 * Opens only regular files: openRegularDescriptor checks the path, opens without blocking, and
 * checks the descriptor again with fstat; openRegularFile hands that descriptor to a QFile, and
 * readRegularFile reads it itself up to a byte limit. Each failure becomes a Refusal whose why and
 * reason phrase it.
 */
#include "files/safefile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace files {

namespace {

Refusal refused(Refusal::Kind kind, const QString &systemError = {})
{
    Refusal refusal;
    refusal.kind = kind;
    refusal.systemError = systemError;
    return refusal;
}

Refusal tooLarge(qint64 size, qint64 limit)
{
    Refusal refusal;
    refusal.kind = Refusal::TooLarge;
    refusal.size = size;
    refusal.limit = limit;
    return refusal;
}

// A descriptor of `path` that is known to be a regular file, or -1 with why
// not. O_NONBLOCK keeps the open itself from waiting on a FIFO.
int openRegularDescriptor(const QString &path, Refusal *refusal, qint64 *size)
{
    // These path checks give specific early refusals; the file at the path can still change before
    // the open, which the fstat below covers.
    const QFileInfo info(path);
    if (!info.exists()) {
        *refusal = refused(Refusal::Missing);
        return -1;
    }
    if (!info.isFile()) {
        *refusal = refused(Refusal::NotRegular);
        return -1;
    }
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // errno is saved at once, before building the refusal can change it; ENOENT, as when the
        // file vanished after the exists() check, still counts as Missing.
        const int error = errno;
        *refusal = error == ENOENT ? refused(Refusal::Missing)
                                   : refused(Refusal::Unreadable, qt_error_string(error));
        return -1;
    }
    struct stat status;
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        *refusal = refused(Refusal::NotRegular);
        ::close(fd);
        return -1;
    }
    // A regular file reads the same either way; blocking reads are what the
    // rest of the program expects of a file.
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor stays non-blocking and is still returned.
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    *size = status.st_size;
    return fd;
}

} // namespace

QString sizeText(qint64 bytes)
{
    // Only exact multiples of a megabyte print as MB: 20971520 gives "20 MB", 20971521 gives
    // "20971521 bytes".
    if (bytes % kMegabyte == 0)
        return QStringLiteral("%1 MB").arg(bytes / kMegabyte);
    return QStringLiteral("%1 bytes").arg(bytes);
}

QString Refusal::why() const
{
    switch (kind) {
    case None: return {};
    case Missing: return QStringLiteral("does not exist");
    case NotRegular: return QStringLiteral("is not a regular file");
    case TooLarge: return QStringLiteral("is larger than %1").arg(sizeText(limit));
    case Unreadable: return QStringLiteral("cannot be read: %1").arg(systemError);
    }
    return {};
}

QString Refusal::reason() const
{
    switch (kind) {
    case None: return {};
    case Missing: return QStringLiteral("no such file");
    case NotRegular: return QStringLiteral("not a regular file");
    case TooLarge: return QStringLiteral("larger than %1").arg(sizeText(limit));
    case Unreadable: return systemError;
    }
    return {};
}

Refusal openRegularFile(QFile &file, QIODevice::OpenMode mode)
{
    Refusal refusal;
    qint64 size = 0;
    const int fd = openRegularDescriptor(file.fileName(), &refusal, &size);
    if (fd < 0)
        return refusal;
    // When QFile does not take the descriptor it is closed here.
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return refused(Refusal::Unreadable, file.errorString());
    }
    return {};
}

FileRead readRegularFile(const QString &path, qint64 limit)
{
    FileRead result;
    qint64 size = 0;
    const int fd = openRegularDescriptor(path, &result.refusal, &size);
    if (fd < 0)
        return result;
    // A file of exactly limit bytes passes; the check on the read below catches growth.
    if (size > limit) {
        ::close(fd);
        result.refusal = tooLarge(size, limit);
        return result;
    }
    // The size said beforehand is only a hint: the file may grow while it is
    // read, so the read itself stops one byte past the limit.
    result.data.reserve(size);
    char block[65536];
    for (;;) {
        // room lets the total reach limit + 1 and no further: with limit 10 and 8 bytes read, at
        // most 3 more are asked for.
        const qint64 room = limit + 1 - result.data.size();
        const ssize_t got = ::read(fd, block, size_t(std::min<qint64>(room, sizeof block)));
        if (got < 0) {
            // A read interrupted by a signal is retried.
            if (errno == EINTR)
                continue;
            result.refusal = refused(Refusal::Unreadable, qt_error_string(errno));
            break;
        }
        if (got == 0)
            break;
        result.data.append(block, got);
        if (result.data.size() > limit) {
            // The reported size is what was read, limit + 1, not the file's true size.
            result.refusal = tooLarge(result.data.size(), limit);
            break;
        }
    }
    ::close(fd);
    // Any refusal empties data, so a caller gets the whole file or nothing.
    if (result.refusal)
        result.data.clear();
    return result;
}

} // namespace files
