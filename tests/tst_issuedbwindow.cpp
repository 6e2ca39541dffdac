// The window with its Issue DB on a PostgreSQL server: the Settings group,
// the editor's saves with a colleague writing the same title, the searches,
// Import to Issue DB, Clear Database and copying a folder's write-ups over.
// The folder's own tables (selected, import, scope) stay in issues.db.
#include "app/scrivane.h"
#include "store/issuedb.h"
#include "support/importsupport.h"
#include "support/pgsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>

using namespace testsupport;
using namespace importsupport;

namespace {

// Passed with m_server to PG_SERVER_OR_SKIP in init for every test except settingsAreRemembered,
// which only points the window at an address with nothing listening.
const QString kDatabase = QStringLiteral("tst_issuedbwindow");

// Builds a row whose other fields are fixed, so tests vary only title and description. The
// keywords value "kw" is what colleagueChangedTheRow and importToServer check is still there after
// an update or a merge.
store::IssueRow row(const QString &title, const QString &desc)
{
    store::IssueRow r;
    r.title = title;
    r.description = desc;
    r.recommendation = QStringLiteral("");
    r.references = QStringLiteral("");
    r.severity = QStringLiteral("Low");
    r.score = QStringLiteral("2");
    r.vector = QStringLiteral("");
    r.keywords = QStringLiteral("kw");
    return r;
}

// Clicks the button with that text in the next message box; remembers its text.
void clickInNextBox(const QString &buttonText, QString *shown = nullptr)
{
    // The lambda captures by value, so it holds the pointer and not the string. The QString behind
    // `shown` must outlive the box, and callers pass a local of the running test. A dialog that is
    // not a QMessageBox is left alone.
    answerNextModal([=](QWidget *dialog) {
        auto *box = qobject_cast<QMessageBox *>(dialog);
        if (!box)
            return;
        if (shown)
            *shown = box->text();
        for (QAbstractButton *button : box->buttons()) {
            if (button->text() == buttonText) {
                button->click();
                return;
            }
        }
        // No button carries that text, so the box is rejected rather than left open waiting on a
        // modal loop.
        box->reject();
    });
}

// Armed by colleagueAddedTheTitle and set back to null by the handler at its first match, so the
// colleague adds exactly once. The test then checks it is null to prove the hook ran.
store::IssueDb *raceColleague = nullptr;

// While installed, this replaces the previous handler, so every other message is dropped rather
// than printed. Only the exact text "status: 0" triggers the colleague's add, and it does so
// inside the window's own call.
void addOnLookup(QtMsgType, const QMessageLogContext &, const QString &message)
{
    if (raceColleague && message == QLatin1String("status: 0")) {
        store::IssueDb *colleague = raceColleague;
        raceColleague = nullptr;
        colleague->add(row("Race", "theirs"));
    }
}

// Read right after a click, so each check sees the message that click's handler left in the status
// bar.
QString status(Scrivane &window)
{
    return window.statusBar()->currentMessage();
}

// Gives the child elements of one report item, all tagged with `name`. For example, texts("Known")
// gives the description "Known desc", which importToServer expects to see merged ahead of the
// stored text as "Known desc\nown".
QString texts(const QString &name)
{
    return QStringLiteral("<description>%1 desc</description><solution>%1 fix</solution>"
                          "<risk_factor>High</risk_factor><cvss_base_score>7.5</cvss_base_score>"
                          "<cvss_vector>V-%1</cvss_vector>")
        .arg(name);
}

} // namespace

// Each test starts from a fresh WorkDir and, except settingsAreRemembered, an empty server table.
// m_server holds the connection that PG_SERVER_OR_SKIP fills in. m_colleague is a second IssueDb
// on the same table, named "colleague", whose writes stand in for another user's.
class TestIssueDbWindow : public QObject
{
    Q_OBJECT

    store::ServerSettings m_server;
    // Made anew in init and released in cleanup, after m_colleague.
    std::unique_ptr<WorkDir> m_dir;
    std::unique_ptr<store::IssueDb> m_colleague;

