// Nuclei's JSON output: one record per match, as JSON Lines (-jsonl) or one
// array (-json-export). Newer versions spell the keys with hyphens
// ("template-id", "matched-at"), older ones otherwise ("templateID",
// "matched", "matcher_name"): both are read.
#include "import/parsers/nuclei.h"

#include "import/evidence.h"
#include "import/parsers/jsonstream.h"
#include "import/ratings.h"
#include "import/references.h"
#include "richtext/richtext.h"

#include <QHash>

namespace import {

namespace {

using Json = nlohmann::json;

// The member under its newer name, else under the older one.
const Json &either(const Json &object, const char *key, const char *older)
{
    const Json &value = json::member(object, key);
    // A newer key that is absent or holds null falls back to the older key.
    return value.is_null() ? json::member(object, older) : value;
}

QString eitherText(const Json &object, const char *key, const char *older)
{
    return json::text(either(object, key, older));
}

// "unknown", or any other word: no rating.
QString ratingOf(const QString &severity)
{
    return ratingWord(severity);
}

// The port a scheme means when an address names none.
QString defaultPort(const QString &scheme)
{
    static const QHash<QString, QString> ports{
        {QStringLiteral("http"), QStringLiteral("80")},
        {QStringLiteral("https"), QStringLiteral("443")},
        {QStringLiteral("ws"), QStringLiteral("80")},
        {QStringLiteral("wss"), QStringLiteral("443")},
        {QStringLiteral("ftp"), QStringLiteral("21")},
        {QStringLiteral("ssh"), QStringLiteral("22")},
        {QStringLiteral("telnet"), QStringLiteral("23")},
        {QStringLiteral("smtp"), QStringLiteral("25")},
        {QStringLiteral("dns"), QStringLiteral("53")},
        {QStringLiteral("ldap"), QStringLiteral("389")},
        {QStringLiteral("ldaps"), QStringLiteral("636")},
    };
    // Matched without regard to case, so "HTTPS" gives "443"; a scheme not in the table gives an
    // empty port.
    return ports.value(scheme.toLower());
}

// A TCP or UDP port number as text, or empty.
QString portNumber(QStringView text)
{
    bool number = false;
    const int value = text.trimmed().toInt(&number);
    // Only 1 to 65535 count: " 8443 " gives "8443" and "080" gives "80", while "0", "65536" or
    // "abc" give an empty string.
    return number && value > 0 && value < 65536 ? QString::number(value) : QString();
}

// The host and port an address names: "https://a.example:8443/x",
// "a.example:22", "[::1]:80", "a.example". The port is the scheme's default
// when the address has a scheme and no port.
struct Place
{
    QString host;
    QString port;
};

Place placeOf(const QString &address)
{
    Place place;
    QStringView rest = QStringView(address).trimmed();
    QString scheme;
    // schemeEnd must be above zero, so "://x" is not taken to have a scheme.
    const qsizetype schemeEnd = rest.indexOf(u"://");
    if (schemeEnd > 0) {
        scheme = rest.first(schemeEnd).toString();
        rest = rest.sliced(schemeEnd + 3);
    }
    qsizetype end = 0;
    // The authority ends at the first path, query or fragment mark; with none, the whole rest is
    // the authority.
    while (end < rest.size() && rest.at(end) != u'/' && rest.at(end) != u'?' &&
           rest.at(end) != u'#')
        ++end;
    QStringView authority = rest.first(end);
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.sliced(at + 1);
    QStringView port;
    // Trace "[::1]:80": close is 4 and the text after it is ":80", so the port is "80" and the
    // host is "::1". Without a closing bracket, the authority is kept whole and no port is read.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close > 0) {
            if (authority.sliced(close + 1).startsWith(u':'))
                port = authority.sliced(close + 2);
            authority = authority.sliced(1, close - 1);
        }
    } else if (const qsizetype colon = authority.lastIndexOf(u':');
               colon >= 0 && authority.indexOf(u':') == colon) {
        port = authority.sliced(colon + 1);
        authority = authority.first(colon);
    }
    place.host = authority.toString();
    place.port = portNumber(port);
    if (place.port.isEmpty() && !scheme.isEmpty())
        place.port = defaultPort(scheme);
    return place;
}

