#include "app/scrivane.h"
#include "ui_scrivane.h"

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
    const QSignalBlocker blocker(ui->hsEdtCvssSlider);
    // Stepping adds 0.1 at a time without rounding, so 5.0 reached from 4.0
    // is 4.9999...; the whole part is taken of the value the box shows.
    const double shown = std::round(value * 10.0) / 10.0;
    ui->hsEdtCvssSlider->setValue(static_cast<int>(shown));
}

void Scrivane::on_ssbCvssval_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    const QString severity = ui->cbEdtSeverity->currentText();
    const QString score = editor::scoreText(ui->sbEdtCvssVal->value());
    const QString vector = ui->lnEdtCvssString->text();
    const int mask = tableMask(title);

    {
        store::Connection connection(issueDbPath);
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
        if (result == store::WriteResult::Failed)
            statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
    }
}
