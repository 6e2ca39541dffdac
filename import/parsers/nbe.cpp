#include "import/parsers/nbe.h"

#include "import/evidence.h"
#include "import/references.h"
#include "import/parsers/readsupport.h"
#include "richtext/richtext.h"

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

// The ids of a list the way NBE joins them ("35206,35208, 35209"), each once.
QStringList idList(const QString &list)
{
    QStringList ids;
    for (const QString &part : list.split(QLatin1Char(','))) {
        const QString id = part.simplified();
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    }
    return ids;
}

// One reference of "Other references" ("OSVDB:78556", "EDB-ID:18442"): a
// link where the kind has a page, else the reference as written.
QString otherReference(const QString &reference)
{
    const qsizetype colon = reference.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return reference;
    const QString kind = reference.left(colon).trimmed().toUpper();
    const QString id = reference.mid(colon + 1).trimmed();
    if (id.isEmpty())
        return reference;
    if (kind == QLatin1String("OSVDB"))
        return references::osvdb(id);
    if (kind == QLatin1String("CWE"))
        return references::cweDefinition(id);
    if (kind == QLatin1String("EDB-ID"))
        return references::exploit(id + QLatin1Char('/'));
    if (kind == QLatin1String("CERT"))
        return references::cert(id);
    if (kind == QLatin1String("MSFT"))
        return references::msBulletin(id);
    return kind + QLatin1Char(':') + id;
}

// The references that the description carries behind its plugin output, one
// line per id. Cuts the reference lines off the description.
QString cutReferences(QString *description)
{
    QStringList refs;
    const auto add = [&refs](const QString &line) {
        if (!refs.contains(line))
            refs << line;
    };

    if (description->contains(QStringLiteral("\\nBID :"))) {
        const QString bid =
            nbeBefore(nbeAfter(*description, QStringLiteral("\\nBID :")), kEscapedBreak);
        for (const QString &id : idList(bid))
            add(references::bugtraq(id));
        // Cut at the reference line itself: a bare "BID" also stands inside
        // words such as "FORBIDDEN" in the plugin output.
        *description = nbeBefore(*description, QStringLiteral("\\nBID :"));
    }

    if (description->contains(QStringLiteral("\\n\\nCVE"))) {
        const QString cve =
            nbeBefore(nbeAfter(*description, QStringLiteral("\\n\\nCVE :")), kEscapedBreak);
        for (const QString &id : idList(cve)) {
            add(references::cveEntry(id));
            add(references::cveDetails(id));
        }
        *description = nbeBefore(*description, QStringLiteral("\\n\\nCVE"));
    }

    if (description->contains(QStringLiteral("\\nOther references"))) {
        // Nessus writes "Other references : ..."; older writers left out the
        // blank before the colon. Both lead to the same list.
        QString other = nbeAfter(*description, QStringLiteral("Other references"));
        static const QRegularExpression colon(QStringLiteral("^\\s*:"));
        other.remove(colon);
        other = nbeBefore(other, kEscapedBreak);
        for (const QString &reference : idList(other))
            add(otherReference(reference));
    }
    QString text;
    for (const QString &line : std::as_const(refs))
        text += line + QLatin1Char('\n');
    return text;
}

// "general/tcp" (a finding on the host itself) and "www (80/tcp)" as a host
// entry: the host alone, or "host :port/protocol". Nikto's NBE writes the
// port bare; it is TCP.
QString nbeHostEntry(const QString &host, QString port)
{
    if (port.contains(QLatin1Char('(')))
        port = nbeBefore(nbeAfter(port, QStringLiteral("(")), QStringLiteral(")"));
    port = port.simplified();
    const qsizetype slash = port.indexOf(QLatin1Char('/'));
    QString number = slash < 0 ? port : port.left(slash);
    const QString protocol = slash < 0 ? QStringLiteral("tcp") : port.mid(slash + 1);
    bool numeric = false;
    const uint value = number.toUInt(&numeric);
    if (!numeric || value == 0)
        return host;
    return host + QStringLiteral(" :") + number + QLatin1Char('/') + protocol;
}

