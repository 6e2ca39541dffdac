// The command line, run as the built program in a child process without a
// display: what it stages, commits and writes is what the window does for the
// same files, and every failure has its exit status and one line of message.
#include "app/scrivane.h"
#include "notes/notestore.h"
#include "support/docxsupport.h"
#include "support/exportsupport.h"
#include "support/importsupport.h"
#include "support/pgsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHashFunctions>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

#include <QScopeGuard>

#include <quazip/quazip.h>
#include <sys/stat.h>
#include <quazip/quazipfile.h>

#include <sys/stat.h>
#include <sys/mount.h>

using namespace testsupport;

namespace {

// Result of one child run; status stays -1 when the program did not finish in time or did not exit
// normally, and out and err then stay empty, so any comparison against 0, 1, 2 or 3 fails.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// The program with neither a display nor a platform chosen for it.
Run tessivar(const QStringList &arguments, const QString &dir = QDir::currentPath())
{
    // Starts from the parent's whole environment and drops only the three variables that would
    // give the child a display or a platform plugin, so a run that still needs a window cannot
    // quietly find one.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));
    process.setProcessEnvironment(environment);
    // Relative arguments such as "scan.nessus" or "-o out/cli" resolve against this folder, which
    // defaults to the test's current folder.
    process.setWorkingDirectory(dir);
    process.start(QStringLiteral(TESSIVAR_EXECUTABLE), arguments);
    Run run;
    // Waits up to 120 seconds; a hang or crash leaves the default Run, so the caller sees status
    // -1 rather than blocking the whole suite.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    // Both streams are read only after the exit, so a child that fills a pipe before exiting still
    // completes through QProcess's own buffering.
    run.status = process.exitCode();
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Absolute path of a parser sample in the source tree, e.g. fixture("burp.xml") names
// tests/data/parsers/burp.xml under the source folder.
QString fixture(const QString &name)
{
    return QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/parsers/") + name;
}

// Every column of the staging table in insertion order, so two databases that staged the same
// findings in the same order compare equal row by row.
QList<QStringList> importRows(const QString &db = QStringLiteral("issues.db"))
{
    return queryRows(db, QStringLiteral("SELECT * FROM import ORDER BY rowid"));
}

int hostLines(const QList<QStringList> &rows)
{
    int lines = 0;
    for (const QStringList &row : rows)
        lines += int(row.value(7).split(QLatin1Char('\n'), Qt::SkipEmptyParts).size());
    return lines;
}

QByteArray nessusFixture()
{
    using namespace importsupport;
    // Two hosts and three items, where "Weak cipher" appears on both hosts; the commit test shows
    // these stage as 2 findings with 3 host lines between them, and only the first item carries a
    // description, solution and risk.
    return importsupport::report(host(QStringLiteral("10.0.0.1"),
                       item(QStringLiteral("Weak cipher"), QStringLiteral("443"),
                            QStringLiteral("tcp"),
                            QStringLiteral("<description>d</description><solution>s</solution>"
                                           "<risk_factor>Medium</risk_factor>")) +
                           item(QStringLiteral("Old server"), QStringLiteral("80"),
                                QStringLiteral("tcp"))) +
                  host(QStringLiteral("10.0.0.2"),
                       item(QStringLiteral("Weak cipher"), QStringLiteral("8443"),
                            QStringLiteral("tcp"))));
}

// Byte fields a report carries that say when it was written.
QByteArray withoutTimes(const QString &format, QByteArray bytes)
{
    // For XML every Date="..." attribute is emptied, so two exports written at different moments
    // still match byte for byte.
    if (format == QLatin1String("xml")) {
        static const QRegularExpression date(QStringLiteral("Date=\"[^\"]*\""));
        return QString::fromUtf8(bytes).replace(date, QStringLiteral("Date=\"\"")).toUtf8();
    }
    // Covers both "pdf" and "report-pdf"; the creation and modification stamps are removed whole,
    // and Latin-1 maps each byte to one character so the binary parts survive the round trip.
    if (format.endsWith(QLatin1String("pdf"))) {
        static const QRegularExpression date(QStringLiteral("/(CreationDate|ModDate) \\(D:[^)]*\\)"));
        return QString::fromLatin1(bytes).replace(date, QString()).toLatin1();
    }
    // A signature at offset 0 gets bytes 10 to 13 zeroed for a local header or 12 to 15 for a
    // central directory entry; the search resumes four bytes on so the same signature is not found
    // again.
    if (format == QLatin1String("odt")) {
        // The zip's entries carry their DOS time and date: local headers at
        // 10..13, central directory entries at 12..15.
        for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4))
            bytes.replace(at + 10, 4, QByteArray(4, '\0'));
        for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4))
            bytes.replace(at + 12, 4, QByteArray(4, '\0'));
    }
    // Any other format is returned untouched.
    return bytes;
}

// Every entry of a zip package with its content, in package order.
QList<QPair<QString, QByteArray>> zipEntries(const QString &path)
{
    // Stays empty when the package cannot be opened; an entry that cannot be read makes the whole
    // result empty rather than a partial list.
    QList<QPair<QString, QByteArray>> entries;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return entries;
    // goToFirstFile and goToNextFile return false once no entry is left, which ends the walk in
    // the package's own order.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile entry(&zip);
        if (!entry.open(QIODevice::ReadOnly))
            return {};
        // Name and full content, so a comparison of two lists checks order, names and bytes but
        // not the entries' stored times.
        entries.append({zip.getCurrentFileName(), entry.readAll()});
    }
    return entries;
}

} // namespace

// While an instance lives, every request in this process to open a file URL through
// QDesktopServices goes to the empty open slot instead of an outside program, so the window's
// export cannot launch a viewer during a headless run.
class CatchDesktop : public QObject
{
    Q_OBJECT
public:
    // The slot is found by name through the meta-object system, which is why open is declared
    // under public slots.
    CatchDesktop() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Removes the handler again so a later test in the same process is not affected.
    ~CatchDesktop() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &) {}
};

