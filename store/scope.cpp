// scope.txt and its journal: the file is replaced whole through a temporary
// file, and a commit records the new content in issues.db first.
#include "store/scope.h"

#include "base/logging.h"
#include "files/safefile.h"
#include "store/database.h"

#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace scope {

namespace {

// The file as stored, and whether its last line lacks its line end (a file
// edited by hand); appending then has to end that line first.
QByteArray readScopeBytes(bool *unterminated)
{
    QFile file(kScopeFile);
    QByteArray bytes;
    if (!files::openRegularFile(file))
        bytes = file.readAll();
    *unterminated = !bytes.isEmpty() && !bytes.endsWith('\n');
    return bytes;
}

} // namespace

QByteArray fileContent(const QStringList &entries)
{
    QByteArray content;
    for (const QString &entry : entries)
        content += entry.toLocal8Bit() + '\n';
    return content;
}

Addition planAddition(const QStringList &entries)
{
    if (entries.isEmpty())
        return {};
    bool unterminated = false;
    return additionTo(readScopeBytes(&unterminated), entries);
}

Addition additionTo(const QByteArray &stored, const QStringList &entries)
{
    Addition result;
    // A duplicate is a whole line of the file, compared exactly.
    const bool unterminated = !stored.isEmpty() && !stored.endsWith('\n');
    QByteArray bytes = stored;
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    const QStringList fileLines = QString::fromLocal8Bit(bytes).split(QLatin1Char('\n'));
    QSet<QString> lines(fileLines.cbegin(), fileLines.cend());
    for (const QString &entry : entries) {
        if (lines.contains(entry)) {
            qCDebug(lcTessivar).noquote() << "Already in scope";
            continue;
        }
        lines << entry << QString();
        result.added << entry;
    }
    if (result.added.isEmpty())
        return result;
    // The file keeps its bytes as they are; a last line without its line end
    // (a file edited by hand) gets one first.
    result.content = stored;
    if (unterminated)
        result.content += '\n';
    result.content += fileContent(result.added);
    return result;
}

bool writeScopeFile(const QByteArray &content, QString *error)
{
    QSaveFile file(kScopeFile);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return true;
}

bool recordScopeFile(const QSqlDatabase &db, const QByteArray &content, QString *error)
{
    QSqlQuery query(db);
    const bool ok =
        query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS scopejournal (content BLOB)")) &&
        query.exec(QStringLiteral("DELETE FROM scopejournal")) &&
        store::exec(query, QStringLiteral("INSERT INTO scopejournal (content) VALUES (?)"),
                    {content});
    if (!ok && error)
        *error = query.lastError().text();
    return ok;
}

bool applyRecordedScopeFile(const QString &dbPath, QString *error)
{
    if (!QFile::exists(dbPath))
        return true;
    const QString name = QStringLiteral("tessivar-scopejournal");
    bool done = true;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(dbPath);
        if (db.open()) {
            QSqlQuery query(db);
            // No table: no commit ever recorded a scope, nothing to finish.
            if (query.exec(QStringLiteral("SELECT content FROM scopejournal"))) {
                if (query.next()) {
                    const QByteArray content = query.value(0).toByteArray();
                    query.finish();
                    done = writeScopeFile(content, error) &&
                           query.exec(QStringLiteral("DELETE FROM scopejournal"));
                    if (!done && error && error->isEmpty())
                        *error = query.lastError().text();
                } else if (store::readFailed(query)) {
                    // A record that cannot be read is not "no record": the
                    // file may be behind the Selection.
                    done = false;
                    if (error)
                        *error = store::readError(query);
                }
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return done;
}

bool clearScopeTable(const QSqlDatabase &db)
{
    QSqlQuery query(db);
    return store::exec(query, QStringLiteral("DELETE FROM scope"));
}

} // namespace scope
