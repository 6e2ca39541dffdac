// Findings as real scanner reports give them, made fit for a client on the
// way in: ratings as the scanner rates, titles and references of NBE, host
// entries and distinct hosts, and no scanner markup left in the client report
// or the Viewer. Each sample is staged, committed and written as the program
// does it; the expectations come from an independent walk of the file.
#include "app/scrivane.h"
#include "import/commit.h"
#include "import/parsers/nbe.h"
#include "import/parsers/nessusv2.h"
#include "import/stagefile.h"
#include "report/clientreport.h"
#include "report/reportdata.h"
#include "store/database.h"
#include "store/workingtables.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QXmlStreamReader>

using namespace testsupport;

namespace {

int rank(const QString &rating)
{
    static const QStringList order{"None", "Info", "Low", "Medium", "High", "Critical"};
    return order.indexOf(rating == QLatin1String("Information") ? QStringLiteral("Info") : rating);
}

// Stages `file` into a new issues.db of the current folder; the staged
// (title, severity, hosts, references, description) rows.
QList<QStringList> staged(import::FileType type, const QString &file,
                          import::ParseResult *result = nullptr)
{
    store::createNewDatabase(QStringLiteral("issues.db"));
    QStringList titles;
    const import::ParseResult parsed =
        import::stageFile(type, file, QStringLiteral("issues.db"), titles);
    if (result)
        *result = parsed;
    return queryRows(QStringLiteral("issues.db"),
                     QStringLiteral("SELECT title, severity, affips, refern, descp FROM import"));
}

// The highest rating per alert name of a ZAP report, false positives left
// out: ZAP's riskcode 3..0 is High, Medium, Low, Informational.
QHash<QString, QString> zapRatings(const QString &file)
{
    QHash<QString, QString> ratings;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return ratings;
    QXmlStreamReader xml(&input);
    QString name, risk, confidence;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("alertitem"))
                name.clear(), risk.clear(), confidence.clear();
            else if (xml.name() == QLatin1String("alert") ||
                     (xml.name() == QLatin1String("name") && name.isEmpty()))
                name = xml.readElementText();
            else if (xml.name() == QLatin1String("riskcode"))
                risk = xml.readElementText();
            else if (xml.name() == QLatin1String("confidence"))
                confidence = xml.readElementText();
        } else if (xml.isEndElement() && xml.name() == QLatin1String("alertitem")) {
            if (confidence.trimmed() == QLatin1String("0"))
                continue;
            static const QStringList words{"Info", "Low", "Medium", "High"};
            const QString rating = words.value(risk.toInt(), QString());
            if (rank(rating) > rank(ratings.value(name)))
                ratings[name] = rating;
        }
    }
    return ratings;
}

// The highest severity per issue name of a Burp report.
QHash<QString, QString> burpRatings(const QString &file)
{
    QHash<QString, QString> ratings;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return ratings;
    QXmlStreamReader xml(&input);
    QString name;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name") && !name.isNull() && name.isEmpty()) {
            name = xml.readElementText();
        } else if (xml.name() == QLatin1String("issue")) {
            name = QLatin1String("");
        } else if (xml.name() == QLatin1String("severity")) {
            QString rating = xml.readElementText();
            if (rating == QLatin1String("Information"))
                rating = QStringLiteral("Info");
            if (rank(rating) > rank(ratings.value(name)))
                ratings[name] = rating;
        }
    }
    return ratings;
}

// The addresses of an NBE report's results that are findings.
QSet<QString> nbeAddresses(const QString &file)
{
    QSet<QString> addresses;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return addresses;
    for (const QByteArray &line : input.readAll().split('\n')) {
        import::Finding finding;
        if (import::readNbeLine(QString::fromUtf8(line), &finding))
            addresses.insert(QString::fromUtf8(line).simplified().section(QLatin1Char('|'), 2, 2));
    }
    return addresses;
}

