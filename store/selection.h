#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace selection {

// What the editor holds for an issue that joins the Selection from it.
struct EditorIssue
{
    QString description;
    QString recommendation;
    QString references;
    QString severity;
    QString score;
    QString vector;
    QStringList tickedHosts; // ticked affected hosts, top to bottom
};

// The database side of adding a title to the Selection from `source`
// ("import", "issues" or empty for the editor) on an open database: a new
// row is inserted, or the hosts (and, from an import, the additional
// information) are merged into the row of that title when `present`.
// Appends the host entries that go to the scope; true when a row was inserted.
// A row that cannot be read writes nothing; `readError` then says why.
bool writeRow(const QSqlDatabase &db, const QString &source, const QString &title, bool present,
              const EditorIssue &fromEditor, QStringList *toScope,
              QString *readError = nullptr);

} // namespace selection
