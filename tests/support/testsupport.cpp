/*
 * Shared scaffolding for the tests: a dark palette, a working directory that also redirects user
 * settings, a message log that captures Qt messages, and helpers that run SQL on database files.
 * execSql and queryRows both go through withDatabase, which opens a uniquely named SQLite
 * connection for each call; createIssueDb, tableColumns and createDamagedSelection build on them.
 * Every MessageLog shares one global line list and one installed handler, counted by depth, so
 * nested logs install the handler once and restore the earlier one when the last log ends.
 */
#include "support/testsupport.h"

#include "base/appinfo.h"
#include "store/database.h"

#include <QApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimer>
#include <QUuid>

namespace testsupport {

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(45, 45, 48));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::Base, QColor(30, 30, 32));
    palette.setColor(QPalette::AlternateBase, QColor(50, 50, 54));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::Button, QColor(55, 55, 58));
    palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::ToolTipBase, QColor(55, 55, 58));
    palette.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
    palette.setColor(QPalette::PlaceholderText, QColor(150, 150, 150));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(120, 120, 120));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(120, 120, 120));
    return palette;
}

// The previous directory is captured in the initializer list, before the body switches to the
// temporary one, so the destructor can return to it.
WorkDir::WorkDir() : m_previous(QDir::currentPath())
{
    QDir::setCurrent(m_dir.path());
    // User settings live in the temporary directory too, so no test reads
    // or changes the settings of whoever runs it.
    app::setApplicationIdentity();
    QSettings::setDefaultFormat(QSettings::IniFormat);
    // User-scope settings become INI files under the temporary directory's settings subfolder.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_dir.filePath(QStringLiteral("settings")));
}

WorkDir::~WorkDir()
{
    QDir::setCurrent(m_previous);
}

namespace {

// Shared by every MessageLog and by collect; logMutex guards logLines, previousHandler and
// logDepth.
QMutex logMutex;
QStringList logLines;
QtMessageHandler previousHandler = nullptr;
// Number of MessageLog objects alive right now.
int logDepth = 0;

// Every message, debug included, is recorded; only non-debug messages are passed on to the earlier
// handler, when there is one, so debug output stays quiet while warnings still appear.
void collect(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        // The lock covers only the append, so the earlier handler runs outside it.
        QMutexLocker locker(&logMutex);
        logLines << message;
    }
    if (type != QtDebugMsg && previousHandler)
        previousHandler(type, context, message);
}

// A private connection, so the tests never disturb the program's default one.
template <typename Work> auto withDatabase(const QString &file, Work work)
{
    const QString name = QUuid::createUuid().toString();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(file);
    db.open();
    auto result = work(db);
    db.close();
    // Dropping the last handle to the connection before removeDatabase keeps Qt from reporting it
    // as still in use.
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
    return result;
}

} // namespace

MessageLog::MessageLog()
{
    QMutexLocker locker(&logMutex);
    // Only the outermost log clears the lines and installs collect. With two nested logs the depth
    // goes 0→1 (install), 1→2 (nothing), then on destruction 2→1 (nothing) and 1→0 (restore).
    if (logDepth++ == 0) {
        logLines.clear();
        previousHandler = qInstallMessageHandler(collect);
    }
}

MessageLog::~MessageLog()
{
    QMutexLocker locker(&logMutex);
    if (--logDepth == 0)
        qInstallMessageHandler(previousHandler);
}

QStringList MessageLog::lines() const
{
    QMutexLocker locker(&logMutex);
    return logLines;
}

void MessageLog::clear()
{
    QMutexLocker locker(&logMutex);
    logLines.clear();
}

bool execSql(const QString &file, const QStringList &statements, QString *error)
{
    // Statements run in order and stop at the first failure, leaving earlier ones applied; an
    // empty list returns true.
    return withDatabase(file, [&](QSqlDatabase &db) {
        QSqlQuery query(db);
        for (const QString &statement : statements) {
            if (!query.exec(statement)) {
                if (error)
                    *error = query.lastError().text();
                return false;
            }
        }
        return true;
    });
}

QList<QStringList> queryRows(const QString &file, const QString &statement,
                             const QVariantList &values)
{
    return withDatabase(file, [&](QSqlDatabase &db) {
        QList<QStringList> rows;
        QSqlQuery query(db);
        query.prepare(statement);
        for (const QVariant &value : values)
            query.addBindValue(value);
        // A failed prepare or exec gives the same empty result as a query that matches nothing.
        if (!query.exec())
            return rows;
        while (query.next()) {
            QStringList row;
            // Every column value becomes text, so a NULL reads as an empty string.
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i).toString();
            rows << row;
        }
        return rows;
    });
}

