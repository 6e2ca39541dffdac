#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace testsupport {

// A dark desktop palette, as a dark theme gives the window.
QPalette darkPalette();

// A fresh temporary directory made the process's working directory for the
// life of the object; the previous one is restored afterwards.
class WorkDir
{
public:
    WorkDir();
    ~WorkDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
};

// Widget of the window by object name; a missing one ends the test program,
// since every later step would only fail less clearly.
template <typename T> T *widget(QWidget &window, const char *name)
{
    T *found = window.findChild<T *>(QLatin1String(name));
    if (!found)
        qFatal("no widget %s", name);
    return found;
}

// Collects the text of every debug, info and warning line while it lives.
class MessageLog
{
public:
    MessageLog();
    ~MessageLog();
    QStringList lines() const;
    bool contains(const QString &line) const { return lines().contains(line); }
    void clear();
};

// Answers the next modal dialog once it shows up: `answer` gets the dialog and
// closes it. Returns at once; the dialog is handled from the event loop. The
// answer waits at most `timeoutMs` and only within the test function (and data
// row) that set it up. A modal dialog that no answer waits for fails the test
// with its text and is closed (see modalwatchdog.cpp), so no test waits for a
// dialog that nobody closes.
void answerNextModal(std::function<void(QWidget *)> answer, int timeoutMs = 5000);

// Runs statements on a database file through a private connection.
bool execSql(const QString &file, const QStringList &statements, QString *error = nullptr);
// All rows of a statement, each row's values as text.
QList<QStringList> queryRows(const QString &file, const QString &statement,
                             const QVariantList &values = {});
// Column names of a table, in order.
QStringList tableColumns(const QString &file, const QString &table);
// Creates issues.db (or `file`) with the four tables of a working database.
void createIssueDb(const QString &file = QStringLiteral("issues.db"));

// A working database whose table `selected` holds `rows` findings (long
// texts, one b-tree leaf each) and has its second leaf page overwritten: a
// SELECT over it returns the first finding and then fails with "database disk
// image is malformed". Answers the titles as they were inserted.
QStringList createDamagedSelection(const QString &file = QStringLiteral("issues.db"), int rows = 8);

// Where the scanner samples shipped beside the project are, or empty.
QString samplesDir();

// A colour no test picture has: any pixel of it in a decoded picture or a
// report was read from a file outside the picture's own bytes.
inline const QColor kLeakColour(0x12, 0xab, 0x34);
bool hasLeakColour(const QImage &image);

QString readFile(const QString &path);
void writeFile(const QString &path, const QByteArray &content);

} // namespace testsupport
