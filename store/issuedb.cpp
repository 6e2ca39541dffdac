/*
 * Write-ups keyed by title are kept in a local SQLite file or on a PostgreSQL server, chosen for
 * the run or from saved settings. An IssueDb holds one connection. open() connects, asking for a
 * server password only when the server still wants one, and settles once whether issues has an
 * impact column, which every column list then follows. Imports, backups and copies all write
 * through writeByTitle, which picks insert, skip, merge or overwrite per title. Attachments sit in
 * issue_attachments by title and are replaced whole inside inTransaction, which joins a
 * transaction already open on the connection.
 */
#include "store/issuedb.h"

#include "store/database.h"
#include "store/workingtables.h"
#include "base/logging.h"

#include <QFile>
#include <QSet>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUrl>
#include <QVariant>

#include <algorithm>

namespace store {

namespace {

// "desc" is a reserved word on the server and must be quoted there; SQLite
// takes it bare, and would read a quoted name of a missing column as a string.
QString name(const QString &column, bool server)
{
    // Only the column desc is ever quoted, and only on the server.
    return server && column == QLatin1String("desc") ? QStringLiteral("\"desc\"") : column;
}

// The columns every statement here reads and writes, in this order; the
// impact last and only where the table has it (a table made before that
// column, on a server that does not let this user add it, has none).
QString columnList(bool server, bool impact)
{
    // columnList(true, true) gives title, "desc", recomm, refern, severity, cvssval, cvssstr,
    // keywords, impact; the local form keeps desc bare.
    return QStringLiteral("title, %1, recomm, refern, severity, cvssval, cvssstr, keywords")
               .arg(name(QStringLiteral("desc"), server)) +
           (impact ? QStringLiteral(", impact") : QString());
}

// "?, ?, ..." for the values of columnList().
QString placeholders(bool impact)
{
    // Eight or nine markers, matching columnList for the same impact flag.
    return impact ? QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?, ?")
                  : QStringLiteral("?, ?, ?, ?, ?, ?, ?, ?");
}
// Read after columnList in the server's SELECTs, so readRow finds these columns right after the
// impact, or after the keywords when there is no impact.
const QString kServerExtra = QStringLiteral(", changed_by, changed_at, version");

// The server's table: the local columns, a unique title, and who changed a
// row last, when, and how often (the version an update must still find).
const QString kServerTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS issues (id BIGSERIAL PRIMARY KEY, title TEXT NOT NULL UNIQUE, "
    "\"desc\" TEXT, recomm TEXT, refern TEXT, severity TEXT, cvssval TEXT, cvssstr TEXT, "
    "keywords TEXT, changed_by TEXT NOT NULL DEFAULT current_user, "
    "changed_at TIMESTAMPTZ NOT NULL DEFAULT now(), version BIGINT NOT NULL DEFAULT 1, "
    "impact TEXT)");

// The evidence kept with a write-up, tied to it by its title: on the server
// through the unique title (gone and renamed with it), locally by the same
// statements.
const QString kServerAttachmentTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS issue_attachments (id BIGSERIAL PRIMARY KEY, "
    "title TEXT NOT NULL REFERENCES issues (title) ON DELETE CASCADE ON UPDATE CASCADE, "
    "position INTEGER NOT NULL, kind TEXT NOT NULL, caption TEXT NOT NULL, name TEXT NOT NULL, "
    "data BYTEA NOT NULL, added TEXT NOT NULL)");
// The local table has no REFERENCES clause, so remove() and clear() delete attachments themselves
// before the write-ups.
const QString kLocalAttachmentTable = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS issue_attachments (id INTEGER PRIMARY KEY, title TEXT NOT NULL, "
    "position INTEGER NOT NULL, kind TEXT NOT NULL, caption TEXT NOT NULL, name TEXT NOT NULL, "
    "data BLOB NOT NULL, added TEXT NOT NULL)");
// Serves the reads of one title's attachments in position order.
const QString kAttachmentIndex = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS issue_attachments_title ON issue_attachments (title, position)");

// Why a write that carries an impact is refused by a table without the column.
QString noImpactColumn()
{
    return QStringLiteral("the issues table has no impact column and it could not be added "
                          "(on a server only the table's owner may run ALTER TABLE issues ADD "
                          "COLUMN impact TEXT); a write-up with an Impact text is not written, so "
                          "that the text is not lost");
}

// Process-wide choice for this run. overridden puts the run's server above everything; localOnly
// forces the local file; with neither set, the saved settings decide. The password is cached for
// one server only, keyed by describe().
struct RunState
{
    bool overridden = false;
    bool localOnly = false; // this run keeps to the working folder's issues.db
    ServerSettings server;
    QString password;     // in memory only, for passwordFor
    QString passwordFor;  // describe() of the server it belongs to
    PasswordPrompt prompt;
};

RunState &runState()
{
    // Made on first use and shared by every caller.
    static RunState state;
    return state;
}

int nextLocalConnection()
{
    // Qt names connections process-wide. Each local IssueDb takes a new number, starting at 1, so
    // two local IssueDbs never share a connection.
    static int counter = 0;
    return ++counter;
}

QString text(const QVariant &value)
{
    const QString result = value.toString();
    // A NULL column reads as the empty text rather than a null QString.
    return result.isNull() ? QStringLiteral("") : result;
}

// The title first; the reading order of every SELECT here: columnList(),
// then on the server kServerExtra.
IssueRow readRow(const QSqlQuery &query, bool server, bool impact)
{
    IssueRow row;
    row.title = text(query.value(0));
    row.description = text(query.value(1));
    row.recommendation = text(query.value(2));
    row.references = text(query.value(3));
    row.severity = text(query.value(4));
    row.score = text(query.value(5));
    row.vector = text(query.value(6));
    row.keywords = text(query.value(7));
    // The impact sits at 8 when selected, and the server's three columns follow it. With the
    // impact, changed_by is at 9, changed_at at 10 and version at 11; without it, they are at 8, 9
    // and 10.
    int next = 8;
    if (impact)
        row.impact = text(query.value(next++));
    if (server) {
        row.changedBy = text(query.value(next));
        row.changedAt = query.value(next + 1).toDateTime();
        row.version = query.value(next + 2).toLongLong();
    }
    return row;
}

QString columnOf(SearchField field, bool server)
{
    switch (field) {
    case SearchField::Title:
        return QStringLiteral("title");
    case SearchField::Keywords:
        return QStringLiteral("keywords");
    case SearchField::Description:
        return name(QStringLiteral("desc"), server);
    case SearchField::Recommendation:
        return QStringLiteral("recomm");
    case SearchField::Impact:
        // Not passed through name(): only desc needs quoting.
        return QStringLiteral("impact");
    }
    return QStringLiteral("title");
}

bool passwordWanted(const QString &error)
{
    // Only these two libpq messages lead to a prompt; any other failure is reported as it is.
    return error.contains(QLatin1String("no password supplied")) ||
           error.contains(QLatin1String("password authentication failed"));
}

// A new title line by line after the known ones, each line once.
QString joinedKeywords(const QString &own, const QString &theirs)
{
    // The lines of own keep their order, and new ones follow in the order of theirs. own a/b and
    // theirs b/c give a, b, c. Empty lines are dropped.
    QStringList lines = own.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : theirs.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (!lines.contains(line))
            lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

bool sameTexts(const IssueRow &a, const IssueRow &b)
{
    // The title is not compared, as rows are matched by it; neither are the server's changed_by,
    // changed_at and version.
    return a.description == b.description && a.recommendation == b.recommendation &&
           a.references == b.references && a.severity == b.severity && a.score == b.score &&
           a.vector == b.vector && a.keywords == b.keywords && a.impact == b.impact;
}

// The incoming text first, the entry's own after it; one alone as it is, so
// that a finding without an impact leaves the entry's impact as it was.
QString mergedImpact(const QString &incoming, const QString &own)
{
    // Incoming A and own B give A, a newline, then B. An empty incoming text leaves B, and an
    // empty own text gives A.
    if (incoming.isEmpty())
        return own;
    if (own.isEmpty())
        return incoming;
    return incoming + QLatin1Char('\n') + own;
}

bool anyImpact(const QList<IssueRow> &rows)
{
    for (const IssueRow &row : rows) {
        if (!row.impact.isEmpty())
            return true;
    }
    return false;
}

QString quoted(const QSqlQuery &query, bool ok)
{
    // Empty quotes on success; on failure, the driver's message inside them.
    return QLatin1Char('"') + (ok ? QString() : query.lastError().text()) + QLatin1Char('"');
}

// The rows written by title with the rule; `copying` also carries keywords
// over and leaves identical rows alone. `stopOnFailure` ends at the first
// failed statement (the caller then rolls back). `impact`: the table has the
// impact column; without it, rows that carry an impact are refused whole.
bool writeByTitle(QSqlDatabase db, bool server, bool impact, const QList<IssueRow> &rows,
                  Existing rule, bool copying, bool stopOnFailure, ImportCounts *counts,
                  QString *error)
{
    // Checked before any statement runs, so a refused list writes nothing at all.
    if (!impact && anyImpact(rows)) {
        if (error)
            *error = noImpactColumn();
        return false;
    }
    QSqlQuery query(db);
    ImportCounts tally;
    // Records the statement's error and tells the caller whether to stop; with stopOnFailure false
    // the loop goes on past it.
    auto failed = [&]() {
        if (error)
            *error = query.lastError().text();
        return stopOnFailure;
    };

    // Whether each title is known is asked for all of them before anything is
    // written; a lookup that fails counts as known.
    QList<int> answers;
    QStringList shown;
    for (const IssueRow &row : rows) {
        int answer = -1;
        if (exec(query, QStringLiteral("SELECT title FROM issues WHERE title = ?"), {row.title}))
            answer = query.next() ? 1 : (readFailed(query) ? -1 : 0);
        if (answer < 0 && failed())
            return false;
        answers << answer;
        // For the trace: three rows give something like "0 + 1 + -1".
        shown << QString::number(answer);
    }
    if (!copying)
        qCDebug(lcTessivar).noquote() << "status list: " + shown.join(QStringLiteral(" + "));

    // On the server, ON CONFLICT lets a concurrent insert of the same title pass without error;
    // locally, the earlier lookup alone decides.
    const QString insert = QStringLiteral("INSERT INTO issues (") + columnList(server, impact) +
                           QStringLiteral(") VALUES (") + placeholders(impact) +
                           (server ? QStringLiteral(") ON CONFLICT (title) DO NOTHING")
                                   : QStringLiteral(")"));
    // The server's bookkeeping, as in updateColumns; the local table has none.
    const QString stamp =
        server ? QStringLiteral(", changed_by=current_user, changed_at=now(), version=version+1")
               : QString();
    const QString update = QStringLiteral("UPDATE issues SET %1=?, recomm=?, refern=?, "
                                          "severity=?, cvssval=?, cvssstr=?, keywords=?")
                               .arg(name(QStringLiteral("desc"), server)) +
                           (impact ? QStringLiteral(", impact=?") : QString()) + stamp +
                           QStringLiteral(" WHERE title=?");
    // FOR UPDATE holds the server row for the rest of the transaction, through the update below.
    // The select never carries the server's extra columns, which is why readRow is told server =
    // false.
    const QString select = QStringLiteral("SELECT ") + columnList(server, impact) +
                           QStringLiteral(" FROM issues WHERE title = ?") +
                           (server ? QStringLiteral(" FOR UPDATE") : QString());

    // A title listed twice is written once: a second insert would duplicate
    // the entry, a second merge would repeat the text in it.
    QSet<QString> written;
    for (int i = 0; i < rows.size(); ++i) {
        const IssueRow &row = rows.at(i);
        if (written.contains(row.title))
            continue;
        written.insert(row.title);
        // A failed lookup (-1) counts as known here.
        bool known = answers.at(i) != 0;
        if (!known) {
            if (!copying)
                qCDebug(lcTessivar).noquote() << "in insert";
            QVariantList values{row.title,    row.description, row.recommendation,
                                row.references, row.severity,  row.score,
                                row.vector,   row.keywords};
            if (impact)
                values << text(row.impact);
            const bool ok = exec(query, insert, values);
            if (!copying)
                qCDebug(lcTessivar).noquote() << "insert2issdb: " + quoted(query, ok);
            if (!ok && failed())
                return false;
            // Locally, a successful insert adds its row. On the server, no row affected means
            // another connection inserted the title between the lookup and this insert, and the
            // row goes on to the rule like any known title.
            if (ok && query.numRowsAffected() == 0) {
                known = true; // a colleague added the title a moment ago
            } else {
                ++tally.added;
                continue;
            }
        }
        // Discard leaves a known title as it is and counts it as skipped.
        if (rule == Existing::Discard) {
            ++tally.skipped;
            continue;
        }
        IssueRow own;
        bool found = false;
        // own stays empty when the title is not found, or when its read fails and the loop does
        // not stop; a merge then joins the incoming texts to empty ones.
        if (exec(query, select, {row.title})) {
            found = query.next();
            if (found)
                own = readRow(query, false, impact);
            else if (readFailed(query) && failed())
                return false;
        } else if (failed()) {
            return false;
        }
        // A copy whose texts are identical is skipped, so the server's version and stamp are not
        // raised for it.
        if (copying && found && sameTexts(own, row)) {
            ++tally.skipped;
            continue;
        }
        IssueRow result = row;
        if (rule == Existing::Merge) {
            // The incoming wording first, the entry's own after it.
            const QChar nl = QLatin1Char('\n');
            // Joined with a newline even when one side is empty: description A over an empty own
            // gives A followed by a newline. Only the impact goes through mergedImpact.
            result.description = row.description + nl + own.description;
            result.recommendation = row.recommendation + nl + own.recommendation;
            result.references = row.references + nl + own.references;
            result.impact = mergedImpact(row.impact, own.impact);
        }
        // An import keeps the entry's own keywords, a merging copy joins both line lists, and an
        // overwriting copy takes the incoming ones. A new title's insert above writes the incoming
        // keywords in every case.
        result.keywords = !copying                    ? own.keywords
                          : rule == Existing::Merge ? joinedKeywords(own.keywords, row.keywords)
                                                    : row.keywords;
        if (!copying)
            qCDebug(lcTessivar).noquote() << (rule == Existing::Merge ? "in merge" : "in overwrite");
        QVariantList values{result.description, result.recommendation, result.references,
                            result.severity,    result.score,          result.vector,
                            result.keywords};
        if (impact)
            values << text(result.impact);
        // The title comes last, for the WHERE title=? at the end of update.
        values << row.title;
        const bool ok = exec(query, update, values);
        if (!copying)
            qCDebug(lcTessivar).noquote() << (rule == Existing::Merge ? "merge2issdb: " : "update2issdb: ") +
                                      quoted(query, ok);
        if (!ok && failed())
            return false;
        if (rule == Existing::Merge)
            ++tally.merged;
        else
            ++tally.overwritten;
    }
    // counts is written only on reaching the end; an early return leaves it as it was.
    if (counts)
        *counts = tally;
    return true;
}

} // namespace

// -- Where the Issue DB is -------------------------------------------------------

QString ServerSettings::describe() const
{
    // Also the key under which a prompted password is cached, so settings that differ only in
    // sslMode share that password.
    return QStringLiteral("PostgreSQL server %1@%2:%3/%4").arg(user, host).arg(port).arg(database);
}

bool ServerSettings::operator==(const ServerSettings &other) const
{
    // The password is no part of the comparison; every other setting is.
    return host == other.host && port == other.port && database == other.database &&
           user == other.user && sslMode == other.sslMode;
}

QStringList sslModes()
{
    // The values libpq accepts for sslmode; savedServer ignores any other stored text.
    return {QStringLiteral("disable"), QStringLiteral("allow"),     QStringLiteral("prefer"),
            QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
}

bool parseServerUrl(const QString &url, ServerSettings *server, QString *error)
{
    auto fail = [error](const QString &reason) {
        if (error)
            *error = reason;
        return false;
    };
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || (parsed.scheme() != QLatin1String("postgresql") &&
                              parsed.scheme() != QLatin1String("postgres")))
        return fail(QStringLiteral("Not a server address (postgresql://USER@HOST:PORT/DATABASE): ") +
                    url);
    if (!parsed.password().isEmpty())
        return fail(QStringLiteral("A password does not belong in the address; use ~/.pgpass or "
                                   "PGPASSWORD: ") + parsed.toString(QUrl::RemovePassword));
    // The path /issues gives issues, without the leading slash.
    const QString database = parsed.path().mid(1);
    if (parsed.host().isEmpty() || parsed.userName().isEmpty() || database.isEmpty() ||
        database.contains(QLatin1Char('/')) || !parsed.query().isEmpty())
        return fail(QStringLiteral("Not a server address (postgresql://USER@HOST:PORT/DATABASE): ") +
                    url);
    ServerSettings result;
    result.host = parsed.host();
    result.port = parsed.port(5432);
    result.user = parsed.userName();
    result.database = database;
    // A port written as 0 reaches here and is refused.
    if (result.port <= 0)
        return fail(QStringLiteral("Not a valid port: ") + url);
    *server = result;
    return true;
}

bool serverChosen()
{
    // QSettings with no arguments uses the application's organization and name. Without the key,
    // the local file is used.
    return QSettings().value(QStringLiteral("issuedb/server"), false).toBool();
}

ServerSettings savedServer()
{
    const QSettings settings;
    ServerSettings server;
    server.host = settings.value(QStringLiteral("issuedb/host")).toString();
    server.port = settings.value(QStringLiteral("issuedb/port"), 5432).toInt();
    server.database = settings.value(QStringLiteral("issuedb/database")).toString();
    server.user = settings.value(QStringLiteral("issuedb/user")).toString();
    // A missing or unknown mode leaves the default of ServerSettings.
    const QString mode = settings.value(QStringLiteral("issuedb/sslmode")).toString();
    if (sslModes().contains(mode))
        server.sslMode = mode;
    return server;
}

void saveChoice(bool useServer, const ServerSettings &server)
{
    // The server fields are saved even when useServer is false, so choosing the server again later
    // finds them filled in.
    QSettings settings;
    settings.setValue(QStringLiteral("issuedb/server"), useServer);
    settings.setValue(QStringLiteral("issuedb/host"), server.host);
    settings.setValue(QStringLiteral("issuedb/port"), server.port);
    settings.setValue(QStringLiteral("issuedb/database"), server.database);
    settings.setValue(QStringLiteral("issuedb/user"), server.user);
    settings.setValue(QStringLiteral("issuedb/sslmode"), server.sslMode);
}

bool useServerForRun(const QString &url, QString *error)
{
    ServerSettings server;
    if (!parseServerUrl(url, &server, error))
        return false;
    // Holds for this process only; the saved settings are not touched.
    runState().overridden = true;
    runState().localOnly = false;
    runState().server = server;
    return true;
}

void useLocalForRun()
{
    // Keeps this run on the local file whatever the settings say.
    runState().overridden = false;
    runState().localOnly = true;
}

void clearRunOverride()
{
    // With both flags off, currentServer falls back to the saved choice.
    runState().overridden = false;
    runState().localOnly = false;
}

bool currentServer(ServerSettings *server)
{
    // Precedence is the run's server, then the run's local choice, then the saved setting. false
    // means use the local file, and *server is left untouched.
    if (runState().overridden) {
        *server = runState().server;
        return true;
    }
    if (runState().localOnly)
        return false;
    if (!serverChosen())
        return false;
    *server = savedServer();
    return true;
}

void setPasswordPrompt(PasswordPrompt prompt)
{
    // connectServer calls it with the server's description; returning false ends the asking.
    runState().prompt = std::move(prompt);
}

void forgetPassword()
{
    // The next connectServer starts without a password, so libpq's own sources are tried first
    // again.
    runState().password.clear();
    runState().passwordFor.clear();
}

QString backupFileName(const QDateTime &when)
{
    // The stamp sorts as text in time order, to the second. Two backups within one second get the
    // same name, and backupTo then refuses the second.
    return QStringLiteral("issues-backup-%1.db").arg(when.toString(QStringLiteral("yyyyMMdd-hhmmss")));
}

// -- The Issue DB ------------------------------------------------------------------

IssueDb IssueDb::current(const QString &localFile)
{
    // The server when the run or the settings name one, else the given local file.
    ServerSettings server;
    if (currentServer(&server))
        return IssueDb(server);
    return IssueDb(localFile);
}

IssueDb::IssueDb(const QString &localFile) : m_localFile(localFile), m_ownsConnection(true)
{
    // The connection itself is added on the first open(), under this unique name.
    m_connectionName = QStringLiteral("tessivar-issuedb-local-%1").arg(nextLocalConnection());
}

// Server IssueDbs that share a connection name share one Qt connection; connectServer reuses it
// while it still points at the same place and answers.
IssueDb::IssueDb(const ServerSettings &server, const QString &connectionName)
    : m_connectionName(connectionName), m_serverSettings(server), m_server(true)
{
}

// A borrowed IssueDb opens nothing and starts no transaction of its own, so its statements run
// inside whatever the owner of db has open. The database name is kept only for messages.
IssueDb IssueDb::onDatabase(const QSqlDatabase &db)
{
    IssueDb issueDb;
    issueDb.m_db = db;
    issueDb.m_localFile = db.databaseName();
    issueDb.m_borrowed = true;
    return issueDb;
}

IssueDb::IssueDb(IssueDb &&other) noexcept
    : m_db(other.m_db), m_connectionName(other.m_connectionName), m_localFile(other.m_localFile),
      m_serverSettings(other.m_serverSettings), m_server(other.m_server),
      m_ownsConnection(other.m_ownsConnection), m_borrowed(other.m_borrowed),
      m_impact(other.m_impact)
{
    // The moved-from object loses the connection and its ownership, so its destructor removes
    // nothing.
    other.m_db = QSqlDatabase();
    other.m_ownsConnection = false;
}

IssueDb::~IssueDb()
{
    if (m_ownsConnection) {
        // The handle is released before removeDatabase, as Qt expects no live QSqlDatabase of a
        // connection that is being removed.
        m_db.close();
        m_db = QSqlDatabase();
        if (QSqlDatabase::contains(m_connectionName))
            QSqlDatabase::removeDatabase(m_connectionName);
    }
}

QString IssueDb::describe() const
{
    // The server's description, or the local file's path; it starts every message from failure().
    return m_server ? m_serverSettings.describe() : m_localFile;
}

QString IssueDb::failure(const QString &reason) const
{
    // Trailing whitespace of a driver's reason is dropped: "/work/issues.db: no such table".
    return describe() + QStringLiteral(": ") + reason.trimmed();
}

bool IssueDb::open(QString *error)
{
    bool opened = false;
    // A borrowed connection is only reported on; it is never opened here.
    if (m_borrowed) {
        opened = m_db.isOpen();
    } else if (m_server) {
        opened = connectServer(error);
    } else {
        if (!m_db.isValid()) {
            // Added once; later calls open it again if it was closed.
            m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
            m_db.setDatabaseName(m_localFile);
        }
        opened = m_db.isOpen() || m_db.open();
        if (!opened && error)
            *error = failure(m_db.lastError().text());
    }
    // Every successful open() asks, but checkImpactColumn settles the answer only once.
    if (opened)
        checkImpactColumn();
    return opened;
}

void IssueDb::checkImpactColumn()
{
    // -1 is undecided; 0 or 1, once set, stands for the object's life.
    if (m_impact >= 0)
        return;
    const QSqlRecord record = m_db.record(QStringLiteral("issues"));
    // No table yet (a local file before ensureIssueTables): asked again on
    // the next open().
    if (record.isEmpty())
        return;
    if (record.contains(QStringLiteral("impact"))) {
        m_impact = 1;
        return;
    }
    QString why;
    const bool added =
        m_server ? addServerImpactColumn(&why) : addMissingColumns(m_db, QStringLiteral("issues"), &why);
    // An add reported as done counts only if the column is there afterwards. Anything less sets 0,
    // and writes that carry an impact are then refused.
    m_impact = added && hasColumn(m_db, QStringLiteral("issues"), QStringLiteral("impact")) ? 1 : 0;
    if (m_impact == 0)
        qCDebug(lcTessivar).noquote() << describe() + ": without the impact column: " + why;
}

bool IssueDb::addServerImpactColumn(QString *why)
{
    // The change needs the table to itself for a moment: in a transaction of
    // its own that waits a few seconds at most for a colleague's to end, so
    // that a long one elsewhere cannot hang this program.
    if (!m_db.transaction()) {
        *why = m_db.lastError().text();
        return false;
    }
    QSqlQuery query(m_db);
    // SET LOCAL lasts only for this transaction, so the ALTER fails after 5 seconds of waiting for
    // its lock instead of queueing behind a long transaction.
    if (query.exec(QStringLiteral("SET LOCAL lock_timeout = '5s'")) &&
        query.exec(QStringLiteral("ALTER TABLE issues ADD COLUMN IF NOT EXISTS impact TEXT")) &&
        m_db.commit()) {
        // The new column gets its search index too; addSearchIndexes now counts five columns.
        addSearchIndexes();
        return true;
    }
    *why = query.lastError().isValid() ? query.lastError().text() : m_db.lastError().text();
    // why takes the statement's own error when it has one, else the transaction's or the commit's;
    // then the change is rolled back.
    m_db.rollback();
    return false;
}

bool IssueDb::hasImpactColumn() const
{
    return m_impact == 1;
}

bool IssueDb::connectServer(QString *error)
{
    const ServerSettings &s = m_serverSettings;
    // For example "sslmode=require;connect_timeout=10", compared whole with the existing
    // connection's options.
    const QString options = QStringLiteral("sslmode=%1;connect_timeout=10").arg(s.sslMode);
    if (QSqlDatabase::contains(m_connectionName)) {
        m_db = QSqlDatabase::database(m_connectionName, false);
        const bool samePlace = m_db.hostName() == s.host && m_db.port() == s.port &&
                               m_db.databaseName() == s.database && m_db.userName() == s.user &&
                               m_db.connectOptions() == options;
        if (samePlace && m_db.isOpen()) {
            // A connection the server dropped still looks open: ask it, and
            // whether the table is still there.
            QSqlQuery ping(m_db);
            // LIMIT 0 returns no rows but still needs a live connection and the table. When it
            // fails, the connection is closed and opened afresh, which also runs ensureTable
            // again.
            if (ping.exec(QStringLiteral("SELECT 1 FROM issues LIMIT 0")))
                return true;
        }
        m_db.close();
    } else {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connectionName);
    }
    // addDatabase gives an invalid connection when the QPSQL driver is missing.
    if (!m_db.isValid()) {
        if (error)
            *error = failure(QStringLiteral("the PostgreSQL driver of Qt (QPSQL) is not installed"));
        return false;
    }
    m_db.setHostName(s.host);
    m_db.setPort(s.port);
    m_db.setDatabaseName(s.database);
    m_db.setUserName(s.user);
    m_db.setConnectOptions(options);

