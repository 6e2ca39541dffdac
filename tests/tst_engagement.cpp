// The engagement details of a working folder: stored in issues.db, set from
// the window and the command line, shown on the client report's cover, in its
// Document Control table and on every page; and the executive summary drafted
// as a note the tester edits.
#include "app/scrivane.h"
#include "notes/notestore.h"
#include "store/engagement.h"
#include "support/exportsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

using namespace testsupport;

namespace {

// A relative path, so it names the database in whatever directory is current while each test runs.
const QString kDb = QStringLiteral("issues.db");

// status stays -1 unless the program exits normally in time, so a failed start, a timeout or a
// crash can never pass a check for status 0, 1 or 2.
struct Run
{
    int status = -1;
    QString out;
    QString err;
};

// Runs the command-line program at the path TESSIVAR_EXECUTABLE gives and waits up to two minutes
// for it.
Run tessivar(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral(TESSIVAR_EXECUTABLE), arguments);
    Run run;
    // On a timeout, a failed start or a crash the default Run comes back, with empty output.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.status = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// What a program prints for `file`: pdftotext, odt2txt.
QString toolText(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // Gives an empty string if the tool does not finish within a minute, including when it cannot
    // be started.
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

// ODT and DOCX files are zip packages; this reads one named entry from one, or gives an empty
// array if the archive or the entry cannot be opened.
QByteArray zipEntry(const QString &path, const QString &name)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip) || !zip.setCurrentFile(name))
        return {};
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The text of every w:t / text:p of an XML part, markup dropped.
QString xmlText(const QByteArray &xml)
{
    QString text = QString::fromUtf8(xml);
    // Every tag is replaced by a space and the result simplified, so "<w:t>Page</w:t><w:t>2</w:t>"
    // becomes "Page 2" and text split across runs still matches.
    text.replace(QRegularExpression(QStringLiteral("<[^>]*>")), QStringLiteral(" "));
    return text.simplified();
}

// Every field is set; this is the known state that each refused save below must leave stored.
store::Engagement fullEngagement()
{
    store::Engagement engagement;
    engagement.client = QStringLiteral("Globex Ltd");
    engagement.contact = QStringLiteral("Jane Roe, CISO");
    engagement.start = QStringLiteral("2026-12-01");
    engagement.end = QStringLiteral("2026-12-12");
    engagement.testers = QStringLiteral("A. Tester, B. Tester");
    engagement.version = QStringLiteral("1.2");
    engagement.reportDate = QStringLiteral("2026-12-13");
    engagement.marking = QStringLiteral("Strictly Confidential");
    return engagement;
}

void answerBox(QString *text)
{
    // The callback expects a QMessageBox, copies its text into *text and accepts it; it must be
    // set up before the click that opens the box, and a failing QVERIFY inside only returns from
    // the lambda.
    answerNextModal([text](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        QVERIFY(box);
        *text = box->text();
        box->accept();
    });
}

} // namespace

class TestEngagement : public QObject
{
    Q_OBJECT

private slots:
    void storedAndReadBack();
    void refused_data();
    void refused();
    void commandLine();
    void reportShowsEngagement_data();
    void reportShowsEngagement();
    void summaryDraftedOnce();
    void engagementSettings();
};

void TestEngagement::storedAndReadBack()
{
    WorkDir dir;
    createIssueDb();
    // A folder made before the table existed has an empty engagement.
    std::optional<store::Engagement> read = store::loadEngagement(kDb);
    QVERIFY(read);
    QCOMPARE(*read, store::Engagement());

    QString error;
    // qPrintable(error) puts the store's message into the failure report if the save fails.
    QVERIFY2(store::saveEngagement(kDb, fullEngagement(), &error), qPrintable(error));
    QCOMPARE(*store::loadEngagement(kDb), fullEngagement());

    // An emptied field is removed; a key this version does not know stays and is ignored.
    QVERIFY(execSql(kDb, {"INSERT INTO engagement VALUES ('future', 'kept')"}));
    store::Engagement changed = fullEngagement();
    changed.contact.clear();
    QVERIFY(store::saveEngagement(kDb, changed, &error));
    QCOMPARE(*store::loadEngagement(kDb), changed);
    // The cleared contact's row is gone while the unknown key's row survives, so only "kept" comes
    // back.
    QCOMPARE(queryRows(kDb, "SELECT value FROM engagement WHERE key IN ('contact', 'future')"),
             QList<QStringList>{{"kept"}});
}

