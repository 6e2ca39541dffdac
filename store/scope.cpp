// The scope list: scope.txt and the list widget listEdtScope always hold the
// same entries. Entries come in one by one, as an IPv4 range, from a list file
// or from an Nmap XML report.

#include "files/safefile.h"
#include "store/scope.h"
#include "store/database.h"
#include "import/parsers/nmap.h"
#include "base/logging.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QSaveFile>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace scope {

namespace {

const QString kDefaultPort = QStringLiteral(" :443/tcp");

// Sections of a dotted IPv4 address as numbers, or an empty list.
QList<int> ipv4Sections(const QString &address)
{
    const QStringList parts = address.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return {};
    QList<int> sections;
    for (const QString &part : parts) {
        // Digits only: no sign, no blanks inside the address.
        if (part.isEmpty())
            return {};
        for (const QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return {};
        }
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok || value > 255)
            return {};
        sections << value;
    }
    return sections;
}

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

QString listLineEntry(const QByteArray &line)
{
    QByteArray bytes = line.trimmed();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString entry = QString::fromLocal8Bit(bytes);
    if (entry.size() <= 3)
        return {};
    if (!entry.contains(QLatin1Char(':')) && !entry.contains(QLatin1Char(',')))
        entry += kDefaultPort;
    if (!entry.contains(QLatin1String("tcp")) && !entry.contains(QLatin1String("udp")))
        entry += QLatin1String("/tcp");
    return entry;
}

QStringList rangeEntries(const QString &start, const QString &end, const QString &port,
                         const QString &protocol, QString *error)
{
    const QList<int> first = ipv4Sections(start);
    const QList<int> last = ipv4Sections(end);
    QString problem;
    if (first.isEmpty())
        problem = QStringLiteral("Range not added: the start address \"%1\" is not four numbers "
                                 "from 0 to 255")
                      .arg(start);
    else if (last.isEmpty())
        problem = QStringLiteral("Range not added: the end address \"%1\" is not four numbers "
                                 "from 0 to 255")
                      .arg(end);
    else if (first.mid(0, 3) != last.mid(0, 3))
        problem = QStringLiteral("Range not added: %1 and %2 differ in their first three "
                                 "sections")
                      .arg(start, end);
    else if (first.at(3) > last.at(3))
        problem = QStringLiteral("Range not added: the end address %1 comes before the start "
                                 "address %2")
                      .arg(end, start);
    if (!problem.isEmpty()) {
        if (error)
            *error = problem;
        return {};
    }

    // The network part is written as the user typed it; only the last
    // section is counted.
    const QString prefix = start.trimmed().section(QLatin1Char('.'), 0, 2);
    QStringList entries;
    for (int n = first.at(3); n <= last.at(3); ++n)
        entries << prefix + QLatin1Char('.') + QString::number(n) + QLatin1String(" :") + port +
                       QLatin1Char('/') + protocol;
    return entries;
}

QStringList nmapEntries(const QByteArray &xml, QString *error)
{
    QByteArray bytes = xml;
    QBuffer device(&bytes);
    device.open(QIODevice::ReadOnly);
    return import::nmapScopeEntries(device, error);
}

QString withDefaultPort(const QString &text)
{
    return text.contains(QLatin1Char(':')) ? text : text + kDefaultPort;
}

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
