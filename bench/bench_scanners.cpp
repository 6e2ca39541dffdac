// Import benchmark of the scanner formats read by one reader each.
//   bench_scanners generate FORMAT FILE MB   writes a file of the format of
//       about MB megabytes
//   bench_scanners read FORMAT FILE          the reader alone, into a sink
//       that only counts, printing "wall_s cpu_s findings hosts peak_rss_mb"
//   bench_scanners stage FORMAT FILE         the import as the window and the
//       command line run it (reader and staging table), printing
//       "wall_s cpu_s titles host_entries peak_rss_mb"
//   bench_scanners walk FILE                 only the shared pull reader
//       stepping through the file, printing "wall_s cpu_s elements peak_rss_mb"
//       (the floor every XML reader stands on)
// FORMAT is the --type name: nexpose, openvas, nuclei, nikto, qualys, acunetix.
#include "bench/benchsupport.h"
#include "bench/scannergen.h"
#include "import/formats.h"
#include "import/parsers/acunetix.h"
#include "import/parsers/nexpose.h"
#include "import/parsers/nikto.h"
#include "import/parsers/nuclei.h"
#include "import/parsers/openvas.h"
#include "import/parsers/qualys.h"
#include "import/parsers/xmlstream.h"
#include "import/stagefile.h"
#include "store/database.h"
#include "store/workingfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using bench::cpuSeconds;
using bench::peakRssMb;

using Reader = bool (*)(QIODevice &, const import::FindingSink &, QString *,
                        const import::HostSink &);
using Generator = int (*)(const QString &, qint64);

struct Format
{
    Generator generate;
    Reader read;
};

const QHash<QString, Format> &formats()
{
    static const QHash<QString, Format> table{
        {QStringLiteral("nexpose"), {bench::generateNexpose, import::readNexpose}},
        {QStringLiteral("openvas"), {bench::generateOpenVas, import::readOpenVas}},
        {QStringLiteral("nuclei"), {bench::generateNuclei, import::readNuclei}},
        {QStringLiteral("nikto"), {bench::generateNikto, import::readNikto}},
        {QStringLiteral("qualys"), {bench::generateQualys, import::readQualys}},
        {QStringLiteral("acunetix"), {bench::generateAcunetix, import::readAcunetix}},
    };
    return table;
}

int read(const Format &format, const QString &path)
{
    qInstallMessageHandler(bench::dropMessages);
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 1;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    long findings = 0, hosts = 0;
    QString error;
    const bool ok = format.read(
        file, [&](const import::Finding &) { ++findings; }, &error,
        [&](const QString &) { ++hosts; });
    if (!ok) {
        std::fprintf(stderr, "not read: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("%.3f %.3f %ld %ld %.1f\n", timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu,
                findings, hosts, peakRssMb());
    return 0;
}

int walk(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return 1;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    import::xml::Reader reader(file);
    long elements = 0;
    for (;;) {
        const auto token = reader.next();
        if (token == import::xml::Reader::Token::StartElement)
            ++elements;
        else if (token == import::xml::Reader::Token::End)
            break;
        else if (token == import::xml::Reader::Token::Error) {
            std::fprintf(stderr, "not read: %s\n", qPrintable(reader.errorString()));
            return 1;
        }
    }
    std::printf("%.3f %.3f %ld %.1f\n", timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu, elements,
                peakRssMb());
    return 0;
}

int stage(const QString &name, const QString &path)
{
    qInstallMessageHandler(bench::dropMessages);
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    // The working folder made as the command line makes it, tables and all.
    store::FolderStart start;
    start.emptyStaging = true;
    const store::WorkingFolder folder = store::openWorkingFolder(start);
    if (!folder.ready) {
        std::fprintf(stderr, "no working folder: %s\n", qPrintable(folder.error));
        return 1;
    }
    QStringList titles;
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    const import::ParseResult result = import::stageFile(
        import::formatNamed(name)->type, absolute, store::kIssueDbFile, titles, {});
    if (result.status != import::ParseStatus::Done || !result.stored) {
        std::fprintf(stderr, "not staged: %s\n", qPrintable(result.reason));
        return 1;
    }
    std::printf("%.3f %.3f %d %d %.1f\n", timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu,
                result.titles, result.hosts, peakRssMb());
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("walk"))
        return walk(args.at(2));
    const auto found = args.size() >= 4 ? formats().constFind(args.at(2)) : formats().cend();
    const Format *format = found != formats().cend() ? &found.value() : nullptr;
    if (format && args.size() == 5 && args.at(1) == QLatin1String("generate"))
        return format->generate(args.at(3), qint64(args.at(4).toDouble() * 1048576));
    if (format && args.size() == 4 && args.at(1) == QLatin1String("read"))
        return read(*format, args.at(3));
    if (format && args.size() == 4 && args.at(1) == QLatin1String("stage"))
        return stage(args.at(2), args.at(3));
    std::fprintf(
        stderr,
        "usage: bench_scanners generate FORMAT FILE MB | read|stage FORMAT FILE | walk FILE\n"
        "FORMAT: nexpose, openvas, nuclei, nikto, qualys, acunetix\n");
    return 2;
}
