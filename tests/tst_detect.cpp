// Recognising an import file's format from its name and first lines, and the
// dialog in which the user confirms the guess; the format table behind the
// Import tab and the command line.
#include "app/scrivane.h"
#include "import/detect.h"
#include "import/formats.h"
#include "import/staging.h"
#include "support/importsupport.h"
#include "support/parserssupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QInputDialog>
#include <QRadioButton>
#include <QSet>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>

using namespace testsupport;
using namespace importsupport;
using import::FileType;

// The declaration lets FileType be used as a QTest column type with addColumn and QFETCH.
Q_DECLARE_METATYPE(import::FileType)

class TestDetect : public QObject
{
    Q_OBJECT

private slots:
    // Any "No matching signal" warning from slot auto-connection fails the test.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Marker lines are searched up to line five. Content markers outrank the file extension. The
    // .nbe extension matches only in lower, upper or capitalised form. Markers are case-sensitive.
    void fileType_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<FileType>("type");

        const QByteArray xml = "<?xml version=\"1.0\"?>\n";
        QTest::newRow("nessus v2") << "scan.nessus" << xml + "<NessusClientData_v2>\n<Policy>\n"
                                   << FileType::NessusV2;
        QTest::newRow("content over name") << "scan.nbe" << xml + "<NessusClientData_v2>\n"
                                           << FileType::NessusV2;
        QTest::newRow("nbe by name") << "scan.nbe" << QByteArray("timestamps|||scan_start|\n")
                                     << FileType::NessusNbe;
        QTest::newRow("NBE by name") << "SCAN.NBE" << QByteArray() << FileType::NessusNbe;
        QTest::newRow("Nbe by name") << "scan.Nbe" << QByteArray() << FileType::NessusNbe;
        // A mixed-case extension such as nBe is not recognised, and there is no content to fall
        // back on.
        QTest::newRow("nBe is no nbe") << "scan.nBe" << QByteArray() << FileType::Unknown;
        QTest::newRow("zap on line 1") << "z.xml" << QByteArray("<?xml?><OWASPZAPReport version=\"2\">\n")
                                       << FileType::OwaspZap;
        // When one line names both formats, Surecheck takes precedence.
        QTest::newRow("surecheck wins over Nessus")
            << "s.xml" << xml + "<surecheck from=\"Nessus\">\n" << FileType::Surecheck;
        QTest::newRow("nmap on line 2") << "n.xml" << xml + "<!-- nmap 7.93 -->\n" << FileType::Nmap;
        QTest::newRow("nmaprun on line 2") << "n.xml" << xml + "<nmaprun>\n" << FileType::Nmap;
        QTest::newRow("nmap on line 3") << "n.xml" << xml + "<!DOCTYPE x>\n<?xml-stylesheet nmap.xsl?>\n"
                                        << FileType::Nmap;
        QTest::newRow("nmaprun on line 4") << "n.xml" << xml + "a\nb\n<nmaprun scanner=\"x\">\n"
                                           << FileType::Nmap;
        QTest::newRow("nipper") << "n.xml" << xml + "<document nipperstudio=\"2.5\">\n"
                                << FileType::Nipper;
        QTest::newRow("burp doctype on line 3") << "b.xml" << xml + "\n<!DOCTYPE issues [\n"
                                                << FileType::Burp;
        QTest::newRow("burp on line 5") << "b.xml" << xml + "a\nb\nc\n<issues burpVersion=\"1\">\n"
                                        << FileType::Burp;
        QTest::newRow("vulnxml") << "v.xml" << xml + "<VulnXML>\n<Vulns>\n" << FileType::VulnXml;
        QTest::newRow("Nessus on line 3: its root element tells")
            << "x.xml" << xml + "\n<NessusClientData_v2>\n" << FileType::NessusV2;
        QTest::newRow("burp beyond line 5") << "b.xml" << xml + "a\nb\nc\nd\nburp\n" << FileType::Unknown;
        QTest::newRow("letter case counts") << "x.xml" << xml + "<NESSUS>\n" << FileType::Unknown;
        // The explicit length 10 keeps the NUL inside the data. The line is cut at the NUL, so the
        // word after it is never seen.
        QTest::newRow("a NUL byte ends the line")
            << "x.xml" << xml + QByteArray("ab\0Nessus\n", 10) << FileType::Unknown;
        // CRLF line ends are handled like LF.
        QTest::newRow("windows line ends") << "x.nessus" << QByteArray("<?xml?>\r\n<NessusClientData_v2>\r\n")
                                           << FileType::NessusV2;
        QTest::newRow("empty report.xml") << "report.xml" << QByteArray() << FileType::Unknown;
        // 3 << 20 is 3145728 bytes of 'a' on line one. A line that long does not end the search,
        // and the bare word Nessus on line two is still found.
        QTest::newRow("one long line") << "x.xml" << QByteArray(3 << 20, 'a') + "\nNessus\n"
                                       << FileType::NessusV2;
    }

    // The name supplies the extension and the buffer supplies the lines. Both are passed, as for a
    // real file.
    void fileType()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(FileType, type);
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        QCOMPARE(import::detectFileType(name, &buffer), type);
    }

    // Every real report and every fixture is recognised as its own format,
    // by its marker lines or else by its content.
    void samplesAndFixtures_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<FileType>("type");
        const QHash<QString, FileType> folderType{
            {"nessus", FileType::NessusV2}, {"nbe", FileType::NessusNbe}, {"burp", FileType::Burp},
            {"nmap", FileType::Nmap},       {"zap", FileType::OwaspZap},  {"nipper", FileType::Nipper},
            {"nexpose", FileType::Nexpose}, {"openvas", FileType::OpenVas}, {"nuclei", FileType::Nuclei},
            {"nikto", FileType::Nikto},     {"qualys", FileType::Qualys}, {"acunetix", FileType::Acunetix}};
        // QHash iteration order is not fixed, so these rows may come in a different order from run
        // to run.
        for (auto it = folderType.cbegin(); it != folderType.cend(); ++it) {
            for (const QString &path : parserstest::sampleFiles(it.key()))
                QTest::newRow(qPrintable(it.key() + "/" + QFileInfo(path).fileName()))
                    << path << it.value();
        }
        const QList<QPair<QString, FileType>> fixtures{
            {"burp.xml", FileType::Burp},           {"burp-xml11-nul-bytes.xml", FileType::Burp},
            {"nessus.nbe", FileType::NessusNbe},     {"nipper.xml", FileType::Nipper},
            {"nmap.xml", FileType::Nmap},           {"surecheck.xml", FileType::Surecheck},
            {"vulnxml.xml", FileType::VulnXml},     {"zap-2.16.xml", FileType::OwaspZap},
            {"zap-2.4.xml", FileType::OwaspZap}};
        for (const auto &[name, type] : fixtures)
            QTest::newRow(qPrintable("fixture " + name)) << parserstest::fixturePath(name) << type;
    }
    // The full path is passed as the name, so the real extension takes part in the guess.
    void samplesAndFixtures()
    {
        QFETCH(QString, path);
        QFETCH(FileType, type);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(import::detectFileType(path, &file), type);
    }

    // Content alone, where the marker lines say nothing.
    void fileTypeByContent_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<FileType>("type");
        const QByteArray pad = "<?xml version=\"1.0\"?>\n\n\n\n\n\n";
        QTest::newRow("burp issues with burpVersion")
            << pad + "<issues burpVersion=\"2023.1\"><issue/></issues>" << FileType::Burp;
        // The issues root alone is not enough: the burpVersion attribute is needed.
        QTest::newRow("issues without burpVersion") << pad + "<issues/>" << FileType::Unknown;
        // A NUL between the XML 1.1 declaration and the root element does not stop the content
        // check.
        QTest::newRow("burp 1.1 with NUL before the root")
            << QByteArray("<?xml version=\"1.1\"?>\n") + QByteArray(1, '\0') +
                   "\n\n\n\n\n<issues burpVersion=\"1\"/>"
            << FileType::Burp;
        QTest::newRow("nmaprun") << pad + "<nmaprun/>" << FileType::Nmap;
        QTest::newRow("zap") << pad + "<OWASPZAPReport/>" << FileType::OwaspZap;
        QTest::newRow("nessus v2") << pad + "<NessusClientData_v2/>" << FileType::NessusV2;
        QTest::newRow("nipper document") << pad + "<document nipperstudio=\"2\"/>" << FileType::Nipper;
        // A document root counts only with its nipperstudio attribute.
        QTest::newRow("other document") << pad + "<document/>" << FileType::Unknown;
        QTest::newRow("surecheck") << pad + "<surecheck><findings/></surecheck>" << FileType::Surecheck;
        QTest::newRow("vulnxml after other lists")
            << pad + "<Results><Hosts><Vulns/></Hosts><Vulns/></Results>" << FileType::VulnXml;
        QTest::newRow("results without vulns") << pad + "<Results><Hosts/></Results>" << FileType::Unknown;
        QTest::newRow("nbe result lines")
            << QByteArray("timestamps|||scan_start|x|\nresults|10.0.0|10.0.0.1|www (80/tcp)|1|Note|x\n")
            << FileType::NessusNbe;
        QTest::newRow("nexpose export") << pad + "<NexposeReport version=\"2.0\"/>" << FileType::Nexpose;
        QTest::newRow("nexpose simple") << pad + "<NeXposeSimpleXML/>" << FileType::Nexpose;
        QTest::newRow("niktoscan") << pad + "<niktoscan><niktoscan/></niktoscan>" << FileType::Nikto;
        QTest::newRow("qualys asset report") << pad + "<ASSET_DATA_REPORT/>" << FileType::Qualys;
        QTest::newRow("qualys scan") << pad + "<SCAN value=\"x\"><HEADER/></SCAN>" << FileType::Qualys;
        // A SCAN root whose child is TARGET is not taken as Qualys. The "qualys scan" row above
        // has a value attribute and a HEADER child.
        QTest::newRow("other scan") << pad + "<SCAN><TARGET/></SCAN>" << FileType::Unknown;
        QTest::newRow("acunetix") << pad + "<ScanGroup ExportedOn=\"x\"/>" << FileType::Acunetix;
        QTest::newRow("openvas report")
            << pad + "<report id=\"1\"><owner/><report><results/></report></report>" << FileType::OpenVas;
        QTest::newRow("gmp response")
            << pad + "<get_reports_response status=\"200\"><report><report><scan_run_status/>"
            << FileType::OpenVas;
        QTest::newRow("openvas result") << pad + "<result><host/><nvt oid=\"1\"/></result>"
                                        << FileType::OpenVas;
        // A report root whose child is title, with no results, is not taken as OpenVAS.
        QTest::newRow("other report") << pad + "<report><title/></report>" << FileType::Unknown;
        QTest::newRow("nuclei lines")
            << QByteArray("{\"template-id\":\"x\",\"info\":{}}\n{\"template-id\":\"y\"}\n")
            << FileType::Nuclei;
        // The array form is accepted after a byte order mark and a leading space, with the
        // templateID spelling of the key.
        QTest::newRow("nuclei array with BOM")
            << QByteArray("\xEF\xBB\xBF [\n {\"templateID\":\"x\"}]") << FileType::Nuclei;
        QTest::newRow("nikto json")
            << QByteArray("{\"host\":\"h\",\"vulnerabilities\":[{\"id\":\"1\",\"msg\":\"m\"}]}")
            << FileType::Nikto;
        // A vulnerabilities array without host entries carrying id and msg is not taken as Nikto.
        QTest::newRow("other json") << QByteArray("{\"vulnerabilities\":[]}") << FileType::Unknown;
        QTest::newRow("binary") << QByteArray::fromHex("00ff7f454c4601020100") << FileType::Unknown;
    }
    void fileTypeByContent()
    {
        QFETCH(QByteArray, content);
        QFETCH(FileType, type);
        QBuffer buffer(&content);
        buffer.open(QIODevice::ReadOnly);
        // Every row uses the same .txt name, so only the content can decide.
        QCOMPARE(import::detectFileType("export.txt", &buffer), type);
    }

    void missingFileKeepsNameGuess()
    {
        // With no device, only the name decides: .nbe is still recognised, while .xml alone says
        // nothing.
        QCOMPARE(import::detectFileType("gone.nbe", nullptr), FileType::NessusNbe);
        QCOMPARE(import::detectFileType("gone.xml", nullptr), FileType::Unknown);
    }

    // The dialog offers the guess; what the user then does decides the parse.
    void dialog_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("shownName");
        QTest::addColumn<QString>("preselected");
        QTest::addColumn<QString>("answer"); // a type to choose, or empty to cancel
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("message");

        // A confirmed import adds Found after Earlier, so two titles are listed.
        QTest::newRow("confirm nessus") << "scan.nessus" << "Nessus v2" << "Nessus v2" << "Nessus v2"
                                        << QStringList{"Earlier", "Found"} << QString();
        QTest::newRow("cancel parses nothing") << "scan.nessus" << "Nessus v2" << "Nessus v2" << ""
                                               << QStringList{"Earlier"} << QString();
        // Choosing the "Scrivane DB" entry imports nothing, just like cancelling.
        QTest::newRow("Scrivane DB parses nothing") << "scan.nessus" << "Nessus v2" << "Nessus v2"
                                                    << "Scrivane DB" << QStringList{"Earlier"} << QString();
        // The empty report.xml is shown as Unknown, with Nessus v2 preselected. Choosing it leads
        // to a failed parse with that status message.
        QTest::newRow("unknown file, nessus chosen")
            << "report.xml" << "Unknown" << "Nessus v2" << "Nessus v2" << QStringList{"Earlier"}
            << "Import file is not an XML file. Select Nessus .xml file ...";
        // A file that does not exist is still guessed from its name and offered in the dialog. The
        // parse then reports kFileNotPresent.
        QTest::newRow("missing file still asks") << "gone.nbe" << "Nessus NBE" << "Nessus NBE"
                                                 << "Nessus v2" << QStringList{"Earlier"}
                                                 << import::kFileNotPresent;
    }

    void dialog()
    {
        QFETCH(QString, file);
        QFETCH(QString, shownName);
        QFETCH(QString, preselected);
        QFETCH(QString, answer);
        QFETCH(QStringList, titles);
        QFETCH(QString, message);
        WorkDir dir;
        Scrivane window;
        // The earlier import leaves one staged row, so the counts below show whether the second
        // import added anything.
        writeFile("earlier.nessus", report(host("10.0.0.1", item("Earlier", "80", "tcp"))));
        parseWith(window, "rbImportNessus", "earlier.nessus");
        writeFile("scan.nessus", report(host("10.0.0.2", item("Found", "80", "tcp"))));
        writeFile("report.xml", QByteArray());

        QString label, title, shown;
        QStringList items;
        answerNextModal([&](QWidget *w) {
            auto *box = qobject_cast<QInputDialog *>(w);
            // A modal that is not the type dialog, such as a message box, is closed so that the
            // test cannot hang.
            if (!box) {
                w->close();
                return;
            }
            label = box->labelText();
            title = box->windowTitle();
            shown = box->textValue();
            items = box->comboBoxItems();
            if (answer.isEmpty()) {
                box->reject();
            } else {
                box->setTextValue(answer);
                box->accept();
            }
        });
        // The status bar is cleared so that the message compared below comes from this parse
        // alone.
        window.statusBar()->clearMessage();
        parseWith(window, "rbImportAutodetect", file);

        QCOMPARE(title, QStringLiteral("Import File Type Identification"));
        QCOMPARE(label, QStringLiteral("Autodetect detected the filetype as <B>'%1'</B>.<BR/>If the "
                                       "identification is wrong or unknown,<BR/>change the type to the "
                                       "correct one from the list below and click 'Ok'.")
                            .arg(shownName));
        QCOMPARE(shown, preselected);
        QCOMPARE(items, import::importTypeList());
        QCOMPARE(listedTitles(window), titles);
        QCOMPARE(listedTicks(window), QList<bool>(titles.size(), true));
        // The counter text carries the number of listed titles, for example "| Import: 2" after a
        // confirmed import.
        QCOMPARE(importCounter(window), QStringLiteral("| Import: %1").arg(titles.size()));
        QCOMPARE(stagedRows().size(), titles.size());
        QCOMPARE(statusMessage(window), message);
    }

    // A row of the format table that names a button missing from the form, or
    // another format's, would leave its format unreachable from the Import tab.
    void eachFormatButtonImportsItsOwnFormat_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        // Formats without a radio button produce no row here.
        for (const import::ImportFormat &format : import::importFormats()) {
            if (!format.radioButton.isEmpty())
                QTest::newRow(qPrintable(format.radioButton))
                    << format.radioButton << format.wrongNameMessage;
        }
    }

    void eachFormatButtonImportsItsOwnFormat()
    {
        QFETCH(QString, button);
        QFETCH(QString, message);
        WorkDir dir;
        Scrivane window;
        auto *radio = window.findChild<QRadioButton *>(button);
        QVERIFY(radio);
        // In the formats' box, where only one of them can be checked.
        QCOMPARE(radio->parentWidget()->objectName(), QStringLiteral("gbImportFormats"));
        // The .wrongend extension must be refused by every button, each with the message of its
        // own format, and nothing is staged.
        writeFile("scan.wrongend", "x");
        parseWith(window, qPrintable(button), "scan.wrongend");
        QCOMPARE(statusMessage(window), message);
        QVERIFY(stagedRows().isEmpty());
    }

    // Every name the command line offers after --type finds a row that reads,
    // and every format the dialog lists is offered for its own detected type.
    void eachTypeNameAndDialogItemFindsItsFormat()
    {
        const QStringList names = import::commandLineNames();
        QVERIFY(!names.isEmpty());
        QVERIFY(!names.contains("auto"));
        // Building a set from the names checks that no name appears twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        for (const QString &name : names) {
            const import::ImportFormat *format = import::formatNamed(name);
            QVERIFY2(format && format->name == name && format->read, qPrintable(name));
            // formatOf must return the very same table entry as formatNamed, so no two entries
            // share a type.
            QCOMPARE(import::formatOf(format->type), format);
        }
        // The empty name finds no format.
        QVERIFY(!import::formatNamed(QString()));

        const QStringList items = import::importTypeList();
        QCOMPARE(QSet<QString>(items.begin(), items.end()).size(), items.size());
        // For every dialog format, the preselected index for its type must point at its own shown
        // name in the list.
        for (const import::ImportFormat *format : import::dialogFormats())
            QCOMPARE(items.at(import::preselectedIndex(format->type)), format->shownName);
    }
};

// QTEST_MAIN provides the QApplication that the window and dialogs need.
QTEST_MAIN(TestDetect)
#include "tst_detect.moc"
