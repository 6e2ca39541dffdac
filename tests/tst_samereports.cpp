// Every report format, written from the window and from the command line on
// one Selection, is the same file as the one kept in tests/data/samereports/
// (time stamps aside). The kept files were written by the program before its
// report code was rearranged; a writer that changes a byte of its output
// fails here first.
//
// TESSIVAR_WRITE_SAME_REPORTS=1 writes the files anew instead of comparing.
#include "app/scrivane.h"
#include "notes/notestore.h"
#include "support/exportsupport.h"
#include "support/testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTest>
#include <QtEndian>

using namespace testsupport;
using namespace exportsupport;

// Keeps the window from handing the written reports to the desktop.
class DesktopCatcher : public QObject
{
    Q_OBJECT
public:
    DesktopCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    ~DesktopCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
public slots:
    void open(const QUrl &) {}
};

namespace {

// The day every client report of this test carries on its cover.
const QByteArray kSourceDateEpoch = "1366018212"; // 2013-04-15

QString keptPath(const QString &name)
{
    return QStringLiteral(TESSIVAR_SOURCE_DIR "/tests/data/samereports/") + name;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The zip container with the modification time and date of every entry
// zeroed, in its local header and in the central directory.
QByteArray withoutZipTimes(QByteArray zip)
{
    auto u32 = [&zip](qsizetype at) {
        return at + 4 <= zip.size() ? qFromLittleEndian<quint32>(zip.constData() + at) : 0u;
    };
    auto u16 = [&zip](qsizetype at) {
        return at + 2 <= zip.size() ? qFromLittleEndian<quint16>(zip.constData() + at) : 0u;
    };
    auto zero = [&zip](qsizetype at, int bytes) {
        for (int i = 0; i < bytes && at + i < zip.size(); ++i)
            zip[at + i] = 0;
    };
    for (qsizetype at = 0; at + 4 <= zip.size(); ++at) {
        if (u32(at) == 0x04034b50) { // local file header: time and date at 10
            zero(at + 10, 4);
            at += 29 + u16(at + 26) + u16(at + 28);
        } else if (u32(at) == 0x02014b50) { // central directory: time and date at 12
            zero(at + 12, 4);
            at += 45 + u16(at + 28) + u16(at + 30) + u16(at + 32);
        }
    }
    return zip;
}

// The file with what differs from one run to the next masked out: the time
// of writing in a PDF's information and metadata, in a zip's entries, and
// in VulnXML's Results element.
QByteArray timeless(const QString &extension, const QByteArray &bytes)
{
    QByteArray masked = bytes;
    if (extension == QLatin1String("pdf")) {
        static const QRegularExpression dates(
            QStringLiteral("/(CreationDate|ModDate) \\(D:[0-9Z+'-]*\\)|"
                           "<xmp:(CreateDate|ModifyDate|MetadataDate)>[^<]*<"));
        QString latin1 = QString::fromLatin1(masked);
        latin1.replace(dates, QStringLiteral("<time>"));
        return latin1.toLatin1();
    }
    if (extension == QLatin1String("odt") || extension == QLatin1String("docx"))
        return withoutZipTimes(masked);
    if (extension == QLatin1String("xml")) {
        static const QRegularExpression date(QStringLiteral("<Results Date=\"[^\"]*\""));
        QString text = QString::fromUtf8(masked);
        text.replace(date, QStringLiteral("<Results Date=\"<time>\""));
        return text.toUtf8();
    }
    return masked;
}

// Every page of a PDF as pdftoppm draws it, PNG bytes, and its text.
QList<QByteArray> pages(const QString &pdf, const QString &prefix)
{
    QList<QByteArray> drawn;
    if (QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-r"), QStringLiteral("72"), QStringLiteral("-png"), pdf,
                           prefix}) != 0)
        return {QByteArray("<pdftoppm failed on ") + pdf.toUtf8() + '>'};
    const QFileInfo where(prefix);
    const QStringList names = QDir(where.path()).entryList({where.fileName() + QStringLiteral("-*.png")},
                                                         QDir::Files, QDir::Name);
    for (const QString &name : names)
        drawn << readAll(QDir(where.path()).filePath(name));
    QProcess text;
    text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    text.waitForFinished(60000);
    drawn << text.readAllStandardOutput();
    return drawn;
}

// One note for the client report: a section, some markup and a picture.
void addNote()
{
    QString error;
    QVERIFY2(notes::createNote(QStringLiteral("issues.db"), QStringLiteral("Summary"), &error),
             qPrintable(error));
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(QColor(20, 120, 200));
    QBuffer png;
    png.open(QIODevice::WriteOnly);
    picture.save(&png, "PNG");
    notes::Note note;
    note.id = 1;
    note.title = QStringLiteral("Summary");
    note.section = notes::Section::ExecutiveSummary;
    note.html = QStringLiteral("<p>The <b>_client_</b> network held up <i>well</i>.</p>"
                               "<p><img src=\"shot.png\"/></p>");
    note.images = {{QStringLiteral("shot.png"), png.data(), QStringLiteral("image/png")}};
    std::optional<notes::Note> stored = notes::loadNote(QStringLiteral("issues.db"),
                                                         QStringLiteral("Summary"), &error);
    QVERIFY2(stored, qPrintable(error));
    note.id = stored->id;
    QVERIFY2(notes::saveNote(QStringLiteral("issues.db"), note, &error), qPrintable(error));
}

