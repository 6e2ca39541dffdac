// Qualys vulnerability management XML, in its two layouts:
//  - SCAN: one IP element per host, its findings grouped by kind (VULNS,
//    PRACTICES, INFOS, SERVICES) and category, each with all its texts.
//  - ASSET_DATA_REPORT: one HOST per host listing only the QIDs found there,
//    and a GLOSSARY after all hosts with the texts of every QID.
// The asset data report is read twice: first its glossary (found by a quick
// scan of the bytes, so that the hosts before it are not parsed twice), then
// the hosts, each finding made as it is read.
#include "import/parsers/qualys.h"

#include "import/evidence.h"
#include "import/parsers/xmlstream.h"
#include "import/ratings.h"
#include "import/references.h"
#include "richtext/richtext.h"

#include <QHash>
#include <QIODevice>
#include <QSet>

#include <cstring>

namespace import {

namespace {

// A Qualys text (HTML with <P> and <A HREF>, or hard-wrapped plain text) as
// formatted text.
QString formattedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (richtext::looksLikeHtml(trimmed))
        return richtext::fromScannerText(trimmed);
    return richtext::fromPlainText(richtext::joinWrappedLines(trimmed));
}

// The character an HTML entity name (between '&' and ';') stands for, or
// a null character.
QChar entityCharacter(QStringView name)
{
    if (name == u"lt")
        return QLatin1Char('<');
    if (name == u"gt")
        return QLatin1Char('>');
    if (name == u"amp")
        return QLatin1Char('&');
    if (name == u"quot")
        return QLatin1Char('"');
    if (name == u"apos")
        return QLatin1Char('\'');
    if (name == u"nbsp")
        return QLatin1Char(' ');
    return {};
}

// A RESULT as the scanner printed it: Qualys escapes its markup characters
// even inside CDATA ("&quot;", "&lt;HTML&gt;").
QString resultText(const QString &text)
{
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype done = 0;
    for (; amp >= 0; amp = text.indexOf(QLatin1Char('&'), amp + 1)) {
        const qsizetype semi = text.indexOf(QLatin1Char(';'), amp + 1);
        if (semi < 0)
            break;
        if (semi - amp > 10)
            continue;
        const QStringView name = QStringView(text).mid(amp + 1, semi - amp - 1);
        char32_t code = 0;
        if (name.startsWith(QLatin1Char('#'))) {
            bool ok = false;
            const uint value = name.startsWith(QLatin1String("#x"), Qt::CaseInsensitive)
                                   ? name.mid(2).toUInt(&ok, 16)
                                   : name.mid(1).toUInt(&ok, 10);
            if (ok && value >= 0x20 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF))
                code = value;
        } else {
            code = entityCharacter(name).unicode();
        }
        if (!code)
            continue;
        out += QStringView(text).mid(done, amp - done);
        out += QString::fromUcs4(&code, 1);
        done = semi + 1;
        amp = semi;
    }
    out += QStringView(text).mid(done);
    return out;
}

QString childText(const xml::Node &element, const char *name)
{
    return element.firstChildElement(name).text().trimmed();
}

// The first element called `name` anywhere below `element`.
xml::Node firstBelow(const xml::Node &element, const char *name)
{
    xml::Node found;
    element.walkElements([&](const xml::Node &n) {
        if (!found.isNull())
            return false;
        if (n.hasName(name)) {
            found = n;
            return false;
        }
        return true;
    });
    return found;
}

// A CVSS score as text with one decimal ("5" is "5.0"); empty for "-" and
// anything else that is no score.
QString cvssScore(const QString &text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || value < 0 || value > 10)
        return {};
    return QString::number(value, 'f', 1);
}

// Qualys rates 1 to 5; anything else counts as the lowest.
QString severityWord(int severity)
{
    return severity >= 1 && severity <= 5 ? ratingOfRank(severity) : QStringLiteral("Info");
}

