// Nessus v2 (.nessus) import. The report is read as a stream, so a scan of
// hundreds of megabytes never sits in memory as a document.
#include "import/parsers/nessusv2.h"

#include "app/scrivane.h"
#include "editor/references.h"
#include "import/staging.h"

#include <QDebug>
#include <QFile>
#include <QLoggingCategory>
#include <QMultiHash>
#include <QStatusBar>
#include <QXmlStreamReader>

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

// The text of the element the reader stands on, up to its end tag: all text
// inside it, nested elements included. Like a document model, a text run made
// only of white space between tags counts as nothing; CDATA always counts.
QString elementText(QXmlStreamReader &xml)
{
    QString text;
    qsizetype runStart = 0; // where the current run of plain text began
    bool runBlank = true;
    auto endRun = [&]() {
        if (runBlank)
            text.truncate(runStart);
        runStart = text.size();
        runBlank = true;
    };
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            endRun();
            ++depth;
            break;
        case QXmlStreamReader::EndElement:
            endRun();
            --depth;
            break;
        case QXmlStreamReader::Characters:
            if (xml.isCDATA()) {
                endRun();
                text += xml.text();
                runStart = text.size();
            } else {
                text += xml.text();
                if (runBlank && !xml.isWhitespace())
                    runBlank = false;
            }
            break;
        case QXmlStreamReader::EntityReference:
            // An entity the reader could not resolve: it adds no text.
            break;
        default:
            endRun();
            break;
        }
    }
    return text;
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
        f.references += nl + t;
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

// Titles met so far, found by the attribute's text without making a string.
class TitleCache
{
public:
    TitleInfo &find(QStringView title)
    {
        const size_t hash = qHash(title);
        for (auto it = m_byHash.constFind(hash); it != m_byHash.cend() && it.key() == hash; ++it) {
            TitleInfo &info = m_titles[it.value()];
            if (info.title == title)
                return info;
        }
        TitleInfo info;
        info.title = title.toString();
        info.skipped = isSkippedNessusTitle(info.title);
        m_byHash.insert(hash, m_titles.size());
        m_titles.push_back(std::move(info));
        return m_titles.back();
    }

private:
    std::deque<TitleInfo> m_titles; // stable addresses while it grows
    QMultiHash<size_t, qsizetype> m_byHash;
};

// Reads one ReportItem, the reader standing on its start tag, up to its end.
// `hostPrefix` is the host name followed by " :".
void readItem(QXmlStreamReader &xml, const QString &hostPrefix, TitleCache &titles,
              const FindingSink &sink, const std::function<bool(const QString &)> &wantsTexts,
              NessusScoreSource scoreSource)
{
    TitleInfo *info = nullptr;
    Finding finding;
    NessusScores scores;
    {
        // The reader reuses its attribute list for the next element: holding
        // on to it while the item's children are read would copy it each time.
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView titleText = attributes.value(QLatin1String("pluginName"));
        if (!titleText.isEmpty())
            info = &titles.find(titleText);
        if (info && !info->skipped) {
            const QStringView port = attributes.value(QLatin1String("port"));
            const QStringView protocol = attributes.value(QLatin1String("protocol"));
            finding.hostEntry.reserve(hostPrefix.size() + port.size() + 1 + protocol.size());
            finding.hostEntry.append(hostPrefix).append(port).append(QLatin1Char('/')).append(protocol);
        }
    }
    if (!info || info->skipped) {
        xml.skipCurrentElement();
        return;
    }
    finding.title = info->title;
    // Once the caller has the texts of a title it keeps them for the whole
    // parse, so its answer is asked for only until it first says no.
    if (!info->textsKnown && wantsTexts && !wantsTexts(info->title))
        info->textsKnown = true;
    if (info->textsKnown) {
        xml.skipCurrentElement();
    } else {
        while (!xml.atEnd()) {
            const QXmlStreamReader::TokenType token = xml.readNext();
            if (token == QXmlStreamReader::StartElement) {
                const QString name = xml.name().toString();
                const QString text = elementText(xml);
                scores.collect(name, text);
                applyChild(finding, name, text);
            } else if (token == QXmlStreamReader::EndElement) {
                break;
            }
        }
    }
    if (scoreSource != NessusScoreSource::Cvss2) {
        const ChosenScore chosen = chooseNessusScore(scores, scoreSource);
        finding.score = chosen.score;
        finding.vector = chosen.vector;
    }
    if (!xml.hasError())
        sink(finding);
}

// The trace line written for every child of a host: its name in double
// quotes. Hosts hold mostly items, so the line last built is kept and sent
// straight to the message handler, as qDebug() would send it.
class ChildTrace
{
public:
#ifdef QT_NO_DEBUG_OUTPUT
    ChildTrace() : m_enabled(false) {}
#else
    ChildTrace() : m_enabled(QLoggingCategory::defaultCategory()->isDebugEnabled()) {}
#endif

    void write(QStringView name)
    {
        if (!m_enabled)
            return;
        if (m_line.size() != name.size() + 2 || QStringView(m_line).sliced(1, name.size()) != name) {
            m_line.resize(0);
            m_line.append(QLatin1Char('"')).append(name).append(QLatin1Char('"'));
        }
        static const QMessageLogContext context(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE,
                                                QT_MESSAGELOG_FUNC, "default");
        qt_message_output(QtDebugMsg, context, m_line);
    }

private:
    bool m_enabled;
    QString m_line;
};

} // namespace

bool readNessusV2(QIODevice &device, const FindingSink &sink, QString *error,
                  const std::function<bool(const QString &)> &wantsTexts,
                  NessusScoreSource scoreSource)
{
    QXmlStreamReader xml(&device);
    // Hosts open around the reader: element depth at which each started, and
    // its name with " :" after it. Items are read where they stand directly
    // inside a host.
    QList<int> hostDepths;
    QStringList hostPrefixes;
    TitleCache titles;
    ChildTrace trace;
    int depth = 0;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QStringView name = xml.name();
            const bool inHost = !hostDepths.isEmpty() && depth == hostDepths.last() + 1;
            if (inHost)
                trace.write(name);
            if (inHost && name == u"ReportItem") {
                readItem(xml, hostPrefixes.last(), titles, sink, wantsTexts, scoreSource);
                --depth;
            } else if (name == u"ReportHost" && depth > 1) {
                hostDepths << depth;
                hostPrefixes << xml.attributes().value(QLatin1String("name")).toString() +
                                    QStringLiteral(" :");
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (!hostDepths.isEmpty() && depth == hostDepths.last()) {
                hostDepths.removeLast();
                hostPrefixes.removeLast();
            }
            --depth;
        }
    }
    if (xml.hasError()) {
        if (error) {
            *error = QStringLiteral("%1 (line %2, column %3)")
                         .arg(xml.errorString())
                         .arg(xml.lineNumber())
                         .arg(xml.columnNumber());
        }
        return false;
    }
    return true;
}

} // namespace import

void Scrivane::importFromNessusV2(const QString &file)
{
    importFile(import::FileType::NessusV2, file);
}
