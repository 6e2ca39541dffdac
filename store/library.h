#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The reference Library, library.db in the working directory. It is only ever
// read.
namespace library {

// Whether library.db is there to be read. SQLite would create a missing file
// on open; an empty library.db left behind would hide the real one later.
bool available();

// The status-bar text of a Library search without library.db.
QString missingText();

// The text shown when no search has filled the viewer.
QString emptyViewerText();

// The reads of the Library, each on its own connection; a missing library.db
// or one that does not open reads as empty. A read that fails or stops early
// is none, with the driver's reason in `error`.
enum class Field { Title, Text };
// Titles whose title or write-up holds `text` (bound to LIKE, so "%" and "_"
// stay wildcards and a quote matches itself).
std::optional<QStringList> titlesContaining(Field field, const QString &text, QString *error);
// The write-up of `title` (its first row).
std::optional<QString> writeUp(const QString &title, QString *error);
// The reference address of `title` (its last row).
std::optional<QString> referenceUrl(const QString &title, QString *error);

} // namespace library
