#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class Scrivane;

// Small Nessus v2 reports and views of the staging table for the import tests.
namespace importsupport {

// One ReportItem with its attributes and the given child elements (raw XML).
QString item(const QString &plugin, const QString &port, const QString &protocol,
             const QString &children = QString());
// One ReportHost: its property block, then the items.
QString host(const QString &name, const QString &items);
// A whole report around the given hosts.
QByteArray report(const QString &hosts);

// title, affips, addlinfo of every staged row, in insertion order.
QList<QStringList> stagedRows(const QString &db = QStringLiteral("issues.db"));
// The texts of listParseIssue and whether each item is ticked.
QStringList listedTitles(Scrivane &window);
QList<bool> listedTicks(Scrivane &window);
QString statusMessage(Scrivane &window);
QString importCounter(Scrivane &window);
// Ticks the one format radio button, types the file name and presses Parse
// (an empty name cancels the file dialog that then shows).
void parseWith(Scrivane &window, const char *formatButton, const QString &file);

} // namespace importsupport
