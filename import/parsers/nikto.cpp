// Nikto's reports: XML (niktoscan, with the scans of one run nested in a
// second niktoscan element since 2.1.6, directly below the root before) and
// JSON (one host object, or an array of them, each with its list of
// "vulnerabilities"). Both are read as a stream.
#include "import/parsers/nikto.h"

#include "import/evidence.h"
#include "import/parsers/jsonstream.h"
#include "import/parsers/xmlstream.h"
#include "import/references.h"
#include "richtext/richtext.h"

#include <QHash>
#include <QIODevice>
#include <QRegularExpression>

namespace import {

namespace {

using Json = nlohmann::json;

const QRegularExpression kCommaBeforeAddress(QStringLiteral("\\s*,\\s*(?=https?://)"));

// One item as either format writes it.
struct Item
{
    QString id;
    QString osvdb;
    QString method;
    QString uri;
    QString message;
    QString references;
};

// The message without the URI Nikto puts before it ("/admin/: Admin login
// page found."), and without the OSVDB identifier older versions put first.
QStringView messageTitle(const QString &message, const QString &uri)
{
    QStringView text = QStringView(message).trimmed();
    if (text.startsWith(u"OSVDB-")) {
        const qsizetype colon = text.indexOf(u": ");
        bool number = false;
        if (colon > 6)
            (void)text.sliced(6, colon - 6).toULongLong(&number);
        if (number)
            text = text.sliced(colon + 2).trimmed();
    }
    const QStringView path = QStringView(uri).trimmed();
    if (!path.isEmpty() && text.startsWith(path) && text.sliced(path.size()).startsWith(u':')) {
        text = text.sliced(path.size() + 1).trimmed();
    } else if (text.startsWith(u'/')) {
        // A URI other than the item's own (with its query, say): one word.
        const qsizetype colon = text.indexOf(u": ");
        if (colon > 0 && !text.first(colon).contains(u' '))
            text = text.sliced(colon + 2).trimmed();
    }
    return text;
}

// What one item id means in this file: the title and description its first
// item gave, which its later items share.
struct Check
{
    QString id;
    QString title;
    QString description;
};

// Turns items into findings, titled once per item id, and tells the host
// sink of every host scanned.
class Findings
{
public:
    Findings(const FindingSink &sink, const HostSink &hostListed)
        : m_sink(sink), m_hostListed(hostListed)
    {
    }

    // The host of the items that follow: its address (or name) and port,
    // told to the host sink unless it has been.
    void setHost(const QString &host, const QString &port, bool tell = true)
    {
        m_entry = host;
        if (!host.isEmpty() && !port.isEmpty())
            m_entry += QStringLiteral(" :") + port + QStringLiteral("/tcp");
        if (tell && !host.isEmpty() && m_hostListed)
            m_hostListed(host);
    }

    void take(const Item &item)
    {
        const QStringView title = messageTitle(item.message, item.uri);
        const Check &check = checkOf(item.id, title);
        Finding f;
        f.title = check.title;
        f.description = check.description;
        f.severity = QStringLiteral("Info");
        f.hosts = m_entry;
        f.scanner = QStringLiteral("nikto");
        f.scannerId = check.id;
        bool number = false;
        const qulonglong osvdb = item.osvdb.trimmed().toULongLong(&number);
        if (number && osvdb != 0)
            f.references = references::osvdb(QString::number(osvdb));
        // Addresses may come in one line, comma-separated.
        if (!item.references.trimmed().isEmpty()) {
            const QString more =
                QString(item.references).replace(kCommaBeforeAddress, QStringLiteral("\n"));
            f.references = richtext::referenceLines(
                f.references.isEmpty() ? more : f.references + QLatin1Char('\n') + more);
        }
        // Items of one id that say something else than the first: what
        // this one says, as Nikto printed it.
        f.evidence.append(
            {QString(), evidenceOf(item, title != check.title ? title : QStringView())});
        m_sink(f);
    }

private:
    // The same check finds the same URI on many hosts: the text of each
    // place is made once. An item with a message of its own has its own.
    QString evidenceOf(const Item &item, QStringView message)
    {
        if (message.isEmpty()) {
            const auto found = m_evidence.constFind(item.uri);
            if (found != m_evidence.cend() && found->method == item.method)
                return found->text;
        }
        EvidenceParts parts;
        parts.url = item.uri;
        parts.method = item.method;
        parts.output = message.toString();
        const QString text = evidenceDetail(parts);
        if (message.isEmpty()) {
            if (m_evidence.size() >= kEvidenceKept)
                m_evidence.clear();
            m_evidence.insert(item.uri, {item.method, text});
        }
        return text;
    }