// A title for a result that has no synopsis (Nikto writes only a message):
// the first sentence of its first line, at most kTitleLength characters cut
// at a word, else the plugin's id.
QString titleWithoutSynopsis(const QString &text, const QString &pluginId)
{
    constexpr qsizetype kTitleLength = 120;
    QString first = text.section(QLatin1Char('\n'), 0, 0).simplified();
    const qsizetype stop = first.indexOf(QLatin1String(". "));
    if (stop > 0)
        first.truncate(stop);
    if (first.endsWith(QLatin1Char('.')))
        first.chop(1);
    if (first.size() > kTitleLength) {
        qsizetype cut = first.lastIndexOf(QLatin1Char(' '), kTitleLength);
        if (cut < kTitleLength / 2)
            cut = kTitleLength;
        first = first.left(cut) + QStringLiteral("\u2026");
    }
    if (!first.isEmpty())
        return first;
    return QStringLiteral("Plugin ") + pluginId.simplified();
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

QString nbeUnescape(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out.append(c);
            continue;
        }
        const QChar next = text.at(++i);
        if (next == QLatin1Char('n'))
            out.append(QLatin1Char('\n'));
        else if (next == QLatin1Char('r'))
            out.append(QLatin1Char('\r'));
        else if (next == QLatin1Char('t'))
            out.append(QLatin1Char('\t'));
        else if (next == QLatin1Char('\\'))
            out.append(QLatin1Char('\\'));
        else
            out.append(c).append(next); // not an escape: kept as written
    }
    return out;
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
    // The text may hold "|" itself: it is everything behind the sixth.
    const QString plugin = fields.mid(6).join(QLatin1Char('|'));
    const QString synopsisMarker = QStringLiteral("Synopsis :\\n\\n");

    Finding f;
    // The synopsis ends at its first paragraph break, with or without a full
    // stop ahead of it; its wrapped lines join.
    if (plugin.contains(synopsisMarker)) {
        f.title = nbeUnescape(nbeBefore(nbeAfter(plugin, synopsisMarker),
                                        QStringLiteral("\\n\\n")))
                      .simplified();
        if (f.title.endsWith(QLatin1Char('.')))
            f.title.chop(1);
    }
    if (nbeSkippedTitle(f.title))
        return false;

    // The plugin output, without the reference lines that end it: the
    // finding's scanner output, and the evidence of its host.
    QString output = nbeAfter(plugin, QStringLiteral("Plugin output :\\n"));
    if (plugin.contains(QStringLiteral("Description :\\n\\n"))) {
        const QString prose = nbeBefore(nbeAfter(plugin, QStringLiteral("Description :\\n\\n")),
                                        QStringLiteral("\\n\\nSolution"));
        output.prepend(kEscapedBreak);
        f.references = cutReferences(&output);
        output = nbeUnescape(output).mid(1);
        f.description = richtext::fromPlainText(richtext::joinWrappedLines(nbeUnescape(prose)));
        // As the .nessus reader keeps it: the scanner output beside the
        // description, printed by every report as the tool wrote it.
        f.additionalInfo = output.trimmed().isEmpty() ? QString() : output;
    } else {
        output = nbeUnescape(output);
        if (!plugin.contains(synopsisMarker))
            f.description = richtext::fromPlainText(nbeUnescape(plugin));
    }
    if (f.title.isEmpty())
        f.title = titleWithoutSynopsis(nbeUnescape(plugin), fields.at(4));
    f.recommendation = richtext::fromPlainText(richtext::joinWrappedLines(
        nbeUnescape(nbeBefore(nbeAfter(plugin, QStringLiteral("Solution :\\n\\n")),
                              QStringLiteral("\\n\\nRisk factor")))));

    const QString risk = nbeBefore(nbeAfter(plugin, QStringLiteral("Risk factor :\\n\\n")),
                                   QStringLiteral("\\n\\nPlugin output :"));
    if (risk == QLatin1String("None")) {
        f.score = QStringLiteral("0");
    } else {
        f.score = nbeBefore(nbeAfter(risk, QStringLiteral("CVSS Base Score : ")), kEscapedBreak);
        f.vector = nbeBefore(nbeAfter(risk, QStringLiteral("(")), QStringLiteral(")"));
    }
    f.severity = nbeSeverity(f.score);
    f.hosts = nbeHostEntry(fields.at(2), fields.at(3));
    // NBE is Nessus output: its plugin ids are those of a .nessus file.
    f.scanner = QStringLiteral("nessus");
    f.scannerId = fields.at(4).trimmed();

    EvidenceParts parts;
    parts.output = output;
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
