/*
 * Keeps a note's title, report section, HTML text, embedded images and file attachments in three
 * SQLite tables of a project database, and reads them back. Each public function opens its own
 * store::Connection on the given file, so callers pass a path rather than a handle. saveNote
 * writes a whole Note inside one transaction and afterwards trims the in-memory images and
 * attachments to what was stored. Images are tied to the text by the resource names that
 * referencedImages finds in the HTML. reportNotes reads every note with a section through
 * noteTitles and loadNote and gives up on the first read error.
 */
#include "notes/notestore.h"

#include "store/database.h"

#include "files/offlinedocument.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QVariant>

namespace notes {

namespace {

// Only image names starting with this prefix count as note images; any other image name in the
// HTML is ignored by referencedImages and so never stored.
const QString kImagePrefix = QStringLiteral("note-image:");

// Images are keyed by note and name, so two notes may each hold an image of the same name.
// Attachments store their size beside the data so a note can list them without loading the blobs.
const char *const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS notes (id INTEGER PRIMARY KEY, title TEXT NOT NULL UNIQUE, "
    "position INTEGER NOT NULL, section INTEGER NOT NULL DEFAULT 0, html TEXT NOT NULL DEFAULT '', "
    "changed TEXT)",
    "CREATE TABLE IF NOT EXISTS note_images (note_id INTEGER NOT NULL, name TEXT NOT NULL, "
    "data BLOB NOT NULL, mime TEXT, PRIMARY KEY (note_id, name))",
    "CREATE TABLE IF NOT EXISTS note_attachments (id INTEGER PRIMARY KEY, note_id INTEGER NOT NULL, "
    "name TEXT NOT NULL, data BLOB NOT NULL, size INTEGER NOT NULL)",
};

// Returns false so a caller can write `return fail(query, error);` and report the query's last
// error in one step.
bool fail(const QSqlQuery &query, QString *error)
{
    if (error)
        *error = query.lastError().text();
    return false;
}

// Only the notes table is checked; the image and attachment tables are created together with it by
// ensureNoteTables.
bool hasNoteTables(const QSqlDatabase &db)
{
    return db.tables().contains(QStringLiteral("notes"));
}

// A stored number outside the enum's range reads as Section::None rather than an invalid value.
Section sectionFromInt(int value)
{
    if (value < int(Section::None) || value > int(Section::Appendix))
        return Section::None;
    return Section(value);
}

// Runs `work` inside one transaction on the open database; rolls back when it
// fails.
template <typename Work> bool inTransaction(const QSqlDatabase &db, QString *error, Work work)
{
    // transaction(), commit() and rollback() are not const, so they are called on a copy of the
    // handle, which shares the same connection.
    QSqlDatabase handle = db;
    if (!handle.transaction()) {
        if (error)
            *error = handle.lastError().text();
        return false;
    }
    // A failed commit is handled like a failed work step: the transaction is rolled back and false
    // returned.
    if (!work() || !handle.commit()) {
        // An error already set inside `work` is the more precise one and is kept; the driver's
        // last error is used only when none was set.
        if (error && error->isEmpty())
            *error = handle.lastError().text();
        handle.rollback();
        return false;
    }
    return true;
}

} // namespace

QStringList sectionNames()
{
    return {QStringLiteral("None"), QStringLiteral("Executive summary"), QStringLiteral("Methodology"),
            QStringLiteral("Appendix")};
}

// Every statement uses IF NOT EXISTS, so calling this before each write is harmless; the first
// failing statement stops the loop and reports its error.
bool ensureNoteTables(const QSqlDatabase &db, QString *error)
{
    QSqlQuery query(db);
    for (const char *statement : kSchema) {
        if (!query.exec(QLatin1String(statement)))
            return fail(query, error);
    }
    return true;
}

QStringList noteTitles(const QString &dbFile, QString *error)
{
    QStringList titles;
    store::Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = connection.database().lastError().text();
        return titles;
    }
    // A database without note tables simply has no notes yet: an empty list and no error.
    if (!hasNoteTables(connection.database()))
        return titles;
    QSqlQuery query(connection.database());
    if (!store::exec(query, QStringLiteral("SELECT title FROM notes ORDER BY position, id"))) {
        fail(query, error);
        return titles;
    }
    if (!store::readRows(query, [&]() {
            titles << query.value(0).toString();
            return true;
        })) {
        // A list that stops early would pass for all the notes there are.
        if (error)
            *error = store::readError(query);
        return {};
    }
    return titles;
}

