// From the command line to the client's PDF: a scan committed, evidence
// attached to a finding, a later scan imported as a retest, and the report
// read back with the tools a client opens it with.
#include "support/programrun.h"
#include "support/testsupport.h"

#include "store/attachments.h"
#include "store/database.h"

#include <QBuffer>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

using namespace Qt::StringLiterals;
using testsupport::WorkDir;

using testsupport::ProgramRun;

namespace {

// Runs the built program end to end on the command line. It writes a small two-host scan, commits
// it and attaches a PNG to one finding through the store. It then imports an edited scan as a
// retest and exports a PDF. pdftotext and pdfimages read the PDF back. This helper starts each run
// without a display and with SOURCE_DATE_EPOCH set. The steps depend on order: the attachment
// needs the committed finding, and the export reads the statuses the retest stored.
ProgramRun tessivar(const QStringList &arguments)
{
    QProcessEnvironment environment = testsupport::environmentWithoutDisplay();
    environment.insert(u"SOURCE_DATE_EPOCH"_s, u"1796169600"_s); // 2026-12-01
    return testsupport::runProgram(QStringLiteral(TESSIVAR_EXECUTABLE), arguments, environment);
}

QString item(const QString &id, const QString &name, const QString &port)
{
    // Arguments fill %1 port, %2 id, %3 name; %3 appears twice, so the name is both pluginName and
    // the description's text.
    return u"<ReportItem port=\"%1\" svc_name=\"www\" protocol=\"tcp\" severity=\"2\" "
           u"pluginID=\"%2\" pluginName=\"%3\" pluginFamily=\"General\">"
           u"<description>%3 was seen.</description><solution>Fix it.</solution>"
           u"<risk_factor>Medium</risk_factor></ReportItem>"_s.arg(port, id, name);
}

void writeScan(const QString &file, const QMap<QString, QString> &hosts)
{
    QString xml = u"<?xml version=\"1.0\"?><NessusClientData_v2><Report name=\"r\">"_s;
    for (auto it = hosts.cbegin(); it != hosts.cend(); ++it)
        xml += u"<ReportHost name=\"%1\"><HostProperties/>%2</ReportHost>"_s.arg(it.key(),
                                                                              it.value());
    xml += u"</Report></NessusClientData_v2>"_s;
    QFile out(file);
    // QVERIFY here returns from this helper only, so the test goes on after a failed open and
    // fails later on the import.
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(xml.toUtf8());
}

QString tool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // After a timeout or a failed start this returns whatever output was read, possibly empty, and
    // the caller's contains checks then fail.
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

class TestRetestReport : public QObject
{
    Q_OBJECT

private slots:
    void retestReportFromTheCommandLine()
    {
        // Both poppler tools are needed to read the PDF back, so the test is skipped without
        // either.
        if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty() ||
            QStandardPaths::findExecutable(u"pdfimages"_s).isEmpty())
            QSKIP("poppler-utils are not installed");
        WorkDir dir;
        writeScan(u"first.nessus"_s,
                  {{u"10.0.0.1"_s, item(u"1001"_s, u"Weak ciphers"_s, u"443"_s) +
                                       item(u"1002"_s, u"Old banner"_s, u"80"_s)},
                   {u"10.0.0.2"_s, item(u"1001"_s, u"Weak ciphers"_s, u"443"_s)}});
        ProgramRun run = tessivar({u"import"_s, u"--commit"_s, u"--to-issue-db"_s, u"discard"_s,
                            u"first.nessus"_s});
        QVERIFY2(run.status == 0, qPrintable(run.err));

        // A screenshot the tester attached to the finding that stays.
        QImage picture(64, 32, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        {
            store::Connection connection(u"issues.db"_s);
            QVERIFY(connection.isOpen());
            store::Attachment shot;
            shot.kind = store::Attachment::Kind::Picture;
            shot.caption = u"Cipher list offered"_s;
            shot.data = png;
            shot.added = QDateTime::currentDateTimeUtc();
            // Must come after the commit above, since the attachment is keyed by title in the
            // Selected table.
            QVERIFY(store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                        .add(u"Weak ciphers"_s, shot));
        }

        // The banner is gone, the ciphers stay on one host, a new finding.
        writeScan(u"second.nessus"_s,
                  {{u"10.0.0.1"_s, item(u"1001"_s, u"Weak ciphers"_s, u"443"_s) +
                                       item(u"1003"_s, u"Directory listing"_s, u"80"_s)},
                   {u"10.0.0.2"_s, QString()}});
        run = tessivar({u"import"_s, u"--retest"_s, u"second.nessus"_s});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        QVERIFY2(run.out.contains(u"Retest:"_s), qPrintable(run.out));

        run = tessivar({u"export"_s, u"--format"_s, u"report-pdf"_s, u"--retest"_s, u"-o"_s,
                        u"retest.pdf"_s});
        QVERIFY2(run.status == 0, qPrintable(run.err));
        // simplified() collapses all whitespace to single spaces, so a caption wrapped over two
        // lines still matches as one piece.
        const QString text = tool(u"pdftotext"_s, {u"-raw"_s, u"retest.pdf"_s, u"-"_s}).simplified();
        for (const QString &piece : {u"Retest Summary"_s, u"Weak ciphers"_s, u"Directory listing"_s,
                                     u"Figure 1: Cipher list offered"_s})
            QVERIFY2(text.contains(piece), qPrintable(piece + u" not in\n"_s + text));
        // The fixed finding is in the table, without a section of its own.
        QVERIFY2(text.count(u"Old banner"_s) == 1, qPrintable(text));
        // Checks only that the word appears somewhere; together with the single count above, it
        // shows the banner is listed but not written up.
        QVERIFY2(text.contains(u"Fixed"_s), qPrintable(text));
        // The screenshot is in the PDF at its own pixel size.
        const QString images = tool(u"pdfimages"_s, {u"-list"_s, u"retest.pdf"_s});
        // pdfimages -list prints width and height as adjacent columns, so 64 then 32 between
        // spaces matches the picture's own size.
        QVERIFY2(images.contains(QRegularExpression(u"\\s64\\s+32\\s"_s)), qPrintable(images));
    }
};

QTEST_MAIN(TestRetestReport)
#include "tst_retestreport.moc"
