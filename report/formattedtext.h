#pragma once

#include "report/document.h"

#include <QList>
#include <QString>

// A finding's stored texts (description, impact, recommendation) are formatted text
// (Markdown, see richtext/): these render one for the reports and the Viewer,
// with the client's name in place of the "_client_" placeholder. The name is
// put in after the text is read, so nothing in it is ever taken for markup.
namespace report {

// Report blocks: paragraphs (line breaks kept), bullet and numbered items,
// code, tables; the text's own headings become bold paragraphs, so that the
// document's outline stays its own. Control characters are dropped.
QList<Block> formattedBlocks(const QString &text, const QString &client);

// HTML in which only the formatting is markup: every character of the text is
// escaped, links are http/https only. Paragraphs are joined by
// `paragraphBreak`, line breaks are `lineBreak`, so a plain text prints as it
// always has.
QString formattedHtml(const QString &text, const QString &client, const QString &lineBreak,
                      const QString &paragraphBreak);

// Plain text: bullets as "• ", no markup characters.
QString formattedPlainText(const QString &text, const QString &client);

} // namespace report