// Reads one note with its images and attachment list; a missing note or table gives nullopt with
// `error` untouched, so callers tell "not found" from a failure by whether `error` was set.
std::optional<Note> loadNote(const QString &dbFile, const QString &title, QString *error)
{
    store::Connection connection(dbFile);
    if (!connection.isOpen() || !hasNoteTables(connection.database()))
        return std::nullopt;
    QSqlQuery query(connection.database());
    if (!store::exec(query, QStringLiteral("SELECT id, title, section, html FROM notes WHERE title = ?"),
                     {title})) {
        fail(query, error);
        return std::nullopt;
    }
    if (!query.next()) {
        if (store::readFailed(query) && error)
            *error = store::readError(query);
        return std::nullopt;
    }
    Note note;
    note.id = query.value(0).toLongLong();
    note.title = query.value(1).toString();
    // An out-of-range stored section becomes None, which keeps the note out of reportNotes.
    note.section = sectionFromInt(query.value(2).toInt());
    note.html = query.value(3).toString();

    // A note shown or saved without some of its images or attachments would
    // lose them at the next save: a failed read fails the whole note.
    const bool images =
        store::exec(query, QStringLiteral("SELECT name, data, mime FROM note_images WHERE note_id = ?"),
                    {note.id}) &&
        store::readRows(query, [&]() {
            note.images << NoteImage{query.value(0).toString(), query.value(1).toByteArray(),
                                     query.value(2).toString()};
            return true;
        });
    // Attachment data is not selected here: only id, name and size are loaded, and attachmentData
    // fetches the bytes when one is opened.
    const bool attachments =
        images &&
        store::exec(query,
                    QStringLiteral("SELECT id, name, size FROM note_attachments WHERE note_id = ? ORDER BY id"),
                    {note.id}) &&
        store::readRows(query, [&]() {
            NoteAttachment attachment;
            attachment.id = query.value(0).toLongLong();
            attachment.name = query.value(1).toString();
            attachment.size = query.value(2).toLongLong();
            note.attachments << attachment;
            return true;
        });
    if (!attachments) {
        if (error)
            *error = store::readError(query);
        return std::nullopt;
    }
    return note;
}

bool createNote(const QString &dbFile, const QString &title, QString *error)
{
    // A title of only spaces counts as empty; a non-empty title is stored as given, spaces
    // included.
    if (title.trimmed().isEmpty()) {
        if (error)
            *error = QStringLiteral("A note needs a title.");
        return false;
    }
    store::Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = connection.database().lastError().text();
        return false;
    }
    if (!ensureNoteTables(connection.database(), error))
        return false;
    QSqlQuery query(connection.database());
    if (!store::exec(query, QStringLiteral("SELECT 1 FROM notes WHERE title = ?"), {title}))
        return fail(query, error);
    // A failed read also makes next() false, so a missing row is only taken as "free" when
    // readFailed says the read itself succeeded.
    const bool taken = query.next();
    if (!taken && store::readFailed(query))
        return fail(query, error);
    if (taken) {
        if (error)
            *error = QStringLiteral("A note named \"%1\" already exists.").arg(title);
        return false;
    }
    // The new note goes last: with positions 1, 2 and 5 it gets 6, and in an empty table IFNULL
    // makes it 1.
    if (!store::exec(query,
                     QStringLiteral("INSERT INTO notes (title, position, section, html, changed) "
                                    "VALUES (?, (SELECT IFNULL(MAX(position), 0) + 1 FROM notes), 0, '', ?)"),
                     {title, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}))
        return fail(query, error);
    return true;
}

