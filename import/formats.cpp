// The import formats and their readers.
#include "import/formats.h"

#include "import/nessusscore.h"
#include "import/parsers/acunetix.h"
#include "import/parsers/burp.h"
#include "import/parsers/nbe.h"
#include "import/parsers/nessusv2.h"
#include "import/parsers/nexpose.h"
#include "import/parsers/nikto.h"
#include "import/parsers/nipper.h"
#include "import/parsers/nmap.h"
#include "import/parsers/nuclei.h"
#include "import/parsers/openvas.h"
#include "import/parsers/owaspzap.h"
#include "import/parsers/qualys.h"
#include "import/parsers/surecheck.h"
#include "import/parsers/vulnxml.h"
#include "import/staging.h"
#include "base/logging.h"

#include <QIODevice>

#include <algorithm>

namespace import {

namespace {

// A finding staged as it was read.
auto plainStage(Staging &staging, QStringList &titles)
{
    // The returned lambda holds references to staging and titles, so it must only be used during
    // the read call it is handed to; each finding is staged with a default StageVariant.
    return [&](const Finding &finding) { stageFinding(staging, titles, finding, StageVariant()); };
}

// The title filter lets the reader ask whether a title is already in staging.known. Only new
// titles bring their texts, and every host the file names is counted as scanned.
bool readNessusV2Into(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    StageVariant variant;
    variant.insertTrace = StageVariant::InsertTrace::Plain;
    // Only the first finding of a title gives the staged texts; later ones
    // bring just their host entry.
    const bool ok = readNessusV2(
        device, [&](const Finding &finding) { stageFinding(staging, titles, finding, variant); },
        error, [&](const QString &title) { return !staging.known.contains(title); },
        nessusScoreSource(), [&](const QString &host) { addScannedHost(staging, host); });
    // A failed read is logged with the reader's text before false goes back to the caller.
    if (!ok)
        qCDebug(lcTessivar).noquote() << "nessus: " + *error;
    return ok;
}

// The error argument is left unnamed because the NBE reader is given nullptr and reports nothing.
bool readNessusNbeInto(QIODevice &device, Staging &staging, QStringList &titles, QString *)
{
    // A host entry is listed once per finding, however many lines repeat it.
    StageVariant variant;
    // A line that is no finding is passed over: the file is never malformed.
    readNessusNbe(
        device, [&](const Finding &finding) { stageFinding(staging, titles, finding, variant); },
        nullptr);
    // The reader's own result is dropped, so an NBE import never fails at this step.
    return true;
}

bool readBurpInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    return readBurp(
        device,
        [&](const Finding &finding) {
            // A repeated title is only logged; stageFinding still receives the finding, so it
            // decides what a duplicate does.
            if (titles.contains(finding.title))
                qCDebug(lcTessivar).noquote() << "Already in the list";
            stageFinding(staging, titles, finding, StageVariant());
        },
        error);
}

// Nmap, OWASP ZAP and Nipper need no variant or host list, so their wrappers only pass plainStage
// on.
bool readNmapInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    return readNmap(device, plainStage(staging, titles), error);
}

bool readOwaspZapInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    return readOwaspZap(device, plainStage(staging, titles), error);
}

bool readNipperInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    return readNipper(device, plainStage(staging, titles), error);
}

bool readSurecheckInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    StageVariant variant;
    // Surecheck alone stages with the Quoted insert trace, and it logs the rating of each title it
    // has not seen.
    variant.insertTrace = StageVariant::InsertTrace::Quoted;
    return readSurecheck(
        device,
        [&](const Finding &finding) {
            if (titles.contains(finding.title))
                qCDebug(lcTessivar).noquote() << "Already in the list";
            else
                qCDebug(lcTessivar) << finding.rating;
            stageFinding(staging, titles, finding, variant);
        },
        error);
}

bool readVulnXmlInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    return readVulnXml(
        device,
        [&](const Finding &finding) {
            // The vulnerability first, then the host entry on its row: an
            // empty host list takes the entry without a line break ahead.
            Finding vulnerability = finding;
            vulnerability.hosts = QStringLiteral("");
            stageFinding(staging, titles, vulnerability, StageVariant());
            if (!finding.hosts.isEmpty())
                appendStagedHost(staging, finding.title, finding.hosts);
        },
        error);
}

// A reader that names the hosts it covers: its findings staged as read, and
// every host it names counted as scanned.
using ScannerReader = bool (*)(QIODevice &, const FindingSink &, QString *, const HostSink &);

// The template is instantiated once for each scanner reader. Each instance fits the Reader
// signature, so it can sit in the table as a plain function pointer while still passing on the
// host callback.
template <ScannerReader read>
bool readScannerInto(QIODevice &device, Staging &staging, QStringList &titles, QString *error)
{
    return read(device, plainStage(staging, titles), error,
                [&](const QString &host) { addScannedHost(staging, host); });
}

// notXml("Nmap") gives "Import file is not an XML file. Select Nmap .xml file ...".
QString notXml(const char *format)
{
    return QStringLiteral("Import file is not an XML file. Select %1 .xml file ...")
        .arg(QLatin1String(format));
}

} // namespace

