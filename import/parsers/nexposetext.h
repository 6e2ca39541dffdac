#pragma once

#include "import/parsers/xmlstream.h"

#include <QString>

#include <memory>

// NeXpose's own formatted text (ContainerBlockElement, Paragraph,
// UnorderedList, OrderedList, ListItem, URLLink, Table with its rows and
// cells) as the program's texts. An element it does not know gives its text.
namespace import::nexposetext {

// The content of `element` as HTML made of the few tags the program's
// formatted text takes from scanner HTML, everything else escaped.
QString toHtml(const xml::Node &element);

// The content of `element` as the program's formatted text (Markdown), its
// paragraphs, lists, links and tables kept.
QString toFormatted(const xml::Node &element);

// Reads the content of the element `reader` stands on to its end tag, as
// plain text the way evidence shows a scanner's text: paragraphs apart by a
// blank line, list items "• " or "1. " (nested ones indented by two spaces a
// level), table rows as cells joined by " | ", a link whose text differs
// from its address as "text (address)", white space run together as a
// browser does except in preformatted paragraphs. False on a reading error.
class PlainWriter;

class PlainTextReader
{
public:
    PlainTextReader();
    ~PlainTextReader();
    bool read(xml::Reader &reader, QString *text);

private:
    // Kept from one text to the next: a report has one for every test.
    std::unique_ptr<PlainWriter> m_writer;
};

} // namespace import::nexposetext
