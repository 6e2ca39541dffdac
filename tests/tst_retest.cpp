// Statuses of findings and host entries (set, history, and along with rename,
// removal and Close Session), and the retest of a committed Selection by the
// re-import of a later scan, run as the built program.
#include "store/database.h"
#include "store/findingstatus.h"
#include "store/scannerids.h"
#include "store/workingtables.h"
#include "support/programrun.h"
#include "support/testsupport.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;

namespace {

ProgramRun tessivar(const QStringList &arguments)
{
    return testsupport::runProgram(QStringLiteral(TESSIVAR_EXECUTABLE), arguments);
}

store::StatusEntry entry(const QString &title, const QString &host, store::Status status,
                         const QDate &date, const QString &comment = QString())
{
    store::StatusEntry e;
    e.title = title;
    e.host = host;
    e.status = status;
    e.date = date;
    e.comment = comment;
    return e;
}

// A Selection of two findings, each with a status per host, a finding-wide
// one and a scanner id.
void selectionWithStatuses(const QSqlDatabase &db)
{
    store::Selection selection(db);
    QVERIFY(selection.insert(store::Issue{"Weak TLS", "", "", "", "Medium", "", "",
                                          "10.0.0.1 :443/tcp\n10.0.0.2 :443/tcp", "", ""}));
    QVERIFY(selection.insert(
        store::Issue{"Old SSH", "", "", "", "High", "", "", "10.0.0.1 :22/tcp", "", ""}));
    store::StatusRows statuses(db);
    const QDate day(2026, 11, 2);
    QVERIFY(statuses.setAll({entry("Weak TLS", "", store::Status::Open, day),
                             entry("Weak TLS", "10.0.0.1 :443/tcp", store::Status::Fixed, day),
                             entry("Old SSH", "10.0.0.1 :22/tcp", store::Status::RiskAccepted, day)}));
    store::ScannerIdRows ids(db, store::FindingTable::Selected);
    QVERIFY(ids.insert("Weak TLS", {"nessus", "104743"}));
    QVERIFY(ids.insert("Old SSH", {"nessus", "44081"}));
}

// The scan with its text edited: `edit` gets each ReportHost element (its
// whole text) and answers what stands in its place.
QByteArray editedScan(const QByteArray &scan,
                      const std::function<QString(const QString &host, QString block)> &edit)
{
    static const QRegularExpression host(
        QStringLiteral("<ReportHost name=\"([^\"]*)\">.*?</ReportHost>\\s*"),
        QRegularExpression::DotMatchesEverythingOption);
    const QString text = QString::fromUtf8(scan);
    QString out;
    qsizetype at = 0;
    for (auto it = host.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += text.mid(at, match.capturedStart() - at);
        out += edit(match.captured(1), match.captured(0));
        at = match.capturedEnd();
    }
    out += text.mid(at);
    return out.toUtf8();
}

// The block without its items of the plugin (on that port, when one is named).
QString withoutPlugin(QString block, const QString &pluginId, const QString &port = "[0-9]+")
{
    const QRegularExpression item(
        QStringLiteral("<ReportItem (?=[^>]*port=\"%2\")[^>]*pluginID=\"%1\".*?</ReportItem>\\s*")
            .arg(pluginId, port),
        QRegularExpression::DotMatchesEverythingOption);
    return block.remove(item);
}

} // namespace

class TestRetest : public QObject
{
    Q_OBJECT

    QTemporaryDir *m_dir = nullptr;

private slots:
    void init()
    {
        m_dir = new QTemporaryDir;
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        createIssueDb();
    }
    void cleanup()
    {
        QDir::setCurrent(QDir::tempPath());
        delete m_dir;
        m_dir = nullptr;
    }

