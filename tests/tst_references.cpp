// "Translate and Add": reference identifiers become links to the public pages.
#include "app/scrivane.h"
#include "import/references.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;
using namespace editorsupport;

// Qt Test runs each private slot as a test function, and a slot ending in _data supplies the rows
// that the slot of the same name without the suffix fetches with QFETCH.
class TestReferences : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function. Any warning matching this pattern fails the test, such as
    // the one connectSlotsByName gives for an auto-connected slot whose signal does not exist.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Each row pairs an identifier with the exact text translate must return. A CVE gives two
    // lines, the MITRE page then the details page, joined by a newline. A CWE keeps only the
    // digits after its first dash ("cwe-79-x" gives 79.html). BID, MS and OSVDB accept a dash, a
    // space or nothing after the marker. Input with no known marker, and the empty string, come
    // back unchanged.
    void translate_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("out");
        const QString cve = "https://cve.mitre.org/cgi-bin/cvename.cgi?name=";
        const QString details = "https://www.cvedetails.com/cve-details.php?cve_id=";
        const QString cwe = "https://cwe.mitre.org/data/definitions/";
        const QString bid = "https://www.securityfocus.com/bid/";
        const QString ms = "https://technet.microsoft.com/en-us/security/bulletin/";
        QTest::newRow("CVE") << "CVE-2012-0002"
                             << cve + "CVE-2012-0002\n" + details + "CVE-2012-0002";
        QTest::newRow("cve") << "cve-2012-0002"
                             << cve + "cve-2012-0002\n" + details + "cve-2012-0002";
        QTest::newRow("CWE-79") << "CWE-79" << cwe + "79.html";
        QTest::newRow("cwe-79-extra") << "cwe-79-x" << cwe + "79.html";
        QTest::newRow("CWE79") << "CWE79" << cwe + ".html";
        QTest::newRow("BID-") << "BID-12345" << bid + "12345";
        QTest::newRow("bid-") << "bid-12345" << bid + "12345";
        QTest::newRow("BID space") << "BID 12345" << bid + "12345";
        QTest::newRow("BID") << "BID12345" << bid + "12345";
        QTest::newRow("MS") << "MS12-020" << ms + "MS12-020";
        QTest::newRow("ms") << "ms12-020" << ms + "ms12-020";
        QTest::newRow("OSVDB") << "OSVDB 1234"
                               << "https://osvdb.org/1234";
        QTest::newRow("osvdb") << "osvdb1234"
                               << "https://osvdb.org/1234";
        // The text after "BID" is kept as it stands, dash included, so the page address ends in
        // "-5".
        QTest::newRow("XBID-5") << "XBID-5" << bid + "-5";
        QTest::newRow("later marker wins")
            << "MS12-020 CVE-2012-0002" << ms + "MS12-020 CVE-2012-0002";
        QTest::newRow("free text") << "https://example.org/advisory/7"
                                   << "https://example.org/advisory/7";
        QTest::newRow("empty") << ""
                               << "";
    }
    void translate()
    {
        QFETCH(QString, id);
        QFETCH(QString, out);
        QCOMPARE(references::translate(id), out);
    }

    // The button translates the identifier field, appends the result as new lines after the box's
    // existing text, and empties the field. The HTML already in the box stays as it is, and the
    // second click appends after the first one's two lines.
    void translateAndAddAppendsLines()
    {
        WorkDir dir;
        Scrivane window;
        auto *refs = widget<QTextEdit>(window, "txtEdtRef");
        auto *id = widget<QLineEdit>(window, "lnEdtLibId");
        auto *press = widget<QPushButton>(window, "btEdtRefLib");
        refs->setPlainText("<a href=\"http://vendor/1\">advisory</a>");
        id->setText("CVE-2012-0002");
        press->click();
        QCOMPARE(id->text(), QString());
        id->setText("BID 5");
        press->click();
        QCOMPARE(refs->toPlainText(),
                 QStringLiteral("<a href=\"http://vendor/1\">advisory</a>\n"
                                "https://cve.mitre.org/cgi-bin/cvename.cgi?name=CVE-2012-0002\n"
                                "https://www.cvedetails.com/cve-details.php?cve_id=CVE-2012-0002\n"
                                "https://www.securityfocus.com/bid/5"));
    }
};

QTEST_MAIN(TestReferences)
#include "tst_references.moc"
