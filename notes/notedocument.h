#pragma once

#include "notes/notestore.h"

#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QTextCursor;
class QTextDocument;

// The rich text of a note: its evidence images, its formatting shortcuts, and
// the HTML and Markdown it is exported as.
namespace notes {

// Widest an image is shown in a note, in pixels; the stored file keeps its size.
inline constexpr int kDisplayWidth = 640;

// A fresh resource name for an image of a note.
QString newImageName();

// Reads a PNG, JPEG or SVG file as a note image. On failure `error` says why
// (missing, over the size limit, not one of those pictures).
std::optional<NoteImage> readImageFile(const QString &path, QString *error);
// An image taken from the clipboard, stored as PNG.
std::optional<NoteImage> imageFromClipboard(const QImage &image, QString *error);
// The picture an image's data holds, for display; null when it does not decode.
QImage decodeImage(const NoteImage &image);

// Message for a file over the size limit, or empty when it is within it.
QString sizeLimitMessage(const QString &name, qint64 size);

// Inserts the image at the cursor, scaled down to the display width.
void insertImage(QTextCursor &cursor, const NoteImage &image);
// Text inserted at a cursor just after an image would otherwise be drawn as
// copies of it: the cursor takes plain text formatting instead.
void leaveImageFormat(QTextCursor &cursor);

// Makes every image of the document one of the note's own: a local file it
// names (relative names against `baseDir`) is read into a new note image,
// any other one (a web address, a missing or too large file) is removed, so
// a note never links to a picture outside it. Returns the images added.
QList<NoteImage> adoptForeignImages(QTextDocument *document, const QString &baseDir);

// HTML of the note as a stand-alone page: images embedded as data: addresses,
// links other than web, mail and in-page ones dropped.
QString exportHtml(const QString &title, const QString &html, const QList<NoteImage> &images);
// Markdown of the note; each image is written beside `markdownFile` and linked
// by its relative file name. False with a message when a file cannot be written.
bool exportMarkdown(const QString &html, const QList<NoteImage> &images, const QString &markdownFile,
                    QString *error);

// Formatting of the selection or the current block.
void toggleBold(QTextCursor &cursor);
void toggleItalic(QTextCursor &cursor);
void toggleUnderline(QTextCursor &cursor);
void setHeading(QTextCursor &cursor, int level); // 0 = body text
void toggleList(QTextCursor &cursor, bool numbered);
void setLink(QTextCursor &cursor, const QString &url); // empty url removes it
// Whether a link target may stay in a note's HTML.
bool isSafeLink(const QString &url);

// Note templates: the shipped ones and the .html/.htm/.md files of the user's
// folder (setting "notes/templateFolder").
struct NoteTemplate
{
    QString name;
    QString path; // resource or file
};
QString templateFolderSetting();
void setTemplateFolderSetting(const QString &folder);
QList<NoteTemplate> noteTemplates(const QString &userFolder);
// Inserts the template at the cursor; false with a message when it cannot be
// read.
bool insertTemplate(QTextCursor &cursor, const NoteTemplate &noteTemplate, QString *error);

} // namespace notes
