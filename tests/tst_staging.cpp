// Staging findings: how a finding becomes a staged row or merges its host
// into one, for both ways of merging.
#include "app/scrivane.h"
#include "import/staging.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;
using namespace importsupport;

Q_DECLARE_METATYPE(QList<QStringList>)

class TestStaging : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Each finding is "title|host entry|additional info"; each expected row is
    // title, affips, addlinfo.
    void merges_data()
    {
        QTest::addColumn<bool>("skipPresent");
        QTest::addColumn<QStringList>("findings");
        QTest::addColumn<QList<QStringList>>("rows");

        QTest::newRow("same title on two hosts: first texts, hosts in order")
            << true << QStringList{"A|10.0.0.5 :80/tcp|first", "A|10.0.0.6 :443/tcp|second"}
            << QList<QStringList>{{"A", "10.0.0.5 :80/tcp\n10.0.0.6 :443/tcp", "first"}};
        QTest::newRow("same host twice, skipped")
            << true << QStringList{"A|h :80/tcp|x", "B|h :80/tcp|y", "A|h :80/tcp|z"}
            << QList<QStringList>{{"A", "h :80/tcp", "x"}, {"B", "h :80/tcp", "y"}};
        QTest::newRow("same host twice, appended again")
            << false << QStringList{"A|h :80/tcp|x", "A|h :80/tcp|x"}
            << QList<QStringList>{{"A", "h :80/tcp\nh :80/tcp", ""}};
        QTest::newRow("titles differing in case are two findings")
            << true << QStringList{"SSL Weak|h :1/tcp|", "ssl weak|h :1/tcp|"}
            << QList<QStringList>{{"SSL Weak", "h :1/tcp", ""}, {"ssl weak", "h :1/tcp", ""}};
        QTest::newRow("whole entries compared, not substrings")
            << true << QStringList{"A|110.0.0.1 :80/tcp|", "A|10.0.0.1 :80/tcp|"}
            << QList<QStringList>{{"A", "110.0.0.1 :80/tcp\n10.0.0.1 :80/tcp", ""}};
        QTest::newRow("quotes and wildcards in a title merge exactly")
            << true << QStringList{"it's 100% a_b|h1 :1/tcp|", "it's 100% axb|h2 :1/tcp|",
                                   "it's 100% a_b|h3 :1/tcp|"}
            << QList<QStringList>{{"it's 100% a_b", "h1 :1/tcp\nh3 :1/tcp", ""},
                                  {"it's 100% axb", "h2 :1/tcp", ""}};
        QTest::newRow("a block of several hosts already listed line by line")
            << true << QStringList{"S|a :build\nb :build\n|", "S|b :build|", "S|a :build\nc :build|"}
            << QList<QStringList>{{"S", "a :build\nb :build\n\na :build\nc :build", ""}};
    }

    void merges()
    {
        QFETCH(bool, skipPresent);
        QFETCH(QStringList, findings);
        QFETCH(QList<QStringList>, rows);
        WorkDir dir;
        Scrivane window;
        import::StageVariant variant;
        variant.skipPresentHosts = skipPresent;
        variant.withAdditionalInfo = skipPresent;
        for (const QString &line : findings) {
            const QStringList parts = line.split(QLatin1Char('|'));
            import::Finding finding;
            finding.title = parts.at(0);
            finding.description = QStringLiteral("about ") + parts.at(2);
            finding.hosts = parts.at(1);
            finding.additionalInfo = parts.at(2);
            window.stageFinding(finding, variant);
        }
        QCOMPARE(stagedRows(), rows);
        QCOMPARE(queryRows("issues.db", "SELECT descp FROM import ORDER BY rowid").first(),
                 QStringList{QStringLiteral("about ") + findings.first().section('|', 2)});

        // The import title list holds each title once, as the table does.
        window.findChild<QPushButton *>("btImporttClrFilter")->click();
        QStringList titles;
        for (const QStringList &row : rows)
            titles << row.first();
        QCOMPARE(listedTitles(window), titles);
    }

    // The host-entry index of a staged row answers as a plain set of the lines
    // added would, before and after a repeated line makes it look at the list.
    // Steps: "+x" inserts x (appending it to the list when new), "a:x" adds x
    // as it stands, "?x" asks for x.
    void hostEntriesActAsASet_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("repeats before and after the lines are looked at")
            << QStringList{"+h :1/tcp", "+g :1/tcp", "+h :1/tcp", "+k :1/tcp", "+g :1/tcp",
                           "?k :1/tcp", "?m :1/tcp", "+m :1/tcp", "+m :1/tcp", "?h :1/tcp"};
        QTest::newRow("empty lines")
            << QStringList{"?", "+h :1/tcp", "?", "+", "?", "+", "+h :1/tcp"};
        QTest::newRow("an entry of several lines counts whole")
            << QStringList{"a:x\ny", "?x\ny", "?x", "?y", "+x", "?x\ny", "+x\ny", "+y"};
        QTest::newRow("prefixes and case are other lines")
            << QStringList{"+10.0.0.1 :80/tcp", "+110.0.0.1 :80/tcp", "+10.0.0.1 :80/TCP",
                           "+10.0.0.1 :80/tcp", "?10.0.0.1 :80/tc"};
    }

    void hostEntriesActAsASet()
    {
        QFETCH(QStringList, steps);
        import::HostEntries entries;
        QSet<QString> model;
        QString list;
        auto append = [&](const QString &line) {
            list = list.isEmpty() && model.isEmpty() ? line : list + QLatin1Char('\n') + line;
        };
        for (const QString &step : steps) {
            if (step.startsWith(QLatin1String("a:"))) {
                const QString line = step.mid(2);
                append(line);
                entries.add(line);
                model.insert(line);
            } else if (step.startsWith(QLatin1Char('+'))) {
                const QString line = step.mid(1);
                const bool added = entries.insert(line, list);
                QCOMPARE(added, !model.contains(line));
                if (added) {
                    append(line);
                    model.insert(line);
                }
            } else {
                QCOMPARE(entries.contains(step.mid(1), list), model.contains(step.mid(1)));
            }
        }
    }

    // Without a usable table the titles are still listed, and nothing breaks
    // when later findings of the title come along.
    void stagingIntoBrokenDatabase()
    {
        WorkDir dir;
        Scrivane window;
        execSql("issues.db", {"DROP TABLE import"});
        import::Finding finding;
        finding.title = QStringLiteral("A");
        finding.hosts = QStringLiteral("h :1/tcp");
        MessageLog log;
        import::StageVariant variant;
        variant.insertTrace = import::StageVariant::InsertTrace::Plain;
        window.stageFinding(finding, variant);
        finding.hosts = QStringLiteral("g :1/tcp");
        window.stageFinding(finding, variant);
        QVERIFY(log.lines().filter(QRegularExpression("^insert: .*no such table")).size() == 1);
        window.findChild<QPushButton *>("btImporttClrFilter")->click();
        QCOMPARE(listedTitles(window), QStringList{"A"});
    }

    // One parse that merges into several rows staged before it reads each
    // row once and updates them under a temporary index. No statement of the
    // parse may still be open when the index is dropped and the parse
    // commits: the index would stay in the schema, or the rows be lost.
    void mergeIntoEarlierRowsDropsTheIndexAndCommits()
    {
        WorkDir dir;
        createIssueDb();
        QVERIFY(execSql("issues.db",
                        {"INSERT INTO import (title, affips, addlinfo) VALUES ('A', 'h1', 'old')",
                         "INSERT INTO import (title, affips, addlinfo) VALUES ('B', 'h2', 'kept')"}));
        QStringList titles{"A", "B"};
        MessageLog log;
        std::shared_ptr<import::Staging> staging = import::beginStaging("issues.db", titles);
        QVERIFY(staging->open);
        import::StageVariant variant;
        variant.withAdditionalInfo = true;
        variant.skipPresentHosts = true;
        for (const char *line : {"A|h3", "B|h4", "C|h5", "A|h6", "C|h7"}) {
            const QStringList parts = QString::fromLatin1(line).split(QLatin1Char('|'));
            import::Finding finding;
            finding.title = parts.at(0);
            finding.hosts = parts.at(1);
            finding.additionalInfo = QStringLiteral("new");
            import::stageFinding(*staging, titles, finding, variant);
        }
        QString error;
        QVERIFY(import::endStaging(staging, true, titles, &error));
        QCOMPARE(error, QString());

        QCOMPARE(stagedRows(), (QList<QStringList>{{"A", "h1\nh3\nh6", "old"},
                                                   {"B", "h2\nh4", "kept"},
                                                   {"C", "h5\nh7", "new"}}));
        QCOMPARE(titles, QStringList({"A", "B", "C"}));
        QCOMPARE(queryRows("issues.db", "SELECT name FROM sqlite_master WHERE type = 'index'"),
                 QList<QStringList>());
        QVERIFY2(log.lines().filter(QRegularExpression("^staging: ")).isEmpty(),
                 qPrintable(log.lines().join('|')));
    }

    // A finding whose texts were never set (null) is staged with empty texts
    // in every column, in both variants, and later findings merge into it.
    void nullTextsStageAsEmpty_data()
    {
        QTest::addColumn<bool>("withInfo");
        QTest::newRow("with additional information") << true;
        QTest::newRow("without") << false;
    }

    void nullTextsStageAsEmpty()
    {
        QFETCH(bool, withInfo);
        WorkDir dir;
        Scrivane window;
        import::StageVariant variant;
        variant.withAdditionalInfo = withInfo;
        variant.skipPresentHosts = withInfo;
        import::Finding finding;
        window.stageFinding(finding, variant);
        finding.hosts = QStringLiteral("h :1/tcp");
        window.stageFinding(finding, variant);

        const QString nulls = QStringLiteral(
            "SELECT title IS NULL, descp IS NULL, recomm IS NULL, refern IS NULL, severity IS NULL, "
            "cvssval IS NULL, cvssstr IS NULL, affips IS NULL, affips FROM import");
        const QStringList noNull{"0", "0", "0", "0", "0", "0", "0", "0"};
        QCOMPARE(queryRows("issues.db", nulls), (QList<QStringList>{noNull + QStringList{"\nh :1/tcp"}}));
        if (withInfo) {
            QCOMPARE(queryRows("issues.db", "SELECT addlinfo IS NULL FROM import"),
                     QList<QStringList>{{"0"}});
        }
        window.findChild<QPushButton *>("btImporttClrFilter")->click();
        QCOMPARE(listedTitles(window), QStringList{QString()});
    }
};

QTEST_MAIN(TestStaging)
#include "tst_staging.moc"
