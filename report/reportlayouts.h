#pragma once

#include "report/templatereader.h"

#include <QList>
#include <QString>

// The layouts a Word or OpenDocument client report is written in, as the
// Settings tab offers them: the built-in one, a shipped template by name, or
// a company's template file.
namespace report::templates {

struct Layout
{
    QString label; // "Built-in layout", "Standard (template)", ...
    QString value; // as the settings keep it: empty for the built-in layout, else the name
};

// The built-in layout, then the shipped templates in shippedNames() order.
QList<Layout> layouts();

// The settings key that names the template of `format` (kDocxTemplateKey,
// kOdtTemplateKey).
const char *templateKey(Format format);

} // namespace report::templates
