#pragma once

#include "report/clientreport.h"

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>

// Engagement notes: rich text with evidence images and attached files, kept in
// the working folder's issue database beside the Selection.
namespace notes {

using Section = report::NoteSection;

// Largest image or attachment a note takes, in bytes.
inline constexpr qint64 kMaxFileSize = 20 * 1024 * 1024;

// An image shown in a note. `name` is the resource name the note's HTML uses in
// <img src>; `data` is the file as inserted, at full resolution.
struct NoteImage
{
    QString name;
    QByteArray data;
    QString mime;
};

// A file attached to a note. A stored one has an id and its data is read only
// when it is opened; a new one (id 0) carries its data until the note is saved.
struct NoteAttachment
{
    qint64 id = 0;
    QString name;
    qint64 size = 0;
    QByteArray data;
};

struct Note
{
    qint64 id = 0;
    QString title;
    Section section = Section::None;
    QString html;
    QList<NoteImage> images;
    QList<NoteAttachment> attachments;
};

// Creates the note tables when they are missing; the other tables of the
// database are not touched.
bool ensureNoteTables(const QSqlDatabase &db, QString *error = nullptr);

// Titles in note order. A database without note tables has no notes. A list
// that cannot be read whole is none, with the reason in `error`.
QStringList noteTitles(const QString &dbFile, QString *error = nullptr);

// The note with its images and its attachments' names and sizes (no data).
// Nullopt when it is not there, or, with the reason in `error`, when any of
// it cannot be read.
std::optional<Note> loadNote(const QString &dbFile, const QString &title, QString *error = nullptr);

// Adds an empty note at the end of the list. Fails (with a message) when the
// title is empty or already taken.
bool createNote(const QString &dbFile, const QString &title, QString *error = nullptr);

// Stores the note in one transaction: its text and section, exactly the images
// its HTML refers to, and its attachments (stored ones absent from the list
// are removed, new ones inserted and given their ids). Nothing is written when
// a step fails.
bool saveNote(const QString &dbFile, Note &note, QString *error = nullptr);

bool deleteNote(const QString &dbFile, const QString &title, QString *error = nullptr);
bool deleteAllNotes(const QString &dbFile, QString *error = nullptr);

// The data of a stored attachment; empty when it is not there.
QByteArray attachmentData(const QString &dbFile, qint64 attachmentId);

// A stored image by its name, whichever note holds it (names are unique).
std::optional<NoteImage> storedImage(const QString &dbFile, const QString &name);

// Image names the HTML refers to, in order of appearance, each once.
QStringList referencedImages(const QString &html);

// The notes the client report takes (section not None), in note order, with
// their images at full resolution keyed by the names their HTML uses. None,
// with the reason in `error`, when they cannot all be read.
QList<report::ReportNote> reportNotes(const QString &issuesDbFile, QString *error = nullptr);

// "None", "Executive summary", "Methodology", "Appendix"; index = section.
QStringList sectionNames();

} // namespace notes
