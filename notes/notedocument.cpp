/*
 * Handles the images, links, formatting and templates of rich-text notes, and exports notes as
 * HTML or Markdown. A note's images carry generated names with the "note-image:" prefix, and the
 * decoded picture of each is registered as a document resource under that name. readImageFile and
 * imageFromClipboard make NoteImage values, insertImage places one at a cursor, and
 * adoptForeignImages turns images that a loaded or pasted document names by path into such
 * entries. Both exports parse the note's HTML into a new document, rename or drop each image
 * through a callback, and strip links that are not web, mail or in-page ones. HTML export inlines
 * the image bytes; Markdown export writes them as files beside the text.
 */
#include "notes/notedocument.h"
#include "report/fonts.h"

#include "files/offlinedocument.h"
#include "files/picture.h"
#include "files/safefile.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QSettings>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextList>
#include <QUrl>
#include <QUuid>

static void initTemplateResources()
{
    // The shipped templates live in the core library; a static library has to
    // pull its resources in by hand.
    Q_INIT_RESOURCE(notes);
}

namespace notes {

namespace {

// Marks an image as the note's own: every name from newImageName starts with it, and
// adoptForeignImages skips such names.
const QString kImagePrefix = QStringLiteral("note-image:");
// Read and written through a default-constructed QSettings, so where it is stored depends on the
// application's organization and name settings.
const QString kTemplateKey = QStringLiteral("notes/templateFolder");

// Suffix for an exported image file: JPEG gives jpg, SVG gives svg, and any other mime, an empty
// one included, gives png.
QString suffixFor(const QString &mime)
{
    if (mime == QLatin1String("image/jpeg"))
        return QStringLiteral("jpg");
    if (mime == QLatin1String("image/svg+xml"))
        return QStringLiteral("svg");
    return QStringLiteral("png");
}

// Linear search by name that returns the first match. The pointer points into `images` and stays
// valid only while that list is unchanged; null when no image has that name.
const NoteImage *findImage(const QList<NoteImage> &images, const QString &name)
{
    for (const NoteImage &image : images) {
        if (image.name == name)
            return &image;
    }
    return nullptr;
}

// Calls `visit` with a cursor selecting each image of the document and its
// format. The walk restarts after every change, since a change may split or
// merge fragments.
template <typename Visit> void forEachImage(QTextDocument *document, Visit visit)
{
    // Positions are collected per character because identical adjacent images merge into one
    // fragment. A fragment at 10 with length 2 is two images, at 10 and 11.
    QList<int> positions;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                for (int i = 0; i < fragment.length(); ++i)
                    positions << fragment.position() + i;
            }
        }
    }
    // From the end, so removing one does not move the ones still to visit.
    for (auto it = positions.crbegin(); it != positions.crend(); ++it) {
        // Each cursor selects exactly one image character, so visit can remove or reformat just
        // that image.
        QTextCursor cursor(document);
        cursor.setPosition(*it);
        cursor.setPosition(*it + 1, QTextCursor::KeepAnchor);
        visit(cursor, cursor.charFormat().toImageFormat());
    }
}

// Links outside web, mail and in-page ones lose their target (the text stays).
void dropUnsafeLinks(QTextDocument *document)
{
    // Each anchor fragment whose href isSafeLink refuses has its anchor and href cleared over its
    // whole range. Underline, colour and the text are kept.
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            QTextCharFormat format = fragment.charFormat();
            if (!format.isAnchor() || isSafeLink(format.anchorHref()))
                continue;
            QTextCursor cursor(document);
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            format.setAnchor(false);
            format.setAnchorHref(QString());
            cursor.setCharFormat(format);
        }
    }
}

