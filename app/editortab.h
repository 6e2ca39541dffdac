#pragma once

#include <QListWidget>
#include <QString>
#include <QStringList>
#include <QTextEdit>

// Small steps the editor's slots share.
namespace editor {

// Index of a severity name in the severity combo boxes ("Information" counts
// as "Info"), or -1 for any other text.
int severityIndex(const QString &severity);

// The entries in order, later duplicates dropped (exact comparison).
QStringList uniqueEntries(const QStringList &entries);

// Texts of the items whose check state is anything but unticked, top to bottom.
QStringList tickedTexts(const QListWidget *list);

// Appends a selectable, user-tickable, enabled item.
QListWidgetItem *addTickable(QListWidget *list, const QString &text, Qt::CheckState state);

// Appends the text as a new plain-text paragraph.
void appendParagraph(QTextEdit *edit, const QString &text);

} // namespace editor