// What every place of one QID shares: the texts of a VULN (SCAN) or of a
// glossary's VULN_DETAILS (asset data report).
struct QidDetails
{
    QString title;
    QString description;
    QString impact;
    QString recommendation;
    QString references;
    QString score;
    int severity = 0; // 1 .. 5; 0 when the file gives none
};

QString qidReferences(const xml::Node &details)
{
    QStringList lines;
    QSet<QString> seen;
    auto add = [&](const QString &line) {
        if (!line.isEmpty() && !seen.contains(line)) {
            seen.insert(line);
            lines << line;
        }
    };
    QStringList cves;
    const xml::Node cveList = details.firstChildElement("CVE_ID_LIST");
    for (xml::Node cve = cveList.firstChildElement("CVE_ID"); !cve.isNull();
         cve = cve.nextSiblingElement("CVE_ID"))
        cves << childText(cve, "ID");
    // A SCAN's VULN without a list names its CVEs in an attribute.
    if (cveList.isNull())
        cves = details.attribute("cveid").split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &cve : std::as_const(cves)) {
        const QString id = cve.trimmed();
        if (!id.isEmpty()) {
            add(references::cveEntry(id));
            add(references::cveDetails(id));
        }
    }
    const xml::Node vendorList = details.firstChildElement("VENDOR_REFERENCE_LIST");
    for (xml::Node ref = vendorList.firstChildElement("VENDOR_REFERENCE"); !ref.isNull();
         ref = ref.nextSiblingElement("VENDOR_REFERENCE")) {
        const QString url = childText(ref, "URL");
        add(url.isEmpty() ? childText(ref, "ID") : url);
    }
    return lines.join(QLatin1Char('\n'));
}

QidDetails detailsOf(const xml::Node &node)
{
    QidDetails d;
    d.title = childText(node, "TITLE");
    const xml::Node threat = node.firstChildElement(node.firstChildElement("THREAT").isNull()
                                                        ? "DIAGNOSIS"
                                                        : "THREAT");
    d.description = formattedText(threat.text());
    const xml::Node impact = node.firstChildElement(node.firstChildElement("IMPACT").isNull()
                                                        ? "CONSEQUENCE"
                                                        : "IMPACT");
    d.impact = formattedText(impact.text());
    d.recommendation = formattedText(node.firstChildElement("SOLUTION").text());
    d.references = qidReferences(node);
    // Version 3 where the file gives it, else version 2.
    d.score = cvssScore(firstBelow(node, "CVSS3_BASE").text());
    if (d.score.isEmpty())
        d.score = cvssScore(firstBelow(node, "CVSS_BASE").text());
    QString severity = node.attribute("severity");
    if (severity.isEmpty())
        severity = childText(node, "SEVERITY");
    const int value = severity.trimmed().toInt();
    d.severity = value >= 1 && value <= 5 ? value : 0;
    return d;
}

enum class Kind { Confirmed, Potential, Gathered };

Finding placeFinding(const QidDetails &d, const QString &qid, Kind kind, const QString &hostEntry,
                     const QString &result)
{
    Finding f;
    f.title = d.title.isEmpty() ? QStringLiteral("QID ") + qid : d.title;
    f.description = d.description;
    f.impact = d.impact;
    f.recommendation = d.recommendation;
    f.references = d.references;
    f.score = d.score;
    f.rating = d.severity ? QString::number(d.severity) : QString();
    f.severity = kind == Kind::Gathered ? QStringLiteral("Info") : severityWord(d.severity);
    if (kind == Kind::Potential)
        f.additionalInfo = QStringLiteral("Potential vulnerability");
    f.hosts = hostEntry;
    if (!result.trimmed().isEmpty()) {
        EvidenceParts parts;
        parts.output = resultText(result);
        f.evidence << EvidenceItem{QString(), evidenceDetail(parts)};
    }
    f.scanner = QStringLiteral("qualys");
    f.scannerId = qid;
    return f;
}

