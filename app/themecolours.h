#pragma once

#include <QPalette>
#include <QString>

class QWidget;

// The form's style sheets were drawn for a light desktop: black text, pale
// backgrounds, dark accents on group titles. These adapt them to the palette
// in force, so a dark desktop palette stays readable; the report's own
// colours are not style sheets and are never touched.
namespace themecolours {

// A palette whose window is darker than its text.
bool isDark(const QPalette &palette);

// `sheet` as it should be under `palette`: unchanged on a light palette. On a
// dark one, black or grey text takes the palette's text colour, other text and
// border colours are lightened to the same hue, and light backgrounds become
// a dark tint of their hue.
QString adapt(const QString &sheet, const QPalette &palette);

// Applies adapt() to `root` and every widget under it, from the sheet each
// had when first seen (kept in a property), so it can be called again after
// the palette changes.
void adaptTree(QWidget *root, const QPalette &palette);

// Sets a widget's sheet through adapt(), remembering the light one for a
// later palette change.
void setStyleSheet(QWidget *widget, const QString &sheet);

} // namespace themecolours
