// Scanner text in the reports a browser or the printer renders (HTML report,
// PDF report, Viewer): every field reads as text, nothing in it becomes an
// element, an attribute or a link but a plain web address in the references.
#include "app/scrivane.h"
#include "app/viewer.h"
#include "report/reportdata.h"
#include "report/classic/html.h"
#include "report/classic/pdf.h"
#include "support/exportsupport.h"
#include "support/importsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace testsupport;
using namespace report;
using namespace report::classic;

namespace {

// Text that tries to become markup in every way a scan file can.
const QString kCrafted = QStringLiteral(
    "<script>alert(\"x\")</script> <img src=x onerror=alert(1)> "
    "<a href=\"javascript:alert(2)\">go</a> \" onmouseover=\"alert(3) &amp; done");

// The same text with nothing in it that could be markup.
const QString kHarmless = QStringLiteral("plain words");

// The names of the elements of an HTML text, in order. In escaped output every
// "<" opens one of the report's own elements.
QStringList elementsOf(const QString &html)
{
    QStringList names;
    static const QRegularExpression tag(QStringLiteral("<\\s*/?\\s*([A-Za-z][A-Za-z0-9-]*)"));
    for (const QRegularExpressionMatch &match : tag.globalMatch(html))
        names << match.captured(1).toLower();
    return names;
}

// Attributes of the form on...= anywhere inside a tag.
bool hasEventAttribute(const QString &html)
{
    static const QRegularExpression event(QStringLiteral("<[^<>]*\\son[a-z]+\\s*="),
                                          QRegularExpression::CaseInsensitiveOption);
    return event.match(html).hasMatch();
}

QString collapsed(QString text)
{
    return text.replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// What a reader sees of rich text.
QString shownText(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return collapsed(document.toPlainText().replace(QChar::Nbsp, QLatin1Char(' ')));
}

struct Outputs
{
    QString html;
    QString pdf; // empty when pdftotext is missing
    QString viewer;
};

// The one row with `text` in `field` (the client name and the scope entry
// count as fields too), through the three renderers.
Outputs render(const QString &field, const QString &text)
{
    store::Issue row{QStringLiteral("T"),    QStringLiteral("d _client_"), QStringLiteral("r"),
                     QString(),             QStringLiteral("Low"),        QStringLiteral("2.0"),
                     QStringLiteral("AV:N"), QStringLiteral("10.0.0.1"),  QString(),
                     QStringLiteral("i")};
    ReportData data;
    data.sessionId = exportsupport::kSessionId;
    data.clientName = exportsupport::kClient;
    data.scope = QStringLiteral("10.0.0.1\n");
    QString title = row.title;
    if (field == u"title")
        title = row.title = text;
    else if (field == u"description")
        row.description = text;
    else if (field == u"recommendation")
        row.recommendation = text;
    else if (field == u"references")
        row.references = text;
    else if (field == u"severity")
        row.severity = text;
    else if (field == u"score")
        row.score = text;
    else if (field == u"vector")
        row.vector = text;
    else if (field == u"hosts")
        row.hosts = text;
    else if (field == u"additional")
        row.additionalInfo = text;
    else if (field == u"impact")
        row.impact = text;
    else if (field == u"scope")
        data.scope = QStringLiteral("10.0.0.1\n") + text + QLatin1Char('\n');
    else if (field == u"client")
        data.clientName = text;
    else if (field == u"session")
        data.sessionId = text;
    data.titles = {{title, {row}}};

    Outputs out;
    out.html = htmlReport(data, std::nullopt);
    out.viewer = viewer::renderRow({row.title, row.description, row.recommendation, row.references,
                                    row.severity, row.score, row.vector, row.hosts,
                                    row.additionalInfo, row.impact},
                                   data.clientName);
    if (!QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("r.pdf"));
        QString error;
        if (!writePdf(data, file, &error))
            return out;
        QProcess reader;
        reader.start(QStringLiteral("pdftotext"), {file, QStringLiteral("-")});
        reader.waitForFinished(30000);
        out.pdf = collapsed(QString::fromUtf8(reader.readAllStandardOutput())
                                .normalized(QString::NormalizationForm_KC));
    }
    return out;
}

// Serves what a browser made of a file: the document as --dump-dom prints it.
QString browserDom(const QString &chromium, const QString &file)
{
    QTemporaryDir profile;
    QProcess browser;
    browser.start(chromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                             "--no-first-run", "--disable-background-networking",
                             "--disable-component-update", "--disable-sync",
                             "--user-data-dir=" + profile.path(), "--dump-dom",
                             QUrl::fromLocalFile(file).toString()});
    if (!browser.waitForFinished(120000)) {
        browser.kill();
        browser.waitForFinished();
        return QString();
    }
    return QString::fromUtf8(browser.readAllStandardOutput());
}

} // namespace

