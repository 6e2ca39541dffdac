#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QWidget;

namespace searchsupport {

// library.db (or `file`) with table issues (title, text, refurl), one row per
// entry of {title, text, refurl}, inserted in this order.
void createLibraryDb(const QList<QStringList> &entries,
                     const QString &file = QStringLiteral("library.db"));

// Adds rows {title, desc, recomm, keywords} to table issues of issues.db.
void addIssues(const QList<QStringList> &issues);

// Texts of the items of a list widget, in order.
QStringList itemTexts(QWidget *listWidget);

} // namespace searchsupport
