// Where each finding of the Selection stands: the status of the finding and
// of its host entries in the Viewer and the Editor, the Viewer's status
// filter, and the question Remove Selected asks when statuses would go.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "app/editortab.h"
#include "store/attachments.h"
#include "store/database.h"
#include "store/findingstatus.h"
#include "store/workingtables.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QHash>
#include <QHeaderView>
#include <QMessageBox>
#include <QSet>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTableWidget>
#include <QTreeWidgetItem>

#include <algorithm>

namespace {

// These are the column indexes of tblViewerHostStatus. HostEntry, column 0, holds the host text
// that the set buttons read back.
enum HostColumn { HostEntry, HostStatus, HostDate, HostComment };

// "Fixed since 2026-12-01: patched"; "Open" for an entry never set.
QString describe(const store::StatusEntry &entry)
{
    // The parts are appended in a fixed order: date, comment, then retest mark. For example, an
    // entry with an invalid date, the comment "patched" and no mark reads as the status name
    // followed by ": patched".
    QString text = store::statusName(entry.status);
    if (entry.date.isValid())
        text += QStringLiteral(" since ") + entry.date.toString(Qt::ISODate);
    if (!entry.comment.isEmpty())
        text += QStringLiteral(": ") + entry.comment;
    if (entry.mark != store::RetestMark::None)
        text += QStringLiteral(" (retest: ") + store::retestMarkName(entry.mark) +
                QLatin1Char(')');
    return text;
}

// The earlier statuses, newest first, one a line; empty without any.
QString historyText(const QList<store::StatusEntry> &earlier)
{
    // Callers test for the empty string to decide whether to mention earlier statuses at all.
    if (earlier.isEmpty())
        return QString();
    QStringList lines{QStringLiteral("Earlier:")};
    for (const store::StatusEntry &entry : earlier) {
        // Each line is the ISO date and then the status name. Unlike describe, it shows no retest
        // mark.
        QString line = entry.date.toString(Qt::ISODate) + QLatin1Char(' ') +
                       store::statusName(entry.status);
        if (!entry.comment.isEmpty())
            line += QStringLiteral(": ") + entry.comment;
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

// Current entry and history of one finding or host entry; the error, when
// either cannot be read, in `error`.
struct Standing
{
    // This is the entry that StatusRows::current returned for the title and host.
    store::StatusEntry current;
    // This holds historyText of the earlier entries, empty when there are none.
    QString history;
};

// An empty host asks for the finding-wide standing. Either read failing returns nullopt, with the
// reason left in error by the StatusRows call.
std::optional<Standing> standingOf(store::StatusRows &rows, const QString &title,
                                   const QString &host, QString *error)
{
    const std::optional<store::StatusEntry> current = rows.current(title, host, error);
    if (!current)
        return std::nullopt;
    // An entry never set has no earlier ones either.
    if (!current->date.isValid())
        return Standing{*current, QString()};
    // The history is read only after current succeeds, so a failure here also discards the current
    // entry.
    const std::optional<QList<store::StatusEntry>> earlier = rows.history(title, host, error);
    if (!earlier)
        return std::nullopt;
    return Standing{*current, historyText(*earlier)};
}

// Each item's data holds the status as an int, so comboStatus and showStatusIn go by value, not by
// the shown text.
void fillStatusCombo(QComboBox *combo)
{
    for (const store::Status status : store::allStatuses())
        combo->addItem(store::statusName(status), static_cast<int>(status));
}

store::Status comboStatus(const QComboBox *combo)
{
    return static_cast<store::Status>(combo->currentData().toInt());
}

void showStatusIn(QComboBox *combo, store::Status status)
{
    // findData gives -1 for a status that is not listed, and that clears the combo's current item.
    combo->setCurrentIndex(combo->findData(static_cast<int>(status)));
}

} // namespace

// This runs once at setup, before any finding is shown. It ends by putting both the Viewer and the
// Editor into their no-finding state.
void Scrivane::setUpStatuses()
{
    fillStatusCombo(ui->cbViewerStatus);
    fillStatusCombo(ui->cbEdtStatus);
    ui->deViewerStatusDate->setDate(QDate::currentDate());
    ui->deEdtStatusDate->setDate(QDate::currentDate());

    {
        // Filling the filter must not run it before the Selection is read.
        const QSignalBlocker blocker(ui->cbViewerStatusFilter);
        // This first item carries no data, so applyStatusFilter reads an empty filter and shows
        // every finding.
        ui->cbViewerStatusFilter->addItem(QStringLiteral("All statuses"));
        // The data is "status:" plus the shown name. applyStatusFilter splits it at the first
        // colon and compares names, not enum values.
        for (const store::Status status : store::allStatuses())
            ui->cbViewerStatusFilter->addItem(store::statusName(status),
                                              QStringLiteral("status:") + store::statusName(status));
        // Only these four marks are offered. RetestMark::None has no filter item.
        for (const store::RetestMark mark :
             {store::RetestMark::StillPresent, store::RetestMark::NotFound, store::RetestMark::New,
              store::RetestMark::NotRescanned}) {
            ui->cbViewerStatusFilter->addItem(QStringLiteral("Retest: ") +
                                                  store::retestMarkName(mark),
                                              QStringLiteral("mark:") + store::retestMarkName(mark));
        }
    }

    QTableWidget *table = ui->tblViewerHostStatus;
    // There are four columns, in HostColumn order.
    table->setColumnCount(4);
    table->setHorizontalHeaderLabels({QStringLiteral("Host entry"), QStringLiteral("Status"),
                                      QStringLiteral("Since"), QStringLiteral("Comment")});
    table->verticalHeader()->hide();
    // Extended selection lets on_btViewerSetHostStatus_clicked set several host entries in one
    // write.
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    table->setColumnWidth(HostEntry, 190);
    table->setColumnWidth(HostStatus, 100);
    table->setColumnWidth(HostDate, 84);
    table->horizontalHeader()->setStretchLastSection(true);
    table->verticalHeader()->setDefaultSectionSize(20);

    // The action is parented to listEdtAffected, so it lives as long as the list. It acts on the
    // list's current item through setEditorHostStatus.
    auto *hostStatus = new QAction(QStringLiteral("Set the Status Above for This Host Entry"),
                                   ui->listEdtAffected);
    hostStatus->setObjectName(QStringLiteral("actEdtSetHostStatus"));
    ui->listEdtAffected->addAction(hostStatus);
    connect(hostStatus, &QAction::triggered, this, [this]() { setEditorHostStatus(); });

    // An empty title clears the Viewer's status box and disables it.
    showViewerStatus(QString(), {});
    showEditorStatus();
}

// All entries go through one setAll call. The connection is scoped so that it closes before the
// status bar is updated. The result is false, with a message, when the database cannot be opened
// or setAll fails.
bool Scrivane::storeStatuses(const QList<store::StatusEntry> &entries)
{
    QString error;
    {
        store::Connection connection(issueDbPath);
        if (!connection.isOpen()) {
            error = QStringLiteral("%1 cannot be opened").arg(issueDbPath);
        } else {
            store::StatusRows rows(connection.database());
            if (!rows.setAll(entries))
                error = rows.lastError();
        }
    }
    if (!error.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Status not stored: ") + error);
        return false;
    }
    // A single finding-wide entry is reported by title. Anything else is reported by count with
    // the first entry described; for example, two host rows give "Status of 2 host entries of 'T':
    // …". Callers build every entry from the same widgets, so the first one stands for all of
    // them.
    statusBar()->showMessage(entries.size() == 1 && entries.first().host.isEmpty()
                                 ? QStringLiteral("Status of '%1': %2")
                                       .arg(entries.first().title, describe(entries.first()))
                                 : QStringLiteral("Status of %1 host entries of '%2': %3")
                                       .arg(entries.size())
                                       .arg(entries.first().title, describe(entries.first())));
    return true;
}

void Scrivane::showViewerStatus(const QString &title, const QStringList &hosts)
{
    // The set buttons act on this remembered title, not on whatever the Viewer shows later.
    viewerStatusTitle = title;
    QTableWidget *table = ui->tblViewerHostStatus;
    table->setRowCount(0);
    ui->lbViewerStatusNow->clear();
    ui->lbViewerStatusNow->setToolTip(QString());
    ui->deViewerStatusDate->setDate(QDate::currentDate());
    ui->lnViewerStatusComment->clear();
    // The box needs a title, and the host button needs at least one host row.
    ui->gbViewerStatus->setEnabled(!title.isEmpty());
    ui->btViewerSetHostStatus->setEnabled(!hosts.isEmpty());
    if (title.isEmpty()) {
        showStatusIn(ui->cbViewerStatus, store::Status::Open);
        return;
    }

    QString error;
    store::Connection connection(issueDbPath);
    store::StatusRows rows(connection.database());
    // When the finding-wide read fails, the box is disabled and the host table stays empty.
    const std::optional<Standing> finding = standingOf(rows, title, QString(), &error);
    if (!finding) {
        ui->lbViewerStatusNow->setText(QStringLiteral("The status cannot be read: ") + error);
        ui->gbViewerStatus->setEnabled(false);
        return;
    }
    showStatusIn(ui->cbViewerStatus, finding->current.status);
    ui->lbViewerStatusNow->setText(
        QStringLiteral("Now: ") + describe(finding->current) +
        (finding->history.isEmpty() ? QString() : QStringLiteral("  \u2014 earlier ones in the tool tip")));
    ui->lbViewerStatusNow->setToolTip(finding->history);

    table->setRowCount(int(hosts.size()));
    for (int row = 0; row < hosts.size(); ++row) {
        // A failed host read does not stop the loop. That row shows "?" in the status cell, and
        // the error as the tooltip of each of its cells.
        const std::optional<Standing> host = standingOf(rows, title, hosts.at(row), &error);
        // A default entry leaves the date and comment cells empty for a row that could not be
        // read.
        const store::StatusEntry entry = host ? host->current : store::StatusEntry();
        const QStringList cells{hosts.at(row),
                                host ? store::statusName(entry.status) : QStringLiteral("?"),
                                entry.date.toString(Qt::ISODate), entry.comment};
        for (int column = 0; column < cells.size(); ++column) {
            auto *item = new QTableWidgetItem(cells.at(column));
            // The tooltip shows the history when there is one; otherwise it describes the current
            // entry.
            item->setToolTip(host ? (host->history.isEmpty() ? describe(entry) : host->history)
                                  : error);
            table->setItem(row, column, item);
        }
    }
}

// This stores a finding-wide entry (empty host) built from the Viewer's widgets, with the comment
// simplified to single spaces.
void Scrivane::on_btViewerSetStatus_clicked()
{
    if (viewerStatusTitle.isEmpty())
        return;
    store::StatusEntry entry;
    entry.title = viewerStatusTitle;
    entry.status = comboStatus(ui->cbViewerStatus);
    entry.date = ui->deViewerStatusDate->date();
    entry.comment = ui->lnViewerStatusComment->text().simplified();
    if (!storeStatuses({entry}))
        return;
    // The host names are read back before redrawing, because showViewerStatus empties the table
    // first.
    QStringList hosts;
    for (int row = 0; row < ui->tblViewerHostStatus->rowCount(); ++row)
        hosts << ui->tblViewerHostStatus->item(row, HostEntry)->text();
    showViewerStatus(entry.title, hosts);
    // A new finding-wide status can change which tree rows the filter shows.
    applyStatusFilter();
}

void Scrivane::on_btViewerSetHostStatus_clicked()
{
    QTableWidget *table = ui->tblViewerHostStatus;
    QList<int> chosen;
    // selectedRows gives each selected row once. Sorting puts the stored entries in table order.
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        chosen << index.row();
    if (viewerStatusTitle.isEmpty() || chosen.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("Select the host entries in the table first"));
        return;
    }
    std::sort(chosen.begin(), chosen.end());
    QList<store::StatusEntry> entries;
    for (const int row : std::as_const(chosen)) {
        store::StatusEntry entry;
        entry.title = viewerStatusTitle;
        entry.host = table->item(row, HostEntry)->text();
        entry.status = comboStatus(ui->cbViewerStatus);
        entry.date = ui->deViewerStatusDate->date();
        entry.comment = ui->lnViewerStatusComment->text().simplified();
        entries << entry;
    }
    // The filter is not re-run here, because applyStatusFilter keeps only entries with an empty
    // host.
    if (!storeStatuses(entries))
        return;
    QStringList hosts;
    for (int row = 0; row < table->rowCount(); ++row)
        hosts << table->item(row, HostEntry)->text();
    showViewerStatus(viewerStatusTitle, hosts);
}

void Scrivane::showEditorStatus()
{
    const QString title = ui->lnEdtTitle->text();
    // Only a title in selectionTitles can carry a status; for any other title the four status
    // widgets are disabled.
    const bool selected = !title.isEmpty() && selectionTitles.contains(title);
    for (QWidget *widget : {static_cast<QWidget *>(ui->cbEdtStatus),
                            static_cast<QWidget *>(ui->deEdtStatusDate),
                            static_cast<QWidget *>(ui->lnEdtStatusComment),
                            static_cast<QWidget *>(ui->btEdtSetStatus)})
        widget->setEnabled(selected);
    // The date and comment fields are reset on every call, so stale input is not stored with the
    // next finding.
    ui->deEdtStatusDate->setDate(QDate::currentDate());
    ui->lnEdtStatusComment->clear();
    ui->cbEdtStatus->setToolTip(selected ? QString()
                                         : QStringLiteral("Only a finding of the Selection has a status"));
    if (!selected) {
        showStatusIn(ui->cbEdtStatus, store::Status::Open);
        return;
    }

    QString error;
    store::Connection connection(issueDbPath);
    store::StatusRows rows(connection.database());
    // On a failed read the message goes to the status bar, and the combo keeps whatever status it
    // showed before.
    const std::optional<Standing> finding = standingOf(rows, title, QString(), &error);
    if (!finding) {
        statusBar()->showMessage(QStringLiteral("The status of '%1' cannot be read: %2")
                                     .arg(title, error));
        return;
    }
    showStatusIn(ui->cbEdtStatus, finding->current.status);
    ui->cbEdtStatus->setToolTip(QStringLiteral("Now: ") + describe(finding->current) +
                                (finding->history.isEmpty() ? QString()
                                                            : QLatin1Char('\n') + finding->history));
    // Each affected item's text is used as the host. A failed read puts the error in that item's
    // tooltip and moves on.
    for (int i = 0; i < ui->listEdtAffected->count(); ++i) {
        QListWidgetItem *item = ui->listEdtAffected->item(i);
        const std::optional<Standing> host = standingOf(rows, title, item->text(), &error);
        if (!host) {
            item->setToolTip(error);
            continue;
        }
        item->setToolTip(describe(host->current) +
                         (host->history.isEmpty() ? QString() : QLatin1Char('\n') + host->history));
    }
}

void Scrivane::on_btEdtSetStatus_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    // Only the Selection check guards the write; an empty title is refused here too unless the
    // Selection holds one.
    if (!selectionTitles.contains(title)) {
        statusBar()->showMessage(QStringLiteral("Only a finding of the Selection has a status"));
        return;
    }
    store::StatusEntry entry;
    entry.title = title;
    entry.status = comboStatus(ui->cbEdtStatus);
    entry.date = ui->deEdtStatusDate->date();
    entry.comment = ui->lnEdtStatusComment->text().simplified();
    if (!storeStatuses({entry}))
        return;
    // The Editor is re-read from the database so that its tooltips show the stored entry and its
    // history.
    showEditorStatus();
    applyStatusFilter();
    // renderIssue is called only when the Viewer has the same title, so the Viewer follows the
    // Editor's change.
    if (viewerStatusTitle == title)
        renderIssue(title);
}

