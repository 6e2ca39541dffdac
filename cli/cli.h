#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class QTextStream;

// The command line: `tessivar COMMAND ...` runs the importers and writers of
// the window without one. One entry of commands() per subcommand; a new
// subcommand is one more entry.
namespace cli {

// Exit statuses.
enum Status {
    kDone = 0,
    kInputError = 1,    // an input unreadable, malformed or of unknown type; an output not written
    kUsageError = 2,    // the arguments make no sense (a short usage follows)
    kDatabaseError = 3, // issues.db cannot be opened, read whole, or refuses a write
};

struct Command
{
    QString name;
    QString synopsis; // the arguments after the name, for the usage text
    QString summary;  // one line for --help
    int (*run)(const QStringList &arguments, QTextStream &out, QTextStream &err);
};

const QList<Command> &commands();

// Runs the command line `arguments` (without the program name) and answers
// the exit status. Needs an application object; opens no window.
int dispatch(const QStringList &arguments, QTextStream &out, QTextStream &err);

// The entry point for a command-line run: makes the application object on the
// offscreen platform (no display needed), then dispatches.
int main(int argc, char *argv[]);

// The usage text, one line per form.
QString usage();

// "tessivar: <what>: <reason>" on `err`, and `status` back.
int fail(QTextStream &err, int status, const QString &what, const QString &reason);
// The message, the usage text on `err`, and kUsageError back.
int usageError(QTextStream &err, const QString &message);

// The --type names of tessivar import, "auto" last.
QStringList importTypeNames();

// The subcommands (cli/importcommand.cpp, cli/exportcommand.cpp,
// cli/engagementcommand.cpp, cli/templatecommand.cpp).
int runImport(const QStringList &arguments, QTextStream &out, QTextStream &err);
int runExport(const QStringList &arguments, QTextStream &out, QTextStream &err);
int runEngagement(const QStringList &arguments, QTextStream &out, QTextStream &err);
int runTemplate(const QStringList &arguments, QTextStream &out, QTextStream &err);

} // namespace cli