// References of the template: its own list (an array, or one text of lines,
// some written "- https://..."), then its CVE and CWE identifiers.
QString referencesOf(const Json &info)
{
    QStringList lines;
    for (const QString &entry : json::texts(info, "reference")) {
        for (QString line : entry.split(QLatin1Char('\n'))) {
            line = line.trimmed();
            if (line.startsWith(QLatin1String("- ")))
                line = line.sliced(2).trimmed();
            lines << line;
        }
    }
    const Json &classification = json::member(info, "classification");
    for (const QString &cve : json::texts(classification, "cve-id")) {
        // Identifiers are upper-cased, and each one adds two reference lines.
        const QString id = cve.trimmed().toUpper();
        if (!id.isEmpty())
            lines << references::cveEntry(id) << references::cveDetails(id);
    }
    for (const QString &cwe : json::texts(classification, "cwe-id")) {
        QString number = cwe.trimmed();
        if (number.startsWith(QLatin1String("cwe-"), Qt::CaseInsensitive))
            number = number.sliced(4);
        if (!number.isEmpty())
            lines << references::cweDefinition(number);
    }
    // The order is the template's own references, then CVEs, then CWEs.
    return richtext::referenceLines(lines.join(QLatin1Char('\n')));
}

// The texts of a template made formatted text once: every match of it in a
// file carries the same ones.
struct TemplateTexts
{
    // The raw texts are kept so that a later record with the same id can be checked against them
    // before the formatted texts are reused.
    std::string description, remediation, impact;
    QString references;
    QString formattedDescription, formattedRemediation, formattedImpact;
};

class NucleiVisitor final : public json::Visitor
{
public:
    NucleiVisitor(const FindingSink &sink, const HostSink &hostListed)
        : m_sink(sink), m_hostListed(hostListed)
    {
    }

    bool isRecord(const json::Path &path) override
    {
        // A record is either the whole top-level value (one object per JSON line) or an element of
        // a top-level array.
        return path.empty() || (path.size() == 1 && path.front() == "[]");
    }

    bool containerStart(const json::Path &path, bool array) override
    {
        // Only the whole file may be an array (of records).
        if (array && path.empty())
            return true;
        // Any other container reported here ends the parse, and the message names its line.
        return notNuclei();
    }

    // A bare value reported outside a record likewise ends the parse.
    bool value(const json::Path &, const Json &) override { return notNuclei(); }

    bool record(Json &record) override
    {
        const QString id = eitherText(record, "template-id", "templateID");
        const Json &info = json::member(record, "info");
        // A record that lacks either one fails with its line number, and false is returned.
        if (id.isEmpty() || !info.is_object()) {
            fail(QStringLiteral("Not Nuclei output: the record ending on line %1 has no "
                                "template-id and info")
                     .arg(line()));
            return false;
        }
        take(record, id, info);
        return true;
    }

private:
    bool notNuclei()
    {
        fail(QStringLiteral("Not Nuclei output: line %1 holds something other than an "
                            "object per finding")
                 .arg(line()));
        return false;
    }

    const TemplateTexts &textsOf(const QString &id, const Json &info)
    {
        const auto rawText = [&info](const char *key) -> std::string {
            const Json &value = json::member(info, key);
            return value.is_string() ? value.get<std::string>() : std::string();
        };
        const auto same = [&info](const char *key, const std::string &kept) {
            const Json &value = json::member(info, key);
            // A missing or non-string value matches only an empty kept text, which is what rawText
            // stores for it.
            return value.is_string() ? value.get_ref<const std::string &>() == kept : kept.empty();
        };
        auto found = m_texts.find(id);
        // The entry is reused only when description, remediation and impact are unchanged; any
        // difference rebuilds all four texts and overwrites the entry.
        if (found != m_texts.end() && same("description", found->description) &&
            same("remediation", found->remediation) && same("impact", found->impact))
            return *found;
        TemplateTexts texts;
        texts.description = rawText("description");
        texts.remediation = rawText("remediation");
        texts.impact = rawText("impact");
        texts.references = referencesOf(info);
        const auto formatted = [](const std::string &raw) {
            return raw.empty() ? QString()
                               : richtext::fromScannerText(
                                     QString::fromUtf8(raw.data(), qsizetype(raw.size())));
        };
        texts.formattedDescription = formatted(texts.description);
        texts.formattedRemediation = formatted(texts.remediation);
        texts.formattedImpact = formatted(texts.impact);
        // The templates of one scan are a few thousand at most; a file that
        // names more gets the rest made anew each time.
        if (found != m_texts.end())
            *found = std::move(texts);
        else if (m_texts.size() < kTemplatesKept)
            found = m_texts.insert(id, std::move(texts));
        else
            return m_spare = std::move(texts);
        // The reference points into m_texts or m_spare and stays usable only until the next call,
        // which may grow the table or overwrite m_spare; take copies from it at once.
        return *found;
    }

