// Database options, help and feedback: the new and cleared database files,
// the path display, the help dialog and the feedback address.
#include "app/scrivane.h"
#include "app/settings.h"
#include "support/testsupport.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QUrl>

using namespace testsupport;

namespace {

// The form creates these buttons disabled; the operations behind them still
// have to be sound whenever a button is enabled.
void clickDisabledButton(Scrivane &window, const char *name)
{
    // QAbstractButton::click does nothing on a disabled button, so the button is enabled first to
    // reach the operation behind it.
    auto *button = widget<QPushButton>(window, name);
    button->setEnabled(true);
    button->click();
}

// Expected column order of each table in a newly created database; issues uses desc and keywords,
// while selected and import share a layout with descp, affips and addlinfo.
const QStringList kIssueColumns{"title",   "desc",    "recomm",   "refern", "severity",
                                "cvssval", "cvssstr", "keywords", "impact"};
const QStringList kSelectedColumns{"title",   "descp",   "recomm", "refern",   "severity",
                                   "cvssval", "cvssstr", "affips", "addlinfo", "impact"};

// Registered as the handler for a URL scheme, it takes the URL that QDesktopServices::openUrl
// would otherwise pass to the system, and records it.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    // The rows pin down the suffix rule: ".db" is appended only when the typed text has no dot
    // anywhere, so "new" becomes "new.db", while a dot in a folder name, as in "C:/my.data/new",
    // suppresses the suffix just as an own extension does.
    void newDatabaseName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("bare name") << "new" << "new.db";
        QTest::newRow("own extension") << "new.sqlite" << "new.sqlite";
        QTest::newRow("dot in a folder name") << "C:/my.data/new" << "C:/my.data/new";
        QTest::newRow("path without dot") << "/tmp/dbs/new" << "/tmp/dbs/new.db";
    }
    void newDatabaseName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        QCOMPARE(settings::newDatabaseName(typed), expected);
    }

    void pathDisplayShowsWorkingDirectory()
    {
        WorkDir dir;
        Scrivane window;
        const QString path = QDir::currentPath() + "/issues.db";
        QCOMPARE(widget<QLabel>(window, "lbSetIssDbVal")->text(), path);
        QCOMPARE(widget<QLabel>(window, "lbSetIssDbVal")->toolTip(), path);
        QCOMPARE(widget<QLabel>(window, "lbSetIssDb")->toolTip(), path);
    }

    // A typed name gets its suffix written back into the field and a file with the full schema is
    // created.
    void createNewDatabaseFromTypedName()
    {
        WorkDir dir;
        Scrivane window;
        widget<QLineEdit>(window, "lnSetNewDb")->setText("fresh");

        clickDisabledButton(window, "btSetNewDbCreate");

        QCOMPARE(widget<QLineEdit>(window, "lnSetNewDb")->text(), QStringLiteral("fresh.db"));
        QVERIFY(QFile::exists("fresh.db"));
        QCOMPARE(tableColumns("fresh.db", "issues"), kIssueColumns);
        QCOMPARE(tableColumns("fresh.db", "selected"), kSelectedColumns);
        QCOMPARE(tableColumns("fresh.db", "import"), kSelectedColumns);
        // tableColumns returns nothing for scope in the new file.
        QVERIFY(tableColumns("fresh.db", "scope").isEmpty());
        QCOMPARE(queryRows("fresh.db", "SELECT \"notnull\" FROM pragma_table_info('issues') "
                                       "WHERE name = 'title'"),
                 (QList<QStringList>{{"1"}}));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Created new database ..."));
        // The new file is not taken into use.
        QCOMPARE(widget<QLabel>(window, "lbSetIssDbVal")->text(), QDir::currentPath() + "/issues.db");
    }

    // Typing the name of the database in use must not reset it: the rows already in issues and
    // selected survive, although the status message still reports a creation.
    void createNewDatabaseLeavesExistingOneAlone()
    {
        WorkDir dir;
        Scrivane window;
        QVERIFY(execSql("issues.db", {"INSERT INTO issues (title, desc) VALUES ('Kept', 'text')",
                                      "INSERT INTO selected (title) VALUES ('Chosen')"}));
        widget<QLineEdit>(window, "lnSetNewDb")->setText("issues.db");

        clickDisabledButton(window, "btSetNewDbCreate");

        QCOMPARE(queryRows("issues.db", "SELECT title, desc FROM issues"),
                 (QList<QStringList>{{"Kept", "text"}}));
        QCOMPARE(queryRows("issues.db", "SELECT title FROM selected"), (QList<QStringList>{{"Chosen"}}));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Created new database ..."));
    }

    void createNewDatabaseAsksForEmptyName_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled") << true;
    }
    // With an empty field a save dialog opens; accepting a name gets the suffix and the schema,
    // while cancelling leaves the field empty and posts no status message.
    void createNewDatabaseAsksForEmptyName()
    {
        QFETCH(bool, cancel);
        WorkDir dir;
        Scrivane window;
        const QString chosen = dir.filePath("chosen");
        QString caption;
        // The lambda captures by reference, so the caption and the choice made inside the dialog
        // are visible after the click returns.
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            caption = dialog->windowTitle();
            if (cancel) {
                dialog->reject();
            } else {
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(chosen);
                // The cast reaches QDialog's public done; the call still dispatches to the file
                // dialog's own override.
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            }
        });

        clickDisabledButton(window, "btSetNewDbCreate");

        QCOMPARE(caption, QStringLiteral("Select/name the new Database file ...."));
        if (cancel) {
            QVERIFY(widget<QLineEdit>(window, "lnSetNewDb")->text().isEmpty());
            QVERIFY(window.statusBar()->currentMessage().isEmpty());
        } else {
            QCOMPARE(widget<QLineEdit>(window, "lnSetNewDb")->text(), chosen + ".db");
            QCOMPARE(tableColumns(chosen + ".db", "issues"), kIssueColumns);
        }
    }

    void browsePutsChosenNameIntoField_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("chosen") << false;
        QTest::newRow("cancelled keeps the field") << true;
    }
    // Browsing starts in the home directory and only fills in the field: a cancel keeps the old
    // text, and the chosen file is never created.
    void browsePutsChosenNameIntoField()
    {
        QFETCH(bool, cancel);
        WorkDir dir;
        Scrivane window;
        auto *field = widget<QLineEdit>(window, "lnSetNewDb");
        field->setText("before");
        const QString chosen = dir.filePath("other.db");
        QString startDir;
        answerNextModal([&](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            QVERIFY(dialog);
            startDir = dialog->directory().absolutePath();
            if (cancel) {
                dialog->reject();
            } else {
                dialog->findChild<QLineEdit *>("fileNameEdit")->setText(chosen);
                static_cast<QDialog *>(dialog)->done(QDialog::Accepted);
            }
        });

        widget<QPushButton>(window, "btSetNewDbPath")->click();

        QCOMPARE(startDir, QDir(QDir::homePath()).absolutePath());
        QCOMPARE(field->text(), cancel ? QStringLiteral("before") : chosen);
        QVERIFY(!QFile::exists(chosen));
    }

    // Clearing first copies the database over issues.bak, replacing any stale file, then empties
    // all four tables; the backup holds the rows as they stood before clearing.
    void clearDatabaseBacksUpThenEmpties()
    {
        WorkDir dir;
        Scrivane window;
        QVERIFY(execSql("issues.db", {"INSERT INTO issues (title) VALUES ('One')",
                                      "INSERT INTO selected (title) VALUES ('Two')",
                                      "INSERT INTO import (title) VALUES ('Three')",
                                      "INSERT INTO scope VALUES ('10.0.0.1 :443/tcp')"}));
        writeFile("issues.bak", "stale");
        MessageLog log;

        clickDisabledButton(window, "btSetClearDb");

        QCOMPARE(queryRows("issues.bak", "SELECT title FROM issues"), (QList<QStringList>{{"One"}}));
        QCOMPARE(queryRows("issues.bak", "SELECT title FROM selected"), (QList<QStringList>{{"Two"}}));
        for (const char *table : {"issues", "selected", "import", "scope"})
            QVERIFY2(queryRows("issues.db", QStringLiteral("SELECT * FROM ") + table).isEmpty(),
                     table);
        QVERIFY(log.contains("Clearing all data in DB."));
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Database cleared ..."));

        // A second run backs up the database as it is now: empty.
        clickDisabledButton(window, "btSetClearDb");
        QVERIFY(queryRows("issues.bak", "SELECT title FROM issues").isEmpty());
        QCOMPARE(tableColumns("issues.bak", "issues"), kIssueColumns);
    }

    // Without a backup nothing may be deleted.
    void clearDatabaseWithoutBackupDeletesNothing()
    {
        WorkDir dir;
        Scrivane window;
        QVERIFY(execSql("issues.db", {"INSERT INTO issues (title) VALUES ('One')",
                                      "INSERT INTO selected (title) VALUES ('Two')"}));
        // A directory in place of issues.bak makes the backup copy fail.
        QVERIFY(QDir().mkdir("issues.bak")); // no file can be copied there

        clickDisabledButton(window, "btSetClearDb");

        QCOMPARE(queryRows("issues.db", "SELECT title FROM issues"), (QList<QStringList>{{"One"}}));
        QCOMPARE(queryRows("issues.db", "SELECT title FROM selected"), (QList<QStringList>{{"Two"}}));
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Database not cleared: could not back it up to issues.bak ..."));
    }

    void helpShowsEmptyModalDialog()
    {
        WorkDir dir;
        Scrivane window;
        QString title;
        bool modal = false;
        // Starts true so that, if no dialog appears and the handler never runs, the parent check
        // fails instead of passing.
        bool hadParent = true;
        answerNextModal([&](QWidget *dialog) {
            title = dialog->windowTitle();
            modal = dialog->isModal();
            hadParent = dialog->parentWidget() != nullptr;
            dialog->close();
        });

        clickDisabledButton(window, "btSetHelp");

        QCOMPARE(title, QStringLiteral("Scrivane 3 Help"));
        QVERIFY(modal);
        QVERIFY(!hadParent);
    }

    void feedbackOpensItsAddress()
    {
        WorkDir dir;
        Scrivane window;
        UrlCatcher catcher;
        // Catches https URLs so that clicking opens no browser and the requested URL can be
        // compared.
        QDesktopServices::setUrlHandler("https", &catcher, "open");

        widget<QPushButton>(window, "btSetFeedback")->click();

        // Unset right after the click so that the handler never outlives the catcher on the stack
        // or reaches later tests, even when a check below fails.
        QDesktopServices::unsetUrlHandler("https");
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(settings::feedbackUrl())});
        QVERIFY(catcher.urls.first().isValid());
    }
};

QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