    // A cached password is used only for the server it was given for; any other server starts with
    // none.
    RunState &state = runState();
    const QString where = s.describe();
    // Without a password of its own libpq looks in PGPASSWORD, ~/.pgpass and
    // the service file; only when the server still wants one is the user asked.
    m_db.setPassword(state.passwordFor == where ? state.password : QString());
    bool opened = m_db.open();
    if (!opened && passwordWanted(m_db.lastError().text()) && state.prompt) {
        QString password;
        // Asks until the connection opens, the prompt returns false, or the failure is no longer
        // about the password.
        while (!opened && state.prompt(where, &password)) {
            m_db.setPassword(password);
            opened = m_db.open();
            if (opened) {
                // Only a password that worked is kept, in memory, for this server.
                state.password = password;
                state.passwordFor = where;
            } else if (!passwordWanted(m_db.lastError().text())) {
                break;
            }
        }
    }
    m_db.setPassword(QString()); // the driver needs it only to connect
    if (!opened) {
        if (error)
            *error = failure(m_db.lastError().text());
        return false;
    }
    return ensureTable(error);
}

// Trigram indexes let the searches skip most rows of a large table. They
// need the pg_trgm extension; without the right to add it the searches still
// work, only slower.
void IssueDb::addSearchIndexes()
{
    QSqlQuery query(m_db);
    // desc is quoted through name() when each statement is built.
    QStringList columns{QStringLiteral("title"), QStringLiteral("desc"), QStringLiteral("recomm"),
                        QStringLiteral("keywords")};
    if (hasColumn(m_db, QStringLiteral("issues"), QStringLiteral("impact")))
        columns << QStringLiteral("impact");
    // Counts the indexes named issues_..._search; the underscores are escaped so they match only
    // themselves. When the count equals the number of columns wanted, four or five, nothing is
    // done.
    const QString check = QStringLiteral(
        "SELECT count(*) FROM pg_indexes WHERE tablename = 'issues' AND indexname LIKE "
        "'issues\\_%\\_search'");
    if (query.exec(check) && query.next() && query.value(0).toInt() == columns.size())
        return;
    if (!query.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"))) {
        qCDebug(lcTessivar).noquote() << describe() + ": searches without an index: " +
                                  query.lastError().text();
        return;
    }
    for (const QString &column : std::as_const(columns)) {
        // A failing index is left unreported, since a search without it only runs slower. The
        // indexed expression is the one search() compares, lower(column COLLATE "C").
        query.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS issues_%1_search ON issues USING "
                                  "gin (lower(%2 COLLATE \"C\") gin_trgm_ops)")
                       .arg(column, name(column, true)));
    }
}