QString hostEntry(const QString &ip, const QString &port, const QString &protocol)
{
    if (port.isEmpty())
        return ip;
    QString entry;
    entry.reserve(ip.size() + port.size() + protocol.size() + 3);
    entry.append(ip).append(QLatin1String(" :")).append(port);
    if (!protocol.isEmpty())
        entry.append(QLatin1Char('/')).append(protocol.isLower() ? protocol : protocol.toLower());
    return entry;
}

// The texts of the QIDs of a SCAN met so far, by QID and title. A file with
// more QIDs than the cache holds makes it start again: memory stays bounded.
class QidCache
{
public:
    const QidDetails &details(const xml::Node &node, const QString &qid)
    {
        const QString key = qid + QChar(0) + childText(node, "TITLE");
        const auto found = m_details.constFind(key);
        if (found != m_details.cend())
            return found.value();
        if (m_details.size() >= kMaxEntries)
            m_details.clear();
        return m_details.insert(key, detailsOf(node)).value();
    }

private:
    static constexpr qsizetype kMaxEntries = 4096;
    QHash<QString, QidDetails> m_details;
};

QString failWith(QString *error, const QString &why)
{
    if (error)
        *error = why;
    return why;
}

// ---------------------------------------------------------------------------
// SCAN

bool readScan(xml::Reader &reader, const FindingSink &sink, QString *error,
              const HostSink &hostListed)
{
    xml::Tree tree;
    QidCache cache;
    int ipDepth = -1, catDepth = -1;
    QString ip, port, protocol;
    for (;;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement: {
            const int depth = reader.depth();
            if (ipDepth < 0) {
                if (depth == 2 && reader.hasName("IP")) {
                    ipDepth = depth;
                    ip = QString::fromUtf8(reader.attributeView("value")).trimmed();
                    if (hostListed && !ip.isEmpty())
                        hostListed(ip);
                } else if (depth == 2 && !reader.skipElement()) {
                    failWith(error, reader.errorString());
                    return false;
                }
                break;
            }
            if (reader.hasName("CAT")) {
                catDepth = depth;
                port = QString::fromUtf8(reader.attributeView("port")).trimmed();
                protocol = QString::fromUtf8(reader.attributeView("protocol")).trimmed();
                break;
            }
            Kind kind;
            if (reader.hasName("VULN"))
                kind = Kind::Confirmed;
            else if (reader.hasName("PRACTICE"))
                kind = Kind::Potential;
            else if (reader.hasName("INFO") || reader.hasName("SERVICE"))
                kind = Kind::Gathered;
            else
                break;
            if (!reader.readElement(tree)) {
                failWith(error, reader.errorString());
                return false;
            }
            const xml::Node item(&tree, 0);
            const QString qid = item.attribute("number").trimmed();
            sink(placeFinding(cache.details(item, qid), qid, kind,
                              hostEntry(ip, catDepth >= 0 ? port : QString(), protocol),
                              item.firstChildElement("RESULT").text()));
            break;
        }
        case xml::Reader::Token::EndElement:
            if (reader.depth() == catDepth) {
                catDepth = -1;
            } else if (reader.depth() == ipDepth) {
                ipDepth = -1;
                catDepth = -1;
            }
            break;
        case xml::Reader::Token::End:
            return true;
        case xml::Reader::Token::Error:
            failWith(error, reader.errorString());
            return false;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// ASSET_DATA_REPORT

// Where the glossary stands: the end of the root's start tag and the start
// of the GLOSSARY element below it, as byte offsets into the file.
struct GlossaryPlace
{
    qint64 rootEnd = -1;
    qint64 glossary = -1;
};

// Finds the glossary by its markup alone, far faster than a parse: it steps
// over text, CDATA sections, comments and processing instructions and counts
// the nesting of tags. Whatever it cannot follow (a document type with an
// internal subset, another encoding than an ASCII-compatible one, a name
// beyond reason) answers "not found", and the caller parses instead; a place
// found in a document that is not well-formed fails the parse of the
// glossary, which the caller also parses again.
class GlossaryScan
{
public:
    explicit GlossaryScan(QIODevice &device) : m_device(device) {}

    GlossaryPlace find()
    {
        GlossaryPlace place;
        int depth = 0;
        for (;;) {
            // Text up to the next markup.
            const qsizetype lt = indexOf('<');
            if (lt < 0)
                return {};
            m_pos = lt;
            available(9); // the markup's first bytes, where the file has them
            const char next = peek(1);
            if (next == '!') {
                if (startsWith("<!--")) {
                    if (!skipPast(4, "-->"))
                        return {};
                } else if (startsWith("<![CDATA[")) {
                    if (!skipPast(9, "]]>"))
                        return {};
                } else if (!skipDeclaration()) {
                    return {};
                }
            } else if (next == '?') {
                if (!skipPast(2, "?>"))
                    return {};
            } else if (next == '/') {
                if (!skipTag(nullptr))
                    return {};
                if (--depth <= 0)
                    return {};
            } else if (depth >= 2) {
                // Deep inside: only the nesting counts, not the name.
                bool empty = false;
                if (!skipTag(&empty))
                    return {};
                if (!empty)
                    ++depth;
            } else {
                const qint64 tagStart = m_base + m_pos;
                bool glossary = false, empty = false;
                if (!startTag(glossary, empty))
                    return {};
                if (depth == 0)
                    place.rootEnd = m_base + m_pos;
                else if (depth == 1 && glossary) {
                    place.glossary = tagStart;
                    return place;
                }
                if (!empty)
                    ++depth;
            }
        }
    }

private:
    static constexpr qsizetype kBlock = 256 * 1024;
    // A tag or declaration longer than this is left to the parser.
    static constexpr qsizetype kMaxTag = 1024 * 1024;

    // Reads on, keeping the bytes from m_pos. False at the end of the file,
    // on a read error, and for a file in UTF-16 or UTF-32 (left to the parser).
    bool more()
    {
        if (m_end)
            return false;
        m_buffer.remove(0, m_pos);
        m_base += m_pos;
        m_pos = 0;
        const qsizetype had = m_buffer.size();
        m_buffer.resize(had + kBlock);
        const qint64 got = m_device.read(m_buffer.data() + had, kBlock);
        m_buffer.resize(had + qMax<qint64>(got, 0));
        if (got <= 0) {
            m_end = true;
            return false;
        }
        if (m_base == 0 && had == 0 && m_buffer.size() >= 2 &&
            (m_buffer.at(0) == '\0' || m_buffer.at(1) == '\0' || uchar(m_buffer.at(0)) >= 0xFE)) {
            m_buffer.clear();
            m_end = true;
            return false;
        }
        return true;
    }

    bool available(qsizetype n)
    {
        while (m_buffer.size() - m_pos < n) {
            if (!more())
                return false;
        }
        return true;
    }

    char peek(qsizetype offset) const
    {
        return m_pos + offset < m_buffer.size() ? m_buffer.at(m_pos + offset) : '\0';
    }

    bool startsWith(const char *text) const
    {
        const qsizetype n = qsizetype(std::strlen(text));
        return m_buffer.size() - m_pos >= n && std::memcmp(m_buffer.constData() + m_pos, text, n) == 0;
    }

    // The index of the next `c` from m_pos, reading on as needed; -1 at the end.
    qsizetype indexOf(char c)
    {
        for (;;) {
            const qsizetype at = m_buffer.indexOf(c, m_pos);
            if (at >= 0)
                return at;
            m_pos = m_buffer.size();
            if (!more())
                return -1;
        }
    }

    // Moves past the next `terminator` after the markup start at m_pos and
    // its `opener` bytes.
    bool skipPast(qsizetype opener, const char *terminator)
    {
        const QByteArrayView wanted(terminator, qsizetype(std::strlen(terminator)));
        qsizetype from = m_pos + opener;
        for (;;) {
            const qsizetype at = QByteArrayView(m_buffer).indexOf(wanted, qMin(from, m_buffer.size()));
            if (at >= 0) {
                m_pos = at + wanted.size();
                return true;
            }
            // Keep the last bytes: the terminator may be cut in two.
            m_pos = qMax(m_pos, m_buffer.size() - (wanted.size() - 1));
            if (!more())
                return false;
            from = 0;
        }
    }

    // A declaration (<!DOCTYPE ...>) without an internal subset.
    bool skipDeclaration()
    {
        char quote = 0;
        for (qsizetype i = m_pos + 2;; ++i) {
            if (i >= m_buffer.size()) {
                const qsizetype offset = i - m_pos;
                if (!more())
                    return false;
                i = m_pos + offset;
                if (i >= m_buffer.size())
                    return false;
            }
            if (i - m_pos > kMaxTag)
                return false;
            const char c = m_buffer.at(i);
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '[') {
                return false;
            } else if (c == '>') {
                m_pos = i + 1;
                return true;
            }
        }
    }

    // Moves past the tag at m_pos, up to its '>'. For a start tag (`empty`
    // given) a '>' inside a quoted attribute value does not count, and
    // `empty` tells whether the tag closes itself.
    bool skipTag(bool *empty)
    {
        for (;;) {
            const char *begin = m_buffer.constData() + m_pos;
            const qsizetype left = m_buffer.size() - m_pos;
            const auto *gt = static_cast<const char *>(std::memchr(begin + 1, '>', size_t(left - 1)));
            if (gt) {
                if (!empty) {
                    m_pos = gt - m_buffer.constData() + 1;
                    return true;
                }
                const size_t span = size_t(gt - begin);
                if (!std::memchr(begin, '"', span) && !std::memchr(begin, '\'', span)) {
                    *empty = gt[-1] == '/';
                    m_pos = gt - m_buffer.constData() + 1;
                    return true;
                }
                bool glossary = false;
                return startTag(glossary, *empty);
            }
            if (left > kMaxTag || !more())
                return false;
        }
    }

    // A start tag at m_pos: whether it is called GLOSSARY, and whether it
    // closes itself.
    bool startTag(bool &glossary, bool &empty)
    {
        static constexpr char kName[] = "GLOSSARY";
        constexpr qsizetype kNameSize = sizeof(kName) - 1;
        char quote = 0;
        bool named = false;
        for (qsizetype i = m_pos + 1;; ++i) {
            if (i >= m_buffer.size()) {
                const qsizetype offset = i - m_pos;
                if (!more())
                    return false;
                i = m_pos + offset;
                if (i >= m_buffer.size())
                    return false;
            }
            if (i - m_pos > kMaxTag)
                return false;
            const char c = m_buffer.constData()[i];
            if (!named) {
                if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '/' || c == '>') {
                    named = true;
                    if (i == m_pos + 1)
                        return false;
                    glossary = i - m_pos - 1 == kNameSize &&
                               std::memcmp(m_buffer.constData() + m_pos + 1, kName, kNameSize) == 0;
                } else {
                    continue;
                }
            }
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                empty = m_buffer.constData()[i - 1] == '/';
                m_pos = i + 1;
                return true;
            }
        }
    }

    QIODevice &m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    qint64 m_base = 0; // file offset of m_buffer[0]
    bool m_end = false;
};

