// The Search tab and the Library viewer, driven through the real window.
#include "app/scrivane.h"
#include "support/searchsupport.h"
#include "support/testsupport.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextEdit>

using namespace testsupport;
using namespace searchsupport;

namespace {

// Title, description, recommendation, keywords.
const QList<QStringList> kIssues{
    {"SQL Injection", "User input reaches the SQL statement.",
     "Bind every value; never build SQL from input.", "web\ndatabase"},
    {"Apache's mod_ssl", "The server's TLS module is outdated.", "Upgrade mod_ssl.", "tls"},
    {"100% CPU on login", "The login page burns CPU.", "Rate limit.", "dos"},
    {"Weak TLS", "Old protocol versions are offered.", "Disable TLS 1.0 for _client_ hosts.",
     "tls\nssl"},
};

// Title, text, reference address. "SQL Injection" lies inside the title before it.
const QList<QStringList> kLibrary{
    {"Blind SQL Injection", "<p>Answers leak through <b>timing</b>.</p>",
     "https://example.org/blind"},
    {"SQL Injection", "<p>Bound values stop it.</p>", "https://example.org/sqli"},
    {"Cross-site Scripting", "<p>Script in O'Reilly pages.</p>", "https://example.org/xss"},
    {"Untracked Weakness", "No address here.", ""},
};

// Drives one search the way a user would. The mode's radio button is checked; for library and
// issue modes, allText picks the text button over the title button. Then the text is typed and the
// search button clicked. Keywords mode has no title or text choice, and any mode other than
// "library" or "keywords" searches issues.
void search(Scrivane &window, const QString &mode, bool allText, const QString &text)
{
    if (mode == QLatin1String("library")) {
        widget<QRadioButton>(window, "rbSearchLibrary")->setChecked(true);
        widget<QRadioButton>(window, allText ? "rbSearchLibText" : "rbSearchLibTitle")
            ->setChecked(true);
    } else if (mode == QLatin1String("keywords")) {
        widget<QRadioButton>(window, "rbSearchKeywords")->setChecked(true);
    } else {
        widget<QRadioButton>(window, "rbSearchIssues")->setChecked(true);
        widget<QRadioButton>(window, allText ? "rbSearchIssueText" : "rbSearchIssueTitle")
            ->setChecked(true);
    }
    widget<QLineEdit>(window, "lnSearchText")->setText(text);
    widget<QPushButton>(window, "btSearchMain")->click();
}

// Collects the combo box's item texts in order; an empty box gives an empty list.
QStringList comboTexts(QComboBox *combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    return texts;
}

QString libraryText(Scrivane &window)
{
    // toPlainText drops the markup, so "<p>Answers leak through <b>timing</b>.</p>" reads back as
    // "Answers leak through timing.".
    return widget<QTextBrowser>(window, "txtLibIssue")->toPlainText();
}

// Records the next message box and closes it.
struct BoxRecorder
{
    // Window title of the message box seen; it stays empty when no box appears before the timeout.
    QString title;
    QString text;
    // Whether the box had a parent widget; the failing-statement test expects it not to.
    bool hadParent = false;
    // Hands a callback to answerNextModal. A message box has its title, text and parent recorded
    // and is then accepted; any other modal is just closed. The callback captures this, so the
    // recorder must stay alive until a modal shows or timeoutMs passes.
    void arm(int timeoutMs = 5000)
    {
        answerNextModal(
            [this](QWidget *modal) {
                if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                    title = box->windowTitle();
                    text = box->text();
                    hadParent = box->parentWidget() != nullptr;
                    box->accept();
                } else {
                    modal->close();
                }
            },
            timeoutMs);
    }
};

} // namespace

class TestSearch : public QObject
{
    Q_OBJECT

private slots:
    // Same warning guard as in the other test classes: a matching warning fails the running test.
    void init() { QTest::failOnWarning(QRegularExpression("No matching signal")); }

    void searchModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("allText");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");