// The table is a function-local static, built once on first call and never changed afterwards.
// Pointers returned by formatNamed, formatOf and dialogFormats therefore stay valid for the rest
// of the program.
const QList<ImportFormat> &importFormats()
{
    // This list is shared by every row whose files end only in .xml.
    static const QStringList xml{QStringLiteral("xml")};
    // Row order is the command-line order, and dialogPosition sets the dialog order on its own.
    // Here Burp is listed before Nmap but takes position 3 to Nmap's 2, so the dialog shows Nmap
    // first. Every row has a position from 0 to 14, and none repeats.
    static const QList<ImportFormat> formats{
        {FileType::NessusV2, QStringLiteral("nessus"), QStringLiteral("Nessus v2"), 0,
         QStringLiteral("rbImportNessus"), {QStringLiteral("nessus")}, notXml("Nessus"),
         readNessusV2Into},
        {FileType::NessusNbe, QStringLiteral("nbe"), QStringLiteral("Nessus NBE"), 1,
         QStringLiteral("rbImportNessusNbe"), {QStringLiteral("nbe")},
         QStringLiteral("Import file is not Nessus NBE file. Select .nbe file ..."),
         readNessusNbeInto},
        {FileType::Burp, QStringLiteral("burp"), QStringLiteral("Burp"), 3,
         QStringLiteral("rbImportBurp"), xml, notXml("Burp"), readBurpInto},
        {FileType::Nmap, QStringLiteral("nmap"), QStringLiteral("Nmap"), 2,
         QStringLiteral("rbImportNmap"), xml, notXml("Nmap"), readNmapInto},
        {FileType::OwaspZap, QStringLiteral("zap"), QStringLiteral("OWASP ZAP"), 4,
         QStringLiteral("rbImportOwaspZap"), xml, notXml("OWASP ZAP"), readOwaspZapInto},
        {FileType::Nipper, QStringLiteral("nipper"), QStringLiteral("Nipper"), 6,
         QStringLiteral("rbImportNipper"), xml, notXml("Nipper"), readNipperInto},
        {FileType::Surecheck, QStringLiteral("surecheck"), QStringLiteral("Surecheck"), 5,
         QStringLiteral("rbImportSurecheck"), xml, notXml("Surecheck"), readSurecheckInto},
        {FileType::VulnXml, QStringLiteral("vulnxml"), QStringLiteral("VulnXML"), 7,
         QStringLiteral("rbImportVulnxml"), xml, notXml("Vulnxml"), readVulnXmlInto},
        {FileType::Nexpose, QStringLiteral("nexpose"), QStringLiteral("NeXpose"), 8,
         QStringLiteral("rbImportNexpose"), xml, notXml("NeXpose"), readScannerInto<readNexpose>},
        {FileType::OpenVas, QStringLiteral("openvas"), QStringLiteral("Greenbone/OpenVAS"), 9,
         QStringLiteral("rbImportOpenvas"), xml, notXml("OpenVAS"), readScannerInto<readOpenVas>},
        {FileType::Nuclei, QStringLiteral("nuclei"), QStringLiteral("Nuclei"), 10,
         QStringLiteral("rbImportNuclei"), {QStringLiteral("json"), QStringLiteral("jsonl")},
         QStringLiteral("Import file is not a JSON file. Select Nuclei .json or .jsonl file ..."),
         readScannerInto<readNuclei>},
        {FileType::Nikto, QStringLiteral("nikto"), QStringLiteral("Nikto"), 11,
         QStringLiteral("rbImportNikto"), {QStringLiteral("xml"), QStringLiteral("json")},
         QStringLiteral("Import file is not an XML or JSON file. Select Nikto .xml or .json file ..."),
         readScannerInto<readNikto>},
        {FileType::Qualys, QStringLiteral("qualys"), QStringLiteral("Qualys"), 12,
         QStringLiteral("rbImportQualys"), xml, notXml("Qualys"), readScannerInto<readQualys>},
        {FileType::Acunetix, QStringLiteral("acunetix"), QStringLiteral("Acunetix"), 13,
         QStringLiteral("rbImportAcunetix"), xml, notXml("Acunetix"),
         readScannerInto<readAcunetix>},
        // The type dialog lists the Issue DB, but no reader takes it.
        {FileType::IssueDb, QString(), QStringLiteral("Scrivane DB"), 14, QString(), {}, QString(),
         nullptr},
    };
    // The reference returned points at the static, so callers never receive a copy of the table.
    return formats;
}

const ImportFormat *formatNamed(const QString &name)
{
    for (const ImportFormat &format : importFormats()) {
        // Rows without a name are skipped. Without that check, formatNamed("") would match the
        // IssueDb row instead of returning null.
        if (!format.name.isEmpty() && format.name == name)
            return &format;
    }
    // An unknown --type name gives null, which callers must check before using read or suffixes.
    return nullptr;
}

const ImportFormat *formatOf(FileType type)
{
    for (const ImportFormat &format : importFormats()) {
        // The first row with the type wins. A type with no row gives null, and so does the IssueDb
        // row's read, which is null itself.
        if (format.type == type)
            return &format;
    }
    return nullptr;
}

QStringList commandLineNames()
{
    QStringList names;
    for (const ImportFormat &format : importFormats()) {
        // Only the IssueDb row has an empty name, so it is the one row left out of the command
        // line's names.
        if (!format.name.isEmpty())
            names << format.name;
    }
    return names;
}

QList<const ImportFormat *> dialogFormats()
{
    QList<const ImportFormat *> listed;
    for (const ImportFormat &format : importFormats()) {
        // Every row in the table has a position of at least 0, so all of them are listed, IssueDb
        // included.
        if (format.dialogPosition >= 0)
            listed << &format;
    }
    // std::sort is not stable, but the positions are all distinct, so the resulting order is still
    // fully fixed.
    std::sort(listed.begin(), listed.end(), [](const ImportFormat *a, const ImportFormat *b) {
        return a->dialogPosition < b->dialogPosition;
    });
    return listed;
}

} // namespace import