// A copy of the note's document whose images are named by `rename`.
std::unique_ptr<QTextDocument> exportDocument(const QString &html,
                                              const std::function<QString(const QString &)> &rename)
{
    std::unique_ptr<QTextDocument> document = std::make_unique<files::OfflineDocument>();
    // Markdown marks text in a fixed-pitch face as code: start from the notes' own face.
    document->setDefaultFont(fonts::notes());
    document->setHtml(html);
    // The image's current name goes to rename. An empty result deletes the image, and any other
    // result becomes its new name. Only this copy changes; the note's HTML is untouched.
    forEachImage(document.get(), [&](QTextCursor &cursor, QTextImageFormat format) {
        const QString name = rename(format.name());
        if (name.isEmpty()) {
            cursor.removeSelectedText();
            return;
        }
        format.setName(name);
        cursor.setCharFormat(format);
    });
    // Runs after the image pass, so in both exports a link survives only with an http, https,
    // mailto or "#" target.
    dropUnsafeLinks(document.get());
    return document;
}

} // namespace

// The prefix plus a random UUID without braces, so two insertions of the same picture get
// different names.
QString newImageName()
{
    return kImagePrefix + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Empty when size is within kMaxFileSize; otherwise the size in MB to one decimal, e.g. 23068672
// bytes gives "22.0 MB".
QString sizeLimitMessage(const QString &name, qint64 size)
{
    if (size <= kMaxFileSize)
        return {};
    return QStringLiteral("\"%1\" is %2 MB; images and attachments of a note may be at most 20 MB.")
        .arg(name, QString::number(double(size) / (1024 * 1024), 'f', 1));
}

// *error must be non-null; it is set whenever the result is empty. Reading stops at kMaxFileSize.
// The mime comes from the bytes, not the extension, and only PNG, JPEG or SVG content is accepted.
// Every success carries a fresh name.
std::optional<NoteImage> readImageFile(const QString &path, QString *error)
{
    const QFileInfo info(path);
    const files::FileRead read = files::readRegularFile(path, kMaxFileSize);
    if (read.refusal.kind == files::Refusal::TooLarge) {
        *error = sizeLimitMessage(info.fileName(), read.refusal.size);
        return std::nullopt;
    }
    if (!read.ok()) {
        *error = QStringLiteral("Cannot read \"%1\": %2").arg(info.fileName(), read.refusal.reason());
        return std::nullopt;
    }
    NoteImage image{newImageName(), read.data, QString()};
    image.mime = files::pictureMime(image.data);
    if (!files::isEvidencePicture(image.data)) {
        *error = QStringLiteral("\"%1\" is not a PNG, JPEG or SVG picture.").arg(info.fileName());
        return std::nullopt;
    }
    return image;
}

// The picture is always stored as PNG, whatever it came from, and the limit applies to that PNG
// encoding. A null picture fails first.
std::optional<NoteImage> imageFromClipboard(const QImage &picture, QString *error)
{
    if (picture.isNull()) {
        *error = QStringLiteral("The clipboard holds no picture.");
        return std::nullopt;
    }
    NoteImage image{newImageName(), files::pngOf(picture), QStringLiteral("image/png")};
    const QString tooLarge = sizeLimitMessage(QStringLiteral("The pasted picture"), image.data.size());
    if (!tooLarge.isEmpty()) {
        *error = tooLarge;
        return std::nullopt;
    }
    return image;
}

QImage decodeImage(const NoteImage &image)
{
    // The stored bytes are read as what they are, whatever the mime says;
    // an SVG loses its outside references first.
    return files::decodePicture(image.data, 0, true);
}

// A picture wider than kDisplayWidth is shown at that width with its height in proportion. Were
// the width 800, a 1600x900 picture would show as 800x450. A narrower picture keeps its own size,
// and the stored bytes never change. The resource is registered before the image character goes
// in, so the document can draw it.
void insertImage(QTextCursor &cursor, const NoteImage &image)
{
    const QImage picture = decodeImage(image);
    QTextImageFormat format;
    format.setName(image.name);
    if (picture.width() > kDisplayWidth) {
        format.setWidth(kDisplayWidth);
        format.setHeight(double(picture.height()) * kDisplayWidth / picture.width());
    }
    cursor.document()->addResource(QTextDocument::ImageResource, QUrl(image.name), picture);
    const QTextCharFormat before = cursor.charFormat();
    cursor.insertImage(format);
    // Text typed or pasted next must not take the image's format.
    cursor.setCharFormat(before.isImageFormat() ? QTextCharFormat() : before);
}

// Only a cursor without a selection whose format is an image's goes back to a plain format; a
// cursor with a selection is left as it is.
void leaveImageFormat(QTextCursor &cursor)
{
    if (!cursor.hasSelection() && cursor.charFormat().isImageFormat())
        cursor.setCharFormat(QTextCharFormat());
}

// Each image without the prefix is rewritten. A file URL, or a name with no scheme resolved
// against baseDir, is read with readImageFile and takes a fresh name. An empty name, another
// scheme such as http or data, or a file that fails to read removes the image. Returns the images
// added, whose bytes the document does not keep.
QList<NoteImage> adoptForeignImages(QTextDocument *document, const QString &baseDir)
{
    QList<NoteImage> added;
    forEachImage(document, [&](QTextCursor &cursor, QTextImageFormat format) {
        const QString name = format.name();
        if (name.startsWith(kImagePrefix))
            return;
        const QUrl url(name);
        QString path;
        if (url.isLocalFile())
            path = url.toLocalFile();
        else if (url.scheme().isEmpty() && !name.isEmpty())
            path = QDir(baseDir).absoluteFilePath(name);
        QString error;
        std::optional<NoteImage> image;
        if (!path.isEmpty())
            image = readImageFile(path, &error);
        if (!image) {
            cursor.removeSelectedText();
            return;
        }
        // The picture is registered under the new name before the format is renamed, so the image
        // keeps showing.
        document->addResource(QTextDocument::ImageResource, QUrl(image->name), decodeImage(*image));
        format.setName(image->name);
        cursor.setCharFormat(format);
        added << *image;
    });
    return added;
}

bool isSafeLink(const QString &url)
{
    if (url.startsWith(QLatin1Char('#')))
        return true;
    const QString scheme = QUrl(url).scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// Images missing from `images` are dropped; the others become data URLs with their mime and base64
// bytes, so the HTML needs no files beside it.
QString exportHtml(const QString &title, const QString &html, const QList<NoteImage> &images)
{
    const auto document = exportDocument(html, [&](const QString &name) {
        const NoteImage *image = findImage(images, name);
        if (!image)
            return QString();
        return QStringLiteral("data:%1;base64,%2")
            .arg(image->mime, QString::fromLatin1(image->data.toBase64()));
    });
    // The writer puts the title into <title> as it is: escape it here.
    document->setMetaInformation(QTextDocument::DocumentTitle, title.toHtmlEscaped());
    return document->toHtml();
}

// Writes each referenced image the note has to a file named after the Markdown file, numbered in
// order. For notes.md with a PNG and then a JPEG, the files are notes-image1.png and
// notes-image2.jpg. Unknown names take no number. The first failed write sets *error and stops,
// but files already written stay.
bool exportMarkdown(const QString &html, const QList<NoteImage> &images, const QString &markdownFile,
                    QString *error)
{
    const QFileInfo info(markdownFile);
    QMap<QString, QString> files; // image name -> file name beside the Markdown
    int counter = 0;
    for (const QString &name : referencedImages(html)) {
        const NoteImage *image = findImage(images, name);
        if (!image)
            continue;
        const QString fileName =
            QStringLiteral("%1-image%2.%3").arg(info.completeBaseName()).arg(++counter).arg(suffixFor(image->mime));
        QSaveFile file(info.dir().filePath(fileName));
        if (!file.open(QIODevice::WriteOnly) || file.write(image->data) != image->data.size() ||
            !file.commit()) {
            *error = QStringLiteral("Cannot write \"%1\": %2").arg(fileName, file.errorString());
            return false;
        }
        files.insert(name, fileName);
    }

    // A name with no written file maps to an empty string and the image is removed. Any other name
    // becomes its URL-encoded file name, relative to the Markdown file.
    const auto document = exportDocument(html, [&](const QString &name) {
        return QString(QUrl(files.value(name)).toEncoded());
    });
    QSaveFile file(markdownFile);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(info.fileName(), file.errorString());
        return false;
    }
    file.write(document->toMarkdown().toUtf8());
    if (!file.commit()) {
        *error = QStringLiteral("Cannot write \"%1\": %2").arg(info.fileName(), file.errorString());
        return false;
    }
    return true;
}

// The format before the cursor position decides, even with a selection. Any weight above Normal
// counts as bold and goes back to Normal; otherwise the text becomes Bold.
void toggleBold(QTextCursor &cursor)
{
    QTextCharFormat format;
    format.setFontWeight(cursor.charFormat().fontWeight() > QFont::Normal ? QFont::Normal : QFont::Bold);
    cursor.mergeCharFormat(format);
}

void toggleItalic(QTextCursor &cursor)
{
    QTextCharFormat format;
    format.setFontItalic(!cursor.charFormat().fontItalic());
    cursor.mergeCharFormat(format);
}

void toggleUnderline(QTextCursor &cursor)
{
    QTextCharFormat format;
    format.setFontUnderline(!cursor.charFormat().fontUnderline());
    cursor.mergeCharFormat(format);
}

// Levels are clamped to 0..6, and 0 turns the block back into a paragraph. The size adjustment is
// 4 - level: level 1 gets +3, level 3 gets +1 and level 6 gets -2. One edit block makes a single
// undo step.
void setHeading(QTextCursor &cursor, int level)
{
    level = qBound(0, level, 6);
    cursor.beginEditBlock();
    QTextBlockFormat blockFormat = cursor.blockFormat();
    blockFormat.setHeadingLevel(level);
    cursor.setBlockFormat(blockFormat);

    // The look of a heading, as Qt's own HTML reader gives <h1>..<h6>.
    QTextCharFormat charFormat;
    if (level > 0) {
        charFormat.setFontWeight(QFont::Bold);
        charFormat.setProperty(QTextFormat::FontSizeAdjustment, 4 - level);
    } else {
        charFormat.setFontWeight(QFont::Normal);
        charFormat.setProperty(QTextFormat::FontSizeAdjustment, 0);
    }
    // whole spans full blocks, from the start of the first selected block to the end of the last
    // one, so the look covers whole paragraphs. mergeBlockCharFormat also sets it on the block's
    // own character format.
    QTextCursor whole = cursor;
    whole.select(QTextCursor::BlockUnderCursor);
    if (cursor.hasSelection()) {
        whole.setPosition(cursor.selectionStart());
        whole.movePosition(QTextCursor::StartOfBlock);
        whole.setPosition(cursor.selectionEnd(), QTextCursor::KeepAnchor);
        whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    } else {
        whole.movePosition(QTextCursor::StartOfBlock);
        whole.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    }
    whole.mergeCharFormat(charFormat);
    cursor.mergeBlockCharFormat(charFormat);
    cursor.endEditBlock();
}

// Choosing the same style again removes the block from its list and resets its indent. A different
// style, or no list at all, makes the current block the first item of a new list, even when it
// sits in a list of the other style.
void toggleList(QTextCursor &cursor, bool numbered)
{
    const QTextListFormat::Style style = numbered ? QTextListFormat::ListDecimal : QTextListFormat::ListDisc;
    cursor.beginEditBlock();
    if (QTextList *list = cursor.currentList(); list && list->format().style() == style) {
        // Same kind again: the block leaves the list.
        list->remove(cursor.block());
        QTextBlockFormat blockFormat = cursor.blockFormat();
        blockFormat.setIndent(0);
        cursor.setBlockFormat(blockFormat);
    } else {
        QTextListFormat format;
        format.setStyle(style);
        cursor.createList(format);
    }
    cursor.endEditBlock();
}

// Without a selection, the word under the cursor takes the link. An empty url removes the anchor,
// the underline and the colour instead of setting them.
void setLink(QTextCursor &cursor, const QString &url)
{
    if (!cursor.hasSelection())
        cursor.select(QTextCursor::WordUnderCursor);
    QTextCharFormat format;
    if (url.isEmpty()) {
        format.setAnchor(false);
        format.setAnchorHref(QString());
        format.setFontUnderline(false);
        format.clearForeground();
    } else {
        format.setAnchor(true);
        format.setAnchorHref(url);
        format.setFontUnderline(true);
        format.setForeground(QColor(0, 0, 238));
    }
    cursor.mergeCharFormat(format);
}

QString templateFolderSetting()
{
    return QSettings().value(kTemplateKey).toString();
}

void setTemplateFolderSetting(const QString &folder)
{
    QSettings().setValue(kTemplateKey, folder);
}

// The four shipped templates always come first, in this fixed order. A non-empty folder adds its
// readable .html, .htm and .md files, sorted by name without case and named by their base name; a
// missing folder adds nothing.
QList<NoteTemplate> noteTemplates(const QString &userFolder)
{
    initTemplateResources();
    QList<NoteTemplate> templates{
        {QStringLiteral("Executive summary"), QStringLiteral(":/notes/templates/executive-summary.md")},
        {QStringLiteral("Methodology"), QStringLiteral(":/notes/templates/methodology.md")},
        {QStringLiteral("Scope and limitations"), QStringLiteral(":/notes/templates/scope-and-limitations.md")},
        {QStringLiteral("Finding evidence"), QStringLiteral(":/notes/templates/finding-evidence.md")},
    };
    if (userFolder.isEmpty())
        return templates;
    QDir dir(userFolder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.html"), QStringLiteral("*.htm"), QStringLiteral("*.md")},
                          QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &file : files)
        templates << NoteTemplate{file.completeBaseName(), file.absoluteFilePath()};
    return templates;
}

// *error must be non-null. Resource paths start with ':'; other files go through readRegularFile
// with the image size limit. The text is decoded as UTF-8 and parsed as Markdown when the path
// ends in ".md" in any case, otherwise as HTML. The result is inserted at the cursor as one
// fragment.
bool insertTemplate(QTextCursor &cursor, const NoteTemplate &noteTemplate, QString *error)
{
    // The shipped templates are resources, which only QFile reads; a user's
    // template is a file like any other.
    QByteArray data;
    if (noteTemplate.path.startsWith(QLatin1Char(':'))) {
        QFile file(noteTemplate.path);
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("Cannot read the template \"%1\": %2").arg(noteTemplate.name, file.errorString());
            return false;
        }
        data = file.readAll();
    } else {
        const files::FileRead read = files::readRegularFile(noteTemplate.path, kMaxFileSize);
        if (read.refusal.kind == files::Refusal::TooLarge) {
            *error = sizeLimitMessage(QFileInfo(noteTemplate.path).fileName(), read.refusal.size);
            return false;
        }
        if (!read.ok()) {
            *error = QStringLiteral("Cannot read the template \"%1\": %2")
                         .arg(noteTemplate.name, read.refusal.reason());
            return false;
        }
        data = read.data;
    }
    const QString text = QString::fromUtf8(data);
    // Nothing the template names is loaded; its pictures are adopted by the
    // caller, from regular files only.
    files::OfflineDocument document;
    if (noteTemplate.path.endsWith(QLatin1String(".md"), Qt::CaseInsensitive))
        document.setMarkdown(text);
    else
        document.setHtml(text);
    cursor.insertFragment(QTextDocumentFragment(&document));
    return true;
}

} // namespace notes
