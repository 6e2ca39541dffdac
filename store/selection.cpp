// The Selection: the one way an issue joins it (addToSelection), and the
// editor's buttons that edit an issue's affected hosts.

#include "store/selection.h"
#include "store/database.h"
#include "store/issuedb.h"
#include "base/logging.h"

#include <QSet>
#include <QSqlQuery>

namespace {

// The entries in order, later duplicates dropped.
QStringList uniqueEntries(QStringList entries)
{
    entries.removeDuplicates();
    return entries;
}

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
    if (!ok)
        return {QStringLiteral(""), QStringLiteral("")};
    return {textOf(query.value(0)), textOf(query.value(1))};
}

} // namespace

namespace selection {

bool writeRow(const QSqlDatabase &db, const QString &source, const QString &title, bool present,
              const EditorIssue &fromEditor, QStringList *toScope, QString *readError)
{
    QSqlQuery query(db);
    // A row that could not be read is not taken for an empty one.
    QString failed;
    const auto unread = [&]() {
        if (readError)
            *readError = failed;
        return !failed.isEmpty();
    };
    if (present) {
        qCDebug(lcTessivar).noquote() << "present in selection. updating";
        const QStringList stored =
            hostsAndInfo(db, QStringLiteral("selected"), title, nullptr, &failed);
        QString hosts = stored.at(0);
        QString info = stored.at(1);
        if (source == QLatin1String("import")) {
            bool found = false;
            const QStringList staged =
                hostsAndInfo(db, QStringLiteral("import"), title, &found, &failed);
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
            QStringList list = hosts.split(QLatin1Char('\n'));
            list << fromEditor.tickedHosts;
            hosts = uniqueEntries(list).join(QLatin1Char('\n'));
        }
        if (unread())
            return false;
        store::exec(query, QStringLiteral("UPDATE selected SET affips=?, addlinfo=? WHERE title=?"),
                    {hosts, info, title});
        return false;
    }

    QStringList values(8, QStringLiteral(""));
    store::ServerSettings server;
    if (source == QLatin1String("issues") && store::currentServer(&server)) {
        // The write-up comes from the server; the Selection stays in the folder.
        store::IssueRow row;
        if (store::IssueDb(server).fetch(title, &row)) {
            values = QStringList{row.description,    row.recommendation, row.references,
                                 row.severity,       row.score,          row.vector,
                                 QStringLiteral(""), QStringLiteral("")};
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
        if (source == QLatin1String("import"))
            *toScope << values.at(6).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (source.isEmpty()) {
        values[0] = fromEditor.description;
        values[1] = fromEditor.recommendation;
        values[2] = fromEditor.references;
        values[3] = fromEditor.severity;
        values[4] = fromEditor.score;
        values[5] = fromEditor.vector;
        values[6] = uniqueEntries(fromEditor.tickedHosts).join(QLatin1Char('\n'));
    }
    if (unread())
        return false;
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
