#pragma once

#include <QList>
#include <QString>

// What a company's report template may name in its tags: one table, read by
// the template checker, `tessivar template --list-fields` and the step that
// fills a template.
namespace report::templates {

enum class FieldKind {
    Field,     // {{name}}: text
    Rich,      // {{{name}}}: formatted paragraphs, lists, tables or a picture
    Block,     // {{#name}} ... {{/name}}: repeated once per item of a list
    Condition, // {{#name}} ... {{/name}}: shown when it holds
};

struct Field
{
    const char *name;
    FieldKind kind;
    // The block a name is valid in (anywhere inside it, however deep), or
    // null for anywhere in the template.
    const char *within;
    const char *meaning;
};

const QList<Field> &fields();

// The catalogue's entry of `name`, or null.
const Field *field(const QString &name);

// "field", "rich", "block", "condition".
QString kindName(FieldKind kind);

} // namespace report::templates
