#pragma once

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Every operation reaches a database the same way: register the SQLite driver
// on the default connection, name the file, open it, run its statements and
// close it again. Nothing stays open between two user actions.
namespace store {

inline const QString kIssueDbFile = QStringLiteral("issues.db");
inline const QString kLibraryDbFile = QStringLiteral("library.db");

// The tables of the issue database and their columns, in the order the readers
// rely on ("SELECT *" is read by position).
QStringList issueTables(); // issues, selected, import, scope
QStringList columnsOf(const QString &table);
QString createTableStatement(const QString &table, bool ifNotExists);

// Registers (or re-points) the default connection at `file` and opens it.
QSqlDatabase openDatabase(const QString &file);
void closeDatabase();

// Opens the database for the life of the object and closes it afterwards.
// Queries made on database() must be gone before the object is.
class Connection
{
public:
    explicit Connection(const QString &file);
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    bool isOpen() const { return m_open; }
    QSqlDatabase database() const { return m_db; }

private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// Prepares the statement, binds the values to its "?" placeholders in order
// and runs it. On failure query.lastError() holds the driver's own text (also
// when the statement could not even be prepared, e.g. a missing table).
bool exec(QSqlQuery &query, const QString &statement, const QVariantList &values = {});

// QSqlQuery::next() answers false both after the last row and when the next
// row could not be read (a damaged page, an I/O error): a read that stopped
// early is not the end of the rows. After a false next(), readFailed() tells
// the two apart and readError() says why.
bool readFailed(const QSqlQuery &query);
QString readError(const QSqlQuery &query);

// 1 when the statement gives a row, 0 when it gives none, -1 when it could
// not be run or read (`error` says why): an unread row is no missing one.
int rowFound(const QSqlDatabase &db, const QString &statement, const QVariantList &values,
             QString *error = nullptr);

// Calls `row()` for each row of an executed query, until it answers false
// (enough read) or the rows end. False when a row could not be read: what was
// seen is then not all there is.
template <typename Row> bool readRows(QSqlQuery &query, Row &&row)
{
    while (query.next()) {
        if (!row())
            return true;
    }
    return !readFailed(query);
}

// A new database file with the tables issues, selected, import and evidence
// (store/evidence.h). CREATE
// TABLE without IF NOT EXISTS: pointed at an existing database the statements
// fail and leave its tables and rows as they are.
void createNewDatabase(const QString &file);

// Creates whichever of the four tables is missing, and gives a table made
// before a column was added to columnsOf() that column, at its end (rows are
// read by position). Rows and other columns are left as they are; a file that
// is no SQLite database refuses the statements and stays untouched. Returns
// false and the driver's text when a table could not be made; a column that
// could not be added (a read-only file) is traced and the table left without it.
bool ensureIssueTables(const QSqlDatabase &db, QString *error = nullptr);

// Runs `statements` in order (each without values: the schema of a table of
// its own); stops at the first that fails, with the driver's reason in `error`.
bool execSchema(const QSqlDatabase &db, const QStringList &statements, QString *error = nullptr);

// Adds the columns of columnsOf(table) that an existing table lacks at its
// end, when its columns are the first ones of that list; any other table is
// left alone. False with the driver's text when a statement failed.
bool addMissingColumns(const QSqlDatabase &db, const QString &table, QString *error = nullptr);

// Whether `table` of the open database has `column`.
bool hasColumn(const QSqlDatabase &db, const QString &table, const QString &column);

} // namespace store
