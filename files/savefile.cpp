#include "files/savefile.h"

#include <cerrno>
#include <cstring>

namespace files {

namespace {

// errno of the call just made, or 0 when it set none.
template <typename Call> auto keepingErrno(int *saved, Call call)
{
    errno = 0;
    const auto result = call();
    if (*saved == 0)
        *saved = errno;
    return result;
}

} // namespace

qint64 ReportSaveFile::writeData(const char *data, qint64 length)
{
    int failed = 0;
    const qint64 written =
        keepingErrno(&failed, [&]() { return QSaveFile::writeData(data, length); });
    if (written != length && !m_writeFailed) {
        m_writeFailed = true;
        m_errno = failed;
    }
    return written;
}

bool ReportSaveFile::finish()
{
    int failed = 0;
    const bool flushed = keepingErrno(&failed, [this]() { return flush(); });
    // The device's own error is cleared by the next write, so a failure in
    // the middle of the file is only known from writeData.
    if (!flushed || m_writeFailed || error() != QFileDevice::NoError) {
        if (!m_writeFailed) {
            m_writeFailed = true;
            m_errno = failed;
        }
        cancelWriting(); // the temporary file goes with the object
        return false;
    }
    return commit();
}

QString ReportSaveFile::failure() const
{
    if (m_errno != 0)
        return QString::fromLocal8Bit(std::strerror(m_errno));
    return errorString();
}

bool saveFile(const QString &file, const QByteArray &bytes, QString *error)
{
    ReportSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.finish()) {
        *error = out.failure();
        return false;
    }
    return true;
}

} // namespace files
