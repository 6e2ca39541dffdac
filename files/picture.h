#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Turning stored picture bytes into an image without reading anything but
// those bytes. Qt's SVG reader follows file names in <image>, <use> and
// style sheets and reads them from disk; every place that decodes a picture
// comes through here, so an SVG reaches Qt only once its outside references
// are gone.
namespace files {

// An SVG without anything that points outside it: <image> and <use> with an
// outside target, every other outside href, style sheets and style
// attributes that import or name an outside url(), <script>,
// <foreignObject>, processing instructions and the document type.
// nullopt when it is no well-formed XML or declares entities.
std::optional<QByteArray> selfContainedSvg(const QByteArray &svg);

// The picture `data` holds in any format Qt reads, an SVG made
// self-contained first; null when it does not decode or is a compressed
// SVG (which Qt would inflate and read as it is). A vector picture is drawn
// `vectorWidth` pixels wide with its proportions kept (its own size when 0).
QImage decodePicture(const QByteArray &data, double vectorWidth = 0, bool autoTransform = false);

} // namespace files
