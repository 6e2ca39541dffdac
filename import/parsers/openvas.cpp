// Greenbone/OpenVAS XML reports. A report lists its results one after the
// other, each with the NVT that found it, so one pass reads the file: every
// result is read as a small tree and handed on as a finding, and the texts
// of an NVT are made once for all its results.
#include "import/parsers/openvas.h"

#include "import/evidence.h"
#include "import/parsers/xmlstream.h"
#include "import/ratings.h"
#include "import/references.h"
#include "richtext/richtext.h"

#include <QHash>
#include <QSet>

#include <cstring>

namespace import {

namespace {

// Whether a line (its indentation taken off) starts a list item.
bool startsItem(QStringView line)
{
    if (line.startsWith(QLatin1String("- ")) || line.startsWith(QLatin1String("* ")))
        return true;
    qsizetype digits = 0;
    while (digits < line.size() && line.at(digits).isDigit())
        ++digits;
    return digits > 0 && digits + 1 < line.size() &&
           (line.at(digits) == QLatin1Char('.') || line.at(digits) == QLatin1Char(')')) &&
           line.at(digits + 1) == QLatin1Char(' ');
}

// A tag's text as Greenbone writes it: its first line follows "name=", and
// the lines after it are indented by two spaces. A line at that indentation
// continues the line before it (Greenbone breaks its lines anywhere), unless
// a blank line or a list item ("  - x") starts there; the indentation is
// taken off. A text without the indentation is left as it is.
QString joinedContinuationLines(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    qsizetype common = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        qsizetype indent = 0;
        while (indent < line.size() && line.at(indent) == QLatin1Char(' '))
            ++indent;
        if (indent == line.size())
            continue; // blank
        common = common < 0 ? indent : qMin(common, indent);
    }
    if (common <= 0)
        return text;
    QString out = lines.first().trimmed();
    bool previousBlank = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString line = lines.at(i).mid(qMin(common, lines.at(i).size()));
        const QString content = line.trimmed();
        if (content.isEmpty()) {
            out += QLatin1Char('\n');
            previousBlank = true;
            continue;
        }
        const bool continues = !previousBlank && !line.startsWith(QLatin1Char(' ')) &&
                               !startsItem(line) && !out.endsWith(QLatin1Char(':'));
        out += continues ? QStringLiteral(" ") : QStringLiteral("\n");
        out += continues ? content : line;
        previousBlank = false;
    }
    return out;
}

// A Greenbone text (hard-wrapped plain text, now and then HTML) as formatted text.
QString formattedText(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (richtext::looksLikeHtml(trimmed))
        return richtext::fromScannerText(trimmed);
    return richtext::fromPlainText(richtext::joinWrappedLines(joinedContinuationLines(trimmed)));
}