// QTest runs the private slots in declaration order, each data-driven slot once per row of its
// _data partner; every slot that runs the child sets up its own WorkDir.
class TestCli : public QObject
{
    Q_OBJECT

private slots:
    // As the program's entry point does.
    void initTestCase() { QHashSeed::setDeterministicGlobalSeed(); }
    // Each _data slot only declares columns and rows; QTest calls it before the slot of the same
    // name and QFETCH reads the current row there.
    void importStagesAsTheWindowDoes_data();
    void importStagesAsTheWindowDoes();
    void importStartsFromAnEmptyStagingTableAndKeepsFileOrder();
    void commitMovesEverythingToSelectionScopeAndIssueDb();
    void impactTravelsThroughVulnXmlAndTheCommit_data();
    void impactTravelsThroughVulnXmlAndTheCommit();
    void exportWritesWhatTheWindowWrites_data();
    void exportWritesWhatTheWindowWrites();
    void exportDefaultsToReportInTheCurrentFolder();
    void runWritingSessionIdOrExportEmptyingTheStaged();
    void failuresHaveTheirStatusAndOneLine_data();
    void failuresHaveTheirStatusAndOneLine();
    void malformedFileLeavesStagingAsItWas();
    void nonRegularOrOversizedFileIsRefusedUnread_data();
    void nonRegularOrOversizedFileIsRefusedUnread();
    void helpAndVersion();
    void cvssPrintsEveryVectorAndFailsOnInvalidOnes();
    void issueDbOnAServerForOneRun();
    void clientReportTakesTheNotes();
    void controlCharactersEchoedToTheTerminal_data();
    void controlCharactersEchoedToTheTerminal();
    void folderFileThatIsNoFileHangsTheExport_data();
    void folderFileThatIsNoFileHangsTheExport();
    void hostileWordTemplateBreaksReport();
    void damagedSelectionFailsExport_data();
    void damagedSelectionFailsExport();
    void damagedSelectionFailsCommitAndKeepsTheStaged();
    void fullDiskIsNamedAndKeepsThePreviousReport_data();
    void fullDiskIsNamedAndKeepsThePreviousReport();
};

void TestCli::importStagesAsTheWindowDoes_data()
{
    // file is relative to the work folder or absolute, type is the --type value, button is the
    // object name of the window's import radio button for the same parser.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("button");
    // Only the Nessus sample is written fresh into the work folder by the test; the other rows use
    // absolute paths into the source tree.
    QTest::newRow("nessus") << "scan.nessus" << "nessus" << "rbImportNessus";
    QTest::newRow("nbe") << fixture("nessus.nbe") << "nbe" << "rbImportNessusNbe";
    QTest::newRow("burp") << fixture("burp.xml") << "burp" << "rbImportBurp";
    QTest::newRow("nmap") << fixture("nmap.xml") << "nmap" << "rbImportNmap";
    QTest::newRow("zap") << fixture("zap-2.16.xml") << "zap" << "rbImportOwaspZap";
    QTest::newRow("nipper") << fixture("nipper.xml") << "nipper" << "rbImportNipper";
    QTest::newRow("surecheck") << fixture("surecheck.xml") << "surecheck" << "rbImportSurecheck";
    QTest::newRow("vulnxml") << fixture("vulnxml.xml") << "vulnxml" << "rbImportVulnxml";
}

void TestCli::importStagesAsTheWindowDoes()
{
    QFETCH(QString, file);
    QFETCH(QString, type);
    QFETCH(QString, button);
    WorkDir dir;
    // Written on every row, so the "nessus" row finds scan.nessus while the other rows ignore it.
    writeFile(dir.filePath("scan.nessus"), nessusFixture());
    // The absolute form is needed because the child is pointed at a different work folder and the
    // expected output line quotes the path exactly as given.
    const QString path = QFileInfo(file).isAbsolute() ? file : dir.filePath(file);

    // The command line works in the "cli" subfolder so its issues.db stays apart from the one the
    // window fills in the current folder; comparing the two would be meaningless if they shared a
    // file.
    QDir().mkdir("cli");
    const Run run = tessivar({"import", "--type", type, "--workdir", "cli", path});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const QList<QStringList> rows = importRows("cli/issues.db");
    QVERIFY(!rows.isEmpty());
    // With the Nessus sample the line reads "<path>: nessus, 2 findings, 3 host entries staged",
    // the counts taken from the staged rows themselves rather than fixed numbers.
    QCOMPARE(run.out, QStringLiteral("%1: %2, %3 findings, %4 host entries staged\n")
                          .arg(path, type)
                          .arg(rows.size())
                          .arg(hostLines(rows)));

    // The window, parsing the same file in its own folder, stages the same rows.
    Scrivane window;
    // The window picks its parser by the radio button's name and stages into issues.db in the
    // current folder, which importRows() reads by default.
    importsupport::parseWith(window, button.toLatin1().constData(), path);
    QCOMPARE(importRows(), rows);
}

void TestCli::importStartsFromAnEmptyStagingTableAndKeepsFileOrder()
{
    WorkDir dir;
    createIssueDb();
    // A row left from an earlier run; the comparison below can only pass if the import removed it
    // before staging.
    execSql("issues.db", {"INSERT INTO import (title) VALUES ('left over')"});
    const Run run = tessivar({"import", fixture("burp.xml"), fixture("nessus.nbe")});
    QCOMPARE(run.status, 0);
    // One summary line per file, and the first one must be burp's, which shows the files are
    // handled in argument order.
    QCOMPARE(run.out.count('\n'), 2);
    QVERIFY(run.out.startsWith(fixture("burp.xml") + ": burp, "));
    QVERIFY(run.out.contains(fixture("nessus.nbe") + ": nbe, "));

    QStringList expected;
    {
        // A second WorkDir inside the block gives the window a separate folder and database; once
        // the block closes, the reads below are of the folder the command line staged into.
        WorkDir other;
        Scrivane window;
        importsupport::parseWith(window, "rbImportBurp", fixture("burp.xml"));
        importsupport::parseWith(window, "rbImportNessusNbe", fixture("nessus.nbe"));
        // Rows are joined with "|" so a mismatch shows as readable strings in the comparison
        // output.
        for (const QStringList &row : importRows())
            expected << row.join('|');
    }
    QStringList staged;
    for (const QStringList &row : importRows())
        staged << row.join('|');
    QCOMPARE(staged, expected);
}

