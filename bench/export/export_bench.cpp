// Times every report writer on a large Selection: 2,000 hosts with 50 findings
// each over 400 plugins, staged the way an import of a big Nessus scan leaves
// them (one row per plugin with its hosts, the first host's plugin output).
#include "app/scrivane.h"
#include "store/database.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTextStream>
#include <QUrl>

#include <cstdio>

namespace {

// Each host gets 50 distinct plugins, since k * 8 stays below 400. Plugin p is reached only from
// hosts with h ≡ 7p mod 8, so each of the 400 rows lists exactly 2000 / 8 = 250 hosts, 100,000
// host lines in all.
constexpr int kHosts = 2000;
constexpr int kItemsPerHost = 50;
constexpr int kPlugins = 400;

class DesktopSink : public QObject
{
    Q_OBJECT
public slots:
    // main installs this as the handler for file URLs, so a QDesktopServices::openUrl call on a
    // file URL ends here and does nothing, instead of starting another program.
    void open(const QUrl &) {}
};

// Splits i into the last three octets under 10.x.x.x: i = 1000 gives 10.0.3.232.
QString host(int i)
{
    return QStringLiteral("10.%1.%2.%3").arg(i / 65536).arg(i / 256 % 256).arg(i % 256);
}

// The word numbers depend on plugin, so each plugin gets its own text at the same word count:
// plugin 2 starts with "word62 ". Every word ends with a space, the last one included.
QString paragraph(int plugin, int words)
{
    QString text;
    for (int w = 0; w < words; ++w)
        text += QStringLiteral("word%1 ").arg((plugin * 31 + w) % 997);
    return text;
}

// Fills selected and scope.txt; returns the size of the rows in bytes.
qint64 makeSelection()
{
    // The port follows plugin % 5, so every host under one plugin carries the same port.
    const int ports[] = {22, 80, 443, 445, 3389};
    QList<QStringList> hostsOf(kPlugins);
    QString scope;
    for (int h = 0; h < kHosts; ++h) {
        for (int k = 0; k < kItemsPerHost; ++k) {
            const int plugin = (h * 7 + k * 8) % kPlugins;
            hostsOf[plugin] << host(h) + QStringLiteral(" :%1/tcp").arg(ports[plugin % 5]);
        }
        // The scope names each host once, always on 443/tcp, whatever ports its findings use.
        scope += host(h) + QStringLiteral(" :443/tcp\n");
    }
    // A relative name, so the file lands in the temporary directory that main makes current before
    // calling this.
    QFile file(QStringLiteral("scope.txt"));
    file.open(QIODevice::WriteOnly);
    file.write(scope.toLocal8Bit());
    file.close();

    qint64 bytes = 0;
    store::Connection connection(store::kIssueDbFile);
    store::ensureIssueTables(connection.database());
    // All 400 inserts share one transaction, which is committed after the loop.
    connection.database().transaction();
    QSqlQuery query(connection.database());
    const char *severities[] = {"Critical", "High", "Medium", "Low"};
    for (int p = 0; p < kPlugins; ++p) {
        // The values follow the order of the INSERT's nine columns; affips joins the plugin's 250
        // "ip :port/tcp" lines with newlines.
        const QVariantList row{
            QStringLiteral("Plugin %1: <service> weakness").arg(p),
            QStringLiteral("The _client_ host runs a service with <weak> settings. ") +
                paragraph(p, 300),
            QStringLiteral("Upgrade the service. ") + paragraph(p + 1, 80),
            QStringLiteral("https://www.cve.org/CVERecord?id=CVE-2013-%1\n"
                           "https://cwe.mitre.org/data/definitions/%2.html")
                .arg(1000 + p)
                .arg(p),
            QString::fromLatin1(severities[p % 4]),
            QStringLiteral("%1.0").arg(p % 10),
            QStringLiteral("AV:N/AC:L/Au:N/C:P/I:P/A:P"),
            hostsOf[p].join(QLatin1Char('\n')),
            QStringLiteral("Plugin output:\n<banner>") + paragraph(p + 2, 150)};
        // Counts the UTF-8 bytes of each value's text; every value here is ASCII, so this equals
        // its length in characters.
        for (const QVariant &value : row)
            bytes += value.toString().toUtf8().size();
        store::exec(query,
                    QStringLiteral("INSERT INTO selected (title, descp, recomm, refern, severity, "
                                   "cvssval, cvssstr, affips, addlinfo) VALUES "
                                   "(?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                    row);
    }
    // Ends the query so that no statement is still active when the transaction commits.
    query.finish();
    connection.database().commit();
    return bytes;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is built, because the platform is chosen during its construction;
    // offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false;qt.qpa.*=false");
    QApplication app(argc, argv);
    DesktopSink sink;
    // sink is declared before window, so it outlives the window, and the handler is removed at the
    // end of main while sink still exists.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");

    QTemporaryDir dir;
    // From here on, scope.txt and the reports resolve inside the temporary directory, which is
    // removed when dir is destroyed at the end of main.
    QDir::setCurrent(dir.path());
    QTextStream out(stdout);

    QElapsedTimer timer;
    timer.start();
    const qint64 bytes = makeSelection();
    out << QStringLiteral("Selection: %1 rows, %2 hosts x %3 findings, %4 MB of row text "
                          "(made in %5 s)\n")
               .arg(kPlugins)
               .arg(kHosts)
               .arg(kItemsPerHost)
               .arg(bytes / 1e6, 0, 'f', 1)
               .arg(timer.elapsed() / 1000.0, 0, 'f', 2);

    timer.restart();
    // Timed on its own, with the 400 rows already stored before the window is built.
    Scrivane window;
    out << QStringLiteral("window start with that Selection: %1 s\n")
               .arg(timer.elapsed() / 1000.0, 0, 'f', 2);

    struct Writer
    {
        const char *button;
        const char *file;
    };
    // Each entry names a format's button by its object name and the relative file the report goes
    // to.
    const Writer writers[] = {{"rbExportHtml", "report.html"},
                              {"rbExportTxt", "report.txt"},
                              {"rbExportXml", "report.xml"},
                              {"rbExportPdf", "report.pdf"},
                              {"rbExportDoc", "report.odt"}};
    for (const Writer &writer : writers) {
        auto *button = window.findChild<QAbstractButton *>(QLatin1String(writer.button));
        // Each pass enables and checks one format's button before the click, so each pass exports
        // with one writer.
        button->setEnabled(true);
        button->setChecked(true);
        window.findChild<QLineEdit *>(QStringLiteral("lnExportFile"))
            ->setText(QString::fromLatin1(writer.file));
        timer.restart();
        // Only the time spent inside click() is measured. The size is then read from the relative
        // name in the temporary directory, and it is 0 if no file was made.
        window.findChild<QAbstractButton *>(QStringLiteral("btExportMain"))->click();
        const double seconds = timer.elapsed() / 1000.0;
        // The name is padded to 12 columns and the seconds to 7 characters so the lines align.
        out << QStringLiteral("%1 %2 s, %3 MB\n")
                   .arg(QString::fromLatin1(writer.file).leftJustified(12))
                   .arg(seconds, 7, 'f', 2)
                   .arg(QFileInfo(QString::fromLatin1(writer.file)).size() / 1e6, 0, 'f', 1);
        // Flushed after each writer so its line shows as soon as that export ends.
        out.flush();
    }
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // Leaves the temporary directory before dir's destructor removes it.
    QDir::setCurrent(QDir::tempPath());
    return 0;
}

#include "export_bench.moc"