// A note with id 0 is inserted and gets its new id; any other id is updated in place. On success
// `note` matches what is stored: its attachments carry ids and no data, and its images are only
// those the text references.
bool saveNote(const QString &dbFile, Note &note, QString *error)
{
    store::Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = connection.database().lastError().text();
        return false;
    }
    if (!ensureNoteTables(connection.database(), error))
        return false;

    const QStringList referenced = referencedImages(note.html);
    // Attachments are changed on a copy so that a rolled-back save leaves note.attachments with
    // their data and zero ids, ready to be saved again.
    QList<NoteAttachment> saved = note.attachments;
    const bool ok = inTransaction(connection.database(), error, [&]() {
        QSqlQuery query(connection.database());
        // The new note's position is computed as in createNote; the UNIQUE title makes the insert
        // fail for a title already in use.
        if (note.id == 0) {
            if (!store::exec(query,
                             QStringLiteral("INSERT INTO notes (title, position, section, html, changed) VALUES "
                                            "(?, (SELECT IFNULL(MAX(position), 0) + 1 FROM notes), ?, ?, ?)"),
                             {note.title, int(note.section), note.html,
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODate)}))
                return fail(query, error);
            note.id = query.lastInsertId().toLongLong();
        } else {
            if (!store::exec(query,
                             QStringLiteral("UPDATE notes SET title = ?, section = ?, html = ?, changed = ? "
                                            "WHERE id = ?"),
                             {note.title, int(note.section), note.html,
                              QDateTime::currentDateTimeUtc().toString(Qt::ISODate), note.id}))
                return fail(query, error);
            // No row updated means the note was deleted since it was loaded; writing its images
            // would attach them to a note that no longer exists.
            if (query.numRowsAffected() != 1) {
                if (error)
                    *error = QStringLiteral("The note \"%1\" is no longer in the database.").arg(note.title);
                return false;
            }
        }

        // Images: exactly those the text still shows. Names never change
        // content, so a stored one is kept as it is.
        QSet<QString> stored;
        if (!store::exec(query, QStringLiteral("SELECT name FROM note_images WHERE note_id = ?"), {note.id}))
            return fail(query, error);
        if (!store::readRows(query, [&]() {
                stored.insert(query.value(0).toString());
                return true;
            }))
            return fail(query, error);
        // A stored image whose name the HTML no longer contains is deleted.
        for (const QString &name : std::as_const(stored)) {
            if (!referenced.contains(name) &&
                !store::exec(query, QStringLiteral("DELETE FROM note_images WHERE note_id = ? AND name = ?"),
                             {note.id, name}))
                return fail(query, error);
        }
        for (const NoteImage &image : std::as_const(note.images)) {
            // A referenced name that is already stored is not written again; a referenced name
            // with no matching NoteImage and no stored row is left without data.
            if (!referenced.contains(image.name) || stored.contains(image.name))
                continue;
            if (!store::exec(query,
                             QStringLiteral("INSERT INTO note_images (note_id, name, data, mime) VALUES (?, ?, ?, ?)"),
                             {note.id, image.name, image.data, image.mime}))
                return fail(query, error);
            stored.insert(image.name);
        }

        // Attachments with an id are already in the database; any stored id missing from this list
        // was removed by the user and is deleted below.
        QList<qint64> keep;
        for (const NoteAttachment &attachment : std::as_const(saved)) {
            if (attachment.id != 0)
                keep << attachment.id;
        }
        QList<qint64> storedIds;
        if (!store::exec(query, QStringLiteral("SELECT id FROM note_attachments WHERE note_id = ?"), {note.id}))
            return fail(query, error);
        if (!store::readRows(query, [&]() {
                storedIds << query.value(0).toLongLong();
                return true;
            }))
            return fail(query, error);
        for (qint64 id : std::as_const(storedIds)) {
            if (!keep.contains(id) &&
                !store::exec(query, QStringLiteral("DELETE FROM note_attachments WHERE id = ?"), {id}))
                return fail(query, error);
        }
        // Attachments with id 0 are new: each is inserted and then given its id and size.
        for (NoteAttachment &attachment : saved) {
            if (attachment.id != 0)
                continue;
            if (!store::exec(query,
                             QStringLiteral("INSERT INTO note_attachments (note_id, name, data, size) "
                                            "VALUES (?, ?, ?, ?)"),
                             {note.id, attachment.name, attachment.data, qint64(attachment.data.size())}))
                return fail(query, error);
            attachment.id = query.lastInsertId().toLongLong();
            attachment.size = attachment.data.size();
            attachment.data.clear(); // read again from the database when opened
        }
        return true;
    });
    // Only after a commit does the caller's note take the new attachment ids and lose its
    // unreferenced images.
    if (ok) {
        note.attachments = saved;
        // Images the text no longer shows are gone from the database too.
        QList<NoteImage> images;
        for (const NoteImage &image : std::as_const(note.images)) {
            if (referenced.contains(image.name))
                images << image;
        }
        note.images = images;
    }
    return ok;
}