void TestEngagement::refused_data()
{
    // Each row corrupts one field of an otherwise full engagement; the key is the name
    // engagementField looks up, "date" being the report date, as its message shows.
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such day") << "start" << "2026-02-30"
                                 << "Test start \"2026-02-30\" is not a date written YYYY-MM-DD";
    QTest::newRow("day first") << "date" << "13.12.2026"
                               << "Report date \"13.12.2026\" is not a date written YYYY-MM-DD";
    QTest::newRow("with a time") << "end" << "2026-12-12T10:00"
                                 << "Test end \"2026-12-12T10:00\" is not a date written YYYY-MM-DD";
    // A well-formed date that falls before the stored start: the order of start and end is checked
    // as well as each date's form.
    QTest::newRow("end before start") << "end" << "2026-11-30"
                                      << "Test end 2026-11-30 is before test start 2026-12-01";
    QTest::newRow("line break") << "testers" << "A\nB"
                                << "Testers holds a line break or control character";
    // One character over the 1000 the message names.
    QTest::newRow("too long") << "contact" << QString(1001, QLatin1Char('x'))
                              << "Client contact is longer than 1000 characters";
}

void TestEngagement::refused()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, message);
    WorkDir dir;
    createIssueDb();
    QVERIFY(store::saveEngagement(kDb, fullEngagement()));
    store::Engagement engagement = fullEngagement();
    // engagementField gives a pointer to a QString member of Engagement, and .* assigns the row's
    // value through it.
    engagement.*(store::engagementField(key)->member) = value;
    QString error;
    QVERIFY(!store::saveEngagement(kDb, engagement, &error));
    QCOMPARE(error, message);
    // A refused save leaves the stored engagement exactly as it was.
    QCOMPARE(*store::loadEngagement(kDb), fullEngagement());
}

void TestEngagement::commandLine()
{
    WorkDir dir;
    Run run = tessivar({"engagement", "--set", "client=Globex Ltd", "--set",
                        "start=2026-12-01", "--set", "marking= Confidential "});
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.contains("client: Globex Ltd\n") && run.out.contains("marking: Confidential\n"),
             qPrintable(run.out));
    // Printed again, as stored, by the same command without --set.
    run = tessivar({"engagement"});
    QCOMPARE(run.status, 0);
    // All eight keys are printed in a fixed order, empty ones with nothing after the colon.
    QCOMPARE(run.out, QStringLiteral("client: Globex Ltd\ncontact: \nstart: 2026-12-01\nend: \n"
                                     "testers: \nversion: \ndate: \nmarking: Confidential\n"));

    // A wrong key is a usage error; a wrong value an input error; neither writes.
    run = tessivar({"engagement", "--set", "start=2026-12-02", "--set", "owner=me"});
    // One unknown key makes the whole command a usage error with status 2, even though the start
    // value before it is valid.
    QCOMPARE(run.status, 2);
    QVERIFY2(run.err.contains("KEY one of client, contact, start, end, testers, version, date, "
                              "marking, not \"owner=me\""),
             qPrintable(run.err));
    run = tessivar({"engagement", "--set", "client=Initech", "--set", "end=2026-11-01"});
    // A bad value gives status 1; the checks below show that neither run wrote anything, not even
    // the valid client it carried.
    QCOMPARE(run.status, 1);
    QVERIFY2(run.err.contains("Test end 2026-11-01 is before test start 2026-12-01"),
             qPrintable(run.err));
    QCOMPARE(store::loadEngagement(kDb)->client, QStringLiteral("Globex Ltd"));
    QCOMPARE(store::loadEngagement(kDb)->start, QStringLiteral("2026-12-01"));
}

void TestEngagement::reportShowsEngagement_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("pdf") << "report-pdf";
    QTest::newRow("odt") << "report-odt";
    QTest::newRow("docx") << "report-docx";
}

