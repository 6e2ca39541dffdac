#pragma once

#include <QString>

// What any text becomes before it goes into a spreadsheet cell, the same in
// every format, so that the three files hold the same cells.
namespace sheets {

// The most characters (UTF-16 units) one cell holds in Excel; LibreOffice
// takes more, but a file for a client has to open in both.
inline constexpr qsizetype kCellLimit = 32767;

// A text made safe for a cell:
// - line breaks are "\n" ("\r\n" and a lone "\r" included); every other
//   control character (C0 but tab and line feed, DEL, C1), lone surrogates
//   and the non-characters U+FFFE and U+FFFF are removed;
// - a text that begins with "=", "+", "-", "@" (or their full-width forms), a
//   tab or a carriage return gets an apostrophe in front, so that no
//   spreadsheet program takes it for a formula, whether it reads the cell or
//   the user edits it, and the text still reads as written;
// - a text longer than kCellLimit is cut and ends with a line that says how
//   many characters were left out.
QString cellText(const QString &text);

// The line that ends a cut text: "[… 67,233 more characters cut]".
QString cutMarker(qsizetype leftOut);

} // namespace sheets
