// A finding's own evidence: stored at full size in the working folder, kept
// with the finding through rename, merge, removal and Close Session, carried
// through VulnXML and kept with a write-up in the Issue DB (SQLite and, when
// TESSIVAR_TEST_PG names a cluster, PostgreSQL).
#include "export/formats.h"
#include "files/picture.h"
#include "import/commit.h"
#include "import/parsers/vulnxmlwriter.h"
#include "import/stagefile.h"
#include "store/attachments.h"
#include "store/database.h"
#include "store/evidence.h"
#include "store/issuedb.h"
#include "store/workingtables.h"
#include "support/pgsupport.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTest>

#include <memory>

using namespace testsupport;
using store::Attachment;

namespace {

constexpr const char *kPgDatabase = "tessivar_attachments";

// Builds a 100 by 60 SVG with a white background rectangle. `inside` comes after the rectangle, so
// it draws on top of it. `prolog` goes before the root element, which is where refused_data puts a
// DOCTYPE that declares an entity.
QByteArray svgWith(const QByteArray &inside, const QByteArray &prolog = {})
{
    return prolog +
           "<svg xmlns=\"http:/"
           "/www.w3.org/2000/svg\" xmlns:xlink=\"http:/"
           "/www.w3.org/1999/xlink\" width=\"100\" height=\"60\">"
           "<rect width=\"100\" height=\"60\" fill=\"white\"/>" +
           inside + "</svg>";
}

// Encodes `image` in `format` into memory through a QBuffer, so tests get the exact file bytes
// without touching the disk.
QByteArray imageBytes(const QImage &image, const char *format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A solid-colour RGB32 image, 40 by 30 unless told otherwise. Tests later decode a stored picture
// and compare one pixel against `colour`.
QImage filled(const QColor &colour, int width = 40, int height = 30)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// A PNG that does not compress: random pixels, `side` by `side`.
QByteArray noisyPng(int side)
{
    // Seed 7 gives the same noise on every run, so the PNG bytes and any failure repeat. The OR
    // sets the top byte of each 32-bit pixel, making every pixel opaque.
    QImage image(side, side, QImage::Format_RGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < side; ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    return imageBytes(image, "PNG");
}

// Fills only the four fields a caller gives; every other Attachment field keeps its default.
Attachment make(Attachment::Kind kind, const QString &caption, const QString &name,
                const QByteArray &data)
{
    Attachment attachment;
    attachment.kind = kind;
    attachment.caption = caption;
    attachment.name = name;
    attachment.data = data;
    return attachment;
}

// One of each kind, with texts that trip up naive writers and readers.
QList<Attachment> evidenceSet()
{
    // The order matters to later tests: 0 is the PNG, 1 the JPEG, 2 the unnamed SVG and 3 the
    // text. The caption with `<` and `&`, the `]]>` in caption and body, the embedded CDATA
    // opener, CR LF line ends and non-ASCII bytes all have to survive storage and VulnXML
    // unchanged.
    return {
        make(Attachment::Kind::Picture, "Login page <before> & after", "login.png",
             imageBytes(filled(Qt::red), "PNG")),
        make(Attachment::Kind::Picture, "Camera shot", "shot.jpg",
             imageBytes(filled(Qt::blue), "JPG")),
        make(Attachment::Kind::Picture, "Diagram", "", svgWith("<circle r=\"5\"/>")),
        make(Attachment::Kind::Text, "Request and response ]]> end", "",
             QByteArray("GET /?q=%3Cscript%3E HTTP/1.1\r\nHost: t\u00e9st\r\n\r\n"
                        "HTTP/1.1 200 OK\r\n\r\n<![CDATA[ ]]>\n\xe2\x82\xac")),
    };
}

// Inserts a finding with just a title, description, severity and hosts into `table`. A failed
// QVERIFY here returns from this helper only, so the calling test carries on.
void addFinding(const QSqlDatabase &db, store::FindingTable table, const QString &title,
                const QString &hosts = QStringLiteral("10.0.0.1 :443/tcp"))
{
    store::Issue issue;
    issue.title = title;
    issue.description = QStringLiteral("d");
    issue.severity = QStringLiteral("High");
    issue.hosts = hosts;
    QVERIFY(store::FindingRows(db, table).insert(issue));
}

// Opens its own connection each time and returns the finding's attachments in stored order. On a
// read error it warns and returns an empty list, so the failure shows up in the caller's
// comparison.
QList<Attachment> attachmentsOf(store::FindingTable table, const QString &title)
{
    store::Connection connection(store::kIssueDbFile);
    QString error;
    const auto list = store::AttachmentRows(connection.database(), table).of(title, &error);
    if (!list)
        qWarning("attachments not read: %s", qPrintable(error));
    return list.value_or(QList<Attachment>());
}

// Adds the attachments one by one in list order. It stops at the first refusal and reports
// rows.lastError() as the failure text.
void addAll(store::FindingTable table, const QString &title, const QList<Attachment> &list)
{
    store::Connection connection(store::kIssueDbFile);
    store::AttachmentRows rows(connection.database(), table);
    for (const Attachment &attachment : list)
        QVERIFY2(rows.add(title, attachment), qPrintable(rows.lastError()));
}

// The export of `titles` as VulnXML into `file`.
void exportVulnXml(const QStringList &titles, const QString &file)
{
    // Writes the titles through the "xml" report format, reading from the Issue DB file. Anything
    // other than Written fails the calling test.
    exporting::ReportRequest request;
    request.databasePath = store::kIssueDbFile;
    request.titles = titles;
    QString error;
    QCOMPARE(exporting::writeReport(*exporting::reportFormat("xml"), request, file, &error),
             exporting::WriteStatus::Written);
}

import::ParseResult stageVulnXml(const QString &file){QStringList titles;
// Stages `file` as VulnXML into the Issue DB file's Import table, passing an empty title list.
// Tests then check the result's stored flag, notices and titles.
return import::stageFile(import::FileType::VulnXml, file, store::kIssueDbFile, titles);
} // namespace

QByteArray vulnXmlWithAttachment(const QByteArray &attachment)
{
    return "<?xml version=\"1.0\"?><Results><Vulns><Vuln id=\"0\"><Title>Weak TLS</Title>"
           "<Severity>High</Severity><Attachments>" +
           attachment +
           "</Attachments></Vuln></Vulns><Hosts><Host hostname=\"10.0.0.9\"><Vulns>"
           "<Vuln id=\"0\"><Data>443/tcp</Data></Vuln></Vulns></Host></Hosts></Results>";
}

// Name "x.png" and caption "c" are Base64-encoded. `base64Chunks` is inserted into <Data>
// unchanged, so callers supply the <Chunk> elements themselves, valid or not.
QByteArray attachmentElement(const QByteArray &kind, const QByteArray &base64Chunks)
{
    return "<Attachment kind=\"" + kind + "\"><Name encoding=\"Base64\">" +
           QByteArray("x.png").toBase64() + "</Name><Caption encoding=\"Base64\">" +
           QByteArray("c").toBase64() + "</Caption><Data encoding=\"Base64\">" + base64Chunks +
           "</Data></Attachment>";
}

} // namespace

// Each test gets a fresh WorkDir and Issue DB whose Selection holds one finding, "SQL injection".
// Tests add attachments to it and read them back through separate connections.
class TestAttachments : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkDir> m_dir;

private slots:
    void init()
    {
        // Clears any server chosen for the run by an earlier PostgreSQL row before the database is
        // created, so these tests use the local file.
        store::clearRunOverride();
        m_dir = std::make_unique<WorkDir>();
        createIssueDb();
        store::Connection connection(store::kIssueDbFile);
        addFinding(connection.database(), store::FindingTable::Selected, "SQL injection");
    }
    void cleanup()
    {
        // Clears the override again so a server row cannot affect the next test, then drops the
        // working folder.
        store::clearRunOverride();
        m_dir.reset();
    }

    // Every kind byte for byte after the folder is opened again, in the
    // order given and then as moved; a folder made before the table has none.
    void storedWholeAndInOrder()
    {
        // Before anything is added, reading attachments gives an empty list rather than an error.
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, "SQL injection").size(), 0);
        const QList<Attachment> set = evidenceSet();
        addAll(store::FindingTable::Selected, "SQL injection", set);
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, "SQL injection"), set);

        {
            store::Connection connection(store::kIssueDbFile);
            store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
            // Moving index 3 to 0 puts the text first: text, PNG, JPEG, SVG. Then at(1) is the
            // PNG, which gets renamed, and at(2) is the JPEG, which is removed. That leaves set 3,
            // 0, 2.
            QVERIFY(rows.move("SQL injection", 3, 0));
            const auto moved = rows.of("SQL injection");
            QVERIFY(moved);
            QVERIFY(rows.setCaption(moved->at(1).id, "Login page, renamed"));
            QVERIFY(rows.remove(moved->at(2).id));
            // After the removal only indices 0 to 2 exist, so a move to 3 must fail.
            QVERIFY(!rows.move("SQL injection", 0, 3)); // only three are left
            QCOMPARE(rows.counts()->value("SQL injection"), 3);
        }
        QList<Attachment> expected{set.at(3), set.at(0), set.at(2)};
        expected[1].caption = "Login page, renamed";
        const QList<Attachment> read =
            attachmentsOf(store::FindingTable::Selected, "SQL injection");
        QCOMPARE(read, expected);
        // The store stamps each attachment with the time it was added, in UTC.
        QVERIFY(read.at(0).added.isValid());
        QCOMPARE(read.at(0).added.timeSpec(), Qt::UTC);
    }

    // What is refused, and what the message names; nothing is stored then.
    void refused_data()
    {
        // The kind passes through the data table as an int and is cast back to Attachment::Kind in
        // refused().
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("message");
        const int picture = int(Attachment::Kind::Picture);
        const int text = int(Attachment::Kind::Text);
        QByteArray huge = imageBytes(filled(Qt::red), "PNG");
        // It starts as a real PNG and is padded one byte past the limit, so the size is the only
        // thing wrong with it.
        huge.resize(store::kAttachmentLimit + 1);
        QTest::newRow("picture over the limit") << picture << huge << "at most 20 MB";
        QTest::newRow("text over the limit")
            << text << QByteArray(store::kAttachmentLimit + 1, 'a') << "at most 20 MB";
        QTest::newRow("text as a picture")
            << picture << QByteArray("HTTP/1.1 200 OK") << "not a PNG, JPEG or SVG";
        QTest::newRow("BMP") << picture << imageBytes(filled(Qt::red), "BMP")
                             << "not a PNG, JPEG or SVG";
        // The first 40 bytes keep the PNG's opening bytes but not a whole image, so checking only
        // the start of the data would accept it.
        QTest::newRow("PNG cut short")
            << picture << imageBytes(filled(Qt::red), "PNG").left(40) << "not a PNG, JPEG or SVG";
        // An SVG whose DOCTYPE declares an external entity is refused as a picture, with the same
        // message as a wrong format.
        QTest::newRow("SVG declaring an entity")
            << picture
            << svgWith("<text>&e;</text>", "<!DOCTYPE svg [<!ENTITY e SYSTEM \"/etc/hostname\">]>")
            << "not a PNG, JPEG or SVG";
        QTest::newRow("text in Latin-1") << text << QByteArray("caf\xe9") << "not UTF-8";
        // A zero byte is refused under the same "not UTF-8" message as invalid UTF-8.
        QTest::newRow("text with a zero byte") << text << QByteArray("a\0b", 3) << "not UTF-8";
    }
    void refused()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        const Attachment attachment = make(Attachment::Kind(kind), "c", "evidence.bin", data);
        // checkAttachment returns the refusal text, checked here without any database involved.
        QVERIFY(store::checkAttachment(attachment).contains(message));
        store::Connection connection(store::kIssueDbFile);
        store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
        QVERIFY(!rows.add("SQL injection", attachment));
        // The stored error names the attachment's file name in quotes as well as the reason.
        QVERIFY(rows.lastError().contains("\"evidence.bin\""));
        QVERIFY(rows.lastError().contains(message));
        // A refused add leaves the finding with no attachments at all.
        QCOMPARE(rows.of("SQL injection")->size(), 0);
    }

    // A picture file is read as the notes read theirs: its name kept, the
    // size limit named before anything is read whole.
    void pictureFiles()
    {
        const QByteArray png = imageBytes(filled(Qt::green), "PNG");
        writeFile("proof.png", png);
        QString error;
        // The name read back is the path exactly as given.
        const auto read = store::pictureFromFile("proof.png", &error);
        QVERIFY2(read, qPrintable(error));
        QCOMPARE(read->name, QStringLiteral("proof.png"));
        QCOMPARE(read->data, png);

        QFile big("big.png");
        // Writes a real PNG and then stretches the file one byte past the limit, so only its size
        // on disk can be what gets it refused.
        QVERIFY(big.open(QIODevice::WriteOnly) && big.write(png) &&
                big.resize(store::kAttachmentLimit + 1));
        big.close();
        QVERIFY(!store::pictureFromFile("big.png", &error));
        QVERIFY2(error.contains("\"big.png\"") && error.contains("at most 20 MB"),
                 qPrintable(error));
        // A directory is refused, as is a null clipboard image on the next line.
        QVERIFY(!store::pictureFromFile(".", &error));
        QVERIFY(!store::pictureFromClipboard(QImage(), &error));

        const auto pasted = store::pictureFromClipboard(filled(Qt::yellow), &error);
        QVERIFY2(pasted, qPrintable(error));
        // A pasted image is stored as PNG, and decoding it gives back the pasted colour.
        QCOMPARE(files::pictureMime(pasted->data), QStringLiteral("image/png"));
        QCOMPARE(files::decodePicture(pasted->data).pixelColor(5, 5), QColor(Qt::yellow));
    }

    // An SVG that names a file outside it is kept, and drawn without that file.
    void svgDrawsNothingFromOutside()
    {
        // The outside file is painted in kLeakColour at the SVG's own size. If the renderer
        // fetched it, the drawing would contain that colour.
        QVERIFY(filled(kLeakColour, 100, 60).save("leak.png"));
        const QByteArray svg = svgWith("<image x=\"0\" y=\"0\" width=\"100\" height=\"60\" "
                                       "xlink:href=\"" +
                                       QFile::encodeName(m_dir->filePath("leak.png")) + "\"/>");
        addAll(store::FindingTable::Selected, "SQL injection",
               {make(Attachment::Kind::Picture, "c", "outside.svg", svg)});
        const QList<Attachment> read =
            attachmentsOf(store::FindingTable::Selected, "SQL injection");
        QCOMPARE(read.size(), 1);
        const QImage drawn = files::decodePicture(read.at(0).data);
        QVERIFY(!drawn.isNull());
        // The SVG is stored and can be drawn, but none of its pixels carry the outside file's
        // colour.
        QVERIFY(!hasLeakColour(drawn));
    }

    // Rename, Remove Selected and Close Session (the Selection cleared) take
    // the attachments along, with the finding's evidence, and leave the
    // staged findings' alone.
    void followTheFinding()
    {
        const QList<Attachment> set = evidenceSet();
        {
            store::Connection connection(store::kIssueDbFile);
            // XSS exists in both the Selection and Import, so removing the Selection's copy can be
            // checked against the staged copy, which must stay.
            addFinding(connection.database(), store::FindingTable::Selected, "XSS");
            addFinding(connection.database(), store::FindingTable::Import, "XSS");
            QVERIFY(store::EvidenceRows(connection.database(), store::FindingTable::Selected)
                        .insert("SQL injection", "10.0.0.1", "scanner text"));
        }
        // SQL injection gets set 0 and 1, the selected XSS gets set 2, and the staged XSS gets set
        // 3.
        addAll(store::FindingTable::Selected, "SQL injection", set.mid(0, 2));
        addAll(store::FindingTable::Selected, "XSS", set.mid(2, 1));
        addAll(store::FindingTable::Import, "XSS", set.mid(3, 1));

        {
            store::Connection connection(store::kIssueDbFile);
            store::Selection selection(connection.database());
            QVERIFY(selection.rename("SQL injection", "SQL injection in login"));
        }
        // After the rename nothing is left under the old title; both attachments are under the new
        // one, in order.
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, "SQL injection").size(), 0);
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, "SQL injection in login"),
                 set.mid(0, 2));
        {
            store::Connection connection(store::kIssueDbFile);
            const auto counts =
                store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                    .counts();
            // Counts are per title of the Selection; the staged XSS is not counted.
            QCOMPARE(*counts, (QHash<QString, int>{{"SQL injection in login", 2}, {"XSS", 1}}));
            QVERIFY(store::Selection(connection.database()).remove("XSS"));
        }
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, "XSS").size(), 0);
        QCOMPARE(attachmentsOf(store::FindingTable::Import, "XSS"), set.mid(3, 1));
        {
            // Close Session clears the Selection.
            store::Connection connection(store::kIssueDbFile);
            QVERIFY(store::Selection(connection.database()).clear());
        }
        // Staged and selected attachments share one table told apart by the findings column. After
        // the clear, none of the selected ones remain.
        QCOMPARE(queryRows(store::kIssueDbFile,
                           "SELECT count(*) FROM attachments WHERE findings = 'selected'"),
                 (QList<QStringList>{{"0"}}));
        QCOMPARE(attachmentsOf(store::FindingTable::Import, "XSS"), set.mid(3, 1));
    }

    // Export, import into another folder, commit: every byte comes back,
    // also for a text far beyond the XML reader's 10 MB limit of one text,
    // and a title committed onto a finding that has some of them already
    // does not get those twice.
    void throughVulnXmlAndCommit()
    {
        QList<Attachment> set = evidenceSet();
        // The text is 12 MiB of 'A' plus a newline and two more bytes, which is more than the
        // reader's 10 MB limit for one text. The bytes at the very end show that the whole text
        // came through.
        set << make(Attachment::Kind::Text, "Long output", "dump.txt",
                    QByteArray(12 * 1024 * 1024, 'A') + "\n\xc3\xa9")
            << make(Attachment::Kind::Picture, "Noise", "noise.png", noisyPng(300));
        addAll(store::FindingTable::Selected, "SQL injection", set);
        // The title is given twice, yet the file must hold only one <Attachments> element.
        exportVulnXml({"SQL injection", "SQL injection"}, m_dir->filePath("out.xml"));
        QCOMPARE(readFile(m_dir->filePath("out.xml")).count("<Attachments>"), 1);

        WorkDir other;
        // Creates a second Issue DB inside `other`. out.xml is still reached through m_dir's full
        // path.
        createIssueDb();
        {
            store::Connection connection(store::kIssueDbFile);
            addFinding(connection.database(), store::FindingTable::Selected, "SQL injection",
                       "10.0.0.5 :80/tcp");
        }
        // The target finding already holds set 1, the JPEG, before anything is committed.
        addAll(store::FindingTable::Selected, "SQL injection", set.mid(1, 1));
        const import::ParseResult staged = stageVulnXml(m_dir->filePath("out.xml"));
        QVERIFY2(staged.stored, qPrintable(staged.databaseError));
        QCOMPARE(staged.notices, QStringList());
        QCOMPARE(attachmentsOf(store::FindingTable::Import, "SQL injection"), set);

        const import::CommitResult committed =
            import::commit(store::kIssueDbFile, {"SQL injection"}, std::nullopt);
        QVERIFY2(committed.stored, qPrintable(committed.error));
        QList<Attachment> expected{set.at(1)};
        for (const Attachment &attachment : set) {
            if (!(attachment == set.at(1)))
                expected << attachment;
        }
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, "SQL injection"), expected);
        // After the commit the staged attachments are gone.
        QCOMPARE(attachmentsOf(store::FindingTable::Import, "SQL injection").size(), 0);
    }

    // A file's bad attachment is left out with the reason; its finding and
    // the good attachments beside it are staged.
    void vulnXmlBadAttachments_data()
    {
        QTest::addColumn<QByteArray>("element");
        QTest::addColumn<QString>("notice");
        const QByteArray png = imageBytes(filled(Qt::red), "PNG").toBase64();
        // Inserts characters that are not Base64 at offset 20 of a valid PNG's Base64.
        QTest::newRow("bad base64")
            << attachmentElement("picture",
                                 "<Chunk>" + png.left(20) + "*!*" + png.mid(20) + "</Chunk>")
            << "no valid Base64";
        QByteArray parts;
        const QByteArray part(import::kAttachmentChunkSize, 'A');
        // Adds chunks of 'A' while the total is at most kAttachmentLimit * 4 / 3, the Base64
        // length of a limit-sized file. The total therefore ends up over that length, so the
        // decoded bytes, three quarters of it, exceed the limit.
        for (qsizetype size = 0; size <= store::kAttachmentLimit * 4 / 3; size += part.size())
            parts += "<Chunk>" + part + "</Chunk>";
        QTest::newRow("too large") << attachmentElement("text", parts) << "at most 20 MB";
        QTest::newRow("not a picture")
            << attachmentElement("picture", "<Chunk>" + QByteArray("hello").toBase64() + "</Chunk>")
            << "not a PNG, JPEG or SVG";
        QTest::newRow("text not UTF-8")
            << attachmentElement("text", "<Chunk>" + QByteArray("caf\xe9").toBase64() + "</Chunk>")
            << "not UTF-8";
        // A valid PNG under the kind "script" is refused for its kind alone.
        QTest::newRow("unknown kind")
            << attachmentElement("script", "<Chunk>" + png + "</Chunk>") << "no known kind";
    }
    void vulnXmlBadAttachments()
    {
        QFETCH(QByteArray, element);
        QFETCH(QString, notice);
        // A good green PNG follows the bad element, so the tests can check that it is still
        // staged.
        const QByteArray good = attachmentElement(
            "picture", "<Chunk>" + imageBytes(filled(Qt::green), "PNG").toBase64() + "</Chunk>");
        writeFile("in.xml", vulnXmlWithAttachment(element + good));
        const import::ParseResult staged = stageVulnXml("in.xml");
        QVERIFY2(staged.stored, qPrintable(staged.databaseError));
        // The finding is staged even though one of its attachments is refused. There is one
        // notice, and it names the finding's title in quotes.
        QCOMPARE(staged.titles, 1);
        QCOMPARE(staged.notices.size(), 1);
        QVERIFY2(staged.notices.at(0).contains(notice), qPrintable(staged.notices.at(0)));
        QVERIFY(staged.notices.at(0).contains("\"Weak TLS\""));
        const QList<Attachment> kept = attachmentsOf(store::FindingTable::Import, "Weak TLS");
        QCOMPARE(kept.size(), 1);
        // Only the good attachment is kept, shown by its green pixel.
        QCOMPARE(files::decodePicture(kept.at(0).data).pixelColor(1, 1), QColor(Qt::green));
    }

    // A path in an attachment's name is dropped: it names no place to write.
    void vulnXmlNameLosesItsPath()
    {
        // This element has no Caption. Its name climbs two folders up.
        const QByteArray element = "<Attachment kind=\"text\"><Name encoding=\"Base64\">" +
                                   QByteArray("../../.bashrc").toBase64() +
                                   "</Name><Data encoding=\"Base64\"><Chunk>" +
                                   QByteArray("id").toBase64() + "</Chunk></Data></Attachment>";
        writeFile("in.xml", vulnXmlWithAttachment(element));
        QVERIFY(stageVulnXml("in.xml").stored);
        const QList<Attachment> kept = attachmentsOf(store::FindingTable::Import, "Weak TLS");
        QCOMPARE(kept.size(), 1);
        // Only the last part of the name is kept.
        QCOMPARE(kept.at(0).name, QStringLiteral(".bashrc"));
    }

    // The write-up keeps the finding's attachments (replacing its earlier
    // ones), gives them to the finding it adds to the Selection without
    // doubling those there, and loses them when it is removed.
    void issueDbKeepsThemWithTheWriteUp_data()
    {
        QTest::addColumn<bool>("server");
        QTest::newRow("SQLite") << false;
        QTest::newRow("PostgreSQL") << true;
    }
    void issueDbKeepsThemWithTheWriteUp()
    {
        QFETCH(bool, server);
        store::ServerSettings settings;
        if (server) {
            // Skips the row when no PostgreSQL cluster is set. Otherwise it empties that
            // database's issues and points this run at it through a URL built from the settings.
            PG_SERVER_OR_SKIP(kPgDatabase, settings);
            QString error;
            QVERIFY2(pgDropIssues(settings, &error), qPrintable(error));
            QVERIFY(store::useServerForRun(QStringLiteral("postgresql://%1@%2:%3/%4")
                                               .arg(settings.user, settings.host)
                                               .arg(settings.port)
                                               .arg(settings.database),
                                           &error));
        } else {
            store::useLocalForRun();
        }
        const QList<Attachment> set = evidenceSet();
        const QString title = QStringLiteral("SQL injection");
        // Picks the Issue DB the run currently points to: the server for the PostgreSQL row, the
        // local file otherwise.
        store::IssueDb db = store::IssueDb::current(store::kIssueDbFile);
        QString error;
        store::IssueRow row;
        row.title = title;
        row.description = QStringLiteral("written up");
        // The write-up has to exist first; attachments for a title without one are refused further
        // down.
        QCOMPARE(db.add(row, &error), store::WriteResult::Done);

        // Saved from the Selection: all of them; saved again: replaced.
        addAll(store::FindingTable::Selected, title, set);
        {
            store::Connection connection(store::kIssueDbFile);
            QVERIFY2(store::saveFindingAttachments(db, connection.database(), title, &error),
                     qPrintable(error));
            store::AttachmentRows rows(connection.database(), store::FindingTable::Selected);
            // Removes set 0 from the Selection and saves again. The write-up then holds set 1 to
            // 3, so the save replaced its earlier list instead of adding to it.
            QVERIFY(rows.remove(rows.of(title)->at(0).id));
            QVERIFY2(store::saveFindingAttachments(db, connection.database(), title, &error),
                     qPrintable(error));
        }
        QCOMPARE(*db.attachments(title), set.mid(1));
        // Of no write-up nothing is kept; of no finding the write-up's stay.
        QVERIFY(!db.setAttachments("Nothing written", set, &error));
        {
            store::Connection connection(store::kIssueDbFile);
            // Saving for a title with no selected finding succeeds and leaves the write-up's three
            // attachments as they were.
            QVERIFY(
                store::saveFindingAttachments(db, connection.database(), "Nothing here", &error));
        }
        QCOMPARE(db.attachments(title)->size(), 3);

        // Added to the Selection: the finding already holds all but the first.
        QVERIFY(db.setAttachments(title, set, &error));
        {
            store::Connection connection(store::kIssueDbFile);
            store::Selection selection(connection.database());
            QStringList toScope;
            // "SQL injection" is already in the Selection, holding set 1 to 3, so add returns
            // false. Only set 0 is missing, and it is appended: set 1 first, set 0 last.
            QCOMPARE(selection.add(title, true, store::IssueSource::IssueDb, {}, &toScope), false);
            QCOMPARE(store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                         .of(title)
                         ->constFirst(),
                     set.at(1));
            QCOMPARE(store::AttachmentRows(connection.database(), store::FindingTable::Selected)
                         .of(title)
                         ->constLast(),
                     set.at(0));
            QVERIFY(selection.remove(title));
            // After removal the finding is added fresh and add returns true. Adding it once more
            // returns false, and the Selection ends up holding the write-up's four attachments in
            // order.
            QCOMPARE(selection.add(title, false, store::IssueSource::IssueDb, {}, &toScope), true);
            QCOMPARE(selection.add(title, true, store::IssueSource::IssueDb, {}, &toScope), false);
        }
        QCOMPARE(attachmentsOf(store::FindingTable::Selected, title), set);

        // Removing the write-up also empties the issue_attachments table.
        QVERIFY2(db.remove(title, &error), qPrintable(error));
        QCOMPARE(db.attachments(title)->size(), 0);
        QSqlQuery left(db.database());
        QVERIFY(left.exec("SELECT count(*) FROM issue_attachments") && left.next());
        QCOMPARE(left.value(0).toInt(), 0);
    }

    // A backup of the local Issue DB keeps the attachments; clearing it
    // takes them along.
    void backupAndClearKeepNothingBehind()
    {
        const QList<Attachment> set = evidenceSet();
        {
            store::IssueDb db(store::kIssueDbFile);
            store::IssueRow row;
            row.title = QStringLiteral("Weak TLS");
            QCOMPARE(db.add(row), store::WriteResult::Done);
            // Attaches the full set before the backup, so the backup must hold all four while the
            // cleared database holds none.
            QVERIFY(db.setAttachments(row.title, set));
            QString error;
            QVERIFY2(db.backupAndClear("backup.db", &error), qPrintable(error));
            QCOMPARE(db.attachments(row.title)->size(), 0);
        }
        store::IssueDb backup("backup.db");
        QCOMPARE(*backup.attachments("Weak TLS"), set);
    }
    // Copying the Issue DB between its homes takes the attachments along by
    // the copy's rule.
    void copiedBetweenHomes_data()
    {
        QTest::addColumn<bool>("server");
        QTest::addColumn<int>("rule");
        QTest::addColumn<QStringList>("known");
        // Source "Known" holds A, B and target "Known" holds D, B. Discard keeps the target's
        // list, Overwrite takes the source's, and Merge keeps D, B and appends A once, with no
        // second B.
        QTest::newRow("discard") << false << int(store::Existing::Discard) << QStringList{"D", "B"};
        QTest::newRow("overwrite")
            << false << int(store::Existing::Overwrite) << QStringList{"A", "B"};
        QTest::newRow("merge") << false << int(store::Existing::Merge)
                               << QStringList{"D", "B", "A"};
        QTest::newRow("merge onto the server")
            << true << int(store::Existing::Merge) << QStringList{"D", "B", "A"};
    }
    void copiedBetweenHomes()
    {
        QFETCH(bool, server);
        QFETCH(int, rule);
        QFETCH(QStringList, known);
        // Builds a text attachment whose caption and body are the same, so captions alone identify
        // each one.
        const auto text = [](const QString &caption) {
            return make(Attachment::Kind::Text, caption, "", caption.toUtf8());
        };
        std::unique_ptr<store::IssueDb> to;
        if (server) {
            store::ServerSettings settings;
            PG_SERVER_OR_SKIP(kPgDatabase, settings);
            QString error;
            QVERIFY2(pgDropIssues(settings, &error), qPrintable(error));
            // Skips without a cluster. Otherwise the target is the emptied server database.
            to = std::make_unique<store::IssueDb>(settings, QStringLiteral("copy target"));
        } else {
            createIssueDb("to.db");
            to = std::make_unique<store::IssueDb>(QStringLiteral("to.db"));
        }
        createIssueDb("from.db");
        store::IssueDb from(QStringLiteral("from.db"));
        store::IssueRow row;
        for (const char *title : {"Known", "New"}) {
            row.title = title;
            QCOMPARE(from.add(row), store::WriteResult::Done);
        }
        QVERIFY(from.setAttachments("Known", {text("A"), text("B")}));
        QVERIFY(from.setAttachments("New", {text("C")}));
        row.title = "Known";
        QCOMPARE(to->add(row), store::WriteResult::Done);
        QVERIFY(to->setAttachments("Known", {text("D"), text("B")}));

        QString error;
        // Copies every write-up from "from.db" to the target under the row's rule for titles the
        // target already has.
        QVERIFY2(store::copyIssues(from, *to, store::Existing(rule), nullptr, &error),
                 qPrintable(error));
        QStringList captions;
        const auto kept = to->attachments("Known");
        QVERIFY(kept);
        for (const Attachment &attachment : *kept)
            captions << attachment.caption;
        QCOMPARE(captions, known);
        // "New" does not exist in the target, so it arrives with its attachment under every rule.
        QCOMPARE(*to->attachments("New"), QList<Attachment>{text("C")});
    }
};

QTEST_MAIN(TestAttachments)
#include "tst_attachments.moc"
