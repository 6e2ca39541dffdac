// NeXpose import: XML Export 1.0/2.0 and Simple XML.
//
// The export lists every host with its tests first and describes the
// vulnerabilities only at its end, so it is read twice. The first pass looks
// for the definitions' section in the raw bytes and reads only that part as
// XML (the whole file as XML when that fails); the second reads the hosts
// and hands on one finding per vulnerable test. What is kept between the two
// is one finding's texts per vulnerability the file defines.
#include "import/parsers/nexpose.h"

#include "cvss/cvss.h"
#include "import/evidence.h"
#include "import/nessusscore.h"
#include "import/parsers/nexposetext.h"
#include "import/parsers/xmlstream.h"
#include "import/ratings.h"

#include <QByteArrayMatcher>
#include <QHash>
#include <QIODevice>

#include <cstring>

namespace import {

namespace {

using Token = xml::Reader::Token;

// One finding's texts per vulnerability id, the hosts left to each test.
using Definitions = QHash<QByteArray, Finding>;

// A definition's attribute whose name is one of `names` in any letter case
// (NeXpose's versions spell the newer CVSS attributes differently).
QString attributeLike(const xml::Tree &tree, std::initializer_list<const char *> names)
{
    for (const auto &[name, value] : tree.nodes.front().attributes) {
        for (const char *wanted : names) {
            if (qstricmp(name.constData(), wanted) == 0)
                return QString::fromUtf8(value).trimmed();
        }
    }
    return {};
}

// NeXpose writes its version 2 vectors in brackets: "(AV:N/AC:L/...)".
QString vectorText(QString vector)
{
    vector = vector.trimmed();
    if (vector.startsWith(QLatin1Char('(')) && vector.endsWith(QLatin1Char(')')))
        vector = vector.mid(1, vector.size() - 2).trimmed();
    return vector;
}

// The rating of a score on its vector's scale (version 2 for a bare
// cvssScore). A score of 0.0 says there is no risk to rate: Info. Without a
// score, NeXpose's own severity (1 to 10: Moderate, Severe, Critical).
QString definitionRating(const QString &score, const QString &vector, const QString &severity)
{
    bool ok = false;
    const double value = score.toDouble(&ok);
    if (ok && value >= 0 && value <= 10) {
        if (qRound(value * 10) == 0)
            return QStringLiteral("Info");
        QString rating = ratingOnScale(score, vector);
        if (rating.isEmpty())
            rating = cvss::rating(value, cvss::Version::V2_0);
        return rating == QLatin1String("None") ? QStringLiteral("Info") : rating;
    }
    const int level = severity.toInt(&ok);
    if (!ok || level < 1)
        return {};
    return level <= 3 ? QStringLiteral("Low") : level <= 7 ? QStringLiteral("Medium")
                                                           : QStringLiteral("High");
}

// The parts of a definition a finding takes; the others are stepped over.
bool definitionPart(const char *name)
{
    return std::strcmp(name, "description") == 0 || std::strcmp(name, "solution") == 0 ||
           std::strcmp(name, "references") == 0;
}

Finding definitionFinding(const xml::Tree &tree, NessusScoreSource scoreSource)
{
    const xml::Node definition(&tree, 0);
    Finding f;
    f.scanner = QStringLiteral("nexpose");
    f.scannerId = definition.attribute("id").trimmed();
    f.title = definition.attribute("title").trimmed();
    if (f.title.isEmpty())
        f.title = f.scannerId;
    f.description = nexposetext::toFormatted(definition.firstChildElement("description"));
    f.recommendation = nexposetext::toFormatted(definition.firstChildElement("solution"));
    QStringList references;
    for (xml::Node reference = definition.firstChildElement("references").firstChildElement("reference");
         !reference.isNull(); reference = reference.nextSiblingElement("reference")) {
        const QString id = reference.text().trimmed();
        const QString source = reference.attribute("source").trimmed();
        if (!id.isEmpty())
            references << (source.isEmpty() ? id : source + QStringLiteral(": ") + id);
    }
    f.references = references.join(QLatin1Char('\n'));
    NessusScores scores;
    scores.v2Score = definition.attribute("cvssScore").trimmed();
    scores.v2Vector = vectorText(definition.attribute("cvssVector"));
    scores.v3Score = attributeLike(tree, {"cvssV3Score", "cvss3Score"});
    scores.v3Vector = vectorText(attributeLike(tree, {"cvssV3Vector", "cvss3Vector"}));
    const ChosenScore chosen = chooseNessusScore(scores, scoreSource);
    f.score = chosen.score;
    f.vector = chosen.vector;
    f.severity = definitionRating(f.score, f.vector, definition.attribute("severity").trimmed());
    return f;
}

// Reads the vulnerability definitions inside every VulnerabilityDefinitions
// element of the document. With `fragment` the document is one such section
// cut from the file, and must be nothing else.
bool readDefinitions(xml::Reader &reader, Definitions &definitions, bool fragment,
                     NessusScoreSource scoreSource)
{
    xml::Tree tree;
    int sectionDepth = 0; // of the VulnerabilityDefinitions element read, 0 outside
    for (;;) {
        switch (reader.next()) {
        case Token::StartElement:
            if (sectionDepth == 0 && reader.hasName("VulnerabilityDefinitions")) {
                sectionDepth = reader.depth();
            } else if (sectionDepth > 0 && reader.depth() == sectionDepth + 1 &&
                       reader.hasName("vulnerability")) {
                const QByteArray id = reader.attribute("id").trimmed();
                if (!reader.readElement(tree, definitionPart))
                    return false;
                if (!id.isEmpty() && !definitions.contains(id))
                    definitions.insert(id, definitionFinding(tree, scoreSource));
            } else if (fragment && sectionDepth == 0) {
                return false; // the bytes found were no definitions' section
            }
            break;
        case Token::EndElement:
            if (sectionDepth > 0 && reader.depth() == sectionDepth) {
                sectionDepth = 0;
                if (fragment)
                    return true;
            }
            break;
        case Token::End:
            return true;
        case Token::Error:
            return false;
        default:
            break;
        }
    }
}

constexpr char kSectionStart[] = "<VulnerabilityDefinitions";
constexpr char kSectionEnd[] = "</VulnerabilityDefinitions";
// Sections read on their own at most. A file has one; a file with more (one
// of them maybe inside a comment, where the bytes cannot tell) is read whole.
constexpr int kMaxSections = 1;

// Where the definitions' sections stand in the raw bytes: each start tag's
// offset, and the offset just past the name of the first end tag after it.
struct Section
{
    qint64 start = -1;
    qint64 nameEnd = -1;
};

bool endsName(char c)
{
    return c == '>' || c == '/' || c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Finds the sections in one reading of the device. False when the device
// fails to read; `usable` false when the bytes do not tell (no section, one
// without its end, too many).
bool findSections(QIODevice &device, QList<Section> &sections, bool *usable)
{
    static const QByteArrayMatcher startTag{QByteArray(kSectionStart)};
    static const QByteArrayMatcher endTag{QByteArray(kSectionEnd)};
    const qsizetype startSize = qsizetype(std::strlen(kSectionStart));
    const qsizetype endSize = qsizetype(std::strlen(kSectionEnd));
    constexpr qint64 kBlock = 1 << 20;
    QByteArray buffer;
    qint64 bufferStart = 0; // file offset of buffer[0]
    qsizetype from = 0;     // where the search goes on in the buffer
    *usable = false;
    for (bool last = false; !last;) {
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kBlock);
        const qint64 got = device.read(buffer.data() + kept, kBlock);
        if (got < 0)
            return false;
        buffer.resize(kept + got);
        last = got == 0;
        // Each tag is taken once the character after its name is there.
        for (;;) {
            const bool inSection = !sections.isEmpty() && sections.last().nameEnd < 0;
            const QByteArrayMatcher &matcher = inSection ? endTag : startTag;
            const qsizetype size = inSection ? endSize : startSize;
            const qsizetype at = matcher.indexIn(buffer, from);
            if (at < 0 || (at + size >= buffer.size() && !last))
                break;
            from = at + 1;
            if (at + size >= buffer.size() || !endsName(buffer.at(at + size)))
                continue;
            if (inSection) {
                sections.last().nameEnd = bufferStart + at + size;
            } else {
                if (sections.size() == kMaxSections)
                    return true;
                sections.append({bufferStart + at, -1});
            }
        }
        // What may be the start of a tag cut by the block's end stays.
        const qsizetype keep = qMin<qsizetype>(buffer.size() - from, qMax(startSize, endSize));
        const qsizetype drop = buffer.size() - keep;
        buffer.remove(0, drop);
        bufferStart += drop;
        from = qMax<qsizetype>(0, from - drop);
    }
    *usable = !sections.isEmpty() && sections.last().nameEnd >= 0;
    return true;
}

// One section of the file as a document of its own: the bytes from its
// start tag to the '>' that closes its end tag.
class SectionDevice : public QIODevice
{
public:
    SectionDevice(QIODevice &file, const Section &section)
        : m_file(file), m_at(section.start), m_nameEnd(section.nameEnd)
    {
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (m_done || maxSize <= 0)
            return 0;
        if (m_at < m_nameEnd) {
            const qint64 got = m_file.read(data, qMin(maxSize, m_nameEnd - m_at));
            if (got > 0)
                m_at += got;
            return got;
        }
        // After the name, up to the '>' of the tag, byte by byte; a tag that
        // does not close soon is cut, and the section then fails to parse.
        qint64 n = 0;
        while (n < maxSize && !m_done) {
            if (++m_after > 256)
                return n;
            char c;
            const qint64 got = m_file.read(&c, 1);
            if (got < 0)
                return -1;
            if (got == 0)
                break;
            data[n++] = c;
            m_done = c == '>';
        }
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_file;
    qint64 m_at;
    qint64 m_nameEnd;
    int m_after = 0; // bytes read after the name
    bool m_done = false;
};

// The first pass: every definition of the file.
bool readAllDefinitions(QIODevice &device, Definitions &definitions, QString *error,
                        NessusScoreSource scoreSource)
{
    QList<Section> sections;
    bool usable = false;
    if (!findSections(device, sections, &usable)) {
        *error = QStringLiteral("The file could not be read to its end");
        return false;
    }
    for (const Section &section : std::as_const(sections)) {
        if (!usable)
            break;
        if (section.nameEnd < 0 || !device.seek(section.start)) {
            usable = false;
            break;
        }
        SectionDevice part(device, section);
        xml::Reader reader(part);
        usable = readDefinitions(reader, definitions, true, scoreSource);
    }
    if (usable)
        return true;
    // The bytes did not tell (another encoding, entities, a section inside
    // a comment): the whole file read as XML finds them wherever they stand.
    definitions.clear();
    if (!device.seek(0)) {
        *error = QStringLiteral("The file could not be read again from its start");
        return false;
    }
    xml::Reader reader(device);
    if (!readDefinitions(reader, definitions, false, scoreSource)) {
        *error = reader.errorString();
        return false;
    }
    return true;
}

bool isVulnerable(QByteArrayView status)
{
    static constexpr char kVulnerable[] = "vulnerable";
    constexpr qsizetype size = sizeof(kVulnerable) - 1;
    return status.size() >= size && qstrnicmp(status.data(), kVulnerable, size) == 0;
}

// The second pass: one finding per vulnerable test of a defined
// vulnerability, its host entry the node's address with the endpoint's port
// and protocol (the address alone for a test of the node itself).
bool readNodes(xml::Reader &reader, const Definitions &definitions, const FindingSink &sink,
               const HostSink &hostListed)
{
    struct Open
    {
        int depth;
        QString entry; // the node's address, or the endpoint's host entry
    };
    QList<Open> nodes, endpoints;
    nexposetext::PlainTextReader proofText;
    for (;;) {
        switch (reader.next()) {
        case Token::StartElement: {
            const int depth = reader.depth();
            const char *name = reader.name();
            if (std::strcmp(name, "VulnerabilityDefinitions") == 0) {
                if (!reader.skipElement())
                    return false;
            } else if (std::strcmp(name, "node") == 0) {
                const QString address = QString::fromUtf8(reader.attributeView("address")).trimmed();
                if (hostListed && !address.isEmpty())
                    hostListed(address);
                nodes << Open{depth, address};
            } else if (nodes.isEmpty()) {
                break;
            } else if (std::strcmp(name, "endpoint") == 0) {
                const QString port = QString::fromUtf8(reader.attributeView("port")).trimmed();
                const QString protocol =
                    QString::fromUtf8(reader.attributeView("protocol")).trimmed();
                QString entry = nodes.last().entry;
                if (!port.isEmpty())
                    entry += QStringLiteral(" :") + port + QLatin1Char('/') + protocol;
                endpoints << Open{depth, entry};
            } else if (std::strcmp(name, "test") == 0) {
                const QByteArrayView id = reader.attributeView("id");
                const auto found = isVulnerable(reader.attributeView("status"))
                                       ? definitions.constFind(QByteArray::fromRawData(
                                             id.data(), id.size()))
                                       : definitions.cend();
                if (found == definitions.cend()) {
                    if (!reader.skipElement())
                        return false;
                    break;
                }
                EvidenceParts parts;
                if (!proofText.read(reader, &parts.output))
                    return false;
                Finding finding = found.value();
                const bool inEndpoint =
                    !endpoints.isEmpty() && endpoints.last().depth > nodes.last().depth;
                finding.hosts = inEndpoint ? endpoints.last().entry : nodes.last().entry;
                if (!parts.output.isEmpty())
                    finding.evidence << EvidenceItem{QString(), evidenceDetail(parts)};
                sink(finding);
            } else if (std::strcmp(name, "fingerprints") == 0 || std::strcmp(name, "software") == 0 ||
                       std::strcmp(name, "configuration") == 0) {
                // Nothing a finding takes stands in these.
                if (!reader.skipElement())
                    return false;
            }
            break;
        }
        case Token::EndElement:
            if (!endpoints.isEmpty() && reader.depth() == endpoints.last().depth)
                endpoints.removeLast();
            else if (!nodes.isEmpty() && reader.depth() == nodes.last().depth)
                nodes.removeLast();
            break;
        case Token::End:
            return true;
        case Token::Error:
            return false;
        default:
            break;
        }
    }
}

QString simpleResult(const QString &code)
{
    if (code == QLatin1String("VE"))
        return QStringLiteral("Result: vulnerable, exploited (VE)");
    if (code == QLatin1String("VV"))
        return QStringLiteral("Result: vulnerable version (VV)");
    if (code == QLatin1String("VP"))
        return QStringLiteral("Result: potentially vulnerable (VP)");
    return QStringLiteral("Result: ") + code;
}

// Simple XML: one finding per vulnerability whose result code starts with
// V, on the device (its address) or one of its services (address, port and
// protocol); the file has no texts beyond the check's id and references.
bool readSimple(xml::Reader &reader, const FindingSink &sink, const HostSink &hostListed)
{
    struct Open
    {
        int depth;
        QString entry;
    };
    QList<Open> devices, services;
    xml::Tree tree;
    for (;;) {
        switch (reader.next()) {
        case Token::StartElement: {
            const int depth = reader.depth();
            if (reader.hasName("device")) {
                const QString address = QString::fromUtf8(reader.attributeView("address")).trimmed();
                if (hostListed && !address.isEmpty())
                    hostListed(address);
                devices << Open{depth, address};
            } else if (devices.isEmpty()) {
                break;
            } else if (reader.hasName("service")) {
                const QString port = QString::fromUtf8(reader.attributeView("port")).trimmed();
                const QString protocol =
                    QString::fromUtf8(reader.attributeView("protocol")).trimmed();
                QString entry = devices.last().entry;
                if (!port.isEmpty())
                    entry += QStringLiteral(" :") + port + QLatin1Char('/') + protocol;
                services << Open{depth, entry};
            } else if (reader.hasName("vulnerability")) {
                const QString code = QString::fromUtf8(reader.attributeView("resultCode")).trimmed();
                if (!code.startsWith(QLatin1Char('V'))) {
                    if (!reader.skipElement())
                        return false;
                    break;
                }
                if (!reader.readElement(tree))
                    return false;
                const xml::Node vulnerability(&tree, 0);
                Finding f;
                f.scanner = QStringLiteral("nexpose");
                f.scannerId = vulnerability.attribute("id").trimmed();
                f.title = f.scannerId;
                QStringList references;
                for (xml::Node id = vulnerability.firstChildElement("id"); !id.isNull();
                     id = id.nextSiblingElement("id")) {
                    const QString value = id.text().trimmed();
                    const QString type = id.attribute("type").trimmed().toUpper();
                    if (!value.isEmpty())
                        references << (type.isEmpty() ? value : type + QStringLiteral(": ") + value);
                }
                f.references = references.join(QLatin1Char('\n'));
                const bool inService =
                    !services.isEmpty() && services.last().depth > devices.last().depth;
                f.hosts = inService ? services.last().entry : devices.last().entry;
                EvidenceParts parts;
                parts.output = simpleResult(code);
                f.evidence << EvidenceItem{QString(), evidenceDetail(parts)};
                sink(f);
            }
            break;
        }
        case Token::EndElement:
            if (!services.isEmpty() && reader.depth() == services.last().depth)
                services.removeLast();
            else if (!devices.isEmpty() && reader.depth() == devices.last().depth)
                devices.removeLast();
            break;
        case Token::End:
            return true;
        case Token::Error:
            return false;
        default:
            break;
        }
    }
}

// Reads to the end: a file that is only a piece of formatted text holds no
// findings, but must still be XML.
bool readThrough(xml::Reader &reader)
{
    for (;;) {
        const Token token = reader.next();
        if (token == Token::End)
            return true;
        if (token == Token::Error)
            return false;
    }
}

} // namespace

bool readNexpose(QIODevice &device, const FindingSink &sink, QString *error,
                 const HostSink &hostListed)
{
    QString ignored;
    QString &message = error ? *error : ignored;
    // Which of the formats: the root element.
    QByteArray root;
    {
        xml::Reader reader(device);
        for (Token token; (token = reader.next()) != Token::StartElement;) {
            if (token == Token::End || token == Token::Error) {
                message = reader.errorString();
                return false;
            }
        }
        root = reader.name();
    }
    if (root != "NexposeReport" && root != "NeXposeSimpleXML" && root != "ContainerBlockElement") {
        message = QStringLiteral("Not a NeXpose report: its root element is <%1>, not "
                                 "<NexposeReport> or <NeXposeSimpleXML>")
                      .arg(QString::fromUtf8(root));
        return false;
    }
    if (device.isSequential() || !device.seek(0)) {
        message = QStringLiteral("The file could not be read again from its start: a NeXpose "
                                 "report is read twice");
        return false;
    }
    if (root == "NexposeReport") {
        Definitions definitions;
        // The newer CVSS version where a definition has both, as Nessus
        // findings take it unless the user chose version 2 for those.
        if (!readAllDefinitions(device, definitions, &message, NessusScoreSource::Newest))
            return false;
        if (!device.seek(0)) {
            message = QStringLiteral("The file could not be read again from its start: a "
                                     "NeXpose report is read twice");
            return false;
        }
        xml::Reader reader(device);
        if (!readNodes(reader, definitions, sink, hostListed)) {
            message = reader.errorString();
            return false;
        }
        return true;
    }
    xml::Reader reader(device);
    const bool ok = root == "NeXposeSimpleXML" ? readSimple(reader, sink, hostListed)
                                               : readThrough(reader);
    if (!ok)
        message = reader.errorString();
    return ok;
}

} // namespace import
