#pragma once

#include "store/workingtables.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <optional>

// Evidence a tester attaches to a finding: pictures (PNG, JPEG, SVG; pasted
// screenshots are stored as PNG) and texts (a request and its response, a
// command and its output), each with a caption, in the order the tester
// gives them. Table `attachments` of issues.db, rows kept for a title of
// `selected` or `import` (column `findings`, as for scanner evidence), at
// full size. They follow their finding through rename and merge and go
// with it on removal; closing a session keeps them for their titles when
// the tester asks it to (FindingRows::clear).
namespace store {

// Largest attachment, the limit of a note's pictures.
inline constexpr qint64 kAttachmentLimit = 20 * 1024 * 1024;

struct Attachment
{
    enum class Kind { Picture, Text };
    qint64 id = 0; // 0 until stored
    Kind kind = Kind::Picture;
    QString caption;
    QString name;    // file name it was taken from; empty when pasted or typed
    QByteArray data; // the picture file's bytes, or the text as UTF-8
    QDateTime added; // UTC
    bool operator==(const Attachment &other) const
    {
        return kind == other.kind && caption == other.caption && name == other.name &&
               data == other.data;
    }
};

// "picture" / "text", as stored and as VulnXML writes it; and back.
QString kindName(Attachment::Kind kind);
std::optional<Attachment::Kind> kindFromName(const QString &name);

// "\"NAME\" is 25.0 MB; evidence attached to a finding may be at most
// 20 MB." for `size` over kAttachmentLimit, else empty. `what` names it
// ("\"shot.png\"", "The pasted picture").
QString attachmentSizeMessage(const QString &what, qint64 size);

// Why `attachment` cannot be stored, or empty: over kAttachmentLimit, a
// picture that is no PNG, JPEG or SVG Qt decodes, a text that is no UTF-8.
// The size message names the limit. A picture is kept as given: an SVG's
// outside references are dropped where it is drawn (files/picture.h), so
// it is decoded only through files::decodePicture.
QString checkAttachment(const Attachment &attachment);

// A picture file as an attachment (named by its file name, no caption);
// nullopt with the reason in `error` when it is missing, no regular file,
// over the limit or no picture that checkAttachment takes.
std::optional<Attachment> pictureFromFile(const QString &path, QString *error);
// A pasted screenshot, stored as PNG; nullopt with the reason when the
// image is null or its PNG over the limit.
std::optional<Attachment> pictureFromClipboard(const QImage &image, QString *error);

// Makes the table and its index when they are missing.
bool ensureAttachmentTable(const QSqlDatabase &db, QString *error = nullptr);

// The attachments of one findings table on an open database; every
// statement runs on that connection, inside whatever transaction it has.
class AttachmentRows
{
public:
    AttachmentRows(const QSqlDatabase &db, FindingTable table);

    // In their order; none for a title without any (or without the table).
    std::optional<QList<Attachment>> of(const QString &title, QString *error = nullptr);
    // How many each title has (titles without any left out).
    std::optional<QHash<QString, int>> counts(QString *error = nullptr);
    // Appended after the title's others; its new id, or nullopt (checked
    // with checkAttachment first).
    std::optional<qint64> add(const QString &title, const Attachment &attachment);
    bool setCaption(qint64 id, const QString &caption);
    // The attachment at `from` (0-based, in order) moved to `to`.
    bool move(const QString &title, int from, int to);
    bool remove(qint64 id);
    // Every attachment of a title follows the title (rename) or goes with it.
    bool rename(const QString &title, const QString &newTitle);
    bool removeAll(const QString &title);
    bool clear();
    // The attachments of `title` in the other findings table appended here,
    // leaving out those this title holds already (same kind, caption, data).
    bool copyFrom(FindingTable from, const QString &title);
    // The same for attachments read elsewhere (a write-up's in the Issue
    // DB): those the title does not hold yet, appended in their order. Each
    // is checked; the first refused one stops the run with its reason.
    bool addMissing(const QString &title, const QList<Attachment> &attachments);

    QString lastError() const { return m_error; }

private:
    // Runs a change; a missing table is nothing to change.
    bool change(const QString &statement, const QVariantList &values);

    QSqlDatabase m_db;
    FindingTable m_table;
    QString m_error;
};

} // namespace store