void TestCli::commitMovesEverythingToSelectionScopeAndIssueDb()
{
    WorkDir dir;
    writeFile("scan.nessus", nessusFixture());
    createIssueDb();
    // An Issue DB entry already titled "Old server" with its own description, which the merge rule
    // must keep after the staged text.
    execSql("issues.db", {"INSERT INTO issues (title, desc, recomm, refern, severity, cvssval, "
                          "cvssstr, keywords) VALUES ('Old server', 'own', 'own', '', 'Low', '1', "
                          "'', 'kw')"});
    // One entry already in scope: the command must append only the two it does not have, which is
    // where "2 scope entries added" comes from.
    writeFile("scope.txt", "10.0.0.1 :443/tcp\n");
    // --to-issue-db takes the rule for titles already in the Issue DB; the failure cases show it
    // is refused without --commit.
    const Run run = tessivar({"import", "--commit", "--to-issue-db", "merge", "scan.nessus"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.endsWith("2 findings committed, 2 new in the Selection, 2 scope entries added\n"),
             qPrintable(run.out));

    // The commit empties the staging table.
    QCOMPARE(importRows(), {});
    // Both 10.0.0.x hosts of "Weak cipher" end up in one Selection entry, one host per line.
    QCOMPARE(queryRows("issues.db", "SELECT title, affips FROM selected ORDER BY rowid"),
             (QList<QStringList>{{"Weak cipher", "10.0.0.1 :443/tcp\n10.0.0.2 :8443/tcp"},
                                 {"Old server", "10.0.0.1 :80/tcp"}}));
    QCOMPARE(readFile("scope.txt"),
             QStringLiteral("10.0.0.1 :443/tcp\n10.0.0.2 :8443/tcp\n10.0.0.1 :80/tcp\n"));
    // Merge: the new title is inserted, the known one gets the staged text first.
    QCOMPARE(queryRows("issues.db", "SELECT title, desc FROM issues ORDER BY title"),
             (QList<QStringList>{{"Old server", "\nown"}, {"Weak cipher", "d"}}));

    // Without --commit nothing moves on.
    const Run staged = tessivar({"import", "scan.nessus"});
    // A plain import restages the two findings and leaves the Selection filled by the commit above
    // as it was.
    QCOMPARE(staged.status, 0);
    QCOMPARE(importRows().size(), 2);
    QCOMPARE(queryRows("issues.db", "SELECT title FROM selected").size(), 2);
}

void TestCli::impactTravelsThroughVulnXmlAndTheCommit_data()
{
    QTest::addColumn<QString>("rule");
    // What the Issue DB's "Known" entry holds after the commit: merge puts the staged text first,
    // then a newline, then the entry's own; overwrite keeps only the staged one; discard only its
    // own.
    QTest::addColumn<QString>("knownImpact"); // the Issue DB entry's after the commit
    QTest::newRow("merge") << "merge" << "staged impact\nown impact";
    QTest::newRow("overwrite") << "overwrite" << "staged impact";
    QTest::newRow("discard") << "discard" << "own impact";
}

// One team's Selection goes out as VulnXML and comes into another folder:
// each finding's impact reaches that folder's Selection and Issue DB, where
// a known entry's impact is merged, overwritten or kept as the rule says.
void TestCli::impactTravelsThroughVulnXmlAndTheCommit()
{
    QFETCH(QString, rule);
    QFETCH(QString, knownImpact);
    WorkDir dir;
    QDir().mkdir("from");
    // The source folder's database gets two Selection entries with the impact in the last of the
    // ten columns.
    createIssueDb("from/issues.db");
    // The second impact holds markup, the sequence that ends an XML CDATA section and a line
    // break; the comparisons below require it back character for character after export and
    // import.
    QVERIFY(execSql("from/issues.db",
                    {"INSERT INTO selected VALUES ('Known', 'd', 'r', '', 'High', '7.5', '', "
                     "'10.0.0.1 :443/tcp', '', 'staged impact')",
                     "INSERT INTO selected VALUES ('Fresh', 'fd', 'fr', '', 'Low', '2', '', "
                     "'10.0.0.2 :80/tcp', '', 'fresh **impact** ]]>\nline two')"}));
    // -o is resolved against the current folder, not against --workdir, so scan.xml lands where
    // the import below reads it.
    const Run exported =
        tessivar({"export", "--format", "xml", "--workdir", "from", "-o", "scan.xml"});
    QCOMPARE(exported.err, QString());
    QCOMPARE(exported.status, 0);

    // A fresh database in the receiving folder, with a "Known" Issue DB entry whose impact differs
    // from the staged one.
    createIssueDb();
    QVERIFY(execSql("issues.db", {"INSERT INTO issues (title, desc, keywords, impact) VALUES "
                                  "('Known', 'own', 'kw', 'own impact')"}));
    const Run run = tessivar({"import", "--commit", "--to-issue-db", rule, "scan.xml"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    // The Selection always receives the staged impact, whatever the rule; only the Issue DB entry
    // depends on it.
    QCOMPARE(queryRows("issues.db", "SELECT title, impact FROM selected ORDER BY rowid"),
             (QList<QStringList>{{"Known", "staged impact"},
                                 {"Fresh", "fresh **impact** ]]>\nline two"}}));
    QCOMPARE(queryRows("issues.db", "SELECT title, impact FROM issues ORDER BY title"),
             (QList<QStringList>{{"Fresh", "fresh **impact** ]]>\nline two"},
                                 {"Known", knownImpact}}));
}

void TestCli::exportWritesWhatTheWindowWrites_data()
{
    // format is the --format value, button the matching export radio button in the window,
    // extension the suffix both are expected to add to a name given without one.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("extension");
    QTest::newRow("html") << "html" << "rbExportHtml" << "html";
    QTest::newRow("txt") << "txt" << "rbExportTxt" << "txt";
    QTest::newRow("xml") << "xml" << "rbExportXml" << "xml";
    QTest::newRow("pdf") << "pdf" << "rbExportPdf" << "pdf";
    QTest::newRow("report-pdf") << "report-pdf" << "rbExportReportPdf" << "pdf";
    QTest::newRow("report-odt") << "report-odt" << "rbExportDoc" << "odt";
    QTest::newRow("report-docx") << "report-docx" << "rbExportDocx" << "docx";
    QTest::newRow("ods") << "ods" << "rbExportExl" << "ods";
    QTest::newRow("xlsx") << "xlsx" << "rbExportXlsx" << "xlsx";
}

void TestCli::exportWritesWhatTheWindowWrites()
{
    QFETCH(QString, format);
    QFETCH(QString, button);
    QFETCH(QString, extension);
    WorkDir dir;
    // Installs the shared export fixture in the work folder, so both the child and the window read
    // the same Selection.
    exportsupport::installFixture();
    // The HTML export reads rhtml.hd from the folder; a known header keeps that part of both
    // outputs the same.
    writeFile("rhtml.hd", "<html><head><title>t</title></head>\n");
    QDir().mkdir("out");

    // The child runs in the same folder the window uses, so both read the same issues.db and
    // settings-free inputs.
    const Run run = tessivar({"export", "--format", format, "--client", exportsupport::kClient,
                              "--workdir", dir.path(), "-o", "out/cli"},
                             dir.path());
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const QString cliFile = dir.filePath("out/cli." + extension);
    QVERIFY(QFile::exists(cliFile));

    // Must exist before the click: the window's export may open the written file, which would
    // otherwise reach the desktop.
    CatchDesktop desktop;
    Scrivane window;
    widget<QLineEdit>(window, "lnViewerClient")->setText(exportsupport::kClient);
    widget<QRadioButton>(window, button.toLatin1().constData())->setChecked(true);
    widget<QLineEdit>(window, "lnExportFile")->setText(dir.filePath("out/window"));
    // The click writes out/window.<extension>; the reads below assume it has finished writing when
    // click() returns.
    widget<QAbstractButton>(window, "btExportMain")->click();

    QFile cli(cliFile);
    QFile shown(dir.filePath("out/window." + extension));
    QVERIFY(cli.open(QIODevice::ReadOnly));
    QVERIFY(shown.open(QIODevice::ReadOnly));
    const QByteArray written = cli.readAll();
    // A floor of 200 bytes keeps two empty or near-empty files from passing the comparison as
    // equal.
    QVERIFY(written.size() > 200);
    const QByteArray windowBytes = shown.readAll();
    // For zipped formats the stored entry times differ between two writes, so contents are
    // compared entry by entry; the other formats are compared whole once their date fields are
    // stripped.
    if (format == QLatin1String("report-odt") || format == QLatin1String("report-docx") ||
        format == QLatin1String("ods") || format == QLatin1String("xlsx"))
        QCOMPARE(zipEntries(cliFile), zipEntries(shown.fileName())); // entries carry times
    else
        QCOMPARE(withoutTimes(format, written), withoutTimes(format, windowBytes));
}

void TestCli::exportDefaultsToReportInTheCurrentFolder()
{
    WorkDir dir;
    // The fixture is installed into "work" by switching into it and back, leaving the current
    // folder as the place where the default report should appear.
    QDir().mkdir("work");
    QDir::setCurrent("work");
    exportsupport::installFixture();
    QDir::setCurrent(dir.path());
    // No -o: the report must be written as report.html in the current folder, not in the work
    // folder given.
    const Run run = tessivar({"export", "--format", "html", "--workdir", "work"});
    QCOMPARE(run.status, 0);
    QVERIFY(QFile::exists("report.html"));
    // The session identifier from the fixture shows the report came from the work folder's data.
    QVERIFY(readFile("report.html").contains(exportsupport::kSessionId));
    // A name with the format's extension in any case keeps it.
    QCOMPARE(tessivar({"export", "--format", "html", "--workdir", "work", "-o", "x.HTM"}).status, 0);
    QVERIFY(QFile::exists("x.HTM"));
}

// Only the window begins a session and only an import starts from an empty
// staging table: a command-line run that wrote session.id would fix the
// identifier of the window's next session, an export that emptied the staging
// table would drop what the user has not committed yet.
void TestCli::runWritingSessionIdOrExportEmptyingTheStaged()
{
    WorkDir dir;
    writeFile("scan.nessus", nessusFixture());
    // Stages the two findings of the Nessus sample; the export that follows must leave exactly
    // these rows.
    QCOMPARE(tessivar({"import", "scan.nessus"}).status, 0);
    const QList<QStringList> staged = importRows();
    QCOMPARE(staged.size(), 2);
    QCOMPARE(tessivar({"export", "--format", "txt"}).status, 0);
    QVERIFY(QFile::exists("report.txt"));
    QCOMPARE(importRows(), staged);
    // No session.id after import and export together; the comment above says why it matters.
    QVERIFY(!QFile::exists("session.id"));
}

void TestCli::failuresHaveTheirStatusAndOneLine_data()
{
    // arguments go to the child as given; status is the expected exit code, where 2 is a usage
    // error, 1 a file or output failure and 3 a database failure.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message"); // the start of the first line on standard error

    // An argument that looks like an option is still no command.
    QTest::newRow("no command") << QStringList{"--bogus"} << 2 << "tessivar: unknown command";
    QTest::newRow("unknown command") << QStringList{"frobnicate"} << 2 << "tessivar: unknown command";
    QTest::newRow("import without file") << QStringList{"import"} << 2 << "tessivar: import: no FILE";
    QTest::newRow("unknown type") << QStringList{"import", "--type", "pcap", "a.xml"} << 2
                                  << "tessivar: import: unknown type \"pcap\"";
    QTest::newRow("rule without commit") << QStringList{"import", "--to-issue-db", "merge", "a.xml"}
                                         << 2 << "tessivar: import: --to-issue-db needs --commit";
    QTest::newRow("unknown option") << QStringList{"import", "--frob", "a.xml"} << 2
                                    << "tessivar: Unknown option";
    QTest::newRow("export without format") << QStringList{"export"} << 2
                                           << "tessivar: export: --format is required";
    QTest::newRow("unknown format") << QStringList{"export", "--format", "rtf"} << 2
                                    << "tessivar: export: unknown format \"rtf\"";

    // The client report options below are checked against this export only after the format itself
    // is accepted.
    const QStringList clientReport{"export", "--format", "report-pdf"};
    QTest::newRow("rating unknown")
        << clientReport + QStringList{"--min-rating", "urgent"} << 2
        << "tessivar: export: --min-rating must be one of critical, high, medium, low, info, "
           "not \"urgent\"";
    QTest::newRow("below unknown")
        << clientReport + QStringList{"--below", "drop"} << 2
        << "tessivar: export: --below must be appendix or omit, not \"drop\"";
    // 0 lies below the accepted range of 1 to 1000 and is refused with the same message a
    // non-number gets.
    QTest::newRow("no references") << clientReport + QStringList{"--max-references", "0"} << 2
                                   << "tessivar: export: --max-references must be a number from 1 "
                                      "to 1000, not \"0\"";
    QTest::newRow("references no number")
        << clientReport + QStringList{"--max-references", "ten"} << 2
        << "tessivar: export: --max-references must be a number from 1 to 1000, not \"ten\"";
    QTest::newRow("too many output lines")
        << clientReport + QStringList{"--output-lines", "10001"} << 2
        << "tessivar: export: --output-lines must be a number from 1 to 10000, not \"10001\"";
    QTest::newRow("scanner output yes")
        << clientReport + QStringList{"--scanner-output", "yes"} << 2
        << "tessivar: export: --scanner-output must be on or off, not \"yes\"";
    QTest::newRow("references without a value")
        << clientReport + QStringList{"--max-references"} << 2 << "tessivar: Missing value after";
    // Client report options given with another format are usage errors rather than being ignored.
    QTest::newRow("report option for another format")
        << QStringList{"export", "--format", "html", "--below", "omit"} << 2
        << "tessivar: export: --below is for the client report formats";
    QTest::newRow("retest for another format")
        << QStringList{"export", "--format", "xml", "--retest"} << 2
        << "tessivar: export: --retest is for the client report formats";

    // From here on the arguments parse and the failure is in a file, folder or database, so the
    // status is 1 or 3 and no usage text follows.
    QTest::newRow("missing file") << QStringList{"import", "missing.nessus"} << 1
                                  << "tessivar: missing.nessus: no such file";
    // locked.xml is created below as a folder; only the start of the message is fixed, because the
    // reason depends on the system.
    QTest::newRow("unreadable") << QStringList{"import", "--type", "burp", "locked.xml"} << 1
                                << "tessivar: locked.xml: ";
    // Without --type the program cannot tell a type from notes.txt, and the message lists every
    // value --type takes.
    QTest::newRow("type unknown") << QStringList{"import", "notes.txt"} << 1
                                  << "tessivar: notes.txt: unknown file type (give --type, one of "
                                     "nessus, nbe, burp, nmap, zap, nipper, surecheck, vulnxml, "
                                     "nexpose, openvas, nuclei, nikto, qualys, acunetix, auto)";
    QTest::newRow("malformed") << QStringList{"import", "--type", "burp", "broken.xml"} << 1
                               << "tessivar: broken.xml: not a well-formed burp file";
    // The folder chain does not exist; the message names the file with its added ".txt" extension.
    QTest::newRow("output not writable")
        << QStringList{"export", "--format", "txt", "-o", "no/such/folder/r"} << 1
        << "tessivar: no/such/folder/r.txt: ";
    // bad/issues.db is 4096 bytes of 'x', not an SQLite file; the database fault is the one
    // reported, with status 3.
    QTest::newRow("database not a database") << QStringList{"import", "--workdir", "bad", "broken.xml"}
                                             << 3 << "tessivar: issues.db: ";
    QTest::newRow("export database") << QStringList{"export", "--format", "html", "--workdir", "bad"}
                                     << 3 << "tessivar: issues.db: ";
    // A --workdir that does not exist is a failure of status 1, not a usage error.
    QTest::newRow("no workdir") << QStringList{"export", "--format", "html", "--workdir", "nowhere"}
                                << 1 << "tessivar: nowhere: no such directory";
}

void TestCli::failuresHaveTheirStatusAndOneLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, message);
    WorkDir dir;
    // Written for every row, so each case runs against the same folder contents whether it uses
    // them or not.
    writeFile("notes.txt", "just some notes\n");
    writeFile("broken.xml", "<issues burpVersion=\"1\"><issue><name>x</name>\n");
    // A folder: it is there, and no one, root included, reads it as a file.
    QDir().mkdir("locked.xml");
    QDir().mkdir("bad");
    // 4096 bytes, a size an SQLite page could have, but content no SQLite header matches.
    writeFile("bad/issues.db", QByteArray(4096, 'x'));

    const Run run = tessivar(arguments);
    QCOMPARE(run.status, status);
    // startsWith because the rest of the line can carry a system message, as in the "unreadable"
    // and "output not writable" rows.
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    // Usage errors follow their line with the usage text; every other failure must be exactly one
    // line.
    if (status == 2)
        QVERIFY(run.err.contains("Usage: tessivar"));
    else
        QCOMPARE(run.err.count('\n'), 1);
    // No report is left behind by a failed export.
    QVERIFY(!QFile::exists("report.html"));
    // The failed write to no/such/folder/r.txt must not have created the first folder of that
    // path.
    QCOMPARE(QDir("no").exists(), false);
}

void TestCli::malformedFileLeavesStagingAsItWas()
{
    WorkDir dir;
    // Replacing the closing tag with an opening one leaves the burp document unterminated after
    // all its issues have been read.
    writeFile("broken.xml",
              QByteArray(readFile(fixture("burp.xml")).toUtf8()).replace("</issues>", "<issue>"));
    const Run good = tessivar({"import", "--type", "burp", fixture("burp.xml")});
    QCOMPARE(good.status, 0);
    const QList<QStringList> before = importRows();
    QVERIFY(!before.isEmpty());

    // The first file is staged, the broken one stages nothing, not even the
    // issues read before the fault.
    const Run run = tessivar({"import", "--type", "burp", fixture("burp.xml"), "broken.xml"});
    QCOMPARE(run.status, 1);
    QVERIFY(run.err.startsWith("tessivar: broken.xml: not a well-formed burp file"));
    QCOMPARE(importRows(), before);
}

void TestCli::nonRegularOrOversizedFileIsRefusedUnread_data()
{
    QTest::addColumn<QStringList>("arguments");
    // setting is the settings key pointed at the file, empty for the import rows; file is the
    // value stored there.
    QTest::addColumn<QString>("setting"); // report setting naming the file, if any
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("message"); // the one line on standard error

    QTest::newRow("fifo to import") << QStringList{"import", "fifo"} << "" << ""
                                    << "tessivar: fifo: not a regular file";
    // scan.nessus is also made a FIFO below, so even a name and type that match the Nessus parser
    // are refused before reading.
    QTest::newRow("fifo to import as nessus") << QStringList{"import", "--type", "nessus", "scan.nessus"} << ""
                                              << "" << "tessivar: scan.nessus: not a regular file";
    QTest::newRow("device to import") << QStringList{"import", "/dev/zero"} << "" << ""
                                      << "tessivar: /dev/zero: not a regular file";
    QTest::newRow("fifo as word template")
        << QStringList{"export", "--format", "report-docx"} << "report/wordTemplate" << "fifo.docx"
        << "tessivar: report.docx: The Word template fifo.docx is not a regular file";
    // The Word template limit is 64 MB and the logo limit 20 MB; the sparse files below are one
    // byte over each.
    QTest::newRow("oversized word template")
        << QStringList{"export", "--format", "report-docx"} << "report/wordTemplate" << "big.docx"
        << "tessivar: report.docx: The Word template big.docx is larger than 64 MB";
    QTest::newRow("fifo as logo") << QStringList{"export", "--format", "report-pdf"} << "report/logo" << "fifo"
                                  << "tessivar: report.pdf: The logo fifo is not a regular file";
    QTest::newRow("device as logo") << QStringList{"export", "--format", "report-odt"} << "report/logo"
                                    << "/dev/zero" << "tessivar: report.odt: The logo /dev/zero is not a regular file";
    QTest::newRow("oversized logo") << QStringList{"export", "--format", "report-docx"} << "report/logo"
                                    << "big.png" << "tessivar: report.docx: The logo big.png is larger than 20 MB";
}

// A FIFO blocked the program for good, /dev/zero ran it out of memory: only a
// regular file within its limit is read, and the refusal says why.
void TestCli::nonRegularOrOversizedFileIsRefusedUnread()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, setting);
    QFETCH(QString, file);
    QFETCH(QString, message);
    WorkDir dir;
    exportsupport::installFixture();
    // Three FIFOs with no writer: opening one for reading would block, which the time bound below
    // would catch.
    for (const char *fifo : {"fifo", "scan.nessus", "fifo.docx"})
        QCOMPARE(::mkfifo(fifo, 0600), 0);
    // Sparse: over the limit without the bytes.
    for (const auto &[name, size] : {std::pair{"big.png", 20 << 20}, std::pair{"big.docx", 64 << 20}}) {
        QFile big(QString::fromLatin1(name));
        QVERIFY(big.open(QIODevice::WriteOnly) && big.resize(size + 1));
    }
    // The program reads its settings from the configuration folder given.
    const QByteArray configHome = QFile::encodeName(dir.filePath("config"));
    if (!setting.isEmpty()) {
        // The QSettings object is destroyed at the end of this block, which writes the file before
        // the child starts.
        QSettings settings(dir.filePath("config/Tessivar/tessivar.conf"), QSettings::IniFormat);
        settings.setValue(setting, file);
    }
    // isNull tells an unset variable from one set to an empty value, so the restore below puts
    // back exactly what was there.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", configHome);
    QElapsedTimer timer;
    timer.start();
    // Timed, so a refusal that actually read the file would show as slow even if it ended with the
    // right message.
    const Run run = tessivar(arguments);
    const qint64 elapsed = timer.elapsed();
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);

    QCOMPARE(run.err, message + "\n");
    QCOMPARE(run.status, 1);
    // 30 seconds is well under the 120-second limit of the child run, so a blocked read fails here
    // with the elapsed time printed.
    QVERIFY2(elapsed < 30000, qPrintable(QString::number(elapsed)));
    // No client report file may be left behind after a refusal.
    for (const char *report : {"report.pdf", "report.odt", "report.docx"})
        QVERIFY(!QFile::exists(report));
}