struct Format
{
    const char *name;      // as the command line names it
    const char *extension;
    const char *button;    // the Export tab's radio button; none for a CLI-only format
};

const Format kFormats[] = {
    {"html", "html", "rbExportHtml"},
    {"txt", "txt", "rbExportTxt"},
    {"xml", "xml", "rbExportXml"},
    {"pdf", "pdf", "rbExportPdf"},
    {"odt", "odt", nullptr},
    {"report-pdf", "pdf", "rbExportReportPdf"},
    {"report-odt", "odt", "rbExportDoc"},
    {"report-docx", "docx", "rbExportDocx"},
};

} // namespace

class TestSameReports : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        qputenv("SOURCE_DATE_EPOCH", kSourceDateEpoch);
    }

    void sameFile_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("button");
        for (const Format &format : kFormats) {
            if (format.button)
                QTest::addRow("%s, window", format.name)
                    << format.name << format.extension << format.button;
            QTest::addRow("%s, command line", format.name)
                << format.name << format.extension << QString();
        }
    }

    void sameFile()
    {
        QFETCH(QString, format);
        QFETCH(QString, extension);
        QFETCH(QString, button);
        WorkDir dir;
        installFixture();
        addNote();
        // The user's report settings: none, here and in the program started
        // below (its own empty configuration folder).
        QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
            .removeRecursively();
        const QString written = QStringLiteral("report.") + extension;

        if (!button.isEmpty()) {
            DesktopCatcher desktop;
            Scrivane window;
            widget<QLineEdit>(window, "lnViewerClient")->setText(kClient);
            auto *radio = widget<QAbstractButton>(window, qPrintable(button));
            radio->setEnabled(true);
            radio->setChecked(true);
            widget<QLineEdit>(window, "lnExportFile")->setText(QStringLiteral("report"));
            widget<QAbstractButton>(window, "btExportMain")->click();
            QVERIFY2(QFile::exists(written), qPrintable(window.statusBar()->currentMessage()));
        } else {
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
                environment.remove(QLatin1String(name));
            environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath("config"));
            environment.insert(QStringLiteral("SOURCE_DATE_EPOCH"), QString::fromLatin1(kSourceDateEpoch));
            environment.insert(QStringLiteral("QT_HASH_SEED"), QStringLiteral("0"));
            process.setProcessEnvironment(environment);
            process.start(QStringLiteral(TESSIVAR_EXECUTABLE),
                          {"export", "--format", format, "--client", kClient, "-o", "report"});
            QVERIFY(process.waitForFinished(120000));
            QVERIFY2(process.exitCode() == 0, process.readAllStandardError().constData());
        }

        const QByteArray bytes = readAll(written);
        QVERIFY(!bytes.isEmpty());
        const QString kept = keptPath(format + QLatin1Char('.') + extension);
        // The window's PDF writer embeds its fonts in an order that changes
        // from run to run of the same program (its font cache is filled as
        // the window draws): its pages are compared as they print instead.
        if (!button.isEmpty() && extension == QLatin1String("pdf")) {
            if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
                QSKIP("pdftoppm is not installed");
            QCOMPARE(pages(written, dir.filePath("written")), pages(kept, dir.filePath("kept")));
            return;
        }
        if (qEnvironmentVariableIsSet("TESSIVAR_WRITE_SAME_REPORTS")) {
            QDir().mkpath(QFileInfo(kept).path());
            QFile out(kept);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
            return;
        }
        const QByteArray expected = readAll(kept);
        QVERIFY2(!expected.isEmpty(), qPrintable(kept + " is missing"));
        if (timeless(extension, bytes) != timeless(extension, expected)) {
            const QString copy = QDir::temp().filePath(QStringLiteral("tessivar-differs-") +
                                                       format + QLatin1Char('.') + extension);
            QFile::remove(copy);
            QFile::copy(written, copy);
            QFAIL(qPrintable(QStringLiteral("%1 differs from %2 (copy in %3)")
                                 .arg(written, kept, QDir::tempPath())));
        }
    }
};

// The PDF writer embeds its fonts in the order of a hash table: a fixed seed
// (as for the program started above) keeps that order from run to run.
int main(int argc, char *argv[])
{
    qputenv("QT_HASH_SEED", "0");
    QApplication app(argc, argv);
    TestSameReports test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_samereports.moc"
