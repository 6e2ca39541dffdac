// Nessus v2 (.nessus) import. The report is read as a stream, so a scan of
// hundreds of megabytes never sits in memory as a document.
#include "import/parsers/nessusv2.h"
#include "import/parsers/xmlstream.h"

#include "import/evidence.h"
#include "import/ratings.h"
#include "import/references.h"
#include "richtext/richtext.h"
#include "import/staging.h"
#include "base/logging.h"

#include <QFile>
#include <QLoggingCategory>
#include <QHash>

#include <deque>

namespace import {

const QStringList &nessusSkipList()
{
    static const QStringList list{
        QStringLiteral("Traceroute Information"),
        QStringLiteral("Nessus Scan Information"),
        QStringLiteral("Nessus SYN scanner"),
        QStringLiteral("ICMP Timestamp Request Remote Date Disclosure"),
        QStringLiteral("SSL Certificate Information"),
        QStringLiteral("OS Identification Failed"),
        QStringLiteral("OpenSSL Detection"),
        QStringLiteral("SSL / TLS Versions Supported"),
        QStringLiteral("Server Detection"),
        QStringLiteral("Device Type"),
        QStringLiteral("Common Platform Enumeration (CPE)"),
        QStringLiteral("OS Identification"),
        QStringLiteral("HyperText Transfer Protocol (HTTP) Information"),
        QStringLiteral("TCP/IP Timestamps Supported"),
        QStringLiteral("Open Port Re-check"),
        QStringLiteral("Host Fully Qualified Domain Name (FQDN) Resolution"),
        QStringLiteral("Nessus UDP scanner"),
        QStringLiteral("Inconsistent Hostname and IP Address"),
        QStringLiteral("HTTP Server Type and Version"),
        QStringLiteral("Nessus TCP scanner"),
        QStringLiteral("Service Detection"),
    };
    return list;
}

bool isSkippedNessusTitle(const QString &title)
{
    for (const QString &text : nessusSkipList()) {
        if (title.contains(text, Qt::CaseSensitive))
            return true;
    }
    return false;
}

namespace {

// The addresses of see_also, one per line. Nessus lists them a line each or,
// from tenable.io, as a JSON array ["https://a","http://b"].
QString seeAlso(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return text;
    QStringList lines;
    for (QString part : trimmed.mid(1, trimmed.size() - 2).split(QLatin1Char(','))) {
        part = part.trimmed();
        if (part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"')))
            part = part.mid(1, part.size() - 2);
        if (!part.isEmpty())
            lines << part;
    }
    return lines.join(QLatin1Char('\n'));
}

void applyChild(Finding &f, const QStringView name, const QString &t)
{
    const QChar nl = QLatin1Char('\n');
    if (name == u"description")
        f.description = t;
    if (name == u"synopsis")
        f.description += nl + t;
    if (name == u"vuln_publication_date")
        f.description += QStringLiteral("\n\nVulnerability Publication Date: ") + t;
    if (name == u"solution")
        f.recommendation = t;
    if (name == u"patch_publication_date")
        f.recommendation += QStringLiteral("\n\nPatch Publication Date: ") + t;
    if (name == u"plugin_output")
        f.additionalInfo = t;
    if (name == u"risk_factor")
        f.severity = t;
    if (name == u"cvss_base_score")
        f.score = t;
    if (name == u"cvss_vector")
        f.vector = t;
    if (name == u"see_also")
        f.references += nl + seeAlso(t);
    if (name == u"bid")
        f.references += nl + references::bugtraq(t);
    if (name == u"cve")
        f.references += nl + references::cveEntry(t) + nl + references::cveDetails(t);
    if (name == u"osvdb")
        f.references += nl + references::osvdb(t);
    if (name == u"owasp")
        f.references += nl + references::owaspTestingGuide() + QStringLiteral(" (") + t +
                        QLatin1Char(')');
    if (name == u"cwe")
        f.references += nl + references::cweDefinition(t);
    if (name == u"cisco-sa")
        f.references += nl + references::ciscoAdvisory(t);
    if (name == u"cisco-bug-id")
        f.references += nl + references::ciscoBug(t);
    if (name == u"iava")
        f.references += QStringLiteral("\nIAVA:") + t;
    if (name == u"cert")
        f.references += nl + references::cert(t);
    if (name == u"edb-id")
        f.references += nl + references::exploit(t + QLatin1Char('/'));
}

// What the reader has learned about one plugin title during a parse, so that
// the hundreds of items sharing it cost one lookup and no copy of the title.
struct TitleInfo
{
    QString title;
    bool skipped = false;
    bool textsKnown = false; // the caller said once that it has the texts
};

// Titles met so far, found by the attribute's bytes without making a string.
class TitleCache
{
public:
    TitleInfo &find(QByteArrayView title)
    {
        // Looked up by the bytes where they stand; copied once, when new.
        const auto found =
            m_byText.constFind(QByteArray::fromRawData(title.data(), title.size()));
        if (found != m_byText.cend())
            return m_titles[size_t(*found)];
        TitleInfo info;
        info.title = QString::fromUtf8(title);
        info.skipped = isSkippedNessusTitle(info.title);
        m_byText.insert(title.toByteArray(), qsizetype(m_titles.size()));
        m_titles.push_back(std::move(info));
        return m_titles.back();
    }

private:
    std::deque<TitleInfo> m_titles; // stable addresses while it grows
    QHash<QByteArray, qsizetype> m_byText;
};

// Reads one ReportItem, the reader standing on its start tag, up to its end.
// `hostPrefix` is the host name followed by " :". False on a reading error.
bool readItem(xml::Reader &reader, const QString &hostPrefix, TitleCache &titles,
              const FindingSink &sink, const std::function<bool(const QString &)> &wantsTexts,
              NessusScoreSource scoreSource)
{
    TitleInfo *info = nullptr;
    Finding finding;
    NessusScores scores;
    const QByteArrayView titleText = reader.attributeView("pluginName");
    if (!titleText.isEmpty())
        info = &titles.find(titleText);
    if (!info || info->skipped)
        return reader.skipElement();

    // Port 0 is the host itself: the entry is the host alone.
    const QByteArrayView port = reader.attributeView("port");
    if (port == QByteArrayView("0")) {
        finding.hosts = hostPrefix.chopped(2);
    } else {
        finding.hosts.reserve(hostPrefix.size() + 16);
        finding.hosts.append(hostPrefix);
        finding.hosts.append(QString::fromUtf8(port));
        finding.hosts.append(QLatin1Char('/'));
        finding.hosts.append(QString::fromUtf8(reader.attributeView("protocol")));
    }
    finding.title = info->title;
    finding.scanner = QStringLiteral("nessus");
    finding.scannerId = QString::fromUtf8(reader.attributeView("pluginID")).trimmed();
    // Once the caller has the texts of a title it keeps them for the whole
    // parse, so its answer is asked for only until it first says no.
    if (!info->textsKnown && wantsTexts && !wantsTexts(info->title))
        info->textsKnown = true;
    // Items of a title whose texts the caller has give only their plugin
    // output, the evidence for their host entry; every other child is
    // stepped over unread.
    QString pluginOutput;
    QByteArray text;
    for (;;) {
        const xml::Reader::Token token = reader.next();
        if (token == xml::Reader::Token::StartElement) {
            if (info->textsKnown) {
                if (!reader.hasName("plugin_output")) {
                    if (!reader.skipElement())
                        return false;
                    continue;
                }
                if (!reader.elementText(text))
                    return false;
                pluginOutput = QString::fromUtf8(text);
                continue;
            }
            const QString name = QString::fromUtf8(reader.name());
            if (!reader.elementText(text))
                return false;
            const QString value = QString::fromUtf8(text);
            if (scoreSource != NessusScoreSource::Cvss2)
                scores.collect(name, value);
            applyChild(finding, name, value);
            if (name == u"plugin_output")
                pluginOutput = value;
        } else if (token == xml::Reader::Token::EndElement) {
            break;
        } else if (token == xml::Reader::Token::End || token == xml::Reader::Token::Error) {
            return false;
        }
    }
    if (!pluginOutput.trimmed().isEmpty()) {
        EvidenceParts parts;
        parts.output = pluginOutput;
        finding.evidence << EvidenceItem{QString(), evidenceDetail(parts)};
    }
    if (scoreSource != NessusScoreSource::Cvss2) {
        const ChosenScore chosen = chooseNessusScore(scores, scoreSource);
        finding.score = chosen.score;
        finding.vector = chosen.vector;
    }
    // The rating on the scale of the score's own version: Nessus rates a
    // version 2 score of 10 "Critical", a rating version 2 does not have.
    if (!info->textsKnown) {
        const QString rating = ratingOnScale(finding.score, finding.vector);
        if (!rating.isEmpty())
            finding.severity = rating;
        // Nessus wraps its texts at about 70 columns: they are made to flow,
        // as formatted text that prints as they read.
        finding.description = richtext::fromPlainText(richtext::joinWrappedLines(finding.description));
        finding.recommendation =
            richtext::fromPlainText(richtext::joinWrappedLines(finding.recommendation));
    }
    sink(finding);
    return true;
}

// The trace line written for every child of a host: its name in double
// quotes. Hosts hold mostly items, so the line last built is kept and sent
// straight to the message handler, as qCDebug(lcTessivar) would send it.
class ChildTrace
{
public:
#ifdef QT_NO_DEBUG_OUTPUT
    ChildTrace() : m_enabled(false) {}
#else
    ChildTrace() : m_enabled(QLoggingCategory::defaultCategory()->isDebugEnabled()) {}
#endif

    void write(const char *name)
    {
        if (!m_enabled)
            return;
        if (m_name != name) {
            m_name = name;
            m_line.resize(0);
            m_line.append(QLatin1Char('"')).append(QString::fromUtf8(m_name)).append(QLatin1Char('"'));
        }
        static const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE,
                                                QT_MESSAGELOG_FUNC, "default");
        qt_message_output(QtDebugMsg, context, m_line);
    }

private:
    bool m_enabled;
    QByteArray m_name;
    QString m_line;
};

} // namespace

bool readNessusV2(QIODevice &device, const FindingSink &sink, QString *error,
                  const std::function<bool(const QString &)> &wantsTexts,
                  NessusScoreSource scoreSource,
                  const std::function<void(const QString &)> &hostListed)
{
    xml::Reader reader(device);
    // Hosts open around the reader: element depth at which each started, and
    // its name with " :" after it. Items are read where they stand directly
    // inside a host.
    QList<int> hostDepths;
    QStringList hostPrefixes;
    TitleCache titles;
    ChildTrace trace;
    bool ok = true;
    for (bool reading = true; reading && ok;) {
        switch (reader.next()) {
        case xml::Reader::Token::StartElement: {
            const int depth = reader.depth();
            const bool inHost = !hostDepths.isEmpty() && depth == hostDepths.last() + 1;
            if (inHost)
                trace.write(reader.name());
            if (inHost && reader.hasName("ReportItem")) {
                ok = readItem(reader, hostPrefixes.last(), titles, sink, wantsTexts, scoreSource);
            } else if (depth > 1 && reader.hasName("ReportHost")) {
                hostDepths << depth;
                const QString name = QString::fromUtf8(reader.attribute("name"));
                if (hostListed)
                    hostListed(name);
                hostPrefixes << name + QStringLiteral(" :");
            }
            break;
        }
        case xml::Reader::Token::EndElement:
            if (!hostDepths.isEmpty() && reader.depth() == hostDepths.last()) {
                hostDepths.removeLast();
                hostPrefixes.removeLast();
            }
            break;
        case xml::Reader::Token::End:
            reading = false;
            break;
        case xml::Reader::Token::Error:
            ok = false;
            break;
        default:
            break;
        }
    }
    if (!ok && error)
        *error = reader.errorString();
    return ok;
}

} // namespace import