bool IssueDb::ensureTable(QString *error)
{
    QSqlQuery query(m_db);
    // Created when missing; two first connections at once may both try, and
    // the loser finds the table there. A table made before the impact column
    // is given it on open() (checkImpactColumn).
    if (query.exec(kServerTable)) {
        addSearchIndexes();
        // Without the right to make it the write-ups still work; their
        // attachments then say why they cannot be kept.
        QString why;
        if (!ensureAttachmentTable(&why))
            qCDebug(lcTessivar).noquote() << describe() + ": no attachment table: " + why;
        return true;
    }
    // CREATE TABLE may fail for a user without the right to create, even when the table is there.
    // A readable table is then accepted, and the indexes and the attachment table are not
    // attempted.
    QSqlQuery check(m_db);
    if (check.exec(QStringLiteral("SELECT 1 FROM issues LIMIT 1")))
        return true;
    if (error)
        *error = failure(query.lastError().text());
    return false;
}

int IssueDb::exists(const QString &title, QString *error)
{
    if (!open(error))
        return -1;
    QString reason;
    // 1, 0 or -1 as rowFound gives them; only -1 sets error.
    const int found =
        rowFound(m_db, QStringLiteral("SELECT title FROM issues WHERE title = ?"), {title}, &reason);
    if (found < 0 && error)
        *error = failure(reason);
    return found;
}