    // A working folder whose Issue DB is on the test server's empty table.
    void useServer()
    {
        // Must run before any Scrivane is built, because the saved choice (server, with m_server)
        // is what a new window reads. The colleague connection is opened on the same table
        // afterwards.
        createIssueDb();
        store::saveChoice(true, m_server);
        m_colleague = std::make_unique<store::IssueDb>(m_server, QStringLiteral("colleague"));
        QString error;
        QVERIFY2(m_colleague->open(&error), qPrintable(error));
    }

private slots:
    void init()
    {
        // Turns Qt's warning about an auto-connected slot with no matching signal into a test
        // failure.
        QTest::failOnWarning(QRegularExpression("No matching signal"));
        m_dir = std::make_unique<WorkDir>();
        store::clearRunOverride();
        // Every other test needs a reachable server and an empty issues table there.
        if (QByteArray(QTest::currentTestFunction()) != "settingsAreRemembered") {
            PG_SERVER_OR_SKIP(kDatabase, m_server);
            QString error;
            QVERIFY2(pgDropIssues(m_server, &error), qPrintable(error));
        }
    }
    void cleanup()
    {
        m_colleague.reset();
        m_dir.reset();
    }

    // The first window lives in its own scope, so it is destroyed before `again` is built. The
    // checks after the scope show that the choice and the connection fields persisted, not just
    // stayed in memory.
    void settingsAreRemembered()
    {
        {
            Scrivane window;
            QVERIFY(widget<QRadioButton>(window, "rbSetIssueDbLocal")->isChecked());
            widget<QLineEdit>(window, "lnSetPgHost")->setText("127.0.0.1");
            widget<QSpinBox>(window, "sbSetPgPort")->setValue(1);
            widget<QLineEdit>(window, "lnSetPgDatabase")->setText("team");
            widget<QLineEdit>(window, "lnSetPgUser")->setText("ann");
            widget<QComboBox>(window, "cbSetPgSslMode")->setCurrentText("disable");
            widget<QRadioButton>(window, "rbSetIssueDbServer")->setChecked(true);
            // Nobody listens on port 1: the message names the server and why.
            widget<QPushButton>(window, "btSetPgTest")->click();
            QVERIFY2(status(window).startsWith(
                         "Connection failed: PostgreSQL server ann@127.0.0.1:1/team: "),
                     qPrintable(status(window)));
        }
        // The server choice was stored by the radio button alone, even though the connection test
        // failed.
        QVERIFY(store::serverChosen());
        Scrivane again;
        QVERIFY(widget<QRadioButton>(again, "rbSetIssueDbServer")->isChecked());
        QCOMPARE(widget<QLineEdit>(again, "lnSetPgUser")->text(), QStringLiteral("ann"));
        QCOMPARE(widget<QSpinBox>(again, "sbSetPgPort")->value(), 1);
        QCOMPARE(widget<QComboBox>(again, "cbSetPgSslMode")->currentText(), QStringLiteral("disable"));
        // No settings key may mention a password; only host, port, database, user and SSL mode are
        // expected to be kept.
        const QStringList keys = QSettings().allKeys();
        QVERIFY2(!keys.join(' ').contains("password", Qt::CaseInsensitive), qPrintable(keys.join(' ')));

        // An unreachable server: the save says so and the window goes on.
        widget<QLineEdit>(again, "lnEdtTitle")->setText("Anything");
        widget<QPushButton>(again, "btEdtAddIssue")->click();
        QVERIFY2(status(again).contains("PostgreSQL server ann@127.0.0.1:1/team: "),
                 qPrintable(status(again)));
        // A failed save adds nothing to the folder's Selection.
        QVERIFY(queryRows("issues.db", "SELECT title FROM selected").isEmpty());
    }