// Deletes every note with this title together with its images and attachments in one transaction;
// an unknown title deletes nothing and still succeeds.
bool deleteNote(const QString &dbFile, const QString &title, QString *error)
{
    store::Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = connection.database().lastError().text();
        return false;
    }
    // Without tables there is nothing to delete, which counts as success.
    if (!hasNoteTables(connection.database()))
        return true;
    return inTransaction(connection.database(), error, [&]() {
        QSqlQuery query(connection.database());
        const QVariantList values{title};
        // The image and attachment rows are found through the note's title, so they must be
        // deleted before the note row that the subquery looks up.
        return (store::exec(query,
                            QStringLiteral("DELETE FROM note_images WHERE note_id IN "
                                           "(SELECT id FROM notes WHERE title = ?)"),
                            values) &&
                store::exec(query,
                            QStringLiteral("DELETE FROM note_attachments WHERE note_id IN "
                                           "(SELECT id FROM notes WHERE title = ?)"),
                            values) &&
                store::exec(query, QStringLiteral("DELETE FROM notes WHERE title = ?"), values)) ||
               fail(query, error);
    });
}

// Empties all three tables in one transaction, so either every note goes or none does.
bool deleteAllNotes(const QString &dbFile, QString *error)
{
    store::Connection connection(dbFile);
    if (!connection.isOpen()) {
        if (error)
            *error = connection.database().lastError().text();
        return false;
    }
    if (!hasNoteTables(connection.database()))
        return true;
    return inTransaction(connection.database(), error, [&]() {
        QSqlQuery query(connection.database());
        return (store::exec(query, QStringLiteral("DELETE FROM note_images")) &&
                store::exec(query, QStringLiteral("DELETE FROM note_attachments")) &&
                store::exec(query, QStringLiteral("DELETE FROM notes"))) ||
               fail(query, error);
    });
}

// Returns the bytes of one attachment, or an empty array when the database, table or row cannot be
// read.
QByteArray attachmentData(const QString &dbFile, qint64 attachmentId)
{
    store::Connection connection(dbFile);
    if (!connection.isOpen() || !hasNoteTables(connection.database()))
        return {};
    QSqlQuery query(connection.database());
    if (!store::exec(query, QStringLiteral("SELECT data FROM note_attachments WHERE id = ?"), {attachmentId}) ||
        !query.next())
        return {};
    return query.value(0).toByteArray();
}

// Looks the name up across all notes and returns the first matching row, with no note id needed.
std::optional<NoteImage> storedImage(const QString &dbFile, const QString &name)
{
    store::Connection connection(dbFile);
    if (!connection.isOpen() || !hasNoteTables(connection.database()))
        return std::nullopt;
    QSqlQuery query(connection.database());
    if (!store::exec(query, QStringLiteral("SELECT data, mime FROM note_images WHERE name = ? LIMIT 1"), {name}) ||
        !query.next())
        return std::nullopt;
    return NoteImage{name, query.value(0).toByteArray(), query.value(1).toString()};
}

// Parses the HTML and walks every text fragment of every block, collecting note image names in
// document order.
QStringList referencedImages(const QString &html)
{
    QStringList names;
    files::OfflineDocument document;
    document.setHtml(html);
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (!format.isImageFormat())
                continue;
            const QString name = format.toImageFormat().name();
            // An image shown several times is listed once.
            if (name.startsWith(kImagePrefix) && !names.contains(name))
                names << name;
        }
    }
    return names;
}

// Builds report entries for notes whose section is not None, in the order noteTitles returns them,
// with each image's data keyed by its name.
QList<report::ReportNote> reportNotes(const QString &issuesDbFile, QString *error)
{
    QList<report::ReportNote> result;
    QString failed;
    const QStringList titles = noteTitles(issuesDbFile, &failed);
    for (const QString &title : titles) {
        // After the first read error no further notes are loaded.
        if (!failed.isEmpty())
            break;
        const std::optional<Note> note = loadNote(issuesDbFile, title, &failed);
        // A note that vanished between listing and loading comes back as nullopt without an error
        // and is skipped.
        if (!note || note->section == Section::None)
            continue;
        report::ReportNote entry;
        entry.title = note->title;
        entry.section = note->section;
        entry.html = note->html;
        for (const NoteImage &image : note->images)
            entry.images.insert(image.name, image.data);
        result << entry;
    }
    // Any read error discards the partial list, since a report missing some notes would look
    // complete.
    if (!failed.isEmpty()) {
        if (error)
            *error = failed;
        return {};
    }
    return result;
}

} // namespace notes
