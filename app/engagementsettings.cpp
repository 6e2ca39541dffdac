// The Settings tab's Engagement group: the details the client report shows
// about who it is for, when the test ran and how it is marked, kept in the
// working folder's issues.db (unlike the other settings, which are the
// user's). The Viewer's Client field is the same value as the group's.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "export/formats.h"
#include "notes/notestore.h"
#include "report/clientreport.h"
#include "store/engagement.h"

#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>

#include <algorithm>

namespace {

// The group's widget of each field.
struct FieldWidgets
{
    // Exactly one of the two pointers is set in each entry of engagementWidgets; the code reading
    // a field takes the line edit when it is non-null and otherwise uses the combo box without
    // checking it.
    QLineEdit *line = nullptr;
    QComboBox *combo = nullptr;
};

} // namespace

// Pairs each engagement key with its widget. showEngagement and on_btEngSave_clicked look each key
// up through store::engagementField and dereference the result unchecked, so every key here must
// be one that store knows.
static QList<std::pair<QString, FieldWidgets>> engagementWidgets(Ui::Scrivane *ui)
{
    return {
        {QStringLiteral("client"), {ui->lnEngClient, nullptr}},
        {QStringLiteral("contact"), {ui->lnEngContact, nullptr}},
        {QStringLiteral("start"), {ui->lnEngStart, nullptr}},
        {QStringLiteral("end"), {ui->lnEngEnd, nullptr}},
        {QStringLiteral("testers"), {ui->lnEngTesters, nullptr}},
        {QStringLiteral("version"), {ui->lnEngVersion, nullptr}},
        {QStringLiteral("date"), {ui->lnEngReportDate, nullptr}},
        {QStringLiteral("marking"), {nullptr, ui->cbEngMarking}},
    };
}

void Scrivane::setUpEngagement()
{
    // Caps only the line-edit fields; the marking combo box gets no limit. The outer loop keeps to
    // store::engagementFields, so a widget whose key is not among them stays unlimited.
    for (const store::EngagementField &field : store::engagementFields()) {
        for (const auto &[key, widgets] : engagementWidgets(ui)) {
            if (key == field.key && widgets.line)
                widgets.line->setMaxLength(int(store::kEngagementValueLimit));
        }
    }
    // The Viewer's Client field holds the same value, so it gets the same cap.
    ui->lnViewerClient->setMaxLength(int(store::kEngagementValueLimit));
    // Fills the widgets from issueDbPath, so that path must be set before this runs.
    showEngagement();
}

void Scrivane::showEngagement()
{
    QString error;
    // On a failed read the widgets keep what they showed; only the status bar tells of the error.
    const std::optional<store::Engagement> engagement = store::loadEngagement(issueDbPath, &error);
    if (!engagement) {
        statusBar()->showMessage(QStringLiteral("Engagement details not read: ") + error);
        return;
    }
    for (const auto &[key, widgets] : engagementWidgets(ui)) {
        // Reads the field through a pointer-to-member of store::Engagement. For the combo,
        // setCurrentText on a non-editable box leaves the choice unchanged when the stored text is
        // none of its items.
        const QString value = (*engagement).*(store::engagementField(key)->member);
        if (widgets.line)
            widgets.line->setText(value);
        else
            widgets.combo->setCurrentText(value);
    }
    // Blocks the Viewer field's signals while it is filled, so this programmatic setText reaches
    // no slot connected to it.
    const QSignalBlocker blocker(ui->lnViewerClient);
    ui->lnViewerClient->setText(engagement->client);
}

// Shows a warning box on failure and returns false, so callers touch the other widgets only after
// a store that succeeded.
bool Scrivane::saveEngagementDetails(const store::Engagement &engagement)
{
    QString error;
    if (!store::saveEngagement(issueDbPath, engagement, &error)) {
        QMessageBox::warning(this, QStringLiteral("Engagement details not saved"),
                             QStringLiteral("The engagement details were not saved: %1").arg(error));
        return false;
    }
    return true;
}

