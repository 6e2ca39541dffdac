// Any texts in the Selection must give a VulnXML file that is well-formed
// and that the VulnXML importer reads back with the same titles,
// descriptions and impacts (less the characters XML cannot carry).
#include "import/parsers/vulnxmlwriter.h"
#include "import/parsers/vulnxml.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QBuffer>
#include <QSet>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstdlib>

namespace {

// Mostly characters that matter to XML, now and then any UTF-16 code unit
// (lone surrogates included) or a pair for a character beyond the BMP.
QString text(FuzzedDataProvider &in)
{
    static const char16_t tricky[] = {
        u']', u'>', u'<', u'&',   u'"',   u'\'',  u'\n',  u'\r',  u'\t',  u'\0',  0x01,
        0x1F, 0x7F, 0x85, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFE, 0xFFFF, 0xFEFF, 0x2028,
        u'a', u' ', u'|', u',',   u':',   u'[',   u'!',   u'-',   u'?',   u'%'};
    QString out;
    const size_t length = in.ConsumeIntegralInRange<size_t>(0, 64);
    for (size_t i = 0; i < length && in.remaining_bytes() > 0; ++i) {
        const uint8_t pick = in.ConsumeIntegral<uint8_t>();
        if (pick < 0xC0) {
            out += QChar(tricky[pick % std::size(tricky)]);
        } else if (pick < 0xE0) {
            out += QChar(in.ConsumeIntegral<uint16_t>());
        } else {
            const char32_t ucs4 = in.ConsumeIntegralInRange<char32_t>(0x10000, 0x10FFFF);
            out += QString::fromUcs4(&ucs4, 1);
        }
    }
    return out;
}

// What an XML reader gives back for a text written into the file: the
// characters XML forbids are gone, and line ends are read as line feeds.
QString asRead(const QString &written)
{
    QString out;
    for (qsizetype i = 0; i < written.size(); ++i) {
        const QChar c = written.at(i);
        if (c.isHighSurrogate() && i + 1 < written.size() && written.at(i + 1).isLowSurrogate()) {
            out += c;
            out += written.at(++i);
            continue;
        }
        const char16_t u = c.unicode();
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF ||
            (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D))
            continue;
        out += c;
    }
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// The Description as the importer decodes it: UTF-8 up to the first zero.
QString descriptionAsRead(const QString &written)
{
    QByteArray bytes = written.toUtf8();
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return QString::fromUtf8(bytes);
}

[[noreturn]] void fail(const char *what, const QByteArray &xml, const QString &detail)
{
    fprintf(stderr, "%s: %s\n--- document ---\n%s\n", what, detail.toUtf8().constData(),
            xml.constData());
    abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    report::ReportData report;
    QSet<QString> expected;
    const int titles = in.ConsumeIntegralInRange(0, 3);
    for (int t = 0; t < titles; ++t) {
        report::ExportedTitle title;
        const int rows = in.ConsumeIntegralInRange(0, 2);
        for (int r = 0; r < rows; ++r) {
            store::Issue row;
            row.title = text(in);
            row.description = text(in);
            row.recommendation = text(in);
            row.references = text(in);
            row.severity = text(in);
            row.score = text(in);
            row.vector = text(in);
            row.hosts = text(in);
            row.impact = text(in);
            // The impact is encoded as the description is.
            expected.insert(asRead(row.title) + QChar(0) + descriptionAsRead(row.description) +
                            QChar(0) + descriptionAsRead(row.impact));
            title.rows << row;
        }
        report.titles << title;
    }
    const QString date = text(in);
    const QByteArray xml = import::vulnXml(report, date);

    QXmlStreamReader stream(xml);
    while (!stream.atEnd())
        stream.readNext();
    if (stream.hasError())
        fail("not well-formed", xml, stream.errorString());

    QBuffer buffer;
    buffer.setData(xml);
    buffer.open(QIODevice::ReadOnly);
    QSet<QString> read;
    QString error;
    if (!import::readVulnXml(
            buffer,
            [&](const import::Finding &f) {
                read.insert(f.title + QChar(0) + f.description + QChar(0) + f.impact);
            },
            &error))
        fail("not read back", xml, error);
    if (read != expected) {
        QStringList detail;
        for (const QString &s : read - expected)
            detail << QStringLiteral("read only: ") + s;
        for (const QString &s : expected - read)
            detail << QStringLiteral("written only: ") + s;
        fail("texts differ", xml, detail.join(QLatin1Char('\n')));
    }
    return 0;
}
