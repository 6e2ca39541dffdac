/*
 * Counts what real scan reports contain, independently of the application's parsers, so that the
 * two can be compared. Each format function reads one file into Entries, pairs of a title and
 * where it was found: an address with port and protocol, a site, or a list of device names.
 * openFile reports through ok whether the file opened; the XML formats first drop forbidden
 * control bytes, then stream the document while keeping a stack of open element names so parentOf
 * can check nesting, and finish sets ok from the parser's error state. distinctTitles and
 * entriesOf then group the pairs by title.
 */
#include "support/samplecount.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

namespace samplecount {

namespace {

bool openFile(QFile &file, bool *ok)
{
    // When the file does not open, ok is false and the caller returns with no entries.
    const bool opened = file.open(QIODevice::ReadOnly);
    if (ok)
        *ok = opened;
    return opened;
}

// The file's bytes without the control bytes XML forbids, which scanners
// write all the same and the readers drop.
QByteArray tolerated(QFile &file)
{
    QByteArray bytes = file.readAll();
    // Bytes below 0x20 other than tab, LF and CR are removed, e.g. 0x01; bytes from 0x80 up, which
    // make up multi-byte UTF-8, are kept.
    bytes.removeIf([](char c) { return uchar(c) < 0x20 && c != '\t' && c != '\n' && c != '\r'; });
    return bytes;
}

void finish(const QXmlStreamReader &xml, bool *ok)
{
    // This overwrites the true left by openFile, so ok reflects XML errors only; a well-formed
    // file with no matching elements gives ok true and no entries, and entries read before an
    // error are still returned.
    if (ok)
        *ok = !xml.hasError();
}

// Names of the open elements, innermost last.
QString parentOf(const QStringList &stack, int up = 1)
{
    // The current element is last on the stack, so for stack [a, b, c] up=1 gives b and up=2 gives
    // a; a stack too short gives an empty string.
    return stack.size() > up ? stack.at(stack.size() - 1 - up) : QString();
}

} // namespace

Entries nbe(const QString &path, bool *ok)
{
    static const QStringList skipped{"Information about the Nessus scan",
                                     "This plugin displays the SSL certificate",
                                     "The remote service could be identified",
                                     "It is possible to determine which TCP ports are open",
                                     "It was possible to obtain traceroute information",
                                     "The remote service implements TCP timestamps",
                                     "It was possible to resolve the name of the remote host",
                                     "The remote service encrypts communications",
                                     "A web server is running on the remote host",
                                     "It is possible to guess the remote device type",
                                     "It is possible to guess the remote operating system"};
    // The synopsis up to its first paragraph break, its escapes undone.
    static const QRegularExpression synopsis(
        QStringLiteral(R"(Synopsis :\\n\\n(.*?)(?:\\n\\n|$))"));
    // Captures the text in the first parentheses, e.g. "https (443/tcp)" gives "443/tcp".
    static const QRegularExpression inBrackets(QStringLiteral(R"(\(([^)]*)\))"));
    Entries entries;
    QFile file(path);
    if (!openFile(file, ok))
        return entries;
    // Each line is cut at its first NUL byte and simplified, which also removes a CR and collapses
    // runs of whitespace.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray &bytes : lines) {
        const QString line =
            QString::fromUtf8(
                bytes.left(bytes.indexOf('\0') < 0 ? bytes.size() : bytes.indexOf('\0')))
                .simplified();
        const QStringList fields = line.split(QLatin1Char('|'));
        // Only lines starting with "results" and having at least seven pipe-separated fields are
        // counted.
        if (!line.startsWith(QLatin1String("results")) || fields.size() < 7)
            continue;
        // The message is joined back from field 6 on because it may itself contain "|".
        const QString text = fields.mid(6).join(QLatin1Char('|'));
        QString title;
        const QRegularExpressionMatch found = synopsis.match(text);
        if (found.hasMatch()) {
            // Escaped line breaks become spaces and doubled backslashes single ones before
            // whitespace is collapsed.
            title = found.captured(1)
                        .replace(QStringLiteral("\\n"), QStringLiteral(" "))
                        .replace(QStringLiteral("\\\\"), QStringLiteral("\\"))
                        .simplified();
        } else {
            // Nikto's lines: the message's first sentence, long ones cut at a word.
            title = text.section(QStringLiteral("\\n"), 0, 0).simplified();
            // The title ends before the first ". "; a message with none keeps its whole first
            // line.
            title = title.left(title.indexOf(QStringLiteral(". ")) < 0 ? title.size()
                                                                       : title.indexOf(QStringLiteral(". ")));
            // A title over 120 characters is cut at the last space at or before position 120 and
            // gets an ellipsis character.
            if (title.size() > 120)
                title = title.left(title.lastIndexOf(QLatin1Char(' '), 120)) + QChar(0x2026);
        }
        // A trailing period is dropped in both branches so titles compare the same way against the
        // skip list.
        if (title.endsWith(QLatin1Char('.')))
            title.chop(1);
        // Titles in the skip list are not counted.
        if (skipped.contains(title))
            continue;
        const QRegularExpressionMatch port = inBrackets.match(fields.at(3));
        // A port field without parentheses is used whole.
        const QString service = port.hasMatch() ? port.captured(1) : fields.at(3);
        // general/tcp is the host itself; Nikto writes a bare TCP port.
        QString entry = fields.at(2);
        if (service.section(QLatin1Char('/'), 0, 0).toInt() > 0)
            entry += " :" + (service.contains(QLatin1Char('/')) ? service : service + "/tcp");
        entries << qMakePair(title, entry);
    }
    return entries;
}

