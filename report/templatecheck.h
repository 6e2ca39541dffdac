#pragma once

#include "report/templatefields.h"
#include "report/templatereader.h"

#include <QList>
#include <QString>

// The tags of a report template and the blocks they make, checked against
// the field catalogue. Tag language (Mustache with one addition):
//   {{name}}        text, XML-escaped when filled
//   {{{name}}}      formatted paragraphs, lists, tables or a picture; a rich
//                   tag on a text field is taken as {{name}}
//   {{#name}}...{{/name}}  once per item of a list, or shown when set
//   {{^name}}...{{/name}}  shown when the list is empty or the value not set
//   {{#if name}}...{{/if}} shown when the value is set and not empty
//   {{! comment}}
namespace report::templates {

struct Tag
{
    enum Type { Field, Rich, Open, Inverted, If, Close, CloseIf, Comment };
    Type type = Field;
    QString name;              // dotted, without sigil
    QString written;           // the tag as it stands in the text
    int part = 0;              // index into Template::parts
    int paragraph = 0;         // index into TextPart::paragraphs
    int start = 0, length = 0; // in the paragraph's text; its spans map back to the XML
};

// A block from its opening to its closing tag (indexes into Check::tags).
struct Block
{
    int open = -1, close = -1;
    int parent = -1;      // index into Check::blocks, or -1
    bool rowLoop = false; // wraps whole rows of a table: repeats the rows
};

struct Problem
{
    Location where;
    QString message;
    QString text() const { return where.text() + QStringLiteral(": ") + message; }
};

struct Check
{
    QList<Tag> tags;
    QList<Block> blocks;
    QList<Problem> problems;
    bool truncated = false; // more problems than ProblemLimit were found
    int fieldCount = 0;
    int blockCount = 0;
};

inline constexpr int ProblemLimit = 100;

// Something in a paragraph's text that cannot be read as a tag.
struct TagProblem
{
    int start = 0, length = 0; // in the paragraph's text
    QString message;
};

// The tags of one paragraph's text (part and paragraph left 0).
QList<Tag> scanTags(const QString &text, QList<TagProblem> *problems);

Check checkTemplate(const Template &tpl);

} // namespace report::templates