        // Title search ignores case: "sql" finds "SQL Injection".
        QTest::newRow("title ignores case") << "issues" << false << "sql" << QStringList{"SQL Injection"};
        // A single quote in the text is matched as a character and must not break the statement.
        QTest::newRow("title with a quote")
            << "issues" << false << "'s m" << QStringList{"Apache's mod_ssl"};
        // % spans any run of characters. "L%o" matches "SQL Injection" (the L of SQL, then the o
        // of Injection) and "100% CPU on login" (the l of login, then its o). It does not match
        // "Weak TLS", which has no o after its L.
        QTest::newRow("title % is a wildcard")
            << "issues" << false << "L%o" << QStringList{"SQL Injection", "100% CPU on login"};
        // _ stands for exactly one character, so "1_0" matches the "100" in "100% CPU on login".
        QTest::newRow("title _ is a wildcard")
            << "issues" << false << "1_0" << QStringList{"100% CPU on login"};
        QTest::newRow("empty text lists every title")
            << "issues" << false << ""
            << QStringList{"SQL Injection", "Apache's mod_ssl", "100% CPU on login", "Weak TLS"};
        // All-text search lists a title once per field that matches. "SQL" is in both the
        // description and the recommendation of "SQL Injection", hence two hits, while the title
        // itself adds none.
        QTest::newRow("all text lists a title found twice twice")
            << "issues" << true << "SQL" << QStringList{"SQL Injection", "SQL Injection"};
        // "tls" hits the description of "Apache's mod_ssl" and the recommendation of "Weak TLS",
        // and the Apache hit comes first.
        QTest::newRow("all text: descriptions before recommendations")
            << "issues" << true << "tls" << QStringList{"Apache's mod_ssl", "Weak TLS"};
        // "keys leak" appears only in the impact that searchModes sets on "Weak TLS".
        QTest::newRow("all text: impacts after recommendations")
            << "issues" << true << "keys leak" << QStringList{"Weak TLS"};
        QTest::newRow("all text with a quote")
            << "issues" << true << "server's" << QStringList{"Apache's mod_ssl"};
        // "ssl" lies in the title "Apache's mod_ssl" but only in the keywords of "Weak TLS", and
        // only the latter is found.
        QTest::newRow("keywords only, not titles")
            << "keywords" << false << "ssl" << QStringList{"Weak TLS"};
        // Keywords are stored one per line, and % crosses the line break: "b" ends "web", and
        // "base" ends "database".
        QTest::newRow("keywords across lines")
            << "keywords" << false << "b%base" << QStringList{"SQL Injection"};
        // Library title search ignores case too, and it finds "sql injection" inside "Blind SQL
        // Injection" as well.
        QTest::newRow("library title")
            << "library" << false << "sql injection"
            << QStringList{"Blind SQL Injection", "SQL Injection"};
        QTest::newRow("library title empty text")
            << "library" << false << ""
            << QStringList{"Blind SQL Injection", "SQL Injection", "Cross-site Scripting",
                           "Untracked Weakness"};
        // "bound" occurs only in the text of "SQL Injection", never in a title.
        QTest::newRow("library text, not titles")
            << "library" << true << "bound" << QStringList{"SQL Injection"};
        QTest::newRow("library text with a quote")
            << "library" << true << "o'reilly" << QStringList{"Cross-site Scripting"};
        QTest::newRow("nothing found") << "issues" << true << "kerberos" << QStringList{};
        // No library title holds a quote, so "'" alone finds nothing.
        QTest::newRow("library, nothing found") << "library" << false << "'" << QStringList{};
    }
    void searchModes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, allText);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        WorkDir dir;
        Scrivane window;
        addIssues(kIssues);
        // Gives "Weak TLS" an impact text for the impact row; kIssues carries no impact.
        QVERIFY(execSql("issues.db",
                        {"UPDATE issues SET impact = 'session keys leak' WHERE title = 'Weak TLS'"}));
        createLibraryDb(kLibrary);
        // An editor already holding an issue is left alone by a search.
        widget<QLineEdit>(window, "lnEdtTitle")->setText("Kept");

        search(window, mode, allText, text);

        auto *results = widget<QListWidget>(window, "listSearchResults");
        QCOMPARE(itemTexts(results), expected);
        // Every hit arrives unticked and tickable, enabled and selectable, but not editable.
        for (int i = 0; i < results->count(); ++i) {
            QCOMPARE(results->item(i)->checkState(), Qt::Unchecked);
            QCOMPARE(results->item(i)->flags(),
                     Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
        }
        // The status bar counts the hits, "Found 2 items ..." for two, and shows a fixed prompt
        // when there are none.
        QCOMPARE(window.statusBar()->currentMessage(),
                 expected.isEmpty() ? QStringLiteral("None found. Search again ...")
                                    : QStringLiteral("Found %1 items ...").arg(expected.size()));
        // The add-to-Selection button is enabled for the issue and keyword modes only.
        QCOMPARE(widget<QPushButton>(window, "btSearchAdd2Sel")->isEnabled(), mode != "library");
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QStringLiteral("Kept"));

        auto *box = widget<QComboBox>(window, "listLibIssue");
        // The Library viewer and its buttons come alive only after a library search with hits. Its
        // box then lists the same titles in the same order as the results.
        const bool viewerFilled = mode == "library" && !expected.isEmpty();
        QCOMPARE(box->isEnabled(), viewerFilled);
        QCOMPARE(widget<QPushButton>(window, "btLibNext")->isEnabled(), viewerFilled);
        QCOMPARE(widget<QPushButton>(window, "btLibPrev")->isEnabled(), viewerFilled);
        QCOMPARE(widget<QPushButton>(window, "btLibAdd2IRef")->isEnabled(), viewerFilled);
        QCOMPARE(comboTexts(box), viewerFilled ? expected : QStringList{});
    }

    // Each row names the mode, the statements that build library.db, the titles still expected and
    // a piece of the error text the box must show.
    void failingStatementShowsBoxAndSearchGoesOn_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QStringList>("library");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("error");
        // The description column is missing: the recommendations are still searched.
        QTest::newRow("issue db") << "issues" << QStringList{} << QStringList{"Old issue"}
                                  << "no such column: desc";
        // Here library.db holds a notes table but no issues table, so the title query fails and
        // nothing is listed.
        QTest::newRow("library") << "library" << QStringList{"CREATE TABLE notes (title TEXT)"}
                                 << QStringList{} << "no such table: issues";
        // The titles are found, but the entry's text cannot be read.
        QTest::newRow("library entry text")
            << "library"
            << QStringList{"CREATE TABLE issues (title TEXT, refurl TEXT)",
                           "INSERT INTO issues VALUES ('Entry', '')"}
            << QStringList{"Entry"} << "no such column: text";
    }
    void failingStatementShowsBoxAndSearchGoesOn()
    {
        QFETCH(QString, mode);
        QFETCH(QStringList, library);
        QFETCH(QStringList, expected);
        QFETCH(QString, error);
        WorkDir dir;
        // issues.db gets an issues table with only title and recomm columns. The description part
        // of an all-text search therefore fails, while the recommendation "patch it" still matches
        // "t".
        QVERIFY(execSql("issues.db", {"CREATE TABLE issues (title TEXT NOT NULL, recomm TEXT)",
                                      "INSERT INTO issues VALUES ('Old issue', 'patch it')"}));
        QVERIFY(execSql("library.db", library));
        Scrivane window;

        BoxRecorder box;
        box.arm();
        // Issue mode searches all text and the library modes search titles. The text "t" occurs in
        // "patch it" and in "Entry".
        search(window, mode, mode == "issues", "t");

        // The box title reads the same whether the failing database is issues.db or library.db.
        QCOMPARE(box.title, QStringLiteral("Error fetching elements from library"));
        QVERIFY2(box.text.contains(error), qPrintable(box.text));
        // The box must have been shown without a parent widget.
        QVERIFY(!box.hadParent);
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listSearchResults")), expected);
    }

    // Each row gives the mode, the title typed before the search, and the title and description
    // the editor must end with.
    void firstHitLoadsOnlyIntoEmptyEditor_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("editorTitle");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedDesc");
        QTest::newRow("empty editor") << "issues" << "" << "SQL Injection"
                                      << "User input reaches the SQL statement.";
        QTest::newRow("keywords, empty editor")
            << "keywords" << "" << "Apache's mod_ssl" << "The server's TLS module is outdated.";
        // A title already in the editor blocks loading, so the typed description stays.
        QTest::newRow("editor holds a title") << "issues" << "Kept" << "Kept" << "typed";
        // Library hits never load into the editor, even when it is empty.
        QTest::newRow("library search") << "library" << "" << "" << "typed";
    }
    void firstHitLoadsOnlyIntoEmptyEditor()
    {
        QFETCH(QString, mode);
        QFETCH(QString, editorTitle);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedDesc);
        WorkDir dir;
        Scrivane window;
        addIssues(kIssues);
        createLibraryDb(kLibrary);
        widget<QLineEdit>(window, "lnEdtTitle")->setText(editorTitle);
        widget<QTextEdit>(window, "txtEdtDesc")->setPlainText("typed");

        // Issue mode with empty text lists every title, "SQL Injection" first. Keywords "tls"
        // lists "Apache's mod_ssl" first.
        search(window, mode, false, mode == "keywords" ? "tls" : "");

        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), expectedTitle);
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(), expectedDesc);
    }

    void doubleClickInIssueModeOpensEditor()
    {
        WorkDir dir;
        Scrivane window;
        addIssues(kIssues);
        search(window, "issues", false, "");
        auto *results = widget<QListWidget>(window, "listSearchResults");

        // Emits the signal directly rather than simulating a mouse click; row 2 of the full issue
        // list is "100% CPU on login".
        emit results->doubleClicked(results->model()->index(2, 0));

        // The double click switches to tab 1 and loads that issue into the editor.
        QCOMPARE(widget<QTabWidget>(window, "tabWidget")->currentIndex(), 1);
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), QStringLiteral("100% CPU on login"));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText(),
                 QStringLiteral("The login page burns CPU."));
    }

    void addCheckedToSelection_data()
    {
        QTest::addColumn<QList<int>>("ticked");
        QTest::addColumn<QStringList>("added");
        // Row 3 ("Weak TLS") is only partly checked, and it still counts as ticked.
        QTest::newRow("two ticked, one partly")
            << QList<int>{0, 3} << QStringList{"SQL Injection", "Weak TLS"};
        QTest::newRow("nothing ticked") << QList<int>{} << QStringList{};
    }
    void addCheckedToSelection()
    {
        QFETCH(QList<int>, ticked);
        QFETCH(QStringList, added);
        WorkDir dir;
        Scrivane window;
        addIssues(kIssues);
        search(window, "issues", false, "");
        auto *results = widget<QListWidget>(window, "listSearchResults");
        for (int row : ticked)
            results->item(row)->setCheckState(row == 3 ? Qt::PartiallyChecked : Qt::Checked);

        widget<QPushButton>(window, "btSearchAdd2Sel")->click();

        // Each added title makes one row in selected, with the description from kIssues: index 3
        // for "Weak TLS", else index 0 for "SQL Injection".
        QCOMPARE(queryRows("issues.db", "SELECT title, descp FROM selected").size(), added.size());
        for (const QString &title : added)
            QCOMPARE(queryRows("issues.db", "SELECT descp FROM selected WHERE title = ?", {title}),
                     (QList<QStringList>{{kIssues.at(title == "Weak TLS" ? 3 : 0).at(1)}}));
        // The editor ends on the last added title. QList::value returns an empty string for index
        // -1 when nothing was added.
        QCOMPARE(widget<QLineEdit>(window, "lnEdtTitle")->text(), added.value(added.size() - 1));
        QCOMPARE(widget<QTextEdit>(window, "txtEdtDesc")->toPlainText().isEmpty(), added.isEmpty());
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Added selected issues to selection ..."));
        // The counter label in the status bar tracks the number of rows in selected.
        QCOMPARE(window.statusBar()->findChild<QLabel *>("lbSelectionCounter")->text(),
                 QStringLiteral("| Issues in Selection: %1").arg(added.size()));
    }

    // A Library search without library.db says the file is missing and how to
    // build it, shows no box, and leaves no empty library.db behind that would
    // hide the real one put there later.
    void missingLibrarySaysSo()
    {
        WorkDir dir;
        Scrivane window;
        BoxRecorder box;
        // The timeout is short because no box is expected, and the wait below outlasts it.
        box.arm(300);
        search(window, "library", false, "");
        QTest::qWait(400); // the recorder gives up before it goes out of scope
        QVERIFY(box.title.isEmpty());
        const QString message = window.statusBar()->currentMessage();
        QVERIFY2(message.contains("library.db") &&
                     message.contains("cmake --build build --target library"),
                 qPrintable(message));
        // The search must not create library.db.
        QVERIFY(!QFile::exists("library.db"));
    }

    void doubleClickInLibraryModeOpensEntry()
    {
        WorkDir dir;
        Scrivane window;
        createLibraryDb(kLibrary);
        // A first search, a clear and a second search check that the viewer fills again after a
        // clear. results stays the same list widget throughout.
        search(window, "library", false, "");
        auto *results = widget<QListWidget>(window, "listSearchResults");
        widget<QPushButton>(window, "btSearchClrRes")->click();
        QCOMPARE(widget<QComboBox>(window, "listLibIssue")->isEnabled(), false);
        search(window, "library", false, "");

        // Row 2 of the full library list is "Cross-site Scripting".
        emit results->doubleClicked(results->model()->index(2, 0));

        // The double click switches to tab 3, with the viewer box on the same index as the clicked
        // row.
        QCOMPARE(widget<QTabWidget>(window, "tabWidget")->currentIndex(), 3);
        auto *box = widget<QComboBox>(window, "listLibIssue");
        QCOMPARE(box->currentIndex(), 2);
        QVERIFY(box->isEnabled());
        QCOMPARE(libraryText(window), QStringLiteral("Script in O'Reilly pages."));
    }

    void clearResultsEmptiesResultsAndViewer()
    {
        WorkDir dir;
        Scrivane window;
        createLibraryDb(kLibrary);
        search(window, "library", false, "sql");

        widget<QPushButton>(window, "btSearchClrRes")->click();

        QVERIFY(itemTexts(widget<QListWidget>(window, "listSearchResults")).isEmpty());
        auto *box = widget<QComboBox>(window, "listLibIssue");
        QCOMPARE(box->count(), 0);
        // With no results the viewer shows a hint in place of an entry text.
        QCOMPARE(libraryText(window), QStringLiteral("No search results. Use Search tab to find some."));
        for (const char *name : {"btLibPrev", "btLibNext", "btLibAdd2IRef"})
            QVERIFY2(!widget<QPushButton>(window, name)->isEnabled(), name);
        QVERIFY(!box->isEnabled());
    }

    void resetOptionsLeavesResults()
    {
        WorkDir dir;
        Scrivane window;
        createLibraryDb(kLibrary);
        // Picks the issue text button before the library search, so the reset below must set it
        // back to title.
        widget<QRadioButton>(window, "rbSearchIssueText")->setChecked(true);
        search(window, "library", true, "bound");
        // In library mode the issue options group is hidden.
        QVERIFY(widget<QWidget>(window, "gbSearchIssues")->isHidden());

        // Reset restores issue mode with title search, title search for the library and an empty
        // text, but keeps the list of results.
        widget<QPushButton>(window, "btSearchClearOptions")->click();

        QVERIFY(widget<QRadioButton>(window, "rbSearchIssues")->isChecked());
        QVERIFY(widget<QRadioButton>(window, "rbSearchIssueTitle")->isChecked());
        QVERIFY(widget<QRadioButton>(window, "rbSearchLibTitle")->isChecked());
        QVERIFY(widget<QLineEdit>(window, "lnSearchText")->text().isEmpty());
        QVERIFY(widget<QWidget>(window, "gbSearchLibrary")->isHidden());
        QCOMPARE(itemTexts(widget<QListWidget>(window, "listSearchResults")),
                 QStringList{"SQL Injection"});
    }

    // Stepping shows each entry's own text; "SQL Injection" must not show the
    // text of "Blind SQL Injection", whose title contains it.
    void stepsWrapAround()
    {
        WorkDir dir;
        Scrivane window;
        createLibraryDb(kLibrary);
        // "i" matches three titles; "Untracked Weakness" has no i.
        search(window, "library", false, "i");
        auto *box = widget<QComboBox>(window, "listLibIssue");
        auto *next = widget<QPushButton>(window, "btLibNext");
        auto *prev = widget<QPushButton>(window, "btLibPrev");
        QCOMPARE(box->count(), 3);
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(libraryText(window), QStringLiteral("Answers leak through timing."));

        // Next and Prev wrap around: from index 2 Next goes to 0, and from 0 Prev goes to 2.
        next->click();
        QCOMPARE(box->currentText(), QStringLiteral("SQL Injection"));
        QCOMPARE(libraryText(window), QStringLiteral("Bound values stop it."));
        next->click();
        QCOMPARE(box->currentIndex(), 2);
        next->click();
        QCOMPARE(box->currentIndex(), 0);
        prev->click();
        QCOMPARE(box->currentIndex(), 2);
        QCOMPARE(libraryText(window), QStringLiteral("Script in O'Reilly pages."));
        prev->click();
        QCOMPARE(box->currentIndex(), 1);
        QCOMPARE(libraryText(window), QStringLiteral("Bound values stop it."));
    }

    void boxHoldsAtMost240Entries()
    {
        WorkDir dir;
        Scrivane window;
        QList<QStringList> entries;
        for (int i = 1; i <= 300; ++i) {
            // Pads to three digits, so 7 becomes "007" and the titles run from "Entry 001" to
            // "Entry 300".
            const QString n = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
            entries << QStringList{"Entry " + n, "Text " + n, ""};
        }
        createLibraryDb(entries);
        search(window, "library", false, "entry");

        // The status bar and the results list report all 300 hits, while the viewer box keeps only
        // the first 240.
        QCOMPARE(window.statusBar()->currentMessage(), QStringLiteral("Found 300 items ..."));
        QCOMPARE(widget<QListWidget>(window, "listSearchResults")->count(), 300);
        auto *box = widget<QComboBox>(window, "listLibIssue");
        QCOMPARE(box->count(), 240);
        QCOMPARE(box->itemText(239), QStringLiteral("Entry 240"));

        // The steps wrap within the entries the box holds.
        box->setCurrentIndex(239);
        QCOMPARE(libraryText(window), QStringLiteral("Text 240"));
        // Entry 240 sits at index 239, the last one. Next goes to "Text 001" at index 0, and Prev
        // goes back to 239.
        widget<QPushButton>(window, "btLibNext")->click();
        QCOMPARE(box->currentIndex(), 0);
        QCOMPARE(libraryText(window), QStringLiteral("Text 001"));
        widget<QPushButton>(window, "btLibPrev")->click();
        QCOMPARE(box->currentIndex(), 239);
    }

    void addToReferences_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("references");
        // An entry with an address appends it on a new line after the existing references.
        QTest::newRow("with address")
            << "SQL Injection" << "https://old.example/1\nhttps://example.org/sqli";
        // An entry without an address still appends a line break, leaving an empty last line.
        QTest::newRow("without address") << "Untracked Weakness" << "https://old.example/1\n";
    }
    void addToReferences()
    {
        QFETCH(QString, entry);
        QFETCH(QString, references);
        WorkDir dir;
        Scrivane window;
        createLibraryDb(kLibrary);
        widget<QTextEdit>(window, "txtEdtRef")->setPlainText("https://old.example/1");
        search(window, "library", false, "");
        // setCurrentText picks the entry by its title in the viewer box.
        widget<QComboBox>(window, "listLibIssue")->setCurrentText(entry);

        widget<QPushButton>(window, "btLibAdd2IRef")->click();

        QCOMPARE(widget<QTextEdit>(window, "txtEdtRef")->toPlainText(), references);
        QCOMPARE(window.statusBar()->currentMessage(),
                 QStringLiteral("Added Reference URL to issue references ..."));
    }
};

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