// The hosts of a .nessus report that have an item other than a skipped one.
QSet<QString> nessusHosts(const QString &file)
{
    QSet<QString> hosts;
    QFile input(file);
    if (!input.open(QIODevice::ReadOnly))
        return hosts;
    QXmlStreamReader xml(&input);
    QString host;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("ReportHost")) {
            host = xml.attributes().value(QLatin1String("name")).toString();
        } else if (xml.name() == QLatin1String("ReportItem")) {
            const QString title = xml.attributes().value(QLatin1String("pluginName")).toString();
            if (!title.isEmpty() && !import::isSkippedNessusTitle(title))
                hosts.insert(host);
        }
    }
    return hosts;
}

// The sample, or an empty path when the samples are not there.
QString sample(const QString &relative)
{
    const QString path = samplesDir() + QLatin1Char('/') + relative;
    return samplesDir().isEmpty() || !QFile::exists(path) ? QString() : path;
}

// Markup a client must never see: tags, entities, NBE's escaped breaks.
QString markupIn(const QString &text)
{
    static const QRegularExpression markup(
        QStringLiteral(R"(</?(p|br|h[1-6]|ul|ol|li|table|tr|td|th|b|i|div|span|a|code|pre|strong|em)\b[^>]*>|&(nbsp|amp);|\\n)"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = markup.match(text);
    if (!match.hasMatch())
        return {};
    return text.mid(std::max<qsizetype>(0, match.capturedStart() - 60), 140);
}

// Every reference line that is a web address names one id: no list of them
// joined by commas.
QString joinedReference(const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        for (const QString &line : row.at(3).split(QLatin1Char('\n'))) {
            if (line.contains(QLatin1String("://")) && line.contains(QLatin1Char(',')))
                return row.at(0) + QStringLiteral(": ") + line;
        }
    }
    return {};
}

// A finding that lists a host entry twice, or NBE's general/tcp as a port.
QString doubledEntry(const QList<QStringList> &rows)
{
    for (const QStringList &row : rows) {
        const QStringList entries = row.at(2).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        if (QSet<QString>(entries.cbegin(), entries.cend()).size() != entries.size())
            return row.at(0);
        for (const QString &entry : entries) {
            if (entry.contains(QLatin1String("general/")) || entry.endsWith(QLatin1String(" :0/tcp")))
                return row.at(0) + QStringLiteral(": ") + entry;
        }
    }
    return {};
}

void addSamples(const QString &folder)
{
    for (const QString &path : parserstest::sampleFiles(folder))
        QTest::newRow(qPrintable(folder + QLatin1Char('/') + QFileInfo(path).fileName())) << path;
}

// The client report of the Selection of the current folder.
report::ReportInput reportInput(bool scannerOutput)
{
    report::ReportInput input;
    const QStringList titles = store::Selection(store::Connection(QStringLiteral("issues.db")).database())
                                   .titles()
                                   .value_or(QStringList());
    input.data = report::collect(QStringLiteral("issues.db"), titles,
                                 report::RowsWanted::FirstWithEvidence,
                                 QStringLiteral("20261214-000000"), QStringLiteral("ACME"));
    input.date = QDate(2026, 12, 14);
    input.settings.includeScannerOutput = scannerOutput;
    return input;
}

// The text of the client report's PDF, as pdftotext reads it.
QString clientReportText(bool scannerOutput = true)
{
    QString error;
    if (!report::writePdf(report::buildClientReport(reportInput(scannerOutput)),
                          QStringLiteral("report.pdf"), &error))
        return QStringLiteral("not written: ") + error;
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("report.pdf"), QStringLiteral("-")});
    process.waitForFinished(120000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString spanText(const QList<report::Span> &spans)
{
    QString text;
    for (const report::Span &span : spans)
        text += span.text;
    return text;
}

// The prose of the client report: every block but code (a tool's output
// quoting a page it was sent is shown as it is) and the evidence tables
// (requests, responses and the strings a scanner matched, likewise).
QString clientReportProse()
{
    const report::Document document = report::buildClientReport(reportInput(true));
    QString text;
    bool evidence = false;
    for (const report::Block &block : document.body) {
        if (block.type == report::BlockType::Heading)
            evidence = spanText(block.spans) == QLatin1String("Evidence");
        if (block.type == report::BlockType::Code || evidence)
            continue;
        text += spanText(block.spans) + QLatin1Char('\n');
        for (const QList<report::Cell> &row : block.table.rows) {
            for (const report::Cell &cell : row)
                text += spanText(cell.spans) + QLatin1Char('\t');
        }
    }
    return text;
}

// Stages and commits `file` into a new folder's Selection.
bool committed(import::FileType type, const QString &file)
{
    staged(type, file);
    const QStringList titles =
        store::StagedFindings(store::Connection(QStringLiteral("issues.db")).database())
            .titles()
            .value_or(QStringList());
    return import::commit(QStringLiteral("issues.db"), titles, std::nullopt).stored;
}

} // namespace

