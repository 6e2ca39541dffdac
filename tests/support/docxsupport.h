#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <utility>

// Word templates made in the tests, for the report writer to take apart.
namespace docxsupport {

// A zip file of `files`, in order; false if it could not be written.
bool writeZip(const QString &path, const QList<std::pair<QString, QByteArray>> &files);

// A template whose headers and footer try to bring in what a report must not
// carry: pictures and links at file://, UNC and http addresses, relationships
// to the template's document and styles and to a path outside word/, a theme
// that is the template's document, a footer that is its styles, one logo
// shown by two headers (and by two references to one of them), and a picture
// named as the report's own first picture. Its document's text is
// kTemplateBodyText; the headers say "ACME Header One", "ACME Header Two"
// (the first one also "ACME Support", the text of its link), the footer
// "ACME Footer".
bool writeHostileTemplate(const QString &path);
inline constexpr char kTemplateBodyText[] = "TEMPLATE BODY TEXT";

// A template whose header holds fields that make Word read a file or an
// address when it updates them: INCLUDEPICTURE of a UNC path as a simple
// field and as a complex one split over several runs (their results "Simple
// Logo Result" and "Complex Logo Result"), INCLUDETEXT of an http address
// without a result, and a VML picture naming file:///etc/passwd; next to
// them a PAGE field (complex) and a NUMPAGES field (simple). The header
// says "ACME Header One", the footer "ACME Footer".
bool writeFieldTemplate(const QString &path);

// The template's shared logo and the picture named as the report's own.
QByteArray templateLogo();
QByteArray templateLookalike();

} // namespace docxsupport
