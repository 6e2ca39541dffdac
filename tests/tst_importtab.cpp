// Reviewing staged findings on the Import tab: the list after a parse, the
// filters, ticks, renaming, removing and clearing, and the counter.
#include "app/scrivane.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QGroupBox>
#include <QGuiApplication>
#include <QCursor>
#include <QTest>
#include <QTextEdit>

#include <sys/stat.h>

using namespace testsupport;
using namespace importsupport;

namespace {

// The three placeholders are filled in argument order, not parameter order. For example,
// texts("Medium", "Weak ciphers.", "Reconfigure.") gives <description>Weak
// ciphers.</description><solution>Reconfigure.</solution><risk_factor>Medium</risk_factor>.
QString texts(const QString &risk, const QString &description, const QString &solution)
{
    return QStringLiteral("<description>%1</description><solution>%2</solution>"
                          "<risk_factor>%3</risk_factor>")
        .arg(description, solution, risk);
}

// Five findings, one of them on two hosts.
QByteArray fixture()
{
    // Six items but five titles: SSL Weak Cipher Suites sits on both hosts and stages as one row
    // with two hosts, which is why the counter reads 5. The string zz appears in the title "Old zz
    // Banner" and in the description of abcd Test, so an All Text filter finds one by title and
    // the other by description.
    return report(
        host("10.0.0.1",
             item("SSL Weak Cipher Suites", "443", "tcp", texts("Medium", "Weak ciphers.", "Reconfigure.")) +
                 item("SQL Injection (100% reliable)", "80", "tcp",
                      texts("High", "Input reaches a query.", "Use bound values.")) +
                 item("abcd Test", "80", "tcp", texts("Low", "Nothing zz here.", "Nothing.")) +
                 item("Cross-Site Scripting", "80", "tcp",
                      texts("Medium", "Script on the _client_ site.", "Encode output.")) +
                 item("Old zz Banner", "21", "tcp", texts("None", "Banner.", "Hide it."))) +
        host("10.0.0.2", item("SSL Weak Cipher Suites", "443", "tcp", texts("Medium", "other", "other"))));
}

// Titles in the order the fixture lists them, which is the order the list and the staged rows are
// expected to keep.
const QStringList kAll{"SSL Weak Cipher Suites", "SQL Injection (100% reliable)", "abcd Test",
                       "Cross-Site Scripting", "Old zz Banner"};

void click(Scrivane &window, const char *name)
{
    // click() emits clicked synchronously, so the slot's effects are in place when this returns.
    widget<QPushButton>(window, name)->click();
}

void setCurrent(Scrivane &window, const QString &title)
{
    auto *list = widget<QListWidget>(window, "listParseIssue");
    // Exact and case-sensitive, on the whole title.
    const QList<QListWidgetItem *> found = list->findItems(title, Qt::MatchExactly);
    // A failing QVERIFY returns only from this helper; the calling test carries on until its own
    // next check fails.
    QVERIFY(!found.isEmpty());
    list->setCurrentItem(found.first());
}

void parseFixture(Scrivane &window)
{
    // The relative name scan.nessus is parsed again by later steps without being rewritten, so it
    // must stay on disk.
    writeFile("scan.nessus", fixture());
    parseWith(window, "rbImportNessus", "scan.nessus");
}

} // namespace

