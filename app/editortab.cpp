// The Editor tab's form: loading an issue from any of the three tables, the
// paste buttons and the keyword field.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/editortab.h"
#include "app/themecolours.h"
#include "store/database.h"
#include "store/workingtables.h"
#include "store/issuedb.h"

#include <QApplication>
#include <QClipboard>
#include <QStatusBar>
#include <QTextCursor>
#include "import/references.h"
#include "cvss/cvss.h"
#include "app/cvsscalculator.h"
#include "app/score.h"
#include <QSignalBlocker>
#include <cmath>
#include "base/logging.h"
#include <QSet>
#include <QVariant>

namespace editor {

// Maps a severity name to its combo index, which assumes the combo lists these six in this order.
// "Information" counts as Info, and an unknown name gives -1, which callers skip so the combo
// keeps its value.
int severityIndex(const QString &severity)
{
    static const QStringList names{QStringLiteral("Critical"), QStringLiteral("High"),
                                   QStringLiteral("Medium"),   QStringLiteral("Low"),
                                   QStringLiteral("Info"),     QStringLiteral("None")};
    if (severity == QLatin1String("Information"))
        return 4;
    return names.indexOf(severity);
}

// The comparison is case-sensitive: {"a", "b", "a"} gives {"a", "b"}.
QStringList uniqueEntries(const QStringList &entries)
{
    QStringList result = entries;
    result.removeDuplicates(); // keeps the first of each, in place
    return result;
}

// Partly checked items count as ticked, since only Unchecked is left out.
QStringList tickedTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) {
        if (list->item(i)->checkState() != Qt::Unchecked)
            texts << list->item(i)->text();
    }
    return texts;
}

// The item can be ticked but not edited; the list takes ownership of it.
QListWidgetItem *addTickable(QListWidget *list, const QString &text, Qt::CheckState state)
{
    auto *item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
    item->setCheckState(state);
    list->addItem(item);
    return item;
}

void appendParagraph(QTextEdit *edit, const QString &text)
{
    // Always plain: a keyword or link that happens to look like markup must be
    // stored as typed, not reinterpreted and lost on the next save.
    QTextCursor cursor(edit->document());
    cursor.movePosition(QTextCursor::End);
    // A new block starts only when there is already text, so the first entry does not leave an
    // empty first line.
    if (!edit->document()->isEmpty())
        cursor.insertBlock();
    cursor.insertText(text);
}

} // namespace editor

// Clears the form and then fills it from one table: the Issue DB row, whose version is kept for
// conflict checks, or the first matching row of a local findings table. Both paths build one list
// in the order title, description, recommendation, references, severity, score, vector, then
// keywords or hosts; impact is kept apart. When no row is found, the form keeps only the title.
void Scrivane::loadIssue(const QString &table, const QString &title)
{
    // Clear All runs before the title is set, so the title survives the reset.
    ui->btEdtClearAll->click();
    ui->lnEdtTitle->setText(title);

    QStringList row;
    QString impact;
    if (table == QLatin1String("issues")) {
        // The Issue DB may be on a server; its version is kept, so a later
        // save sees whether a colleague changed the row meanwhile.
        store::IssueRow stored;
        QString error;
        store::IssueDb db = store::IssueDb::current(issueDbPath);
        if (db.fetch(title, &stored, &error)) {
            row = QStringList{stored.title,      stored.description, stored.recommendation,
                              stored.references, stored.severity,    stored.score,
                              stored.vector,     stored.keywords};
            impact = stored.impact;
            loadedIssueTitle = title;
            loadedIssueVersion = stored.version;
        } else if (!error.isEmpty()) {
            statusBar()->showMessage(QStringLiteral("Issue DB: ") + error);
        }
    } else {
        store::Connection connection(issueDbPath);
        // A name that is not a known findings table gives nothing, and then no row is read.
        const std::optional<store::FindingTable> findings = store::findingTable(table);
        if (connection.isOpen() && findings) {
            QString error;
            const std::optional<QList<store::Issue>> rows =
                store::FindingRows(connection.database(), *findings).rows(title, true, &error);
            // An empty result leaves row empty without a message; only a failed read, with no list
            // at all, is shown with its error.
            if (rows && !rows->isEmpty()) {
                const store::Issue &issue = rows->first();
                row << issue.title << issue.description << issue.recommendation
                    << issue.references << issue.severity << issue.score << issue.vector
                    << issue.hosts;
                impact = issue.impact;
            } else if (!rows) {
                statusBar()->showMessage(
                    QStringLiteral("'%1' could not be read: %2").arg(title, error));
            }
        }
    }
    if (row.isEmpty()) {
        showEditorStatus();
        return;
    }

    // Descriptions and references are plain text with "<" meant literally
    // (the viewer escapes it); showing them as rich text would drop any tag
    // they mention when the field is saved again.
    ui->txtEdtDesc->setPlainText(row.at(1));
    ui->txtEdtImpact->setPlainText(impact);
    ui->txtEdtRecomm->setPlainText(row.at(2));
    ui->txtEdtRef->setPlainText(row.at(3));
    // -1 for an unknown severity keeps whatever the clear left in the combo.
    const int severity = editor::severityIndex(row.at(4));
    if (severity >= 0)
        ui->cbEdtSeverity->setCurrentIndex(severity);
    ui->sbEdtCvssVal->setValue(row.at(5).toDouble());
    ui->lnEdtCvssString->setText(row.at(6));
    // Index 7 holds keywords from the Issue DB but newline-separated hosts from the local tables.
    // Hosts drop empty lines and duplicates and are added ticked: "a\n\na\nb" gives a and b.
    if (table == QLatin1String("issues")) {
        ui->txtEdtKw->setPlainText(row.at(7));
    } else {
        const QStringList hosts =
            editor::uniqueEntries(row.at(7).split(QLatin1Char('\n'), Qt::SkipEmptyParts));
        for (const QString &host : hosts)
            editor::addTickable(ui->listEdtAffected, host, Qt::Checked);
    }
    showEditorStatus();
}

