#pragma once

#include <QFont>
#include <QStringList>

// The faces the reports and the notes are set in. Each is named, never taken
// from what "Sans Serif" happens to resolve to on a machine (a fixed-pitch
// face on some), and each is followed by faces that carry the scripts it
// lacks: Hebrew, Arabic, Greek and Cyrillic (DejaVu), most other scripts
// (Noto), Chinese, Japanese and Korean (Droid Sans Fallback). The program's
// package depends on the font packages that hold all of them.
namespace fonts {

// The client report's text and its code blocks.
QStringList clientSans();
QStringList clientMono();
// The printed and OpenDocument reports of the original layout, and the notes.
QStringList documentSans();

// A font over `families` at `points`.
QFont font(const QStringList &families, double points);

// The original layout's report font.
QFont classicReport();
// The notes' text, in the editor and in what is exported from it.
QFont notes();

} // namespace fonts
