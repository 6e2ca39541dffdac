/*
 * Rewrites widget style sheets so that colours written for a light palette stay readable on a dark
 * one; on a light palette every sheet is left as it is. adapt works one declaration at a time and
 * changes only those of the form property: rgb(r, g, b). Each widget's own light sheet is kept in
 * a dynamic property, and adaptTree and setStyleSheet always adapt from that copy. Call
 * setStyleSheet instead of QWidget::setStyleSheet for sheets set at run time, and adaptTree when
 * the palette changes.
 */
#include "app/themecolours.h"

#include <QApplication>
#include <QColor>
#include <QRegularExpression>
#include <QStringList>
#include <QVariant>
#include <QWidget>

namespace themecolours {

namespace {

// The light sheet a widget was given, kept so that each palette change starts
// from it rather than from an already adapted one.
constexpr char kLightSheet[] = "tessivarLightStyleSheet";

QColor darkBackground(const QColor &light)
{
    // QColor gives a hue of -1 for greys, so a grey keeps hue 0 and saturation 0. For example, a
    // white background becomes HSL lightness 0.2, which is rgb(51, 51, 51).
    const float hue = light.hslHueF();
    return QColor::fromHslF(hue < 0 ? 0 : hue, hue < 0 ? 0 : light.hslSaturationF() * 0.45f, 0.2f);
}

QString declare(const QString &property, const QColor &colour)
{
    return QStringLiteral("%1: rgb(%2, %3, %4)")
        .arg(property)
        .arg(colour.red())
        .arg(colour.green())
        .arg(colour.blue());
}

// One declaration as it reads on a dark palette.
QString adaptDeclaration(const QString &property, const QColor &colour, const QString &declaration,
                         const QPalette &palette)
{
    // Any property whose name contains "background" is a background, including background-color.
    const bool background = property.contains(QLatin1String("background"));
    if (background) {
        if (colour.lightnessF() <= 0.5f)
            return declaration;
        return declare(property, darkBackground(colour));
    }
    // Black or grey text: the palette's text colour, stated, since a sheet's
    // colour is inherited and a group box above may set its own.
    if (colour.hslSaturationF() < 0.2f && colour.lightnessF() < 0.5f)
        return declare(property, palette.color(QPalette::Text));
    // Light text already reads on a dark window and is kept. Anything darker keeps its hue and
    // saturation but is lifted to lightness 0.7, so rgb(0, 0, 255) becomes rgb(102, 102, 255).
    if (colour.lightnessF() >= 0.62f)
        return declaration;
    const float hue = colour.hslHueF();
    return declare(property, QColor::fromHslF(hue < 0 ? 0 : hue, colour.hslSaturationF(), 0.7f));
}

} // namespace

bool isDark(const QPalette &palette)
{
    // The palette counts as dark when the window is darker than its text.
    return palette.color(QPalette::Window).lightnessF() <
           palette.color(QPalette::WindowText).lightnessF();
}

QString adapt(const QString &sheet, const QPalette &palette)
{
    if (!isDark(palette) || sheet.isEmpty())
        return sheet;
    // Only a whole bare declaration matches, with a lowercase property name and rgb() as its
    // value. Selectors with braces, hex or named colours, and rgba() pass through unchanged.
    static const QRegularExpression rgb(QStringLiteral(
        R"(^\s*([a-z-]+)\s*:\s*rgb\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\)\s*$)"));
    QStringList kept;
    for (const QString &part : sheet.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString declaration = part.trimmed();
        if (declaration.isEmpty())
            continue;
        const QRegularExpressionMatch match = rgb.match(declaration);
        if (!match.hasMatch()) {
            kept << declaration;
            continue;
        }
        const QColor colour(match.captured(2).toInt(), match.captured(3).toInt(),
                            match.captured(4).toInt());
        kept << adaptDeclaration(match.captured(1), colour, declaration, palette);
    }
    // A trailing ';' is always added, and the parts are rejoined with "; ", so a sheet that is
    // adapted twice comes out the same.
    return kept.join(QLatin1String("; ")) + QLatin1Char(';');
}

void adaptTree(QWidget *root, const QPalette &palette)
{
    // The root is put first so that its own sheet is handled too. findChildren already reaches
    // every descendant, not only the direct children.
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    widgets.prepend(root);
    for (QWidget *widget : std::as_const(widgets)) {
        QVariant light = widget->property(kLightSheet);
        // The first sheet found on a widget is taken as its light sheet. Widgets with neither a
        // sheet nor a stored copy are skipped.
        if (!light.isValid()) {
            if (widget->styleSheet().isEmpty())
                continue;
            light = widget->styleSheet();
            widget->setProperty(kLightSheet, light);
        }
        const QString wanted = adapt(light.toString(), palette);
        // setStyleSheet is called only when the result differs, so an unchanged palette leaves the
        // widgets alone.
        if (widget->styleSheet() != wanted)
            widget->setStyleSheet(wanted);
    }
}

void setStyleSheet(QWidget *widget, const QString &sheet)
{
    // The light sheet is stored before it is applied, so a later adaptTree starts from this sheet
    // rather than from its dark form.
    widget->setProperty(kLightSheet, sheet);
    widget->setStyleSheet(adapt(sheet, QApplication::palette()));
}

} // namespace themecolours
