// One scanner file into the staging table: checks, reader and transaction.
#include "import/stagefile.h"

#include "files/safefile.h"

#include "import/staging.h"

#include <QFile>

#include <algorithm>

namespace import {

ProgressDevice::ProgressDevice(QIODevice &inner, Progress progress)
    : m_inner(inner), m_progress(std::move(progress))
{
}

qint64 ProgressDevice::size() const
{
    return m_inner.size();
}

bool ProgressDevice::atEnd() const
{
    return m_cancelled || QIODevice::atEnd();
}

bool ProgressDevice::seek(qint64 pos)
{
    if (m_cancelled || !m_inner.seek(pos))
        return false;
    m_done = pos;
    return QIODevice::seek(pos);
}

qint64 ProgressDevice::readData(char *data, qint64 maxSize)
{
    if (m_cancelled)
        return -1;
    const qint64 read = m_inner.read(data, maxSize);
    if (read > 0) {
        m_done += read;
        if (m_progress && !m_progress(m_done, m_inner.size())) {
            m_cancelled = true;
            setErrorString(QStringLiteral("cancelled"));
            return -1;
        }
    }
    return read;
}

namespace {

const QString kNbeDone = QStringLiteral("Parsing of Nessus NBE file complete ...");

ParseResult noReader()
{
    ParseResult result;
    result.status = ParseStatus::NoReader;
    result.reason = QStringLiteral("no reader for this file type");
    return result;
}

} // namespace

QString falsePositivesMessage(int count)
{
    return count == 1 ? QStringLiteral("1 finding marked as a false positive was left out")
                      : QStringLiteral("%1 findings marked as false positives were left out")
                            .arg(count);
}

ParseResult stageFile(FileType type, const QString &file, const QString &dbPath,
                      QStringList &titles, const Progress &progress)
{
    ParseResult result;
    const ImportFormat *format = formatOf(type);
    // A format that is only a name in the window's lists is not looked at.
    if (!format || (!format->read && format->suffixes.isEmpty()))
        return noReader();
    const bool nbe = type == FileType::NessusNbe;
    if (!QFile::exists(file)) {
        result.status = ParseStatus::NotPresent;
        result.statusMessage = kFileNotPresent;
        result.reason = QStringLiteral("no such file");
        return result;
    }
    const bool nameFits =
        std::any_of(format->suffixes.cbegin(), format->suffixes.cend(),
                    [&](const QString &suffix) { return file.endsWith(suffix, Qt::CaseSensitive); });
    if (!nameFits) {
        result.status = ParseStatus::WrongName;
        result.statusMessage = format->wrongNameMessage;
        result.reason = QStringLiteral("the name of a %1 file ends in \"%2\"")
                            .arg(format->name, format->suffixes.join(QStringLiteral("\" or \"")));
        return result;
    }
    // One the window offers but cannot read: its file is only checked.
    if (!format->read)
        return noReader();

    QFile input(file);
    // The XML readers read in blocks of their own: a second buffer would only
    // copy every byte once more. Only a regular file is read: a FIFO or a
    // device would block the import or never end.
    if (const files::Refusal refusal =
            files::openRegularFile(input, QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        result.status = ParseStatus::CannotOpen;
        // The NBE import has always read an unreadable file as an empty one.
        result.statusMessage = nbe ? kNbeDone : kCannotOpenXml;
        result.reason = refusal.reason();
        return result;
    }
    ProgressDevice device(input, progress);
    // The XML readers take bytes as they are (the XML reader makes every line
    // end a line feed itself) in blocks of their own.
    QIODevice::OpenMode mode = QIODevice::ReadOnly;
    if (!nbe)
        mode |= QIODevice::Unbuffered;
    device.open(mode);

    std::shared_ptr<Staging> staging = beginStaging(dbPath, titles);
    QString error;
    const bool wellFormed = format->read(device, *staging, titles, &error);
    const bool keep = wellFormed && !device.cancelled();
    result.titles = staging->stagedTitles;
    result.hosts = staging->stagedHosts;
    result.falsePositives = staging->falsePositives;
    result.scannedHosts = std::move(staging->scannedHosts);
    result.notices = staging->notices;
    const bool wasOpen = staging->open;
    result.stored = endStaging(staging, keep, titles, &result.databaseError);
    if (wasOpen && keep && !result.stored && result.databaseError.isEmpty())
        result.databaseError = QStringLiteral("the staged rows could not be stored");

    if (device.cancelled()) {
        result.status = ParseStatus::Cancelled;
        result.statusMessage = QStringLiteral("Parsing cancelled: nothing staged from ") + file;
        result.reason = QStringLiteral("cancelled");
    } else if (!wellFormed) {
        result.status = ParseStatus::Malformed;
        result.statusMessage = kMalformedXml;
        result.reason = QStringLiteral("not a well-formed %1 file").arg(format->name) +
                        (error.isEmpty() ? QString() : QStringLiteral(": ") + error);
    } else if (nbe) {
        result.statusMessage = kNbeDone;
    } else if (result.falsePositives > 0) {
        result.statusMessage = falsePositivesMessage(result.falsePositives);
    } else if (!result.notices.isEmpty()) {
        result.statusMessage = result.notices.constFirst() +
                               (result.notices.size() > 1
                                    ? QStringLiteral(" (and %1 more)").arg(result.notices.size() - 1)
                                    : QString());
    }
    if (result.status != ParseStatus::Done || !result.stored) {
        result.titles = 0;
        result.hosts = 0;
        result.falsePositives = 0;
        result.scannedHosts.clear();
        result.notices.clear();
    }
    return result;
}

} // namespace import
