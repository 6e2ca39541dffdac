// The install tree: cmake --install into a temporary prefix puts the program,
// its desktop entry, metainfo, icons, man page and default files in place, the
// validators accept them, and the installed program gives a new working
// directory its default files.
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

// Holds what one finished child process left behind. exitCode stays -1 when the process timed out
// or ended abnormally, so callers that compare it with 0 treat both cases as failure.
struct Run
{
    int exitCode = -1;
    QString output; // standard output and error together
    QString error;  // standard error alone
};

// Starts `program` with the given environment and waits up to two minutes. On timeout it kills the
// child and returns only a marker text in output, so a QVERIFY2 message names the stuck program.
// Otherwise standard error is appended after all of standard output, not interleaved with it.
Run run(const QString &program, const QStringList &arguments,
        const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    Run result;
    // waitForFinished also returns false when the process failed to start, so a program that
    // cannot be started ends here too, with exitCode -1.
    if (!process.waitForFinished(120000)) {
        process.kill();
        process.waitForFinished();
        result.output = QStringLiteral("<%1 did not finish>").arg(program);
        return result;
    }
    // A crash gives CrashExit, whose exit code carries no meaning, so it is mapped to -1 as well.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.error = QString::fromUtf8(process.readAllStandardError());
    result.output = QString::fromUtf8(process.readAllStandardOutput()) + result.error;
    return result;
}

// Starts the installed program on the offscreen platform in `workDir` and ends
// it after a few seconds; true when it was still running then.
bool runsFor(const QString &program, const QString &workDir, int ms)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The offscreen platform lets the GUI program run without a display server. DISPLAY is removed
    // so no X display from the calling environment is used.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(workDir);
    process.start(program, {});
    // A program that cannot be started counts as not running.
    if (!process.waitForStarted())
        return false;
    // Still being alive after `ms` is the success case. An exit within that time makes
    // waitForFinished return true and the result false.
    const bool running = !process.waitForFinished(ms);
    // The child is killed either way so none outlives the test; the second wait reaps it.
    process.kill();
    process.waitForFinished();
    return running;
}

// Whole file contents, or an empty array when the file cannot be opened; an unreadable file and an
// empty file both give an empty array.
QByteArray bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Installs once into one temporary prefix that every test reads from. QTemporaryDir removes the
// prefix when the test object is destroyed.
class TestInstall : public QObject
{
    Q_OBJECT

    QTemporaryDir prefix;

    // Absolute path under the install prefix: for example, "bin/tessivar" becomes
    // <prefix>/bin/tessivar.
    QString installed(const QString &relative) const { return prefix.filePath(relative); }

private slots:
    // A QSKIP here skips every test in the class, and a failed QVERIFY stops them all, with
    // cmake's combined output as the message. TESSIVAR_BINARY_DIR is a string literal naming the
    // build tree.
    void initTestCase()
    {
        QVERIFY(prefix.isValid());
        const QString cmake = QStandardPaths::findExecutable(QStringLiteral("cmake"));
        if (cmake.isEmpty())
            QSKIP("cmake is not installed");
        const Run install = run(cmake, {"--install", TESSIVAR_BINARY_DIR, "--prefix", prefix.path()});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void filesInPlace_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("program") << "bin/tessivar";
        QTest::newRow("desktop entry") << "share/applications/tessivar.desktop";
        QTest::newRow("metainfo") << "share/metainfo/org.tessivar.Tessivar.metainfo.xml";
        QTest::newRow("man page") << "share/man/man1/tessivar.1";
        QTest::newRow("report head") << "share/tessivar/rhtml.hd";
        // Each row name is also the file name under templates.
        for (const char *name : {"standard.docx", "standard.odt", "plain.docx", "plain.odt"})
            QTest::newRow(name) << QStringLiteral("share/tessivar/templates/%1").arg(name);
        for (const char *size : {"16x16", "22x22", "24x24", "32x32", "48x48", "64x64"})
            QTest::newRow(size) << QStringLiteral("share/icons/hicolor/%1/apps/tessivar.png").arg(size);
    }
    // Every row requires a regular file. Icon rows also load the image and require its pixel size
    // to equal the size directory it sits in.
    void filesInPlace()
    {
        QFETCH(QString, path);
        QVERIFY2(QFileInfo(installed(path)).isFile(), qPrintable(path));
        if (path.startsWith(QLatin1String("share/icons/"))) {
            // Split on '/', "share/icons/hicolor/48x48/apps/tessivar.png" has "48x48" as section
            // 3, after share, icons and hicolor.
            const QString size = path.section(QLatin1Char('/'), 3, 3);
            QImage icon(installed(path));
            // An image that fails to load has size 0x0, so it fails here instead of matching.
            QCOMPARE(QStringLiteral("%1x%2").arg(icon.width()).arg(icon.height()), size);
        }
    }

