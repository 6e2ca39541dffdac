// Evidence per host: the readers' items, their staging, their way into the
// Selection and along with its rows, and where the Viewer and the client
// report show them.
#include "app/scrivane.h"
#include "import/commit.h"
#include "import/evidence.h"
#include "import/parsers/burp.h"
#include "import/parsers/owaspzap.h"
#include "import/stagefile.h"
#include "import/staging.h"
#include "report/clientreport.h"
#include "store/database.h"
#include "store/evidence.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>

using namespace testsupport;

namespace {

QList<import::Finding> readWith(bool (*reader)(QIODevice &, const import::FindingSink &, QString *),
                                const QByteArray &content)
{
    QBuffer buffer;
    buffer.setData(content);
    buffer.open(QIODevice::ReadOnly);
    QList<import::Finding> findings;
    QString error;
    if (!reader(buffer, [&](const import::Finding &f) { findings << f; }, &error))
        qWarning("read failed: %s", qPrintable(error));
    return findings;
}

// findings, title, host, detail of every evidence row, in order.
QList<QStringList> evidenceRows(const QString &where = QString())
{
    return queryRows("issues.db", "SELECT findings, title, host, detail FROM evidence " + where +
                                      " ORDER BY seq");
}

import::ParseResult stage(import::FileType type, const QString &file, const QByteArray &content)
{
    writeFile(file, content);
    QStringList titles;
    for (const QStringList &row : queryRows("issues.db", "SELECT title FROM import"))
        titles << row.value(0);
    return import::stageFile(type, file, "issues.db", titles);
}

QStringList stagedTitles()
{
    QStringList titles;
    for (const QStringList &row : queryRows("issues.db", "SELECT title FROM import"))
        titles << row.value(0);
    return titles;
}

QString plugin(const QString &output)
{
    return "<plugin_output>" + output + "</plugin_output>";
}

QString plainText(const QList<report::Span> &spans)
{
    QString text;
    for (const report::Span &span : spans)
        text += span.text;
    return text;
}

// The blocks of the client report between the "Evidence" heading of a
// finding and the next heading.
QList<report::Block> evidenceSection(const report::Document &document)
{
    QList<report::Block> blocks;
    bool inside = false;
    for (const report::Block &block : document.body) {
        if (block.type == report::BlockType::Heading) {
            inside = plainText(block.spans) == QLatin1String("Evidence");
            continue;
        }
        if (inside)
            blocks << block;
    }
    return blocks;
}

} // namespace

