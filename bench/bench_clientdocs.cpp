// Client report writers benchmark.
//   bench_clientdocs odt|docx FILE [FINDINGS HOSTS]
//       builds a client report document of FINDINGS findings (default 400)
//       with HOSTS affected hosts each (default 250), shaped as the report
//       builder shapes it, writes it in the given format to FILE and prints
//       "format seconds cpu_seconds peak_MB size_MB". One format per run, so
//       the peak memory is that format's own.
#include "bench/benchsupport.h"
#include "report/clientreport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>

#include <cstdio>

namespace {

using namespace report;

// Only the text is set; bold, colours and link keep their defaults unless the caller sets them, as
// the rating badge and reference link do.
Span span(const QString &text)
{
    Span s;
    s.text = text;
    return s;
}

// One plain span of text; level stays 1 except for the finding headings, which pass 2.
Block block(BlockType type, const QString &text, int level = 1)
{
    Block b;
    b.type = type;
    b.level = level;
    b.spans << span(text);
    return b;
}

Cell cell(const QString &text)
{
    Cell c;
    c.spans << span(text);
    return c;
}

// The body gets four opening blocks plus seven per finding, so the default 400 findings give 2,804
// body blocks.
Document makeDocument(int findings, int hosts)
{
    Document doc;
    doc.title = QStringLiteral("Penetration Test Report");
    doc.client = QStringLiteral("Bench Client");
    // A white 1200 by 600 image, encoded as PNG in memory, gives the document one embedded
    // picture.
    QImage chart(1200, 600, QImage::Format_RGB32);
    chart.fill(Qt::white);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    chart.save(&buffer, "PNG");

    doc.cover << block(BlockType::Title, doc.title) << block(BlockType::Subtitle, doc.client);
    doc.body << block(BlockType::TableOfContents, QStringLiteral("Contents"))
             << block(BlockType::Heading, QStringLiteral("Executive Summary"));
    Block picture;
    picture.type = BlockType::Picture;
    picture.image = Image{png, QSizeF(160, 80), QStringLiteral("chart.png"), QStringLiteral("chart")};
    doc.body << picture;

    Block overview;
    overview.type = BlockType::Table;
    // One row per finding and no header row; the widths are relative, so the title column takes
    // six parts of eleven.
    overview.table.columnWidths = {1, 6, 2, 1, 1};
    for (int f = 0; f < findings; ++f)
        overview.table.rows << QList<Cell>{cell(QString::number(f + 1)), cell(QStringLiteral("Finding %1").arg(f)),
                                           cell(QStringLiteral("High")), cell(QStringLiteral("7.5")),
                                           cell(QString::number(hosts))};
    doc.body << overview;

    const QString description = QStringLiteral(
        "The remote service accepts connections encrypted with a weak cipher suite. An attacker able to "
        "observe the traffic may recover parts of it. _client_ should review the configuration. ").repeated(4);
    QString output;
    for (int line = 0; line < 60; ++line)
        output += QStringLiteral("  Plugin output line %1: value=0x%2 <tag>&amp;</tag>\n").arg(line).arg(line * 977, 8, 16, QLatin1Char('0'));
    for (int f = 0; f < findings; ++f) {
        Block heading = block(BlockType::Heading, QStringLiteral("%1. Finding %2").arg(f + 1).arg(f), 2);
        heading.anchor = QStringLiteral("finding-%1").arg(f + 1);
        Block rating = block(BlockType::Paragraph, QStringLiteral("Rating: "));
        Span badge = span(QStringLiteral(" High "));
        badge.bold = true;
        badge.color = Qt::white;
        badge.background = QColor(0xc0, 0, 0);
        rating.spans << badge;
        Block references = block(BlockType::Paragraph, QStringLiteral("References: "));
        Span link = span(QStringLiteral("CVE-2024-%1").arg(f));
        link.link = QStringLiteral("https://cve.example.org/CVE-2024-%1").arg(f);
        references.spans << link;
        Block table;
        table.type = BlockType::Table;
        table.table.columnWidths = {4, 1, 1};
        // Each host table opens with a header row, so it holds hosts + 1 rows.
        table.table.rows << QList<Cell>{cell(QStringLiteral("Host")), cell(QStringLiteral("Port")),
                                        cell(QStringLiteral("Protocol"))};
        // Host addresses write the index in base 256: h = 300 gives 10.0.1.44. The port cycles
        // from 443 to 449 by finding, so finding 9 uses 445.
        for (int h = 0; h < hosts; ++h)
            table.table.rows << QList<Cell>{cell(QStringLiteral("10.%1.%2.%3").arg(h / 65536).arg(h / 256 % 256).arg(h % 256)),
                                            cell(QString::number(443 + f % 7)), cell(QStringLiteral("tcp"))};
        Block code;
        code.type = BlockType::Code;
        code.code = output;
        doc.body << heading << rating << block(BlockType::Paragraph, description)
                 << block(BlockType::Paragraph, description) << references << table << code;
    }
    return doc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(bench::dropMessages);
    const QStringList args = app.arguments();
    // Fewer than three arguments or a format other than odt or docx prints the usage and exits
    // with 2.
    if (args.size() < 3 || (args.at(1) != QLatin1String("odt") && args.at(1) != QLatin1String("docx"))) {
        std::fprintf(stderr, "usage: bench_clientdocs odt|docx FILE [FINDINGS HOSTS]\n");
        return 2;
    }
    // Text that is not a number converts to 0, giving no findings or empty host tables.
    const int findings = args.size() > 3 ? args.at(3).toInt() : 400;
    const int hosts = args.size() > 4 ? args.at(4).toInt() : 250;
    const Document doc = makeDocument(findings, hosts);

    // Both clocks start after the document is built, so only the write is measured.
    QElapsedTimer timer;
    timer.start();
    const double cpu = bench::cpuSeconds();
    QString error;
    const bool ok = args.at(1) == QLatin1String("odt") ? writeOdt(doc, args.at(2), &error)
                                                       : writeDocx(doc, args.at(2), {}, &error);
    // On failure the error text is printed and the program exits with 1.
    if (!ok) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    // Elapsed milliseconds become seconds, and the written file's size on disk is divided by
    // 1,048,576 for MB.
    std::printf("report-%s %.2f s %.2f cpu s %.0f MB peak %.1f MB file\n", qPrintable(args.at(1)),
                timer.elapsed() / 1000.0, bench::cpuSeconds() - cpu, bench::peakRssMb(),
                QFileInfo(args.at(2)).size() / 1048576.0);
    return 0;
}