class TestImportTab : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function; each test builds its own window, so the rule must be in
    // place before each construction.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Parsing and committing show the wait cursor while they work, and leave
    // no override behind, also when the file is not well-formed.
    void waitCursorWhileBusy()
    {
        WorkDir dir;
        Scrivane window;
        // Static because the handler must be a lambda without captures to convert to
        // QtMessageHandler. The lists are cleared because statics keep entries from an earlier
        // run.
        static QStringList busyTraces;
        static QStringList idleTraces;
        busyTraces.clear();
        idleTraces.clear();
        // Files each logged message by whether a wait-cursor override is active at that moment;
        // the previous handler is kept so it can be put back.
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &message) {
                const QCursor *cursor = QGuiApplication::overrideCursor();
                (cursor && cursor->shape() == Qt::WaitCursor ? busyTraces : idleTraces) << message;
            });
        parseFixture(window);
        widget<QGroupBox>(window, "cbImport2IssDb")->setChecked(true);
        click(window, "btImportMain");
        // The first 300 bytes cut the XML off mid-document, so this parse fails, and it must still
        // drop the override.
        writeFile("broken.nessus", QByteArray(fixture()).left(300));
        parseWith(window, "rbImportNessus", "broken.nessus");
        // Put back before any QVERIFY, because a failing check returns from the test and would
        // leave this handler installed.
        qInstallMessageHandler(previous);

        // overrideCursor() is null only when no override remains on the stack, so one set and
        // never restored would show here.
        QVERIFY(!QGuiApplication::overrideCursor());
        // contains() compares whole messages, so these traces must match exactly.
        QVERIFY(busyTraces.contains("insert: "));
        QVERIFY(busyTraces.contains("in insert"));
        QVERIFY(!idleTraces.contains("insert: "));
        QVERIFY(!idleTraces.contains("in insert"));
    }

    void parseListsTickedTitlesAndCounts()
    {
        WorkDir dir;
        Scrivane window;
        parseFixture(window);
        QCOMPARE(listedTitles(window), kAll);
        QCOMPARE(listedTicks(window), QList<bool>(5, true));
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 5"));
        // A row holds the title, the hosts joined by a newline as "ip :port/proto", and an empty
        // third field; the two SSL items merge into this one row.
        QCOMPARE(stagedRows().first(),
                 (QStringList{"SSL Weak Cipher Suites", "10.0.0.1 :443/tcp\n10.0.0.2 :443/tcp", ""}));

        // Unselect All unticks; parsing the same file again adds no title and
        // no host, and ticks everything again.
        click(window, "btImportUnselAll");
        QCOMPARE(listedTicks(window), QList<bool>(5, false));
        // Saved while everything is unticked. Equal rows after the re-parse show that ticks are
        // not part of the staged rows and that nothing was duplicated.
        const QList<QStringList> rows = stagedRows();
        parseWith(window, "rbImportNessus", "scan.nessus");
        QCOMPARE(listedTitles(window), kAll);
        QCOMPARE(listedTicks(window), QList<bool>(5, true));
        QCOMPARE(stagedRows(), rows);
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 5"));
    }

    void filter_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QStringList>("titles");

        // Matches only SSL Weak Cipher Suites; SQL Injection holds SQL, not SSL.
        QTest::newRow("title ignores ASCII case") << "Title" << "ssl" << "" << QStringList{kAll[0]};
        // b, then any one character, then d, matches the bcd in abcd Test.
        QTest::newRow("underscore is any one character") << "Title" << "b_d" << "" << QStringList{kAll[2]};
        // The % stands for "-Site Script" between Cross and ing.
        QTest::newRow("percent is any run") << "Title" << "Cross%ing" << "" << QStringList{kAll[3]};
        QTest::newRow("quote matches itself") << "Title" << "'" << "" << QStringList{};
        // The title pass finds Old zz Banner first; the description pass then adds abcd Test,
        // giving this order rather than kAll's.
        QTest::newRow("all text: titles, then descriptions, then recommendations")
            << "All Text" << "zz" << "" << QStringList{kAll[4], kAll[2]};
        // Every title contains an e, so the title pass lists all five in kAll order, and
        // descriptions that also hold an e add nothing.
        QTest::newRow("all text: a title found twice is listed once")
            << "All Text" << "e" << "" << kAll;
        // Found in "Encode output." despite the capital E.
        QTest::newRow("all text: recommendation") << "All Text" << "encode" << ""
                                                  << QStringList{kAll[3]};
        // The second host's SSL item is also Medium but belongs to the same row, so two titles
        // result.
        QTest::newRow("severity Medium") << "Severity" << "" << "Medium"
                                         << QStringList{kAll[0], kAll[3]};
        QTest::newRow("severity None") << "Severity" << "" << "None" << QStringList{kAll[4]};
        QTest::newRow("severity Critical: none") << "Severity" << "" << "Critical" << QStringList{};
    }

    void filter()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, severity);
        QFETCH(QStringList, titles);
        WorkDir dir;
        Scrivane window;
        parseFixture(window);
        // Everything is unticked first, so the all-true ticks checked after filtering come from
        // the filter itself.
        click(window, "btImportUnselAll");

        const char *button = mode == "Title"      ? "rbImportSelFilterTitle"
                             : mode == "All Text" ? "rbImportSelFilterText"
                                                  : "rbImportSelFilterSeverity";
        widget<QRadioButton>(window, button)->setChecked(true);
        widget<QLineEdit>(window, "lnImportSelFilter")->setText(text);
        // The combo is set only for severity rows; the text field is set even when empty.
        if (!severity.isEmpty())
            widget<QComboBox>(window, "cbImportSelFilterSeverity")->setCurrentText(severity);
        click(window, "btImportSelFilter");
        QCOMPARE(listedTitles(window), titles);
        QCOMPARE(listedTicks(window), QList<bool>(titles.size(), true));
        // Filtering changes only what is listed, so the counter still counts all five staged
        // findings.
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 5"));

        // Unselect and Select All keep the filtered view; clearing the filter
        // shows everything again, ticked, with "Title" chosen.
        click(window, "btImportUnselAll");
        QCOMPARE(listedTitles(window), titles);
        QCOMPARE(listedTicks(window), QList<bool>(titles.size(), false));
        click(window, "btImportSelAll");
        QCOMPARE(listedTicks(window), QList<bool>(titles.size(), true));
        click(window, "btImporttClrFilter");
        QCOMPARE(listedTitles(window), kAll);
        QVERIFY(widget<QRadioButton>(window, "rbImportSelFilterTitle")->isChecked());
        QVERIFY(widget<QLineEdit>(window, "lnImportSelFilter")->text().isEmpty());
    }

    void emptyTextFilterChangesNothing()
    {
        WorkDir dir;
        Scrivane window;
        parseFixture(window);
        click(window, "btImportUnselAll");
        // Both text modes run on the same window. With empty text, the list keeps all five titles
        // and the ticks stay cleared.
        for (const char *mode : {"rbImportSelFilterTitle", "rbImportSelFilterText"}) {
            widget<QRadioButton>(window, mode)->setChecked(true);
            click(window, "btImportSelFilter");
            QCOMPARE(listedTitles(window), kAll);
            QCOMPARE(listedTicks(window), QList<bool>(5, false));
        }
    }

    void changeTitle_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("newTitle");
        QTest::addColumn<QString>("expected");
        QTest::newRow("changed") << true << "SSL: weak ciphers" << "SSL: weak ciphers";
        // Renaming to a title already staged is accepted and leaves two rows titled Cross-Site
        // Scripting.
        QTest::newRow("to a staged title") << true << kAll[3] << kAll[3];
        // Accepting empty text keeps the old title.
        QTest::newRow("empty text") << true << "" << kAll[0];
        // Rejecting discards the typed text.
        QTest::newRow("discarded") << false << "Other" << kAll[0];
    }

    void changeTitle()
    {
        QFETCH(bool, accept);
        QFETCH(QString, newTitle);
        QFETCH(QString, expected);
        WorkDir dir;
        Scrivane window;
        parseFixture(window);
        click(window, "btImportUnselAll");
        setCurrent(window, kAll[0]);
        // Kept so the test can check that the rename leaves the row's hosts alone.
        const QString hosts = stagedRows().first().at(1);

        QStringList seen;
        QSize size;
        // Starts as the window, so QVERIFY(!parent) can pass only if the callback ran and saw a
        // dialog with no parent.
        QWidget *parent = &window;
        answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QInputDialog *>(w);
            // Any other modal is closed, so it cannot block the click.
            if (!box) {
                w->close();
                return;
            }
            const auto *buttons = box->findChild<QDialogButtonBox *>();
            seen << box->windowTitle() << box->labelText() << box->textValue()
                 << buttons->button(QDialogButtonBox::Ok)->text()
                 << buttons->button(QDialogButtonBox::Cancel)->text();
            size = box->size();
            parent = box->parentWidget();
            box->setTextValue(newTitle);
            accept ? box->accept() : box->reject();
        });
        click(window, "btImportEdit");
        QCOMPARE(seen, (QStringList{"Change issue title", "Modify the title as desidered", kAll[0],
                                    "Change", "Discard"}));
        // Resized to 500 by 200; the dialog's layout holds its height to what
        // its contents need.
        QCOMPARE(size.width(), 500);
        QVERIFY(!parent);

        QStringList titles = kAll;
        titles[0] = expected;
        QCOMPARE(listedTitles(window), titles);
        // Unselect All cleared the tick, and the rename leaves it cleared.
        QCOMPARE(listedTicks(window).first(), false);
        QCOMPARE(stagedRows().first(), (QStringList{expected, hosts, ""}));
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 5"));
        // The title list follows: clearing a filter lists the new title.
        click(window, "btImporttClrFilter");
        QCOMPARE(listedTitles(window), titles);
    }

    void removeAfterFilterShowsEverythingElse()
    {
        WorkDir dir;
        Scrivane window;
        parseFixture(window);
        widget<QRadioButton>(window, "rbImportSelFilterSeverity")->setChecked(true);
        widget<QComboBox>(window, "cbImportSelFilterSeverity")->setCurrentText("Medium");
        click(window, "btImportSelFilter");
        click(window, "btImportUnselAll");
        setCurrent(window, kAll[3]);
        // The filter shows two titles, kAll[0] and kAll[3], and removing kAll[3] drops the filter.
        click(window, "btImportRemove");

        const QStringList rest{kAll[0], kAll[1], kAll[2], kAll[4]};
        QCOMPARE(listedTitles(window), rest);
        // The four remaining titles are ticked again, although Unselect All had cleared them.
        QCOMPARE(listedTicks(window), QList<bool>(4, true));
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 4"));
        QStringList staged;
        for (const QStringList &row : stagedRows())
            staged << row.first();
        // Staging keeps its order with the removed row taken out.
        QCOMPARE(staged, rest);

        // Nothing current: nothing removed.
        widget<QListWidget>(window, "listParseIssue")->setCurrentItem(nullptr);
        click(window, "btImportRemove");
        QCOMPARE(listedTitles(window), rest);
    }

    void clearAll()
    {
        WorkDir dir;
        Scrivane window;
        // On an empty list it changes nothing, not even the counter's text.
        click(window, "btImportClear");
        // The counter text here has a leading space that a parse and a clear replace.
        QCOMPARE(importCounter(window), QStringLiteral(" | Import: 0"));
        parseFixture(window);
        click(window, "btImportClear");
        QVERIFY(listedTitles(window).isEmpty());
        QVERIFY(stagedRows().isEmpty());
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 0"));
        // A new parse starts from nothing.
        parseWith(window, "rbImportNessus", "scan.nessus");
        QCOMPARE(listedTitles(window), kAll);
    }

    void doubleClickOpensTheEditor()
    {
        WorkDir dir;
        Scrivane window;
        // Shown and exposed so the viewport has geometry: visualItemRect gives a real rectangle
        // and the mouse events land on the item.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        parseFixture(window);
        auto *tabs = widget<QTabWidget>(window, "tabWidget");
        tabs->setCurrentIndex(4);
        auto *list = widget<QListWidget>(window, "listParseIssue");
        // Row 3 is Cross-Site Scripting in kAll order; the editor must show that item's
        // description and solution from the fixture.
        QListWidgetItem *item = list->item(3);
        list->setCurrentItem(item);
        const QPoint at = list->visualItemRect(item).center();
        // A single click comes before the double click, as it does with a real mouse.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);

        QCOMPARE(tabs->currentIndex(), 1);
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), kAll[3]);
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(),
                 QStringLiteral("Script on the _client_ site."));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtRecomm")->toPlainText(),
                 QStringLiteral("Encode output."));
    }

    // The file is checked before any reading: nothing is staged from it.
    void nexposeChecksTheFile_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        QTest::newRow("missing") << "gone.xml" << "Import file not present ...";
        QTest::newRow("not xml") << "scan.nessus"
                                 << "Import file is not an XML file. Select NeXpose .xml file ...";
    }

    void nexposeChecksTheFile()
    {
        QFETCH(QString, file);
        QFETCH(QString, message);
        WorkDir dir;
        Scrivane window;
        writeFile("scan.nessus", fixture());
        // Both files hold the same fixture bytes.
        writeFile("scan.xml", fixture());
        parseWith(window, "rbImportNexpose", file);
        QCOMPARE(statusMessage(window), message);
        QVERIFY(stagedRows().isEmpty());
        QCOMPARE(importCounter(window), QStringLiteral("| Import: 0"));
    }

    void nonRegularImportFileDoesNotFreezeTheWindow_data()
    {
        QTest::addColumn<QByteArray>("format");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("message");
        // The Nessus parser reports its own open failure rather than the regular-file message.
        QTest::newRow("fifo as nessus") << QByteArray("rbImportNessus") << "scan.nessus"
                                        << "Unable to open xml document. Returning ...";
        QTest::newRow("fifo to autodetect") << QByteArray("rbImportAutodetect") << "scan.nessus"
                                            << "Import file scan.nessus is not a regular file";
        // A character device, which is not a regular file either.
        QTest::newRow("device to autodetect") << QByteArray("rbImportAutodetect") << "/dev/zero"
                                              << "Import file /dev/zero is not a regular file";
    }

    // A FIFO given to Parse blocked the window for good: only a regular file
    // is opened, and the status bar says why another one was not.
    void nonRegularImportFileDoesNotFreezeTheWindow()
    {
        QFETCH(QByteArray, format);
        QFETCH(QString, file);
        QFETCH(QString, message);
        WorkDir dir;
        // Creates the FIFO in the work directory before the window exists. Opening a FIFO for
        // reading blocks until a writer opens it, which is how the window froze. In the /dev/zero
        // row the FIFO goes unused.
        QCOMPARE(::mkfifo("scan.nessus", 0600), 0);
        Scrivane window;
        parseWith(window, format.constData(), file);
        QCOMPARE(statusMessage(window), message);
        QVERIFY(stagedRows().isEmpty());
    }
};

QTEST_MAIN(TestImportTab)
#include "tst_importtab.moc"