    const Check &checkOf(const QString &id, QStringView title)
    {
        // Items of one id often follow each other.
        if (m_last && m_last->id == id)
            return *m_last;
        auto found = m_checks.constFind(id);
        if (found != m_checks.cend())
            return *(m_last = &*found);
        Check check;
        check.id = id;
        check.title = title.isEmpty() ? QStringLiteral("Nikto item %1").arg(id) : title.toString();
        check.description = richtext::fromPlainText(title.toString());
        // Nikto has a few thousand checks; a file naming more gets the rest
        // titled by their own messages.
        if (m_checks.size() >= kChecksKept)
            return m_spare = check;
        m_last = nullptr; // the insert may move the others
        return *m_checks.insert(id, check);
    }

    static constexpr qsizetype kChecksKept = 100000;
    static constexpr qsizetype kEvidenceKept = 20000;
    const FindingSink &m_sink;
    const HostSink &m_hostListed;
    QString m_entry;
    QHash<QString, Check> m_checks;
    const Check *m_last = nullptr;
    struct Place
    {
        QString method, text;
    };
    QHash<QString, Place> m_evidence; // by URI
    Check m_spare;
};

// --- XML --------------------------------------------------------------------

// The texts of an item's children, kept between items.
struct ItemTexts
{
    QByteArray description, uri, references;
};

// Reads the item the reader stands on up to its end, keeping the texts of
// the children that make the finding.
bool readItemTexts(xml::Reader &reader, ItemTexts &texts)
{
    texts.description.resize(0);
    texts.uri.resize(0);
    texts.references.resize(0);
    QByteArray *text = nullptr;
    for (int depth = 1; depth > 0;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement:
            // All text inside a child counts. Other children are read
            // through: skipping would make the tokenizer build them whole.
            if (++depth == 2)
                text = reader.hasName("description")  ? &texts.description
                       : reader.hasName("uri")        ? &texts.uri
                       : reader.hasName("references") ? &texts.references
                                                      : nullptr;
            break;
        case xml::Reader::Token::EndElement:
            if (--depth == 1)
                text = nullptr;
            break;
        case xml::Reader::Token::Text:
            if (text)
                text->append(reader.value());
            break;
        case xml::Reader::Token::Other:
            break;
        case xml::Reader::Token::End:
        case xml::Reader::Token::Error:
            return false;
        }
    }
    return true;
}

bool readXml(QIODevice &device, Findings &findings, QString *error)
{
    xml::Reader reader(device);
    ItemTexts texts;
    Item item;
    bool root = true;
    for (;;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement:
            if (root) {
                root = false;
                if (!reader.hasName("niktoscan")) {
                    *error = QStringLiteral("Not a Nikto report: the root element is <%1>, not "
                                            "<niktoscan>")
                                 .arg(QString::fromUtf8(reader.name()));
                    return false;
                }
            } else if (reader.hasName("scandetails")) {
                QString host = QString::fromUtf8(reader.attribute("targetip")).trimmed();
                if (host.isEmpty())
                    host = QString::fromUtf8(reader.attribute("targethostname")).trimmed();
                findings.setHost(host, QString::fromUtf8(reader.attribute("targetport")).trimmed());
            } else if (reader.hasName("item")) {
                item.id = QString::fromUtf8(reader.attributeView("id")).trimmed();
                item.osvdb = QString::fromUtf8(reader.attributeView("osvdbid"));
                item.method = QString::fromUtf8(reader.attributeView("method")).trimmed();
                if (!readItemTexts(reader, texts)) {
                    *error = reader.hasError() ? reader.errorString()
                                               : QStringLiteral("The file ends inside an item");
                    return false;
                }
                item.uri = QString::fromUtf8(texts.uri).trimmed();
                item.message = QString::fromUtf8(texts.description);
                item.references = QString::fromUtf8(texts.references);
                findings.take(item);
            }
            break;
        case xml::Reader::Token::End:
            return true;
        case xml::Reader::Token::Error:
            *error = reader.errorString();
            return false;
        default:
            break;
        }
    }
}

// --- JSON -------------------------------------------------------------------

// Nikto writes a host's address before its items. A file that does not is
// read twice: the first pass notes the address of each such host, the
// second reads its items.
class NiktoVisitor final : public json::Visitor
{
public:
    explicit NiktoVisitor(Findings &findings) : m_findings(findings) {}

    // Hosts whose items came before their address.
    bool needsSecondPass() const { return !m_late.isEmpty(); }
    void beginSecondPass()
    {
        m_secondPass = true;
        m_hostIndex = -1;
    }

    bool isRecord(const json::Path &path) override
    {
        // The items of a host not yet placed are read through unbuilt.
        return m_host.settled && path.size() == m_hostDepth + 2 && path.back() == "[]" &&
               path[m_hostDepth] == "vulnerabilities";
    }