void TestEngagement::reportShowsEngagement()
{
    QFETCH(QString, format);
    WorkDir dir;
    exportsupport::installFixture();
    QVERIFY(store::saveEngagement(kDb, fullEngagement()));
    const Run run = tessivar({"export", "--format", format, "-o", "report"});
    QVERIFY2(run.status == 0, qPrintable(run.err));

    // The cover and the Document Control table, then what every page carries.
    QString body, everyPage;
    if (format == QLatin1String("report-pdf")) {
        // -layout and then simplified, so cover lines compare as single-spaced text.
        body = toolText("pdftotext", {"-layout", "report.pdf", "-"}).simplified();
        const QString pages = toolText("pdfinfo", {"report.pdf"});
        // The page count comes from pdfinfo's "Pages:" line; if that line is missing, toInt gives
        // 0 and the next check fails.
        const int count = QRegularExpression("Pages:\\s+(\\d+)").match(pages).captured(1).toInt();
        QVERIFY(count > 3);
        // From the second page on, each footer: the marking, then the page number.
        for (int page = 2; page <= count; ++page) {
            const QString text = toolText("pdftotext", {"-f", QString::number(page), "-l",
                                                        QString::number(page), "report.pdf", "-"});
            QVERIFY2(text.contains(QStringLiteral("Strictly Confidential · Page %1 of %2")
                                       .arg(page)
                                       .arg(count)),
                     qPrintable(QStringLiteral("page %1: %2").arg(page).arg(text.right(200))));
        }
        // Every page's footer has already been checked one by one, so the phrase itself is all
        // that is left to match.
        everyPage = QStringLiteral("Strictly Confidential · Page");
    } else if (format == QLatin1String("report-odt")) {
        body = toolText("odt2txt", {"report.odt"}).simplified();
        // In ODF the page styles, footers included, live in styles.xml rather than in the content.
        everyPage = xmlText(zipEntry("report.odt", "styles.xml"));
    } else {
        body = xmlText(zipEntry("report.docx", "word/document.xml"));
        everyPage = xmlText(zipEntry("report.docx", "word/footer1.xml"));
    }
    for (const char *expected :
         {"Globex Ltd", "Tested 2026-12-01 to 2026-12-12", "Version 1.2, 2026-12-13",
          "Classification: Strictly Confidential", "Document Control", "Jane Roe, CISO",
          "A. Tester, B. Tester"})
        QVERIFY2(body.contains(QLatin1String(expected)), expected);
    // On failure, the start of the extracted footer text is printed.
    QVERIFY2(everyPage.contains("Strictly Confidential · Page"), qPrintable(everyPage.left(300)));
    // The session is the program's business, not the client's.
    QVERIFY(!body.contains(exportsupport::kSessionId));
    QVERIFY(!body.contains(QLatin1String("Session")));
}

// Exports a report once so the summary note is drafted, then edits the note and exports again to
// show the edit is printed and no second draft is made.
void TestEngagement::summaryDraftedOnce()
{
    WorkDir dir;
    exportsupport::installFixture();
    QVERIFY(store::saveEngagement(kDb, fullEngagement()));
    Run run = tessivar({"export", "--format", "report-pdf", "-o", "first"});
    QVERIFY2(run.status == 0, qPrintable(run.err));

    // One note, with the role, drafted from the Selection and the engagement.
    QCOMPARE(notes::noteTitles(kDb), QStringList{"Executive summary"});
    const std::optional<notes::Note> note = notes::loadNote(kDb, "Executive summary");
    QVERIFY(note);
    QCOMPARE(note->section, notes::Section::ExecutiveSummary);
    const QString text = toolText("pdftotext", {"first.pdf", "-"}).simplified();
    // The counts in these sentences are those of the fixture installFixture puts in the folder.
    for (const char *expected :
         {"penetration test of Globex Ltd, carried out by A. Tester, B. Tester from 2026-12-01 to "
          "2026-12-12. The scope held 4 entries.",
          "The test found 3 findings on 5 distinct hosts: 1 High, 1 Medium and 1 Low.",
          "The highest-rated findings are: • Déjà vu ]]> service (High, 3 hosts)",
          "Findings per host:"})
        QVERIFY2(text.contains(QString::fromUtf8(expected)),
                 qPrintable(text.mid(text.indexOf(QLatin1String("This report")), 400)));
    // Titled as its chapter, the note adds no heading of its own.
    QVERIFY(!text.contains(QLatin1String("Executive summary")));

    // The tester's edit is what the next report prints; no second draft.
    notes::Note edited = *note;
    // "_client_" in the note is expected to come out as the client's name in the report.
    edited.html = QStringLiteral("<p>Our own words for _client_.</p>");
    QVERIFY(notes::saveNote(kDb, edited));
    run = tessivar({"export", "--format", "report-docx", "-o", "second"});
    QVERIFY2(run.status == 0, qPrintable(run.err));
    // Still one note: the second export found the edited summary and drafted nothing new.
    QCOMPARE(notes::noteTitles(kDb), QStringList{"Executive summary"});
    const QString docx = xmlText(zipEntry("second.docx", "word/document.xml"));
    QVERIFY(docx.contains(QLatin1String("Our own words for Globex Ltd.")));
    // Text from the first draft must not reappear beside the tester's words.
    QVERIFY(!docx.contains(QLatin1String("The test found")));
}

