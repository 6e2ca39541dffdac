// Export benchmark.
//   bench_export FILE   imports the Nessus v2 report FILE through the window
//       (Parse with Nessus v2, then I M P O R T of every staged finding into
//       the Selection) and times every report writer on that Selection,
//       printing one line per writer: "writer seconds cpu_seconds size_MB",
//       then runs every client report format in a process of its own, so that
//       each one's peak memory is its own.
//   bench_export --client FORMAT OUT   writes the client report FORMAT of
//       the Selection in the working directory to OUT and prints its line
//       with the process's peak memory before and after.
//   bench_export --synthetic FORMAT OUT FINDINGS HOSTS   writes a client
//       report of a made-up Selection held in memory (the writer alone).
//   bench_export --client-of NESSUS_FILE OUT   imports NESSUS_FILE as above
//       and writes its client PDF to OUT (the picture under docs/).
#include "app/scrivane.h"
#include "bench/benchsupport.h"
#include "export/formats.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>

namespace {

using bench::cpuSeconds;
using bench::dropMessages;

// Takes the reports the window hands to the desktop, so none is opened.
class DesktopSink : public QObject
{
    Q_OBJECT
public slots:
    void open(const QUrl &) {}
};

template <typename T> T *widget(Scrivane &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

qint64 selectionBytes()
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench-size");
    db.setDatabaseName(QStringLiteral("issues.db"));
    qint64 bytes = 0;
    if (db.open()) {
        QSqlQuery q(db);
        if (q.exec("SELECT sum(length(CAST(descp || recomm || refern || affips || "
                   "coalesce(addlinfo, '') AS BLOB))), count(*) FROM selected") &&
            q.next())
            bytes = q.value(0).toLongLong();
    }
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase("bench-size");
    return bytes;
}

void importSelection(const QString &report)
{
    Scrivane window;
    widget<QAbstractButton>(window, "rbImportNessus")->setChecked(true);
    widget<QLineEdit>(window, "lnImportSelFile")->setText(report);
    widget<QAbstractButton>(window, "btImportParse")->click();
    widget<QAbstractButton>(window, "btImportSelAll")->click();
    widget<QAbstractButton>(window, "btImportMain")->click();
}

QStringList selectionTitles()
{
    QStringList titles;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "bench-titles");
        db.setDatabaseName(QStringLiteral("issues.db"));
        if (db.open()) {
            QSqlQuery q(db);
            if (q.exec("SELECT title FROM selected ORDER BY rowid")) {
                while (q.next())
                    titles << q.value(0).toString();
            }
        }
    }
    QSqlDatabase::removeDatabase("bench-titles");
    return titles;
}

// Peak resident memory of this program since it was started: unlike the
// rusage figure, VmHWM starts afresh at exec, so a child does not inherit the
// parent's peak.
double peakSinceExecMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return bench::peakRssMb();
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return bench::peakRssMb();
}

// A Selection of `findings` findings with `hosts` hosts each, in memory only:
// the writers alone, for quick measurements.
int syntheticReport(const QString &format, const QString &file, int findings, int hosts)
{
    report::ReportInput input;
    QStringList lines;
    for (int h = 0; h < hosts; ++h)
        lines << QStringLiteral("10.1.%1.%2 :443/tcp").arg(h / 250).arg(h % 250);
    QStringList output;
    for (int l = 0; l < 80; ++l)
        output << QStringLiteral("Plugin output line %1: some scanner text that goes on a while").arg(l);
    const QStringList ratings{"Critical", "High", "Medium", "Low", "Info"};
    for (int f = 0; f < findings; ++f) {
        store::Issue row;
        row.title = QStringLiteral("Finding number %1").arg(f);
        row.description = QStringLiteral("A description of the finding that runs over a few lines. ").repeated(6);
        row.recommendation = QStringLiteral("Patch it soon.");
        row.references = QStringLiteral("https://example.org/advisory/%1\nCVE-2020-%1").arg(f);
        row.severity = ratings.at(f % ratings.size());
        row.score = QString::number((f * 7) % 100 / 10.0);
        row.vector = QStringLiteral("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H");
        row.hosts = lines.join(QLatin1Char('\n'));
        row.additionalInfo = output.join(QLatin1Char('\n'));
        input.data.titles.append({row.title, {row}});
    }
    input.data.clientName = QStringLiteral("ACME Corp");
    input.data.scope = lines.mid(0, 20).join(QLatin1Char('\n'));
    input.date = QDate::currentDate();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    const report::Document document = report::buildClientReport(input);
    const double built = cpuSeconds() - cpu;
    QString error;
    bool written = false;
    if (format == QLatin1String("report-pdf"))
        written = report::writePdf(document, file, &error);
    else if (format == QLatin1String("report-odt"))
        written = report::writeOdt(document, file, &error);
    else
        written = report::writeDocx(document, file, QString(), &error);
    std::printf("%-12s %8.2f %8.2f (build %.2f) %8.1f MB %8.0f MB peak\n", qPrintable(format),
                timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu, built,
                QFileInfo(file).size() / 1048576.0, peakSinceExecMb());
    return written ? 0 : 1;
}