    // A new status retires the current one into history, newest first; an
    // entry never set reads as Open with no date; finding-wide and per-host
    // entries stand apart.
    void setKeepsHistory()
    {
        store::Connection connection("issues.db");
        store::StatusRows statuses(connection.database());
        const QString host = "10.0.0.1 :443/tcp";
        const std::optional<store::StatusEntry> unset = statuses.current("Weak TLS", host);
        QVERIFY(unset);
        QCOMPARE(unset->status, store::Status::Open);
        QVERIFY(!unset->date.isValid());

        QVERIFY(statuses.set(entry("Weak TLS", host, store::Status::Open, {2026, 10, 1}, "reported")));
        QVERIFY(statuses.set(entry("Weak TLS", host, store::Status::Fixed, {2026, 11, 1}, "patched")));
        QVERIFY(statuses.set(entry("Weak TLS", host, store::Status::RiskAccepted, {2026, 11, 5},
                                   "client accepts it on this host")));
        QVERIFY(statuses.set(entry("Weak TLS", "", store::Status::PartiallyFixed, {2026, 11, 5})));

        const std::optional<store::StatusEntry> now = statuses.current("Weak TLS", host);
        QVERIFY(now);
        QCOMPARE(now->status, store::Status::RiskAccepted);
        QCOMPARE(now->date, QDate(2026, 11, 5));
        QCOMPARE(now->comment, QString("client accepts it on this host"));
        const auto history = statuses.history("Weak TLS", host);
        QVERIFY(history);
        QCOMPARE(history->size(), 2);
        QCOMPARE(history->at(0).status, store::Status::Fixed);
        QCOMPARE(history->at(0).comment, QString("patched"));
        QCOMPARE(history->at(1).status, store::Status::Open);
        QCOMPARE(statuses.current("Weak TLS", "")->status, store::Status::PartiallyFixed);
        QVERIFY(statuses.history("Weak TLS", "")->isEmpty());
        // A null host names the finding as a whole, as the empty one does.
        QCOMPARE(statuses.current("Weak TLS", QString())->status, store::Status::PartiallyFixed);
        QVERIFY(statuses.set(entry("Weak TLS", QString(), store::Status::Fixed, {2026, 11, 6})));
        QCOMPARE(statuses.history("Weak TLS", QString())->size(), 1);
        QVERIFY(statuses.set(entry("Weak TLS", "", store::Status::PartiallyFixed, {2026, 11, 7})));
        QCOMPARE(statuses.allCurrent()->size(), 2);
        // Exactly one current row per entry, whatever was set before.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM statuses WHERE current = 1"),
                 QList<QStringList>{{"2"}});
    }

    // Statuses and scanner ids go where the finding goes: a rename takes
    // them along, Remove Selected and Close Session take them away, and the
    // other finding keeps its own.
    void followTheFinding_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("statusTitles");
        QTest::addColumn<QStringList>("idTitles");
        QTest::newRow("rename") << "rename" << QStringList{"Old SSH", "TLS 1.0 enabled", "TLS 1.0 enabled"}
                                << QStringList{"Old SSH", "TLS 1.0 enabled"};
        QTest::newRow("remove") << "remove" << QStringList{"Old SSH"} << QStringList{"Old SSH"};
        QTest::newRow("close session") << "clear" << QStringList{} << QStringList{};
    }
    void followTheFinding()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, statusTitles);
        QFETCH(QStringList, idTitles);
        {
            store::Connection connection("issues.db");
            selectionWithStatuses(connection.database());
            if (QTest::currentTestFailed())
                return;
            store::Selection selection(connection.database());
            bool done = false;
            if (operation == "rename")
                done = selection.rename("Weak TLS", "TLS 1.0 enabled");
            else if (operation == "remove")
                done = selection.remove("Weak TLS");
            else
                done = selection.clear();
            QVERIFY2(done, qPrintable(selection.lastError()));
        }
        QStringList titles;
        for (const QStringList &row :
             queryRows("issues.db", "SELECT title FROM statuses ORDER BY title, host"))
            titles << row.value(0);
        QCOMPARE(titles, statusTitles);
        titles.clear();
        for (const QStringList &row :
             queryRows("issues.db", "SELECT title FROM scanner_ids ORDER BY title"))
            titles << row.value(0);
        QCOMPARE(titles, idTitles);
    }

    // A finding without a status row and a folder made before the tables
    // existed: everything reads as Open, changes find nothing to change.
    void folderWithoutTables()
    {
        store::Connection connection("issues.db");
        QVERIFY(!store::hasColumn(connection.database(), "statuses", "title"));
        store::StatusRows statuses(connection.database());
        QVERIFY(statuses.allCurrent() && statuses.allCurrent()->isEmpty());
        QVERIFY(statuses.rename("A", "B"));
        QVERIFY(statuses.removeAll("A"));
        store::ScannerIdRows ids(connection.database(), store::FindingTable::Selected);
        QVERIFY(ids.byTitle() && ids.byTitle()->isEmpty());
        QVERIFY(ids.clear());
    }

    // Without a committed Selection a retest refuses and stages nothing.
    void retestNeedsCommittedSelection()
    {
        const QString sample = samplesDir() + "/nessus/nessus_report_local_3.nessus";
        if (samplesDir().isEmpty() || !QFile::exists(sample))
            QSKIP("no samples");
        const ProgramRun run = tessivar({"import", "--retest", sample});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains("commit the first scan"), qPrintable(run.err));
        QVERIFY(run.out.isEmpty());
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM import"), QList<QStringList>{{"0"}});
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM selected"), QList<QStringList>{{"0"}});
    }

    // The first scan committed, one write-up renamed by the tester and one
    // entry given a status of the tester's; the later scan, edited from the
    // first: one host left out of the file, one finding gone from the other,
    // another gone from one of its ports, a new finding.
    void retestMarks_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("host"); // "" for the finding as a whole
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("status");
        const QString openSsh = "OpenSSH < 5.7 Multiple Vulnerabilities";
        const QString cbc = "SSH Server CBC Mode Ciphers Enabled";
        const QString renamed = "Weak SSH MACs (renamed)";
        QTest::newRow("gone: fixed") << openSsh << "192.168.2.101 :22/tcp" << "Not found" << "Fixed";
        QTest::newRow("gone: tester's status stands")
            << openSsh << "192.168.2.101 :2222/tcp" << "Not found" << "Risk accepted";
        QTest::newRow("gone: host not in the file")
            << openSsh << "192.168.2.100 :22/tcp" << "Not rescanned" << "Open";
        QTest::newRow("gone: whole finding") << openSsh << "" << "Not found" << "Fixed";
        QTest::newRow("gone from one port") << cbc << "192.168.2.101 :22/tcp" << "Not found" << "Fixed";
        QTest::newRow("still on another") << cbc << "192.168.2.101 :2222/tcp" << "Still present" << "Open";
        QTest::newRow("still: whole finding") << cbc << "" << "Still present" << "Open";
        QTest::newRow("renamed, by plugin id")
            << renamed << "192.168.2.101 :22/tcp" << "Still present" << "Open";
        QTest::newRow("renamed, host not in the file")
            << renamed << "192.168.2.100 :22/tcp" << "Not rescanned" << "Open";
        QTest::newRow("new finding") << "Tessivar Retest Probe" << "" << "New" << "Open";
        QTest::newRow("new finding's host")
            << "Tessivar Retest Probe" << "192.168.2.101 :8080/tcp" << "New" << "Open";
    }
    void retestMarks()
    {
        QFETCH(QString, title);
        QFETCH(QString, host);
        QFETCH(QString, mark);
        QFETCH(QString, status);
        const QString sample = samplesDir() + "/nessus/nessus_report_local_3.nessus";
        if (samplesDir().isEmpty() || !QFile::exists(sample))
            QSKIP("no samples");
        QFile file(sample);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray first = file.readAll();

        ProgramRun run = tessivar({"import", "--commit", sample});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        {
            store::Connection connection("issues.db");
            store::Selection selection(connection.database());
            QVERIFY(selection.rename("SSH Weak MAC Algorithms Enabled", "Weak SSH MACs (renamed)"));
            store::StatusRows statuses(connection.database());
            QVERIFY(statuses.set(entry("OpenSSH < 5.7 Multiple Vulnerabilities",
                                       "192.168.2.101 :2222/tcp", store::Status::RiskAccepted,
                                       {2026, 12, 1}, "compensating control")));
        }
        const QByteArray second = editedScan(first, [](const QString &name, QString block) {
            if (name != "192.168.2.101")
                return QString();
            block = withoutPlugin(block, "44081");
            block = withoutPlugin(block, "70658", "22");
            block.replace("</HostProperties>",
                              "</HostProperties>\n<ReportItem port=\"8080\" svc_name=\"www\" "
                              "protocol=\"tcp\" severity=\"2\" pluginID=\"999001\" "
                              "pluginName=\"Tessivar Retest Probe\" pluginFamily=\"General\">"
                              "<description>A probe.</description><risk_factor>Medium"
                              "</risk_factor></ReportItem>\n");
            return block;
        });
        writeFile("later.nessus", second);

        run = tessivar({"import", "--retest", "later.nessus"});
        QVERIFY2(run.status == 0, qPrintable(run.err));

        // The mark and status of the entry.
        const QList<QStringList> rows = queryRows(
            "issues.db",
            "SELECT mark, status FROM statuses WHERE current = 1 AND title = ? AND host = ?",
            {title, host});
        QCOMPARE(rows, (QList<QStringList>{{mark, status}}));

        // The renamed write-up took the finding; its old title did not come back.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM selected WHERE title = ?",
                           {"SSH Weak MAC Algorithms Enabled"}),
                 QList<QStringList>{{"0"}});
        // The tester's earlier status is history, not lost.
        QCOMPARE(queryRows("issues.db",
                           "SELECT status, comment FROM statuses WHERE current = 0 AND host = ?",
                           {"192.168.2.101 :2222/tcp"})
                     .contains(QStringList{"Risk accepted", "compensating control"}),
                 true);

        // The counts printed are those of the marks stored.
        const auto counted = [](const QString &where) {
            QStringList counts;
            for (const char *name : {"Still present", "Not found", "New", "Not rescanned"})
                counts << queryRows("issues.db",
                                    "SELECT count(*) FROM statuses WHERE current = 1 AND " + where +
                                        " AND mark = ?",
                                    {QString::fromLatin1(name)})
                              .value(0)
                              .value(0);
            return QStringLiteral("%1 still present, %2 fixed, %3 new, %4 not rescanned")
                .arg(counts[0], counts[1], counts[2], counts[3]);
        };
        QVERIFY2(run.out.contains("Retest: " + counted("host <> ''") + "\n"), qPrintable(run.out));
        QVERIFY2(run.out.contains("Findings: " + counted("host = ''") + "\n"), qPrintable(run.out));
    }
};

QTEST_MAIN(TestRetest)
#include "tst_retest.moc"