void TestCli::helpAndVersion()
{
    WorkDir dir;
    const Run version = tessivar({"--version"});
    QCOMPARE(version.status, 0);
    // The version line is the build's version string, with nothing else on standard output.
    QCOMPARE(version.out, QStringLiteral("tessivar " TESSIVAR_VERSION "\n"));
    const Run help = tessivar({"--help"});
    QCOMPARE(help.status, 0);
    // Each command and option name must appear somewhere in the help text; its wording is not
    // fixed.
    for (const char *text :
         {"tessivar import", "tessivar export", "--workdir", "--commit", "pdf", "--min-rating",
          "--below", "--max-references", "--scanner-output", "--output-lines",
          "--omit-false-positives", "--retest"})
        QVERIFY2(help.out.contains(QLatin1String(text)), text);
    // Neither wrote anything into the folder.
    QCOMPARE(QDir().entryList(QDir::Files), QStringList());
}

void TestCli::cvssPrintsEveryVectorAndFailsOnInvalidOnes()
{
    WorkDir dir;
    // One CVSS 3.1 vector and one 2.0 vector; each prints on its own line as score, rating and
    // version, in argument order.
    const Run good = tessivar({"cvss", "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H",
                               "AV:N/AC:L/Au:N/C:P/I:P/A:P"});
    QCOMPARE(good.status, 0);
    QCOMPARE(good.out, QStringLiteral("9.8 Critical 3.1\n7.5 High 2.0\n"));
    QCOMPARE(good.err, QString());

    // An invalid vector is named on standard error; the others still print.
    const Run mixed = tessivar({"cvss", "CVSS:3.1/AV:X", "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H"});
    QCOMPARE(mixed.status, 1);
    QCOMPARE(mixed.out, QStringLiteral("9.8 Critical 3.1\n"));
    QVERIFY2(mixed.err.startsWith(QStringLiteral("tessivar: CVSS:3.1/AV:X: ")), qPrintable(mixed.err));

    // No vector at all is a usage error.
    QCOMPARE(tessivar({"cvss"}).status, 2);
}

