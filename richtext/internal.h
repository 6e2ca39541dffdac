#pragma once

#include "richtext/richtext.h"

#include <QChar>
#include <QList>
#include <QString>

// Shared between the reader of formatted text and the HTML conversion.
namespace richtext::detail {

// An http:// or https:// address (after trimming); everything else is no link.
bool isWebAddress(const QString &address);

// Scanner HTML as blocks, the way a browser shows it.
QList<Block> htmlToBlocks(const QString &html);

// Blocks written as Markdown that parses back to the same text and structure.
QString toMarkdown(const QList<Block> &blocks);

// The text of a line escaped so Markdown shows it as written; `before` and
// `after` are the characters around it in the output (null: line boundary).
QString escapeInline(const QString &text, QChar before = QChar(), QChar after = QChar());

// An escaped line (no leading white space) made so it does not start a block.
QString escapeLineStart(const QString &line);

} // namespace richtext::detail
