#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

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

// The rules for a picture a tester adds as evidence (a note's image, a
// finding's attachment): PNG, JPEG or SVG by its content, whatever its name
// says, and one that decodes.
// "image/png", "image/jpeg" or "image/svg+xml" for bytes of those kinds, else empty.
QString pictureMime(const QByteArray &data);
// Whether `data` is such a picture (pictureMime and decodePicture agree).
bool isEvidencePicture(const QByteArray &data);
// A picture taken from the clipboard as PNG bytes; empty for a null image.
QByteArray pngOf(const QImage &image);

} // namespace files
