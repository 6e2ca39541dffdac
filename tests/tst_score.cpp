// The score's spin box and slider follow each other without rounding, and the
// save button writes severity, score and vector to every table of the title.
#include "app/scrivane.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSlider>
#include <QTest>

using namespace testsupport;
using namespace editorsupport;

namespace {

// Builds a fresh window and looks up the score's spin box and slider by object name. Members are
// initialized in declaration order, so window exists before the two lookups run; save presses the
// button that writes the score back.
struct ScoreWindow
{
    Scrivane window;
    QDoubleSpinBox *spin = widget<QDoubleSpinBox>(window, "sbEdtCvssVal");
    QSlider *slider = widget<QSlider>(window, "hsEdtCvssSlider");
    void save() { widget<QPushButton>(window, "ssbCvssval")->click(); }
};

} // namespace

// Each private slot is a Qt Test function: QTEST_MAIN runs them in turn, calls init before each
// one, and a slot ending in _data feeds its rows to the function of the same name.
class TestScore : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so the test fails if a warning matching "No matching
    // signal" is printed while it runs.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    void loadedScoreKeepsItsFraction()
    {
        WorkDir dir;
        createIssueDb();
        ScoreWindow w;
        insertRow("selected", {"Issue", "", "", "", "High", "7.5"});
        // Before any load the slider stands at 4, the whole part of the starting score 4.0.
        QCOMPARE(w.slider->value(), 4);
        w.window.loadIssue("selected", "Issue");
        QCOMPARE(w.spin->value(), 7.5);
        // A score of 7.5 puts the slider at 7, not 8: the slider takes the whole part rather than
        // rounding, and the spin box keeps the fraction.
        QCOMPARE(w.slider->value(), 7);
        w.save();
        // Saving must store "7.5", so the slider's 7 never feeds back into the score.
        QCOMPARE(columnOf("selected", "cvssval", "Issue"), QStringList{"7.5"});
    }

    void typingKeepsTheFraction()
    {
        WorkDir dir;
        ScoreWindow w;
        QCOMPARE(w.slider->value(), 4);
        w.spin->setFocus();
        w.spin->selectAll();
        // selectAll before typing makes "7" replace the starting 4.0 instead of joining it.
        QTest::keyClicks(w.spin, "7");
        QCOMPARE(w.spin->value(), 7.0);
        QCOMPARE(w.slider->value(), 7);
        // The decimal point comes from the spin box's own locale, so the keystrokes stay valid
        // where the separator is a comma; both 7 and 7.5 leave the slider at 7.
        QTest::keyClicks(w.spin, QString(w.spin->locale().decimalPoint()) + "5");
        QCOMPARE(w.spin->value(), 7.5);
        QCOMPARE(w.slider->value(), 7);
    }

    // Stepping adds 0.1 at a time; the slider follows the score the box
    // shows, up and down across whole numbers.
    void steppingMovesTheSlider()
    {
        WorkDir dir;
        ScoreWindow w;
        QCOMPARE(w.spin->value(), 4.0);
        // Each round steps ten times by 0.1, so 4.0 becomes 5.0, then 6.0, up to 10.0. The text
        // check pins the shown score to exactly one decimal, and the slider must reach the new
        // whole number.
        for (int whole = 5; whole <= 10; ++whole) {
            for (int i = 0; i < 10; ++i)
                w.spin->stepUp();
            QCOMPARE(w.spin->text(), QString::number(whole) + w.spin->locale().decimalPoint() + "0");
            QCOMPARE(w.slider->value(), whole);
        }
        // Moving the slider to 2 sets the score to 2.0. Ten steps down give 1.0 and slider 1; one
        // more gives 0.9 and slider 0.
        w.slider->setValue(2);
        for (int i = 0; i < 10; ++i)
            w.spin->stepDown();
        QCOMPARE(w.slider->value(), 1);
        w.spin->stepDown();
        QCOMPARE(w.slider->value(), 0);
    }

    void sliderMovesTheScore()
    {
        WorkDir dir;
        createIssueDb();
        insertRow("issues", {"Issue"});
        ScoreWindow w;
        // The title decides which row the save writes to, here the "Issue" row in issues.
        widget<QLineEdit>(w.window, "lnEdtTitle")->setText("Issue");
        w.slider->setValue(9);
        QCOMPARE(w.spin->value(), 9.0);
        w.slider->setValue(0);
        // Slider 0 yields a score of 0.1, not 0.0, and the slider stays at 0 since the whole part
        // of 0.1 is 0.
        QCOMPARE(w.spin->value(), 0.1);
        QCOMPARE(w.slider->value(), 0);
        w.save();
        QCOMPARE(columnOf("issues", "cvssval", "Issue"), QStringList{"0.1"});
    }

    void writeBackFollowsTheMask_data()
    {
        QTest::addColumn<QStringList>("tables");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("stored");
        // Each row gives the tables holding the title, the score set and the text expected in
        // cvssval. 10.0 is stored as "10" and 0.1 as "0.1", with no trailing ".0"; in "none" no
        // table holds the title, so no row is expected anywhere.
        QTest::newRow("selected") << QStringList{"selected"} << 10.0 << "10";
        QTest::newRow("import") << QStringList{"import"} << 7.0 << "7";
        QTest::newRow("selected and issues") << QStringList{"selected", "issues"} << 2.0 << "2";
        QTest::newRow("all three") << QStringList{"selected", "import", "issues"} << 0.1 << "0.1";
        QTest::newRow("none") << QStringList() << 5.0 << "";
    }
    void writeBackFollowsTheMask()
    {
        QFETCH(QStringList, tables);
        QFETCH(double, score);
        QFETCH(QString, stored);
        WorkDir dir;
        createIssueDb();
        ScoreWindow w;
        // Every table gets an "Issue 2" row, and gets the "Issue" row only where the data row
        // lists it. This lets the checks below show that the save touches just the matching title.
        for (const QString &table :
             {QStringLiteral("selected"), QStringLiteral("import"), QStringLiteral("issues")}) {
            if (tables.contains(table))
                insertRow(table, {"Issue", "", "", "", "Low", "1", "old"});
            insertRow(table, {"Issue 2", "", "", "", "Low", "1", "old"});
        }
        widget<QLineEdit>(w.window, "lnEdtTitle")->setText("Issue");
        // Severity and score are never reconciled.
        widget<QComboBox>(w.window, "cbEdtSeverity")->setCurrentIndex(0);
        w.spin->setValue(score);
        widget<QLineEdit>(w.window, "lnEdtCvssString")->setText("AV:N");
        w.save();

        for (const QString &table :
             {QStringLiteral("selected"), QStringLiteral("import"), QStringLiteral("issues")}) {
            const auto rows = queryRows(
                "issues.db", "SELECT severity, cvssval, cvssstr FROM " + table + " WHERE title = ?",
                {"Issue"});
            // Severity index 0 is stored as "Critical" alongside the score and vector. A table
            // without the title must gain no row from the save.
            QCOMPARE(rows, tables.contains(table)
                               ? QList<QStringList>({{"Critical", stored, "AV:N"}})
                               : QList<QStringList>());
            // The score 1 of "Issue 2" stays, whatever was saved.
            QCOMPARE(columnOf(table, "cvssval", "Issue 2"), QStringList{"1"});
        }
    }
};

QTEST_MAIN(TestScore)
#include "tst_score.moc"
