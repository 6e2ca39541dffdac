// Cancel on the progress dialog of a parse, a commit and a report write, on
// the real window: whatever was under way is undone, nothing else changes.
#include "app/scrivane.h"
#include "support/exportsupport.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

using namespace testsupport;
using namespace importsupport;

namespace {

// A Nessus report large enough to be read in many blocks: `count` findings
// of their own, one host each.
QByteArray largeReport(int count)
{
    QString hosts;
    for (int i = 0; i < count; ++i)
        hosts += host(QStringLiteral("10.1.%1.%2").arg(i / 250).arg(i % 250),
                      item(QStringLiteral("Finding %1").arg(i), QStringLiteral("443"),
                           QStringLiteral("tcp"),
                           QStringLiteral("<description>text of finding %1</description>").arg(i)));
    return importsupport::report(hosts);
}

// Presses Cancel on the window's progress dialog once it has got to
// `fraction` of the work (0: at once). Returns at once; the timer does it
// from inside the work's own event processing.
void cancelAt(Scrivane &window, double fraction, bool *pressed)
{
    // Re-arms a zero-delay timer until the progress dialog exists and its value reaches `fraction`
    // of its maximum, then cancels. The timer fires only while the work processes events, so the
    // test's blocking call is interrupted partway through. With a fraction of 0, it cancels as
    // soon as the dialog appears.
    QTimer::singleShot(0, &window, [&window, fraction, pressed] {
        auto *dialog = window.findChild<QProgressDialog *>();
        if (dialog && dialog->value() >= fraction * dialog->maximum()) {
            dialog->cancel();
            *pressed = true;
            return;
        }
        cancelAt(window, fraction, pressed);
    });
}

QList<QStringList> table(const char *name)
{
    // Rows in rowid order, so before and after snapshots compare exactly.
    return queryRows(QStringLiteral("issues.db"),
                     QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(QLatin1String(name)));
}

} // namespace

class Ignore : public QObject
{
    Q_OBJECT
public slots:
    // Swallows file URLs the window asks the desktop to open, so a test export opens nothing.
    void open(const QUrl &) {}
};

class TestCancel : public QObject
{
    Q_OBJECT

private slots:
    void cancelledParseLeavesStagingListAndCounter();
    void cancelledCommitMovesNothing();
    void cancelledExportLeavesNoFile();
};

void TestCancel::cancelledParseLeavesStagingListAndCounter()
{
    WorkDir dir;
    writeFile("large.nessus", largeReport(3000));
    Scrivane window;
    // Stages a small file first, so the cancelled parse has earlier rows, titles and a counter
    // value that it must leave alone.
    parseWith(window, "rbImportNessusNbe", QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/parsers/nessus.nbe"));
    const QList<QStringList> rows = table("import");
    const QStringList titles = listedTitles(window);
    const QString counter = importCounter(window);
    QVERIFY(!rows.isEmpty());

    bool pressed = false;
    cancelAt(window, 0.5, &pressed);
    parseWith(window, "rbImportNessus", dir.filePath("large.nessus"));
    QVERIFY(pressed);
    QCOMPARE(table("import"), rows);
    QCOMPARE(listedTitles(window), titles);
    QCOMPARE(importCounter(window), counter);
    QCOMPARE(statusMessage(window),
             QStringLiteral("Parsing cancelled: nothing staged from ") + dir.filePath("large.nessus"));

    // The same file parses whole when left alone.
    parseWith(window, "rbImportNessus", dir.filePath("large.nessus"));
    // Left alone, the same file adds its 3000 findings to the rows already staged.
    QCOMPARE(table("import").size(), rows.size() + 3000);
}

void TestCancel::cancelledCommitMovesNothing()
{
    WorkDir dir;
    writeFile("large.nessus", largeReport(400));
    Scrivane window;
    parseWith(window, "rbImportNessus", dir.filePath("large.nessus"));
    // Ticks all 400 staged findings, so the cancelled commit would have moved every one of them.
    widget<QAbstractButton>(window, "btImportSelAll")->click();
    const QList<QStringList> staged = table("import");

    bool pressed = false;
    cancelAt(window, 0.5, &pressed);
    widget<QAbstractButton>(window, "btImportMain")->click();
    QVERIFY(pressed);
    QCOMPARE(table("import"), staged);
    // Nothing reached the Selection or the scope file, and every staged finding is still listed
    // and ticked.
    QCOMPARE(table("selected"), {});
    QVERIFY(!QFile::exists("scope.txt"));
    QCOMPARE(listedTitles(window).size(), 400);
    QCOMPARE(listedTicks(window), QList<bool>(400, true));
    QCOMPARE(widget<QListWidget>(window, "listExportIssue")->count(), 0);
}

void TestCancel::cancelledExportLeavesNoFile()
{
    WorkDir dir;
    exportsupport::installFixture();
    Ignore desktop;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &desktop, "open");
    Scrivane window;
    widget<QRadioButton>(window, "rbExportHtml")->setChecked(true);
    widget<QLineEdit>(window, "lnExportFile")->setText(dir.filePath("report"));

    bool pressed = false;
    // Cancels as soon as the export's dialog appears.
    cancelAt(window, 0, &pressed);
    widget<QAbstractButton>(window, "btExportMain")->click();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    QVERIFY(pressed);
    QVERIFY(!QFile::exists("report.html"));
    // Neither the report nor any temporary file is left in the folder.
    QCOMPARE(QDir().entryList({"report*", "*.tmp"}, QDir::Files), QStringList());
    QCOMPARE(statusMessage(window),
             QStringLiteral("Export to '%1' cancelled: no file written").arg(dir.filePath("report.html")));
}

QTEST_MAIN(TestCancel)
#include "tst_cancel.moc"