    void addSearchAndRemoveOnServer()
    {
        useServer();
        Scrivane window;
        widget<QLineEdit>(window, "lnEdtTitle")->setText("Weak SSL");
        widget<QTextEdit>(window, "txtEdtDesc")->setPlainText("ciphers");
        widget<QPushButton>(window, "btEdtAddIssue")->click();
        QCOMPARE(status(window), QStringLiteral("Added issue:Weak SSL to issue database ..."));
        // exists returns a count of rows with that title, so 1 means exactly one.
        QCOMPARE(m_colleague->exists("Weak SSL"), 1);
        // The write went to the server only; the folder's issues table stays empty, while the
        // Selection in issues.db gets the row.
        QVERIFY(queryRows("issues.db", "SELECT title FROM issues").isEmpty());
        QCOMPARE(queryRows("issues.db", "SELECT title, descp FROM selected"),
                 (QList<QStringList>{{"Weak SSL", "ciphers"}}));

        widget<QRadioButton>(window, "rbSearchIssues")->setChecked(true);
        widget<QRadioButton>(window, "rbSearchIssueTitle")->setChecked(true);
        // Lower case and cut short, so the title search matches "Weak SSL" only if it ignores case
        // and matches part of a title.
        widget<QLineEdit>(window, "lnSearchText")->setText("weak s");
        widget<QPushButton>(window, "btSearchMain")->click();
        auto *results = widget<QListWidget>(window, "listSearchResults");
        QCOMPARE(results->count(), 1);
        QCOMPARE(results->item(0)->text(), QStringLiteral("Weak SSL"));

        // Removes the editor's current title, from the server and from the Selection alike.
        widget<QPushButton>(window, "btEdtRemIssue")->click();
        QCOMPARE(m_colleague->exists("Weak SSL"), 0);
        QVERIFY(queryRows("issues.db", "SELECT title FROM selected").isEmpty());
    }

    // A colleague saved the title after this editor loaded it: the update is
    // held back and the user told who changed it; Reload shows the
    // colleague's text and keeps it, Overwrite stores the editor's.
    void colleagueChangedTheRow_data()
    {
        // answer is the button clicked in the conflict box, stored is the description left on the
        // server, and shown is what the editor holds afterwards. For example, Cancel stores
        // nothing, so the server keeps "colleague" while the editor keeps "mine".
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("reload") << "Reload" << "colleague" << "colleague";
        QTest::newRow("overwrite") << "Overwrite" << "mine" << "mine";
        QTest::newRow("cancel") << "Cancel" << "colleague" << "mine";
    }
    void colleagueChangedTheRow()
    {
        QFETCH(QString, answer);
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        useServer();
        QCOMPARE(m_colleague->add(row("Shared", "first")), store::WriteResult::Done);
        Scrivane window;
        // The editor loads the row as it was before the colleague's change, so its save below
        // starts from a stale row.
        window.loadIssue("issues", "Shared");
        auto *desc = widget<QTextEdit>(window, "txtEdtDesc");
        QCOMPARE(desc->toPlainText(), QStringLiteral("first"));

        store::IssueRow theirs;
        QVERIFY(m_colleague->fetch("Shared", &theirs));
        theirs.description = QStringLiteral("colleague");
        // Passing the version just fetched lets the colleague's update through, and the server's
        // row is now newer than the editor's.
        QCOMPARE(m_colleague->update(theirs, theirs.version, nullptr), store::WriteResult::Done);

        desc->setPlainText("mine");
        QString question;
        // Armed before the click because the box is modal and opens inside the click.
        clickInNextBox(answer, &question);
        widget<QPushButton>(window, "btEdtUpdateIssue")->click();
        // The colleague connects with the same credentials, so the box names m_server.user as the
        // one who changed the row.
        QVERIFY2(question.contains("'Shared' was changed in the Issue DB by " + m_server.user),
                 qPrintable(question));
        QVERIFY(m_colleague->fetch("Shared", &theirs));
        QCOMPARE(theirs.description, stored);
        QCOMPARE(theirs.keywords, QStringLiteral("kw"));
        QCOMPARE(desc->toPlainText(), shown);
        // Only a saved update joins the Selection.
        QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM selected").first().first(),
                 answer == "Overwrite" ? QStringLiteral("1") : QStringLiteral("0"));

