/*
 * Helpers for editor tests: they write and read rows of the issues.db tables through
 * testsupport::queryRows, read the texts and check states of list and tree widgets, and read the
 * scope file back as lines.
 */
#include "support/editorsupport.h"

#include "support/testsupport.h"

#include "store/database.h"

#include <QFile>

namespace editorsupport {

void insertRow(const QString &table, const QStringList &values)
{
    // Binds one value per column of the table: missing values become empty strings and extra ones
    // are dropped, so three values for a ten-column table give seven empty columns. The table name
    // goes into the statement text.
    const int columns = int(store::columnsOf(table).size());
    QVariantList bound;
    QStringList marks;
    for (int i = 0; i < columns; ++i) {
        bound << QVariant(values.value(i));
        marks << QStringLiteral("?");
    }
    testsupport::queryRows(
        QStringLiteral("issues.db"),
        QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(table, marks.join(QLatin1String(", "))),
        bound);
}

QStringList columnOf(const QString &table, const QString &column, const QString &title)
{
    QStringList values;
    // Gives one entry per row with that title, in the order the query returns them.
    const auto rows = testsupport::queryRows(
        QStringLiteral("issues.db"),
        QStringLiteral("SELECT %1 FROM %2 WHERE title = ?").arg(column, table), {title});
    for (const QStringList &row : rows)
        values << row.value(0);
    return values;
}

QStringList titlesOf(const QString &table)
{
    QStringList titles;
    for (const QStringList &row : testsupport::queryRows(
             QStringLiteral("issues.db"), QStringLiteral("SELECT title FROM %1").arg(table)))
        titles << row.value(0);
    return titles;
}

QStringList itemTexts(const QListWidget *list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

QList<Qt::CheckState> itemStates(const QListWidget *list)
{
    QList<Qt::CheckState> states;
    for (int i = 0; i < list->count(); ++i)
        states << list->item(i)->checkState();
    return states;
}

void tick(QListWidget *list, const QString &text, bool ticked)
{
    for (int i = 0; i < list->count(); ++i) {
        // Changes every item with that text, not just the first.
        if (list->item(i)->text() == text)
            list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList treeTitles(const QTreeWidget *tree)
{
    QStringList titles;
    // Column 1 of each top-level item holds the title.
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        titles << tree->topLevelItem(i)->text(1);
    return titles;
}

QStringList scopeFileLines()
{
    QFile file(QStringLiteral("scope.txt"));
    // A file that is missing or cannot be opened gives an empty list.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLocal8Bit(file.readAll()).split(QLatin1Char('\n'));
    // Drops the empty piece after a final newline, so "a\nb\n" gives two lines; only one trailing
    // empty line is removed.
    if (!lines.isEmpty() && lines.constLast().isEmpty())
        lines.removeLast();
    return lines;
}

} // namespace editorsupport