bool isTagKeyChar(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
           (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('_');
}

// The value of `key` in an NVT's tags, "summary=...|insight=...|...". A value
// may hold a '|' of its own: only one followed by a key and '=' starts the
// next tag.
QString tagValue(const QString &tags, QLatin1StringView key)
{
    auto startsTag = [&tags](qsizetype at) {
        qsizetype i = at;
        while (i < tags.size() && isTagKeyChar(tags.at(i)))
            ++i;
        return i > at && i < tags.size() && tags.at(i) == QLatin1Char('=');
    };
    for (qsizetype at = 0; at < tags.size();) {
        if (QStringView(tags).mid(at, key.size()) == key && at + key.size() < tags.size() &&
            tags.at(at + key.size()) == QLatin1Char('=')) {
            const qsizetype from = at + key.size() + 1;
            qsizetype to = from;
            for (;;) {
                to = tags.indexOf(QLatin1Char('|'), to);
                if (to < 0 || startsTag(to + 1))
                    break;
                ++to;
            }
            return tags.mid(from, to < 0 ? -1 : to - from);
        }
        // On to the next tag.
        qsizetype next = at;
        for (;;) {
            next = tags.indexOf(QLatin1Char('|'), next);
            if (next < 0 || startsTag(next + 1))
                break;
            ++next;
        }
        if (next < 0)
            break;
        at = next + 1;
    }
    return {};
}

// The text directly inside an element, without its child elements' text
// (a result's host is "10.0.0.5<asset/><hostname>web</hostname>").
QString ownText(const xml::Node &element)
{
    QString text;
    for (xml::Node child = element.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (!child.isElement())
            text += child.text();
    }
    return text.trimmed();
}

QString childText(const xml::Node &element, const char *name)
{
    return element.firstChildElement(name).text().trimmed();
}

// The place of a result on its host: "general/tcp" (and every general/...)
// is the host itself, "http (80/tcp)" is 80/tcp.
QString placeOf(const QString &port)
{
    const QString p = port.trimmed();
    if (p.isEmpty() || p.startsWith(QLatin1String("general/")))
        return {};
    const qsizetype open = p.lastIndexOf(QLatin1Char('('));
    if (open >= 0 && p.endsWith(QLatin1Char(')')))
        return p.mid(open + 1, p.size() - open - 2).trimmed();
    return p;
}

// The rating of a result's threat; empty for a word that is none.
QString threatRating(const QString &threat)
{
    if (threat.compare(QLatin1String("Log"), Qt::CaseInsensitive) == 0 ||
        threat.compare(QLatin1String("Debug"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Info");
    return ratingWord(threat);
}

bool isFalsePositiveThreat(const QString &threat)
{
    return threat.compare(QLatin1String("False Positive"), Qt::CaseInsensitive) == 0;
}

bool isFalsePositiveSeverity(const QString &severity)
{
    bool ok = false;
    const double value = severity.toDouble(&ok);
    return ok && value == -1.0;
}

// The rating Greenbone gives a score when a result names no threat.
QString scoreRating(const QString &score, const QString &vector)
{
    const QString onScale = ratingOnScale(score, vector);
    if (!onScale.isEmpty())
        return onScale;
    bool ok = false;
    const double value = score.toDouble(&ok);
    if (!ok || value <= 0)
        return QStringLiteral("Info");
    if (value >= 7)
        return QStringLiteral("High");
    if (value >= 4)
        return QStringLiteral("Medium");
    return QStringLiteral("Low");
}

// Whether a result's overrides hold an active one that makes it a false
// positive.
bool overriddenAsFalsePositive(const xml::Node &overrides)
{
    for (xml::Node o = overrides.firstChildElement("override"); !o.isNull();
         o = o.nextSiblingElement("override")) {
        if (childText(o, "active") == QLatin1String("0"))
            continue;
        if (isFalsePositiveThreat(childText(o, "new_threat")) ||
            isFalsePositiveSeverity(childText(o, "new_severity")))
            return true;
    }
    return false;
}

// The references of an NVT, one per line: its refs (current reports), or
// the cve, xref and cert elements of older ones.
QString nvtReferences(const xml::Node &nvt)
{
    QStringList lines;
    QSet<QString> seen;
    auto add = [&](const QString &line) {
        if (!line.isEmpty() && !seen.contains(line)) {
            seen.insert(line);
            lines << line;
        }
    };
    auto addCve = [&](const QString &id) {
        add(references::cveEntry(id));
        add(references::cveDetails(id));
    };
    const xml::Node refs = nvt.firstChildElement("refs");
    for (xml::Node ref = refs.firstChildElement("ref"); !ref.isNull();
         ref = ref.nextSiblingElement("ref")) {
        const QString type = ref.attribute("type").trimmed().toLower();
        const QString id = ref.attribute("id").trimmed();
        if (id.isEmpty())
            continue;
        if (type == QLatin1String("cve") || type == QLatin1String("cve_id"))
            addCve(id);
        else if (type == QLatin1String("url"))
            add(id);
        else if (type.contains(QLatin1String("cert")))
            add(id);
    }
    for (const QString &part : childText(nvt, "cve").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString id = part.trimmed();
        if (id.startsWith(QLatin1String("CVE-"), Qt::CaseInsensitive))
            addCve(id);
    }
    for (const QString &part : childText(nvt, "xref").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString entry = part.trimmed();
        if (entry.startsWith(QLatin1String("URL:"), Qt::CaseInsensitive))
            add(entry.mid(4).trimmed());
    }
    const xml::Node cert = nvt.firstChildElement("cert");
    for (xml::Node ref = cert.firstChildElement("cert_ref"); !ref.isNull();
         ref = ref.nextSiblingElement("cert_ref"))
        add(ref.attribute("id").trimmed());
    return lines.join(QLatin1Char('\n'));
}

// The vector of an NVT: from its severities (current reports), else its
// cvss_base_vector tag.
QString nvtVector(const xml::Node &nvt, const QString &tags)
{
    const xml::Node severities = nvt.firstChildElement("severities");
    for (xml::Node s = severities.firstChildElement("severity"); !s.isNull();
         s = s.nextSiblingElement("severity")) {
        const QString value = childText(s, "value");
        if (!value.isEmpty())
            return value;
    }
    return tagValue(tags, QLatin1StringView("cvss_base_vector")).trimmed();
}

// What every result of one NVT shares.
struct NvtTexts
{
    QString title;
    QString description;
    QString impact;
    QString recommendation;
    QString references;
    QString vector;
    QString baseScore;
};

NvtTexts nvtTexts(const xml::Node &nvt)
{
    NvtTexts t;
    t.title = childText(nvt, "name");
    const QString tags = nvt.firstChildElement("tags").text();
    const QString summary = formattedText(tagValue(tags, QLatin1StringView("summary")));
    const QString insight = formattedText(tagValue(tags, QLatin1StringView("insight")));
    t.description = summary;
    if (!summary.isEmpty() && !insight.isEmpty())
        t.description += QStringLiteral("\n\n");
    t.description += insight;
    t.impact = formattedText(tagValue(tags, QLatin1StringView("impact")));
    QString solution = childText(nvt, "solution");
    if (solution.isEmpty())
        solution = tagValue(tags, QLatin1StringView("solution"));
    t.recommendation = formattedText(solution);
    t.references = nvtReferences(nvt);
    t.vector = nvtVector(nvt, tags);
    t.baseScore = childText(nvt, "cvss_base");
    return t;
}

// The texts of the NVTs met so far, by OID: the results of an NVT met before
// step over its element unread. A report has a few hundred NVTs at most; a
// file with more than the cache holds makes it start again, so that its
// memory stays bounded.
class NvtCache
{
public:
    const NvtTexts *find(QByteArrayView oid) const
    {
        const auto found = m_texts.constFind(QByteArray::fromRawData(oid.data(), oid.size()));
        return found == m_texts.cend() ? nullptr : &found.value();
    }
    const NvtTexts &insert(const QByteArray &oid, NvtTexts texts)
    {
        if (m_texts.size() >= kMaxEntries)
            m_texts.clear();
        return m_texts.insert(oid, std::move(texts)).value();
    }

private:
    static constexpr qsizetype kMaxEntries = 4096;
    QHash<QByteArray, NvtTexts> m_texts;
};

QString trimmedText(const QByteArray &text)
{
    return QString::fromUtf8(text).trimmed();
}

// Reads the result the reader stands on, up to its end, into `f`. Only the
// children a finding is made of are read; an NVT met before is skipped.
bool readResult(xml::Reader &reader, NvtCache &cache, xml::Tree &tree, Finding &f)
{
    QByteArray text;
    QString name, host, port, threat, output;
    QByteArray oid;
    NvtTexts uncached;
    const NvtTexts *texts = nullptr;
    bool overridden = false;
    for (;;) {
        const xml::Reader::Token token = reader.next();
        if (token == xml::Reader::Token::EndElement)
            break;
        if (token == xml::Reader::Token::End || token == xml::Reader::Token::Error)
            return false;
        if (token != xml::Reader::Token::StartElement)
            continue;
        bool ok = true;
        if (reader.hasName("nvt")) {
            oid = reader.attribute("oid").trimmed();
            texts = oid.isEmpty() ? nullptr : cache.find(oid);
            if (texts) {
                ok = reader.skipElement();
            } else if ((ok = reader.readElement(tree))) {
                NvtTexts made = nvtTexts(xml::Node(&tree, 0));
                if (oid.isEmpty()) {
                    uncached = std::move(made);
                    texts = &uncached;
                } else {
                    texts = &cache.insert(oid, std::move(made));
                }
            }
        } else if (reader.hasName("host")) {
            // "10.0.0.5<asset/><hostname>web</hostname>": the address alone.
            ok = reader.elementText(text, true);
            host = trimmedText(text);
        } else if (reader.hasName("port")) {
            ok = reader.elementText(text);
            port = trimmedText(text);
        } else if (reader.hasName("threat")) {
            ok = reader.elementText(text);
            threat = trimmedText(text);
        } else if (reader.hasName("severity")) {
            ok = reader.elementText(text);
            f.score = trimmedText(text);
        } else if (reader.hasName("name")) {
            ok = reader.elementText(text);
            name = trimmedText(text);
        } else if (reader.hasName("description")) {
            ok = reader.elementText(text);
            output = QString::fromUtf8(text);
        } else if (reader.hasName("overrides")) {
            if ((ok = reader.readElement(tree)))
                overridden = overriddenAsFalsePositive(xml::Node(&tree, 0));
        } else {
            ok = reader.skipElement();
        }
        if (!ok)
            return false;
    }

    if (texts) {
        f.title = texts->title;
        f.description = texts->description;
        f.impact = texts->impact;
        f.recommendation = texts->recommendation;
        f.references = texts->references;
        f.vector = texts->vector;
        if (f.score.isEmpty())
            f.score = texts->baseScore;
    }
    f.scannerId = QString::fromUtf8(oid);
    if (f.title.isEmpty())
        f.title = name.isEmpty() ? f.scannerId : name;
    f.rating = threat;
    f.severity = threatRating(threat);
    if (f.severity.isEmpty())
        f.severity = scoreRating(f.score, f.vector);
    f.falsePositive = isFalsePositiveThreat(threat) || isFalsePositiveSeverity(f.score) || overridden;
    const QString place = placeOf(port);
    f.hosts = place.isEmpty() ? host : host + QStringLiteral(" :") + place;
    if (!output.trimmed().isEmpty()) {
        EvidenceParts parts;
        parts.output = output;
        f.evidence << EvidenceItem{QString(), evidenceDetail(parts)};
    }
    f.scanner = QStringLiteral("openvas");
    return true;
}

} // namespace

bool readOpenVas(QIODevice &device, const FindingSink &sink, QString *error,
                 const HostSink &hostListed)
{
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    xml::Reader reader(device);
    xml::Tree tree;
    NvtCache cache;
    // Depths of the report elements open around the reader: a host element
    // directly inside one lists a host the scan covered.
    QList<int> reportDepths;
    QString lastHost;
    auto listHost = [&](const QString &host) {
        if (hostListed && !host.isEmpty() && host != lastHost)
            hostListed(host);
        lastHost = host;
    };
    for (;;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement: {
            const int depth = reader.depth();
            if (depth == 1) {
                // A report, a GMP response around one, or a single result.
                if (reader.hasName("get_reports_response")) {
                    const QByteArray status = reader.attribute("status");
                    if (!status.isEmpty() && !status.startsWith('2'))
                        return fail(QStringLiteral("The file is a Greenbone error response: %1 %2")
                                        .arg(QString::fromUtf8(status),
                                             QString::fromUtf8(reader.attribute("status_text"))));
                } else if (!reader.hasName("report") && !reader.hasName("result")) {
                    return fail(QStringLiteral("The file is no Greenbone/OpenVAS report: its root "
                                               "element is %1, not report or get_reports_response")
                                    .arg(QString::fromUtf8(reader.name())));
                }
            }
            if (reader.hasName("result")) {
                Finding finding;
                if (!readResult(reader, cache, tree, finding))
                    return fail(reader.errorString());
                const qsizetype space = finding.hosts.indexOf(QLatin1Char(' '));
                listHost(space < 0 ? finding.hosts : finding.hosts.left(space));
                sink(finding);
            } else if (reader.hasName("report")) {
                reportDepths << depth;
            } else if (!reportDepths.isEmpty() && depth == reportDepths.last() + 1 &&
                       reader.hasName("host")) {
                if (!reader.readElement(tree, [](const char *name) {
                        return std::strcmp(name, "ip") == 0;
                    }))
                    return fail(reader.errorString());
                const xml::Node host(&tree, 0);
                const xml::Node ip = host.firstChildElement("ip");
                listHost(ip.isNull() ? ownText(host) : ip.text().trimmed());
            }
            break;
        }
        case xml::Reader::Token::EndElement:
            if (!reportDepths.isEmpty() && reader.depth() == reportDepths.last())
                reportDepths.removeLast();
            break;
        case xml::Reader::Token::End:
            return true;
        case xml::Reader::Token::Error:
            return fail(reader.errorString());
        default:
            break;
        }
    }
}

} // namespace import