class TestReportEscaping : public QObject
{
    Q_OBJECT

private slots:
    void fieldsReadAsText_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("inHtml");   // the HTML report prints the text
        QTest::addColumn<bool>("inViewer"); // the Viewer shows the field at all
        QTest::addColumn<bool>("inPdf");    // the original layout's PDF prints it
        QTest::newRow("title") << "title" << true << true << true;
        QTest::newRow("description") << "description" << true << true << true;
        QTest::newRow("recommendation") << "recommendation" << true << true << true;
        QTest::newRow("references") << "references" << true << true << true;
        QTest::newRow("severity") << "severity" << true << true << true;
        // The HTML report prints the score as a number.
        QTest::newRow("score") << "score" << false << true << true;
        QTest::newRow("vector") << "vector" << true << false << true;
        QTest::newRow("hosts") << "hosts" << true << true << true;
        QTest::newRow("additional information") << "additional" << true << true << true;
        QTest::newRow("scope entry") << "scope" << true << false << true;
        QTest::newRow("client name") << "client" << true << true << true;
        // session.id is a file of the working folder like any other.
        QTest::newRow("session id") << "session" << true << false << true;
        // Only the Viewer (and the client report) show the impact.
        QTest::newRow("impact") << "impact" << false << true << false;
    }
    void fieldsReadAsText()
    {
        QFETCH(QString, field);
        QFETCH(bool, inHtml);
        QFETCH(bool, inViewer);
        QFETCH(bool, inPdf);
        const Outputs crafted = render(field, kCrafted);
        const Outputs harmless = render(field, kHarmless);

        // The crafted text adds no element and no event attribute: the
        // markup is exactly that of the harmless text.
        QCOMPARE(elementsOf(crafted.html), elementsOf(harmless.html));
        QCOMPARE(elementsOf(crafted.viewer), elementsOf(harmless.viewer));
        QVERIFY(!hasEventAttribute(crafted.html));
        QVERIFY(!hasEventAttribute(crafted.viewer));
        QVERIFY(!crafted.html.contains(QLatin1String("javascript:alert(2)\">")));

        // A reader sees the text as written, "&amp;" included.
        if (inHtml)
            QVERIFY2(shownText(crafted.html).contains(kCrafted), qPrintable(crafted.html));
        if (inViewer)
            QVERIFY2(shownText(crafted.viewer).contains(kCrafted), qPrintable(crafted.viewer));
        if (crafted.pdf.isEmpty())
            QSKIP("pdftotext is not installed: the PDF is not read back");
        QCOMPARE(crafted.pdf.contains(kCrafted), inPdf);
    }

    void onlyWebAddressesBecomeLinks_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("html");
        QTest::newRow("https") << "https://example.org/a?b=1&c=2"
                               << "<a href=\"https://example.org/a?b=1&amp;c=2\">"
                                  "https://example.org/a?b=1&amp;c=2</a>";
        QTest::newRow("http, capitals") << "HTTP://example.org/"
                                        << "<a href=\"HTTP://example.org/\">HTTP://example.org/</a>";
        QTest::newRow("quote cannot leave the attribute")
            << "https://x.example/\"onmouseover=\"alert(1)"
            << "<a href=\"https://x.example/&quot;onmouseover=&quot;alert(1)\">"
               "https://x.example/&quot;onmouseover=&quot;alert(1)</a>";
        QTest::newRow("javascript") << "javascript:alert(1)//https://x"
                                    << "javascript:alert(1)//https://x";
        QTest::newRow("data") << "data:text/html,<script>1</script>"
                              << "data:text/html,&lt;script&gt;1&lt;/script&gt;";
        QTest::newRow("file") << "file:///etc/passwd"
                              << "file:///etc/passwd";
        QTest::newRow("white space inside") << "https://a.example/ x"
                                            << "https://a.example/ x";
        QTest::newRow("text before") << "see https://a.example/"
                                     << "see https://a.example/";
        QTest::newRow("scheme alone") << "https://"
                                      << "https://";
        QTest::newRow("stored anchor") << "<a href=\"https://a/\">a</a>"
                                       << "&lt;a href=&quot;https://a/&quot;&gt;a&lt;/a&gt;";
    }
    void onlyWebAddressesBecomeLinks()
    {
        QFETCH(QString, line);
        QFETCH(QString, html);
        // Lines are taken one by one, empty ones included.
        QCOMPARE(referenceLinks("CVE-1\n" + line + "\n", "<BR/>"), "CVE-1<BR/>" + html + "<BR/>");
    }

    // The PDF's document never reaches outside the report, even for markup
    // that escaping would already have kept out.
    void pdfDocumentLoadsNothingFromOutside()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("secret.png"));
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QVERIFY(image.save(path));
        const QUrl url = QUrl::fromLocalFile(path);
        const QString html = "<img src=\"" + url.toString() + "\">";

        QTextDocument plain;
        plain.setHtml(html);
        QVERIFY(!plain.resource(QTextDocument::ImageResource, url).isNull()); // the fault shown

        OfflineDocument offline;
        offline.setHtml(html);
        QVERIFY(offline.resource(QTextDocument::ImageResource, url).isNull());
        QVERIFY(offline.resource(QTextDocument::StyleSheetResource, url).isNull());
    }

    // A Nessus plugin whose texts carry markup, imported, committed and
    // exported through the window, then opened by a real browser.
    void craftedScanThroughTheBrowser()
    {
        WorkDir dir;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "ignoreUrl");
        writeFile("rhtml.hd", readFile(QStringLiteral(TESSIVAR_SOURCE_DIR "/resources/rhtml.hd"))
                                  .toUtf8());
        Scrivane window;
        importsupport::parseWith(
            window, "rbImportNessus",
            QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/escaping/script-in-see-also.nessus"));
        widget<QAbstractButton>(window, "btImportMain")->click();
        const QString title = QStringLiteral("Banner <img src=x onerror=alert(\"title\")>");
        auto *list = widget<QListWidget>(window, "listExportIssue");
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), title);

        auto *html = widget<QAbstractButton>(window, "rbExportHtml");
        html->setChecked(true);
        widget<QLineEdit>(window, "lnExportFile")->setText(dir.filePath("report.html"));
        widget<QAbstractButton>(window, "btExportMain")->click();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        const QString report = readFile(dir.filePath("report.html"));
        QVERIFY2(report.contains(QLatin1String("Report Session")), qPrintable(report));
        QVERIFY(!report.contains(QLatin1String("<script"), Qt::CaseInsensitive));
        QVERIFY(!hasEventAttribute(report));
        QVERIFY(report.contains(
            QLatin1String("<a href=\"https://www.example.com/advisory\">")));

        const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
        if (chromium.isEmpty())
            QSKIP("chromium is not installed: the report is not opened in a browser");
        const QString dom = browserDom(chromium, dir.filePath("report.html"));
        QVERIFY2(dom.contains(QLatin1String("Report Session")), qPrintable(dom));

        // Only the report's own kinds of element, links only to web addresses.
        const QStringList own{"html", "head", "meta", "title", "style", "body", "div", "h1",
                              "h2",   "table", "thead", "tbody", "tr", "th", "td", "center",
                              "b",    "i",    "br",   "a"};
        for (const QString &name : elementsOf(dom))
            QVERIFY2(own.contains(name), qPrintable(name + " in:\n" + dom));
        QVERIFY(!hasEventAttribute(dom));
        static const QRegularExpression href(QStringLiteral("<a [^>]*href=\"([^\"]*)\""));
        for (const QRegularExpressionMatch &match : href.globalMatch(dom))
            QVERIFY2(match.captured(1).startsWith(QLatin1String("https://")),
                     qPrintable(match.captured(1)));

        // The crafted texts are in the document as text.
        for (const QString &text :
             {QStringLiteral("&lt;script&gt;alert(\"see_also\")&lt;/script&gt;"),
              QStringLiteral("Banner &lt;img src=x onerror=alert(\"title\")&gt;"),
              QStringLiteral("&lt;b onclick=\"alert('risk')\"&gt;High"),
              QStringLiteral("AV:N/&lt;iframe src=\"https://tracker.example/\"&gt;"),
              QStringLiteral("&lt;img src=\"https://tracker.example/pixel.png\"&gt;"),
              QStringLiteral("&lt;/td&gt;&lt;/tr&gt;&lt;/table&gt;&lt;h1&gt;broken")})
            QVERIFY2(dom.contains(text), qPrintable(text + " not in:\n" + dom));
    }

public slots:
    void ignoreUrl(const QUrl &) {}
};

QTEST_MAIN(TestReportEscaping)
#include "tst_reportescaping.moc"
