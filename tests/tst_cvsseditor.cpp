// Beside the CVSS String field the editor shows what the vector gives; the
// calculator writes vector, score and severity back. Nothing is changed or
// refused on the user's behalf.
#include "app/scrivane.h"
#include "support/editorsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace testsupport;
using namespace editorsupport;

namespace {

// Members are initialised in declaration order, so window exists before the widget lookups that
// follow it run. Moving window below them would search an unconstructed object.
struct CvssWindow
{
    Scrivane window;
    QLineEdit *vector = widget<QLineEdit>(window, "lnEdtCvssString");
    QDoubleSpinBox *score = widget<QDoubleSpinBox>(window, "sbEdtCvssVal");
    QComboBox *severity = widget<QComboBox>(window, "cbEdtSeverity");
    QLabel *info = widget<QLabel>(window, "lbEdtCvssInfo");
    // The editor keeps its verdict in the dynamic property cvssState: "agrees", "differs",
    // "invalid", or empty with no vector.
    QString state() const { return vector->property("cvssState").toString(); }
};

// QVERIFY2 in a void helper records the failure and returns only from this helper. The caller goes
// on running.
void click(QWidget *dialog, const QString &name)
{
    auto *button = dialog->findChild<QAbstractButton *>(name);
    QVERIFY2(button, qPrintable(name));
    button->click();
}

} // namespace

class TestCvssEditor : public QObject
{
    Q_OBJECT

private slots:
    // Every test fails on Qt's "No matching signal" warning. Qt issues it when an auto-connected
    // slot names a widget or signal that does not exist.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // In the "differs" row the 2.0 vector gives 7.5 against a typed 5.0. The empty row expects no
    // state, label or tooltip at all.
    void marks_data()
    {
        QTest::addColumn<QString>("vector");
        QTest::addColumn<double>("score");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("info");
        QTest::addColumn<QString>("tip");
        QTest::newRow("agrees")
            << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H" << 9.8 << "agrees"
            << "CVSS 3.1: 9.8 Critical\nagrees with the score"
            << "The CVSS 3.1 vector gives 9.8 (Critical), as the Numeric Score says.";
        QTest::newRow("differs")
            << "CVSS2#AV:N/AC:L/Au:N/C:P/I:P/A:P" << 5.0 << "differs"
            << "CVSS 2.0: 7.5 High\ndiffers from the score"
            << "The CVSS 2.0 vector gives 7.5 (High); the Numeric Score is 5.0.";
        QTest::newRow("invalid") << "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H/AV:N" << 9.8
                                 << "invalid"
                                 << "Invalid vector"
                                 << "Invalid CVSS vector: metric AV given twice";
        QTest::newRow("empty") << "" << 4.0 << ""
                               << ""
                               << "";
    }

    // Typing a vector or a score updates the marks; the field keeps what was
    // typed and an invalid vector is still saved.
    void marks()
    {
        QFETCH(QString, vector);
        QFETCH(double, score);
        QFETCH(QString, state);
        QFETCH(QString, info);
        QFETCH(QString, tip);
        WorkDir dir;
        createIssueDb();
        insertRow("selected", {"Issue", "", "", "", "High", "4"});
        CvssWindow w;
        w.window.loadIssue("selected", "Issue");
        // Clearing must itself remove the marks of the invalid text. Otherwise the "empty" row
        // would still show them.
        w.vector->setText("CVSS:3.1/AV:N"); // a mark that must go again
        w.vector->clear();
        // keyClicks types character by character, so the editor reacts as it does to a user, not
        // to a single setText.
        QTest::keyClicks(w.vector, vector);
        // The score is set after the vector, so the verdict must follow changes to either field.
        w.score->setValue(score);
        QCOMPARE(w.state(), state);
        QCOMPARE(w.info->text(), info);
        QCOMPARE(w.vector->toolTip(), tip);
        // Only an invalid vector colours the field's background.
        QCOMPARE(w.vector->styleSheet().contains("background"), state == "invalid");
        QCOMPARE(w.vector->text(), vector);

        // Saving stores the field text exactly as typed, even a vector that failed to parse.
        widget<QPushButton>(w.window, "ssbCvssval")->click();
        QCOMPARE(columnOf("selected", "cvssstr", "Issue"), QStringList{vector});
    }

    // A stored score that disagrees with its vector is shown as such; loading
    // changes neither the fields nor the database.
    void loadingShowsDisagreement()
    {
        WorkDir dir;
        createIssueDb();
        const QString vector = "CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H";
        // The stored score 5.5 disagrees with the 9.8 that this vector gives.
        insertRow("issues", {"Issue", "", "", "", "Medium", "5.5", vector});
        CvssWindow w;
        w.window.loadIssue("issues", "Issue");
        QCOMPARE(w.state(), QString("differs"));
        QCOMPARE(w.score->value(), 5.5);
        QCOMPARE(w.severity->currentText(), QString("Medium"));
        QCOMPARE(w.vector->text(), vector);
        // Loading alone must not write the computed score back into the stored row.
        QCOMPARE(columnOf("issues", "cvssval", "Issue"), QStringList{"5.5"});
    }