bool IssueDb::fetch(const QString &title, IssueRow *row, QString *error)
{
    // Cleared up front, so after a false return an empty error means there is no such title and a
    // set one means a failure. updateColumns relies on that.
    if (error)
        error->clear();
    if (!open(error))
        return false;
    QSqlQuery query(m_db);
    if (!exec(query,
              QStringLiteral("SELECT ") + columnList(m_server, hasImpactColumn()) +
                  (m_server ? kServerExtra : QString()) +
                  QStringLiteral(" FROM issues WHERE title = ?"),
              {title})) {
        if (error)
            *error = failure(query.lastError().text());
        return false;
    }
    if (!query.next()) {
        if (readFailed(query) && error)
            *error = failure(readError(query));
        return false;
    }
    *row = readRow(query, m_server, hasImpactColumn());
    return true;
}

WriteResult IssueDb::add(const IssueRow &row, QString *error)
{
    if (!open(error))
        return WriteResult::Failed;
    const bool impact = hasImpactColumn();
    if (!impact && !row.impact.isEmpty()) {
        if (error)
            *error = failure(noImpactColumn());
        return WriteResult::Failed;
    }
    QSqlQuery query(m_db);
    // Values in columnList order. The impact is added only when the table has the column; a row
    // carrying one on a table without it was refused above.
    QVariantList values{row.title,    row.description, row.recommendation, row.references,
                        row.severity, row.score,       row.vector,         row.keywords};
    if (impact)
        values << text(row.impact);
    // The server's unique title settles a race with a colleague's add; the
    // local table has no such constraint, so the statement checks itself.
    const bool ok =
        m_server ? exec(query,
                        QStringLiteral("INSERT INTO issues (") + columnList(true, impact) +
                            QStringLiteral(") VALUES (") + placeholders(impact) +
                            QStringLiteral(") ON CONFLICT (title) DO NOTHING"),
                        values)
                 : exec(query,
                        QStringLiteral("INSERT INTO issues (") + columnList(false, impact) +
                            QStringLiteral(") SELECT ") + placeholders(impact) +
                            QStringLiteral(" WHERE NOT EXISTS (SELECT 1 FROM issues WHERE "
                                           "title = ?)"),
                        values + QVariantList{row.title});
    if (!ok) {
        if (error)
            *error = failure(query.lastError().text());
        return WriteResult::Failed;
    }
    // No row inserted means the title was there already: ON CONFLICT on the server, NOT EXISTS
    // locally. The local statement binds the title twice, once as a value and once for the check.
    return query.numRowsAffected() == 0 ? WriteResult::Exists : WriteResult::Done;
}

