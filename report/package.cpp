/*
 * Reads zip packages from memory and writes new ones, and holds small helpers for text, links and
 * page sizes. unzipAll unpacks every entry into a map of names to bytes, with caps on the entry
 * count and on the total unpacked size. A Writer is used in a fixed order: open(), then for each
 * part either add() or beginPart(), XML through xml(), flush() and endPart(), and last commit().
 * m_xml writes into m_buffer for the Writer's whole life, and flush() moves that buffer into the
 * open part. After the first failure every call returns false, and the save file is cancelled.
 */
#include "report/package.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>
#include <quazip/quazipnewinfo.h>

#include <QBuffer>
#include <QDateTime>
#include <QFileInfo>
#include <QUrl>

#include <zlib.h>

namespace report::package {

namespace {

bool allowedInXml(char32_t c)
{
    // Tests single characters against the XML 1.0 Char ranges, which leave out the surrogate block
    // D800–DFFF. xmlSafe passes UTF-16 units here, so the range above FFFF is never reached;
    // xmlSafe keeps surrogate pairs itself.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
           (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Parts are flushed into the package once this much XML has gathered.
constexpr qint64 FlushBytes = 1 << 20;

// "Made by" Unix in the zip entries, so that unzip applies their mode.
constexpr uint OsUnix = 3;

// A part's entry: its name, the time of writing and rw-r--r--.
QuaZipNewInfo entryInfo(const QString &name)
{
    QuaZipNewInfo info(name);
    info.dateTime = QDateTime::currentDateTime();
    info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return info;
}

} // namespace

Unzipped unzipAll(const QByteArray &packed, qint64 limit, int maxEntries,
                  QMap<QString, QByteArray> *files)
{
    QBuffer buffer;
    buffer.setData(packed);
    buffer.open(QIODevice::ReadOnly);
    QuaZip zip(&buffer);
    if (!zip.open(QuaZip::mdUnzip))
        return Unzipped::NotZip;
    // The count comes from the central directory before anything is unpacked. A maxEntries of 0 or
    // below sets no cap.
    if (maxEntries > 0 && zip.getEntriesCount() > maxEntries)
        return Unzipped::TooManyEntries;
    qint64 total = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return Unzipped::Unreadable;
        // Read in blocks: the limit may be far above what an entry holds.
        QByteArray data;
        char block[65536];
        for (;;) {
            const qint64 got = file.read(block, sizeof block);
            if (got < 0)
                return Unzipped::Unreadable;
            if (got == 0)
                break;
            // The total is summed across all entries, so the limit holds for the whole package.
            // With a limit of 100000, an entry read as 65536 + 34464 bytes passes, and any further
            // byte returns TooLarge before that block is appended.
            total += got;
            if (total > limit)
                return Unzipped::TooLarge;
            data.append(block, got);
        }
        // A name that appears twice keeps the later entry's data. On an early return, the entries
        // read so far stay in `files`.
        files->insert(zip.getCurrentFileName(), data);
    }
    // The loop ends normally with UNZ_END_OF_LIST_OF_FILE; any other code means the entry list
    // could not be walked.
    if (zip.getZipError() != UNZ_OK && zip.getZipError() != UNZ_END_OF_LIST_OF_FILE)
        return Unzipped::Unreadable;
    return Unzipped::Ok;
}

QString xmlSafe(const QString &text)
{
    // Most texts need no change; only copy when one does.
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isSurrogate() || !allowedInXml(c.unicode()))
            break;
    }
    if (i == text.size())
        return text;

    QString clean;
    clean.reserve(text.size());
    clean.append(QStringView(text).left(i));
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            clean.append(c);
            clean.append(text.at(++i));
        } else if (!c.isSurrogate() && allowedInXml(c.unicode())) {
            clean.append(c);
        }
    }
    return clean;
}

bool isWebLink(const QString &link)
{
    const QUrl url(link);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // "http:foo" has no host and fails; "mailto:" fails only when its path is empty.
    return ((scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
             scheme == QLatin1String("ftp")) && !url.host().isEmpty()) ||
           (scheme == QLatin1String("mailto") && !url.path().isEmpty());
}

double pageWidthMm(PageSize size)
{
    // Letter is 8.5 × 11 inches; every other size is A4.
    return size == PageSize::Letter ? 215.9 : 210.0;
}

double pageHeightMm(PageSize size)
{
    return size == PageSize::Letter ? 279.4 : 297.0;
}

Writer::Writer(const QString &file) : m_file(file), m_save(file)
{
    m_buffer.open(QIODevice::WriteOnly);
    m_xml.setDevice(&m_buffer);
}