Entries burp(const QString &path, bool *ok)
{
    Entries entries;
    QFile file(path);
    if (!openFile(file, ok))
        return entries;
    // One entry is emitted at each end of an issue element; its fields are reset at the issue's
    // start so nothing carries over.
    QXmlStreamReader xml(tolerated(file));
    QString name, ip, site;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("issue")) {
                name.clear();
                ip.clear();
                site.clear();
            } else if (xml.name() == QLatin1String("name")) {
                name = xml.readElementText();
            } else if (xml.name() == QLatin1String("host")) {
                ip = xml.attributes().value(QLatin1String("ip")).toString();
                site = xml.readElementText();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("issue")) {
            const QUrl url(site);
            const int port = url.port(url.scheme() == QLatin1String("http") ? 80 : 443);
            // The ip attribute wins; without it the URL's host is used.
            entries << qMakePair(name, (ip.isEmpty() ? url.host() : ip) + " :" +
                                           QString::number(port) + "/tcp");
        }
    }
    finish(xml, ok);
    return entries;
}

Entries nmap(const QString &path, bool *ok)
{
    Entries entries;
    QFile file(path);
    if (!openFile(file, ok))
        return entries;
    QXmlStreamReader xml(tolerated(file));
    QStringList stack;
    // Per host, the up flag, first addresses and collected scripts are reset at its start and used
    // at its end.
    bool up = false;
    QString v4, v6, port;
    QList<QPair<QString, QString>> scripts; // id, port of the current host
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.name().toString();
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("host")) {
                up = false;
                v4.clear();
                v6.clear();
                scripts.clear();
            } else if (xml.name() == QLatin1String("status") &&
                       parentOf(stack) == QLatin1String("host")) {
                // Only a status element directly inside host sets the flag.
                up = a.value(QLatin1String("state")) == QLatin1String("up");
            } else if (xml.name() == QLatin1String("address") &&
                       parentOf(stack) == QLatin1String("host")) {
                // The first address of each type is kept; later ones are ignored.
                if (a.value(QLatin1String("addrtype")) == QLatin1String("ipv4") && v4.isEmpty())
                    v4 = a.value(QLatin1String("addr")).toString();
                if (a.value(QLatin1String("addrtype")) == QLatin1String("ipv6") && v6.isEmpty())
                    v6 = a.value(QLatin1String("addr")).toString();
            } else if (xml.name() == QLatin1String("port") &&
                       parentOf(stack) == QLatin1String("ports")) {
                // The port's id and protocol, e.g. "443/tcp", are remembered for the scripts
                // nested below it.
                port = a.value(QLatin1String("portid")).toString() + "/" +
                       a.value(QLatin1String("protocol")).toString();
            } else if (xml.name() == QLatin1String("script") &&
                       parentOf(stack) == QLatin1String("port") &&
                       parentOf(stack, 2) == QLatin1String("ports")) {
                // Only scripts inside ports/port count; scripts elsewhere in the host are left
                // out.
                scripts << qMakePair(a.value(QLatin1String("id")).toString(), port);
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("host") && up) {
                // Entries are emitted only for hosts whose status was up, using the IPv4 address
                // when there is one, else the IPv6 one.
                for (const auto &[id, p] : scripts)
                    entries << qMakePair(id, (v4.isEmpty() ? v6 : v4) + " :" + p);
            }
            // Every end element pops its name, keeping the stack in step with the nesting.
            stack.removeLast();
        }
    }
    finish(xml, ok);
    return entries;
}

