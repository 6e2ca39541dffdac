// The scope list: entries from the user, an IPv4 range, an address list file
// and an Nmap XML report; scope.txt and the list widget always agree.
#include "app/scrivane.h"
#include "import/scopeentries.h"
#include "store/scope.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

using namespace testsupport;
using namespace editorsupport;

namespace {

// There are four hosts: an up host listing a MAC before its IPv4 address with two open ports and
// an extraports line, a down host with a port, an IPv6-only host whose extraports comes before its
// port, and an up host with no ports section.
const QByteArray kNmapFixture = R"(<?xml version="1.0"?>
<nmaprun scanner="nmap">
  <host><status state="up"/>
    <address addr="00:11:22:33:44:55" addrtype="mac"/>
    <address addr="10.0.0.1" addrtype="ipv4"/>
    <ports><port protocol="tcp" portid="22"><state state="open"/></port>
      <port protocol="udp" portid="53"><state state="open"/></port>
      <extraports state="closed" count="998"/></ports>
  </host>
  <host><status state="down"/><address addr="10.0.0.2" addrtype="ipv4"/>
    <ports><port protocol="tcp" portid="80"/></ports></host>
  <host><status state="up"/><address addr="fe80::1" addrtype="ipv6"/>
    <ports><extraports state="filtered" count="999"/><port protocol="tcp" portid="443"/></ports>
  </host>
  <host><status state="up"/><address addr="10.0.0.3" addrtype="ipv4"/></host>
</nmaprun>
)";

// The members are initialised in declaration order, so window exists before list looks up the
// scope list widget inside it.
struct ScopeWindow
{
    Scrivane window;
    QListWidget *list = widget<QListWidget>(window, "listEdtScope");
    QString status() const { return window.statusBar()->currentMessage(); }
    // Checking a source radio button picks what the import button reads: a single entry, a range,
    // a list file or an Nmap report.
    void choose(const char *radio) { widget<QRadioButton>(window, radio)->setChecked(true); }
    void set(const char *line, const QString &text)
    {
        widget<QLineEdit>(window, line)->setText(text);
    }
    // Clicking the import button adds from whichever source radio button is checked at that
    // moment.
    void addToScope() { widget<QPushButton>(window, "btEdtImport")->click(); }
};

} // namespace

