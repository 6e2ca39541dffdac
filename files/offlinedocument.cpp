/*
 * OfflineDocument answers every resource request with an invalid QVariant; ShownDocument asks its
 * callback first and otherwise returns one shared transparent pixel.
 */
#include "files/offlinedocument.h"

#include <QImage>

namespace files {

QVariant OfflineDocument::loadResource(int, const QUrl &)
{
    return {};
}

ShownDocument::ShownDocument(QObject *parent, OwnResources own)
    : QTextDocument(parent), m_own(std::move(own))
{
}

QVariant ShownDocument::loadResource(int, const QUrl &name)
{
    if (m_own) {
        const QVariant found = m_own(name);
        // An invalid variant and a null QImage both count as not found and fall through to the
        // blank pixel.
        const bool empty = !found.isValid() ||
                           (found.typeId() == QMetaType::QImage && found.value<QImage>().isNull());
        if (!empty)
            return found;
    }
    // One transparent pixel: a style sheet request takes it for no text.
    static const QImage blank = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        return image;
    }();
    return blank;
}

} // namespace files
