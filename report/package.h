#pragma once

#include "files/savefile.h"
#include "report/clientreport.h"

#include <QBuffer>
#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QXmlStreamWriter>

#include <memory>

class QuaZip;
class QuaZipFile;

// What the OpenDocument and Word writers share: a zip package written through
// a temporary file, XML streamed into its parts, and text made safe for XML.
namespace report::package {

// `text` without the characters XML 1.0 cannot carry (control characters
// other than tab, line feed and carriage return, lone surrogates, U+FFFE and
// U+FFFF). Everything else, right-to-left text included, stays as it is.
QString xmlSafe(const QString &text);

// Only web and mail addresses become clickable links in a report handed to a
// client; anything else (file:, javascript:, ...) stays plain text.
bool isWebLink(const QString &link);

// Bytes read from a user's report template (Word or OpenDocument) at most:
// the file itself, and all its parts unpacked.
inline constexpr qint64 TemplateLimit = 64 << 20;

// A zip package read whole from memory (the bytes of a file already read
// under its own limit): every entry by name. Refuses more than `limit`
// bytes unpacked in all, and more than `maxEntries` entries unless it is 0.
enum class Unzipped { Ok, NotZip, Unreadable, TooLarge, TooManyEntries };
Unzipped unzipAll(const QByteArray &packed, qint64 limit, int maxEntries,
                  QMap<QString, QByteArray> *files);

// Millimetres of each page size.
double pageWidthMm(PageSize size);
double pageHeightMm(PageSize size);

// A zip package written to a temporary file beside `file`, renamed into place
// by commit(). Until then, and after any failure, nothing is at `file`. Every
// part is written once: a second part of a name already written (in any case,
// as Word compares part names) fails the package. Entries carry the ordinary
// Unix mode of a file, so that unzip makes them readable.
class Writer
{
public:
    explicit Writer(const QString &file);
    ~Writer();

    bool open();
    // A whole part; `stored` keeps it uncompressed (the ODF mimetype).
    bool add(const QString &name, const QByteArray &data, bool stored = false);

    // A part written piece by piece: the XML goes to xml(), and flush() moves
    // what has gathered into the package, so a large part never sits whole in
    // memory.
    bool beginPart(const QString &name);
    QXmlStreamWriter &xml() { return m_xml; }
    bool flush(bool force = false);
    bool endPart();

    bool commit();
    QString error() const { return m_error; }

private:
    bool fail(const QString &what);
    bool claim(const QString &name);
    // "Cannot write <file>: <why>": the file's own failure when a write to it
    // failed (a full disk), else the zip library's code.
    bool failZip(int zipError);
    bool failFile();

    QString m_file;
    files::ReportSaveFile m_save;
    std::unique_ptr<QuaZip> m_zip;
    std::unique_ptr<QuaZipFile> m_part;
    QBuffer m_buffer;
    QXmlStreamWriter m_xml;
    QSet<QString> m_names; // written so far, folded to lower case
    QString m_error;
    bool m_failed = false;
};

} // namespace report::package
