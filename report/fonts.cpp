#include "report/fonts.h"

#include <QGuiApplication>

namespace fonts {

namespace {

QStringList withFallbacks(const QString &main)
{
    return {main, QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"),
            QStringLiteral("Droid Sans Fallback")};
}

} // namespace

QStringList clientSans()
{
    return withFallbacks(QStringLiteral("Liberation Sans"));
}

QStringList clientMono()
{
    return {QStringLiteral("Liberation Mono"), QStringLiteral("DejaVu Sans Mono"),
            QStringLiteral("Noto Mono"), QStringLiteral("Droid Sans Fallback")};
}

QStringList documentSans()
{
    // DejaVu Sans first: the face these reports have always been laid out in,
    // so their line breaks stay where they were.
    QStringList families = withFallbacks(QStringLiteral("DejaVu Sans"));
    families.removeDuplicates();
    return families;
}

QFont font(const QStringList &families, double points)
{
    QFont font(families.value(0));
    font.setFamilies(families);
    font.setPointSizeF(points);
    return font;
}

QFont classicReport()
{
    QFont font = fonts::font(documentSans(), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QFont notes()
{
    // The desktop's size, in a face of our own.
    QFont font = QGuiApplication::font();
    font.setFamily(documentSans().constFirst());
    font.setFamilies(documentSans());
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace fonts
