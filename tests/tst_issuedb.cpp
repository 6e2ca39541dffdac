// The Issue DB layer behaves the same on the working folder's SQLite file and
// on a PostgreSQL server: every case of the shared tables runs on both. The
// server cases skip when no test cluster is named (TESSIVAR_TEST_PG).
#include "store/database.h"
#include "store/issuedb.h"
#include "support/pgsupport.h"
#include "support/testsupport.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTest>

#include <memory>

using namespace testsupport;
using store::Existing;
using store::IssueDb;
using store::IssueRow;
using store::WriteResult;

// Registers the import rule enum so it can serve as a QTest data column.
Q_DECLARE_METATYPE(store::Existing)

namespace {

// Database name passed to PG_SERVER_OR_SKIP for every server row.
const QString kDatabase = QStringLiteral("tst_issuedb");

// Builds a test row in which only title, description, keywords and impact vary. The recommendation
// follows from the description: "shared" gives "shared fix", and an empty description gives an
// empty one. The recommendation search rows rely on this. Severity, score and vector are fixed,
// and references is an empty, non-null string.
IssueRow row(const QString &title, const QString &desc = QString(),
             const QString &keywords = QString(), const QString &impact = QString())
{
    IssueRow r;
    r.title = title;
    r.description = desc;
    r.recommendation = desc.isEmpty() ? QString() : desc + QStringLiteral(" fix");
    r.references = QStringLiteral("");
    r.severity = QStringLiteral("High");
    r.score = QStringLiteral("7.5");
    r.vector = QStringLiteral("AV:N");
    r.keywords = keywords;
    r.impact = impact;
    return r;
}

// The server's table as it was made before the impact column.
const QString kOldServerTable = QStringLiteral(
    "CREATE TABLE issues (id BIGSERIAL PRIMARY KEY, title TEXT NOT NULL UNIQUE, "
    "\"desc\" TEXT, recomm TEXT, refern TEXT, severity TEXT, cvssval TEXT, cvssstr TEXT, "
    "keywords TEXT, changed_by TEXT NOT NULL DEFAULT current_user, "
    "changed_at TIMESTAMPTZ NOT NULL DEFAULT now(), version BIGINT NOT NULL DEFAULT 1)");
// The folder's table before the impact column: eight columns, without the server's id,
// change-tracking and version columns.
const QString kOldLocalTable = QStringLiteral(
    "CREATE TABLE issues (title TEXT NOT NULL, desc TEXT, recomm TEXT, refern TEXT, "
    "severity TEXT, cvssval TEXT, cvssstr TEXT, keywords TEXT)");

// Every data function that runs on both stores starts its table with this backend column.
void addBackendColumn()
{
    QTest::addColumn<QString>("backend");
}

// Titles in the order the rows came back, for comparing results as one list.
QStringList titlesOf(const QList<IssueRow> &rows)
{
    QStringList titles;
    for (const IssueRow &r : rows)
        titles << r.title;
    return titles;
}

} // namespace

// Every test gets a new WorkDir from init and gives it up in cleanup. Server rows reach m_server
// only after BACKEND_OR_SKIP has passed it to PG_SERVER_OR_SKIP.
class TestIssueDb : public QObject
{
    Q_OBJECT

    // Opens a fresh, empty Issue DB on the backend named by the current row.
    // The server's table is dropped first and created again on connection.
    std::unique_ptr<IssueDb> fresh(const QString &backend, const QString &connection = "a")
    {
        // The SQLite branch ignores `connection`. Only the server gets a name, "tst-" plus the
        // argument, which gives the two objects in twoConnectionsConflict distinct names.
        if (backend == QLatin1String("sqlite")) {
            createIssueDb();
            return std::make_unique<IssueDb>(store::kIssueDbFile);
        }
        return std::make_unique<IssueDb>(m_server, QStringLiteral("tst-") + connection);
    }

    // Server settings used by every server row; writer and nowhere are copies of them with one
    // field changed.
    store::ServerSettings m_server;
    // The per-test directory; remembersChoiceWithoutPassword reads the settings file back through
    // it, and connectionFaults points PGPASSFILE into it.
    std::unique_ptr<WorkDir> m_dir;

private slots:
    // Clears any remembered password and installed prompt, so a prompt set by one test cannot
    // answer for a later one.
    void init()
    {
        m_dir = std::make_unique<WorkDir>();
        store::forgetPassword();
        store::setPasswordPrompt({});
    }
    void cleanup() { m_dir.reset(); }

// Usable only inside a test slot, because QSKIP and QVERIFY2 return from the function. A
// postgresql row skips when PG_SERVER_OR_SKIP decides so; otherwise the issues table is dropped,
// failing with the reason if that fails. SQLite rows pass through, and do/while(false) makes the
// macro one statement.
#define BACKEND_OR_SKIP(backend)                                                                   \
    do {                                                                                           \
        if (backend == QLatin1String("postgresql")) {                                              \
            PG_SERVER_OR_SKIP(kDatabase, m_server);                                                \
            QString dropError_;                                                                    \
            QVERIFY2(pgDropIssues(m_server, &dropError_), qPrintable(dropError_));                 \
        }                                                                                          \
    } while (false)