void TestEngagement::engagementSettings()
{
    WorkDir dir;
    exportsupport::installFixture();
    QVERIFY(store::saveEngagement(kDb, fullEngagement()));
    Scrivane window;
    // The Viewer tab and the engagement settings each have a client field, and both are expected
    // to show the stored value on opening.
    auto *viewerClient = widget<QLineEdit>(window, "lnViewerClient");
    auto *client = widget<QLineEdit>(window, "lnEngClient");
    QCOMPARE(viewerClient->text(), QStringLiteral("Globex Ltd"));
    QCOMPARE(widget<QComboBox>(window, "cbEngMarking")->currentText(),
             QStringLiteral("Strictly Confidential"));

    // A wrong date is refused with the field named; nothing changes.
    widget<QLineEdit>(window, "lnEngStart")->setText("2026-12-32");
    client->setText("Initech");
    // answerBox is set up before the click, since the message box opens during it.
    QString message;
    answerBox(&message);
    widget<QPushButton>(window, "btEngSave")->click();
    QVERIFY2(message.contains("Test start \"2026-12-32\" is not a date written YYYY-MM-DD"),
             qPrintable(message));
    // The whole save is refused, so the client typed alongside the bad date is not stored either.
    QCOMPARE(*store::loadEngagement(kDb), fullEngagement());

    // Only the date is corrected; the client typed earlier is still in its field and is now saved
    // with it.
    widget<QLineEdit>(window, "lnEngStart")->setText("2026-12-02");
    widget<QPushButton>(window, "btEngSave")->click();
    QCOMPARE(store::loadEngagement(kDb)->client, QStringLiteral("Initech"));
    QCOMPARE(store::loadEngagement(kDb)->start, QStringLiteral("2026-12-02"));
    QCOMPARE(viewerClient->text(), QStringLiteral("Initech"));

    // The Viewer's Client field is the same value.
    viewerClient->setText("Umbrella plc");
    // Emitting editingFinished directly runs what happens when editing of the field ends, without
    // any focus change.
    emit viewerClient->editingFinished();
    QCOMPARE(store::loadEngagement(kDb)->client, QStringLiteral("Umbrella plc"));
    QCOMPARE(client->text(), QStringLiteral("Umbrella plc"));

    // The draft button makes the note and shows it; a second press says where it is.
    widget<QPushButton>(window, "btEngDraftSummary")->click();
    // A single note, and the Notes tab is brought to the front to show it.
    QCOMPARE(notes::noteTitles(kDb), QStringList{"Executive summary"});
    auto *tabs = widget<QTabWidget>(window, "tabWidget");
    QCOMPARE(tabs->currentWidget()->objectName(), QStringLiteral("Notes"));
    QVERIFY(notes::loadNote(kDb, "Executive summary")->html.contains("The test found"));
    answerBox(&message);
    // The second press is expected to make no new note and instead name the existing one in a
    // message box.
    widget<QPushButton>(window, "btEngDraftSummary")->click();
    QVERIFY2(message.contains("\"Executive summary\" is the executive summary already"),
             qPrintable(message));
    QCOMPARE(notes::noteTitles(kDb).size(), 1);
}

QTEST_MAIN(TestEngagement)
#include "tst_engagement.moc"
