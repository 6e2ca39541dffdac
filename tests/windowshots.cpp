// Pictures of the window for docs/: the Viewer, Editor, Import and Notes
// pages of a small engagement, at the size asked, as PNG files. Runs in a
// temporary working folder with its own settings, so no tester's files are
// read or changed. It drives the window as the tests do, so it is built with
// them; tools/windowshots.sh runs it under Xvfb at the sizes and scale
// factors the README shows.
//
//   windowshots OUTDIR WIDTHxHEIGHT SUFFIX [--dark] [PAGE...]
#include "app/scrivane.h"
#include "support/testsupport.h"
#include "base/appinfo.h"
#include "cli/cli.h"
#include "notes/notestore.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QHashFunctions>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QTreeWidget>

namespace {

struct Finding
{
    const char *title;
    const char *port;
    const char *severity;
    const char *description;
    const char *solution;
};

const Finding kFindings[] = {
    {"SSL Medium Strength Cipher Suites Supported (SWEET32)", "443", "2",
     "The remote host supports the use of SSL ciphers that offer medium strength encryption. "
     "Nessus regards "
     "medium strength as any encryption that uses key lengths at least 64 bits and less than 112 "
     "bits, or else "
     "that uses the 3DES encryption suite. Note that it is considerably easier to circumvent "
     "medium strength "
     "encryption if the attacker is on the same physical network.",
     "Reconfigure the affected application if possible to avoid use of medium strength ciphers."},
    {"HTTP TRACE / TRACK Methods Allowed", "80", "2",
     "The remote web server supports the TRACE and/or TRACK methods. TRACE and TRACK are HTTP "
     "methods that are "
     "used to debug web server connections.",
     "Disable these HTTP methods. Refer to the plugin output for more information."},
    {"Apache HTTP Server Version Disclosure", "80", "1",
     "The remote web server discloses its exact version in the Server response header.",
     "Set ServerTokens to Prod in the server configuration."},
    {"OpenSSH Weak Key Exchange Algorithms Enabled", "22", "2",
     "The remote SSH server is configured to allow key exchange algorithms which are considered "
     "weak.",
     "Contact the vendor or consult product documentation to disable the weak algorithms."},
    {"Microsoft Windows SMBv1 Multiple Vulnerabilities", "445", "4",
     "The remote Windows host has Microsoft Server Message Block 1.0 (SMBv1) enabled. It is "
     "therefore "
     "affected by multiple vulnerabilities that allow a remote attacker to execute arbitrary code.",
     "Apply the applicable security update, or disable SMBv1."},
    {"Web Server Directory Listing Enabled", "8080", "1",
     "The web server lists the files of directories that have no index page.",
     "Turn directory listing off for every directory the server publishes."},
};

// Builds a scan report of three hosts. The loop step 1 + index % 2 makes host 0 and host 2 carry
// all six findings (i = 0..5), while host 1 starts at 1 and steps by 2, carrying findings 1, 3 and
// 5. The plugin ID is 1000 + i, so the fourth finding is always 1003.
QByteArray scan()
{
    QString hosts;
    const char *addresses[] = {"10.20.0.5", "10.20.0.12", "10.20.0.31"};
    int index = 0;
    for (const char *address : addresses) {
        QString items;
        for (int i = index % 2; i < int(std::size(kFindings)); i += 1 + index % 2) {
            const Finding &f = kFindings[i];
            items +=
                QStringLiteral(
                    "<ReportItem port=\"%1\" svc_name=\"www\" protocol=\"tcp\" severity=\"%2\" "
                    "pluginID=\"%3\" pluginName=\"%4\" pluginFamily=\"General\">"
                    "<description>%5</description><solution>%6</solution>"
                    "<risk_factor>Medium</risk_factor></ReportItem>\n")
                    .arg(QLatin1String(f.port), QLatin1String(f.severity))
                    .arg(1000 + i)
                    .arg(QLatin1String(f.title), QLatin1String(f.description),
                         QLatin1String(f.solution));
        }
        // %1 is used twice, filling both the host name and the host-ip tag with the same address.
        hosts +=
            QStringLiteral("<ReportHost name=\"%1\"><HostProperties><tag name=\"host-ip\">%1</tag>"
                           "</HostProperties>\n%2</ReportHost>\n")
                .arg(QLatin1String(address), items);
        ++index;
    }
    return (QStringLiteral(
                "<?xml version=\"1.0\" ?>\n<NessusClientData_v2>\n<Policy><policyName>Internal"
                "</policyName></Policy>\n<Report name=\"ACME internal\">\n") +
            hosts + QStringLiteral("</Report>\n</NessusClientData_v2>\n"))
        .toUtf8();
}

template <typename T> T *find(Scrivane &window, const char *name)
{
    // Looks widgets up by object name. A missing name aborts the run rather than saving a wrong
    // picture.
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

void settle()
{
    // A single pass can post further events (layouts, repaints), so several passes let them run
    // before the grab.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

} // namespace

int main(int argc, char *argv[])
{
    // A fixed hash seed makes any order that comes from QHash iteration the same on each run, so
    // repeated runs give comparable pictures.
    QHashSeed::setDeterministicGlobalSeed();
    QApplication app(argc, argv);
    app::setApplicationIdentity();
    // mid(1) drops the program name; the first three remaining entries are required.
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() < 3) {
        QTextStream(stderr) << "usage: windowshots OUTDIR WIDTHxHEIGHT SUFFIX [--dark] [PAGE...]\n";
        return 2;
    }
    const QDir out(arguments.at(0));
    // "1280x800" gives {"1280","800"}. A malformed size yields empty parts, which toInt at the
    // resize turns into 0.
    const QStringList size = arguments.at(1).split(QLatin1Char('x'));
    const QString suffix = arguments.at(2);
    // Searched across all arguments. Options starting with "--" are filtered out of the page list
    // below.
    const bool dark = arguments.contains(QStringLiteral("--dark"));
    QStringList pages;
    for (const QString &argument : arguments.mid(3))
        if (!argument.startsWith(QLatin1String("--")))
            pages << argument;
    if (pages.isEmpty())
        pages = {QStringLiteral("viewer"), QStringLiteral("editor"), QStringLiteral("import"),
                 QStringLiteral("notes")};

    // Fusion keeps the look independent of the desktop's own style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark)
        QApplication::setPalette(testsupport::darkPalette());

    // The folder and everything written into it are deleted when main returns. Relative paths such
    // as "scan.nessus" and "issues.db" resolve inside it because the working folder is changed
    // here.
    QTemporaryDir folder;
    QDir::setCurrent(folder.path());
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // Must come before any QSettings object is made, so the CLI and the window read and write
    // settings only under the temporary folder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                       folder.filePath(QStringLiteral("settings")));
    {
        // The scope closes the file, so its bytes are on disk before the import reads it.
        QFile file(QStringLiteral("scan.nessus"));
        if (!file.open(QIODevice::WriteOnly) || file.write(scan()) < 0)
            qFatal("cannot write the scan");
    }
    QString output;
    // Both streams write to the same string, so the fatal message shows everything the commands
    // printed.
    QTextStream out1(&output), err1(&output);
    // The import runs first; the client name is then set on the engagement. The || stops at the
    // first failing command.
    if (cli::dispatch(
            {QStringLiteral("import"), QStringLiteral("--commit"), QStringLiteral("scan.nessus")},
            out1, err1) != 0 ||
        cli::dispatch({QStringLiteral("engagement"), QStringLiteral("--set"),
                       QStringLiteral("client=ACME Corp")},
                      out1, err1) != 0)
        qFatal("cannot prepare the engagement: %s", qPrintable(output));
    notes::createNote(QStringLiteral("issues.db"), QStringLiteral("Kickoff meeting"));
    notes::createNote(QStringLiteral("issues.db"), QStringLiteral("Scope and access"));
    // The note's HTML is replaced and saved only if it can be loaded back.
    if (auto note =
            notes::loadNote(QStringLiteral("issues.db"), QStringLiteral("Kickoff meeting"))) {
        note->html =
            QStringLiteral("<h1>Kickoff meeting</h1><p>Scope agreed with ACME Corp: the internal "
                           "range 10.20.0.0/24 and the "
                           "customer portal.</p><ul><li>Testing window 09:00 to 17:00</li><li>No "
                           "denial of service</li>"
                           "<li>Contact: the on-call administrator</li></ul><h2>Access</h2><p>VPN "
                           "account handed over on day "
                           "one.</p>");
        notes::saveNote(QStringLiteral("issues.db"), *note);
    }

    // The window is created only after the scan, engagement and notes are in the working folder.
    Scrivane window;
    window.resize(size.value(0).toInt(), size.value(1).toInt());
    window.show();
    settle();

    auto *tabs = find<QTabWidget>(window, "tabWidget");
    auto *tree = find<QTreeWidget>(window, "treeViewerIssues");
    for (const QString &page : std::as_const(pages)) {
        if (page == QLatin1String("viewer")) {
            tabs->setCurrentWidget(find<QWidget>(window, "Viewer"));
            // setCurrentItem does not emit itemClicked, so the signal is emitted by hand to run
            // the same handler a mouse click would.
            if (QTreeWidgetItem *item = tree->topLevelItem(0)) {
                tree->setCurrentItem(item);
                emit tree->itemClicked(item, 1);
            }
        } else if (page == QLatin1String("editor")) {
            // The double-click on the first finding happens before switching tabs, so the Editor
            // page shows that finding.
            if (QTreeWidgetItem *item = tree->topLevelItem(0))
                emit tree->itemDoubleClicked(item, 1);
            tabs->setCurrentWidget(find<QWidget>(window, "Editor"));
        } else if (page == QLatin1String("import")) {
            tabs->setCurrentWidget(find<QWidget>(window, "Import"));
            find<QRadioButton>(window, "rbImportNessus")->setChecked(true);
            find<QLineEdit>(window, "lnImportSelFile")
                ->setText(folder.filePath(QStringLiteral("scan.nessus")));
            // Parsing only when the list is empty avoids adding the findings twice if "import" is
            // asked for more than once.
            if (find<QListWidget>(window, "listParseIssue")->count() == 0)
                find<QPushButton>(window, "btImportParse")->click();
        } else if (page == QLatin1String("notes")) {
            tabs->setCurrentWidget(find<QWidget>(window, "Notes"));
            auto *list = find<QListWidget>(window, "listNotes");
            list->setCurrentRow(0);
        } else if (page == QLatin1String("search") || page == QLatin1String("library") ||
                   page == QLatin1String("export") || page == QLatin1String("settings")) {
            // These pages need only a tab switch; the name is the object name of the tab's widget.
            const char *name = page == QLatin1String("library")  ? "LibViewer"
                               : page == QLatin1String("search") ? "Search"
                               : page == QLatin1String("export") ? "Export"
                                                                 : "Settings";
            tabs->setCurrentWidget(find<QWidget>(window, name));
        } else {
            qFatal("unknown page %s", qPrintable(page));
        }
        // Lets the page switch and the handlers' updates paint before the grab.
        settle();
        // For page "viewer" and suffix "2x", the name is "window-viewer-2x.png".
        const QString name = QStringLiteral("window-%1-%2.png").arg(page, suffix);
        // grab() renders the window into a pixmap, and the ".png" extension picks the file format.
        if (!window.grab().save(out.filePath(name)))
            qFatal("cannot write %s", qPrintable(out.filePath(name)));
        QTextStream(stdout) << out.filePath(name) << '\n';
    }
    return 0;
}
