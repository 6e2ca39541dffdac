/*
 * Reads the reference Library, library.db in the working folder, and never creates it: available()
 * is checked before any connection opens it. Every read goes through readLibrary, which runs one
 * bound statement on its own connection. It passes the first column of each row, as text, to a
 * callback that answers whether to go on.
 */
#include "store/library.h"

#include "store/database.h"

#include <QFileInfo>
#include <QSqlQuery>

namespace library {

bool available()
{
    return QFileInfo(store::kLibraryDbFile).isFile();
}

QString missingText()
{
    return QStringLiteral("No Library: library.db is not in the working folder. Build it with "
                          "\"cmake --build build --target library\" (or start Tessivar with "
                          "scripts/start.sh) and copy build/library.db here");
}

QString emptyViewerText()
{
    return QStringLiteral("No search results. Use Search tab to find some.");
}

namespace {

// The value of the first column of each row of `statement`, in order, until
// `row` answers false.
template <typename Row>
bool readLibrary(const QString &statement, const QVariantList &values, QString *error, Row &&row)
{
    // Checked before opening because opening would create an empty file; neither early return
    // calls `row`, so results stay empty.
    if (!available())
        return true;
    store::Connection connection(store::kLibraryDbFile);
    if (!connection.isOpen())
        return true;
    QSqlQuery query(connection.database());
    if (store::exec(query, statement, values) &&
        store::readRows(query, [&]() { return row(query.value(0).toString()); }))
        return true;
    *error = store::readError(query);
    return false;
}

} // namespace

std::optional<QStringList> titlesContaining(Field field, const QString &text, QString *error)
{
    QStringList found;
    // The text is wrapped in "%" on both sides, so "xss" is bound as "%xss%" and matches anywhere
    // in the column; Field::Text searches the write-up column instead of the title.
    if (!readLibrary(field == Field::Title
                         ? QStringLiteral("SELECT title FROM issues WHERE title LIKE ?")
                         : QStringLiteral("SELECT title FROM issues WHERE text LIKE ?"),
                     {QString(QLatin1Char('%') + text + QLatin1Char('%'))}, error,
                     [&](const QString &title) {
                         found << title;
                         return true;
                     }))
        return std::nullopt;
    return found;
}

std::optional<QString> writeUp(const QString &title, QString *error)
{
    QString text;
    if (!readLibrary(QStringLiteral("SELECT text FROM issues WHERE title = ?"), {title}, error,
                     [&](const QString &value) {
                         text = value;
                         // Answers false after the first row, so the first of several rows with
                         // this title is the one kept.
                         return false;
                     }))
        return std::nullopt;
    return text;
}

std::optional<QString> referenceUrl(const QString &title, QString *error)
{
    QString url;
    if (!readLibrary(QStringLiteral("SELECT refurl FROM issues WHERE title = ?"), {title}, error,
                     [&](const QString &value) {
                         url = value;
                         // Never stops, so each row overwrites `url` and the last row wins; no
                         // matching row gives an empty string, not none.
                         return true;
                     }))
        return std::nullopt;
    return url;
}

} // namespace library
