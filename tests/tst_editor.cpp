// Loading an issue into the editor from any of the three tables, and the
// editor's paste and keyword buttons.
#include "app/scrivane.h"
#include "store/database.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;
using namespace editorsupport;

// Each test builds a Scrivane window in its own WorkDir, drives the editor tab through widgets
// found by object name, and checks what ends up in them, so renaming a widget in the form breaks
// these tests.
class TestEditor : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function and data row; failOnWarning turns any warning matching "No
    // matching signal" into a failure, which is the warning Qt prints when an auto-connected on_
    // slot names a signal its widget lacks.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // Each row names one table, and the same row of values is inserted into it and loaded, so one
    // test body covers all three tables.
    void loadsFromEachTable_data()
    {
        QTest::addColumn<QString>("table");
        QTest::newRow("issues") << "issues";
        QTest::newRow("selected") << "selected";
        QTest::newRow("import") << "import";
    }
    void loadsFromEachTable()
    {
        QFETCH(QString, table);
        WorkDir dir;
        createIssueDb();
        Scrivane window;
        // Column 7 holds keywords in issues and hosts elsewhere.
        QStringList row{"Bob's <Login>", "desc <b>bold</b>\nline two", "recomm", "ref", "Medium",
                        "5.3", "AV:N/AC:L", "10.0.0.1\n\n10.0.0.2\n10.0.0.1", "info"};
        // The impact is the last column of each table.
        row.resize(store::columnsOf(table).size());
        // resize trims or pads the nine values to the table's column count, padding with empty
        // strings, so insertRow gets one value per column; the impact then goes into whichever
        // slot is last, overwriting what the nine values had there.
        row.last() = "impact <i>markup</i>\n- a list";
        insertRow(table, row);
        // The scope list is filled and checked before loading so the final checks can show that
        // loading leaves both its text and its check state alone.
        auto *scope = widget<QListWidget>(window, "listEdtScope");
        scope->addItem("10.9.9.9 :443/tcp");
        scope->item(0)->setCheckState(Qt::Checked);

        // The title holds a quote and angle brackets, and the checks below expect it back
        // character for character.
        window.loadIssue(table, "Bob's <Login>");

        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QStringLiteral("Bob's <Login>"));
        // Shown and kept as plain text, markup included.
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(),
                 QStringLiteral("desc <b>bold</b>\nline two"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtImpact")->toPlainText(),
                 QStringLiteral("impact <i>markup</i>\n- a list"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtRecomm")->toPlainText(),
                 QStringLiteral("recomm"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtRef")->toPlainText(), QStringLiteral("ref"));
        QCOMPARE(widget<QComboBox>(window, "cbEdtSeverity")->currentText(),
                 QStringLiteral("Medium"));
        // QCOMPARE on doubles compares fuzzily, so 5.3 read back from the spin box matches the
        // literal.
        QCOMPARE(widget<QDoubleSpinBox>(window, "sbEdtCvssVal")->value(), 5.3);
        QCOMPARE(widget<QLineEdit>(window, "lnEdtCvssString")->text(), QStringLiteral("AV:N/AC:L"));

        auto *affected = widget<QListWidget>(window, "listEdtAffected");
        auto *keywords = widget<QTextEdit>(window, "txtEdtKw");
        // In issues the multi-line text is the keyword field and is kept whole, blank line and
        // repeat included, with no affected hosts; in the other tables the same text becomes the
        // affected list.
        if (table == "issues") {
            QCOMPARE(keywords->toPlainText(), QStringLiteral("10.0.0.1\n\n10.0.0.2\n10.0.0.1"));
            QCOMPARE(affected->count(), 0);
        } else {
            QCOMPARE(keywords->toPlainText(), QString());
            QCOMPARE(itemTexts(affected), QStringList({"10.0.0.1", "10.0.0.2"}));
            QCOMPARE(itemStates(affected), QList<Qt::CheckState>(2, Qt::Checked));
            QVERIFY(affected->item(0)->flags() & Qt::ItemIsUserCheckable);
        }
        // The scope list is never touched by loading.
        QCOMPARE(itemTexts(scope), QStringList{"10.9.9.9 :443/tcp"});
        QCOMPARE(scope->item(0)->checkState(), Qt::Checked);
    }

    // Columns are the stored severity text, the stored score text, the expected combo index and
    // the expected spin-box value; the rows fix the order Critical 0, High 1, Medium 2, Low 3,
    // Info and Information 4, None 5.
    void severityAndScore_data()
    {
        QTest::addColumn<QString>("severity");
        QTest::addColumn<QString>("score");
        QTest::addColumn<int>("index");
        QTest::addColumn<double>("value");
        QTest::newRow("Critical") << "Critical"
                                  << "9.8" << 0 << 9.8;
        QTest::newRow("High") << "High"
                              << "7.5" << 1 << 7.5;
        QTest::newRow("Medium") << "Medium"
                                << "5" << 2 << 5.0;
        QTest::newRow("Low") << "Low"
                             << "2.1" << 3 << 2.1;
        QTest::newRow("Info") << "Info"
                              << "0.1" << 4 << 0.1;
        QTest::newRow("Information") << "Information"
                                     << "1" << 4 << 1.0;
        QTest::newRow("None") << "None"
                              << "10" << 5 << 10.0;
        // Other texts leave the previous severity (High, set below) standing.
        QTest::newRow("lower case") << "high"
                                    << "3" << 1 << 3.0;
        // With "lower case" above, this shows the match is exact and case-sensitive: neither text
        // moves the box off index 1.
        QTest::newRow("unknown") << "Severe"
                                 << "3" << 1 << 3.0;
        // A score above ten is expected to end at 10.0, the top of the spin box's range.
        QTest::newRow("above ten") << "High"
                                   << "12.5" << 1 << 10.0;
        // An empty score and a non-numeric one are both expected to leave 0.1, not 0.
        QTest::newRow("empty score") << "High"
                                     << "" << 1 << 0.1;
        QTest::newRow("text score") << "High"
                                    << "n/a" << 1 << 0.1;
    }
    void severityAndScore()
    {
        QFETCH(QString, severity);
        QFETCH(QString, score);
        QFETCH(int, index);
        QFETCH(double, value);
        WorkDir dir;
        createIssueDb();
        // Only the title, severity and score matter here; the other given fields are empty.
        insertRow("selected", {"Issue", "", "", "", severity, score});
        Scrivane window;
        auto *box = widget<QComboBox>(window, "cbEdtSeverity");
        // Preset to index 1 (High) so rows with an unrecognised severity can show the box was left
        // as it was rather than reset.
        box->setCurrentIndex(1);
        window.loadIssue("selected", "Issue");
        QCOMPARE(box->currentIndex(), index);
        QCOMPARE(widget<QDoubleSpinBox>(window, "sbEdtCvssVal")->value(), value);
    }

    void missingTitleLeavesOnlyTheTitle()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("issues", {"Known", "known text", "", "", "Low", "2", "AV:L", "kw", "known impact"});
        insertRow("issues", {"Twice", "first row"});
        insertRow("issues", {"Twice", "second row"});
        Scrivane window;
        // A full issue is loaded first so that anything the missing title fails to clear stays
        // visible.
        window.loadIssue("issues", "Known");

        // No row has this title: the title field takes the requested text, and the text fields are
        // expected to be emptied.
        window.loadIssue("issues", "Gone");
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QStringLiteral("Gone"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), QString());
        QCOMPARE(widget<QTextEdit>(window, "txtEdtImpact")->toPlainText(), QString());
        QCOMPARE(widget<QTextEdit>(window, "txtEdtKw")->toPlainText(), QString());
        // Clearing leaves the vector and severity as they were.
        QCOMPARE(widget<QLineEdit>(window, "lnEdtCvssString")->text(), QStringLiteral("AV:L"));
        QCOMPARE(widget<QComboBox>(window, "cbEdtSeverity")->currentText(), QStringLiteral("Low"));

        // Two rows share this title, and the first one inserted is the one expected in the editor.
        window.loadIssue("issues", "Twice");
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(),
                 QStringLiteral("first row"));
    }

    // Each row pairs a paste button with the field it fills; their names differ only by a leading
    // "p".
    void pasteReplacesTheField_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::newRow("title") << "plnEdtTitle"
                               << "lnEdtTitle";
        QTest::newRow("description") << "ptxtEdtDesc"
                                     << "txtEdtDesc";
        QTest::newRow("impact") << "ptxtEdtImpact"
                                << "txtEdtImpact";
        QTest::newRow("recommendation") << "ptxtEdtRecomm"
                                        << "txtEdtRecomm";
        QTest::newRow("references") << "ptxtEdtRef"
                                    << "txtEdtRef";
        QTest::newRow("vector") << "plnEdtCvssString"
                                << "lnEdtCvssString";
        QTest::newRow("reference id") << "plnEdtLibId"
                                      << "lnEdtLibId";
        QTest::newRow("search text") << "plnSearchText"
                                     << "lnSearchText";
    }
    void pasteReplacesTheField()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        WorkDir dir;
        Scrivane window;
        // Reads the field as plain text whichever widget type it is; qobject_cast gives null for
        // the wrong type, so the QLineEdit branch is tried first.
        auto text = [&]() {
            QWidget *w = window.findChild<QWidget *>(field);
            if (auto *line = qobject_cast<QLineEdit *>(w))
                return line->text();
            return qobject_cast<QTextEdit *>(w)->toPlainText();
        };
        auto *press = window.findChild<QPushButton *>(button);
        QVERIFY(press);

        // Pasting twice with different clipboard contents shows the field is replaced, not
        // appended to: after "old" and then the markup text, only the second remains, tags kept as
        // text.
        QApplication::clipboard()->setText("old");
        press->click();
        QApplication::clipboard()->setText("<b>pasted</b> text");
        press->click();
        QCOMPARE(text(), QStringLiteral("<b>pasted</b> text"));

        // An empty clipboard is expected to empty the field rather than leave the previous paste.
        QApplication::clipboard()->clear();
        press->click();
        QCOMPARE(text(), QString());
    }

    // The Impact field is laid out as description and recommendation are,
    // between them, and none of the three covers another.
    void impactSitsBetweenDescriptionAndRecommendation()
    {
        WorkDir dir;
        Scrivane window;
        auto *description = widget<QGroupBox>(window, "gbEdtDesc");
        auto *impact = widget<QGroupBox>(window, "gbEdtImpact");
        auto *recommendation = widget<QGroupBox>(window, "gbEdtRecomm");
        QCOMPARE(impact->title(), QStringLiteral("Impact"));
        QCOMPARE(impact->font(), description->font());
        QCOMPARE(impact->styleSheet(), description->styleSheet());
        QCOMPARE(widget<QTextEdit>(window, "txtEdtImpact")->parentWidget(), impact);
        // Strict comparisons of bottom against top mean the three boxes may not even share an edge
        // row, so none overlaps another.
        QVERIFY(description->geometry().bottom() < impact->geometry().top());
        QVERIFY(impact->geometry().bottom() < recommendation->geometry().top());
        QCOMPARE(impact->geometry().left(), description->geometry().left());
        QCOMPARE(impact->geometry().width(), description->geometry().width());
        // Its paste and save buttons beside it, as the others have theirs.
        for (const char *name : {"ptxtEdtImpact", "stxtEdtImpact"}) {
            // Each button must fall within the group's vertical span and lie wholly to its left;
            // the button's name is printed if the first check fails.
            const QRect button = widget<QPushButton>(window, name)->geometry();
            QVERIFY2(button.top() >= impact->geometry().top() &&
                         button.bottom() <= impact->geometry().bottom(),
                     name);
            QVERIFY(button.right() < impact->geometry().left());
        }
        // "Clear All" empties it with the others.
        widget<QTextEdit>(window, "txtEdtImpact")->setPlainText("text");
        // The field is filled first so that an empty result shows Clear All reached it.
        widget<QPushButton>(window, "btEdtClearAll")->click();
        QCOMPARE(widget<QTextEdit>(window, "txtEdtImpact")->toPlainText(), QString());
    }

    void keywordsAreAppendedLineByLine()
    {
        WorkDir dir;
        Scrivane window;
        auto *input = widget<QLineEdit>(window, "lnEdtKwAdd");
        auto *add = widget<QPushButton>(window, "btEdtKwAdd");
        input->setText("tls");
        add->click();
        // The input line is expected to be emptied after each add, ready for the next keyword.
        QCOMPARE(input->text(), QString());
        // Kept as typed even when it looks like markup.
        input->setText("<b>weak</b> cipher");
        add->click();
        // Keywords are joined by single newlines in the order added, with no trailing newline.
        QCOMPARE(widget<QTextEdit>(window, "txtEdtKw")->toPlainText(),
                 QStringLiteral("tls\n<b>weak</b> cipher"));
    }
};

// QTEST_MAIN supplies main() and the application object; the moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