// This is reached through the list action. The target is the current item of listEdtAffected, not
// every selected item.
void Scrivane::setEditorHostStatus()
{
    const QString title = ui->lnEdtTitle->text();
    QListWidgetItem *item = ui->listEdtAffected->currentItem();
    if (!selectionTitles.contains(title) || !item) {
        statusBar()->showMessage(
            QStringLiteral("Choose a host entry of a finding of the Selection first"));
        return;
    }
    store::StatusEntry entry;
    entry.title = title;
    entry.host = item->text();
    entry.status = comboStatus(ui->cbEdtStatus);
    entry.date = ui->deEdtStatusDate->date();
    entry.comment = ui->lnEdtStatusComment->text().simplified();
    if (!storeStatuses({entry}))
        return;
    // As with the Viewer's host button, the filter is not re-run, because host entries never
    // affect it.
    showEditorStatus();
    if (viewerStatusTitle == title)
        renderIssue(title);
}

void Scrivane::on_cbViewerStatusFilter_currentIndexChanged(int)
{
    applyStatusFilter();
}

void Scrivane::applyStatusFilter()
{
    // The first item has no data, so this is empty; in that case nothing is hidden and no read
    // error is reported.
    const QString wanted = ui->cbViewerStatusFilter->currentData().toString();
    // Later entries for the same title replace earlier ones.
    QHash<QString, store::StatusEntry> findings; // finding-wide current entries by title
    QString error;
    bool read = false;
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            const std::optional<QList<store::StatusEntry>> all =
                store::StatusRows(connection.database()).allCurrent(&error);
            // Read stays false when the connection does not open as well as when allCurrent fails.
            read = all.has_value();
            for (const store::StatusEntry &entry : all.value_or(QList<store::StatusEntry>())) {
                if (entry.host.isEmpty())
                    findings.insert(entry.title, entry);
            }
        }
    }
    // A filter that cannot read the statuses shows every finding, and says so.
    if (!read && !wanted.isEmpty())
        statusBar()->showMessage(QStringLiteral("Statuses cannot be read, all findings shown: ") +
                                 error);

    // For example, "status:Open" gives kind "status" and name "Open". Everything after the first
    // colon becomes the name.
    const QString kind = wanted.section(QLatin1Char(':'), 0, 0);
    const QString name = wanted.section(QLatin1Char(':'), 1);
    QTreeWidget *tree = ui->treeViewerIssues;
    // A changed tool tip reports the row changed, which would show it.
    const QSignalBlocker blocker(tree);
    // Column 1 of each top-level item holds the title that the statuses are keyed by.
    for (int i = 0; i < tree->topLevelItemCount(); ++i) {
        QTreeWidgetItem *item = tree->topLevelItem(i);
        const QString title = item->text(1);
        // A title with no finding-wide row is judged and described as a default-constructed entry.
        store::StatusEntry entry = findings.value(title);
        entry.title = title;
        bool shown = true;
        // Without a successful read, every row is shown and every tooltip is cleared.
        if (read && kind == QLatin1String("status"))
            shown = store::statusName(entry.status) == name;
        else if (read && kind == QLatin1String("mark"))
            shown = store::retestMarkName(entry.mark) == name;
        item->setHidden(!shown);
        item->setToolTip(1, read ? describe(entry) : QString());
    }
}