WriteResult IssueDb::update(const IssueRow &row, qint64 expectedVersion, IssueRow *current,
                            QString *error)
{
    // All eight text columns. updateColumns drops an empty impact on a table without the column
    // rather than refusing it.
    return updateColumns(row.title,
                         {{QStringLiteral("desc"), row.description},
                          {QStringLiteral("recomm"), row.recommendation},
                          {QStringLiteral("refern"), row.references},
                          {QStringLiteral("severity"), row.severity},
                          {QStringLiteral("keywords"), row.keywords},
                          {QStringLiteral("cvssval"), row.score},
                          {QStringLiteral("cvssstr"), row.vector},
                          {QStringLiteral("impact"), row.impact}},
                         expectedVersion, current, error);
}

WriteResult IssueDb::updateColumns(const QString &title,
                                   const QList<QPair<QString, QString>> &columns,
                                   qint64 expectedVersion, IssueRow *current, QString *error)
{
    // Names are spliced into the statement, so each one must be on this list before anything is
    // opened.
    static const QStringList writable{"desc",     "recomm",  "refern",   "severity",
                                      "cvssval", "cvssstr", "keywords", "impact"};
    // Column names come from this program only; anything else is refused.
    for (const auto &column : columns) {
        if (!writable.contains(column.first)) {
            if (error)
                *error = failure(QStringLiteral("no such column: ") + column.first);
            return WriteResult::Failed;
        }
    }
    // Nothing to write: done, without opening the connection.
    if (columns.isEmpty())
        return WriteResult::Done;
    if (!open(error))
        return WriteResult::Failed;
    QStringList assignments;
    QVariantList values;
    for (const auto &[column, text] : columns) {
        if (column == QLatin1String("impact") && !hasImpactColumn()) {
            // No column holds an impact: an empty one is what the row has,
            // and a text is refused rather than lost.
            if (text.isEmpty())
                continue;
            if (error)
                *error = failure(noImpactColumn());
            return WriteResult::Failed;
        }
        assignments << name(column, m_server) + QStringLiteral("=?");
        values << text;
    }
    // Only an empty impact was asked for, on a table without the column.
    if (assignments.isEmpty())
        return WriteResult::Done;
    QSqlQuery query(m_db);
    QString statement = QStringLiteral("UPDATE issues SET ") + assignments.join(QStringLiteral(", "));
    if (m_server)
        statement += QStringLiteral(", changed_by=current_user, changed_at=now(), version=version+1");
    statement += QStringLiteral(" WHERE title=?");
    values << title;
    // The version is checked only on the server and only for a positive expectedVersion; the local
    // table has no version, and 0 or less skips the check.
    if (m_server && expectedVersion > 0) {
        statement += QStringLiteral(" AND version=?");
        values << expectedVersion;
    }
    if (!exec(query, statement, values)) {
        if (error)
            *error = failure(query.lastError().text());
        return WriteResult::Failed;
    }
    // No row changed: the title is gone, or another connection raised the version. A fresh read
    // tells which, and a conflict hands the current row back through current.
    if (query.numRowsAffected() > 0)
        return WriteResult::Done;
    IssueRow now;
    if (!fetch(title, &now, error))
        return error && !error->isEmpty() ? WriteResult::Failed : WriteResult::Missing;
    if (current)
        *current = now;
    return WriteResult::Conflict;
}

