// The importers in the real window: the file checks, staging into table
// import and the list, broken files that leave earlier findings alone, the
// real scanner reports against an independent count, and autodetection.
#include "app/scrivane.h"
#include "import/staging.h"
#include "support/parserssupport.h"
#include "support/samplecount.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

using namespace testsupport;
using parserstest::fixture;
using parserstest::fixturePath;

namespace {

struct Format
{
    const char *button;
    QString wrongName;
    QString fixture; // a file of tests/data/parsers
};

const QHash<QString, Format> &formats()
{
    static const QHash<QString, Format> table{
        {"nbe",
         {"rbImportNessusNbe", "Import file is not Nessus NBE file. Select .nbe file ...",
          "nessus.nbe"}},
        {"burp",
         {"rbImportBurp", "Import file is not an XML file. Select Burp .xml file ...", "burp.xml"}},
        {"nmap",
         {"rbImportNmap", "Import file is not an XML file. Select Nmap .xml file ...", "nmap.xml"}},
        {"zap",
         {"rbImportOwaspZap", "Import file is not an XML file. Select OWASP ZAP .xml file ...",
          "zap-2.16.xml"}},
        {"nipper",
         {"rbImportNipper", "Import file is not an XML file. Select Nipper .xml file ...",
          "nipper.xml"}},
        {"surecheck",
         {"rbImportSurecheck", "Import file is not an XML file. Select Surecheck .xml file ...",
          "surecheck.xml"}},
        {"vulnxml",
         {"rbImportVulnxml", "Import file is not an XML file. Select Vulnxml .xml file ...",
          "vulnxml.xml"}},
    };
    return table;
}

void parseAs(Scrivane &window, const char *button, const QString &file)
{
    window.findChild<QRadioButton *>(button)->setChecked(true);
    window.findChild<QLineEdit *>("lnImportSelFile")->setText(file);
    window.findChild<QPushButton *>("btImportParse")->click();
}

// title, affips, addlinfo, descp, recomm, refern, severity, cvssval, cvssstr
QList<QStringList> staged()
{
    return queryRows(
        QStringLiteral("issues.db"),
        QStringLiteral("SELECT title, affips, addlinfo, descp, recomm, refern, severity, cvssval, "
                       "cvssstr FROM import ORDER BY rowid"));
}

QStringList stagedTitles()
{
    QStringList titles;
    for (const QStringList &row : staged())
        titles << row.at(0);
    return titles;
}

QStringList stagedRow(const QString &title)
{
    for (const QStringList &row : staged()) {
        if (row.at(0) == title)
            return row;
    }
    return {};
}

QStringList listed(Scrivane &window)
{
    QStringList titles;
    const auto *list = window.findChild<QListWidget *>("listParseIssue");
    for (int i = 0; i < list->count(); ++i)
        titles << list->item(i)->text();
    return titles;
}

QString status(Scrivane &window)
{
    return window.statusBar()->currentMessage();
}

} // namespace

class TestParsersWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Each format on its own fixture: what reaches table import and the list.
    void stagesFixture_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("affips");
        QTest::addColumn<QString>("addlinfo");

        // NBE lists a host entry once however many results repeat it; its
        // plugin output, up to the reference lines, is the scanner output.
        QTest::newRow("nbe")
            << "nbe"
            << QStringList{"Debugging functions are enabled on the remote web server",
                           "The remote SSH service supports protocol 1"}
            << "Debugging functions are enabled on the remote web server"
            << "10.0.0.1 :80/tcp\n10.0.0.2 :80/tcp"
            << "TRACE / HTTP/1.1";
        QTest::newRow("burp") << "burp"
                              << QStringList{"Cleartext submission of password",
                                             "Frameable response",
                                             "Strict transport security not enforced",
                                             "Odd severity"}
                              << "Frameable response"
                              << "shop.example :8443/tcp"
                              << "\n\nAffected URLs:\nhttps://shop.example:8443/";
        QTest::newRow("nmap") << "nmap"
                              << QStringList{"http-title", "http-server-header", "snmp-info",
                                             "ssh-hostkey"}
                              << "ssh-hostkey"
                              << "fe80::1 :22/tcp\n192.0.2.5 :22/tcp"
                              << "v6 key";
        // One alert on two sites: both entries, the first site's URL.
        QTest::newRow("zap") << "zap"
                             << QStringList{"Content Security Policy (CSP) Header Not Set",
                                            "Insufficient Site Isolation"}
                             << "Content Security Policy (CSP) Header Not Set"
                             << "shop.example :443/tcp\nshop.example :8080/tcp"
                             << "\n\nAffected URLs:\nhttps://shop.example/";
        QTest::newRow("nipper")
            << "nipper" << QStringList{"Introduction to the audit", "Weak Passwords", "Old Layout"}
            << "Weak Passwords"
            << "fw1\ncore2\n"
            << "\n\nAffected Devices:\nfw1(Palo Alto Firewall)\ncore2(Cisco Router)\n";
        QTest::newRow("surecheck")
            << "surecheck" << QStringList{"Guest account enabled", "No recommendation given"}
            << "Guest account enabled"
            << "WS01 :build\nWS02 :build\n"
            << "";
        // Every host on the finding its id names; the unknown id is dropped.
        QTest::newRow("vulnxml") << "vulnxml"
                                 << QStringList{"SSL Weak Ciphers", "Telnet Enabled",
                                                "Default SNMP community"}
                                 << "SSL Weak Ciphers"
                                 << "10.0.0.5 :443/tcp\n10.0.0.6 :443/tcp"
                                 << "";
    }
    void stagesFixture()
    {
        QFETCH(QString, format);
        QFETCH(QStringList, titles);
        QFETCH(QString, title);
        QFETCH(QString, affips);
        QFETCH(QString, addlinfo);
        WorkDir dir;
        Scrivane window;
        parseAs(window, formats().value(format).button,
                fixturePath(formats().value(format).fixture));
        QCOMPARE(stagedTitles(), titles);
        QCOMPARE(listed(window), titles);
        const QStringList row = stagedRow(title);
        QCOMPARE(row.value(1), affips);
        QCOMPARE(row.value(2), addlinfo);
    }

    // Surecheck traces the rating of each new title and marks a title staged
    // before; every insert traces its (empty) error in quotes.
    void surecheckTraces()
    {
        WorkDir dir;
        Scrivane window;
        MessageLog log;
        parseAs(window, "rbImportSurecheck", fixturePath(QStringLiteral("surecheck.xml")));
        QCOMPARE(log.lines().count(QStringLiteral("\"High\"")), 1);
        QCOMPARE(log.lines().count(QStringLiteral("\"Information\"")), 1);
        QCOMPARE(log.lines().count(QStringLiteral("insert: \"\"")), 2);
        QVERIFY(!log.contains(QStringLiteral("Already in the list")));
        log.clear();
        parseAs(window, "rbImportSurecheck", fixturePath(QStringLiteral("surecheck.xml")));
        QCOMPARE(log.lines().count(QStringLiteral("Already in the list")), 2);
        QVERIFY(!log.contains(QStringLiteral("\"High\"")));
    }

    // A finding without a title is staged under the empty title, listed and
    // in the table alike.
    void untitledFinding_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("nmap script without id")
            << "nmap"
            << "scan.xml"
            << QByteArray("<nmaprun><host><status state=\"up\"/><address addr=\"10.0.0.1\" "
                          "addrtype=\"ipv4\"/>"
                          "<ports><port protocol=\"tcp\" portid=\"80\"><script "
                          "output=\"x\"/></port></ports>"
                          "</host></nmaprun>");
    }
    void untitledFinding()
    {
        // (An NBE result without a synopsis takes its message as title: see
        // nbeWithoutSynopsisTitled.)
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        WorkDir dir;
        writeFile(dir.filePath(name), content);
        Scrivane window;
        parseAs(window, formats().value(format).button, name);
        QCOMPARE(stagedTitles(), QStringList{QString()});
        QCOMPARE(listed(window), QStringList{QString()});
    }

    void vulnXmlFields()
    {
        WorkDir dir;
        Scrivane window;
        parseAs(window, "rbImportVulnxml", fixturePath("vulnxml.xml"));
        QCOMPARE(stagedRow("SSL Weak Ciphers").mid(3),
                 (QStringList{"Weak ciphers are offered by _client_ servers.\nSee below.",
                              "Disable them.", "http://a.example/1\nhttp://a.example/2\n", "Medium",
                              "5.0", "AV:N/AC:L/Au:N/C:P/I:N/A:N"}));
        QCOMPARE(stagedRow("Telnet Enabled").mid(1),
                 (QStringList{"10.0.0.5 :23/tcp", "", "Cleartext login.", "Use SSH.", "\n", "High",
                              "7.5", ""}));
        QCOMPARE(stagedRow("Default SNMP community").value(1), QStringLiteral("10.0.0.6 :161/udp"));
    }

    // A Selection written by the VulnXML export comes back with every text,
    // score, vector and severity as it was, each host on its own finding;
    // references gain a line feed after every line, and an entry without a
    // port comes back on 443/tcp.
    void vulnXmlRoundTrip()
    {
        WorkDir dir;
        struct Row
        {
            QStringList columns; // title, descp, recomm, refern, severity, cvssval, cvssstr, affips
            QString references;  // as they come back
            QString affips;      // as it comes back
        };
        const QList<Row> rows{
            {{"SSL Weak Ciphers",
              QStringLiteral("Caf\u00e9 servers of _client_ \u2013 see:\n  <b>below</b>"),
              "Disable them.\r\nThen restart.", "http://a.example/1\nhttp://a.example/2", "Medium",
              "5.0", "AV:N/AC:L/Au:N/C:P/I:N/A:N", "10.0.0.5 :443/tcp\n10.0.0.6 :8443/tcp"},
             "http://a.example/1\nhttp://a.example/2\n",
             "10.0.0.5 :443/tcp\n10.0.0.6 :8443/tcp"},
            {{"Telnet Enabled", "Cleartext login.", "Use SSH.", "", "High", "7.5", "",
              "10.0.0.5 :23/tcp"},
             "\n",
             "10.0.0.5 :23/tcp"},
            {{"Title with 'quotes' & <angle> brackets", "", "", "x\n", "Low", "", "",
              "10.0.0.7\n10.0.0.5 :443/tcp"},
             "x\n\n",
             "10.0.0.7 :443/tcp\n10.0.0.5 :443/tcp"},
        };
        {
            Scrivane setup; // makes the tables
        }
        QStringList statements;
        for (const Row &row : rows) {
            QStringList quoted;
            for (QString column : row.columns)
                quoted << "'" + column.replace("'", "''") + "'";
            statements << "INSERT INTO selected (title, descp, recomm, refern, severity, cvssval, "
                          "cvssstr, affips) "
                          "VALUES (" +
                              quoted.join(", ") + ")";
        }
        QVERIFY(execSql("issues.db", statements));

        Scrivane window;
        auto *exportList = window.findChild<QListWidget *>("listExportIssue");
        exportList->clear();
        for (const Row &row : rows)
            exportList->addItem(row.columns.at(0));
        window.exportToXml("selection.xml");
        parseAs(window, "rbImportVulnxml", "selection.xml");

        QStringList titles;
        for (const Row &row : rows)
            titles << row.columns.at(0);
        QCOMPARE(stagedTitles(), titles);
        for (const Row &row : rows) {
            const QStringList staged = stagedRow(row.columns.at(0));
            // title, affips, addlinfo, descp, recomm, refern, severity, cvssval, cvssstr
            QCOMPARE(staged.value(3), row.columns.at(1));
            QCOMPARE(staged.value(4), row.columns.at(2));
            QCOMPARE(staged.value(5), row.references);
            QCOMPARE(staged.value(6), row.columns.at(4));
            QCOMPARE(staged.value(7), row.columns.at(5));
            QCOMPARE(staged.value(8), row.columns.at(6));
            // The export writes hosts in the order they first appear in the
            // Selection, so a finding's entries may come back reordered.
            QStringList entries = staged.value(1).split(QLatin1Char('\n'));
            QStringList expected = row.affips.split(QLatin1Char('\n'));
            entries.sort();
            expected.sort();
            QCOMPARE(entries, expected);
        }
    }

    // Nikto's NBE lines have no synopsis: each message is a finding of its
    // own, no longer all of them one untitled row.
    void nbeWithoutSynopsisTitled()
    {
        WorkDir dir;
        writeFile(dir.filePath("nikto.nbe"),
                  "results||web.example|80|999999|Security Warning|GET : /admin/ is readable\n"
                  "results||web.example|443|999972|Security Warning|DEBUG verb allowed\n");
        Scrivane window;
        parseAs(window, formats().value("nbe").button, "nikto.nbe");
        QCOMPARE(stagedTitles(), (QStringList{"GET : /admin/ is readable", "DEBUG verb allowed"}));
        QCOMPARE(stagedRow("DEBUG verb allowed").value(1), QStringLiteral("web.example :443/tcp"));
    }

    // A second parse of the same file adds nothing but what its variant
    // appends again; findings staged by another format merge by title.
    void secondParse()
    {
        WorkDir dir;
        Scrivane window;
        parseAs(window, "rbImportNmap", fixturePath("nmap.xml"));
        parseAs(window, "rbImportNmap", fixturePath("nmap.xml"));
        QCOMPARE(stagedRow("ssh-hostkey").value(1),
                 QStringLiteral("fe80::1 :22/tcp\n192.0.2.5 :22/tcp"));
        QCOMPARE(listed(window).size(), 4);

        parseAs(window, "rbImportNessusNbe", fixturePath("nessus.nbe"));
        parseAs(window, "rbImportNessusNbe", fixturePath("nessus.nbe"));
        // A host entry is listed once per finding, parse it twice or not.
        QCOMPARE(stagedRow("The remote SSH service supports protocol 1").value(1),
                 QStringLiteral("10.0.0.1 :22/tcp"));
        QCOMPARE(status(window), QStringLiteral("Parsing of Nessus NBE file complete ..."));
        QCOMPARE(listed(window).size(), 6);
    }

    // The checks every importer starts with, and broken files: the status
    // message, nothing staged, and what was staged before stays as it was.
    void badFiles_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("message");
        for (auto it = formats().cbegin(); it != formats().cend(); ++it) {
            const QString format = it.key();
            const QByteArray tag = format.toLatin1();
            const bool xml = format != QLatin1String("nbe");
            const QString good = xml ? QStringLiteral("report.xml") : QStringLiteral("report.nbe");
            QTest::newRow(tag + " missing")
                << format << QString() << QByteArray() << import::kFileNotPresent;
            QTest::newRow(tag + " wrong name") << format << (xml ? "report.XML" : "report.txt")
                                               << fixture(it->fixture) << it->wrongName;
            if (!xml) {
                const QString done = QStringLiteral("Parsing of Nessus NBE file complete ...");
                QTest::newRow(tag + " binary")
                    << format << good << QByteArray::fromHex("00ff7f454c4601") << done;
                QTest::newRow(tag + " xml") << format << good << fixture("burp.xml") << done;
                continue;
            }
            const QByteArray sample = fixture(it->fixture);
            QTest::newRow(tag + " empty")
                << format << good << QByteArray() << import::kMalformedXml;
            // Cut inside the last finding: the findings ahead of the cut are
            // not staged either.
            QTest::newRow(tag + " truncated")
                << format << good << sample.left(sample.size() - 40) << import::kMalformedXml;
            QTest::newRow(tag + " binary")
                << format << good << QByteArray::fromHex("00ff7f454c46010201000000e0a0ff")
                << import::kMalformedXml;
        }
    }
    void badFiles()
    {
        QFETCH(QString, format);
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        WorkDir dir;
        Scrivane window;
        parseAs(window, "rbImportVulnxml", fixturePath("vulnxml.xml"));
        const QList<QStringList> before = staged();
        const QStringList listedBefore = listed(window);

        if (!name.isEmpty())
            writeFile(dir.filePath(name), content);
        parseAs(window, formats().value(format).button,
                name.isEmpty() ? dir.filePath("absent.xml") : name);
        QCOMPARE(status(window), message);
        QCOMPARE(staged(), before);
        QCOMPARE(listed(window), listedBefore);
    }

    // Whole real reports: the staged titles and host entries are those an
    // independent walk of the file counts.
    void samples_data()
    {
        parserstest::addSampleRows();
    }
    void samples()
    {
        QFETCH(QString, format);
        QFETCH(QString, path);
        if (path.isEmpty())
            QSKIP("no samples");
        using Counter = samplecount::Entries (*)(const QString &, bool *);
        const QHash<QString, Counter> counters{{"nbe", samplecount::nbe},
                                               {"burp", samplecount::burp},
                                               {"nmap", samplecount::nmap},
                                               {"zap", samplecount::owaspZap},
                                               {"nipper", samplecount::nipper}};
        bool wellFormed = false;
        const samplecount::Entries expected = counters.value(format)(path, &wellFormed);

        WorkDir dir;
        Scrivane window;
        parseAs(window, formats().value(format).button, path);
        const QStringList titles = samplecount::distinctTitles(expected);
        QCOMPARE(stagedTitles(), titles);
        QCOMPARE(listed(window), titles);
        if (!wellFormed)
            QCOMPARE(status(window), import::kMalformedXml);
        // NBE lists a host entry as often as the file reports it.
        const bool distinct = format != QLatin1String("nbe");
        for (const QStringList &row : staged())
            QCOMPARE(row.at(1),
                     samplecount::entriesOf(expected, row.at(0), distinct).join(QLatin1Char('\n')));
    }

    // The Parse dispatch and the type dialog reach every importer.
    void autodetectReachesImporters_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("type");
        QTest::newRow("nbe") << "nbe"
                             << "Nessus NBE";
        QTest::newRow("burp") << "burp"
                              << "Burp";
        QTest::newRow("nmap") << "nmap"
                              << "Nmap";
        QTest::newRow("zap") << "zap"
                             << "OWASP ZAP";
        QTest::newRow("nipper") << "nipper"
                                << "Nipper";
        QTest::newRow("surecheck") << "surecheck"
                                   << "Surecheck";
        QTest::newRow("vulnxml") << "vulnxml"
                                 << "VulnXML";
    }
    void autodetectReachesImporters()
    {
        QFETCH(QString, format);
        QFETCH(QString, type);
        QList<QStringList> direct;
        {
            WorkDir dir;
            Scrivane window;
            parseAs(window, formats().value(format).button,
                    fixturePath(formats().value(format).fixture));
            direct = staged();
        }
        WorkDir dir;
        QByteArray content = fixture(formats().value(format).fixture);
        // ZAP is recognised by its root element on the first line, where
        // ZAP 2.9 and later write it.
        content.replace("?>\n<OWASPZAPReport", "?><OWASPZAPReport");
        const QString file = dir.filePath(formats().value(format).fixture);
        writeFile(file, content);
        Scrivane window;
        QString offered;
        answerNextModal([&offered](QWidget *widget) {
            auto *dialog = qobject_cast<QInputDialog *>(widget);
            QVERIFY(dialog);
            offered = dialog->textValue();
            dialog->accept();
        });
        parseAs(window, "rbImportAutodetect", file);
        QCOMPARE(offered, type);
        QVERIFY(!direct.isEmpty());
        QCOMPARE(staged(), direct);
    }

    // A Burp export declaring XML 1.1, with a reference to 0x1 and raw NUL
    // bytes in its requests and responses, stages every issue; a 200,000-deep
    // file right after is refused with the usual message and the window
    // stays usable.
    void burpAsBurpWritesIt()
    {
        WorkDir dir;
        Scrivane window;
        parseAs(window, "rbImportBurp", fixturePath("burp-xml11-nul-bytes.xml"));
        QCOMPARE(stagedTitles(), QStringList({"SQL injection", "Cross-site scripting (reflected)",
                                              "Cookie without HttpOnly flag set"}));
        QVERIFY(status(window) != import::kMalformedXml);
        const QList<QStringList> before = staged();
        // The background describes it; the detail is its host's evidence.
        QCOMPARE(before.at(0).at(3), QStringLiteral("Background 1."));

        writeFile("deep.xml", "<issues>" + QByteArray("<issue>").repeated(200000) +
                                  QByteArray("</issue>").repeated(200000) + "</issues>");
        parseAs(window, "rbImportBurp", dir.filePath("deep.xml"));
        QCOMPARE(status(window), import::kMalformedXml);
        QCOMPARE(staged(), before);
    }

    // Every real report through autodetection is offered as its own format.
    void autodetectSamples()
    {
        const QString root = samplesDir();
        if (root.isEmpty())
            QSKIP("no samples");
        const QHash<QString, QString> folderType{{"nbe", "Nessus NBE"}, {"burp", "Burp"},
                                                 {"nmap", "Nmap"},      {"zap", "OWASP ZAP"},
                                                 {"nipper", "Nipper"},  {"nessus", "Nessus v2"}};
        for (const QString folder : {"nessus", "nbe", "burp", "nmap", "zap", "nipper"}) {
            for (const QString &path : parserstest::sampleFiles(folder)) {
                WorkDir dir;
                Scrivane window;
                QString detected;
                answerNextModal([&detected](QWidget *widget) {
                    auto *dialog = qobject_cast<QInputDialog *>(widget);
                    QVERIFY(dialog);
                    static const QRegularExpression name(QStringLiteral("<B>'([^']*)'</B>"));
                    detected = name.match(dialog->labelText()).captured(1);
                    dialog->setTextValue(QStringLiteral("Scrivane DB"));
                    dialog->accept();
                });
                parseAs(window, "rbImportAutodetect", path);
                QVERIFY2(detected == folderType.value(folder),
                         qPrintable(path + " detected as " + detected));
                QVERIFY(staged().isEmpty());
            }
        }
    }
};

QTEST_MAIN(TestParsersWindow)
#include "tst_parsers_window.moc"