class TestScope : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // A bare host gets " :443/tcp", and a line that already carries a port gets only "/tcp" with
    // no space. A complete line is kept, surrounding blanks and "\r\n" are trimmed, and a
    // three-character or blank line is expected to give the empty string.
    void listLineEntry_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("entry");
        QTest::newRow("bare host")
            << QByteArray("  www.example.org \r\n") << "www.example.org :443/tcp";
        QTest::newRow("port, no protocol") << QByteArray("10.0.0.1:8080\n") << "10.0.0.1:8080/tcp";
        QTest::newRow("comma port") << QByteArray("10.0.0.1,80") << "10.0.0.1,80/tcp";
        QTest::newRow("complete") << QByteArray("10.0.0.1 :53/udp") << "10.0.0.1 :53/udp";
        QTest::newRow("three characters") << QByteArray("a.b\n") << "";
        QTest::newRow("blank") << QByteArray("   \n") << "";
        // The explicit length 16 keeps the zero byte and "garbage" in the array; without it the
        // constructor would stop at the zero byte and the row would not test it.
        QTest::newRow("zero byte ends it")
            << QByteArray("10.0.0.7\0garbage", 16) << "10.0.0.7 :443/tcp";
    }
    void listLineEntry()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, entry);
        QCOMPARE(scope::listLineEntry(line), entry);
    }

    void rangeEntries_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("problem"); // a word the error must name
        // The port "8443" and protocol "udp" passed by the test are attached to every address; 250
        // to 252 inclusive gives three entries.
        QTest::newRow("range") << "192.168.1.250"
                               << "192.168.1.252"
                               << QStringList{"192.168.1.250 :8443/udp", "192.168.1.251 :8443/udp",
                                              "192.168.1.252 :8443/udp"}
                               << "";
        QTest::newRow("one address") << "10.0.0.7"
                                     << "10.0.0.7" << QStringList{"10.0.0.7 :8443/udp"} << "";
        // The network part stays as typed; the counted section loses its zeros.
        QTest::newRow("leading zeros")
            << "010.000.000.009"
            << "10.0.0.10" << QStringList{"010.000.000.9 :8443/udp", "010.000.000.10 :8443/udp"}
            << "";
        // Each failing row gives no entries and a word the error text must contain: "start" or
        // "end" names the bad address, "three" a range whose first three sections differ, and
        // "before" an end lower than its start.
        QTest::newRow("end past 255") << "192.168.1.250"
                                      << "192.168.1.260" << QStringList() << "end";
        QTest::newRow("start past 255") << "192.168.300.1"
                                        << "192.168.300.2" << QStringList() << "start";
        QTest::newRow("not a number") << "192.168.1.x"
                                      << "192.168.1.9" << QStringList() << "start";
        QTest::newRow("blank inside") << "192.168. 1.1"
                                      << "192.168.1.9" << QStringList() << "start";
        QTest::newRow("sign") << "192.168.1.1"
                              << "192.168.1.+9" << QStringList() << "end";
        QTest::newRow("too few sections") << "192.168.1"
                                          << "192.168.1.9" << QStringList() << "start";
        QTest::newRow("empty end") << "192.168.1.1"
                                   << "" << QStringList() << "end";
        QTest::newRow("other network") << "192.168.1.1"
                                       << "192.168.2.9" << QStringList() << "three";
        QTest::newRow("end before start") << "10.0.0.9"
                                          << "10.0.0.1" << QStringList() << "before";
    }
    void rangeEntries()
    {
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QStringList, entries);
        QFETCH(QString, problem);
        QString error;
        QCOMPARE(scope::rangeEntries(start, end, "8443", "udp", &error), entries);
        // An error is expected exactly when the row names a problem; for good rows the problem is
        // empty, so the contains check that follows always passes.
        QCOMPARE(error.isEmpty(), problem.isEmpty());
        QVERIFY2(error.contains(problem), qPrintable(error));
    }

    void nmapEntries()
    {
        QString error;
        // By name: the MAC address and extraports are passed over, the first
        // port is kept, an IPv6-only host counts, a host down or without
        // ports adds nothing.
        QCOMPARE(scope::nmapEntries(kNmapFixture, &error),
                 QStringList({"10.0.0.1 :22/tcp", "10.0.0.1 :53/udp", "fe80::1 :443/tcp"}));
        QVERIFY(error.isEmpty());

        // A truncated document gives no entries and sets an error.
        QCOMPARE(scope::nmapEntries("<nmaprun><host>", &error), QStringList());
        QVERIFY(!error.isEmpty());
        error.clear();
        // A well-formed document whose root is not nmaprun is refused as well.
        QCOMPARE(scope::nmapEntries("<NessusClientData_v2/>", &error), QStringList());
        QVERIFY(!error.isEmpty());
    }

    // These rows read report files from the scanner samples directory; fullscan.xml shows that
    // hosts reported down add nothing.
    void nmapReportsWrittenByNmap_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("port without extraports")
            << "localhost-smb-script.xml" << QStringList{"10.50.0.2 :445/tcp"};
        QTest::newRow("two hosts")
            << "2_hosts.xml" << QStringList{"127.0.0.1 :22/tcp",       "127.0.0.1 :25/tcp",
                                            "127.0.0.1 :111/tcp",      "127.0.0.1 :631/tcp",
                                            "127.0.0.1 :3306/tcp",     "74.207.244.221 :22/tcp",
                                            "74.207.244.221 :25/tcp",  "74.207.244.221 :80/tcp",
                                            "74.207.244.221 :9929/tcp"};
        // 256 hosts scanned, two of them up.
        QTest::newRow("hosts down")
            << "fullscan.xml"
            << QStringList{"192.168.1.1 :23/tcp",  "192.168.1.1 :80/tcp",   "192.168.1.1 :443/tcp",
                           "192.168.1.1 :992/tcp", "192.168.1.1 :8080/tcp", "192.168.1.1 :8443/tcp",
                           "192.168.1.4 :22/tcp",  "192.168.1.4 :80/tcp",   "192.168.1.4 :111/tcp"};
    }
    void nmapReportsWrittenByNmap()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, entries);
        // The samples are optional, so the test is skipped instead of failed when the directory is
        // not found.
        if (samplesDir().isEmpty())
            QSKIP("scanner samples not present");
        WorkDir dir;
        ScopeWindow w;
        w.choose("rbEdtImpNmap");
        w.set("lnEdtImpList", samplesDir() + "/nmap/" + file);
        w.addToScope();
        QCOMPARE(scopeFileLines(), entries);
        // The widget holds one item per line written to scope.txt.
        QCOMPARE(w.list->count(), entries.size());
        QCOMPARE(w.status(), QStringLiteral("Items added to scope ..."));
    }

    void duplicatesAreRefusedByWholeLine()
    {
        WorkDir dir;
        ScopeWindow w;
        MessageLog log;
        w.window.addToScope("110.0.0.1 :443/tcp");
        w.window.addToScope("10.0.0.1 :443/tcp");
        QVERIFY(!log.contains("Already in scope"));
        w.window.addToScope("110.0.0.1 :443/tcp");
        QVERIFY(log.contains("Already in scope"));
        // An empty entry is expected to add nothing, since the list still holds two items.
        w.window.addToScope("");

        QCOMPARE(itemTexts(w.list), QStringList({"10.0.0.1 :443/tcp", "110.0.0.1 :443/tcp"}));
        QCOMPARE(itemStates(w.list), QList<Qt::CheckState>(2, Qt::Unchecked));
        QCOMPARE(scopeFileLines(), QStringList({"110.0.0.1 :443/tcp", "10.0.0.1 :443/tcp"}));
    }

    void handEditedFileKeepsItsLines()
    {
        WorkDir dir;
        // Odd spacing and no line end after the last line.
        writeFile("scope.txt", "10.0.0.2  :80/tcp\n10.0.0.1 :443/tcp");
        ScopeWindow w;
        MessageLog log;
        w.window.addToScope("10.0.0.1 :443/tcp");
        QVERIFY(log.contains("Already in scope"));
        // Only an identical line is a duplicate.
        w.window.addToScope("10.0.0.2 :80/tcp");
        w.window.addToScope("10.0.0.3 :80/tcp");
        // The original text is kept byte for byte, a line end is put after the old last line
        // before appending, and every appended line ends with "\n".
        QCOMPARE(readFile("scope.txt"),
                 QStringLiteral("10.0.0.2  :80/tcp\n10.0.0.1 :443/tcp\n10.0.0.2 :80/tcp\n"
                                "10.0.0.3 :80/tcp\n"));
        // The widget shows the hand-edited line with its double space reduced to one, so it
        // appears twice, next to the line added at the first addToScope call above.
        QCOMPARE(itemTexts(w.list), QStringList({"10.0.0.1 :443/tcp", "10.0.0.2 :80/tcp",
                                                 "10.0.0.2 :80/tcp", "10.0.0.3 :80/tcp"}));
    }

    void singleEntryAndRangeModes()
    {
        WorkDir dir;
        ScopeWindow w;
        // setText is enough here to check the single-entry radio button.
        w.set("lnEdtImpIp", "intranet.example.org"); // typing selects "Add Entry"
        QVERIFY(widget<QRadioButton>(w.window, "rbEdtImpIp")->isChecked());
        // The port is left empty and combo index 1 is chosen; the check below expects the port
        // field to be refilled with "443" and the entry to end in "/udp".
        w.set("lnEdtImportPortN", "");
        widget<QComboBox>(w.window, "cbEdtImportPortT")->setCurrentIndex(1);
        w.addToScope();
        QCOMPARE(widget<QLineEdit>(w.window, "lnEdtImportPortN")->text(), QStringLiteral("443"));
        QCOMPARE(w.status(), QStringLiteral("Items added to scope ..."));
        QCOMPARE(itemTexts(w.list), QStringList{"intranet.example.org :443/udp"});

        // Typing the start address selects "Add Range" and copies it as end.
        auto *start = widget<QLineEdit>(w.window, "lnEdtImpRStart");
        start->setFocus();
        QTest::keyClicks(start, "10.0.0.8");
        QVERIFY(widget<QRadioButton>(w.window, "rbEdtImpRange")->isChecked());
        QCOMPARE(start->text(), QStringLiteral("10.0.0.8"));
        QCOMPARE(widget<QLineEdit>(w.window, "lnEdtImpREnd")->text(), QStringLiteral("10.0.0.8"));
        // A range from .8 to .10 at port 8080 with combo index 0 adds three entries ending in
        // "/tcp", after the earlier single entry.
        w.set("lnEdtImpREnd", "10.0.0.10");
        w.set("lnEdtImportPortN", "8080");
        widget<QComboBox>(w.window, "cbEdtImportPortT")->setCurrentIndex(0);
        w.addToScope();
        QCOMPARE(scopeFileLines(),
                 QStringList({"intranet.example.org :443/udp", "10.0.0.8 :8080/tcp",
                              "10.0.0.9 :8080/tcp", "10.0.0.10 :8080/tcp"}));

        // A bad end address adds nothing and says why.
        w.set("lnEdtImpREnd", "10.0.0.260");
        // The list stays at four items, and the status quotes the rejected address.
        w.addToScope();
        QCOMPARE(w.list->count(), 4);
        QVERIFY2(w.status().contains("10.0.0.260"), qPrintable(w.status()));
    }

    void listFileMode()
    {
        WorkDir dir;
        // The file has a bare address, one with a port, a three-character line, a blank line, a
        // comma port, and a repeat of the first address. The two short lines are dropped and the
        // repeat is refused once.
        writeFile("hosts.txt", "10.0.0.1\n10.0.0.1:8080\nabc\n\nweb.example.org,80\n10.0.0.1\n");
        ScopeWindow w;
        w.choose("rbEdtImpList");
        w.set("lnEdtImpList", dir.filePath("hosts.txt"));
        MessageLog log;
        w.addToScope();
        QCOMPARE(scopeFileLines(),
                 QStringList({"10.0.0.1 :443/tcp", "10.0.0.1:8080/tcp", "web.example.org,80/tcp"}));
        QCOMPARE(log.lines().count("Already in scope"), 1);
        QCOMPARE(w.status(), QStringLiteral("Items added to scope ..."));
    }

    void unusableFilesAddNothing_data()
    {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QByteArray>("content"); // empty: no file at all
        QTest::newRow("missing list") << "rbEdtImpList" << QByteArray();
        QTest::newRow("missing nmap") << "rbEdtImpNmap" << QByteArray();
        // This file exists but has only a short line and blank lines, so it yields no entry.
        QTest::newRow("list of nothing") << "rbEdtImpList" << QByteArray("a\n\n  \n");
        // The Nmap report is cut off mid-document, and the next row is well-formed but has no
        // nmaprun root; both add nothing.
        QTest::newRow("broken nmap")
            << "rbEdtImpNmap" << QByteArray("<nmaprun><host><status state=\"up\"/>");
        QTest::newRow("not nmap") << "rbEdtImpNmap" << QByteArray("<html><host/></html>");
    }
    void unusableFilesAddNothing()
    {
        QFETCH(QString, radio);
        QFETCH(QByteArray, content);
        WorkDir dir;
        // An empty content means the file is never written, which gives the missing-file rows.
        if (!content.isEmpty())
            writeFile("input.file", content);
        ScopeWindow w;
        w.choose(radio.toLatin1());
        // The path always ends in "input.file", so every failure status must name the file it
        // could not use.
        w.set("lnEdtImpList", dir.filePath("input.file"));
        w.addToScope();
        QCOMPARE(w.list->count(), 0);
        // When nothing is added, scope.txt is not created at all.
        QVERIFY(!QFile::exists("scope.txt"));
        QVERIFY2(w.status().startsWith("Nothing added") && w.status().contains("input.file"),
                 qPrintable(w.status()));
    }

    void nmapFileMode()
    {
        WorkDir dir;
        writeFile("scan.xml", kNmapFixture);
        // The first fixture entry is already in scope, yet it appears only once afterwards, and
        // the status still reports items added.
        writeFile("scope.txt", "10.0.0.1 :22/tcp\n");
        ScopeWindow w;
        // The Nmap radio button is expected to be checked when the window opens, so this test
        // never chooses a source.
        QVERIFY(widget<QRadioButton>(w.window, "rbEdtImpNmap")->isChecked());
        w.set("lnEdtImpList", dir.filePath("scan.xml"));
        w.addToScope();
        QCOMPARE(scopeFileLines(),
                 QStringList({"10.0.0.1 :22/tcp", "10.0.0.1 :53/udp", "fe80::1 :443/tcp"}));
        QCOMPARE(itemTexts(w.list),
                 QStringList({"10.0.0.1 :22/tcp", "10.0.0.1 :53/udp", "fe80::1 :443/tcp"}));
        QCOMPARE(w.status(), QStringLiteral("Items added to scope ..."));
    }

    void browsePutsThePathIntoTheField()
    {
        WorkDir dir;
        writeFile("hosts.txt", "10.0.0.1\n");
        ScopeWindow w;
        w.choose("rbEdtImpList");
        QString caption;
        // The lambda is given the dialog that the browse click opens; it records the caption and
        // accepts with hosts.txt chosen.
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            caption = modal->windowTitle();
            dialog->selectFile(dir.filePath("hosts.txt"));
            static_cast<QDialog *>(dialog)->accept();
        });
        widget<QPushButton>(w.window, "btEdtImpList")->click();
        QCOMPARE(caption, QStringLiteral("Select file with IPs/URLs ...."));
        QCOMPARE(widget<QLineEdit>(w.window, "lnEdtImpList")->text(), dir.filePath("hosts.txt"));
    }

    void removeSelectedKeepsUnticked()
    {
        WorkDir dir;
        writeFile("scope.txt", "110.0.0.1 :80/tcp\n10.0.0.1 :80/tcp\n10.0.0.3 :80/tcp\n");
        ScopeWindow w;
        auto *remove = widget<QPushButton>(w.window, "btEdtImportScopeRem");
        remove->click();
        QCOMPARE(scopeFileLines(),
                 QStringList({"10.0.0.1 :80/tcp", "10.0.0.3 :80/tcp", "110.0.0.1 :80/tcp"}));

        tick(w.list, "10.0.0.3 :80/tcp");
        remove->click();
        QCOMPARE(itemTexts(w.list), QStringList({"10.0.0.1 :80/tcp", "110.0.0.1 :80/tcp"}));
        QCOMPARE(itemStates(w.list), QList<Qt::CheckState>(2, Qt::Unchecked));
        // After a removal the file holds exactly the lines the widget shows.
        QCOMPARE(scopeFileLines(), itemTexts(w.list));
    }

    // An accepted bare address gets " :443/tcp", an accepted address with a port is stored as
    // typed, and an accepted empty text or a cancel leaves both entries unchanged.
    void doubleClickReplaces_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("bare address")
            << true << "10.0.0.5" << QStringList{"10.0.0.2 :80/tcp", "10.0.0.5 :443/tcp"};
        QTest::newRow("with port")
            << true << "10.0.0.0:22/tcp" << QStringList{"10.0.0.0:22/tcp", "10.0.0.2 :80/tcp"};
        QTest::newRow("empty") << true << ""
                               << QStringList{"10.0.0.1 :443/tcp", "10.0.0.2 :80/tcp"};
        QTest::newRow("cancelled")
            << false << "10.0.0.5" << QStringList{"10.0.0.1 :443/tcp", "10.0.0.2 :80/tcp"};
    }
    void doubleClickReplaces()
    {
        QFETCH(bool, accept);
        QFETCH(QString, typed);
        QFETCH(QStringList, entries);
        WorkDir dir;
        writeFile("scope.txt", "10.0.0.2 :80/tcp\n10.0.0.1 :443/tcp\n");
        ScopeWindow w;
        QString shown;
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QInputDialog *>(modal);
            shown = dialog->windowTitle() + "|" + dialog->textValue();
            dialog->setTextValue(typed);
            accept ? dialog->accept() : dialog->reject();
        });
        // The signal is emitted directly with item 0, so the replace dialog opens without
        // simulating a mouse double-click.
        emit w.list->itemDoubleClicked(w.list->item(0));
        QCOMPARE(shown, QStringLiteral("Replace Scope IP/URL Entry|10.0.0.1 :443/tcp"));
        QCOMPARE(itemTexts(w.list), entries);
        QCOMPARE(scopeFileLines(), entries);
    }
};

QTEST_MAIN(TestScope)
#include "tst_scope.moc"
