#include "import/evidence.h"

#include "richtext/richtext.h"

#include <QLocale>
#include <QStringDecoder>
#include <QStringList>

#include <cstring>

namespace import {

namespace {

QString byteCount(qint64 bytes)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(bytes);
}

bool hasControlBytes(QByteArrayView bytes)
{
    // Eight bytes at a time while none is below 0x20; a word with one (most
    // of them line breaks) is looked at byte by byte.
    constexpr quint64 kOnes = ~quint64(0) / 255;
    qsizetype at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        quint64 w;
        std::memcpy(&w, bytes.data() + at, 8);
        if (((w - kOnes * 0x20) & ~w & (kOnes * 0x80)) == 0)
            continue;
        for (qsizetype i = at; i < at + 8; ++i) {
            const uchar u = uchar(bytes.at(i));
            if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
                return true;
        }
    }
    for (const char c : bytes.sliced(at)) {
        const uchar u = uchar(c);
        if (u < 0x20 && u != '\t' && u != '\n' && u != '\r')
            return true;
    }
    return false;
}

// A text without the blank lines around it.
QString trimmedLines(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).isSpace())
        ++start;
    // Keep the indentation of the first line: go back to its start.
    while (start > 0 && text.at(start - 1) != QLatin1Char('\n'))
        --start;
    while (end > start && text.at(end - 1).isSpace())
        --end;
    return text.mid(start, end - start);
}

// A scanner's write-up (HTML, or plain text) as the text it shows.
QString shownText(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {};
    return richtext::toPlainText(richtext::fromScannerText(text));
}

} // namespace

QString messageText(QByteArrayView kept, qint64 total)
{
    qsizetype shown = qMin<qsizetype>(kept.size(), kMessageShown);
    QByteArrayView bytes = kept.first(shown);
    if (hasControlBytes(bytes))
        return QStringLiteral("[binary, %1 bytes]").arg(byteCount(total));
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // A cut through a character leaves that character out.
    QByteArrayView whole = bytes;
    if (shown < total) {
        qsizetype lead = shown;
        while (lead > 0 && shown - lead < 3 && (uchar(bytes.at(lead - 1)) & 0xC0) == 0x80)
            --lead;
        if (lead > 0) {
            const uchar first = uchar(bytes.at(lead - 1));
            const qsizetype length = first >= 0xF0 ? 4 : first >= 0xE0 ? 3 : first >= 0xC0 ? 2 : 1;
            if (shown - (lead - 1) < length)
                whole = bytes.first(lead - 1);
        }
    }
    QString text = utf8.decode(whole);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes.data(), bytes.size());
    else
        shown = whole.size();
    if (shown < total)
        text += QStringLiteral("\n[\u2026 %1 more bytes not shown]").arg(byteCount(total - shown));
    return text;
}

QString evidenceDetail(const EvidenceParts &parts)
{
    // A tool's output alone (every Nessus item) is its text without the
    // blank lines around it: no list of sections to build and join.
    if (parts.url.isEmpty() && parts.method.isEmpty() && parts.parameter.isEmpty() &&
        parts.attack.isEmpty() && parts.matcher.isEmpty() && parts.evidence.isEmpty() &&
        parts.otherInfo.isEmpty() && parts.scannerText.isEmpty() && parts.exchanges.isEmpty())
        return trimmedLines(parts.output);
    QStringList sections;
    QStringList fields;
    const auto field = [&fields](const char *name, const QString &value) {
        if (!value.trimmed().isEmpty())
            fields << QLatin1String(name) + QStringLiteral(": ") + value.trimmed();
    };
    field("URL", parts.url);
    field("Method", parts.method);
    field("Parameter", parts.parameter);
    field("Attack", parts.attack);
    field("Matcher", parts.matcher);
    field("Evidence", parts.evidence);
    // Scanner write-ups are HTML: shown as their text.
    field("Other information", shownText(parts.otherInfo));
    if (!fields.isEmpty())
        sections << fields.join(QLatin1Char('\n'));
    const QString scannerText = shownText(parts.scannerText);
    for (const QString &text : {scannerText, parts.output}) {
        const QString trimmed = trimmedLines(text);
        if (!trimmed.isEmpty())
            sections << trimmed;
    }
    for (const EvidenceParts::Exchange &exchange : parts.exchanges) {
        if (!exchange.request.isEmpty())
            sections << QStringLiteral("Request:\n") + exchange.request;
        if (!exchange.response.isEmpty())
            sections << QStringLiteral("Response:\n") + exchange.response;
    }
    return sections.join(QStringLiteral("\n\n"));
}

} // namespace import