Entries owaspZap(const QString &path, bool *ok)
{
    Entries entries;
    QFile file(path);
    if (!openFile(file, ok))
        return entries;
    QXmlStreamReader xml(tolerated(file));
    QStringList stack;
    QString site, alert, name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.name().toString();
            if (xml.name() == QLatin1String("site")) {
                // The site's location is host and port with "/tcp" always appended.
                site = xml.attributes().value(QLatin1String("host")).toString() + " :" +
                       xml.attributes().value(QLatin1String("port")).toString() + "/tcp";
            } else if (xml.name() == QLatin1String("alertitem")) {
                alert.clear();
                name.clear();
            } else if (parentOf(stack) == QLatin1String("alertitem")) {
                if (xml.name() == QLatin1String("alert"))
                    alert = xml.readElementText(), stack.removeLast();
                else if (xml.name() == QLatin1String("name"))
                    name = xml.readElementText(), stack.removeLast();
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("alertitem"))
                entries << qMakePair(alert.isEmpty() ? name : alert, site);
            stack.removeLast();
        }
    }
    finish(xml, ok);
    return entries;
}

Entries nipper(const QString &path, bool *ok)
{
    struct Section
    {
        // Devices collects device names, each followed by a line break.
        QString index, title, devices;
    };
    QList<Section> sections;
    // Indexes are kept rather than references because sections grows as the document is read; a
    // new section's index is the list's size before appending.
    QList<int> open; // indexes into sections of the open section elements
    QFile file(path);
    if (!openFile(file, ok))
        return {};
    QXmlStreamReader xml(tolerated(file));
    QStringList stack;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            stack << xml.name().toString();
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == QLatin1String("section")) {
                open << sections.size();
                sections << Section{a.value(QLatin1String("index")).toString(),
                                    a.value(QLatin1String("title")).toString(), QString()};
            } else if (xml.name() == QLatin1String("device") &&
                       parentOf(stack) == QLatin1String("devices") &&
                       parentOf(stack, 2) == QLatin1String("issuedetails") &&
                       parentOf(stack, 3) == QLatin1String("section")) {
                // A device counts only at section/issuedetails/devices/device, and is added to the
                // innermost open section.
                sections[open.last()].devices += a.value(QLatin1String("name")).toString() + "\n";
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("section"))
                open.removeLast();
            stack.removeLast();
        }
    }
    finish(xml, ok);
    static const QStringList skipped{"Nipper Studio Version", "Abbreviations", "Report Conventions",
                                     "Introduction"};
    Entries entries;
    for (const Section &s : sections) {
        // Kept are sections whose index has fewer than four characters, e.g. "2.3" but not
        // "2.3.1", that are not skipped by title and that list at least one device.
        if (s.index.size() < 4 && !skipped.contains(s.title) &&
            !s.title.contains("Configuration Report") && !s.devices.isEmpty())
            entries << qMakePair(s.title, s.devices);
    }
    return entries;
}

QStringList distinctTitles(const Entries &entries)
{
    QStringList titles;
    for (const auto &e : entries) {
        // Titles keep the order of their first appearance.
        if (!titles.contains(e.first))
            titles << e.first;
    }
    return titles;
}

QStringList entriesOf(const Entries &entries, const QString &title, bool distinct)
{
    QStringList list;
    for (const auto &e : entries) {
        // With distinct set, repeated locations are dropped: for (A,x), (A,x), (B,y), entriesOf(A,
        // true) gives [x] and entriesOf(A, false) gives [x, x].
        if (e.first == title && !(distinct && list.contains(e.second)))
            list << e.second;
    }
    return list;
}

} // namespace samplecount
