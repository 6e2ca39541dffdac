/*
 * Shows, checks and saves the issue's CVSS data. The spin box holds the score and the slider its
 * whole part: fcCvssVal copies a slider value into the box, and fcCvssSlider copies the box's
 * value into the slider. Any change to the vector text or the score reruns showCvssMarks, which
 * evaluates the vector and marks whether its score matches the box. Saving writes severity, score
 * and vector into selected and import over one connection, then into the Issue DB through
 * writeIssueDb. The calculator dialog fills vector, score and severity only when it is accepted.
 */
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "cvss/cvss.h"
#include "editor/cvsscalculator.h"
#include "editor/editor.h"
#include "editor/score.h"
#include "store/database.h"
#include "store/issuedb.h"

#include <QSignalBlocker>

#include <cmath>
#include <QSqlQuery>
#include <QStatusBar>

namespace editor {

QString scoreText(double score)
{
    // Six significant digits: 7.5 gives "7.5", 10 gives "10", and a stepped 4.99999999 gives "5".
    return QString::number(score, 'g', 6);
}

} // namespace editor

// The spin box holds the score with its fraction; the slider shows the whole
// part. A slider move made here must not echo back into the spin box, or 7.5
// would come back as 7.
void Scrivane::fcCvssVal(int value)
{
    ui->sbEdtCvssVal->setValue(value);
}

void Scrivane::fcCvssSlider(double value)
{
    // The blocker lasts until the function returns, so the setValue below raises no signal from
    // the slider.
    const QSignalBlocker blocker(ui->hsEdtCvssSlider);
    // Stepping adds 0.1 at a time without rounding, so 5.0 reached from 4.0
    // is 4.9999...; the whole part is taken of the value the box shows.
    const double shown = std::round(value * 10.0) / 10.0;
    // Tracing 4.9999999: times 10 is 49.999999, which rounds to 50, giving 5.0 and a slider value
    // of 5. A cast without the rounding would give 4.
    ui->hsEdtCvssSlider->setValue(static_cast<int>(shown));
}

void Scrivane::on_ssbCvssval_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    const QString severity = ui->cbEdtSeverity->currentText();
    const QString score = editor::scoreText(ui->sbEdtCvssVal->value());
    const QString vector = ui->lnEdtCvssString->text();
    // Severity, score and vector go only to the tables whose bit is set in this mask.
    const int mask = tableMask(title);

    {
        store::Connection connection(issueDbPath);
        // Returning here also skips the Issue DB write below.
        if (!connection.isOpen())
            return;
        QSqlQuery query(connection.database());
        const QVariantList values{severity, score, vector, title};
        if (mask & editor::kInSelected)
            store::exec(
                query,
                QStringLiteral("UPDATE selected SET severity=?, cvssval=?, cvssstr=? WHERE title=?"),
                values);
        if (mask & editor::kInImport)
            store::exec(
                query,
                QStringLiteral("UPDATE import SET severity=?, cvssval=?, cvssstr=? WHERE title=?"),
                values);
    }
    // This write runs after the block has closed the local connection. It goes through
    // writeIssueDb, which hands the lambda a version and a current row to pass on to
    // updateColumns.
    if (mask & editor::kInIssues) {
        QString error;
        const store::WriteResult result = writeIssueDb(
            title,
            [&](store::IssueDb &db, qint64 version, store::IssueRow *current, QString *failure) {
                return db.updateColumns(title,
                                        {{QStringLiteral("severity"), severity},
                                         {QStringLiteral("cvssval"), score},
                                         {QStringLiteral("cvssstr"), vector}},
                                        version, current, failure);
            },
            &error);
        // Only a Failed result is reported; any other result leaves the status bar as it was.
        if (result == store::WriteResult::Failed)
            statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
    }
}

// The vector is only read here: a score that disagrees with it is shown, never
// corrected, and an invalid vector can still be saved as typed.
void Scrivane::showCvssMarks()
{
    static const QString plain = QStringLiteral("color: rgb(0, 0, 0);");
    const QString text = ui->lnEdtCvssString->text().trimmed();
    QString state;
    QString info;
    QString tip;
    // An empty vector leaves state, info and tip empty, which clears the marks and restores the
    // plain style.
    if (!text.isEmpty()) {
        const cvss::Evaluation result = cvss::evaluate(text);
        if (!result.valid) {
            state = QStringLiteral("invalid");
            info = tr("Invalid vector");
            tip = tr("Invalid CVSS vector: %1").arg(result.error);
        } else {
            const QString score = QString::number(result.score, 'f', 1);
            // Both values are compared in tenths, rounded half away from zero. For example, a
            // vector score of 9.8 and a box value of 9.75 both give 98, so they agree.
            const bool agrees =
                std::lround(result.score * 10) == std::lround(ui->sbEdtCvssVal->value() * 10);
            state = agrees ? QStringLiteral("agrees") : QStringLiteral("differs");
            info = tr("CVSS %1: %2 %3\n%4")
                       .arg(cvss::versionText(result.version), score, result.rating,
                            agrees ? tr("agrees with the score") : tr("differs from the score"));
            tip = agrees ? tr("The CVSS %1 vector gives %2 (%3), as the Numeric Score says.")
                               .arg(cvss::versionText(result.version), score, result.rating)
                         : tr("The CVSS %1 vector gives %2 (%3); the Numeric Score is %4.")
                               .arg(cvss::versionText(result.version), score, result.rating,
                                    QString::number(ui->sbEdtCvssVal->value(), 'f', 1));
        }
    }
    // The state is also kept as a widget property: "invalid", "agrees", "differs" or empty.
    ui->lnEdtCvssString->setProperty("cvssState", state);
    ui->lnEdtCvssString->setStyleSheet(
        state == QLatin1String("invalid")
            ? plain + QStringLiteral(" background-color: rgb(255, 215, 215);")
            : plain);
    ui->lnEdtCvssString->setToolTip(tip);
    ui->lbEdtCvssInfo->setText(info);
    ui->lbEdtCvssInfo->setToolTip(tip);
    ui->lbEdtCvssInfo->setStyleSheet(state.isEmpty() || state == QLatin1String("agrees")
                                         ? plain
                                         : QStringLiteral("color: rgb(200, 0, 0);"));
}

void Scrivane::on_lnEdtCvssString_textChanged(const QString &)
{
    showCvssMarks();
}

void Scrivane::on_sbEdtCvssVal_valueChanged(double)
{
    showCvssMarks();
}

void Scrivane::on_btEdtCvssCalc_clicked()
{
    editor::CvssCalculator dialog(ui->lnEdtCvssString->text(), this);
    // A rejected dialog leaves all three fields untouched.
    if (dialog.exec() != QDialog::Accepted)
        return;
    ui->lnEdtCvssString->setText(dialog.vectorText());
    // The vector is set before the score, so the last marks update, triggered by the score change,
    // sees both new values.
    ui->sbEdtCvssVal->setValue(dialog.score());
    // A rating that is not among the severity names gives -1 and leaves the severity box as it
    // was.
    const int severity = editor::severityIndex(dialog.rating());
    if (severity >= 0)
        ui->cbEdtSeverity->setCurrentIndex(severity);
}