// The answer is true when nothing would be lost or the user answers Yes. Only this question is
// asked; nothing is removed here.
bool Scrivane::confirmRemoval(const QString &title)
{
    QString error;
    QList<store::StatusEntry> set;
    int attachments = 0;
    {
        store::Connection connection(issueDbPath);
        const std::optional<QList<store::StatusEntry>> all =
            store::StatusRows(connection.database()).allCurrent(&error);
        // A failed allCurrent is read as no statuses at all, and the error is not shown.
        for (const store::StatusEntry &entry : all.value_or(QList<store::StatusEntry>())) {
            if (entry.title == title)
                set << entry;
        }
        // Attachments that cannot be counted are still said to go.
        const std::optional<QHash<QString, int>> counts =
            store::AttachmentRows(connection.database(), store::FindingTable::Selected).counts();
        // Here -1 means the attachments could not be counted, which is distinct from a count of 0.
        attachments = counts ? counts->value(title) : -1;
    }
    // With no statuses and no attachments, the removal goes ahead without asking.
    if (set.isEmpty() && attachments == 0)
        return true;
    int hosts = 0;
    QString finding;
    // The finding-wide entry is described and host entries are only counted. For example, one
    // finding-wide entry, three host entries and two attachments give "its status (…) and the
    // statuses of 3 host entries" plus "2 attachments".
    for (const store::StatusEntry &entry : std::as_const(set)) {
        if (entry.host.isEmpty())
            finding = describe(entry);
        else
            ++hosts;
    }
    QStringList parts;
    if (!finding.isEmpty())
        parts << QStringLiteral("its status (%1)").arg(finding);
    if (hosts > 0)
        parts << QStringLiteral("the statuses of %1 host %2")
                     .arg(hosts)
                     .arg(hosts == 1 ? QStringLiteral("entry") : QStringLiteral("entries"));
    QString text = QStringLiteral("Remove '%1' from the Selection?").arg(title);
    if (!parts.isEmpty())
        text += QStringLiteral("\n\nStatuses were set for it: %1 go with it, history included.")
                    .arg(parts.join(QStringLiteral(" and ")));
    if (attachments < 0)
        text += QStringLiteral("\n\nIts attachments (they cannot be counted now) go with it.");
    else if (attachments > 0)
        text += QStringLiteral("\n\nIts evidence goes with it: %1 %2.")
                    .arg(attachments)
                    .arg(attachments == 1 ? QStringLiteral("attachment")
                                          : QStringLiteral("attachments"));
    // No is the default button, so pressing Enter keeps the finding.
    return QMessageBox::question(this, QStringLiteral("Remove Selected"), text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

// This re-reads the Selection's titles. When they cannot be read, it leaves selectionTitles and
// every view as they were.
void Scrivane::reloadSelection()
{
    QStringList titles;
    QString error;
    bool read = false;
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            const std::optional<QStringList> all =
                store::Selection(connection.database()).titles(&error);
            read = all.has_value();
            titles = all.value_or(QStringList());
        }
    }
    if (!read) {
        statusBar()->showMessage(QStringLiteral("The Selection cannot be read: ") + error);
        return;
    }
    // selectionTitles is updated before the rebuild, because rebuildViewer and showEditorStatus
    // rely on it.
    selectionTitles = titles;
    {
        // Signals from the tree are blocked while it is rebuilt, so no row change fires on the
        // half-built tree.
        const QSignalBlocker blocker(ui->treeViewerIssues);
        rebuildViewer();
    }
    refillExportList();
    updateSelectionCounter();
    // The Viewer's status box is reset because its remembered title may no longer be in the
    // Selection.
    showViewerStatus(QString(), {});
}