    // Only when the build tree has a library.db must the installed copy match it byte for byte.
    void libraryInstalledWhenBuilt()
    {
        const QString built = QStringLiteral(TESSIVAR_BINARY_DIR "/library.db");
        if (!QFileInfo::exists(built))
            QSKIP("library.db is not built in this tree");
        QCOMPARE(bytes(installed("share/tessivar/library.db")), bytes(built));
    }

    void validatorsAccept_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("desktop entry")
            << "desktop-file-validate"
            << QStringList{installed("share/applications/tessivar.desktop")};
        QTest::newRow("metainfo")
            << "appstreamcli"
            << QStringList{"validate", "--no-net",
                           installed("share/metainfo/org.tessivar.Tessivar.metainfo.xml")};
    }
    // A row passes only with exit code 0 and no "error", in any case, in either stream; a zero
    // exit that still prints an error line fails.
    void validatorsAccept()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, arguments);
        const QString path = QStandardPaths::findExecutable(program);
        if (path.isEmpty())
            QSKIP("the validator is not installed");
        const Run check = run(path, arguments);
        QVERIFY2(check.exitCode == 0, qPrintable(check.output));
        QVERIFY2(!check.output.contains(QLatin1String("error"), Qt::CaseInsensitive),
                 qPrintable(check.output));
    }

    // man -l renders the file at its path. With --warnings, formatting warnings reach standard
    // error, which must stay empty. MANWIDTH fixes the width at 80 columns, and every listed piece
    // must then appear in the rendered text.
    void manPageRendersWithoutWarnings()
    {
        const QString man = QStandardPaths::findExecutable(QStringLiteral("man"));
        if (man.isEmpty())
            QSKIP("man is not installed");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
        const Run page =
            run(man, {"--warnings", "-l", installed("share/man/man1/tessivar.1")}, environment);
        QCOMPARE(page.exitCode, 0);
        QCOMPARE(page.error, QString());
        for (const QString &piece :
             {QStringLiteral("tessivar import"), QStringLiteral("--issue-db"),
              QStringLiteral("report-docx"), QStringLiteral("EXIT STATUS"),
              QStringLiteral("session.id"), QStringLiteral("library.db")})
            QVERIFY2(page.output.contains(piece), qPrintable(piece));
    }

    // The installed program, started in a new working directory, copies the
    // shipped head there; a head the user already keeps stays as it is.
    void newWorkingDirectoryGetsTheDefaults()
    {
        const QString program = installed("bin/tessivar");
        QTemporaryDir fresh;
        // The program must still be running after three seconds, by which time the head must
        // already be copied.
        QVERIFY(runsFor(program, fresh.path(), 3000));
        QCOMPARE(bytes(fresh.filePath("rhtml.hd")), bytes(installed("share/tessivar/rhtml.hd")));
        // The copied head must be writable in the working directory.
        QVERIFY(QFileInfo(fresh.filePath("rhtml.hd")).isWritable());

        // Second case: a head already present must come through a start unchanged, byte for byte.
        QTemporaryDir kept;
        writeFile(kept.filePath("rhtml.hd"), "<HTML><BODY>mine\n");
        QVERIFY(runsFor(program, kept.path(), 3000));
        QCOMPARE(bytes(kept.filePath("rhtml.hd")), QByteArray("<HTML><BODY>mine\n"));
    }
};

QTEST_MAIN(TestInstall)
#include "tst_install.moc"