// Each paste button replaces its field with the text of the system clipboard, not the selection
// clipboard; text edits take it as plain text.
void Scrivane::on_plnEdtTitle_clicked()
{
    ui->lnEdtTitle->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtDesc_clicked()
{
    ui->txtEdtDesc->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtImpact_clicked()
{
    ui->txtEdtImpact->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_plnEdtCvssString_clicked()
{
    ui->lnEdtCvssString->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_plnEdtLibId_clicked()
{
    ui->lnEdtLibId->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtRef_clicked()
{
    ui->txtEdtRef->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_ptxtEdtRecomm_clicked()
{
    ui->txtEdtRecomm->setPlainText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_plnSearchText_clicked()
{
    ui->lnSearchText->setText(QApplication::clipboard()->text(QClipboard::Clipboard));
}

void Scrivane::on_btEdtKwAdd_clicked()
{
    editor::appendParagraph(ui->txtEdtKw, ui->lnEdtKwAdd->text());
    ui->lnEdtKwAdd->clear();
}

// The tool tip beside the reference field is the help.
void Scrivane::on_hlnEdtLibId_clicked() {}

void Scrivane::on_btEdtRefLib_clicked()
{
    // The identifier is turned into reference text by references::translate and appended as a new
    // paragraph.
    editor::appendParagraph(ui->txtEdtRef, references::translate(ui->lnEdtLibId->text()));
    ui->lnEdtLibId->clear();
}

// The spin box holds the score with its fraction; the slider shows the whole
// part. A slider move made here must not echo back into the spin box, or 7.5
// would come back as 7.
void Scrivane::fcCvssVal(int value)
{
    // value is the slider's whole number, so moving the slider sets the box to a whole score, for
    // example 7 to 7.0.
    ui->sbEdtCvssVal->setValue(value);
}

void Scrivane::fcCvssSlider(double value)
{
    // Blocks the slider's signals while it is set, so its change does not reach fcCvssVal and
    // cannot cut off the fraction.
    const QSignalBlocker blocker(ui->hsEdtCvssSlider);
    // Stepping adds 0.1 at a time without rounding, so 5.0 reached from 4.0
    // is 4.9999...; the whole part is taken of the value the box shows.
    const double shown = std::round(value * 10.0) / 10.0;
    // Example: 4.9999 rounds to 5.0 here, so the slider shows 5, not 4.
    ui->hsEdtCvssSlider->setValue(static_cast<int>(shown));
}

// Writes severity, score and vector to each table that holds the title. The local tables give no
// feedback, while the Issue DB goes through writeIssueDb with its conflict handling.
void Scrivane::on_ssbCvssval_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    const QString severity = ui->cbEdtSeverity->currentText();
    const QString score = editor::scoreText(ui->sbEdtCvssVal->value());
    const QString vector = ui->lnEdtCvssString->text();
    const int mask = tableMask(title);

    {
        store::Connection connection(issueDbPath);
        // If the local file cannot be opened, the Issue DB is not written either.
        if (!connection.isOpen())
            return;
        if (mask & editor::kInSelected)
            store::Selection(connection.database()).setScore(title, severity, score, vector);
        if (mask & editor::kInImport)
            store::StagedFindings(connection.database()).setScore(title, severity, score, vector);
    }
    if (mask & editor::kInIssues) {
        QString error;
        const store::WriteResult result = writeIssueDb(
            title,
            [&](store::IssueDb &db, qint64 version, store::IssueRow *current, QString *failure) {
                // All three columns go in a single updateColumns call with one version.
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

// The vector is only read here: a score that disagrees with it is shown, never
// corrected, and an invalid vector can still be saved as typed.
void Scrivane::showCvssMarks()
{
    // The base style is applied on every check, so an earlier red background or red text is
    // cleared.
    static const QString plain = QStringLiteral("color: rgb(0, 0, 0);");
    const QString text = ui->lnEdtCvssString->text().trimmed();
    QString state;
    QString info;
    QString tip;
    // An empty vector clears the marks: state, info and tip all stay empty.
    if (!text.isEmpty()) {
        const cvss::Evaluation result = cvss::evaluate(text);
        if (!result.valid) {
            state = QStringLiteral("invalid");
            info = tr("Invalid vector");
            tip = tr("Invalid CVSS vector: %1").arg(result.error);
        } else {
            const QString score = QString::number(result.score, 'f', 1);
            // Both scores are scaled by ten and rounded, so they are compared at one decimal: 7.5
            // and 7.52 agree (75 and 75), while 7.5 and 7.6 differ.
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
    // The state (empty, invalid, agrees or differs) is also stored on the line edit as a dynamic
    // property.
    ui->lnEdtCvssString->setProperty("cvssState", state);
    themecolours::setStyleSheet(
        ui->lnEdtCvssString, state == QLatin1String("invalid")
            ? plain + QStringLiteral(" background-color: rgb(255, 215, 215);")
            : plain);
    ui->lnEdtCvssString->setToolTip(tip);
    ui->lbEdtCvssInfo->setText(info);
    ui->lbEdtCvssInfo->setToolTip(tip);
    // The info label turns red for an invalid or differing vector and stays plain otherwise.
    themecolours::setStyleSheet(ui->lbEdtCvssInfo, state.isEmpty() || state == QLatin1String("agrees")
                                         ? plain
                                         : QStringLiteral("color: rgb(200, 0, 0);"));
}

// The check runs when either the vector or the score changes, since agreement depends on both.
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
    // The dialog starts from the typed vector. Cancel leaves the form untouched; OK replaces the
    // vector and the score, and also the severity when the rating names a known one.
    editor::CvssCalculator dialog(ui->lnEdtCvssString->text(), this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    ui->lnEdtCvssString->setText(dialog.vectorText());
    ui->sbEdtCvssVal->setValue(dialog.score());
    const int severity = editor::severityIndex(dialog.rating());
    if (severity >= 0)
        ui->cbEdtSeverity->setCurrentIndex(severity);
}

namespace {

// Replaces the list's contents with the entries, all ticked.
void refillTicked(QListWidget *list, const QStringList &entries)
{
    list->clear();
    for (const QString &entry : entries)
        editor::addTickable(list, entry, Qt::Checked);
}

// The source addToSelection is named: "issues", "import", or empty for the
// editor; any other name adds an empty row.
store::IssueSource issueSource(const QString &name)
{
    if (name == QLatin1String("issues"))
        return store::IssueSource::IssueDb;
    if (name == QLatin1String("import"))
        return store::IssueSource::Staged;
    return name.isEmpty() ? store::IssueSource::Editor : store::IssueSource::Other;
}

} // namespace

// Adds the title to the Selection; present is passed so add can tell an existing row from a new
// one. fromEditor always carries the ticked hosts, and carries the form's texts only when the
// source is the editor. The entries add returns in toScope reach the scope list even if nothing
// was inserted; only a new row is appended to selectionTitles, the export list and the viewer.
void Scrivane::addToSelection(const QString &source, const QString &title)
{
    const bool present = issueExists(QStringLiteral("selected"), title) != 0;

    store::Issue fromEditor;
    fromEditor.hosts = editor::tickedTexts(ui->listEdtAffected).join(QLatin1Char('\n'));
    if (source.isEmpty()) {
        fromEditor.description = ui->txtEdtDesc->toPlainText();
        fromEditor.impact = ui->txtEdtImpact->toPlainText();
        fromEditor.recommendation = ui->txtEdtRecomm->toPlainText();
        fromEditor.references = ui->txtEdtRef->toPlainText();
        fromEditor.severity = ui->cbEdtSeverity->currentText();
        // The score here is the spin box's displayed text, not scoreText as in the Issue DB save.
        fromEditor.score = ui->sbEdtCvssVal->text();
        fromEditor.vector = ui->lnEdtCvssString->text();
    }

    bool inserted = false;
    QStringList toScope;
    QString readError;
    {
        store::Connection connection(issueDbPath);
        // If the file cannot be opened, inserted stays false and no error text is set, so only the
        // counter is updated.
        if (connection.isOpen())
            inserted = store::Selection(connection.database())
                           .add(title, present, issueSource(source), fromEditor, &toScope,
                                &readError);
    }
    if (!readError.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("'%1' not added to the selection: %2")
                                     .arg(title, readError));
        return;
    }

    addEntriesToScope(toScope);
    if (inserted) {
        selectionTitles << title;
        ui->listExportIssue->addItem(title);
        addViewerRow(title);
        statusBar()->showMessage(QStringLiteral("Added issue: '") + title +
                                 QStringLiteral("' to selection ..."));
    }
    updateSelectionCounter();
}

// The source is chosen by where the title exists: the Issue DB first, then the staged findings,
// otherwise the editor's own fields.
void Scrivane::on_btEdtAdd2Sel_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    if (title.isEmpty())
        return;
    if (issueExists(QStringLiteral("issues"), title))
        addToSelection(QStringLiteral("issues"), title);
    else if (issueExists(QStringLiteral("import"), title))
        addToSelection(QStringLiteral("import"), title);
    else
        addToSelection(QString(), title);
}

void Scrivane::on_btEdtAdd2Affected_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    // Ticked affected entries come first, then ticked scope entries not already among them;
    // unticked affected entries are dropped.
    const QStringList list = editor::uniqueEntries(editor::tickedTexts(ui->listEdtAffected) +
                                                   editor::tickedTexts(ui->listEdtScope));
    refillTicked(ui->listEdtAffected, list);

    // A title that is already selected gets its hosts replaced; otherwise it is added to the
    // Selection, which reads the refilled list, all ticked.
    if (issueExists(QStringLiteral("selected"), title)) {
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::Selection(connection.database()).setHosts(title, list.join(QLatin1Char('\n')));
    } else {
        on_btEdtAdd2Sel_clicked();
    }
}

// Drops unticked and duplicate hosts from the list and writes the rest to the title's Selection
// row.
void Scrivane::on_btEdtRefAffIps_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    const QStringList list = editor::uniqueEntries(editor::tickedTexts(ui->listEdtAffected));
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            store::Selection(connection.database()).setHosts(title, list.join(QLatin1Char('\n')));
    }
    refillTicked(ui->listEdtAffected, list);
}

// Returns what the store reports for the title, either from the Issue DB or from a local findings
// table; callers treat any non-zero value as present. It stays -1 when the table name is unknown
// or the file cannot be opened, and any read error is written to the debug log.
int Scrivane::issueExists(const QString &table, const QString &title)
{
    int result = -1;
    if (table == QLatin1String("issues")) {
        // The Issue DB may be on a server; the other tables stay in the folder.
        QString error;
        result = store::IssueDb::current(issueDbPath).exists(title, &error);
        if (result < 0 && !error.isEmpty())
            qCDebug(lcTessivar).noquote() << "exist: " + error;
        qCDebug(lcTessivar).noquote() << "status: " + QString::number(result);
        return result;
    }
    store::Connection connection(store::kIssueDbFile);
    const std::optional<store::FindingTable> findings = store::findingTable(table);
    if (connection.isOpen() && !findings) {
        // Only the working folder's own tables are ever named in a statement.
        qCDebug(lcTessivar).noquote() << "exist: no such table: " + table;
    } else if (connection.isOpen()) {
        QString error;
        result = store::FindingRows(connection.database(), *findings).exists(title, &error);
        if (result < 0)
            qCDebug(lcTessivar).noquote() << "exist: " + error;
    }
    qCDebug(lcTessivar).noquote() << "status: " + QString::number(result);
    return result;
}
