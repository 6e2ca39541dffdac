#pragma once

#include <QList>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTreeWidget>
#include <QWidget>

namespace editorsupport {

// Inserts one row into a table of issues.db; missing values are empty.
// Columns follow the table's order: issues (title, desc, recomm, refern,
// severity, cvssval, cvssstr, keywords, impact), selected and import (title,
// descp, recomm, refern, severity, cvssval, cvssstr, affips, addlinfo, impact).
void insertRow(const QString &table, const QStringList &values);

// One column of the rows with this title, in table order.
QStringList columnOf(const QString &table, const QString &column, const QString &title);
// Titles of a table, in table order.
QStringList titlesOf(const QString &table);

QStringList itemTexts(const QListWidget *list);
QList<Qt::CheckState> itemStates(const QListWidget *list);
void tick(QListWidget *list, const QString &text, bool ticked = true);
// Titles shown in column 1 of the viewer tree, top to bottom.
QStringList treeTitles(const QTreeWidget *tree);

// scope.txt of the working directory, split into its lines (no trailing empty
// piece for the final line end).
QStringList scopeFileLines();

} // namespace editorsupport