// --issue-db sends the Issue DB step of one run to the server; the Selection
// stays in the folder, and nothing of the run is remembered.
void TestCli::issueDbOnAServerForOneRun()
{
    store::ServerSettings server;
    PG_SERVER_OR_SKIP(QStringLiteral("tst_cli"), server);
    // Drops the server's Issue DB contents so only this run's titles can be found there
    // afterwards.
    QVERIFY(pgDropIssues(server));
    WorkDir dir;
    writeFile("scan.nessus", nessusFixture());
    // The address carries user, host, port and database but no password, which is the form the
    // command accepts.
    const QString url = QStringLiteral("postgresql://%1@%2:%3/%4")
                            .arg(server.user, server.host)
                            .arg(server.port)
                            .arg(server.database);
    const Run run = tessivar({"import", "--commit", "--to-issue-db", "overwrite", "--issue-db",
                              url, "scan.nessus"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);

    store::IssueDb issueDb(server);
    QString error;
    QVERIFY2(issueDb.open(&error), qPrintable(error));
    bool ok = false;
    QStringList titles;
    // rows reports failure through ok, checked after the loop, so an empty list from a failed read
    // cannot pass as no titles.
    for (const store::IssueRow &row : issueDb.rows(&ok, &error))
        titles << row.title;
    QVERIFY2(ok, qPrintable(error));
    // Sorted because the order in which the server returns rows is not part of the check.
    titles.sort();
    QCOMPARE(titles, QStringList({"Old server", "Weak cipher"}));
    // Locally: the Selection, and no Issue DB entry.
    QCOMPARE(queryRows("issues.db", "SELECT title FROM selected ORDER BY title").size(), 2);
    // With --issue-db the local Issue DB stays empty; only the Selection is written in the folder.
    QCOMPARE(queryRows("issues.db", "SELECT title FROM issues").size(), 0);

    // A password in the address, or a server without an Issue DB step, is
    // a usage error.
    const QString withPassword = QStringLiteral("postgresql://u:secret@%1:%2/d")
                                     .arg(server.host)
                                     .arg(server.port);
    QCOMPARE(tessivar({"import", "--commit", "--to-issue-db", "merge", "--issue-db",
                       withPassword, "scan.nessus"})
                 .status,
             2);
    // --issue-db without --commit has no Issue DB step to send, and is refused as a usage error.
    QCOMPARE(tessivar({"import", "--issue-db", url, "scan.nessus"}).status, 2);
}

// A client report written by the command line has the engagement's notes as
// the window's does: text and picture.
void TestCli::clientReportTakesTheNotes()
{
    WorkDir dir;
    exportsupport::installFixture();
    // Creates a note in the folder's database, then loads it back to edit it and save it again
    // with a picture.
    QVERIFY(notes::createNote("issues.db", "Methodology of the test"));
    std::optional<notes::Note> note = notes::loadNote("issues.db", "Methodology of the test");
    QVERIFY(note);
    // A small solid red PNG built in memory, so the report's media entry can be compared byte for
    // byte with what was stored.
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::red);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    note->section = notes::Section::Methodology;
    // The image is stored under the note-image: name that the HTML below refers to in its img tag.
    note->images = {{QStringLiteral("note-image:evidence"), png, QStringLiteral("image/png")}};
    note->html = QStringLiteral("<p>We scanned <b>everything</b>.</p><img src=\"note-image:evidence\"/>");
    QVERIFY(notes::saveNote("issues.db", *note));

    // No --client is given here; the notes alone are what is checked in the output.
    const Run run = tessivar({"export", "--format", "report-docx", "-o", "client"});
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);
    const QList<QPair<QString, QByteArray>> entries = zipEntries(dir.filePath("client.docx"));
    bool text = false;
    bool image = false;
    for (const auto &entry : entries) {
        if (entry.first == QLatin1String("word/document.xml"))
            text = entry.second.contains("We scanned");
        // The picture counts as taken only if a media entry holds exactly the bytes stored in the
        // note.
        if (entry.first.startsWith(QLatin1String("word/media/")) && entry.second == png)
            image = true;
    }
    QVERIFY(text);
    QVERIFY(image);
}