    void writesByTitle_data()
    {
        addBackendColumn();
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    // Takes one title through add, exists, fetch, update, updateColumn and remove.
    void writesByTitle()
    {
        QFETCH(QString, backend);
        BACKEND_OR_SKIP(backend);
        auto db = fresh(backend);
        QString error;
        QVERIFY2(db->open(&error), qPrintable(error));

        // A table created by open has the impact column on both stores.
        QVERIFY(db->hasImpactColumn());
        QCOMPARE(db->add(row("Apache's \"mod_ssl\"", "first", "tls", "**reads** keys"), &error),
                 WriteResult::Done);
        QCOMPARE(db->exists("Apache's \"mod_ssl\""), 1);
        // exists returns a count, and a title differing only in case counts 0.
        QCOMPARE(db->exists("apache's \"mod_ssl\""), 0); // titles match exactly
        // The title is unique on both stores: a second add changes nothing.
        QCOMPARE(db->add(row("Apache's \"mod_ssl\"", "second")), WriteResult::Exists);

        IssueRow stored;
        QVERIFY(db->fetch("Apache's \"mod_ssl\"", &stored, &error));
        QCOMPARE(stored.description, QStringLiteral("first"));
        QCOMPARE(stored.keywords, QStringLiteral("tls"));
        QCOMPARE(stored.impact, QStringLiteral("**reads** keys"));

        stored.description = QStringLiteral("changed");
        stored.impact = QStringLiteral("changed impact");
        // `stored` is not fetched again after this update. The next call therefore passes
        // stored.version + 1, the version the update is expected to have produced.
        QCOMPARE(db->update(stored, stored.version, nullptr, &error), WriteResult::Done);
        QCOMPARE(db->updateColumn(stored.title, "refern", "RFC 1", stored.version + 1, nullptr,
                                  &error),
                 WriteResult::Done);
        QVERIFY(db->fetch(stored.title, &stored, &error));
        QCOMPARE(stored.description, QStringLiteral("changed"));
        QCOMPARE(stored.references, QStringLiteral("RFC 1"));
        QCOMPARE(stored.impact, QStringLiteral("changed impact"));
        QCOMPARE(db->updateColumn(stored.title, "impact", "one column", stored.version, nullptr,
                                  &error),
                 WriteResult::Done);
        QVERIFY(db->fetch(stored.title, &stored, &error));
        QCOMPARE(stored.impact, QStringLiteral("one column"));
        QCOMPARE(stored.description, QStringLiteral("changed"));
        // An unknown title gives Missing, not Failed.
        QCOMPARE(db->update(row("nobody"), 0, nullptr, &error), WriteResult::Missing);
        // Only the text columns can be named.
        QCOMPARE(db->updateColumn(stored.title, "title = 'x'; --", "y", 0, nullptr, &error),
                 WriteResult::Failed);

        QVERIFY(db->remove(stored.title, &error));
        QCOMPARE(db->exists(stored.title), 0);
        // The error is preset so the next check shows that fetch empties it for a title that is
        // not found.
        error = QStringLiteral("stale");
        QVERIFY(!db->fetch(stored.title, &stored, &error));
        QVERIFY(error.isEmpty()); // not found is no failure
    }

    // LIKE as SQLite has it: ASCII letters fold, other letters do not; "%"
    // and "_" are wildcards; quotes and backslashes are literal.
    void searchesAsLike_data()
    {
        addBackendColumn();
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Each case appears twice, named like "sqlite ascii folds" and "postgresql ascii folds",
        // so the server must give SQLite's results row for row.
        for (const QString backend : {"sqlite", "postgresql"}) {
            auto add = [&](const char *name, store::SearchField field, const QString &text,
                           const QStringList &expected) {
                QTest::addRow("%s %s", qPrintable(backend), name)
                    << backend << int(field) << text << expected;
            };
            using F = store::SearchField;
            // Results follow insertion order, not sort order: "SSL Weak" was added before "Old
            // ssl", although "Old ssl" sorts first.
            add("ascii folds", F::Title, "ssl", {"SSL Weak", "Old ssl"});
            add("non-ascii does not fold", F::Title, "\u00e4rger", {});
            add("non-ascii exact", F::Title, "\u00c4rger", {"\u00c4rger"});
            // "_" matches exactly one character, so "a_c" finds both itself and "abc".
            add("underscore wildcard", F::Title, "a_c", {"a_c", "abc"});
            // "%" matches any run of characters, here the space in "100% done".
            add("percent wildcard", F::Title, "100%done", {"100% done"});
            add("quote literal", F::Title, "O'B", {"O'Brien"});
            // The C++ literal "back\\s" is the text back\s. Its backslash matches the stored
            // back\slash literally.
            add("backslash literal", F::Title, "back\\s", {"back\\slash"});
            add("keywords", F::Keywords, "CIPHER", {"SSL Weak"});
            add("description", F::Description, "shared", {"a_c", "abc"});
            add("recommendation", F::Recommendation, "shared fix", {"a_c", "abc"});
            // "TAKEN" finds "data taken", which is stored only in the impact column.
            add("impact", F::Impact, "TAKEN", {"O'Brien"});
            add("nothing", F::Title, "zzz", {});
        }
    }
    void searchesAsLike()
    {
        QFETCH(QString, backend);
        QFETCH(int, field);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        BACKEND_OR_SKIP(backend);
        auto db = fresh(backend);
        QString error;
        QVERIFY2(db->open(&error), qPrintable(error));
        // Eight rows in a fixed order. "SSL Weak" carries text only in keywords, "O'Brien" only in
        // impact, and "a_c" and "abc" share the description "shared".
        for (const IssueRow &r :
             {row("SSL Weak", "", "weak cipher"), row("\u00c4rger"), row("a_c", "shared"),
              row("abc", "shared"), row("100% done"), row("O'Brien", "", "", "data taken"), row("back\\slash"),
              row("Old ssl")})
            QCOMPARE(db->add(r, &error), WriteResult::Done);
        bool ok = false;
        // The field travels through the data table as int and is cast back here.
        const QStringList found = db->search(store::SearchField(field), text, &ok, &error);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(found, expected);
    }

    void importsByRule_data()
    {
        addBackendColumn();
        QTest::addColumn<Existing>("rule");
        QTest::addColumn<QString>("knownDesc");
        QTest::addColumn<QString>("knownKeywords");
        QTest::addColumn<QList<int>>("counts"); // added, merged, overwritten, skipped
        // The impacts of "Known" (own, staged) and what it has after.
        QTest::addColumn<QStringList>("impacts");
        for (const QString backend : {"sqlite", "postgresql"}) {
            auto add = [&](const char *name, Existing rule, const char *desc, QList<int> counts,
                           QStringList impacts) {
                QTest::addRow("%s %s", qPrintable(backend), name)
                    << backend << rule << desc << "kw" << counts << impacts;
            };
            // Discard skips the staged "Known" and adds "New"; description and impact stay the
            // entry's own.
            add("discard", Existing::Discard, "own", {1, 0, 0, 1}, {"own", "staged", "own"});
            // Merge puts the staged text above the entry's own, joined by a newline: "staged" and
            // "own" give "staged\nown", for the impact as well.
            add("merge", Existing::Merge, "staged\nown", {1, 1, 0, 0},
                {"own", "staged", "staged\nown"});
            // A finding without an impact leaves the entry's own; one for an
            // entry without any brings its own.
            add("merge without staged impact", Existing::Merge, "staged\nown", {1, 1, 0, 0},
                {"own", "", "own"});
            // With no own impact the result is the staged text alone, with no stray newline.
            add("merge into no impact", Existing::Merge, "staged\nown", {1, 1, 0, 0},
                {"", "staged", "staged"});
            // Overwrite replaces description and impact with the staged ones and counts one
            // overwrite and one add.
            add("overwrite", Existing::Overwrite, "staged", {1, 0, 1, 0}, {"own", "staged", "staged"});
        }
    }
    void importsByRule()
    {
        QFETCH(QString, backend);
        QFETCH(Existing, rule);
        QFETCH(QString, knownDesc);
        QFETCH(QString, knownKeywords);
        QFETCH(QList<int>, counts);
        QFETCH(QStringList, impacts);
        BACKEND_OR_SKIP(backend);
        auto db = fresh(backend);
        QString error;
        QVERIFY2(db->open(&error), qPrintable(error));
        // "Known" is stored first with keywords "kw" and the impact from the row's first element.
        QCOMPARE(db->add(row("Known", "own", "kw", impacts.at(0))), WriteResult::Done);

        // A title listed twice is written once.
        store::ImportCounts tally;
        // "Known" appears twice in one batch. The counts show it is handled once: Discard counts
        // skipped 1, not 2.
        QVERIFY2(db->importFindings({row("Known", "staged", "", impacts.at(1)),
                                     row("New", "fresh", "", "new impact"),
                                     row("Known", "staged", "", impacts.at(1))},
                                    rule, &tally, &error),
                 qPrintable(error));
        // Counts are compared in the order added, merged, overwritten, skipped.
        QCOMPARE((QList<int>{tally.added, tally.merged, tally.overwritten, tally.skipped}), counts);

        IssueRow known;
        QVERIFY(db->fetch("Known", &known));
        QCOMPARE(known.description, knownDesc);
        QCOMPARE(known.keywords, knownKeywords); // the import never touches keywords
        QCOMPARE(known.impact, impacts.at(2));
        bool ok = false;
        const QList<IssueRow> all = db->rows(&ok);
        // rows() lists "Known" before "New", and the new row keeps its own impact.
        QCOMPARE(titlesOf(all), (QStringList{"Known", "New"}));
        QCOMPARE(all.at(1).impact, QStringLiteral("new impact"));
    }

    // A statement the store refuses in the middle of an import rolls back
    // everything written before it.
    void importIsOneTransaction_data()
    {
        addBackendColumn();
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    // On SQLite a trigger aborts an insert of "Bad"; on the server a CHECK constraint rejects it.
    // The import overwrites "Known" and inserts "First" before it reaches "Bad", and all of that
    // must be undone.
    void importIsOneTransaction()
    {
        QFETCH(QString, backend);
        BACKEND_OR_SKIP(backend);
        auto db = fresh(backend);
        QString error;
        QVERIFY2(db->open(&error), qPrintable(error));
        QCOMPARE(db->add(row("Known", "own")), WriteResult::Done);
        QSqlQuery query(db->database());
        QVERIFY(query.exec(backend == "sqlite"
                               ? "CREATE TRIGGER refuse BEFORE INSERT ON issues WHEN "
                                 "NEW.title = 'Bad' BEGIN SELECT RAISE(ABORT, 'refused'); END"
                               : "ALTER TABLE issues ADD CONSTRAINT refuse CHECK (title <> 'Bad')"));
        store::ImportCounts tally;
        QVERIFY(!db->importFindings({row("Known", "staged"), row("First"), row("Bad")},
                                    Existing::Overwrite, &tally, &error));
        // The failure message starts with the store's describe() and ": ".
        QVERIFY2(error.startsWith(db->describe() + ": "), qPrintable(error));
        // The tally shows nothing added, although "First" was inserted before "Bad" failed.
        QCOMPARE(tally.added, 0);
        IssueRow known;
        QVERIFY(db->fetch("Known", &known));
        QCOMPARE(known.description, QStringLiteral("own"));
        QCOMPARE(db->exists("First"), 0);
    }

    void backupAndClear_data()
    {
        addBackendColumn();
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    // Backs up to a file and then empties the table, on either store.
    void backupAndClear()
    {
        QFETCH(QString, backend);
        BACKEND_OR_SKIP(backend);
        auto db = fresh(backend);
        QString error;
        QVERIFY2(db->open(&error), qPrintable(error));
        QCOMPARE(db->add(row("One", "a", "k1", "i1")), WriteResult::Done);
        QCOMPARE(db->add(row("Two", "b")), WriteResult::Done);
        // The name is issues-backup-, then year, month and day, a dash, then hour, minute and
        // second, each two digits except the year, then .db; hour 3 becomes 03.
        const QString file = store::backupFileName(QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5)));
        QCOMPARE(file, QStringLiteral("issues-backup-20260102-030405.db"));
        // backupTo writes a file in the working directory on the server backend too; its rows are
        // read back from that file at the end.
        QVERIFY2(db->backupTo(file, &error), qPrintable(error));
        // An existing file is never overwritten, and without a backup nothing
        // is cleared.
        QVERIFY(!db->backupAndClear(file, &error));
        QVERIFY2(error.contains("exists already"), qPrintable(error));
        QCOMPARE(db->exists("One"), 1);
        // With a new name the table is emptied, and second.db holds both former rows.
        QVERIFY2(db->backupAndClear("second.db", &error), qPrintable(error));
        QCOMPARE(db->exists("One"), 0);
        QCOMPARE(queryRows("second.db", "SELECT count(*) FROM issues").first().first(),
                 QStringLiteral("2"));

        const auto rows = queryRows(file, "SELECT title, desc, keywords, impact FROM issues");
        // Empty columns read back as empty strings, as for "Two", which has neither keywords nor
        // impact.
        QCOMPARE(rows, (QList<QStringList>{{"One", "a", "k1", "i1"}, {"Two", "b", "", ""}}));
        // The backup table has exactly the folder table's columns, whichever store it came from.
        QCOMPARE(tableColumns(file, "issues"), store::columnsOf("issues"));
    }

    // Moving in: the folder's rows go to the other store merged by title,
    // counted, in one transaction; copying back the same rows adds nothing.
    void copiesBetweenStores_data()
    {
        addBackendColumn();
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    // `target` is the store under test, while folder.db is a second IssueDb on a file in the
    // working directory.
    void copiesBetweenStores()
    {
        QFETCH(QString, backend);
        BACKEND_OR_SKIP(backend);
        auto target = fresh(backend, "target");
        QString error;
        QVERIFY2(target->open(&error), qPrintable(error));
        QCOMPARE(target->add(row("Shared", "theirs", "a", "their impact")), WriteResult::Done);
        QCOMPARE(target->add(row("Same", "same")), WriteResult::Done);

        createIssueDb("folder.db");
        IssueDb folder("folder.db");
        QVERIFY(folder.open(&error));
        QCOMPARE(folder.add(row("Shared", "mine", "b\na", "my impact")), WriteResult::Done);
        QCOMPARE(folder.add(row("Same", "same")), WriteResult::Done);
        QCOMPARE(folder.add(row("Only here", "x", "", "here")), WriteResult::Done);

        store::ImportCounts tally;
        // From folder into target with Merge: "Shared" merges, "Same" with identical text is
        // skipped, and "Only here" is added, giving one of each.
        QVERIFY2(store::copyIssues(folder, *target, Existing::Merge, &tally, &error),
                 qPrintable(error));
        QCOMPARE(tally.added, 1);
        QCOMPARE(tally.merged, 1);
        QCOMPARE(tally.skipped, 1);
        IssueRow shared;
        QVERIFY(target->fetch("Shared", &shared));
        // The incoming text goes above the target's own. Keywords come out as lines without
        // duplicates: "b\na" from the folder with "a" already present gives "a\nb".
        QCOMPARE(shared.description, QStringLiteral("mine\ntheirs"));
        QCOMPARE(shared.keywords, QStringLiteral("a\nb"));
        QCOMPARE(shared.impact, QStringLiteral("my impact\ntheir impact"));
        IssueRow onlyHere;
        QVERIFY(target->fetch("Only here", &onlyHere));
        QCOMPARE(onlyHere.impact, QStringLiteral("here"));

        // The same tally is reused, and added reads 0, so each call starts its counts afresh. All
        // three target rows now exist in the folder and are skipped.
        QVERIFY2(store::copyIssues(*target, folder, Existing::Discard, &tally, &error),
                 qPrintable(error));
        QCOMPARE(tally.added, 0);
        QCOMPARE(tally.skipped, 3);
    }

    // An Issue DB made before the impact column gets it at the end of its
    // table on the first connection; its rows keep their values.
    void oldTableGetsTheImpactColumn_data()
    {
        addBackendColumn();
        QTest::newRow("sqlite") << "sqlite";
        QTest::newRow("postgresql") << "postgresql";
    }
    void oldTableGetsTheImpactColumn()
    {
        QFETCH(QString, backend);
        BACKEND_OR_SKIP(backend);
        QString error;
        // The description column is quoted on the server, as in kOldServerTable, and left bare on
        // SQLite.
        const QString insert = QStringLiteral(
            "INSERT INTO issues (title, %1, recomm, refern, severity, cvssval, cvssstr, keywords) "
            "VALUES ('Old', 'old desc', 'old fix', 'ref', 'High', '7.5', 'AV:N', 'kw')")
                                   .arg(backend == "sqlite" ? "desc" : "\"desc\"");
        if (backend == "sqlite")
            QVERIFY(execSql("issues.db", {kOldLocalTable, insert}));
        else
            QVERIFY2(pgExec(m_server, {kOldServerTable, insert}, &error), qPrintable(error));
        // The old table is opened as it stands, without fresh().
        std::unique_ptr<IssueDb> db =
            backend == "sqlite" ? std::make_unique<IssueDb>(store::kIssueDbFile)
                                : std::make_unique<IssueDb>(m_server, QStringLiteral("tst-old"));
        QVERIFY2(db->open(&error), qPrintable(error));
        QVERIFY(db->hasImpactColumn());
        if (backend == "sqlite")
            QCOMPARE(tableColumns("issues.db", "issues"), store::columnsOf("issues"));
        else
            QCOMPARE(db->database().record("issues").fieldName(12), QStringLiteral("impact"));

        IssueRow old;
        QVERIFY2(db->fetch("Old", &old, &error), qPrintable(error));
        // The old row keeps every value, and its impact reads as empty.
        QCOMPARE((QStringList{old.description, old.recommendation, old.references, old.severity,
                              old.score, old.vector, old.keywords, old.impact}),
                 (QStringList{"old desc", "old fix", "ref", "High", "7.5", "AV:N", "kw", ""}));
        QCOMPARE(db->updateColumn("Old", "impact", "now known", old.version, nullptr, &error),
                 WriteResult::Done);
        QVERIFY(db->fetch("Old", &old, &error));
        QCOMPARE(old.impact, QStringLiteral("now known"));
        QCOMPARE(old.description, QStringLiteral("old desc"));
    }

    // A server whose table this user may not alter: everything works as
    // before without an impact, and a write that carries one is refused
    // whole, with the reason, rather than stored without its text.
    void serverTableWithoutTheColumn()
    {
        BACKEND_OR_SKIP(QStringLiteral("postgresql"));
        // The role gets row rights and USAGE on the id sequence, which its inserts need for the
        // BIGSERIAL id. It does not own the table, and in PostgreSQL only the owner may alter it.
        const QString role = QStringLiteral("tst_issuedb_writer");
        QString error;
        QVERIFY2(pgExec(m_server,
                        {kOldServerTable,
                         "INSERT INTO issues (title, \"desc\", keywords) VALUES ('Old', 'own', 'kw')",
                         "DROP ROLE IF EXISTS " + role,
                         "CREATE ROLE " + role + " LOGIN PASSWORD 'writer-pw'",
                         "GRANT SELECT, INSERT, UPDATE, DELETE ON issues TO " + role,
                         "GRANT USAGE ON SEQUENCE issues_id_seq TO " + role},
                        &error),
                 qPrintable(error));
        // The prompt supplies the role's password so open can log in as that role.
        store::setPasswordPrompt([](const QString &, QString *password) {
            *password = QStringLiteral("writer-pw");
            return true;
        });
        store::ServerSettings writer = m_server;
        writer.user = role;
        IssueDb db(writer, QStringLiteral("tst-writer"));
        QVERIFY2(db.open(&error), qPrintable(error));
        // open succeeds although the column cannot be added; the missing column is reported by
        // hasImpactColumn instead.
        QVERIFY(!db.hasImpactColumn());

        IssueRow old;
        QVERIFY2(db.fetch("Old", &old, &error), qPrintable(error));
        QCOMPARE(old.description, QStringLiteral("own"));
        QVERIFY(old.impact.isEmpty());
        QCOMPARE(db.add(row("Plain", "text"), &error), WriteResult::Done);
        // A row carrying an impact is refused whole: the result is Failed, the message names the
        // server and "no impact column", and no row is stored.
        QCOMPARE(db.add(row("With impact", "text", "", "kept?"), &error), WriteResult::Failed);
        QVERIFY2(error.startsWith(writer.describe() + ": ") && error.contains("no impact column"),
                 qPrintable(error));
        QCOMPARE(db.exists("With impact"), 0);

        old.description = QStringLiteral("changed");
        old.impact = QStringLiteral("new impact");
        // update follows the same rule: a non-empty impact fails, and the same update with the
        // impact cleared succeeds.
        QCOMPARE(db.update(old, old.version, nullptr, &error), WriteResult::Failed);
        old.impact.clear();
        QCOMPARE(db.update(old, old.version, nullptr, &error), WriteResult::Done);
        // Setting impact to an empty value is accepted, but "x" is refused.
        QCOMPARE(db.updateColumn("Old", "impact", "", 0, nullptr, &error), WriteResult::Done);
        QCOMPARE(db.updateColumn("Old", "impact", "x", 0, nullptr, &error), WriteResult::Failed);
        QVERIFY(db.fetch("Old", &old, &error));
        QCOMPARE(old.description, QStringLiteral("changed"));

        // One finding with an impact fails the whole batch, so "Imported" is not written even
        // though it has no impact.
        QVERIFY(!db.importFindings({row("Imported"), row("Old", "staged", "", "impact")},
                                   Existing::Merge, nullptr, &error));
        QVERIFY2(error.contains("no impact column"), qPrintable(error));
        QCOMPARE(db.exists("Imported"), 0);
        QVERIFY2(db.importFindings({row("Imported"), row("Old", "staged")}, Existing::Merge,
                                   nullptr, &error),
                 qPrintable(error));
        QVERIFY(db.fetch("Old", &old, &error));
        // Merge again puts the staged text above the stored "changed".
        QCOMPARE(old.description, QStringLiteral("staged\nchanged"));

        bool ok = false;
        // Searching the impact field on this table returns an empty list with ok true instead of
        // failing.
        QCOMPARE(db.search(store::SearchField::Impact, "", &ok, &error), QStringList());
        QVERIFY(ok);
        // All three rows come back in the order they were added.
        QCOMPARE(titlesOf(db.rows(&ok, &error)), (QStringList{"Old", "Plain", "Imported"}));
        QVERIFY2(ok, qPrintable(error));
    }

    void parsesServerUrl_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("expected"); // describe() of the result
        // The expected text follows the form "PostgreSQL server user@host:port/database".
        QTest::newRow("full") << "postgresql://ann@db.example:5433/issues" << true
                              << "PostgreSQL server ann@db.example:5433/issues";
        // Without a port, 5432 appears in describe().
        QTest::newRow("default port") << "postgresql://ann@db.example/issues" << true
                                      << "PostgreSQL server ann@db.example:5432/issues";
        QTest::newRow("short scheme") << "postgres://ann@10.0.0.5:5432/team" << true
                                      << "PostgreSQL server ann@10.0.0.5:5432/team";
        // A password in the URL makes it invalid, and the error must not repeat it.
        QTest::newRow("password refused") << "postgresql://ann:secret@db/issues" << false << "";
        QTest::newRow("no user") << "postgresql://db.example/issues" << false << "";
        QTest::newRow("no database") << "postgresql://ann@db.example:5432/" << false << "";
        QTest::newRow("other scheme") << "mysql://ann@db/issues" << false << "";
        QTest::newRow("bad port") << "postgresql://ann@db:port/issues" << false << "";
        QTest::newRow("not a url") << "issues.db" << false << "";
    }
    void parsesServerUrl()
    {
        QFETCH(QString, url);
        QFETCH(bool, valid);
        QFETCH(QString, expected);
        store::ServerSettings server;
        QString error;
        QCOMPARE(store::parseServerUrl(url, &server, &error), valid);
        if (valid) {
            QCOMPARE(server.describe(), expected);
        } else {
            QVERIFY(!error.isEmpty());
            QVERIFY2(!error.contains("secret"), qPrintable(error));
        }

        // For the run only: the remembered choice stays as it is.
        QCOMPARE(store::useServerForRun(url, &error), valid);
        store::ServerSettings current;
        QCOMPARE(store::currentServer(&current), valid);
        if (valid)
            QCOMPARE(current.describe(), expected);
        QVERIFY(!store::serverChosen());
        store::clearRunOverride();
        QVERIFY(!store::currentServer(&current));
    }

    // saveChoice(true, ...) remembers the settings and makes them current, so IssueDb::current
    // describes the server. After saveChoice(false, ...) it describes the file name it was given.
    // The settings file under the working directory holds the host but no password entry.
    void remembersChoiceWithoutPassword()
    {
        store::ServerSettings server;
        server.host = "db.example";
        server.port = 6543;
        server.database = "team";
        server.user = "ann";
        server.sslMode = "verify-full";
        store::saveChoice(true, server);
        QVERIFY(store::serverChosen());
        QCOMPARE(store::savedServer(), server);
        store::ServerSettings current;
        QVERIFY(store::currentServer(&current));
        QCOMPARE(IssueDb::current("issues.db").describe(), server.describe());
        store::saveChoice(false, server);
        QCOMPARE(IssueDb::current("issues.db").describe(), QStringLiteral("issues.db"));
        const QString settings = readFile(m_dir->filePath("settings/Tessivar/tessivar.ini"));
        QVERIFY2(settings.contains("db.example"), qPrintable(settings));
        QVERIFY(!settings.contains("password", Qt::CaseInsensitive));
    }

    // -- The server only ---------------------------------------------------------

    // Two testers edit one title: the later update finds the row changed,
    // learns by whom, and writes only when told to overwrite. A title both add
    // is added once.
    void twoConnectionsConflict()
    {
        BACKEND_OR_SKIP(QStringLiteral("postgresql"));
        auto ann = fresh("postgresql", "ann");
        auto bob = fresh("postgresql", "bob");
        QString error;
        QVERIFY2(ann->open(&error), qPrintable(error));
        QVERIFY2(bob->open(&error), qPrintable(error));
        QCOMPARE(ann->add(row("Shared", "v1")), WriteResult::Done);
        // Title uniqueness holds across connections, so bob's add of the same title gives Exists.
        QCOMPARE(bob->add(row("Shared", "bob's own")), WriteResult::Exists);

        IssueRow annLoaded, bobLoaded;
        QVERIFY(ann->fetch("Shared", &annLoaded));
        QVERIFY(bob->fetch("Shared", &bobLoaded));
        // changedBy is the user the connection logged in as, and changedAt is set.
        QCOMPARE(annLoaded.changedBy, m_server.user);
        QVERIFY(annLoaded.changedAt.isValid());

        bobLoaded.description = QStringLiteral("bob");
        // Bob writes against the version both of them fetched, so his update succeeds and raises
        // the version.
        QCOMPARE(bob->update(bobLoaded, bobLoaded.version, nullptr, &error), WriteResult::Done);

        annLoaded.description = QStringLiteral("ann");
        IssueRow now;
        // Ann still holds the old version, so she gets Conflict, and `now` is filled with the row
        // as stored.
        QCOMPARE(ann->update(annLoaded, annLoaded.version, &now, &error), WriteResult::Conflict);
        QCOMPARE(now.description, QStringLiteral("bob")); // bob's text is kept
        QCOMPARE(now.changedBy, m_server.user);
        QVERIFY(now.version > annLoaded.version);
        // updateColumn checks the version the same way.
        QCOMPARE(ann->updateColumn("Shared", "desc", "ann", annLoaded.version, &now, &error),
                 WriteResult::Conflict);
        // Told to overwrite, ann writes against the version she has now seen.
        QCOMPARE(ann->update(annLoaded, now.version, nullptr, &error), WriteResult::Done);
        QVERIFY(bob->fetch("Shared", &bobLoaded));
        QCOMPARE(bobLoaded.description, QStringLiteral("ann"));
    }

    // The connection dies in the middle of an import: the server rolls the
    // transaction back, the table is as it was, and the next action connects
    // again.
    void killedDuringImport()
    {
        BACKEND_OR_SKIP(QStringLiteral("postgresql"));
        auto db = fresh("postgresql");
        QString error;
        QVERIFY2(db->open(&error), qPrintable(error));
        QCOMPARE(db->add(row("Known", "own")), WriteResult::Done);
        // The trigger ends the importing session itself when "Last" is inserted. By then "Known"
        // has been overwritten and "First" added in the same transaction.
        QVERIFY2(pgExec(m_server,
                        {"CREATE FUNCTION kill_me() RETURNS trigger AS $$ BEGIN "
                         "PERFORM pg_terminate_backend(pg_backend_pid()); RETURN NEW; END $$ "
                         "LANGUAGE plpgsql",
                         "CREATE TRIGGER kill_me BEFORE INSERT ON issues FOR EACH ROW WHEN "
                         "(NEW.title = 'Last') EXECUTE FUNCTION kill_me()"},
                        &error),
                 qPrintable(error));
        QVERIFY(!db->importFindings({row("Known", "staged"), row("First"), row("Last")},
                                    Existing::Overwrite, nullptr, &error));
        // Even with the session gone, the message starts with the server's describe().
        QVERIFY2(error.startsWith(m_server.describe() + ": "), qPrintable(error));

        // pgExec removes the trigger over its own connection. db's session was ended, so the fetch
        // below must connect again.
        QVERIFY2(pgExec(m_server, {"DROP TRIGGER kill_me ON issues", "DROP FUNCTION kill_me()"},
                        &error),
                 qPrintable(error));
        IssueRow known;
        QVERIFY2(db->fetch("Known", &known, &error), qPrintable(error));
        QCOMPARE(known.description, QStringLiteral("own"));
        QCOMPARE(db->exists("First"), 0);
    }

    void connectionFaults()
    {
        BACKEND_OR_SKIP(QStringLiteral("postgresql"));
        QString error;
        // Nobody listens there.
        store::ServerSettings nowhere = m_server;
        // Port 1 on the test host refuses the connection, and the message carries describe() and
        // "refused".
        nowhere.port = 1;
        IssueDb unreachable(nowhere, "tst-nowhere");
        QVERIFY(!unreachable.open(&error));
        QVERIFY2(error.startsWith(nowhere.describe() + ": ") && error.contains("refused"),
                 qPrintable(error));

        // No password from libpq's sources: asked once, a wrong one is asked
        // again, a cancel ends it; the message names the server and reason.
        const QByteArray passFile = qgetenv("PGPASSFILE");
        // PGPASSFILE points at a file named none in the working directory, so the prompt is used;
        // it is restored right after the block.
        qputenv("PGPASSFILE", QFile::encodeName(m_dir->filePath("none")));
        // The prompt answers once with a wrong password and then cancels, so it is asked twice.
        QStringList answers{"wrong"};
        int asked = 0;
        QString askedFor;
        store::setPasswordPrompt([&](const QString &where, QString *password) {
            ++asked;
            askedFor = where;
            if (answers.isEmpty())
                return false;
            *password = answers.takeFirst();
            return true;
        });
        {
            // db is destroyed at the end of the block, before PGPASSFILE is restored.
            IssueDb db(m_server, "tst-password");
            QVERIFY(!db.open(&error));
        }
        qputenv("PGPASSFILE", passFile);
        QCOMPARE(asked, 2);
        QCOMPARE(askedFor, m_server.describe());
        QVERIFY2(error.startsWith(m_server.describe() + ": ") &&
                     error.contains("password authentication failed"),
                 qPrintable(error));
        // The typed password never appears in the message.
        QVERIFY(!error.contains("wrong"));

        // The connection dropped by the server: the next action reconnects.
        auto db = fresh("postgresql");
        QVERIFY2(db->open(&error), qPrintable(error));
        // From pgExec's session, ends every other session on the test database, db's included.
        QVERIFY2(pgExec(m_server,
                        {"SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE pid <> "
                         "pg_backend_pid() AND datname = current_database()"},
                        &error),
                 qPrintable(error));
        // add succeeds after its connection was dropped, so the store reconnects without being
        // told to.
        QCOMPARE(db->add(row("After")), WriteResult::Done);
        QCOMPARE(db->exists("After"), 1);
    }
};

QTEST_MAIN(TestIssueDb)
#include "tst_issuedb.moc"
