#include "import/parsers/readsupport.h"

#include "app/scrivane.h"
#include "import/staging.h"

#include <QFile>
#include <QIODevice>
#include <QStatusBar>

namespace import {

bool loadXml(QIODevice &device, QDomDocument &document, QString *error)
{
    QString message;
    int line = 0;
    int column = 0;
    if (document.setContent(&device, &message, &line, &column))
        return true;
    if (error)
        *error = QStringLiteral("%1 (line %2, column %3)").arg(message).arg(line).arg(column);
    return false;
}

void walkBelow(const QDomNode &root, const std::function<bool(const QDomNode &)> &visit)
{
    for (QDomNode n = root.firstChild(); !n.isNull();) {
        if (visit(n) && n.hasChildNodes()) {
            n = n.firstChild();
            continue;
        }
        while (n.nextSibling().isNull()) {
            n = n.parentNode();
            if (n.isNull() || n == root)
                return;
        }
        n = n.nextSibling();
    }
}

QString nodeText(const QDomNode &node)
{
    if (node.isElement()) {
        // The same text as QDomElement::text(), gathered in one walk over the
        // nodes below. text() builds it level by level and copies every piece
        // once per element above it, which on deeply nested input costs the
        // square of the depth for each call.
        QString text;
        walkBelow(node, [&text](const QDomNode &n) {
            if (n.isText() || n.isCDATASection())
                text += n.nodeValue();
            return n.isElement();
        });
        return text;
    }
    if (node.isCharacterData() && !node.isComment())
        return node.toCharacterData().data();
    return QString();
}

QList<QDomElement> outermostElements(const QDomElement &root, const QString &name)
{
    QList<QDomElement> found;
    walkBelow(root, [&found, &name](const QDomNode &n) {
        if (!n.isElement())
            return false;
        if (n.nodeName() == name) {
            found << n.toElement();
            return false;
        }
        return true;
    });
    return found;
}

QDomElement childNamed(const QDomNode &parent, const QString &name)
{
    return parent.firstChildElement(name);
}

void severityFromRating(const QString &rating, QString *severity, QString *score)
{
    if (rating == QLatin1String("High")) {
        *severity = rating;
        *score = QStringLiteral("8.0");
    } else if (rating == QLatin1String("Medium")) {
        *severity = rating;
        *score = QStringLiteral("5.0");
    } else if (rating == QLatin1String("Low")) {
        *severity = rating;
        *score = QStringLiteral("3.0");
    } else if (rating == QLatin1String("Information")) {
        *severity = QStringLiteral("Info");
        *score = QStringLiteral("0.9");
    } else {
        *severity = rating;
        *score = QStringLiteral("0.9");
    }
}

} // namespace import
