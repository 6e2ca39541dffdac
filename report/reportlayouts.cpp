/*
 * Lists the report layouts the settings offer, the built-in one first and each shipped template
 * after it, and picks the settings key for each format's template.
 */
#include "report/reportlayouts.h"

#include "report/clientreport.h"
#include "report/templatereport.h"

using namespace Qt::StringLiterals;

namespace report::templates {

QList<Layout> layouts()
{
    QList<Layout> list{{u"Built-in layout"_s, QString()}};
    for (const QString &name : shippedNames()) {
        QString label = name;
        // Only the first letter is raised, so a shipped name "standard" is labelled "Standard
        // (template)".
        label[0] = label.at(0).toUpper();
        list.append({label + u" (template)"_s, name});
    }
    return list;
}

const char *templateKey(Format format)
{
    return format == Format::Docx ? kDocxTemplateKey : kOdtTemplateKey;
}

} // namespace report::templates