QStringList createDamagedSelection(const QString &file, int rows)
{
    // Each row carries a 3000-character text so that the rows no longer fit one page and the table
    // spreads over several b-tree leaves. Default titles run "Finding 0" to "Finding 7".
    createIssueDb(file);
    QStringList titles;
    QStringList statements;
    for (int i = 0; i < rows; ++i) {
        titles << QStringLiteral("Finding %1").arg(i);
        statements << QStringLiteral("INSERT INTO selected VALUES ('%1', '%2', 'r', '', 'High', "
                                     "'7.5', '', '10.0.0.1', '', '')")
                          .arg(titles.last(), QString(3000, QLatin1Char('d')));
    }
    if (!execSql(file, statements))
        qFatal("damaged selection: rows not inserted");
    // A missing row reads as an empty value and so as 0, which the check below turns into a fatal
    // error.
    const int pageSize = queryRows(file, QStringLiteral("PRAGMA page_size")).value(0).value(0).toInt();
    const int root = queryRows(file, QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = 'selected'"))
                         .value(0)
                         .value(0)
                         .toInt();

    // The root is an interior page (type 5) once the rows span several
    // leaves: its cell pointers start at byte 12, each cell with the number
    // of its child page.
    QFile db(file);
    if (pageSize <= 0 || root <= 1 || !db.open(QIODevice::ReadWrite))
        qFatal("damaged selection: no table root");
    // Reads `length` bytes at an offset as a big-endian unsigned number, the byte order SQLite's
    // file format uses; the bytes 0x01 0x02 give 258.
    const auto readAt = [&db](qint64 at, int length) {
        db.seek(at);
        QByteArray bytes = db.read(length);
        quint32 value = 0;
        for (char byte : bytes)
            value = (value << 8) | quint8(byte);
        return value;
    };
    // Pages are numbered from 1, so page n starts at (n - 1) × page size; root page 2 with
    // 4096-byte pages starts at byte 4096.
    const qint64 rootAt = qint64(root - 1) * pageSize;
    // Byte 0 is the page type and bytes 3–4 the cell count; at least two cells means there are
    // leaves beyond the first.
    if (readAt(rootAt, 1) != 5 || readAt(rootAt + 3, 2) < 2)
        qFatal("damaged selection: the table is not spread over leaves");
    // Byte 14 holds the second cell pointer (the first is at 12), an offset within the page; the
    // cell's first four bytes are the child page number, which is the second leaf from the left.
    const quint32 secondLeaf = readAt(rootAt + readAt(rootAt + 14, 2), 4);
    // A page type no b-tree page has.
    db.seek(qint64(secondLeaf - 1) * pageSize);
    // Only the first byte of that leaf is replaced, so the first leaf stays readable and a scan
    // returns the first finding before it reaches the damage.
    db.write(QByteArray(1, char(0xff)));
    db.close();
    return titles;
}

QStringList tableColumns(const QString &file, const QString &table)
{
    QStringList columns;
    for (const QStringList &row :
         queryRows(file, QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        columns << row.value(1);
    return columns;
}

void createIssueDb(const QString &file)
{
    QStringList statements;
    for (const QString &table : store::issueTables())
        statements << store::createTableStatement(table, true);
    execSql(file, statements);
}

QString samplesDir()
{
    // The directory comes from a compile-time macro; an empty answer lets callers skip
    // sample-based tests.
    const QString dir = QStringLiteral(TESSIVAR_SAMPLES_DIR);
    return QDir(dir).exists() ? dir : QString();
}

QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // An unreadable file gives an empty string, the same as an empty file.
    return QString::fromUtf8(file.readAll());
}

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    // When the file cannot be opened, nothing is written and no error is reported.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content);
}

bool hasLeakColour(const QImage &image)
{
    // Converting to RGB32 gives every image the same pixel layout before the per-pixel scan.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor c = rgb.pixelColor(x, y);
            // The summed channel difference must be under 30, so near matches count too: (0x14,
            // 0xab, 0x30) differs by 2 + 0 + 4 = 6 and matches.
            if (qAbs(c.red() - kLeakColour.red()) + qAbs(c.green() - kLeakColour.green()) +
                    qAbs(c.blue() - kLeakColour.blue()) < 30)
                return true;
        }
    }
    return false;
}

} // namespace testsupport