// One client report of the Selection in the working directory, from the
// shipped or given template `layout` when one is named.
int clientReport(const QString &format, const QString &file, const QString &layout = {})
{
    const QStringList titles = selectionTitles();
    const double before = peakSinceExecMb();
    QElapsedTimer timer;
    timer.start();
    const double cpu = cpuSeconds();
    QString error;
    exporting::ReportRequest request{QStringLiteral("issues.db"), titles,
                                     QStringLiteral("20261213-120000"),
                                     QStringLiteral("ACME Corp")};
    if (!layout.isEmpty()) {
        report::ReportSettings settings = report::loadReportSettings();
        (format == QLatin1String("report-docx") ? settings.docxTemplate : settings.odtTemplate) =
            layout;
        request.clientSettings = settings;
    }
    const bool written = exporting::writeReport(*exporting::reportFormat(format), request, file,
                                                &error) == exporting::WriteStatus::Written;
    const QString name = layout.isEmpty() ? format : format + QLatin1Char('/') + layout;
    if (!written) {
        std::printf("%-12s failed: %s\n", qPrintable(name), qPrintable(error));
        return 1;
    }
    std::printf("%-18s %8.2f %8.2f %8.1f %8.0f %8.0f\n", qPrintable(name),
                timer.nsecsElapsed() / 1e9, cpuSeconds() - cpu, QFileInfo(file).size() / 1048576.0,
                peakSinceExecMb(), peakSinceExecMb() - before);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if ((arguments.size() == 4 || arguments.size() == 5) &&
        arguments.at(1) == QLatin1String("--client")) {
        qInstallMessageHandler(dropMessages);
        return clientReport(arguments.at(2), arguments.at(3), arguments.value(4));
    }
    if (arguments.size() == 6 && arguments.at(1) == QLatin1String("--synthetic"))
        return syntheticReport(arguments.at(2), arguments.at(3), arguments.at(4).toInt(),
                               arguments.at(5).toInt());
    if (arguments.size() == 4 && arguments.at(1) == QLatin1String("--client-of")) {
        const QString out = QFileInfo(arguments.at(3)).absoluteFilePath();
        const QString nessus = QFileInfo(arguments.at(2)).absoluteFilePath();
        QTemporaryDir dir;
        QDir::setCurrent(dir.path());
        qInstallMessageHandler(dropMessages);
        importSelection(nessus);
        const int result = clientReport(QStringLiteral("report-pdf"), out);
        QDir::setCurrent(QDir::tempPath());
        return result;
    }
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: bench_export NESSUS_FILE\n"
                             "       bench_export --client FORMAT OUT\n"
                             "       bench_export --client-of NESSUS_FILE OUT\n");
        return 2;
    }
    const QString report = QFileInfo(app.arguments().at(1)).absoluteFilePath();
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    qInstallMessageHandler(dropMessages);
    DesktopSink sink;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");

    importSelection(report);
    std::printf("Selection: %.1f MB of row text\n", selectionBytes() / 1e6);

    // A window started on that Selection, as the user finds it the next day.
    QElapsedTimer timer;
    timer.start();
    Scrivane window;
    std::printf("%-10s %8.2f\n", "start", timer.nsecsElapsed() / 1e9);

    // BENCH_SHEETS_ONLY=1: the spreadsheets and the HTML report beside them only.
    const bool sheetsOnly = qEnvironmentVariableIntValue("BENCH_SHEETS_ONLY") == 1;
    struct Writer
    {
        const char *button;
        const char *file;
    };
    const Writer writers[] = {{"rbExportHtml", "report.html"},
                              {"rbExportTxt", "report.txt"},
                              {"rbExportXml", "report.xml"},
                              {"rbExportPdf", "report.pdf"}};
    // Each writer runs several times and the fastest run is printed: on a
    // shared machine the other runs only add the neighbours' work.
    const int runs = qMax(1, qEnvironmentVariableIsSet("BENCH_RUNS")
                                 ? qEnvironmentVariableIntValue("BENCH_RUNS")
                                 : 3);
    std::printf("%-12s %8s %8s %8s   (fastest of %d runs)\n", "writer", "seconds", "cpu s",
                "size MB", runs);
    for (const Writer &writer : writers) {
        if (sheetsOnly)
            break;
        auto *button = widget<QAbstractButton>(window, writer.button);
        button->setChecked(true);
        widget<QLineEdit>(window, "lnExportFile")->setText(QString::fromLatin1(writer.file));
        double bestWall = -1, bestCpu = -1;
        for (int run = 0; run < runs; ++run) {
            timer.restart();
            const double cpu = cpuSeconds();
            widget<QAbstractButton>(window, "btExportMain")->click();
            const double wall = timer.nsecsElapsed() / 1e9;
            const double used = cpuSeconds() - cpu;
            if (bestWall < 0 || wall < bestWall)
                bestWall = wall;
            if (bestCpu < 0 || used < bestCpu)
                bestCpu = used;
        }
        std::printf("%-12s %8.2f %8.2f %8.1f\n", writer.file, bestWall, bestCpu,
                    QFileInfo(QString::fromLatin1(writer.file)).size() / 1048576.0);
        std::fflush(stdout);
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

    std::printf("\nClient reports, each in a process of its own (peak MB: process, added by "
                "the export)\n%-18s %8s %8s %8s %8s %8s\n",
                "format", "seconds", "cpu s", "size MB", "peak MB", "added");
    std::fflush(stdout);
    // The built-in writers, then the shipped templates of the same formats.
    const QStringList clients{QStringLiteral("report-pdf"), QStringLiteral("report-odt"),
                              QStringLiteral("report-docx"), QStringLiteral("report-docx standard"),
                              QStringLiteral("report-odt standard"),
                              QStringLiteral("report-docx plain")};
    for (const QString &client : clients) {
        if (sheetsOnly)
            break;
        const QString format = client.section(QLatin1Char(' '), 0, 0);
        QStringList arguments{QStringLiteral("--client"), format,
                              QStringLiteral("client.") + format.section(QLatin1Char('-'), -1)};
        if (client.contains(QLatin1Char(' ')))
            arguments << client.section(QLatin1Char(' '), 1);
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedOutputChannel);
        child.start(app.applicationFilePath(), arguments);
        child.waitForFinished(-1);
    }

    // The spreadsheets (XLSX in libxlsxwriter's constant-memory mode), each
    // in a process of its own beside the HTML report written the same way:
    // each should take at most five times the HTML report's time.
    std::printf("\nSpreadsheets of the findings, each in a process of its own (fastest of %d)\n"
                "%-18s %8s %8s %8s %8s %8s %9s\n",
                runs, "format", "seconds", "cpu s", "size MB", "peak MB", "added", "x html");
    std::fflush(stdout);
    double html = 0;
    for (const QString &format : {QStringLiteral("html"), QStringLiteral("ods"),
                                  QStringLiteral("xlsx"), QStringLiteral("csv")}) {
        QString best;
        double bestSeconds = -1;
        for (int run = 0; run < runs; ++run) {
            QProcess child;
            child.start(app.applicationFilePath(),
                        {QStringLiteral("--client"), format, QStringLiteral("sheet.") + format});
            child.waitForFinished(-1);
            const QString line = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();
            const double seconds = line.simplified().section(QLatin1Char(' '), 1, 1).toDouble();
            if (bestSeconds < 0 || seconds < bestSeconds) {
                bestSeconds = seconds;
                best = line;
            }
        }
        if (format == QLatin1String("html"))
            html = bestSeconds;
        std::printf("%s %9.1f\n", qPrintable(best), html > 0 ? bestSeconds / html : 0.0);
        std::fflush(stdout);
    }
    QDir::setCurrent(QDir::tempPath());
    return 0;
}

#include "bench_export.moc"
