// Guessing an import file's format from its name and its first lines, and the
// dialog that lets the user confirm or correct the guess.
#include "import/detect.h"

#include "import/formats.h"
#include "import/parsers/xmlstream.h"
#include "files/safefile.h"

#include <QBuffer>
#include <QFile>
#include <QRegularExpression>
#include <QInputDialog>

namespace import {

QStringList importTypeList()
{
    QStringList names;
    for (const ImportFormat *format : dialogFormats())
        names << format->shownName;
    return names;
}

QString fileTypeName(FileType type)
{
    if (const ImportFormat *format = formatOf(type))
        return format->shownName;
    return QStringLiteral("Unknown");
}

int preselectedIndex(FileType type)
{
    return type == FileType::Unknown ? 0 : importTypeList().indexOf(fileTypeName(type));
}

namespace {

// Longest part of a line kept for the marker tests; the rest of a longer line
// is skipped unread, so a file without line breaks costs no memory.
constexpr qint64 kLineLimit = 1 << 20;

// The next line with its line end, as 8-bit text up to its first NUL byte.
QString nextLine(QIODevice *device)
{
    if (!device || !device->isReadable() || device->atEnd())
        return QString();
    QByteArray line = device->readLine(kLineLimit);
    if (line.size() >= kLineLimit - 1 && !line.endsWith('\n')) {
        char c;
        while (device->getChar(&c) && c != '\n') {
        }
    }
    const int nul = line.indexOf('\0');
    if (nul >= 0)
        line.truncate(nul);
    return QString::fromLatin1(line);
}

// How much of the start of a file the content test reads.
constexpr qint64 kHeadLimit = 1 << 20;

// The format of the first element below the current one that has one of
// the names given; Unknown when none comes before the head read ends.
FileType firstOf(xml::Reader &reader, std::initializer_list<std::pair<const char *, FileType>> names)
{
    for (;;) {
        const xml::Reader::Token token = reader.next();
        if (token == xml::Reader::Token::End || token == xml::Reader::Token::Error)
            return FileType::Unknown;
        if (token != xml::Reader::Token::StartElement)
            continue;
        for (const auto &[name, type] : names) {
            if (reader.hasName(name))
                return type;
        }
    }
}

// A JSON report: its first character opens an object or an array, and the
// keys only one scanner writes tell which.
FileType jsonType(const QByteArray &head)
{
    qsizetype at = head.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    while (at < head.size() && QByteArrayView(" \t\r\n").contains(head.at(at)))
        ++at;
    if (at == head.size() || (head.at(at) != '{' && head.at(at) != '['))
        return FileType::Unknown;
    if (head.contains("\"template-id\"") || head.contains("\"templateID\""))
        return FileType::Nuclei;
    if (head.contains("\"vulnerabilities\"") &&
        (head.contains("\"OSVDB\"") || head.contains("\"msg\"")))
        return FileType::Nikto;
    return FileType::Unknown;
}

// The format named by an XML document's root element and what follows it.
FileType xmlType(const QByteArray &head)
{
    QByteArray bytes = head;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    xml::Reader reader(buffer);
    // The root element first.
    xml::Reader::Token token;
    while ((token = reader.next()) != xml::Reader::Token::StartElement) {
        if (token == xml::Reader::Token::End || token == xml::Reader::Token::Error)
            return FileType::Unknown;
    }
    if (reader.hasName("NessusClientData_v2"))
        return FileType::NessusV2;
    if (reader.hasName("nmaprun"))
        return FileType::Nmap;
    if (reader.hasName("OWASPZAPReport"))
        return FileType::OwaspZap;
    if (reader.hasName("issues") && !reader.attribute("burpVersion").isNull())
        return FileType::Burp;
    if (reader.hasName("document") && !reader.attribute("nipperstudio").isNull())
        return FileType::Nipper;
    if (QByteArray(reader.name()).toLower() == "surecheck")
        return FileType::Surecheck;
    // NeXpose's XML Export, its Simple XML, and a piece of its formatted text.
    if (reader.hasName("NexposeReport") || reader.hasName("NeXposeSimpleXML") ||
        reader.hasName("ContainerBlockElement"))
        return FileType::Nexpose;
    if (reader.hasName("niktoscan"))
        return FileType::Nikto;
    if (reader.hasName("ASSET_DATA_REPORT"))
        return FileType::Qualys;
    if (reader.hasName("ScanGroup"))
        return FileType::Acunetix;
    // Names other programs use too: the elements inside tell.
    if (reader.hasName("SCAN"))
        return firstOf(reader, {{"HEADER", FileType::Qualys}, {"IP", FileType::Qualys}});
    if (reader.hasName("report") || reader.hasName("get_reports_response") ||
        reader.hasName("result"))
        return firstOf(reader, {{"nvt", FileType::OpenVas},
                                {"results", FileType::OpenVas},
                                {"scan_run_status", FileType::OpenVas}});
    if (!reader.hasName("Results"))
        return FileType::Unknown;
    // VulnXML: a Results element holding a Vulns list.
    for (;;) {
        token = reader.next();
        if (token == xml::Reader::Token::End || token == xml::Reader::Token::Error)
            return FileType::Unknown;
        if (token != xml::Reader::Token::StartElement)
            continue;
        if (reader.hasName("Vulns"))
            return FileType::VulnXml;
        if (!reader.skipElement())
            return FileType::Unknown;
    }
}

// NBE: lines of fields between pipes, the results starting "results|".
bool nbeLines(const QByteArray &head)
{
    static const QRegularExpression result(
        QStringLiteral("^results\\|[^|\\n]*\\|[^|\\n]*\\|[^|\\n]*\\|"),
        QRegularExpression::MultilineOption);
    return result.match(QString::fromLatin1(head)).hasMatch();
}

// When the marker lines give no answer: the content of the file's start.
FileType contentType(QIODevice *device)
{
    if (!device || !device->isReadable() || device->isSequential() || !device->seek(0))
        return FileType::Unknown;
    const QByteArray head = device->read(kHeadLimit);
    if (nbeLines(head))
        return FileType::NessusNbe;
    const FileType json = jsonType(head);
    if (json != FileType::Unknown)
        return json;
    return xmlType(head);
}

} // namespace

FileType detectFileType(const QString &fileName, QIODevice *device)
{
    FileType type = FileType::Unknown;
    if (fileName.endsWith(QLatin1String("nbe")) || fileName.endsWith(QLatin1String("NBE")) ||
        fileName.endsWith(QLatin1String("Nbe")))
        type = FileType::NessusNbe;

    QString line = nextLine(device);
    if (line.contains(QLatin1String("OWASPZAPReport")))
        return FileType::OwaspZap;

    line = nextLine(device);
    if (line.contains(QLatin1String("surecheck")))
        return FileType::Surecheck;
    if (line.contains(QLatin1String("Nessus")))
        return FileType::NessusV2;
    if (line.contains(QLatin1String("nmap")))
        return FileType::Nmap;
    if (line.contains(QLatin1String("nipperstudio")))
        return FileType::Nipper;

    line = nextLine(device);
    if (line.contains(QLatin1String("nmap")))
        return FileType::Nmap;
    if (line.contains(QLatin1String("<!DOCTYPE issues [")))
        return FileType::Burp;
    if (line.contains(QLatin1String("<Vulns>")))
        return FileType::VulnXml;

    line = nextLine(device);
    if (line.contains(QLatin1String("nmaprun")))
        return FileType::Nmap;

    line = nextLine(device);
    if (line.contains(QLatin1String("burp")))
        return FileType::Burp;

    if (type == FileType::Unknown)
        type = contentType(device);
    return type;
}

} // namespace import
