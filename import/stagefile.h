#pragma once

#include "import/detect.h"
#include "import/finding.h"
#include "import/formats.h"

#include <QIODevice>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

// Staging one scanner file, without a window: the file checks, the reader of
// its format (import/formats.h) and the staging transaction. The Import tab
// and the command line both run a parse through stageFile.
namespace import {

// Told how much is done of the total; answers whether to go on (false cancels).
using Progress = std::function<bool(qint64 done, qint64 total)>;

enum class ParseStatus { Done, NotPresent, WrongName, CannotOpen, Malformed, Cancelled, NoReader };

struct ParseResult
{
    ParseStatus status = ParseStatus::Done;
    // What the status bar says afterwards (empty: it is left alone).
    QString statusMessage;
    // Why the file was not staged, for one line of an error report.
    QString reason;
    // False when the staging table could not be opened or written; then
    // nothing was stored (the titles are still listed, as the window always
    // has done). `databaseError` holds the driver's text.
    bool stored = false;
    QString databaseError;
    int titles = 0; // rows the file added to table import
    int hosts = 0;  // host entries those rows gained
    int falsePositives = 0; // findings the scanner marks as false positives, left out
    // The hosts the file covers (import/staging.h, scannedHostOf), when staged.
    QSet<QString> scannedHosts;
    // Attachments the file carried that were left out, each with why (the
    // findings themselves were staged).
    QStringList notices;
};

// "3 findings marked as false positives were left out".
QString falsePositivesMessage(int count);

// Stages `file` as `type` into table import of `dbPath`, in one transaction:
// a file that is missing, misnamed, unreadable, malformed or cancelled leaves
// the table and `titles` (the import title list) as they were. A format
// without a reader (NoReader) stages nothing: its file gets the name checks
// when the format has a file name end, and is not looked at otherwise.
ParseResult stageFile(FileType type, const QString &file, const QString &dbPath,
                      QStringList &titles, const Progress &progress = {});

// A read-only view of another device that reports the bytes read to a
// Progress and fails every read once it answered false.
class ProgressDevice : public QIODevice
{
public:
    ProgressDevice(QIODevice &inner, Progress progress);
    bool cancelled() const { return m_cancelled; }
    qint64 size() const override;
    bool atEnd() const override;
    // A reader whose file names its findings after their places (NeXpose,
    // Qualys) reads it twice: the progress starts again with the second pass.
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &m_inner;
    Progress m_progress;
    qint64 m_done = 0;
    bool m_cancelled = false;
};

} // namespace import