bool IssueDb::remove(const QString &title, QString *error)
{
    if (!open(error))
        return false;
    // Attachments go first, then the write-up, both or neither. On the server the foreign key also
    // cascades; locally these statements are the only link.
    return inTransaction(
        [&](QString *reason) {
            QSqlQuery query(m_db);
            const bool done =
                (!hasAttachmentTable() ||
                 exec(query, QStringLiteral("DELETE FROM issue_attachments WHERE title = ?"),
                      {title})) &&
                exec(query, QStringLiteral("DELETE FROM issues WHERE title = ?"), {title});
            if (!done)
                *reason = query.lastError().text();
            return done;
        },
        error);
}

bool IssueDb::inTransaction(const std::function<bool(QString *reason)> &work, QString *error)
{
    // In the caller's transaction when one is open (onDatabase, or
    // backupAndClear's own), else in one of their own.
    const bool own = !m_borrowed && m_db.transaction();
    QString reason;
    bool done = work(&reason);
    if (own) {
        // A failed commit turns finished work into a failure with the commit's message, and the
        // rollback then undoes the work.
        if (done && !m_db.commit()) {
            done = false;
            reason = m_db.lastError().text();
        }
        if (!done)
            m_db.rollback();
    }
    if (!done && error)
        *error = failure(reason);
    return done;
}

bool IssueDb::ensureAttachmentTable(QString *error)
{
    QSqlQuery query(m_db);
    // Table and index, both IF NOT EXISTS; the table form matches the backend, with BYTEA or BLOB
    // for the data.
    if (query.exec(m_server ? kServerAttachmentTable : kLocalAttachmentTable) &&
        query.exec(kAttachmentIndex))
        return true;
    if (error)
        *error = query.lastError().text();
    return false;
}

bool IssueDb::hasAttachmentTable() const
{
    // Qt gives an empty record for a table that does not exist.
    return !m_db.record(QStringLiteral("issue_attachments")).isEmpty();
}

std::optional<QList<Attachment>> IssueDb::attachments(const QString &title, QString *error)
{
    if (!open(error))
        return std::nullopt;
    QList<Attachment> list;
    // No table means no attachments: an empty list, not an error.
    if (!hasAttachmentTable())
        return list;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    const bool ran = exec(query,
                          QStringLiteral("SELECT kind, caption, name, data, added FROM "
                                         "issue_attachments WHERE title = ? ORDER BY position, id"),
                          {title});
    if (!ran || !readRows(query, [&]() {
            const std::optional<Attachment::Kind> kind = kindFromName(query.value(0).toString());
            if (!kind)
                return true; // a kind this program never writes
            Attachment attachment;
            attachment.kind = *kind;
            attachment.caption = text(query.value(1));
            attachment.name = text(query.value(2));
            attachment.data = query.value(3).toByteArray();
            // setAttachments stores the time as UTC ISO text with milliseconds; a text that does
            // not parse gives an invalid time.
            attachment.added = QDateTime::fromString(text(query.value(4)), Qt::ISODateWithMs);
            list << attachment;
            return true;
        })) {
        if (error)
            *error = failure(ran ? readError(query) : query.lastError().text());
        return std::nullopt;
    }
    return list;
}

