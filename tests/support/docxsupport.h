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

// The template's shared logo and the picture named as the report's own.
QByteArray templateLogo();
QByteArray templateLookalike();

} // namespace docxsupport