    bool containerStart(const json::Path &path, bool array) override
    {
        if (path.empty()) {
            m_hostDepth = array ? 1 : 0; // one host object, or an array of them
            if (array)
                return true;
        }
        if (path.size() == m_hostDepth) {
            if (array)
                return notNikto();
            m_host = Host();
            ++m_hostIndex;
            return true;
        }
        if (path.size() == m_hostDepth + 1 && path.back() == "vulnerabilities") {
            m_host.vulnerabilities = true;
            if (m_secondPass) {
                const auto late = m_late.constFind(m_hostIndex);
                if (late != m_late.cend()) {
                    m_host.settled = true;
                    m_findings.setHost(late->name, late->port, false);
                }
            } else if (!m_host.name().isEmpty() && !m_host.port.isEmpty()) {
                m_host.settled = true;
                m_findings.setHost(m_host.name(), m_host.port);
            }
        }
        return true;
    }

    bool value(const json::Path &path, const Json &value) override
    {
        if (path.size() <= m_hostDepth)
            return notNikto();
        if (path.size() == m_hostDepth + 1) {
            const std::string &key = path.back();
            if (key == "ip")
                m_host.ip = json::text(value).trimmed();
            else if (key == "host")
                m_host.host = json::text(value).trimmed();
            else if (key == "port")
                m_host.port = json::text(value).trimmed();
        }
        return true;
    }

    bool record(Json &record) override
    {
        Item item;
        item.id = json::text(record, "id").trimmed();
        item.osvdb = json::text(record, "OSVDB");
        item.method = json::text(record, "method").trimmed();
        item.uri = json::text(record, "url").trimmed();
        item.message = json::text(record, "msg");
        item.references = json::texts(record, "references").join(QLatin1Char('\n'));
        m_findings.take(item);
        return true;
    }

    bool containerEnd(const json::Path &path, bool array) override
    {
        if (array || path.size() != m_hostDepth || m_secondPass)
            return true;
        // Nikto writes the list also when it is empty.
        if (!m_host.vulnerabilities) {
            fail(QStringLiteral("Not a Nikto report: the object ending on line %1 has no "
                                "\"vulnerabilities\" list")
                     .arg(line()));
            return false;
        }
        if (!m_host.settled) {
            m_findings.setHost(m_host.name(), m_host.port);
            m_late.insert(m_hostIndex, {m_host.name(), m_host.port});
        }
        return true;
    }

private:
    struct Host
    {
        QString host, ip, port;
        bool vulnerabilities = false;
        bool settled = false; // its address is known: its items are read
        const QString &name() const { return ip.isEmpty() ? host : ip; }
    };
    struct Address
    {
        QString name, port;
    };

    bool notNikto()
    {
        fail(QStringLiteral("Not a Nikto report: line %1 holds something other than a host "
                            "object")
                 .arg(line()));
        return false;
    }

    Findings &m_findings;
    size_t m_hostDepth = 0;
    Host m_host;
    qsizetype m_hostIndex = -1;
    bool m_secondPass = false;
    QHash<qsizetype, Address> m_late; // by the host's place in the file
};

} // namespace

bool readNikto(QIODevice &device, const FindingSink &sink, QString *error,
               const HostSink &hostListed)
{
    QString ignored;
    if (!error)
        error = &ignored;
    // XML or JSON: the first character that is no white space (after a
    // byte order mark) tells. Read from the start again after.
    char first = 0;
    bool bom = true;
    for (qint64 looked = 0; !first && looked < 1024 * 1024;) {
        char block[4096];
        const qint64 got = device.read(block, sizeof block);
        if (got < 0) {
            *error = QStringLiteral("The file could not be read: %1").arg(device.errorString());
            return false;
        }
        if (got == 0)
            break;
        qint64 at = 0;
        if (bom && looked == 0 && got >= 3 && QByteArrayView(block, 3) == "\xEF\xBB\xBF")
            at = 3;
        bom = false;
        for (; at < got; ++at) {
            if (!QByteArrayView(" \t\r\n").contains(block[at])) {
                first = block[at];
                break;
            }
        }
        looked += got;
    }
    if (!first) {
        *error = QStringLiteral("Not a Nikto report: the file is empty");
        return false;
    }
    if (!device.seek(0)) {
        *error = QStringLiteral("The file could not be read from its start again");
        return false;
    }
    Findings findings(sink, hostListed);
    if (first == '<')
        return readXml(device, findings, error);
    if (first == '{' || first == '[') {
        NiktoVisitor visitor(findings);
        if (!json::parse(device, visitor, error))
            return false;
        if (!visitor.needsSecondPass())
            return true;
        if (!device.seek(0)) {
            *error = QStringLiteral("The file could not be read from its start again");
            return false;
        }
        visitor.beginSecondPass();
        return json::parse(device, visitor, error);
    }
    *error = QStringLiteral("Not a Nikto report: neither XML nor JSON");
    return false;
}

} // namespace import