Writer::~Writer()
{
    // Without commit() the temporary file is thrown away.
    m_part.reset();
    // The open part is dropped before the zip is closed. The save file is still open only when
    // commit() did not finish it.
    if (m_zip && m_zip->isOpen())
        m_zip->close();
    if (m_save.isOpen())
        m_save.cancelWriting();
}

bool Writer::fail(const QString &what)
{
    // Only the first message is kept, so later failures caused by the first one do not hide it.
    if (!m_failed) {
        m_failed = true;
        m_error = what;
    }
    m_save.cancelWriting();
    return false;
}

bool Writer::failZip(int zipError)
{
    // A full disk shows up as zip errors, so the file's own failure is reported first when it has
    // one.
    if (m_save.writeFailed() || m_save.error() != QFileDevice::NoError)
        return failFile();
    return fail(QStringLiteral("Cannot write %1: zip error %2").arg(m_file).arg(zipError));
}

bool Writer::failFile()
{
    return fail(QStringLiteral("Cannot write %1: %2").arg(m_file, m_save.failure()));
}

bool Writer::open()
{
    if (!m_save.open(QIODevice::WriteOnly))
        return failFile();
    m_zip = std::make_unique<QuaZip>(&m_save);
    m_zip->setOsCode(OsUnix);
    // The package is committed by commit(), never by QuaZip closing the device.
    m_zip->setAutoClose(false);
    m_zip->setUtf8Enabled(true);
    // Sizes go into the local headers (the file is seekable): readers that
    // check the ODF mimetype entry want no data descriptor after it.
    m_zip->setDataDescriptorWritingEnabled(false);
    if (!m_zip->open(QuaZip::mdCreate))
        return failZip(m_zip->getZipError());
    return true;
}

bool Writer::claim(const QString &name)
{
    if (m_failed)
        return false;
    // Because names are folded, "Content.xml" after "content.xml" fails the package.
    const QString folded = name.toLower();
    if (m_names.contains(folded))
        return fail(QStringLiteral("Cannot write %1: the part %2 would be written twice").arg(m_file, name));
    m_names.insert(folded);
    return true;
}

bool Writer::add(const QString &name, const QByteArray &data, bool stored)
{
    if (!claim(name))
        return false;
    QuaZipFile part(m_zip.get());
    // A stored part uses method 0 at level 0; every other part is deflated at the default level.
    if (!part.open(QIODevice::WriteOnly, entryInfo(name), nullptr, 0, stored ? 0 : Z_DEFLATED,
                   stored ? 0 : Z_DEFAULT_COMPRESSION))
        return failZip(part.getZipError());
    if (part.write(data) != data.size())
        return failFile();
    part.close();
    if (part.getZipError() != ZIP_OK)
        return failZip(part.getZipError());
    return true;
}

bool Writer::beginPart(const QString &name)
{
    if (!claim(name))
        return false;
    m_part = std::make_unique<QuaZipFile>(m_zip.get());
    // The large parts are mostly repeated markup: the fastest level packs it
    // nearly as well as the default one.
    if (!m_part->open(QIODevice::WriteOnly, entryInfo(name), nullptr, 0, Z_DEFLATED, 1))
        return failZip(m_part->getZipError());
    // The previous part's XML is cleared, and m_xml goes on writing into the emptied buffer.
    m_buffer.buffer().clear();
    m_buffer.seek(0);
    return true;
}

bool Writer::flush(bool force)
{
    if (m_failed || !m_part)
        return false;
    // Below 1 MiB the XML stays in memory unless `force` is set, as endPart() sets it.
    if (!force && m_buffer.size() < FlushBytes)
        return true;
    const QByteArray &data = m_buffer.data();
    if (m_part->write(data) != data.size())
        return failFile();
    m_buffer.buffer().clear();
    m_buffer.seek(0);
    return true;
}

bool Writer::endPart()
{
    if (!flush(true))
        return false;
    m_part->close();
    // The status is read before the reset, because the QuaZipFile holds it.
    const int status = m_part->getZipError();
    m_part.reset();
    if (status != ZIP_OK)
        return failZip(status);
    return true;
}

bool Writer::commit()
{
    if (m_failed)
        return false;
    // Closing the zip writes its central directory. Only then does finish() put the file in place.
    m_zip->close();
    if (m_zip->getZipError() != ZIP_OK)
        return failZip(m_zip->getZipError());
    if (!m_save.finish())
        return failFile();
    return true;
}

} // namespace report::package
