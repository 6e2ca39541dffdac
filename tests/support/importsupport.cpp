/*
 * Builds small scan reports as XML text and reads back what an import produced. item, host and
 * report nest inside each other to form a whole document; parseWith then drives the main window by
 * ticking a format, typing the file name and pressing Parse. Afterwards listedTitles, listedTicks,
 * statusMessage and importCounter read the window, and stagedRows reads the import table. Widgets
 * are found by object name; only importCounter tolerates a missing widget.
 */
#include "support/importsupport.h"

#include "app/scrivane.h"
#include "support/testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QWidget>

namespace importsupport {

QString item(const QString &plugin, const QString &port, const QString &protocol,
             const QString &children)
{
    // Values are not escaped, so callers pass XML-safe text; item("X", "443", "tcp") gives one
    // element with port 443, protocol tcp and pluginName X, and the fixed severity and plugin
    // attributes.
    return QStringLiteral("<ReportItem port=\"%1\" svc_name=\"www\" protocol=\"%2\" severity=\"2\" "
                          "pluginID=\"1\" pluginName=\"%3\" pluginFamily=\"General\">%4"
                          "</ReportItem>\n")
        .arg(port, protocol, plugin, children);
}

QString host(const QString &name, const QString &items)
{
    // The name fills both the name attribute and the host-ip tag, since %1 appears twice.
    return QStringLiteral("<ReportHost name=\"%1\"><HostProperties>\n<tag name=\"host-ip\">%1</tag>\n"
                          "</HostProperties>\n%2</ReportHost>\n")
        .arg(name, items);
}

QByteArray report(const QString &hosts)
{
    // The hosts are placed between a fixed header with a one-policy block and the closing tags,
    // and the whole text is encoded as UTF-8.
    return (QStringLiteral("<?xml version=\"1.0\" ?>\n<NessusClientData_v2>\n<Policy><policyName>p"
                           "</policyName></Policy>\n<Report name=\"scan\">\n") +
            hosts + QStringLiteral("</Report>\n</NessusClientData_v2>\n"))
        .toUtf8();
}

QList<QStringList> stagedRows(const QString &db)
{
    // Ordering by rowid gives the order the rows were inserted in.
    return testsupport::queryRows(db, QStringLiteral("SELECT title, affips, addlinfo FROM import ORDER BY rowid"));
}

QStringList listedTitles(Scrivane &window)
{
    QStringList titles;
    // The list is used without a null check, so a renamed widget crashes the test rather than
    // failing it.
    auto *list = window.findChild<QListWidget *>(QStringLiteral("listParseIssue"));
    for (int i = 0; i < list->count(); ++i)
        titles << list->item(i)->text();
    return titles;
}

QList<bool> listedTicks(Scrivane &window)
{
    QList<bool> ticks;
    auto *list = window.findChild<QListWidget *>(QStringLiteral("listParseIssue"));
    for (int i = 0; i < list->count(); ++i)
        ticks << (list->item(i)->checkState() != Qt::Unchecked);
    return ticks;
}

QString statusMessage(Scrivane &window)
{
    return window.statusBar()->currentMessage();
}

QString importCounter(Scrivane &window)
{
    auto *label = window.statusBar()->findChild<QLabel *>(QStringLiteral("lbImportCounter"));
    // Unlike the list lookups, a missing label gives an empty string.
    return label ? label->text() : QString();
}

void parseWith(Scrivane &window, const char *formatButton, const QString &file)
{
    window.findChild<QRadioButton *>(QLatin1String(formatButton))->setChecked(true);
    window.findChild<QLineEdit *>(QStringLiteral("lnImportSelFile"))->setText(file);
    // An empty name makes Parse ask for a file: the user cancels.
    if (file.isEmpty())
        testsupport::answerNextModal([](QWidget *dialog) { dialog->close(); });
    window.findChild<QPushButton *>(QStringLiteral("btImportParse"))->click();
}

} // namespace importsupport
