#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>

// How every report file reaches the disk: through a temporary file beside it,
// renamed into place only when all of it was written. A failure is named by
// its cause: QFileDevice reports a short write, which is how a full disk or a
// quota shows, as "Unknown error".
namespace files {

class ReportSaveFile : public QSaveFile
{
public:
    explicit ReportSaveFile(const QString &file) : QSaveFile(file) {}

    // Writes out what is still buffered and renames the file into place.
    // QSaveFile::commit() alone misses a failure of the last buffered bytes
    // and puts the shortened file in place. On failure nothing is at the
    // file's name but what was there before.
    bool finish();

    // Why opening, writing or finishing failed.
    QString failure() const;
    bool writeFailed() const { return m_writeFailed; }

protected:
    qint64 writeData(const char *data, qint64 length) override;

private:
    bool m_writeFailed = false;
    int m_errno = 0; // of the first write that failed, when it set one
};

// `bytes` put at `file` whole, or false with the cause in `error`.
bool saveFile(const QString &file, const QByteArray &bytes, QString *error);

} // namespace files