// The file with the bytes between the root's start tag and the glossary left
// out: the document the glossary is read from, without parsing the hosts.
class GlossaryDevice : public QIODevice
{
public:
    GlossaryDevice(QIODevice &inner, const GlossaryPlace &place) : m_inner(inner), m_place(place)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_at < m_place.rootEnd) {
            const qint64 n = m_inner.read(data, qMin(maxSize, m_place.rootEnd - m_at));
            if (n > 0)
                m_at += n;
            return n == 0 ? -1 : n; // the file ended before its root did
        }
        if (!m_jumped) {
            if (!m_inner.seek(m_place.glossary))
                return -1;
            m_jumped = true;
        }
        return m_inner.read(data, maxSize);
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_inner;
    GlossaryPlace m_place;
    qint64 m_at = 0;
    bool m_jumped = false;
};

// The glossary by QID, a number.
using Glossary = QHash<quint32, QidDetails>;

quint32 qidNumber(QByteArrayView qid)
{
    bool ok = false;
    const quint32 number = qid.trimmed().toUInt(&ok);
    return ok ? number : 0;
}

bool readGlossaryFrom(QIODevice &device, Glossary &glossary, QString *error)
{
    glossary.clear();
    return xml::forEachEntry(
        device, {QByteArrayLiteral("VULN_DETAILS")},
        [&glossary](const xml::Node &details) {
            const quint32 qid = qidNumber(details.firstChildElement("QID").textUtf8());
            if (qid && !glossary.contains(qid))
                glossary.insert(qid, detailsOf(details));
        },
        error);
}