    void take(const Json &record, const QString &id, const Json &info)
    {
        // Lower-cased once, because "dns" selects port 53 and the /udp suffix below.
        const QString type = json::text(record, "type").toLower();
        const QString matchedAt = eitherText(record, "matched-at", "matched");
        // The host: its address, else the name the target was given as.
        const Place target = placeOf(json::text(record, "host"));
        QString host = json::text(record, "ip").trimmed();
        if (host.isEmpty())
            host = target.host;
        // The host is chosen in this order: the record's ip, the host of its target, then the host
        // of its matched-at address. With none of these, the record is dropped before any host is
        // listed.
        const Place matched = placeOf(matchedAt);
        if (host.isEmpty())
            host = matched.host;
        if (host.isEmpty())
            return;
        // hostListed is called only when the host differs from the last one listed, so a run of
        // records for one host lists it once; a host that returns after another is listed again.
        if (m_listed.isEmpty() || m_listed != host) {
            m_listed = host;
            if (m_hostListed)
                m_hostListed(host);
        }
        // With -matcher-status Nuclei writes the templates that did not
        // match as well: their host was scanned, nothing was found.
        if (const Json &status = either(record, "matcher-status", "matcher_status");
            status.is_boolean() && !status.get<bool>())
            return;

        QString port = matched.port;
        if (port.isEmpty())
            port = portNumber(json::text(record, "port"));
        if (port.isEmpty() && type == u"dns")
            port = QStringLiteral("53");
        if (port.isEmpty())
            port = target.port;

        Finding f;
        // An empty or blank name falls back to the template id.
        f.title = json::text(info, "name").trimmed();
        if (f.title.isEmpty())
            f.title = id;
        f.rating = json::text(info, "severity");
        f.severity = ratingOf(f.rating);
        const Json &classification = json::member(info, "classification");
        f.score = json::text(classification, "cvss-score").trimmed();
        f.vector = json::text(classification, "cvss-metrics").trimmed();
        // Matches of one template share their formatted texts through textsOf instead of
        // formatting them again for each record.
        const TemplateTexts &texts = textsOf(id, info);
        f.description = texts.formattedDescription;
        f.recommendation = texts.formattedRemediation;
        f.impact = texts.formattedImpact;
        f.references = texts.references;
        // Without any port the hosts field is the bare host; dns records are marked /udp and all
        // other records /tcp.
        f.hosts = port.isEmpty()
                      ? host
                      : host + QStringLiteral(" :") + port +
                            (type == u"dns" ? QStringLiteral("/udp") : QStringLiteral("/tcp"));
        f.scanner = QStringLiteral("nuclei");
        f.scannerId = id;

        EvidenceParts parts;
        parts.url = matchedAt;
        parts.matcher = eitherText(record, "matcher-name", "matcher_name");
        // The hyphenated key is used when present, otherwise the underscore one.
        const char *extracted =
            record.contains("extracted-results") ? "extracted-results" : "extracted_results";
        parts.evidence = json::texts(record, extracted).join(QLatin1Char('\n'));
        parts.output = eitherText(record, "curl-command", "curl_command");
        const Json &request = json::member(record, "request");
        const Json &response = json::member(record, "response");
        // An exchange is added only when the request or the response is a string; a side that is
        // not a string becomes an empty text.
        if (request.is_string() || response.is_string()) {
            const auto message = [](const Json &value) {
                if (!value.is_string())
                    return QString();
                const std::string &bytes = value.get_ref<const std::string &>();
                return messageText(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                   qint64(bytes.size()));
            };
            parts.exchanges.append({message(request), message(response)});
        }
        const QString detail = evidenceDetail(parts);
        // Evidence is attached only when evidenceDetail returns something.
        if (!detail.isEmpty())
            f.evidence.append({QString(), detail});
        m_sink(f);
    }

    // Cap on cached templates; ids beyond it get their texts rebuilt into m_spare on every record.
    static constexpr qsizetype kTemplatesKept = 20000;
    // Both callbacks are held by reference, so the ones passed in must outlive the visitor, as
    // they do within readNuclei. m_hostListed may be empty and is checked before each call.
    const FindingSink &m_sink;
    const HostSink &m_hostListed;
    QHash<QString, TemplateTexts> m_texts;
    TemplateTexts m_spare;
    QString m_listed; // the host told last: records of one host come together
};

} // namespace

bool readNuclei(QIODevice &device, const FindingSink &sink, QString *error,
                const HostSink &hostListed)
{
    // The visitor lives only for this parse, so its caches start empty for each file.
    NucleiVisitor visitor(sink, hostListed);
    return json::parse(device, visitor, error);
}

} // namespace import
