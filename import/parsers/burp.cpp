#include "import/parsers/burp.h"

#include "import/evidence.h"
#include "import/parsers/readsupport.h"
#include "richtext/richtext.h"

#include <QDebug>
#include <QStringList>

#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace import {

QString burpHostEntry(const QString &ip, const QString &siteAddress)
{
    QString rest = siteAddress.trimmed();
    QString scheme;
    const qsizetype schemeEnd = rest.indexOf(QLatin1String("://"));
    if (schemeEnd >= 0) {
        scheme = rest.left(schemeEnd).toLower();
        rest = rest.mid(schemeEnd + 3);
    }
    qsizetype authorityEnd = rest.size();
    for (const QChar stop : {QChar(u'/'), QChar(u'?'), QChar(u'#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd)
            authorityEnd = at;
    }
    const QString authority = rest.left(authorityEnd);

    QString host = authority;
    QString port;
    if (authority.startsWith(QLatin1Char('['))) {
        // [v6 address] with an optional :port behind it
        const qsizetype close = authority.indexOf(QLatin1Char(']'));
        if (close > 0) {
            host = authority.mid(1, close - 1);
            if (authority.mid(close + 1).startsWith(QLatin1Char(':')))
                port = authority.mid(close + 2);
        }
    } else if (authority.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = authority.indexOf(QLatin1Char(':'));
        host = authority.left(colon);
        port = authority.mid(colon + 1);
    }
    bool numeric = false;
    port.toUInt(&numeric);
    if (!numeric)
        port = scheme == QLatin1String("http") ? QStringLiteral("80") : QStringLiteral("443");

    const QString address = ip.trimmed().isEmpty() ? host : ip.trimmed();
    return address + QStringLiteral(" :") + port + QStringLiteral("/tcp");
}

namespace {

// The children of an issue that give its finding and its evidence; the
// others are stepped over unread.
bool burpIssuePart(const char *name)
{
    for (const char *part : {"name", "host", "path", "severity", "issueBackground", "issueDetail",
                             "remediationBackground", "references", "vulnerabilityClassifications",
                             "type", "requestresponse"}) {
        if (std::strcmp(name, part) == 0)
            return true;
    }
    return false;
}

// Requests and responses are the bulk of an export: of each only the start
// that evidence shows is kept, room left for base64 and its line breaks.
constexpr qsizetype kMessageKept = 2 * kMessageShown;

qsizetype burpTextLimit(const char *element)
{
    return std::strcmp(element, "request") == 0 || std::strcmp(element, "response") == 0
               ? kMessageKept
               : -1;
}

bool isBase64Space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// What each byte is in base64 text.
enum Base64Class : quint8 { kLetter, kSpace, kPadding, kOther };

const std::array<quint8, 256> &base64Classes()
{
    static const std::array<quint8, 256> classes = [] {
        std::array<quint8, 256> table;
        table.fill(kOther);
        for (const char *letters :
             {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "abcdefghijklmnopqrstuvwxyz", "0123456789+/"}) {
            for (const char *c = letters; *c; ++c)
                table[uchar(*c)] = kLetter;
        }
        for (const char c : {' ', '\t', '\n', '\r'})
            table[uchar(c)] = kSpace;
        table[uchar('=')] = kPadding;
        return table;
    }();
    return classes;
}

// Whether QByteArray::fromBase64Encoding with AbortOnBase64DecodingErrors
// takes `text` (no spaces in it): letters only, but for one or two '=' that
// end a text of whole groups of four.
bool isBase64(QByteArrayView text)
{
    const std::array<quint8, 256> &classes = base64Classes();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size && classes[uchar(text.at(i))] == kLetter)
        ++i;
    if (i == size)
        return true;
    if (text.at(i) != '=' || size % 4 != 0)
        return false;
    return i == size - 1 || (i == size - 2 && text.at(size - 1) == '=');
}

// Base64 characters whose bytes cover what evidence shows of a message.
constexpr qsizetype kEncodedShown = (kMessageShown + 2) / 3 * 4;

// A request or response element as evidence shows it; empty when it has no text.
QString burpMessage(const xml::Node &message)
{
    const QByteArray kept = message.textUtf8();
    const qsizetype size = message.textSize();
    if (size == 0)
        return QString();
    if (message.attribute("base64") != QLatin1String("true"))
        return messageText(kept, size);

    // The kept text without its line breaks, copied only when it has any.
    QByteArray stripped;
    QByteArrayView encoded = kept;
    // One pass: the spaces counted, and whether all else is letters.
    const std::array<quint8, 256> &classes = base64Classes();
    qsizetype keptSpaces = 0;
    quint8 worst = kLetter;
    qsizetype at = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time; bytes of 0x80 and above compare as negative,
    // so they fall outside every range and count as other.
    const auto range = [](__m128i v, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8(char(low - 1))),
                             _mm_cmplt_epi8(v, _mm_set1_epi8(char(high + 1))));
    };
    const auto is = [](__m128i v, char c) { return _mm_cmpeq_epi8(v, _mm_set1_epi8(c)); };
    bool allLetters = true;
    for (; at + 16 <= kept.size(); at += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(kept.constData() + at));
        const __m128i letters = _mm_or_si128(
            _mm_or_si128(range(v, 'A', 'Z'), range(v, 'a', 'z')),
            _mm_or_si128(range(v, '0', '9'), _mm_or_si128(is(v, '+'), is(v, '/'))));
        const __m128i spaces = _mm_or_si128(_mm_or_si128(is(v, ' '), is(v, '\t')),
                                            _mm_or_si128(is(v, '\n'), is(v, '\r')));
        keptSpaces += qPopulationCount(uint(_mm_movemask_epi8(spaces)));
        allLetters &= _mm_movemask_epi8(_mm_or_si128(letters, spaces)) == 0xFFFF;
    }
    if (!allLetters)
        worst = kOther;
