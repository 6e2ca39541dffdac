// One scanner file into the staging table: checks, reader and transaction.
#include "import/stagefile.h"

#include "files/safefile.h"

#include "import/nessusscore.h"
#include "import/parsers/burp.h"
#include "import/parsers/nbe.h"
#include "import/parsers/nessusv2.h"
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/owaspzap.h"
#include "import/parsers/surecheck.h"
#include "import/parsers/vulnxml.h"
#include "import/staging.h"

#include <QDebug>
#include <QFile>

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

const QList<FormatInfo> &importFormats()
{
    static const QList<FormatInfo> formats{
        {FileType::NessusV2, QStringLiteral("nessus"), QStringLiteral("nessus"),
         QStringLiteral("Import file is not an XML file. Select Nessus .xml file ...")},
        {FileType::NessusNbe, QStringLiteral("nbe"), QStringLiteral("nbe"),
         QStringLiteral("Import file is not Nessus NBE file. Select .nbe file ...")},
        {FileType::Burp, QStringLiteral("burp"), QStringLiteral("xml"),
         QStringLiteral("Import file is not an XML file. Select Burp .xml file ...")},
        {FileType::Nmap, QStringLiteral("nmap"), QStringLiteral("xml"),
         QStringLiteral("Import file is not an XML file. Select Nmap .xml file ...")},
        {FileType::OwaspZap, QStringLiteral("zap"), QStringLiteral("xml"),
         QStringLiteral("Import file is not an XML file. Select OWASP ZAP .xml file ...")},
        {FileType::Nipper, QStringLiteral("nipper"), QStringLiteral("xml"),
         QStringLiteral("Import file is not an XML file. Select Nipper .xml file ...")},
        {FileType::Surecheck, QStringLiteral("surecheck"), QStringLiteral("xml"),
         QStringLiteral("Import file is not an XML file. Select Surecheck .xml file ...")},
        {FileType::VulnXml, QStringLiteral("vulnxml"), QStringLiteral("xml"),
         QStringLiteral("Import file is not an XML file. Select Vulnxml .xml file ...")},
    };
    return formats;
}

const FormatInfo *formatNamed(const QString &name)
{
    for (const FormatInfo &format : importFormats()) {
        if (format.name == name)
            return &format;
    }
    return nullptr;
}

const FormatInfo *formatOf(FileType type)
{
    for (const FormatInfo &format : importFormats()) {
        if (format.type == type)
            return &format;
    }
    return nullptr;
}

namespace {

const QString kNbeDone = QStringLiteral("Parsing of Nessus NBE file complete ...");

// Runs the format's reader over `device`, staging what it finds. False with
// the reader's text when the file is not well-formed.
bool readInto(FileType type, QIODevice &device, Staging &staging, QStringList &titles,
              QString *error)
{
    auto stage = [&](const Finding &finding, const StageVariant &variant) {
        stageFinding(staging, titles, finding, variant);
    };
    switch (type) {
    case FileType::NessusV2: {
        StageVariant variant;
        variant.insertTrace = StageVariant::InsertTrace::Plain;
        // Only the first finding of a title gives the staged texts; later
        // ones bring just their host entry.
        const bool ok = readNessusV2(
            device, [&](const Finding &finding) { stage(finding, variant); }, error,
            [&](const QString &title) { return !staging.known.contains(title); },
            nessusScoreSource());
        if (!ok)
            qDebug().noquote() << "nessus: " + *error;
        return ok;
    }
    case FileType::NessusNbe: {
        StageVariant variant;
        variant.withAdditionalInfo = false;
        variant.skipPresentHosts = false;
        // A line that is no finding is passed over: the file is never malformed.
        readNessusNbe(device, [&](const Finding &finding) { stage(finding, variant); }, nullptr);
        return true;
    }
    case FileType::Burp:
        return readBurp(
            device,
            [&](const Finding &finding) {
                if (titles.contains(finding.title))
                    qDebug().noquote() << "Already in the list";
                stage(finding, StageVariant());
            },
            error);
    case FileType::Nmap:
        return readNmap(device, [&](const Finding &finding) { stage(finding, StageVariant()); },
                        error);
    case FileType::OwaspZap:
        return readOwaspZap(
            device, [&](const Finding &finding) { stage(finding, StageVariant()); }, error);
    case FileType::Nipper:
        return readNipper(device, [&](const Finding &finding) { stage(finding, StageVariant()); },
                          error);
    case FileType::Surecheck: {
        StageVariant variant;
        variant.insertTrace = StageVariant::InsertTrace::Quoted;
        return readSurecheck(
            device,
            [&](const Finding &finding) {
                if (titles.contains(finding.title))
                    qDebug().noquote() << "Already in the list";
                else
                    qDebug() << finding.rating;
                stage(finding, variant);
            },
            error);
    }
    case FileType::VulnXml:
        return readVulnXml(
            device,
            [&](const Finding &finding) {
                // The vulnerability first, then the host entry on its row: an
                // empty host list takes the entry without a line break ahead.
                Finding vulnerability = finding;
                vulnerability.hostEntry = QStringLiteral("");
                stage(vulnerability, StageVariant());
                if (!finding.hostEntry.isEmpty())
                    appendStagedHost(staging, finding.title, finding.hostEntry);
            },
            error);
    case FileType::Unknown:
        break;
    }
    return false;
}

} // namespace

ParseResult stageFile(FileType type, const QString &file, const QString &dbPath,
                      QStringList &titles, const Progress &progress)
{
    ParseResult result;
    const FormatInfo *format = formatOf(type);
    if (!format) {
        result.status = ParseStatus::WrongName;
        result.reason = QStringLiteral("no reader for this file type");
        return result;
    }
    const bool nbe = type == FileType::NessusNbe;
    if (!QFile::exists(file)) {
        result.status = ParseStatus::NotPresent;
        result.statusMessage = kFileNotPresent;
        result.reason = QStringLiteral("no such file");
        return result;
    }
    if (!file.endsWith(format->suffix, Qt::CaseSensitive)) {
        result.status = ParseStatus::WrongName;
        result.statusMessage = format->wrongNameMessage;
        result.reason = QStringLiteral("the name of a %1 file ends in \"%2\"")
                            .arg(format->name, format->suffix);
        return result;
    }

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
    const bool wellFormed = readInto(type, device, *staging, titles, &error);
    const bool keep = wellFormed && !device.cancelled();
    result.titles = staging->stagedTitles;
    result.hosts = staging->stagedHosts;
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
    }
    if (result.status != ParseStatus::Done || !result.stored) {
        result.titles = 0;
        result.hosts = 0;
    }
    return result;
}

} // namespace import
