#pragma once

#include "report/clientreport.h"
#include "report/document.h"

#include <QList>
#include <QMap>
#include <QString>

// What a company's report template is filled from: the same findings, in the
// same order and with the same ratings, references and evidence as the
// built-in client report, as a small tree of named values.
namespace report::templates {

struct Values;

struct Value
{
    enum Type { Text, List, Rich };
    Type type = Text;
    // Text: the value itself. Rich: the same content as plain text, one line
    // per paragraph, for where formatting cannot go.
    QString text;
    QList<Values> items;         // List: one scope per item
    QList<report::Block> blocks; // Rich: the formatted content
    // Whether a block on this value is shown ({{#if name}}, {{#name}}).
    bool isSet() const;
};

// One scope of names: the whole report, or one item of a list. A name not
// found in an item's scope is looked up in the scopes around it.
struct Values
{
    QMap<QString, Value> values; // by the catalogue's dotted name

    void text(const QString &name, const QString &value);
    void rich(const QString &name, const QList<report::Block> &blocks);
    void rich(const QString &name, const QString &plain, const QList<report::Block> &blocks);
    void list(const QString &name, const QList<Values> &items);
};

Values templateValues(const report::ReportInput &input);

// Plain text of formatted blocks: one line per paragraph, item or table row
// (cells joined by tabs), bullets as "• ".
QString plainText(const QList<report::Block> &blocks);

} // namespace report::templates