const char kSeekRefused[] = "A Qualys asset data report is read twice (its glossary comes after "
                            "its hosts), and this file cannot be read again from its start";

bool readGlossary(QIODevice &device, Glossary &glossary, QString *error)
{
    if (!device.seek(0)) {
        failWith(error, QString::fromLatin1(kSeekRefused));
        return false;
    }
    const GlossaryPlace place = GlossaryScan(device).find();
    if (place.glossary >= 0 && place.rootEnd > 0 && device.seek(0)) {
        GlossaryDevice spliced(device, place);
        if (readGlossaryFrom(spliced, glossary, nullptr))
            return true;
    }
    // No glossary found by its markup, or one that did not read: the whole
    // file is parsed, which also tells what is wrong with it.
    if (!device.seek(0)) {
        failWith(error, QString::fromLatin1(kSeekRefused));
        return false;
    }
    return readGlossaryFrom(device, glossary, error);
}

Kind kindOf(QByteArrayView type)
{
    if (type.compare("Practice", Qt::CaseInsensitive) == 0 ||
        type.startsWith("Potential") || type.startsWith("potential"))
        return Kind::Potential;
    if (type.compare("Ig", Qt::CaseInsensitive) == 0 || type.startsWith("Info") ||
        type.startsWith("info"))
        return Kind::Gathered;
    return Kind::Confirmed;
}

