// The Selection: the one way an issue joins it (addToSelection), and the
// editor's buttons that edit an issue's affected hosts.
#include "app/scrivane.h"
#include "ui_scrivane.h"

#include "editor/editor.h"
#include "editor/selection.h"
#include "store/database.h"
#include "store/issuedb.h"

#include <QDebug>
#include <QSet>
#include <QSqlQuery>
#include <QStatusBar>

namespace {

// A column's text, never null: the driver binds a null QString as SQL NULL,
// and the Selection's columns hold texts, empty when there is nothing.
QString textOf(const QVariant &value)
{
    const QString text = value.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// affips and addlinfo of the first row with that title; empty when none.
// `readError` is set when the row could not be read.
QStringList hostsAndInfo(const QSqlDatabase &db, const QString &table, const QString &title,
                         bool *found, QString *readError)
{
    // Reads one row. found, when given, says whether a row was read. readError is written only on
    // a read failure and never cleared, so one error text can collect failures across several
    // reads.
    QSqlQuery query(db);
    const bool ok = store::exec(query,
                                QLatin1String("SELECT affips, addlinfo FROM ") + table +
                                    QLatin1String(" WHERE title = ?"),
                                {title}) &&
                    query.next();
    if (!ok && store::readFailed(query))
        *readError = store::readError(query);
    if (found)
        *found = ok;
    // When there is no row, two empty, non-null texts are returned, so callers can always index
    // both entries.
    if (!ok)
        return {QStringLiteral(""), QStringLiteral("")};
    return {textOf(query.value(0)), textOf(query.value(1))};
}

// Every entry is added ticked, so the list shows exactly the hosts that were just stored.
void refillTicked(QListWidget *list, const QStringList &entries)
{
    list->clear();
    for (const QString &entry : entries)
        editor::addTickable(list, entry, Qt::Checked);
}

} // namespace

namespace selection {

// Returns true only when a new row was inserted; an update or a read failure returns false. A
// failure is passed out through readError and nothing is written. toScope collects hosts that must
// also join the scope.
bool writeRow(const QSqlDatabase &db, const QString &source, const QString &title, bool present,
              const EditorIssue &fromEditor, QStringList *toScope, QString *readError)
{
    QSqlQuery query(db);
    // A row that could not be read is not taken for an empty one.
    QString failed;
    // unread copies any failure out and says whether there was one; both reads share the one
    // failed text.
    const auto unread = [&]() {
        if (readError)
            *readError = failed;
        return !failed.isEmpty();
    };
    if (present) {
        qDebug().noquote() << "present in selection. updating";
        const QStringList stored =
            hostsAndInfo(db, QStringLiteral("selected"), title, nullptr, &failed);
        QString hosts = stored.at(0);
        QString info = stored.at(1);
        if (source == QLatin1String("import")) {
            bool found = false;
            const QStringList staged =
                hostsAndInfo(db, QStringLiteral("import"), title, &found, &failed);
            // When merging an import row, the old hosts stay and the import's addlinfo replaces
            // the stored one. The whole import host text is appended only when at least one of its
            // lines is new. For example, stored "a\nb" with import "b\nc" becomes "a\nb\nb\nc",
            // and b and c go to the scope.
            if (found) {
                const QString newHosts = staged.at(0);
                info = staged.at(1);
                const QStringList entries = hosts.split(QLatin1Char('\n'));
                const QSet<QString> known(entries.cbegin(), entries.cend());
                const QStringList lines = newHosts.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
                const bool allKnown = std::all_of(lines.cbegin(), lines.cend(),
                                                  [&](const QString &line) { return known.contains(line); });
                if (!allKnown) {
                    hosts += QLatin1Char('\n') + newHosts;
                    *toScope << lines;
                }
            }
        } else {
            // Any other source merges the ticked editor hosts, keeping the first of each: "a\nb"
            // with b and c ticked gives "a\nb\nc".
            QStringList list = hosts.split(QLatin1Char('\n'));
            list << fromEditor.tickedHosts;
            hosts = editor::uniqueEntries(list).join(QLatin1Char('\n'));
        }
        // Checked after the reads and before writing, so a failed read never overwrites the row.
        if (unread())
            return false;
        store::exec(query, QStringLiteral("UPDATE selected SET affips=?, addlinfo=? WHERE title=?"),
                    {hosts, info, title});
        return false;
    }

    // Eight texts in the INSERT's order after the title: descp, recomm, refern, severity, cvssval,
    // cvssstr, affips, addlinfo. A source matching no branch below inserts them all empty.
    QStringList values(8, QStringLiteral(""));
    store::ServerSettings server;
    if (source == QLatin1String("issues") && store::currentServer(&server)) {
        // The write-up comes from the server; the Selection stays in the folder.
        store::IssueRow row;
        if (store::IssueDb(server).fetch(title, &row)) {
            // The server row fills the first six texts; hosts and additional information stay
            // empty.
            values = QStringList{row.desc,    row.recomm,  row.refern,        row.severity,
                                 row.cvssval, row.cvssstr, QStringLiteral(""), QStringLiteral("")};
        }
    } else if (source == QLatin1String("import") || source == QLatin1String("issues")) {
        if (store::exec(query,
                        QLatin1String("SELECT * FROM ") + source + QLatin1String(" WHERE title = ?"),
                        {title}) &&
            query.next()) {
            // issues has no hosts or additional information
            const int last = source == QLatin1String("import") ? 8 : 6;
            for (int i = 1; i <= last; ++i)
                values[i - 1] = textOf(query.value(i));
        } else if (store::readFailed(query)) {
            failed = store::readError(query);
        }
        // When the row could not be read, the hosts text is empty, so nothing is added to the
        // scope.
        if (source == QLatin1String("import"))
            *toScope << values.at(6).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (source.isEmpty()) {
        values[0] = fromEditor.description;
        values[1] = fromEditor.recommendation;
        values[2] = fromEditor.references;
        values[3] = fromEditor.severity;
        values[4] = fromEditor.score;
        values[5] = fromEditor.vector;
        values[6] = editor::uniqueEntries(fromEditor.tickedHosts).join(QLatin1Char('\n'));
    }
    if (unread())
        return false;
    // The title comes first, making nine bound values for the nine placeholders.
    QVariantList bound{title};
    for (const QString &value : std::as_const(values))
        bound << value;
    store::exec(query,
                QStringLiteral("INSERT INTO selected (title, descp, recomm, refern, severity, cvssval, "
                               "cvssstr, affips, addlinfo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                bound);
    return true;
}

} // namespace selection

void Scrivane::addToSelection(const QString &source, const QString &title)
{
    // Checked before the connection opens; this decides between update and insert.
    const bool present = issueExists(QStringLiteral("selected"), title) != 0;

    selection::EditorIssue fromEditor;
    // Ticked hosts are gathered for every source. The update path merges them for any source other
    // than import, and the insert path uses them only for an issue typed in the editor.
    fromEditor.tickedHosts = editor::tickedTexts(ui->listEdtAffected);
    if (source.isEmpty()) {
        fromEditor.description = ui->txtEdtDesc->toPlainText();
        fromEditor.recommendation = ui->txtEdtRecomm->toPlainText();
        fromEditor.references = ui->txtEdtRef->toPlainText();
        fromEditor.severity = ui->cbEdtSeverity->currentText();
        // The spin box's displayed text is stored here, not scoreText of its value.
        fromEditor.score = ui->sbEdtCvssVal->text();
        fromEditor.vector = ui->lnEdtCvssString->text();
    }

    bool inserted = false;
    QStringList toScope;
    QString readError;
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen())
            inserted = selection::writeRow(connection.database(), source, title, present,
                                           fromEditor, &toScope, &readError);
    }
    // On a read failure nothing else happens: no scope entries, no list changes and no counter
    // update.
    if (!readError.isEmpty()) {
        statusBar()->showMessage(QStringLiteral("'%1' not added to the selection: %2")
                                     .arg(title, readError));
        return;
    }

    // Hosts from an import row reach the scope on both insert and update.
    addEntriesToScope(toScope);
    // Only a newly inserted row is added to selectionTitles, the export list and the viewer; an
    // update leaves them as they are.
    if (inserted) {
        selectionTitles << title;
        ui->listExportIssue->addItem(title);
        addViewerRow(title);
        statusBar()->showMessage(QStringLiteral("Added issue: '") + title +
                                 QStringLiteral("' to selection ..."));
    }
    updateSelectionCounter();
}

void Scrivane::on_btEdtAdd2Sel_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    if (title.isEmpty())
        return;
    // The first table that holds the title is the source: issues before import, and otherwise the
    // editor's own fields.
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
    // Ticked affected hosts come first, then ticked scope entries, with repeats removed, and
    // unticked affected hosts drop out. For example, affected a ticked and b unticked, with scope
    // a and c ticked, gives a and c.
    const QStringList list = editor::uniqueEntries(editor::tickedTexts(ui->listEdtAffected) +
                                                   editor::tickedTexts(ui->listEdtScope));
    refillTicked(ui->listEdtAffected, list);

    if (issueExists(QStringLiteral("selected"), title)) {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("UPDATE selected SET affips=? WHERE title=?"),
                        {list.join(QLatin1Char('\n')), title});
        }
    } else {
        // The list is refilled before this call, so addToSelection reads the merged hosts, all of
        // them ticked.
        on_btEdtAdd2Sel_clicked();
    }
}

void Scrivane::on_btEdtRefAffIps_clicked()
{
    const QString title = ui->lnEdtTitle->text();
    // Unticking a host and pressing this button removes it: the ticked hosts are written to
    // selected, then the list is refilled with them. A title that is not in selected matches no
    // row, so nothing changes there.
    const QStringList list = editor::uniqueEntries(editor::tickedTexts(ui->listEdtAffected));
    {
        store::Connection connection(issueDbPath);
        if (connection.isOpen()) {
            QSqlQuery query(connection.database());
            store::exec(query, QStringLiteral("UPDATE selected SET affips=? WHERE title=?"),
                        {list.join(QLatin1Char('\n')), title});
        }
    }
    refillTicked(ui->listEdtAffected, list);
}