class TestEvidence : public QObject
{
    Q_OBJECT

private slots:
    // A request or response is shown as text up to 4096 bytes, with a line
    // that says how much more there was; control bytes make it binary.
    void messageShownAsTextOrBinary_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<QString>("shown");
        QTest::newRow("short UTF-8") << QByteArray("GET / HTTP/1.1\r\nHost: \xc3\xa9") << qint64(21)
                                     << QString::fromUtf8("GET / HTTP/1.1\r\nHost: \xc3\xa9");
        QTest::newRow("Latin-1") << QByteArray("caf\xe9\tbar") << qint64(8)
                                 << QString::fromLatin1("caf\xe9\tbar");
        QTest::newRow("binary") << QByteArray("PK\x03\x04rest", 8) << qint64(60000)
                                << "[binary, 60,000 bytes]";
        QTest::newRow("cut with marker") << QByteArray(5000, 'a') << qint64(52306)
                                         << QString(4096, 'a') + QString::fromUtf8("\n[\u2026 48,210 more bytes not shown]");
        // A character cut in two is left out whole, not shown as Latin-1.
        // Line breaks and tabs are text wherever they stand; a control byte is
        // found among them, also in the last few bytes.
        QByteArray lines;
        for (int i = 0; i < 200; ++i)
            lines += "Header:\tvalue\r\n";
        QTest::newRow("line breaks") << lines << qint64(lines.size()) << QString::fromLatin1(lines);
        QTest::newRow("control byte among line breaks")
            << lines.left(2000) + "\x1b[0m" + lines.left(1000) << qint64(3004)
            << "[binary, 3,004 bytes]";
        QTest::newRow("control byte at the end")
            << QByteArray("HTTP/1.1 200 OK\r\n\x7f\x0c", 19) << qint64(19) << "[binary, 19 bytes]";
        QTest::newRow("cut through a character")
            << QByteArray(4095, 'a') + "\xe2\x82\xac" << qint64(4098)
            << QString(4095, 'a') + QString::fromUtf8("\n[\u2026 3 more bytes not shown]");
    }

    void messageShownAsTextOrBinary()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, total);
        QFETCH(QString, shown);
        QCOMPARE(import::messageText(bytes, total), shown);
    }

    // One item per instance with its lines; an older report's alert gives its
    // own URL, parameter, attack and evidence.
    void zapInstancesAndOlderAlerts()
    {
        const QList<import::Finding> findings = readWith(
            import::readOwaspZap,
            "<OWASPZAPReport><site host=\"h\" port=\"80\"><alerts>"
            "<alertitem><alert>Injection</alert><instances>"
            "<instance><uri>http://h/a?id=1</uri><method>GET</method><param>id</param>"
            "<attack>' OR 1=1</attack><evidence>SQL error</evidence></instance>"
            "<instance><uri>http://h/b</uri><method>POST</method><otherinfo>seen twice</otherinfo>"
            "</instance></instances><count>2</count></alertitem>"
            "<alertitem><alert>Old</alert><uri>http://h/c</uri><param>q</param>"
            "<otherinfo>generic text</otherinfo></alertitem>"
            "</alerts></site></OWASPZAPReport>");
        QCOMPARE(findings.size(), 2);
        QCOMPARE(findings.at(0).evidence.size(), 2);
        QCOMPARE(findings.at(0).evidence.at(0).detail,
                 QStringLiteral("URL: http://h/a?id=1\nMethod: GET\nParameter: id\n"
                                "Attack: ' OR 1=1\nEvidence: SQL error"));
        QCOMPARE(findings.at(0).evidence.at(1).detail,
                 QStringLiteral("URL: http://h/b\nMethod: POST\nOther information: seen twice"));
        QCOMPARE(findings.at(1).evidence.size(), 1);
        QCOMPARE(findings.at(1).evidence.at(0).detail, QStringLiteral("URL: http://h/c\nParameter: q"));
    }

    // Burp: the issue's URL and detail, its request cut at 4096 bytes with the
    // count of the rest, whatever the size of the base64 text; a response that
    // is no base64 is said so, and the other issues are read on.
    void burpRequestCutAndBadBase64Said()
    {
        const QByteArray request = "GET /big HTTP/1.1\r\n" + QByteArray(60000, 'x');
        const QByteArray export_ =
            "<issues><issue><name>Big</name><host ip=\"10.0.0.7\">https://h</host><path>/big</path>"
            "<severity>High</severity><issueDetail>The parameter &lt;b&gt;q&lt;/b&gt; is reflected.</issueDetail>"
            "<requestresponse><request base64=\"true\"><![CDATA[" + request.toBase64() +
            "]]></request><response base64=\"true\"><![CDATA[@@not base64@@]]></response>"
            "</requestresponse></issue>"
            "<issue><name>Plain</name><host>http://h2</host><path>/p</path><severity>Low</severity>"
            "<requestresponse><request base64=\"false\">GET /p HTTP/1.1</request>"
            "<response base64=\"true\">" + QByteArray("\x00\x01\x02zip", 6).toBase64() +
            "</response></requestresponse></issue></issues>";
        const QList<import::Finding> findings = readWith(import::readBurp, export_);
        QCOMPARE(findings.size(), 2);
        QCOMPARE(findings.at(0).evidence.size(), 1);
        const QString big = findings.at(0).evidence.at(0).detail;
        // The issue's detail, HTML in the file, shown as its text.
        QVERIFY2(big.startsWith("URL: https://h/big\n\nThe parameter q is reflected.\n\n"
                                "Request:\nGET /big HTTP/1.1\r\nxxx"),
                 qPrintable(big.left(200)));
        const QString marker = QString::fromUtf8("[\u2026 %1 more bytes not shown]")
                                   .arg(QLocale(QLocale::English).toString(request.size() - 4096));
        QVERIFY2(big.contains(QString(4096 - 19, 'x') + "\n" + marker), qPrintable(big.right(300)));
        QVERIFY2(big.contains("Response:\n[not shown: the base64 text"), qPrintable(big.right(300)));
        QCOMPARE(findings.at(1).evidence.at(0).detail,
                 QStringLiteral("URL: http://h2/p\n\nRequest:\nGET /p HTTP/1.1\n\n"
                                "Response:\n[binary, 6 bytes]"));
    }

    // A base64 request is shown as Qt's decoder reads the whole text: what it
    // refuses (a stray letter or '=' anywhere, also past the bytes shown) is
    // said so, and the count of bytes not shown is that of the whole text.
    void burpBase64ReadAsWhole_data()
    {
        QTest::addColumn<QByteArray>("encoded");
        const QByteArray big = ("GET /big HTTP/1.1\r\nCookie: " + QByteArray(5000, 'c') + "zz").toBase64();
        QByteArray wrapped;
        for (qsizetype at = 0; at < big.size(); at += 76)
            wrapped += big.mid(at, 76) + "\r\n";
        QTest::newRow("padded") << QByteArray("GET / HTTP/1.1\r\n").toBase64();
        QTest::newRow("unpadded, not whole groups") << QByteArray("R0VUIC8");
        QTest::newRow("long, padded") << big;
        QTest::newRow("long, wrapped at 76") << wrapped;
        QTest::newRow("padding inside") << QByteArray("R0VU=IC8=");
        QTest::newRow("padding before a letter") << QByteArray("R0VUIC=x");
        QTest::newRow("padding, not whole groups") << QByteArray("R0VUIC8==");
        QTest::newRow("three padding letters") << QByteArray("R0VUI===");
        QTest::newRow("stray letter past the bytes shown")
            << QByteArray(big.left(7000) + "*" + big.mid(7001, 800));
        QTest::newRow("padding past the bytes shown") << QByteArray(big.left(7000) + "=AAA");
    }

    void burpBase64ReadAsWhole()
    {
        QFETCH(QByteArray, encoded);
        const QByteArray export_ =
            "<issues><issue><name>B</name><host>https://h</host><path>/p</path><severity>Low</severity>"
            "<requestresponse><request base64=\"true\"><![CDATA[" + encoded +
            "]]></request></requestresponse></issue></issues>";
        QByteArray letters = encoded;
        letters.replace("\r\n", "");
        const QByteArray::FromBase64Result decoded =
            QByteArray::fromBase64Encoding(letters, QByteArray::AbortOnBase64DecodingErrors);
        const QString shown =
            decoded ? import::messageText(decoded.decoded, decoded.decoded.size())
                    : QStringLiteral("[not shown: the base64 text of %1 bytes could not be decoded]")
                          .arg(encoded.size());
        const QList<import::Finding> findings = readWith(import::readBurp, export_);
        QCOMPARE(findings.size(), 1);
        QCOMPARE(findings.at(0).evidence.size(), 1);
        QCOMPARE(findings.at(0).evidence.at(0).detail, "URL: https://h/p\n\nRequest:\n" + shown);
    }

    // A parse of many items writes its evidence with the title index made
    // once at its end: the index is there after the commit, and a parse that
    // is not kept leaves the one there was.
    void manyItemsKeepTitleIndex()
    {
        WorkDir dir;
        createIssueDb();
        const auto parse = [](const QString &file, int hosts, bool whole) {
            QString items;
            for (int h = 0; h < hosts; ++h) {
                QString found;
                for (int i = 0; i < 25; ++i)
                    found += importsupport::item(QStringLiteral("Flaw %1").arg(i), "80", "tcp",
                                                 plugin(QStringLiteral("seen on %1").arg(h)));
                items += importsupport::host(QStringLiteral("10.0.%1.%2").arg(h / 256).arg(h % 256), found);
            }
            QByteArray content = importsupport::report(items);
            if (!whole)
                content.chop(20);
            return stage(import::FileType::NessusV2, file, content);
        };
        const QList<QStringList> index{{"evidence_title_host"}};
        const QString indexes = "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'evidence'";
        QVERIFY(parse("a.nessus", 120, true).stored);
        QCOMPARE(queryRows("issues.db", indexes), index);
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM evidence"), QList<QStringList>{{"3000"}});
        QCOMPARE(evidenceRows("WHERE title = 'Flaw 7'").value(119),
                 (QStringList{"import", "Flaw 7", "10.0.0.119 :80/tcp", "seen on 119"}));

        QCOMPARE(parse("b.nessus", 200, false).status, import::ParseStatus::Malformed);
        QCOMPARE(queryRows("issues.db", indexes), index);
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM evidence"), QList<QStringList>{{"3000"}});

        // Into titles staged before, with evidence to read: each pair still once.
        QVERIFY(parse("c.nessus", 130, true).stored);
        QCOMPARE(queryRows("issues.db", indexes), index);
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM evidence"), QList<QStringList>{{"3250"}});
    }

    // Staging stores a title's identical (host, text) pair once, also for a
    // host entry already listed, and a later parse into a title staged
    // before it adds only the pairs the title lacks.
    void repeatedPairStoredOnce()
    {
        WorkDir dir;
        createIssueDb();
        const QString twice =
            importsupport::item("Flaw", "80", "tcp", plugin("v1")) +
            importsupport::item("Flaw", "80", "tcp", plugin("v1")) +
            importsupport::item("Flaw", "80", "tcp", plugin("v2"));
        QVERIFY(stage(import::FileType::NessusV2, "a.nessus",
                      importsupport::report(importsupport::host("10.0.0.5", twice)))
                    .stored);
        QCOMPARE(evidenceRows(), (QList<QStringList>{{"import", "Flaw", "10.0.0.5 :80/tcp", "v1"},
                                                     {"import", "Flaw", "10.0.0.5 :80/tcp", "v2"}}));
        QVERIFY(stage(import::FileType::NessusV2, "b.nessus",
                      importsupport::report(importsupport::host(
                          "10.0.0.5", importsupport::item("Flaw", "80", "tcp", plugin("v2")) +
                                          importsupport::item("Flaw", "80", "tcp", plugin("v3")))))
                    .stored);
        QCOMPARE(evidenceRows().size(), 3);
        QCOMPARE(evidenceRows().last().value(3), QStringLiteral("v3"));
    }

    // A parse that is not kept leaves no evidence behind.
    void malformedFileStagesNoEvidence()
    {
        WorkDir dir;
        createIssueDb();
        const QByteArray cut = importsupport::report(importsupport::host(
                                   "10.0.0.5", importsupport::item("Flaw", "80", "tcp", plugin("v1"))))
                                   .chopped(20);
        QCOMPARE(stage(import::FileType::NessusV2, "a.nessus", cut).status,
                 import::ParseStatus::Malformed);
        // The table made for its first item went with the rest of the parse.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM sqlite_master WHERE name = 'evidence'"),
                 QList<QStringList>{{"0"}});
    }

    // Committed, then the same title merged from a second file: the new pairs
    // are appended after the old ones, the known ones not doubled, and table
    // import keeps none.
    void commitThenMergeAppendsWithoutDoubling()
    {
        WorkDir dir;
        createIssueDb();
        const auto scan = [](const QString &hosts) { return importsupport::report(hosts); };
        QVERIFY(stage(import::FileType::NessusV2, "a.nessus",
                      scan(importsupport::host("10.0.0.5", importsupport::item("Flaw", "80", "tcp",
                                                                               plugin("five"))) +
                           importsupport::host("10.0.0.6", importsupport::item("Flaw", "80", "tcp",
                                                                               plugin("six")))))
                    .stored);
        QVERIFY(import::commit("issues.db", stagedTitles(), std::nullopt).stored);
        QVERIFY(stage(import::FileType::NessusV2, "b.nessus",
                      scan(importsupport::host("10.0.0.6", importsupport::item("Flaw", "80", "tcp",
                                                                               plugin("six"))) +
                           importsupport::host("10.0.0.7", importsupport::item("Flaw", "80", "tcp",
                                                                               plugin("seven")))))
                    .stored);
        QVERIFY(import::commit("issues.db", stagedTitles(), std::nullopt).stored);
        QCOMPARE(evidenceRows(),
                 (QList<QStringList>{{"selected", "Flaw", "10.0.0.5 :80/tcp", "five"},
                                     {"selected", "Flaw", "10.0.0.6 :80/tcp", "six"},
                                     {"selected", "Flaw", "10.0.0.7 :80/tcp", "seven"}}));
    }

    // Remove, rename and clear take a title's evidence along, in their own
    // table only.
    void rowChangesTakeEvidenceAlong()
    {
        WorkDir dir;
        store::createNewDatabase("issues.db");
        QVERIFY(execSql("issues.db",
                        {"INSERT INTO selected (title) VALUES ('A')", "INSERT INTO selected (title) VALUES ('B')",
                         "INSERT INTO import (title) VALUES ('A')",
                         "INSERT INTO evidence (findings, title, host, detail) VALUES "
                         "('selected', 'A', 'h', 'a'), ('selected', 'B', 'h', 'b'), ('import', 'A', 'h', 'i')"}));
        store::Connection connection("issues.db");
        store::Selection selection(connection.database());
        QVERIFY(selection.rename("A", "A2"));
        QVERIFY(selection.remove("B"));
        QCOMPARE(evidenceRows(), (QList<QStringList>{{"selected", "A2", "h", "a"},
                                                     {"import", "A", "h", "i"}}));
        QVERIFY(store::StagedFindings(connection.database()).clear());
        QCOMPARE(evidenceRows(), (QList<QStringList>{{"selected", "A2", "h", "a"}}));
        QVERIFY(selection.clear());
        QCOMPARE(evidenceRows(), QList<QStringList>());
    }

    // A working folder from before the table: nothing reads as an error, the
    // row changes work, an import makes the table, and the client report
    // reads the evidence it then has.
    void olderDatabaseWithoutTableWorks()
    {
        WorkDir dir;
        createIssueDb();
        QVERIFY(execSql("issues.db", {"INSERT INTO selected (title) VALUES ('Old')"}));
        {
            store::Connection connection("issues.db");
            QString error;
            const auto none = store::EvidenceRows(connection.database(), store::FindingTable::Selected)
                                  .of("Old", -1, &error);
            QVERIFY2(none && none->total == 0, qPrintable(error));
            store::Selection selection(connection.database());
            QVERIFY2(selection.rename("Old", "Older"), qPrintable(selection.lastError()));
            QVERIFY2(store::StagedFindings(connection.database()).clear(),
                     qPrintable(selection.lastError()));
        }
        const report::ReportData before =
            report::collect("issues.db", {"Older"}, report::RowsWanted::FirstWithEvidence, "s", "c");
        QCOMPARE(before.readError, QString());
        QCOMPARE(before.titles.value(0).rows.size(), 1);

        QVERIFY(stage(import::FileType::OwaspZap, "z.xml",
                      "<OWASPZAPReport><site host=\"h\" port=\"80\"><alerts><alertitem>"
                      "<alert>Older</alert><uri>http://h/x</uri></alertitem></alerts></site>"
                      "</OWASPZAPReport>")
                    .stored);
        QVERIFY(import::commit("issues.db", stagedTitles(), std::nullopt).stored);
        const report::ReportData after =
            report::collect("issues.db", {"Older"}, report::RowsWanted::FirstWithEvidence, "s", "c");
        QCOMPARE(after.readError, QString());
        QCOMPARE(after.titles.value(0).evidence.total, 1);
        QCOMPARE(after.titles.value(0).evidence.items.value(0).host, QStringLiteral("h :80/tcp"));
    }

    // The client report: under the finding's hosts a table of the first five
    // items, a long text cut with the number of lines left out, "and N more"
    // after; nothing when scanner output is off.
    void clientReportShowsFirstFive_data()
    {
        QTest::addColumn<bool>("scannerOutput");
        QTest::newRow("scanner output on") << true;
        QTest::newRow("scanner output off") << false;
    }

    void clientReportShowsFirstFive()
    {
        QFETCH(bool, scannerOutput);
        WorkDir dir;
        store::createNewDatabase("issues.db");
        QStringList statements{
            "INSERT INTO selected (title, severity, cvssval, affips) VALUES ('Flaw', 'High', '7', "
            "'10.0.0.1 :80/tcp')",
            "INSERT INTO selected (title) VALUES ('Other')",
            "INSERT INTO evidence (findings, title, host, detail) VALUES ('selected', 'Other', 'o', 'x')"};
        QStringList longText;
        for (int i = 1; i <= 65; ++i)
            longText << QStringLiteral("line %1").arg(i);
        statements << QStringLiteral("INSERT INTO evidence (findings, title, host, detail) VALUES "
                                     "('selected', 'Flaw', '10.0.0.1 :80/tcp', '%1')")
                          .arg(longText.join('\n'));
        for (int i = 2; i <= 7; ++i)
            statements << QStringLiteral("INSERT INTO evidence (findings, title, host, detail) "
                                         "VALUES ('selected', 'Flaw', 'h%1', 'item %1')")
                              .arg(i);
        QVERIFY(execSql("issues.db", statements));

        report::ReportInput input;
        input.data = report::collect("issues.db", {"Flaw"}, report::RowsWanted::FirstWithEvidence,
                                     "s", "c");
        QCOMPARE(input.data.readError, QString());
        input.settings.includeScannerOutput = scannerOutput;
        const QList<report::Block> blocks = evidenceSection(report::buildClientReport(input));
        if (!scannerOutput) {
            QVERIFY(blocks.isEmpty());
            return;
        }
        QCOMPARE(blocks.size(), 2);
        const report::Table &table = blocks.at(0).table;
        QCOMPARE(table.rows.size(), 6);
        QCOMPARE(plainText(table.rows.at(0).at(0).spans) + "|" + plainText(table.rows.at(0).at(1).spans),
                 QStringLiteral("Host|Evidence"));
        const QString first = plainText(table.rows.at(1).at(1).spans);
        QVERIFY(first.endsWith("line 60\n" + QString::fromUtf8("[\u2026 5 more lines]")));
        QCOMPARE(plainText(table.rows.at(5).at(0).spans), QStringLiteral("h5"));
        QCOMPARE(plainText(blocks.at(1).spans), QStringLiteral("and 2 more"));
    }

    // The Viewer: after the hosts, the first twenty items as escaped text
    // with their line breaks, and the number of the others.
    void viewerShowsEvidence()
    {
        WorkDir dir;
        store::createNewDatabase("issues.db");
        QStringList statements{"INSERT INTO selected (title, affips) VALUES ('Flaw', 'h1')",
                               "INSERT INTO evidence (findings, title, host, detail) VALUES "
                               "('selected', 'Flaw', 'h1', 'Evidence: <script>\nsecond line')"};
        for (int i = 2; i <= 22; ++i)
            statements << QStringLiteral("INSERT INTO evidence (findings, title, host, detail) "
                                         "VALUES ('selected', 'Flaw', 'h%1', 'item %1')")
                              .arg(i);
        QVERIFY(execSql("issues.db", statements));
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        emit tree->itemClicked(tree->topLevelItem(0), 1);
        const QString shown = widget<QTextEdit>(window, "txtViewerIssue")->toPlainText();
        QVERIFY2(shown.contains(QRegularExpression("Affected Hosts/URLs\\s+h1\\s+Evidence\\s+Host")),
                 qPrintable(shown));
        QVERIFY(shown.contains("Evidence: <script>\nsecond line"));
        QVERIFY(shown.contains("item 20"));
        QVERIFY(!shown.contains("item 21"));
        QVERIFY(shown.contains("and 2 more"));
    }

    // The real samples: every ZAP instance (or older alert) is one item,
    // every Burp issue one with its URL, every Nessus plugin output and NBE
    // result one for its host entry, and a staged item's host is one of its
    // title's hosts.
    void samples_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("itemTag"); // counted in the file: one item each
        QTest::newRow("ZAP instances") << "zap/juice-shop.xml" << int(import::FileType::OwaspZap)
                                       << "<instance>";
        QTest::newRow("ZAP without instances") << "zap/ZAP_2.4.3_report-unmerged.xml"
                                               << int(import::FileType::OwaspZap) << "<uri>";
        QTest::newRow("Burp") << "burp/issue4399.xml" << int(import::FileType::Burp) << "<issue>";
        QTest::newRow("Nessus") << "nessus/example_v3.nessus" << int(import::FileType::NessusV2)
                                << QString();
        QTest::newRow("NBE") << "nbe/metasploitable.nbe" << int(import::FileType::NessusNbe)
                             << QString();
    }

    void samples()
    {
        QFETCH(QString, file);
        QFETCH(int, type);
        QFETCH(QString, itemTag);
        if (samplesDir().isEmpty())
            QSKIP("no ../shared/samples");
        const QString path = QDir(samplesDir()).filePath(file);
        QFile sample(path);
        QVERIFY(sample.open(QIODevice::ReadOnly));
        const QByteArray content = sample.readAll();

        if (type == int(import::FileType::OwaspZap) || type == int(import::FileType::Burp)) {
            const QList<import::Finding> findings = readWith(
                type == int(import::FileType::Burp) ? import::readBurp : import::readOwaspZap,
                content);
            qsizetype items = 0;
            bool attackOrEvidence = false;
            for (const import::Finding &finding : findings) {
                items += finding.evidence.size();
                for (const import::EvidenceItem &item : finding.evidence) {
                    QVERIFY(item.detail.startsWith("URL: http"));
                    attackOrEvidence = attackOrEvidence || item.detail.contains("\nEvidence: ") ||
                                       item.detail.contains("\nParameter: ") ||
                                       item.detail.contains("\nRequest:\n");
                }
            }
            QCOMPARE(items, content.count(itemTag.toUtf8()));
            QVERIFY(attackOrEvidence);
            if (type == int(import::FileType::Burp)) {
                // Its largest requests are longer than what is shown.
                QVERIFY(std::any_of(findings.cbegin(), findings.cend(), [](const import::Finding &f) {
                    return f.evidence.value(0).detail.contains(
                        QRegularExpression(QString::fromUtf8("Request:\n[^\\n].*\n\\[\u2026 [0-9,]+ more bytes not shown\\]"),
                                           QRegularExpression::DotMatchesEverythingOption));
                }));
            }
        }

        WorkDir dir;
        createIssueDb();
        const QString local = QFileInfo(path).fileName();
        QVERIFY(QFile::copy(path, local));
        QStringList titles;
        QVERIFY(import::stageFile(import::FileType(type), local, "issues.db", titles).stored);
        QHash<QString, QStringList> hostsOf;
        for (const QStringList &row : queryRows("issues.db", "SELECT title, affips FROM import"))
            hostsOf[row.value(0)] = row.value(1).split('\n');
        const QList<QStringList> rows = evidenceRows();
        QVERIFY(!rows.isEmpty());
        QSet<QString> hostsWithEvidence;
        for (const QStringList &row : rows) {
            QVERIFY2(hostsOf.value(row.value(1)).contains(row.value(2)),
                     qPrintable(row.value(1) + " / " + row.value(2)));
            hostsWithEvidence << row.value(2);
        }
        if (type == int(import::FileType::NessusV2) || type == int(import::FileType::NessusNbe))
            QVERIFY(hostsWithEvidence.size() > 1);
    }
};

QTEST_MAIN(TestEvidence)
#include "tst_evidence.moc"
