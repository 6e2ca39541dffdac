// The test support's watch over modal dialogs: a dialog no test expects
// fails that test at once with its text, and an answer a finished test set
// up does not take the dialog of the next one.
#include "support/testsupport.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QTest>

using namespace testsupport;

namespace {

bool isChild()
{
    return qEnvironmentVariableIsSet("TESSIVAR_WATCHDOG_CHILD");
}

struct ChildRun
{
    bool finished = false;
    int status = -1;
    QString output;
    qint64 elapsedMs = 0;
};

// This program again, running only the named child functions.
ChildRun runChild(const QStringList &functions)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESSIVAR_WATCHDOG_CHILD"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    child.start(QCoreApplication::applicationFilePath(), functions);
    ChildRun run;
    run.finished = child.waitForFinished(60000);
    if (!run.finished) {
        child.kill();
        child.waitForFinished();
    }
    run.elapsedMs = clock.elapsed();
    run.status = child.exitCode();
    run.output = QString::fromLocal8Bit(child.readAll());
    return run;
}

} // namespace

class TestModalWatchdog : public QObject
{
    Q_OBJECT

private slots:
    void unexpectedDialogFailsTheTestAtOnce()
    {
        if (isChild())
            QSKIP("the child's own run");
        const ChildRun run = runChild({QStringLiteral("childShowsDialog")});
        QVERIFY2(run.finished, qPrintable(run.output));
        QVERIFY2(run.elapsedMs < 30000, qPrintable(QString::number(run.elapsedMs)));
        QCOMPARE(run.status, 1);
        QVERIFY2(run.output.contains(QStringLiteral("FAIL!  : TestModalWatchdog::childShowsDialog() "
                                                    "A modal dialog nobody expected: \"Export\" "
                                                    "The disk is full.")),
                 qPrintable(run.output));
    }

    // On a slow machine the answer of one test outlived it and took the next
    // test's dialog, which left that test's own answer for a dialog that came
    // later: a chain of wrong answers, and at its end a dialog nobody closed.
    void answerOfAFinishedTestTakesTheNextDialog()
    {
        if (isChild())
            QSKIP("the child's own run");
        const ChildRun run =
            runChild({QStringLiteral("childLeavesAnAnswer"), QStringLiteral("childShowsDialog")});
        QVERIFY2(run.finished, qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("PASS   : TestModalWatchdog::childLeavesAnAnswer()")),
                 qPrintable(run.output));
        QVERIFY2(run.output.contains(QStringLiteral("FAIL!  : TestModalWatchdog::childShowsDialog() "
                                                    "A modal dialog nobody expected")),
                 qPrintable(run.output));
    }

    void childLeavesAnAnswer()
    {
        if (!isChild())
            QSKIP("run by the tests above in a child process");
        answerNextModal([](QWidget *modal) { static_cast<QDialog *>(modal)->accept(); }, 60000);
    }

    void childShowsDialog()
    {
        if (!isChild())
            QSKIP("run by the tests above in a child process");
        QMessageBox::warning(nullptr, QStringLiteral("Export"), QStringLiteral("The disk is full."));
    }
};

QTEST_MAIN(TestModalWatchdog)
#include "tst_modalwatchdog.moc"