bool IssueDb::setAttachments(const QString &title, const QList<Attachment> &attachments,
                             QString *error)
{
    // Every attachment is checked before anything is opened or written; the first refusal ends the
    // call.
    for (const Attachment &attachment : attachments) {
        const QString refused = checkAttachment(attachment);
        if (!refused.isEmpty()) {
            if (error)
                *error = failure(refused);
            return false;
        }
    }
    if (!open(error))
        return false;
    // Clearing attachments where there is no table needs no table to be made.
    if (!hasAttachmentTable() && attachments.isEmpty())
        return true;
    QString why;
    if (!hasAttachmentTable() && !ensureAttachmentTable(&why)) {
        if (error)
            *error = failure(why);
        return false;
    }
    return inTransaction(
        [&](QString *reason) {
            QSqlQuery query(m_db);
            // The write-up must be there: an attachment of no write-up would
            // come back with a later one of that title.
            const int present = rowFound(
                m_db, QStringLiteral("SELECT 1 FROM issues WHERE title = ?"), {title}, reason);
            if (present <= 0) {
                if (present == 0)
                    *reason = QStringLiteral("no write-up \"%1\" to keep the attachments with")
                                  .arg(title);
                return false;
            }
            // Replaces the title's attachments whole: the old ones go, and the list is written in
            // its order with positions 0, 1, 2 and on.
            if (!exec(query, QStringLiteral("DELETE FROM issue_attachments WHERE title = ?"),
                      {title})) {
                *reason = query.lastError().text();
                return false;
            }
            int position = 0;
            for (const Attachment &attachment : attachments) {
                const QDateTime added =
                    attachment.added.isValid() ? attachment.added : QDateTime::currentDateTimeUtc();
                if (!exec(query,
                          QStringLiteral("INSERT INTO issue_attachments (title, position, kind, "
                                         "caption, name, data, added) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                          {title, position++, kindName(attachment.kind),
                           attachment.caption.isNull() ? QStringLiteral("") : attachment.caption,
                           attachment.name.isNull() ? QStringLiteral("") : attachment.name,
                           attachment.data.isNull() ? QByteArray("") : attachment.data,
                           added.toUTC().toString(Qt::ISODateWithMs)})) {
                    *reason = query.lastError().text();
                    return false;
                }
            }
            return true;
        },
        error);
}

QStringList IssueDb::search(SearchField field, const QString &text, bool *ok, QString *error)
{
    QStringList titles;
    *ok = open(error);
    if (!*ok)
        return titles;
    // A table without the column holds no impact to find.
    if (field == SearchField::Impact && !hasImpactColumn())
        return titles;
    const QString column = columnOf(field, m_server);
    // SQLite's LIKE folds ASCII letters only and knows no escape character.
    // The server is told the same: lower() under the "C" collation folds A-Z
    // alone, and ESCAPE '' keeps a backslash literal.
    const QString statement =
        m_server ? QStringLiteral("SELECT title FROM issues WHERE lower(%1 COLLATE \"C\") LIKE "
                                  "lower(CAST(? AS text) COLLATE \"C\") ESCAPE '' ORDER BY id")
                       .arg(column)
                 : QStringLiteral("SELECT title FROM issues WHERE %1 LIKE ?").arg(column);
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Searching for ssl binds %ssl%, and a % or _ in the text stays a wildcard. The server returns
    // hits in id order; the local statement sets no order.
    if (!exec(query, statement, {QString(QLatin1Char('%') + text + QLatin1Char('%'))})) {
        *ok = false;
        if (error)
            *error = failure(query.lastError().text());
        return titles;
    }
    if (!readRows(query, [&]() {
            titles << query.value(0).toString();
            return true;
        })) {
        // A short list of hits would pass for all of them.
        *ok = false;
        if (error)
            *error = failure(readError(query));
        return {};
    }
    return titles;
}

bool IssueDb::importFindings(const QList<IssueRow> &rows, Existing rule, ImportCounts *counts,
                             QString *error)
{
    if (!open(error))
        return false;
    // The borrowed path always writes as local (server false) and goes on past a failing
    // statement.
    if (m_borrowed) {
        // The caller's transaction: a failing statement is traced and the
        // rest goes on, as the commit always did; the caller commits. Only
        // rows the table cannot hold whole stop it.
        QString reason;
        const bool written =
            writeByTitle(m_db, false, hasImpactColumn(), rows, rule, false, false, counts, &reason);
        if (!written && error)
            *error = failure(reason);
        return written;
    }
    if (!m_db.transaction()) {
        if (error)
            *error = failure(m_db.lastError().text());
        return false;
    }
    QString reason;
    // In a transaction of its own, the first failure stops the writing and everything is rolled
    // back.
    if (!writeByTitle(m_db, m_server, hasImpactColumn(), rows, rule, false, true, counts,
                      &reason) ||
        !m_db.commit()) {
        if (reason.isEmpty())
            reason = m_db.lastError().text();
        m_db.rollback();
        // writeByTitle may have filled counts before the commit failed; nothing was kept, so they
        // go back to zero.
        if (counts)
            *counts = {};
        if (error)
            *error = failure(reason);
        return false;
    }
    return true;
}

QList<IssueRow> IssueDb::rows(bool *ok, QString *error)
{
    QList<IssueRow> result;
    *ok = open(error);
    if (!*ok)
        return result;
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    // Ordered by id on the server and by rowid locally, each the table's own key.
    const QString statement = QStringLiteral("SELECT ") + columnList(m_server, hasImpactColumn()) +
                              (m_server ? kServerExtra + QStringLiteral(" FROM issues ORDER BY id")
                                        : QStringLiteral(" FROM issues ORDER BY rowid"));
    if (!query.exec(statement)) {
        *ok = false;
        if (error)
            *error = failure(query.lastError().text());
        return result;
    }
    if (!readRows(query, [&]() {
            result << readRow(query, m_server, hasImpactColumn());
            return true;
        })) {
        // A backup or export of part of the Issue DB would pass for all of it.
        *ok = false;
        if (error)
            *error = failure(readError(query));
        return {};
    }
    return result;
}

bool IssueDb::clear(QString *error)
{
    if (!open(error))
        return false;
    // Goes through inTransaction, so inside backupAndClear it joins that transaction and is rolled
    // back with it.
    return inTransaction(
        [&](QString *reason) {
            QSqlQuery query(m_db);
            const bool done =
                (!hasAttachmentTable() ||
                 query.exec(QStringLiteral("DELETE FROM issue_attachments"))) &&
                query.exec(QStringLiteral("DELETE FROM issues"));
            if (!done)
                *reason = query.lastError().text();
            return done;
        },
        error);
}