// The parts of a VULN_INFO a finding is made of, as the file has them.
struct VulnInfo
{
    QByteArray qid, type, port, protocol, result;
};

// Reads the VULN_INFO the reader stands on, up to its end.
bool readVulnInfo(xml::Reader &reader, VulnInfo &info)
{
    for (;;) {
        const xml::Reader::Token token = reader.next();
        if (token == xml::Reader::Token::EndElement)
            break;
        if (token == xml::Reader::Token::End || token == xml::Reader::Token::Error)
            return false;
        if (token != xml::Reader::Token::StartElement)
            continue;
        const char *name = reader.name();
        QByteArray *field = nullptr;
        switch (name[0]) {
        case 'Q':
            field = std::strcmp(name, "QID") == 0 ? &info.qid : nullptr;
            break;
        case 'T':
            field = std::strcmp(name, "TYPE") == 0 ? &info.type : nullptr;
            break;
        case 'P':
            field = std::strcmp(name, "PORT") == 0       ? &info.port
                    : std::strcmp(name, "PROTOCOL") == 0 ? &info.protocol
                                                         : nullptr;
            break;
        case 'R':
            field = std::strcmp(name, "RESULT") == 0 ? &info.result : nullptr;
            break;
        default:
            break;
        }
        if (!(field ? reader.elementText(*field) : reader.skipElement()))
            return false;
    }
    for (QByteArray *field : {&info.qid, &info.type, &info.port, &info.protocol})
        *field = field->trimmed();
    return true;
}

