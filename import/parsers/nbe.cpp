#include "import/parsers/nbe.h"

#include "import/evidence.h"
#include "import/references.h"
#include "import/parsers/readsupport.h"

#include <QFile>
#include <QIODevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

namespace import {

namespace {

const QString kEscapedBreak = QStringLiteral("\\n");

// Bytes up to the first NUL; UTF-8 when they are valid UTF-8, else each byte
// taken as a Latin-1 character so that nothing is lost.
QString decodeLine(QByteArray bytes)
{
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return QString::fromLatin1(bytes);
}

// The references that the description carries behind its plugin output. Cuts
// the reference lines off the description where the format asks for it.
QString cutReferences(QString *description)
{
    QString refs;
    const QChar lineBreak(u'\n');

    if (description->contains(QStringLiteral("\\nBID :"))) {
        const QString bid =
            nbeBefore(nbeAfter(*description, QStringLiteral("\\nBID :")), kEscapedBreak)
                .simplified();
        refs += references::bugtraq(bid) + lineBreak;
        // Cut at the reference line itself: a bare "BID" also stands inside
        // words such as "FORBIDDEN" in the plugin output.
        *description = nbeBefore(*description, QStringLiteral("\\nBID :"));
    }

    if (description->contains(QStringLiteral("\\n\\nCVE"))) {
        const QString cve =
            nbeBefore(nbeAfter(*description, QStringLiteral("\\n\\nCVE :")), kEscapedBreak)
                .simplified();
        refs += references::cveEntry(cve) + lineBreak + references::cveDetails(cve) + lineBreak;
        *description = nbeBefore(*description, QStringLiteral("\\n\\nCVE"));
    }

    if (description->contains(QStringLiteral("\\nOther references"))) {
        // Nessus writes "Other references : ..."; older writers left out the
        // blank before the colon. Both lead to the same list.
        QString other = nbeAfter(*description, QStringLiteral("Other references"));
        static const QRegularExpression colon(QStringLiteral("^\\s*:"));
        other.remove(colon);
        other = nbeBefore(other, kEscapedBreak);
        if (other.contains(QStringLiteral("OSVDB:"))) {
            const QString osvdb =
                nbeBefore(nbeAfter(other, QStringLiteral("OSVDB:")), QStringLiteral(","));
            refs += references::osvdb(osvdb.simplified()) + lineBreak;
            other = nbeBefore(other, QStringLiteral("OSVDB:")) + osvdb;
            if (other.contains(QStringLiteral("CWE:"))) {
                const QString cwe =
                    nbeBefore(nbeAfter(other, QStringLiteral("CWE:")), QStringLiteral(","))
                        .simplified();
                refs += references::cweDefinition(cwe) + lineBreak;
            }
            other = nbeBefore(other, QStringLiteral("CWE:")) +
                    nbeBefore(nbeAfter(other, QStringLiteral("CWE:")), QStringLiteral(","));
            refs += other;
        }
    }
    return refs;
}

} // namespace

QString nbeAfter(const QString &text, const QString &marker)
{
    const qsizetype first = text.indexOf(marker);
    if (first < 0)
        return QString();
    const qsizetype start = first + marker.size();
    const qsizetype second = text.indexOf(marker, start);
    return second < 0 ? text.mid(start) : text.mid(start, second - start);
}

QString nbeBefore(const QString &text, const QString &marker)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

bool nbeSkippedTitle(const QString &title)
{
    static const QStringList skipped{
        QStringLiteral("Information about the Nessus scan"),
        QStringLiteral("This plugin displays the SSL certificate"),
        QStringLiteral("The remote service could be identified"),
        QStringLiteral("It is possible to determine which TCP ports are open"),
        QStringLiteral("It was possible to obtain traceroute information"),
        QStringLiteral("The remote service implements TCP timestamps"),
        QStringLiteral("It was possible to resolve the name of the remote host"),
        QStringLiteral("The remote service encrypts communications"),
        QStringLiteral("A web server is running on the remote host"),
        QStringLiteral("It is possible to guess the remote device type"),
        QStringLiteral("It is possible to guess the remote operating system"),
    };
    return skipped.contains(title);
}

QString nbeSeverity(const QString &score)
{
    bool ok = false;
    double value = score.toDouble(&ok);
    if (!ok)
        value = 0;
    if (value >= 7.0)
        return QStringLiteral("High");
    if (value >= 4.0)
        return QStringLiteral("Medium");
    if (value >= 1.0)
        return QStringLiteral("Low");
    return QStringLiteral("Info");
}

bool readNbeLine(const QString &rawLine, Finding *finding)
{
    const QString line = rawLine.simplified();
    if (!line.startsWith(QLatin1String("results")))
        return false;
    const QStringList fields = line.split(QLatin1Char('|'));
    if (fields.size() < 7)
        return false;
    const QString &plugin = fields.at(6);

    Finding f;
    f.title =
        nbeBefore(nbeAfter(plugin, QStringLiteral("Synopsis :\\n\\n")), QStringLiteral(".\\n\\n"));
    if (nbeSkippedTitle(f.title))
        return false;

    QString description = nbeBefore(nbeAfter(plugin, QStringLiteral("Description :\\n\\n")),
                                    QStringLiteral("\\n\\nSolution")) +
                          QLatin1Char('\n') +
                          nbeAfter(plugin, QStringLiteral("Plugin output :\\n"));
    f.references = cutReferences(&description);
    f.description = description.replace(kEscapedBreak, QStringLiteral("\n"));
    f.recommendation = nbeBefore(nbeAfter(plugin, QStringLiteral("Solution :\\n\\n")),
                                 QStringLiteral("\\n\\nRisk factor"))
                           .replace(kEscapedBreak, QStringLiteral("\n"));

    const QString risk = nbeBefore(nbeAfter(plugin, QStringLiteral("Risk factor :\\n\\n")),
                                   QStringLiteral("\\n\\nPlugin output :"));
    if (risk == QLatin1String("None")) {
        f.score = QStringLiteral("0");
    } else {
        f.score = nbeBefore(nbeAfter(risk, QStringLiteral("CVSS Base Score : ")), kEscapedBreak);
        f.vector = nbeBefore(nbeAfter(risk, QStringLiteral("(")), QStringLiteral(")"));
    }
    f.severity = nbeSeverity(f.score);

    QString port = fields.at(3);
    if (port.contains(QLatin1Char('(')))
        port = nbeBefore(nbeAfter(port, QStringLiteral("(")), QStringLiteral(")"));
    f.hosts = fields.at(2) + QStringLiteral(" :") + port;

    EvidenceParts parts;
    parts.output = nbeAfter(plugin, QStringLiteral("Plugin output :\\n"))
                       .replace(kEscapedBreak, QStringLiteral("\n"));
    if (!parts.output.trimmed().isEmpty())
        f.evidence << EvidenceItem{QString(), evidenceDetail(parts)};

    *finding = f;
    return true;
}

bool readNessusNbe(QIODevice &device, const FindingSink &sink, QString *error)
{
    if (!device.isReadable()) {
        if (error)
            *error = QStringLiteral("device not open for reading");
        return false;
    }
    while (!device.atEnd()) {
        const QByteArray bytes = device.readLine();
        if (bytes.isEmpty() && !device.atEnd())
            break; // read error
        Finding finding;
        if (readNbeLine(decodeLine(bytes), &finding))
            sink(finding);
    }
    return true;
}

} // namespace import