class TestClientReady : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // ZAP's riskcode is the rating; all alerts once came in unrated.
    void zapRatingsAreRiskcodes_data()
    {
        QTest::addColumn<QString>("path");
        addSamples(QStringLiteral("zap"));
    }
    void zapRatingsAreRiskcodes()
    {
        QFETCH(QString, path);
        WorkDir dir;
        const QHash<QString, QString> expected = zapRatings(path);
        const QList<QStringList> rows = staged(import::FileType::OwaspZap, path);
        QCOMPARE(rows.size(), expected.size());
        for (const QStringList &row : rows)
            QCOMPARE(row.at(1), expected.value(row.at(0), QStringLiteral("?")));
    }

    // An alert the tester marked a false positive (confidence 0) is counted,
    // not staged.
    void falsePositiveNotStaged()
    {
        const QString path = sample(QStringLiteral("zap/juice-shop.xml"));
        if (path.isEmpty())
            QSKIP("no samples");
        WorkDir dir;
        QByteArray xml = readFile(path).toUtf8();
        const qsizetype alert = xml.indexOf("<alertitem>");
        const qsizetype at = xml.indexOf("<confidence>", alert) + int(strlen("<confidence>"));
        QVERIFY(alert >= 0 && at > alert);
        xml[at] = '0';
        const qsizetype nameAt = xml.indexOf("<alert>", alert) + int(strlen("<alert>"));
        const QString marked = QString::fromUtf8(xml.mid(nameAt, xml.indexOf("</alert>", nameAt) - nameAt));
        writeFile(QStringLiteral("marked.xml"), xml);
        QVERIFY(!zapRatings(QStringLiteral("marked.xml")).contains(marked));

        import::ParseResult result;
        const QList<QStringList> rows = staged(import::FileType::OwaspZap, QStringLiteral("marked.xml"), &result);
        for (const QStringList &row : rows)
            QVERIFY2(row.at(0) != marked, qPrintable(marked));
        QCOMPARE(result.falsePositives, 1);
        QCOMPARE(result.statusMessage,
                 QStringLiteral("1 finding marked as a false positive was left out"));
    }

    // Issues of one name are one finding rated by the worst of them: five
    // "SSL certificate" issues once came out Info though two were Medium.
    void burpTitleRatedByWorstIssue_data()
    {
        QTest::addColumn<QString>("path");
        addSamples(QStringLiteral("burp"));
    }
    void burpTitleRatedByWorstIssue()
    {
        QFETCH(QString, path);
        WorkDir dir;
        const QHash<QString, QString> expected = burpRatings(path);
        const QList<QStringList> rows = staged(import::FileType::Burp, path);
        QCOMPARE(rows.size(), expected.size());
        for (const QStringList &row : rows)
            QCOMPARE(row.at(1), expected.value(row.at(0), QStringLiteral("?")));
    }

    // NBE: no escaped breaks or doubled backslashes in titles and texts, no
    // empty title, one link per reference id, each host entry once.
    void nbeTitlesTextsReferences_data()
    {
        QTest::addColumn<QString>("path");
        addSamples(QStringLiteral("nbe"));
    }
    void nbeTitlesTextsReferences()
    {
        QFETCH(QString, path);
        WorkDir dir;
        const QList<QStringList> rows = staged(import::FileType::NessusNbe, path);
        QVERIFY(!rows.isEmpty());
        for (const QStringList &row : rows) {
            QVERIFY2(!row.at(0).trimmed().isEmpty(), "an empty title");
            QVERIFY2(!row.at(0).contains(QLatin1Char('\n')) && !row.at(0).contains(QLatin1String("\\n")),
                     qPrintable(row.at(0)));
            // (A single backslash-n is plugin output quoting "\r\n" as text.)
            QVERIFY2(!row.at(4).contains(QLatin1String("\\n\\n")) &&
                         !row.at(4).contains(QLatin1String("\\\\")),
                     qPrintable(row.at(0)));
        }
        QCOMPARE(joinedReference(rows), QString());
        QCOMPARE(doubledEntry(rows), QString());
    }

    void nessusReferencesAndHosts_data()
    {
        QTest::addColumn<QString>("path");
        addSamples(QStringLiteral("nessus"));
    }
    void nessusReferencesAndHosts()
    {
        QFETCH(QString, path);
        WorkDir dir;
        const QList<QStringList> rows = staged(import::FileType::NessusV2, path);
        QCOMPARE(joinedReference(rows), QString());
        QCOMPARE(doubledEntry(rows), QString());
    }

    // "Distinct affected hosts" counts the addresses of the file: entries
    // such as "192.168.2.175 :general/tcp" once counted as hosts of their own.
    void distinctHostsAreAddresses_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *relative : {"nbe/metasploitable.nbe", "nbe/lappServer.nbe",
                                       "nbe/nikto_2hosts.nbe", "nessus/example_v2.nessus",
                                       "nessus/nessus_report_local_3.nessus"})
            QTest::newRow(relative) << sample(QString::fromLatin1(relative));
    }
    void distinctHostsAreAddresses()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("sample not available");
        WorkDir dir;
        const bool nbe = path.endsWith(QLatin1String(".nbe"));
        const qsizetype expected = nbe ? nbeAddresses(path).size() : nessusHosts(path).size();
        QVERIFY(committed(nbe ? import::FileType::NessusNbe : import::FileType::NessusV2, path));
        const QString text = clientReportText().simplified();
        // The summary's table ends with the count.
        QVERIFY2(text.contains(QStringLiteral("Distinct affected hosts %1 ").arg(expected)),
                 qPrintable(text.mid(text.indexOf(QLatin1String("Distinct affected hosts")), 80)));
    }

    // No tag, entity or escaped break of the scanner's is left in the client
    // report or in the Viewer.
    void noScannerMarkupShown_data()
    {
        QTest::addColumn<QString>("path");
        for (const char *relative :
             {"burp/issue4399.xml", "burp/one_finding.xml", "zap/juice-shop.xml",
              "zap/ZAP_2.4.3_report-merged.xml", "nbe/metasploitable.nbe", "nessus/example_v3.nessus"})
            QTest::newRow(relative) << sample(QString::fromLatin1(relative));
    }
    void noScannerMarkupShown()
    {
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("sample not available");
        WorkDir dir;
        const QString folder = path.section(QLatin1Char('/'), -2, -2);
        const QHash<QString, import::FileType> types{{"burp", import::FileType::Burp},
                                                     {"zap", import::FileType::OwaspZap},
                                                     {"nbe", import::FileType::NessusNbe},
                                                     {"nessus", import::FileType::NessusV2}};
        QVERIFY(committed(types.value(folder), path));
        QCOMPARE(markupIn(clientReportProse()), QString());
        // The PDF as a client reads it, scanner output and evidence left out.
        QCOMPARE(markupIn(clientReportText(false)), QString());

        // The Viewer, up to the scanner's own output (NBE and Nessus print it
        // right after the description) and its evidence.
        if (folder == QLatin1String("nbe") || folder == QLatin1String("nessus"))
            return;
        Scrivane window;
        auto *tree = widget<QTreeWidget>(window, "treeViewerIssues");
        auto *viewer = widget<QTextEdit>(window, "txtViewerIssue");
        QVERIFY(tree->topLevelItemCount() > 0);
        for (int i = 0; i < tree->topLevelItemCount(); ++i) {
            const QString title = tree->topLevelItem(i)->text(1);
            window.renderIssue(title);
            const QString shown = viewer->toPlainText().section(QStringLiteral("\nEvidence\n"), 0, 0);
            QCOMPARE(markupIn(shown), QString());
        }
    }
};

QTEST_MAIN(TestClientReady)
#include "tst_clientready.moc"