    // The dialog starts from the field's vector; clicking choices updates the
    // score and text live; OK writes vector, score and severity.
    void calculatorWritesBack()
    {
        WorkDir dir;
        CvssWindow w;
        w.vector->setText("CVSS:3.1/AV:N/AC:L/PR:N/UI:N/S:U/C:H/I:H/A:H");
        w.score->setValue(9.8);
        QString before, after, version;
        // The callback must be registered before the click, because the dialog runs modally and
        // the click returns only after the dialog closes.
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            QVERIFY(dialog);
            before = dialog->findChild<QLabel *>("lbCalcScore")->text();
            click(dialog, "btS_C");
            click(dialog, "btPR_L");
            // E:P multiplies the 9.9 of the changed scope with PR:L by 0.94.
            click(dialog, "btE_P"); // temporal metric: the temporal score counts
            after = dialog->findChild<QLabel *>("lbCalcScore")->text();
            version = dialog->findChild<QComboBox *>("cbCalcVersion")->currentText();
            dialog->accept();
        });
        // The dialog opens here, and the callback above runs while it is open.
        widget<QPushButton>(w.window, "btEdtCvssCalc")->click();
        QCOMPARE(before, QString("9.8 Critical"));
        QCOMPARE(version, QString("CVSS 3.1"));
        QCOMPARE(after, QString("9.4 Critical")); // 9.9 x 0.94, rounded up
        QCOMPARE(w.vector->text(), QString("CVSS:3.1/AV:N/AC:L/PR:L/UI:N/S:C/C:H/I:H/A:H/E:P"));
        QCOMPARE(w.score->value(), 9.4);
        // The severity is derived from the written score: 9.4 is Critical.
        QCOMPARE(w.severity->currentText(), QString("Critical"));
        // The written 9.4 equals the most specific score of the written vector, so the verdict
        // becomes "agrees".
        QCOMPARE(w.state(), QString("agrees"));
    }

    // Switching to 4.0 keeps the shared metrics and shows the 4.0 groups;
    // Cancel leaves the editor as it was.
    void calculatorVersionsAndCancel()
    {
        WorkDir dir;
        CvssWindow w;
        // Text that does not parse leaves the dialog at its default version, 3.1, as checked
        // below.
        w.vector->setText("not a vector");
        w.score->setValue(3.3);
        w.severity->setCurrentText("Low");
        QString text, score;
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QDialog *>(modal);
            QVERIFY(dialog);
            auto *version = dialog->findChild<QComboBox *>("cbCalcVersion");
            QCOMPARE(version->currentText(), QString("CVSS 3.1"));
            click(dialog, "btAV_P");
            version->setCurrentText("CVSS 4.0");
            // The AV:P choice made under 3.1 survives the switch to 4.0, because AV is shared.
            QVERIFY(dialog->findChild<QAbstractButton *>("btAV_P")->isChecked());
            // The MSI_S button exists only once the 4.0 groups are built.
            QVERIFY(dialog->findChild<QAbstractButton *>("btMSI_S"));
            // The choices left untouched (AC, AT, PR, UI) keep the defaults that appear in the
            // expected text.
            click(dialog, "btAV_N");
            click(dialog, "btVC_H");
            click(dialog, "btVI_H");
            click(dialog, "btVA_H");
            click(dialog, "btSC_N");
            click(dialog, "btSI_N");
            click(dialog, "btSA_N");
            text = dialog->findChild<QLineEdit *>("lnCalcVector")->text();
            score = dialog->findChild<QLabel *>("lbCalcScore")->text();
            // Rejecting must leave all three editor fields as they were before the dialog.
            dialog->reject();
        });
        widget<QPushButton>(w.window, "btEdtCvssCalc")->click();
        QCOMPARE(text, QString("CVSS:4.0/AV:N/AC:L/AT:N/PR:N/UI:N/VC:H/VI:H/VA:H/SC:N/SI:N/SA:N"));
        QCOMPARE(score, QString("9.3 Critical"));
        QCOMPARE(w.vector->text(), QString("not a vector"));
        QCOMPARE(w.score->value(), 3.3);
        QCOMPARE(w.severity->currentText(), QString("Low"));
    }
};

// QTEST_MAIN creates a QApplication, which the window and its widgets need.
QTEST_MAIN(TestCvssEditor)
#include "tst_cvsseditor.moc"