void TestCli::controlCharactersEchoedToTheTerminal_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("vector") << QStringList{"cvss", "CVSS:3.1/AV:\x1b]0;X\a\x1b[2J"}
                            << "tessivar: CVSS:3.1/AV:\\x1B]0;X\\x07\\x1B[2J: ";
    QTest::newRow("file name") << QStringList{"import", "scan\x1b[2J\u009b.nessus"}
                               << "tessivar: scan\\x1B[2J\\u009B.nessus: no such file";
    QTest::newRow("command") << QStringList{"\x1b]0;owned\a"}
                             << "tessivar: unknown command \"\\x1B]0;owned\\x07\"";
}

void TestCli::controlCharactersEchoedToTheTerminal()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    WorkDir dir;
    const Run run = tessivar(arguments);
    // Any failure status is accepted; only what reaches standard error is checked.
    QVERIFY(run.status > 0);
    QVERIFY2(run.err.startsWith(message), qPrintable(run.err));
    // Nothing a terminal obeys, but the line ends.
    for (const QChar c : run.err)
        QVERIFY2(c == QLatin1Char('\n') || (c.unicode() >= 0x20 && c.unicode() != 0x7F &&
                                             (c.unicode() < 0x80 || c.unicode() > 0x9F)),
                 qPrintable(QString::number(c.unicode(), 16)));
}