void Scrivane::on_btEngSave_clicked()
{
    // Starts from a default Engagement and sets each field the group shows from its widget,
    // trimmed; a member with no widget here is saved default-constructed.
    store::Engagement engagement;
    for (const auto &[key, widgets] : engagementWidgets(ui)) {
        const QString value = widgets.line ? widgets.line->text() : widgets.combo->currentText();
        engagement.*(store::engagementField(key)->member) = value.trimmed();
    }
    if (!saveEngagementDetails(engagement))
        return;
    {
        // Mirrors the saved client into the Viewer field with its signals blocked, so its slots
        // see no change.
        const QSignalBlocker blocker(ui->lnViewerClient);
        ui->lnViewerClient->setText(engagement.client);
    }
    statusBar()->showMessage(QStringLiteral("Engagement details saved"));
}

// The Viewer's Client field is stored as it is left, as the Engagement group's.
void Scrivane::on_lnViewerClient_editingFinished()
{
    // Reloads the stored record so only the client changes; the other fields keep their stored
    // values, not whatever unsaved text the Engagement group shows.
    QString error;
    std::optional<store::Engagement> engagement = store::loadEngagement(issueDbPath, &error);
    if (!engagement) {
        statusBar()->showMessage(QStringLiteral("Engagement details not read: ") + error);
        return;
    }
    const QString client = ui->lnViewerClient->text().trimmed();
    // editingFinished fires on each Return press and focus loss, so a client left as stored writes
    // nothing.
    if (engagement->client == client)
        return;
    engagement->client = client;
    // The group's Client field follows only after a successful save; on failure the Viewer field
    // keeps the typed text.
    if (saveEngagementDetails(*engagement))
        ui->lnEngClient->setText(client);
}

void Scrivane::on_btEngDraftSummary_clicked()
{
    QString error;
    // notes::reportNotes reports failure through a non-empty error rather than its return value,
    // so the error is what is tested.
    const QList<report::ReportNote> chosen = notes::reportNotes(issueDbPath, &error);
    if (!error.isEmpty()) {
        showNoteError(QStringLiteral("The notes could not be read: ") + error);
        return;
    }
    // A note already in the ExecutiveSummary section stops the draft; the first such note in the
    // list is the one named.
    const auto summary =
        std::find_if(chosen.cbegin(), chosen.cend(), [](const report::ReportNote &note) {
            return note.section == report::NoteSection::ExecutiveSummary;
        });
    if (summary != chosen.cend()) {
        QMessageBox::information(
            this, QStringLiteral("Draft Executive Summary"),
            QStringLiteral("The note \"%1\" is the executive summary already: edit it in the Notes "
                           "tab, or give it another role to draft a new one.")
                .arg(summary->title));
        return;
    }
    const std::optional<store::Engagement> engagement = store::loadEngagement(issueDbPath, &error);
    if (!engagement) {
        showNoteError(QStringLiteral("Engagement details not read: ") + error);
        return;
    }
    report::ReportInput input;
    // Either of the collected data's errors stops the draft; when both are set, readError is the
    // one shown.
    input.data = report::collect(issueDbPath, selectionTitles, report::RowsWanted::First, sessionId,
                                 exporting::reportClientName(ui->lnViewerClient->text()));
    if (!input.data.readError.isEmpty() || !input.data.fileError.isEmpty()) {
        showNoteError(QStringLiteral("The Selection could not be read: ") +
                      (input.data.readError.isEmpty() ? input.data.fileError : input.data.readError));
        return;
    }
    input.engagement = *engagement;
    input.settings = report::loadReportSettings();
    // The stored note's title is used to select it in the reloaded Notes list before that tab is
    // shown.
    const std::optional<report::ReportNote> drafted =
        exporting::storeDraftSummary(issueDbPath, input, &error);
    if (!drafted) {
        showNoteError(error);
        return;
    }
    reloadNoteList(drafted->title);
    ui->tabWidget->setCurrentWidget(ui->Notes);
    statusBar()->showMessage(
        QStringLiteral("The executive summary is drafted in the note \"%1\"").arg(drafted->title));
}
