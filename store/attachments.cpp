/*
 * Keeps the evidence attached to findings, pictures and UTF-8 texts, in one SQLite table. Each row
 * is keyed by the name of a findings table and a finding's title, and ordered by position, then
 * id. The free functions check and build attachments before they are stored, and AttachmentRows
 * reads and changes the rows of one findings table. Reads treat a database without the table as
 * holding no attachments, and add() creates the table. The other changes count as done when the
 * table is missing, and their failures are kept in m_error for the caller.
 */
#include "store/attachments.h"

#include "base/logging.h"
#include "files/picture.h"
#include "files/safefile.h"
#include "store/database.h"

#include <algorithm>

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringDecoder>
#include <QVariant>

namespace store {

namespace {

// findings holds a findings table's name and added holds a UTC time as stamp() writes it; no
// column takes NULL, which textOf() and bytesOf() keep to.
const QString kCreateTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS attachments (id INTEGER PRIMARY KEY, findings TEXT NOT NULL, "
    "title TEXT NOT NULL, position INTEGER NOT NULL, kind TEXT NOT NULL, caption TEXT NOT NULL, "
    "name TEXT NOT NULL, data BLOB NOT NULL, added TEXT NOT NULL)");
// Serves the lookups by findings table and title in position order.
const QString kCreateIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS attachments_title ON attachments (findings, title, position)");

// A column's text, never null: the table's columns take no NULL.
QString textOf(const QString &text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

// Bytes bound as a BLOB, never null (an empty text is an empty BLOB).
QByteArray bytesOf(const QByteArray &data)
{
    // QByteArray("") is empty but not null, so it binds as a zero-length BLOB rather than NULL.
    return data.isNull() ? QByteArray("") : data;
}

QString stamp(const QDateTime &added)
{
    // An invalid time is stamped as the current time.
    const QDateTime when = added.isValid() ? added : QDateTime::currentDateTimeUtc();
    return when.toUTC().toString(Qt::ISODateWithMs);
}

int hasTable(const QSqlDatabase &db, QString *error)
{
    // As its callers read it, the result is 1 when the table exists, 0 when it does not, and below
    // 0 when the query failed.
    return rowFound(db,
                    QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"),
                    {QStringLiteral("attachments")}, error);
}

bool isUtf8Text(const QByteArray &data)
{
    // A NUL byte is refused even though it is valid UTF-8.
    if (data.contains('\0'))
        return false;
    // Stateless, so the whole array is judged at once, and any invalid sequence sets hasError().
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder(data);
    return !decoder.hasError();
}

// Whether two attachments are the same evidence for a title: the name and
// the day it was added do not count.
bool sameEvidence(const Attachment &a, const Attachment &b)
{
    // The same comparison as copyFrom()'s NOT EXISTS clause, so both skip the same duplicates.
    return a.kind == b.kind && a.caption == b.caption && a.data == b.data;
}

} // namespace

QString kindName(Attachment::Kind kind)
{
    // Any kind other than Text is stored as "picture".
    return kind == Attachment::Kind::Text ? QStringLiteral("text") : QStringLiteral("picture");
}

std::optional<Attachment::Kind> kindFromName(const QString &name)
{
    if (name == QLatin1String("picture"))
        return Attachment::Kind::Picture;
    if (name == QLatin1String("text"))
        return Attachment::Kind::Text;
    // Any other stored name is no kind, and of() skips such rows.
    return std::nullopt;
}

QString attachmentSizeMessage(const QString &what, qint64 size)
{
    // An empty message means the size is within kAttachmentLimit.
    if (size <= kAttachmentLimit)
        return {};
    return QStringLiteral("%1 is %2 MB; evidence attached to a finding may be at most %3.")
        .arg(what, QString::number(double(size) / files::kMegabyte, 'f', 1),
             files::sizeText(kAttachmentLimit));
}

QString checkAttachment(const Attachment &attachment)
{
    // A named attachment is quoted by its name; an unnamed one is called the text or the picture,
    // by its kind.
    const QString what = attachment.name.isEmpty() ? (attachment.kind == Attachment::Kind::Text
                                                          ? QStringLiteral("The text")
                                                          : QStringLiteral("The picture"))
                                                   : QStringLiteral("\"%1\"").arg(attachment.name);
    // Size is checked before content, so an oversized attachment gets the size message even when
    // its data is of the wrong kind.
    if (attachment.data.size() > kAttachmentLimit)
        return attachmentSizeMessage(what, attachment.data.size());
    if (attachment.kind == Attachment::Kind::Text) {
        if (!isUtf8Text(attachment.data))
            return QStringLiteral("%1 is not UTF-8 text.").arg(what);
        return {};
    }
    if (!files::isEvidencePicture(attachment.data))
        return QStringLiteral("%1 is not a PNG, JPEG or SVG picture.").arg(what);
    return {};
}

std::optional<Attachment> pictureFromFile(const QString &path, QString *error)
{
    const QString name = QFileInfo(path).fileName();
    const files::FileRead read = files::readRegularFile(path, kAttachmentLimit);
    Attachment attachment;
    attachment.name = name;
    // A file over the limit is refused with its size rather than the reader's general reason.
    if (read.refusal.kind == files::Refusal::TooLarge) {
        *error = attachmentSizeMessage(QStringLiteral("\"%1\"").arg(name), read.refusal.size);
        return std::nullopt;
    }
    if (!read.ok()) {
        *error = QStringLiteral("Cannot read \"%1\": %2").arg(name, read.refusal.reason());
        return std::nullopt;
    }
    attachment.data = read.data;
    // added is set here, so the stored stamp is the time of reading.
    attachment.added = QDateTime::currentDateTimeUtc();
    const QString refused = checkAttachment(attachment);
    if (!refused.isEmpty()) {
        *error = refused;
        return std::nullopt;
    }
    return attachment;
}

std::optional<Attachment> pictureFromClipboard(const QImage &image, QString *error)
{
    if (image.isNull()) {
        *error = QStringLiteral("The clipboard holds no picture.");
        return std::nullopt;
    }
    Attachment attachment;
    // The image is stored as PNG bytes, and an empty result means the conversion failed; name
    // stays empty, so checkAttachment() uses the wording for an unnamed attachment.
    attachment.data = files::pngOf(image);
    attachment.added = QDateTime::currentDateTimeUtc();
    if (attachment.data.isEmpty()) {
        *error = QStringLiteral("The pasted picture could not be made into a PNG.");
        return std::nullopt;
    }
    const QString refused = checkAttachment(attachment);
    if (!refused.isEmpty()) {
        *error = refused;
        return std::nullopt;
    }
    return attachment;
}

bool ensureAttachmentTable(const QSqlDatabase &db, QString *error)
{
    // Both statements use IF NOT EXISTS, so repeating this on every add() changes nothing once the
    // table is there.
    return execSchema(db, {kCreateTable, kCreateIndex}, error);
}

AttachmentRows::AttachmentRows(const QSqlDatabase &db, FindingTable table)
    : m_db(db), m_table(table)
{
}

std::optional<QList<Attachment>> AttachmentRows::of(const QString &title, QString *error)
{
    QList<Attachment> list;
    const int present = hasTable(m_db, error);
    // A missing table gives an empty list; a failed check gives no list, with the reason in error.
    if (present <= 0)
        return present == 0 ? std::optional<QList<Attachment>>(list) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool ran = exec(query,
                          QStringLiteral("SELECT id, kind, caption, name, data, added FROM "
                                         "attachments WHERE findings = ? AND title = ? "
                                         "ORDER BY position, id"),
                          {tableName(m_table), title});
    // The row callback returns true to go on, so a row of unknown kind is skipped, not counted as
    // a failure.
    if (!ran || !readRows(query, [&]() {
            const std::optional<Attachment::Kind> kind = kindFromName(query.value(1).toString());
            if (!kind) {
                // A kind this program never writes: left where it is, not shown.
                qCDebug(lcTessivar).noquote()
                    << "attachment of unknown kind: " + query.value(1).toString();
                return true;
            }
            Attachment attachment;
            attachment.id = query.value(0).toLongLong();
            attachment.kind = *kind;
            attachment.caption = query.value(2).toString();
            attachment.name = query.value(3).toString();
            attachment.data = query.value(4).toByteArray();
            // The stamp is read back in the form stamp() wrote it; an unreadable one gives an
            // invalid time.
            attachment.added = QDateTime::fromString(query.value(5).toString(), Qt::ISODateWithMs);
            list.append(attachment);
            return true;
        })) {
        // When the query ran, the failure came while reading its rows.
        if (error)
            *error = ran ? readError(query) : query.lastError().text();
        return std::nullopt;
    }
    return list;
}

std::optional<QHash<QString, int>> AttachmentRows::counts(QString *error)
{
    // Titles without attachments are absent from the result.
    QHash<QString, int> result;
    const int present = hasTable(m_db, error);
    if (present <= 0)
        return present == 0 ? std::optional<QHash<QString, int>>(result) : std::nullopt;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool ran = exec(query,
                          QStringLiteral("SELECT title, count(*) FROM attachments WHERE "
                                         "findings = ? GROUP BY title"),
                          {tableName(m_table)});
    if (!ran || !readRows(query, [&]() {
            result.insert(query.value(0).toString(), query.value(1).toInt());
            return true;
        })) {
        if (error)
            *error = ran ? readError(query) : query.lastError().text();
        return std::nullopt;
    }
    return result;
}

std::optional<qint64> AttachmentRows::add(const QString &title, const Attachment &attachment)
{
    // The check's message, empty when the attachment is accepted, becomes the error the caller
    // reads.
    m_error = checkAttachment(attachment);
    if (!m_error.isEmpty())
        return std::nullopt;
    if (!ensureAttachmentTable(m_db, &m_error))
        return std::nullopt;
    // The SELECT aggregates without GROUP BY, so it yields one row even when the title has none,
    // and exactly one attachment is inserted; with positions 0, 1 and 3 held, the new one gets 4.
    QSqlQuery query(m_db);
    // After the title's others; 0 for its first (MAX over no rows is NULL).
    if (!exec(query,
              QStringLiteral("INSERT INTO attachments (findings, title, position, kind, caption, "
                             "name, data, added) SELECT ?, ?, COALESCE(MAX(position) + 1, 0), ?, "
                             "?, ?, ?, ? FROM attachments WHERE findings = ? AND title = ?"),
              {tableName(m_table), textOf(title), kindName(attachment.kind),
               textOf(attachment.caption), textOf(attachment.name), bytesOf(attachment.data),
               stamp(attachment.added), tableName(m_table), textOf(title)})) {
        m_error = query.lastError().text();
        return std::nullopt;
    }
    // The new row's id, as setCaption() and remove() take it.
    return query.lastInsertId().toLongLong();
}

bool AttachmentRows::change(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(m_db);
    if (exec(query, statement, values))
        return true;
    // The statement's error is kept even when a missing table makes the call count as done.
    m_error = query.lastError().text();
    // A folder without the table has no attachments to change.
    return hasTable(m_db, nullptr) == 0;
}

bool AttachmentRows::setCaption(qint64 id, const QString &caption)
{
    // Limited to this findings table, so an id of another table's row changes nothing.
    return change(
        QStringLiteral("UPDATE attachments SET caption = ? WHERE id = ? AND findings = ?"),
        {textOf(caption), id, tableName(m_table)});
}

bool AttachmentRows::move(const QString &title, int from, int to)
{
    QList<qint64> ids;
    {
        QString error;
        // The ids come in display order, as of() sorts them.
        const std::optional<QList<Attachment>> list = of(title, &error);
        if (!list) {
            m_error = error;
            return false;
        }
        for (const Attachment &attachment : *list)
            ids << attachment.id;
    }
    // from and to are places in that order, counted from 0.
    if (from < 0 || to < 0 || from >= ids.size() || to >= ids.size()) {
        m_error = QStringLiteral("no attachment at that place");
        return false;
    }
    if (from == to)
        return true;
    // Ids [7, 9, 4] moved from 0 to 2 become [9, 4, 7], and the loop gives them positions 0, 1 and
    // 2, closing any gaps left by removals.
    ids.move(from, to);
    // Every position written again, in the caller's transaction or one of
    // their own: a half-written order would mix the two.
    const bool own = m_db.transaction();
    bool done = true;
    QSqlQuery query(m_db);
    for (int position = 0; position < ids.size() && done; ++position) {
        done = exec(query, QStringLiteral("UPDATE attachments SET position = ? WHERE id = ?"),
                    {position, ids.at(position)});
    }
    if (!done)
        m_error = query.lastError().text();
    // When transaction() could not start one, as when the caller already holds one, the result is
    // left to the caller's commit or rollback.
    if (!own)
        return done;
    // A failed commit keeps the database's reason and is rolled back like a failed update.
    if (done && m_db.commit())
        return true;
    if (done)
        m_error = m_db.lastError().text();
    m_db.rollback();
    return false;
}

bool AttachmentRows::remove(qint64 id)
{
    return change(QStringLiteral("DELETE FROM attachments WHERE id = ? AND findings = ?"),
                  {id, tableName(m_table)});
}

// With the new title holding positions 0 and 1, the moved rows at 0 and 2 become 2 and 4.
bool AttachmentRows::rename(const QString &title, const QString &newTitle)
{
    // Appended after any the new title holds already (a rename onto a
    // title that has some), in their own order.
    return change(
        QStringLiteral("UPDATE attachments SET title = ?, position = position + "
                       "(SELECT COALESCE(MAX(position) + 1, 0) FROM attachments AS kept "
                       "WHERE kept.findings = ? AND kept.title = ?) "
                       "WHERE findings = ? AND title = ?"),
        {textOf(newTitle), tableName(m_table), textOf(newTitle), tableName(m_table), title});
}

bool AttachmentRows::removeAll(const QString &title)
{
    return change(QStringLiteral("DELETE FROM attachments WHERE findings = ? AND title = ?"),
                  {tableName(m_table), title});
}

// Removes every attachment of this findings table, whatever its title.
bool AttachmentRows::clear()
{
    return change(QStringLiteral("DELETE FROM attachments WHERE findings = ?"),
                  {tableName(m_table)});
}

// Copies the title's attachments from the `from` table into this one, skipping any that match one
// already here by kind, caption and data. The copies are appended after the title's own positions
// in their source order: with 0 and 1 held here, source rows at 0, 1 and 2 become 2, 3 and 4.
bool AttachmentRows::copyFrom(FindingTable from, const QString &title)
{
    return change(
        QStringLiteral("INSERT INTO attachments (findings, title, position, kind, caption, name, "
                       "data, added) SELECT ?, source.title, source.position + "
                       "(SELECT COALESCE(MAX(position) + 1, 0) FROM attachments AS last "
                       "WHERE last.findings = ? AND last.title = source.title), source.kind, "
                       "source.caption, source.name, source.data, source.added "
                       "FROM attachments AS source WHERE source.findings = ? AND source.title = ? "
                       "AND NOT EXISTS (SELECT 1 FROM attachments AS kept WHERE kept.findings = ? "
                       "AND kept.title = source.title AND kept.kind = source.kind "
                       "AND kept.caption = source.caption AND kept.data = source.data) "
                       "ORDER BY source.position, source.id"),
        {tableName(m_table), tableName(m_table), tableName(from), title, tableName(m_table)});
}

bool AttachmentRows::addMissing(const QString &title, const QList<Attachment> &attachments)
{
    // An empty list needs no read of the database.
    if (attachments.isEmpty())
        return true;
    QString error;
    const std::optional<QList<Attachment>> held = of(title, &error);
    if (!held) {
        m_error = error;
        return false;
    }
    // kept grows with each attachment added, so duplicates within `attachments` are stored once.
    QList<Attachment> kept = *held;
    for (const Attachment &attachment : attachments) {
        const bool there = std::any_of(kept.cbegin(), kept.cend(), [&](const Attachment &other) {
            return sameEvidence(other, attachment);
        });
        if (there)
            continue;
        // The first failure stops the loop; attachments added before it stay, and add() has set
        // m_error.
        if (!add(title, attachment))
            return false;
        kept << attachment;
    }
    return true;
}

} // namespace store
