#pragma once

#include <QString>

namespace editor {

// Tables that hold a title, as bits of the mask the write-back buttons use.
enum TableBit { kInSelected = 1, kInImport = 2, kInIssues = 4 };

// The score as stored: shortest form, up to six significant digits (7.5, 7, 10).
QString scoreText(double score);

} // namespace editor