bool IssueDb::backupTo(const QString &file, QString *error)
{
    bool ok = false;
    // Every row is read before the file is touched, so a failed read leaves no file.
    const QList<IssueRow> all = rows(&ok, error);
    if (!ok)
        return false;
    // An existing file is never written to, and is left as it is.
    if (QFile::exists(file)) {
        if (error)
            *error = file + QStringLiteral(": the file exists already");
        return false;
    }
    bool written = false;
    QString reason;
    {
        // The backup's connection lives only in this block, so it is closed and removed before the
        // file may be deleted below.
        IssueDb backup(file);
        if (backup.open(&reason)) {
            QSqlDatabase db = backup.database();
            written = ensureIssueTables(db, &reason) && db.transaction();
            if (written) {
                // Writes into a new file as a copy with Overwrite; as the file starts empty, each
                // title is inserted once. The impact column is looked up on the new file itself.
                written = writeByTitle(db, false,
                                       hasColumn(db, QStringLiteral("issues"),
                                                 QStringLiteral("impact")),
                                       all, Existing::Overwrite, true, true, nullptr, &reason);
                // Each write-up's attachments beside it, read one write-up
                // at a time.
                if (written && hasAttachmentTable()) {
                    // into borrows the backup's connection, so each of its setAttachments calls
                    // joins this transaction instead of committing on its own.
                    IssueDb into = IssueDb::onDatabase(db);
                    for (const IssueRow &row : all) {
                        const std::optional<QList<Attachment>> kept = attachments(row.title, &reason);
                        // A title without attachments writes nothing.
                        written = kept && (kept->isEmpty() ||
                                           into.setAttachments(row.title, *kept, &reason));
                        if (!written)
                            break;
                    }
                }
                written = written && db.commit();
                if (!written) {
                    if (reason.isEmpty())
                        reason = db.lastError().text();
                    db.rollback();
                }
            }
        }
    }
    if (!written) {
        // A backup left half written is removed once its connection has closed.
        QFile::remove(file);
        if (error)
            *error = file + QStringLiteral(": ") + reason;
    }
    return written;
}

bool IssueDb::backupAndClear(const QString &file, QString *error)
{
    if (!open(error))
        return false;
    if (!m_db.transaction()) {
        if (error)
            *error = failure(m_db.lastError().text());
        return false;
    }
    bool ok = true;
    if (m_server) {
        QSqlQuery lock(m_db);
        // On the server no other connection can change issues until this transaction ends, so the
        // backup holds exactly what is then deleted.
        ok = lock.exec(QStringLiteral("LOCK TABLE issues IN SHARE ROW EXCLUSIVE MODE"));
        if (!ok && error)
            *error = failure(lock.lastError().text());
    }
    // clear runs only after a full backup. backupTo reads through this connection inside the
    // transaction, and clear joins it through inTransaction.
    ok = ok && backupTo(file, error) && clear(error);
    if (ok && !m_db.commit()) {
        ok = false;
        if (error)
            *error = failure(m_db.lastError().text());
    }
    // Any failure undoes the clear, so rows are never deleted without their backup.
    if (!ok)
        m_db.rollback();
    return ok;
}

bool copyIssues(IssueDb &from, IssueDb &to, Existing rule, ImportCounts *counts, QString *error)
{
    bool ok = false;
    // All source rows are read first; nothing is written when that read fails.
    const QList<IssueRow> all = from.rows(&ok, error);
    if (!ok || !to.open(error))
        return false;
    // The titles `to` knows before the copy: their attachments follow the rule.
    QSet<QString> known;
    {
        QSqlQuery titles(to.database());
        titles.setForwardOnly(true);
        // A failed read of the target's titles stops the copy before anything is written.
        if (!titles.exec(QStringLiteral("SELECT title FROM issues")) || !readRows(titles, [&]() {
                known.insert(titles.value(0).toString());
                return true;
            })) {
            if (error)
                *error = to.describe() + QStringLiteral(": ") +
                         (titles.isActive() ? readError(titles) : titles.lastError().text());
            return false;
        }
    }
    QSqlDatabase db = to.database();
    if (!db.transaction()) {
        if (error)
            *error = to.describe() + QStringLiteral(": ") + db.lastError().text();
        return false;
    }
    QString reason;
    // As a copy: identical rows are skipped, keywords follow the rule, and the first failure stops
    // the writing.
    bool written = writeByTitle(db, to.isServer(), to.hasImpactColumn(), all, rule, true, true,
                                counts, &reason);
    // Each write-up's attachments along with it, one write-up at a time: a
    // new title takes them, a known one keeps its own (discard), takes
    // these instead (overwrite) or these after its own, each once (merge).
    // A write-up without any leaves the other's as they are.
    QSet<QString> done;
    for (const IssueRow &row : all) {
        if (!written)
            break;
        if (done.contains(row.title))
            continue;
        done.insert(row.title);
        if (known.contains(row.title) && rule == Existing::Discard)
            continue;
        QString failed;
        std::optional<QList<Attachment>> incoming = from.attachments(row.title, &failed);
        std::optional<QList<Attachment>> result = incoming;
        // Merge keeps the target's attachments and appends each incoming one not already there by
        // kind, caption and data; name and time are not compared. Target [x] and incoming [x, y]
        // give [x, y].
        if (incoming && !incoming->isEmpty() && known.contains(row.title) &&
            rule == Existing::Merge) {
            result = to.attachments(row.title, &failed);
            if (result) {
                for (const Attachment &attachment : std::as_const(*incoming)) {
                    if (!std::any_of(result->cbegin(), result->cend(), [&](const Attachment &own) {
                            return own.kind == attachment.kind &&
                                   own.caption == attachment.caption && own.data == attachment.data;
                        }))
                        *result << attachment;
                }
            }
        }
        // An empty incoming list writes nothing and leaves the target's attachments.
        // setAttachments joins this transaction, as inTransaction finds it open.
        written = result && (incoming->isEmpty() || to.setAttachments(row.title, *result, &failed));
        if (!written)
            reason = failed;
    }
    // Any failure, in the write-ups or in their attachments, undoes the whole copy and zeroes
    // counts.
    if (!written || !db.commit()) {
        if (reason.isEmpty())
            reason = db.lastError().text();
        db.rollback();
        if (counts)
            *counts = {};
        // The attachments' own messages name their database already.
        if (error)
            *error = reason.startsWith(to.describe()) || reason.startsWith(from.describe())
                         ? reason
                         : to.describe() + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

bool saveFindingAttachments(IssueDb &db, const QSqlDatabase &folder, const QString &title,
                            QString *error)
{
    // The Selection is asked first. The first findings table that holds the title supplies the
    // attachments, and the other is then not read. When neither holds it, nothing is written and
    // true comes back.
    for (const FindingTable table : {FindingTable::Selected, FindingTable::Import}) {
        QString reason;
        const int present = FindingRows(folder, table).exists(title, &reason);
        if (present < 0) {
            if (error)
                *error = folder.databaseName() + QStringLiteral(": ") + reason;
            return false;
        }
        if (present == 0)
            continue;
        const std::optional<QList<Attachment>> kept = AttachmentRows(folder, table).of(title, &reason);
        if (!kept) {
            if (error)
                *error = folder.databaseName() + QStringLiteral(": ") + reason;
            return false;
        }
        // An empty list still replaces the write-up's attachments with none when the attachment
        // table exists.
        return db.setAttachments(title, *kept, error);
    }
    return true;
}

} // namespace store
