#pragma once

#include "import/finding.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>

#include <functional>

class QIODevice;

// Small steps the XML importers share.
namespace import {

// Reads the whole device into `document`. False with the reader's own text in
// `error` when the content is not well-formed XML.
bool loadXml(QIODevice &device, QDomDocument &document, QString *error);

// Visits the nodes below `root` in document order, without recursion, so a
// deeply nested document costs no stack. `visit` answers whether to go into
// the node's children.
void walkBelow(const QDomNode &root, const std::function<bool(const QDomNode &)> &visit);

// The text of a node: an element gives the text and CDATA of everything inside
// it, a text or CDATA node its own data, anything else (or a null node) empty.
QString nodeText(const QDomNode &node);

// The elements called `name` below `root` that are not inside another one of
// that name, in document order. One nested in another is part of the outer
// one's text, not an entry of its own: reading each of them again would cost
// the square of the nesting.
QList<QDomElement> outermostElements(const QDomElement &root, const QString &name);

// The first child element called `name`, or a null element.
QDomElement childNamed(const QDomNode &parent, const QString &name);

// Scanner rating words ("High", "Medium", "Low", "Information") mapped to the
// stored severity and a nominal CVSS score. Other words keep their text and
// get 0.9.
void severityFromRating(const QString &rating, QString *severity, QString *score);

} // namespace import