// rhtml.hd and scope.txt as FIFOs: the export used to wait for a writer.
void TestCli::folderFileThatIsNoFileHangsTheExport_data()
{
    // name is the file the folder holds as a FIFO, output the report the export would have
    // written.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("output");
    QTest::newRow("rhtml.hd") << "rhtml.hd" << "html" << "report.html";
    QTest::newRow("scope.txt, html") << "scope.txt" << "html" << "report.html";
    QTest::newRow("scope.txt, client report") << "scope.txt" << "report-pdf" << "report.pdf";
}

void TestCli::folderFileThatIsNoFileHangsTheExport()
{
    QFETCH(QString, name);
    QFETCH(QString, format);
    QFETCH(QString, output);
    WorkDir dir;
    createIssueDb();
    // mkfifo takes a C string; the FIFO has no writer, so only a check before opening it lets the
    // export end.
    QVERIFY(::mkfifo(qPrintable(name), 0600) == 0);
    const Run run = tessivar({"export", "--format", format});
    QCOMPARE(run.status, 1);
    // The message names the report, then the file that is not regular, on one line.
    QCOMPARE(run.err, QStringLiteral("tessivar: %1: %2 is not a regular file\n").arg(output, name));
    QVERIFY(!QFile::exists(output));
}

// A Word template set for the client report whose headers share a logo,
// reach out to file://, UNC and http addresses and point back at its own
// document and styles: the command line still writes the report, each entry
// once, with the report's document and no address outside the package.
void TestCli::hostileWordTemplateBreaksReport()
{
    WorkDir dir;
    exportsupport::installFixture();
    // The helper writes the template into company.docx; what it contains is checked only through
    // the report's entries below.
    QVERIFY(docxsupport::writeHostileTemplate(dir.filePath("company.docx")));
    // The child reads its settings from its own configuration folder.
    QSettings(dir.filePath("config/Tessivar/tessivar.conf"), QSettings::IniFormat)
        .setValue("report/wordTemplate", dir.filePath("company.docx"));
    // Saved so the variable can be restored to its previous state, set or unset, right after the
    // run.
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath("config")));
    const Run run = tessivar({"export", "--format", "report-docx", "--client", exportsupport::kClient,
                              "-o", "client"});
    if (previous.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", previous);
    QCOMPARE(run.err, QString());
    QCOMPARE(run.status, 0);

    const QList<QPair<QString, QByteArray>> entries = zipEntries(dir.filePath("client.docx"));
    QVERIFY(!entries.isEmpty());
    QStringList names;
    bool headerTaken = false;
    for (const auto &[name, data] : entries) {
        // Case-insensitive, so two entries whose names differ only in case also fail the check.
        QVERIFY2(!names.contains(name, Qt::CaseInsensitive), qPrintable(name));
        names << name;
        // No entry may carry the template's own body text; the report's document replaces it.
        QVERIFY2(!data.contains(docxsupport::kTemplateBodyText), qPrintable(name));
        // Every relationship file except the main document's must have no TargetMode, no host and
        // no example.invalid address.
        if (name.endsWith(QLatin1String(".rels")) && name != QLatin1String("word/_rels/document.xml.rels"))
            QVERIFY2(!data.contains("TargetMode") && !data.contains("host") && !data.contains("example.invalid"),
                     qPrintable(name + ": " + data));
        if (name == QLatin1String("word/document.xml"))
            QVERIFY(data.contains(exportsupport::kClient.toUtf8()));
        // At least one header entry must still carry the template's header text, which shows the
        // template's headers were used.
        headerTaken |= name.startsWith(QLatin1String("word/theader")) && data.contains("ACME Header One");
    }
    QVERIFY(headerTaken);
}

