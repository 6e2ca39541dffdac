// makelibrary: the CWE catalogue turned into the reference Library, and the
// library.db built from the real catalogue.
#include "app/scrivane.h"
#include "support/testsupport.h"
#include "tools/makelibrary/cwecatalogue.h"

#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextEdit>
#include <QXmlStreamReader>

using namespace testsupport;

namespace {

// Two weaknesses and a category, in the catalogue's own form.
QByteArray smallCatalogue()
{
    // The fixture's path is fixed at build time from the source directory, and its text is handed
    // on as UTF-8 bytes for the buffer-based reader below.
    return readFile(QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/cwe-small.xml")).toUtf8();
}

// Runs cwe::readCatalogue over bytes held in memory, so no test needs a catalogue file on disk;
// error, when a pointer is given, receives the reader's message.
QList<cwe::Entry> read(const QByteArray &xml, QString *error = nullptr)
{
    QBuffer buffer;
    buffer.setData(xml);
    // A QBuffer is not open after setData alone, and the reader needs a device opened for reading.
    buffer.open(QIODevice::ReadOnly);
    return cwe::readCatalogue(&buffer, error);
}

// Lets QTextDocument parse the entry's HTML and returns only the visible text, with entities
// turned back into characters. That is why later checks can look for a literal '&' or '<b>'.
QString plain(const QString &html)
{
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

} // namespace

class TestMakeLibrary : public QObject
{
    Q_OBJECT

private slots:
    // Runs before each test. Any warning matching the pattern, such as the one Qt prints when an
    // auto-connected slot name finds no signal, fails the test instead of only being printed.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // The fixture also holds a category, yet only the two weaknesses come back, in file order.
    // Each has a title of the form 'CWE-<id>: <name>' and a reference URL built from the same id.
    void oneEntryPerWeakness()
    {
        const QList<cwe::Entry> entries = read(smallCatalogue());
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries.at(0).title,
                 QStringLiteral("CWE-89: SQL Command Built From Input ('SQL Injection')"));
        QCOMPARE(entries.at(0).refurl, QStringLiteral("https://cwe.mitre.org/data/definitions/89.html"));
        QCOMPARE(entries.at(1).title, QStringLiteral("CWE-1004: Sensitive Cookie Without 'HttpOnly' Flag"));
        QCOMPARE(entries.at(1).refurl,
                 QStringLiteral("https://cwe.mitre.org/data/definitions/1004.html"));
    }

    void textIsReadableRichText()
    {
        const QList<cwe::Entry> entries = read(smallCatalogue());
        const QString html = entries.at(0).text;
        // mightBeRichText is Qt's own guess at whether a string is markup. The entry text has to
        // pass it so that auto-detecting Qt text widgets render it as HTML.
        QVERIFY(Qt::mightBeRichText(html));
        QVERIFY2(!html.contains("<img"), qPrintable(html));

        // Checks are made on the plain text, so they do not depend on the exact tags the writer
        // chose.
        const QString text = plain(html);
        const QStringList inOrder{"Description",
                                  "The product builds an SQL command from input & sends it.",
                                  "Extended Description",
                                  "First paragraph.",
                                  "one point",
                                  "Common Consequences",
                                  "Scope: Confidentiality, Integrity",
                                  "Impact: Read Application Data",
                                  "Data leaks out.",
                                  "Potential Mitigations",
                                  "Phase: Implementation",
                                  "Strategy: Parameterization",
                                  "Bind every value.",
                                  "Effectiveness: High"};
        // Each piece is searched for from just past the previous match, so the pieces must appear
        // in this order and may not overlap. A missing or reordered piece fails with the whole
        // plain text printed.
        qsizetype at = 0;
        for (const QString &piece : inOrder) {
            const qsizetype found = text.indexOf(piece, at);
            QVERIFY2(found >= 0, qPrintable(piece + " missing or out of order in:\n" + text));
            at = found + piece.size();
        }
        // The fixture's example prose must not reach the entry text.
        QVERIFY(!text.contains("Example prose"));

        // Markup-like characters of the catalogue stay text; absent sections are left out.
        const QString cookie = plain(entries.at(1).text);
        // The brackets are escaped in the HTML, so after conversion the tag survives as visible
        // characters rather than as bold markup.
        QVERIFY2(cookie.contains("A cookie <b>tag</b> stays text."), qPrintable(cookie));
        QVERIFY(!cookie.contains("Consequences"));
        QVERIFY(!cookie.contains("Mitigations"));
    }

    void malformedCatalogueIsAnError()
    {
        QString error;
        // The fixture is cut just before its first closing Weakness tag, which leaves unfinished
        // XML. The reader then returns no entries at all, not the part it had read, and sets the
        // error.
        QVERIFY(read(smallCatalogue().left(smallCatalogue().indexOf("</Weakness>")), &error).isEmpty());
        QVERIFY(!error.isEmpty());
    }

    void writeLibraryReplacesFile()
    {
        WorkDir dir;
        writeFile("library.db", "not a database");
        QString error;
        // A file named library.db that is not a database must be replaced, not opened. Afterwards
        // the table holds exactly the two entries, in catalogue order.
        QVERIFY2(cwe::writeLibrary("library.db", read(smallCatalogue()), &error), qPrintable(error));
        QCOMPARE(queryRows("library.db", "SELECT title, refurl FROM issues"),
                 (QList<QStringList>{
                     {"CWE-89: SQL Command Built From Input ('SQL Injection')",
                      "https://cwe.mitre.org/data/definitions/89.html"},
                     {"CWE-1004: Sensitive Cookie Without 'HttpOnly' Flag",
                      "https://cwe.mitre.org/data/definitions/1004.html"}}));
        // No library.db.part file may remain beside the finished database.
        QVERIFY(!QFile::exists("library.db.part"));
    }

    // The library.db that the start command puts into the working directory.
    void builtLibraryHoldsEveryWeakness()
    {
        // Both paths are fixed at build time. Without the built database or a readable catalogue,
        // the test is skipped rather than failed.
        const QString built = QStringLiteral(TESSIVAR_LIBRARY_DB);
        QFile catalogue(QStringLiteral(TESSIVAR_CWE_CATALOGUE));
        if (!QFile::exists(built) || !catalogue.open(QIODevice::ReadOnly))
            QSKIP("library.db not built (cmake --build build --target library)");

        // Collects the ID attribute of each Weakness start element straight from the catalogue
        // with a stream reader. This gives a count that does not depend on cwe::readCatalogue.
        QSet<QString> ids;
        QXmlStreamReader xml(&catalogue);
        while (!xml.atEnd()) {
            if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"Weakness")
                ids << xml.attributes().value("ID").toString();
        }
        QVERIFY(!xml.hasError());
        // The lower bound catches a catalogue that parsed without error but yielded few
        // weaknesses.
        QVERIFY(ids.size() > 900);

        QSet<QString> titled;
        // A title must be 'CWE-', digits, a colon and a space, then a non-space character; the
        // digits are the id. For example, 'CWE-89: SQL ...' captures '89'.
        const QRegularExpression title("^CWE-(\\d+): \\S");
        const QList<QStringList> rows = queryRows(built, "SELECT title, text, refurl FROM issues");
        for (const QStringList &row : rows) {
            const QRegularExpressionMatch match = title.match(row.at(0));
            QVERIFY2(match.hasMatch(), qPrintable(row.at(0)));
            const QString id = match.captured(1);
            titled << id;
            // Each row's text must still hold visible words once its HTML is stripped.
            QVERIFY2(!plain(row.at(1)).trimmed().isEmpty(), qPrintable(row.at(0)));
            QCOMPARE(row.at(2), "https://cwe.mitre.org/data/definitions/" + id + ".html");
        }
        // Equal row and id counts, together with equal id sets, mean each weakness has exactly one
        // row, with none extra or repeated.
        QCOMPARE(rows.size(), ids.size());
        QCOMPARE(titled, ids);

        WorkDir dir;
        // The built database is copied into a fresh working directory, where the window looks for
        // library.db.
        QVERIFY(QFile::copy(built, "library.db"));
        Scrivane window;
        window.findChild<QRadioButton *>("rbSearchLibrary")->setChecked(true);
        window.findChild<QLineEdit *>("lnSearchText")->setText("SQL Injection");
        window.findChild<QPushButton *>("btSearchMain")->click();

        auto *box = window.findChild<QComboBox *>("listLibIssue");
        // Matching on 'CWE-89: ', with its colon and space, keeps titles such as CWE-890 from
        // matching.
        const int row = box->findText("CWE-89: ", Qt::MatchStartsWith);
        QVERIFY2(row >= 0, "CWE-89 not found");
        QVERIFY(box->itemText(row).contains("('SQL Injection')"));
        box->setCurrentIndex(row);
        QVERIFY(window.findChild<QTextBrowser *>("txtLibIssue")->toPlainText().contains("SQL"));
        // Adding the selected entry to the references puts its URL, and nothing else, into the
        // reference editor.
        window.findChild<QPushButton *>("btLibAdd2IRef")->click();
        QCOMPARE(window.findChild<QTextEdit *>("txtEdtRef")->toPlainText().trimmed(),
                 QStringLiteral("https://cwe.mitre.org/data/definitions/89.html"));
    }
};

QTEST_MAIN(TestMakeLibrary)
#include "tst_makelibrary.moc"