        // The field save buttons hold to the same rule.
        theirs.references = QStringLiteral("their ref");
        // theirs was refetched above, so this update succeeds and again leaves the window a
        // version behind, even after Overwrite.
        QCOMPARE(m_colleague->update(theirs, theirs.version, nullptr), store::WriteResult::Done);
        widget<QTextEdit>(window, "txtEdtRef")->setPlainText("my ref");
        clickInNextBox("Cancel", &question);
        // The references field's own save button: with Cancel, the server keeps the colleague's
        // text.
        widget<QPushButton>(window, "stxtEdtRef")->click();
        QVERIFY(m_colleague->fetch("Shared", &theirs));
        QCOMPARE(theirs.references, QStringLiteral("their ref"));
    }

    // A colleague added the title between the lookup and the Add: the known
    // title case, never a second row.
    void colleagueAddedTheTitle()
    {
        useServer();
        Scrivane window;
        widget<QLineEdit>(window, "lnEdtTitle")->setText("Race");
        widget<QTextEdit>(window, "txtEdtDesc")->setPlainText("mine");
        // The colleague's add lands right after the window's lookup found
        // no such title (its "status: 0" trace) and before the window's add.
        raceColleague = m_colleague.get();
        // Installed only around the click, and the previous handler is put back right after it so
        // that the checks log as usual.
        const QtMessageHandler previous = qInstallMessageHandler(addOnLookup);
        QString question;
        clickInNextBox("Reload", &question);
        widget<QPushButton>(window, "btEdtAddIssue")->click();
        qInstallMessageHandler(previous);
        // Null proves the lookup trace was seen and the colleague's add really came between the
        // lookup and the add.
        QVERIFY(raceColleague == nullptr);
        QVERIFY2(question.contains("'Race' was changed"), qPrintable(question));
        bool ok = false;
        // One row only: the window's add found the title taken and asked instead of inserting a
        // second row.
        QCOMPARE(m_colleague->rows(&ok).size(), 1);
        store::IssueRow theirs;
        QVERIFY(m_colleague->fetch("Race", &theirs));
        // Reload left the colleague's description on the server and brought it into the editor.
        QCOMPARE(theirs.description, QStringLiteral("theirs"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), QStringLiteral("theirs"));
    }

    // Import to Issue DB writes the server in one transaction; a refused row
    // leaves the server as it was and the findings staged.
    void importToServer_data()
    {
        QTest::addColumn<bool>("refuse");
        QTest::newRow("stored") << false;
        QTest::newRow("refused") << true;
    }
    void importToServer()
    {
        QFETCH(bool, refuse);
        useServer();
        QCOMPARE(m_colleague->add(row("Known", "own")), store::WriteResult::Done);
        if (refuse) {
            QString error;
            // The CHECK refuses only the title "Fresh", so in the refused case the insert of Fresh
            // fails. The one transaction also drops the merge into Known.
            QVERIFY2(pgExec(m_server, {"ALTER TABLE issues ADD CONSTRAINT no_fresh CHECK "
                                       "(title <> 'Fresh')"},
                            &error),
                     qPrintable(error));
        }
        Scrivane window;
        writeFile("scan.nessus",
                  report(host("10.0.0.1", item("Known", "443", "tcp", texts("Known")) +
                                              item("Fresh", "80", "tcp", texts("Fresh")))));
        // Parsing stages both findings; nothing reaches the server until btImportMain.
        parseWith(window, "rbImportNessus", "scan.nessus");
        widget<QGroupBox>(window, "cbImport2IssDb")->setChecked(true);
        widget<QRadioButton>(window, "rbImportMrIssues")->setChecked(true);
        widget<QPushButton>(window, "btImportMain")->click();

        store::IssueRow known;
        QVERIFY(m_colleague->fetch("Known", &known));
        QVERIFY(queryRows("issues.db", "SELECT title FROM issues").isEmpty());
        if (refuse) {
            QCOMPARE(known.description, QStringLiteral("own"));
            QCOMPARE(m_colleague->exists("Fresh"), 0);
            QVERIFY2(status(window).startsWith("Import to selection failed: " +
                                               m_server.describe()),
                     qPrintable(status(window)));
            // Both findings stay staged, so the import can be tried again.
            QCOMPARE(stagedRows().size(), 2);
            QVERIFY(queryRows("issues.db", "SELECT title FROM selected").isEmpty());
        } else {
            // The imported description comes first, then a newline, then the stored one. The
            // keywords set by row() survive the merge.
            QCOMPARE(known.description, QStringLiteral("Known desc\nown"));
            QCOMPARE(known.keywords, QStringLiteral("kw"));
            QCOMPARE(m_colleague->exists("Fresh"), 1);
            QVERIFY(stagedRows().isEmpty());
            QCOMPARE(queryRows("issues.db", "SELECT count(*) FROM selected").first().first(),
                     QStringLiteral("2"));
        }
    }

    void clearBacksUpFirst()
    {
        useServer();
        QCOMPARE(m_colleague->add(row("One", "a")), store::WriteResult::Done);
        Scrivane window;
        auto *clear = widget<QPushButton>(window, "btSetClearDb");
        // The test enables the button itself before clicking it.
        clear->setEnabled(true);
        clear->click();
        QCOMPARE(m_colleague->exists("One"), 0);
        // Backups are looked for in the current directory; the name pattern is a date of eight
        // digits and a time of six.
        const QStringList backups =
            QDir().entryList({"issues-backup-*.db"}, QDir::Files);
        QCOMPARE(backups.size(), 1);
        QVERIFY(QRegularExpression("^issues-backup-\\d{8}-\\d{6}\\.db$").match(backups.first()).hasMatch());
        // The backup is an SQLite file with an issues table holding the server's rows as they were
        // before the clear.
        QCOMPARE(queryRows(backups.first(), "SELECT title, desc FROM issues"),
                 (QList<QStringList>{{"One", "a"}}));
    }

    void copiesFolderToServerAndBack()
    {
        useServer();
        QCOMPARE(m_colleague->add(row("Both", "server")), store::WriteResult::Done);
        // Both exists in the folder and on the server with different text, and Mine is only in the
        // folder. Their nine values fill every column of the folder's issues table, impact
        // included.
        QVERIFY(execSql("issues.db", {"INSERT INTO issues VALUES ('Both', 'folder', '', '', "
                                      "'Low', '2', '', 'kw', 'folder impact')",
                                      "INSERT INTO issues VALUES ('Mine', 'only here', '', '', "
                                      "'Low', '2', '', '', '')"}));
        Scrivane window;
        clickInNextBox("Overwrite");
        widget<QPushButton>(window, "btSetPgCopyTo")->click();
        // Overwrite was the answer for the clash, so Both counts as overwritten and Mine as added:
        // 1 added, 1 overwritten.
        QCOMPARE(status(window), QStringLiteral("Copied to %1: 1 added, 0 merged, 1 overwritten, "
                                                "0 skipped")
                                     .arg(m_server.describe()));
        store::IssueRow both;
        QVERIFY(m_colleague->fetch("Both", &both));
        QCOMPARE(both.description, QStringLiteral("folder"));
        QCOMPARE(both.impact, QStringLiteral("folder impact"));
        QCOMPARE(m_colleague->exists("Mine"), 1);

        QCOMPARE(m_colleague->add(row("Theirs", "server only")), store::WriteResult::Done);
        clickInNextBox("Discard");
        // The server now holds Both, Mine and Theirs. Only Theirs is new to issues.db, and the
        // other two, already in the folder, count as skipped with Discard chosen, giving 1 added
        // and 2 skipped.
        widget<QPushButton>(window, "btSetPgCopyFrom")->click();
        QCOMPARE(status(window),
                 QStringLiteral("Copied to issues.db: 1 added, 0 merged, 0 overwritten, 2 skipped"));
        QCOMPARE(queryRows("issues.db", "SELECT title FROM issues WHERE title = 'Theirs'").size(), 1);
    }
};

QTEST_MAIN(TestIssueDbWindow)
#include "tst_issuedbwindow.moc"