#endif
    for (const char c : QByteArrayView(kept).sliced(at)) {
        const quint8 kind = classes[uchar(c)];
        keptSpaces += kind == kSpace;
        worst = qMax(worst, kind == kSpace ? quint8(kLetter) : kind);
    }
    if (keptSpaces > 0) {
        stripped.resize(kept.size() - keptSpaces);
        char *out = stripped.data();
        for (const char c : kept) {
            if (!isBase64Space(c))
                *out++ = c;
        }
        encoded = stripped;
    }
    const bool cut = size > kept.size();
    // Of a text cut short, whole groups of four only; the rest is counted.
    if (cut)
        encoded.truncate(encoded.size() - encoded.size() % 4);
    if (worst != kLetter && !isBase64(encoded))
        return QStringLiteral("[not shown: the base64 text of %1 bytes could not be decoded]")
            .arg(size);
    // Only the bytes shown are decoded; the others are counted: six bits a letter.
    const QByteArrayView shown = encoded.first(qMin(encoded.size(), kEncodedShown));
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(shown.data(), shown.size()), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return QStringLiteral("[not shown: the base64 text of %1 bytes could not be decoded]")
            .arg(size);
    const qsizetype keptPadding = encoded.endsWith("==") ? 2 : encoded.endsWith('=') ? 1 : 0;
    qint64 total = qint64(encoded.size() - keptPadding) * 3 / 4;
    if (cut) {
        // The bytes not kept are taken as base64 without breaks, padded at its end.
        QByteArray tail = message.textTail();
        while (!tail.isEmpty() && isBase64Space(tail.back()))
            tail.chop(1);
        const qsizetype padding = tail.endsWith("==") ? 2 : tail.endsWith('=') ? 1 : 0;
        total = qint64(size - keptSpaces - padding) * 3 / 4;
    }
    return messageText(decoded.decoded, total);
}

EvidenceItem burpEvidence(const xml::Node &issue, const QString &url)
{
    EvidenceParts parts;
    parts.url = url;
    parts.scannerText = issue.firstChildElement("issueDetail").text();
    for (xml::Node exchange = issue.firstChildElement("requestresponse"); !exchange.isNull();
         exchange = exchange.nextSiblingElement("requestresponse")) {
        EvidenceParts::Exchange shown{burpMessage(exchange.firstChildElement("request")),
                                      burpMessage(exchange.firstChildElement("response"))};
        if (!shown.request.isEmpty() || !shown.response.isEmpty())
            parts.exchanges << shown;
    }
    return {QString(), evidenceDetail(parts)};
}

} // namespace

Finding burpFinding(const xml::Node &issue)
{
    const xml::Node host = issue.firstChildElement("host");
    const QString hostText = host.text();
    const QString url = hostText + issue.firstChildElement("path").text();

    Finding f;
    f.title = issue.firstChildElement("name").text();
    // The background is what every issue of the name shares; the detail is
    // this one issue's, and goes with its host as evidence. An issue that has
    // only a detail is described by it.
    QString description = issue.firstChildElement("issueBackground").text();
    if (description.trimmed().isEmpty())
        description = issue.firstChildElement("issueDetail").text();
    f.description = richtext::fromScannerText(description);
    f.recommendation =
        richtext::fromScannerText(issue.firstChildElement("remediationBackground").text());
    f.references = richtext::referenceLines(
        issue.firstChildElement("references").text() + QStringLiteral("\n") +
        issue.firstChildElement("vulnerabilityClassifications").text());
    severityFromRating(issue.firstChildElement("severity").text(), &f.severity, &f.score);
    f.hosts = burpHostEntry(host.attribute("ip"), hostText);
    f.scanner = QStringLiteral("burp");
    f.scannerId = issue.firstChildElement("type").text().trimmed();
    if (!url.isEmpty())
        f.additionalInfo = QStringLiteral("\n\nAffected URLs:\n") + url;
    const EvidenceItem evidence = burpEvidence(issue, url);
    if (!evidence.detail.isEmpty())
        f.evidence << evidence;
    return f;
}

bool readBurp(QIODevice &device, const FindingSink &sink, QString *error)
{
    return xml::forEachEntry(
        device, {QByteArrayLiteral("issue")},
        [&sink](const xml::Node &issue) { sink(burpFinding(issue)); }, error, burpIssuePart,
        burpTextLimit);
}

} // namespace import
