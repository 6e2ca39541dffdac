#pragma once

#include "report/document.h"
#include "report/templatereader.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

// Formatted values ({{{name}}}) put into a filled template: written by the
// built-in report's own writer, so that paragraphs, lists, tables, links and
// pictures come out as in the built-in report, then moved into the
// template's parts with what they need there (relationships, pictures, list
// numbering, the styles the template lacks) under names of their own.
namespace report::templates {

// A paragraph of the template that a formatted value replaces.
struct RichSlot
{
    QString part;                // of the package
    QList<report::Block> blocks; // what goes there
    QString style;               // the paragraph's own style: plain paragraphs take it
    bool inCell = false;         // it stood in a table cell, which must keep a paragraph
    bool contents = false;       // the table of contents, made from the filled headings
};

// What the filler writes where a slot's content goes: an XML comment that
// holds a key of the fill's own.
QString richMarker(const QString &key, int slot);

// Every marker of `richSlots` in `files` replaced by its content, and the
// package completed with what that content needs. False with why in
// `error` when the template's parts cannot take it.
bool insertRich(Format format, const QString &key, const QList<RichSlot> &richSlots,
                QMap<QString, QByteArray> *files, QString *error);

} // namespace report::templates
