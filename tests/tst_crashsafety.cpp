// A working folder killed at any moment holds the state before an operation
// or the state after it: the program is killed (SIGKILL) while it commits a
// scan and while it rewrites scope.txt, and the folder is checked whole.
#include "app/scrivane.h"
#include "store/scope.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QTest>
#include <QThread>

#include <csignal>

using namespace testsupport;

namespace {

constexpr int kFindings = 3000;
constexpr int kScopeEntries = 4000;

QString hostOf(int i)
{
    return QStringLiteral("10.2.%1.%2").arg(i / 250).arg(i % 250);
}

QByteArray scan()
{
    using namespace importsupport;
    QString hosts;
    for (int i = 0; i < kFindings; ++i)
        hosts += host(hostOf(i), item(QStringLiteral("Finding %1").arg(i), QStringLiteral("443"),
                                      QStringLiteral("tcp")));
    return report(hosts);
}

QProcess *start(const QString &program, const QStringList &arguments)
{
    auto *process = new QProcess;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process->setProcessEnvironment(environment);
    process->start(program, arguments);
    process->waitForStarted();
    return process;
}

void killAfter(QProcess *process, int ms)
{
    QThread::msleep(ms);
    ::kill(pid_t(process->processId()), SIGKILL);
    process->waitForFinished(60000);
    delete process;
}

QStringList scopeLines()
{
    QFile file(QStringLiteral("scope.txt"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

int runAlone(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TESSIVAR_EXECUTABLE), arguments);
    process.waitForFinished(120000);
    return process.exitCode();
}

// The child of scopeRewriteKilled: the real window with a long scope list,
// taking its last entry out (Remove Selected) and adding it back, forever.
int churnScope(int argc, char *argv[])
{
    QApplication application(argc, argv);
    Scrivane window;
    auto *list = window.findChild<QListWidget *>(QStringLiteral("listEdtScope"));
    auto *remove = window.findChild<QAbstractButton *>(QStringLiteral("btEdtImportScopeRem"));
    for (;;) {
        QListWidgetItem *last = list->item(list->count() - 1);
        const QString entry = last->text();
        last->setCheckState(Qt::Checked);
        remove->click();
        window.addToScope(entry);
    }
}

} // namespace

class TestCrashSafety : public QObject
{
    Q_OBJECT

private slots:
    void commitKilledLeavesSelectionAndScopeInStep();
    void scopeOfAStoredCommitIsWrittenAtNextStart();
    void scopeRewriteKilledLeavesAWholeList();
};

void TestCrashSafety::commitKilledLeavesSelectionAndScopeInStep()
{
    WorkDir dir;
    writeFile("scan.nessus", scan());
    const QStringList arguments{"import", "--commit", "scan.nessus"};

    // How long the whole run takes here, to spread the kills over it.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(runAlone(arguments), 0);
    const int whole = int(clock.elapsed());
    QCOMPARE(scopeLines().size(), kFindings);

    int before = 0;
    int after = 0;
    for (int step = 1; step <= 12; ++step) {
        QFile::remove("issues.db");
        QFile::remove("scope.txt");
        killAfter(start(QStringLiteral(TESSIVAR_EXECUTABLE), arguments), whole * step / 13);

        // The next start finishes what the database already holds.
        QCOMPARE(runAlone({"export", "--format", "txt", "-o", "check"}), 0);
        const int selected = queryRows("issues.db", "SELECT title FROM selected").size();
        const QStringList scope = scopeLines();
        QVERIFY2(selected == 0 || selected == kFindings, qPrintable(QString::number(selected)));
        if (selected == 0) {
            ++before;
            QCOMPARE(scope, QStringList());
        } else {
            ++after;
            QCOMPARE(scope.size(), kFindings);
            QCOMPARE(scope.first(), hostOf(0) + " :443/tcp");
            QCOMPARE(scope.last(), hostOf(kFindings - 1) + " :443/tcp");
        }
    }
    qInfo("run of %d ms killed 12 times: %d before the commit, %d after it", whole, before, after);
}

void TestCrashSafety::scopeOfAStoredCommitIsWrittenAtNextStart()
{
    // The moment between the stored transaction and the new scope.txt.
    WorkDir dir;
    createIssueDb();
    writeFile("scope.txt", "10.0.0.1 :443/tcp\n");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "journal");
        db.setDatabaseName("issues.db");
        QVERIFY(db.open());
        QVERIFY(db.transaction());
        QVERIFY(scope::recordScopeFile(db, "10.0.0.1 :443/tcp\n10.0.0.2 :80/tcp\n"));
        QVERIFY(db.commit());
        db.close();
    }
    QSqlDatabase::removeDatabase("journal");

    Scrivane window;
    QCOMPARE(readFile("scope.txt"), QStringLiteral("10.0.0.1 :443/tcp\n10.0.0.2 :80/tcp\n"));
    QCOMPARE(widget<QListWidget>(window, "listEdtScope")->count(), 2);
    QCOMPARE(queryRows("issues.db", "SELECT * FROM scopejournal"), {});
}

void TestCrashSafety::scopeRewriteKilledLeavesAWholeList()
{
    WorkDir dir;
    QByteArray content;
    for (int i = 0; i < kScopeEntries; ++i)
        content += (hostOf(i) + " :443/tcp\n").toLatin1();
    const QStringList all = QString::fromLatin1(content).split('\n', Qt::SkipEmptyParts);
    const QSet<QString> entries(all.cbegin(), all.cend());
    createIssueDb();

    for (int step = 0; step < 10; ++step) {
        writeFile("scope.txt", content);
        killAfter(start(QCoreApplication::applicationFilePath(), {"--churn-scope"}), 300 + 70 * step);
        const QStringList lines = scopeLines();
        // The whole list, or the list without its last entry.
        QVERIFY2(lines.size() == kScopeEntries || lines.size() == kScopeEntries - 1,
                 qPrintable(QString::number(lines.size())));
        // Every line whole (the window keeps the list sorted, so the order
        // may change).
        QVERIFY(readFile("scope.txt").endsWith('\n'));
        QCOMPARE(QSet<QString>(lines.cbegin(), lines.cend()).subtract(entries), QSet<QString>());
    }
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], "--churn-scope") == 0)
        return churnScope(argc, argv);
    QApplication application(argc, argv);
    TestCrashSafety test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crashsafety.moc"