// Every format, as `tessivar export` names it, with the extension it adds.
void reportFormatRows()
{
    // A free function so two _data slots can share its rows; called from inside a _data slot, the
    // columns and rows go to that slot's test.
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("extension");
    // Plain formats whose extension equals their name; the three client report formats add a
    // different one.
    for (const char *format : {"html", "txt", "xml", "pdf", "odt"})
        QTest::newRow(format) << format << format;
    QTest::newRow("report-pdf") << "report-pdf" << "pdf";
    QTest::newRow("report-odt") << "report-odt" << "odt";
    QTest::newRow("report-docx") << "report-docx" << "docx";
    for (const char *format : {"ods", "xlsx", "csv"})
        QTest::newRow(format) << format << format;
}

void TestCli::damagedSelectionFailsExport_data()
{
    reportFormatRows();
}

// A read that stops on a damaged page is not the end of the Selection: the
// report of the one finding read before it would pass for the whole one.
void TestCli::damagedSelectionFailsExport()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    WorkDir dir;
    // createDamagedSelection leaves a database whose Selection reads only partly.
    createDamagedSelection();
    // Only one title can be read before the damage stops the query, which is what the export must
    // not take for the whole Selection.
    QCOMPARE(queryRows("issues.db", "SELECT title FROM selected").size(), 1); // the fault shows

    const Run run = tessivar({"export", "--format", format, "-o", "out"});
    // Exactly this one line, status 3 and nothing on standard output.
    QCOMPARE(run.err, QStringLiteral("tessivar: issues.db: database disk image is malformed\n"));
    QCOMPARE(run.status, 3);
    QCOMPARE(run.out, QString());
    // Hidden files are listed too, so neither a report nor any other file starting with "out" may
    // remain.
    QCOMPARE(QDir().entryList({"out*"}, QDir::Files | QDir::Hidden), QStringList());
}

// The commit looks each title up in the Selection: a lookup stopped by the
// damage is no answer, and the staged findings must not leave table import.
void TestCli::damagedSelectionFailsCommitAndKeepsTheStaged()
{
    WorkDir dir;
    createDamagedSelection();
    // --commit without a rule; the lookup in the damaged Selection fails before anything leaves
    // the staging table.
    const Run run = tessivar({"import", "--commit", fixture("burp.xml")});
    QCOMPARE(run.err, QStringLiteral("tessivar: issues.db: database disk image is malformed\n"));
    QCOMPARE(run.status, 3);
    // All four findings of the burp sample are still staged and the Selection still shows its one
    // readable title.
    QCOMPARE(importRows().size(), 4);
    QCOMPARE(queryRows("issues.db", "SELECT title FROM selected").size(), 1);
}

void TestCli::fullDiskIsNamedAndKeepsThePreviousReport_data()
{
    reportFormatRows();
}

// A full disk shows as a short write, which Qt calls "Unknown error"; a
// buffered tail that does not fit once put a shortened report in place.
void TestCli::fullDiskIsNamedAndKeepsThePreviousReport()
{
    QFETCH(QString, format);
    QFETCH(QString, extension);
    WorkDir dir;
    exportsupport::installFixture();
    // Findings long enough for every format, zipped ones too, to outgrow the
    // room left: letters that do not compress to nothing.
    quint32 seed = 1;
    QString noise;
    for (int i = 0; i < 20000; ++i) {
        seed = seed * 1103515245u + 12345u;
        noise += QLatin1Char(char('a' + (seed >> 16) % 26));
    }
    QStringList statements;
    // Eight findings, each description the noise rotated by 7 more characters, so no two are
    // identical.
    for (int i = 0; i < 8; ++i)
        statements << QStringLiteral("INSERT INTO selected VALUES ('Long %1', '%2', 'r', '', 'High', "
                                     "'7.5', '', '10.0.0.1', '', '')")
                          .arg(i)
                          .arg(noise.mid(i * 7) + noise.left(i * 7));
    QVERIFY(execSql("issues.db", statements));

    QDir().mkdir("disk");
    const QByteArray mountPoint = QFile::encodeName(dir.filePath("disk"));
    // A 64 KiB tmpfs gives a disk that fills at a known size; mounting needs root, and without it
    // the test is skipped rather than failed.
    if (::mount("tmpfs", mountPoint.constData(), "tmpfs", 0, "size=64k") != 0)
        QSKIP("no tmpfs can be mounted here (it takes root)");
    // Detaches the mount on every way out of the test, failures included, so the work folder can
    // be removed afterwards.
    const auto unmount = qScopeGuard([&mountPoint]() { ::umount2(mountPoint.constData(), MNT_DETACH); });
    const QString previous = "disk/report." + extension;
    writeFile(previous, "the previous report");
    // Some room left, less than any report needs: the write starts, then fails.
    writeFile("disk/filler", QByteArray(52 * 1024, 'f'));

    const Run run = tessivar({"export", "--format", format, "-o", "disk/report"});
    QCOMPARE(run.status, 1);
    // The message names the final report path, then ends with the system's own reason, not a
    // generic error.
    QVERIFY2(run.err.startsWith("tessivar: " + previous + ": "), qPrintable(run.err));
    QVERIFY2(run.err.endsWith("No space left on device\n"), qPrintable(run.err));
    // The previous report keeps its content, so the failed write did not replace or truncate it.
    QCOMPARE(readFile(previous), QStringLiteral("the previous report"));
    // Only the filler and the previous report remain; no partial or temporary file is left on the
    // full disk.
    QCOMPARE(QDir("disk").entryList(QDir::Files | QDir::Hidden),
             QStringList({"filler", "report." + extension}));
}

// Creates the application object that the Scrivane windows need and runs every slot of TestCli;
// the moc include provides the meta-objects of the two classes declared in this file.
QTEST_MAIN(TestCli)
#include "tst_cli.moc"