// "10.0.0.5 :443/tcp", or the host alone without a port.
QString hostEntry(const QString &ip, const QByteArray &port, const QByteArray &protocol)
{
    if (port.isEmpty())
        return ip;
    QString entry;
    entry.reserve(ip.size() + port.size() + protocol.size() + 3);
    entry.append(ip).append(QLatin1String(" :")).append(QString::fromUtf8(port));
    if (!protocol.isEmpty())
        entry.append(QLatin1Char('/')).append(QString::fromUtf8(protocol.toLower()));
    return entry;
}

bool readAssetReport(QIODevice &device, const FindingSink &sink, QString *error,
                     const HostSink &hostListed)
{
    Glossary glossary;
    if (!readGlossary(device, glossary, error))
        return false;
    if (!device.seek(0)) {
        failWith(error, QString::fromLatin1(kSeekRefused));
        return false;
    }
    xml::Reader reader(device);
    QByteArray text;
    const QidDetails unknown;
    int hostDepth = -1;
    QString ip;
    for (;;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement: {
            const int depth = reader.depth();
            if (depth == 2 && !reader.hasName("HOST_LIST")) {
                // The header, the glossary (read already) and the appendices.
                if (!reader.skipElement()) {
                    failWith(error, reader.errorString());
                    return false;
                }
            } else if (hostDepth < 0) {
                if (reader.hasName("HOST"))
                    hostDepth = depth;
            } else if (depth == hostDepth + 1 && reader.hasName("IP")) {
                if (!reader.elementText(text)) {
                    failWith(error, reader.errorString());
                    return false;
                }
                ip = QString::fromUtf8(text).trimmed();
                if (hostListed && !ip.isEmpty())
                    hostListed(ip);
            } else if (reader.hasName("VULN_INFO")) {
                VulnInfo info;
                if (!readVulnInfo(reader, info)) {
                    failWith(error, reader.errorString());
                    return false;
                }
                const auto found = glossary.constFind(qidNumber(info.qid));
                sink(placeFinding(found != glossary.cend() ? found.value() : unknown,
                                  QString::fromUtf8(info.qid), kindOf(info.type),
                                  hostEntry(ip, info.port, info.protocol),
                                  QString::fromUtf8(info.result)));
            } else if (depth == hostDepth + 1 && !reader.hasName("VULN_INFO_LIST")) {
                // Tags, operating system, DNS names: nothing of a finding.
                if (!reader.skipElement()) {
                    failWith(error, reader.errorString());
                    return false;
                }
            }
            break;
        }
        case xml::Reader::Token::EndElement:
            if (reader.depth() == hostDepth) {
                hostDepth = -1;
                ip.clear();
            }
            break;
        case xml::Reader::Token::End:
            return true;
        case xml::Reader::Token::Error:
            failWith(error, reader.errorString());
            return false;
        default:
            break;
        }
    }
}

} // namespace

bool readQualys(QIODevice &device, const FindingSink &sink, QString *error,
                const HostSink &hostListed)
{
    {
        xml::Reader reader(device);
        for (bool reading = true; reading;) {
            switch (reader.next()) {
            case xml::Reader::Token::StartElement:
                if (reader.hasName("SCAN"))
                    return readScan(reader, sink, error, hostListed);
                if (!reader.hasName("ASSET_DATA_REPORT")) {
                    failWith(error, QStringLiteral("The file is no Qualys report: its root element "
                                                   "is %1, not SCAN or ASSET_DATA_REPORT")
                                        .arg(QString::fromUtf8(reader.name())));
                    return false;
                }
                reading = false;
                break;
            case xml::Reader::Token::End:
            case xml::Reader::Token::Error:
                failWith(error, reader.errorString());
                return false;
            default:
                break;
            }
        }
    }
    // An asset data report: read again from the start.
    return readAssetReport(device, sink, error, hostListed);
}

} // namespace import
